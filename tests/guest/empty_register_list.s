@ Block transfers with an empty register list, as the console runs them: the list acts as r15
@ alone and the base moves by 0x40 (sixteen words), whatever the addressing mode. A store
@ writes the instruction's address + 12 in ARM state and + 6 in Thumb state at the address
@ the mode gives for a one-word transfer (IA: base, IB: base + 4, DA: base - 0x3C, DB: base -
@ 0x40); a load takes r15 from there and goes on at the loaded address in the same state.
@
@ Every check fills the 64 words around the base with a marker first and counts the words
@ that changed afterwards, so a transfer of more than one word is caught. The marker is the
@ address of a failure landing of the state under test, so a load from the wrong word fails.
@ Checks 1-12 are ARM (STM and LDM in all four modes, with and without writeback, and the
@ S-bit forms), 13-16 Thumb (PUSH, POP, STMIA, LDMIA); 17 and 18 return from a called
@ function with an empty-list load of sp (Thumb POP, ARM LDMIA), many times in a row: the
@ code after each call runs once and the stack is where it was.
  .include "guest.inc"

  .equ BASE, 0x02001000            @ the base of every transfer

@ Calls a Thumb routine from ARM code (r9 scratch); it returns with bx lr.
.macro CALL_THUMB routine
  ldr r9, =\routine
  mov lr, pc
  bx r9
.endm

@ ARM: fill the watched words with the ARM failure landing.
.macro ARM_FILL
  ldr r1, =arm_wrong
  CALL_THUMB fill
.endm

@ ARM: exactly one watched word changed.
.macro ARM_ONE_CHANGED
  ldr r1, =arm_wrong
  CALL_THUMB changed
  CHECK r0, 1
.endm

start:
  ldr r4, =BASE

  TEST 1                           @ STMIA rn!, {}: r15 + 12 at the base, base + 0x40
  ARM_FILL
  mov r0, r4
stmia_w:
  .word 0xE8A00000                 @ stmia r0!, {}
  CHECK r0, BASE + 0x40
  ldr r1, [r4]
  CHECK r1, stmia_w + 12
  ARM_ONE_CHANGED

  TEST 2                           @ STMIB rn!, {}: at base + 4, base + 0x40
  ARM_FILL
  mov r3, r4
stmib_w:
  .word 0xE9A30000                 @ stmib r3!, {}
  CHECK r3, BASE + 0x40
  ldr r1, [r4, #4]
  CHECK r1, stmib_w + 12
  ARM_ONE_CHANGED

  TEST 3                           @ STMDA rn!, {}: at base - 0x3C, base - 0x40
  ARM_FILL
  mov r0, r4
stmda_w:
  .word 0xE8200000                 @ stmda r0!, {}
  CHECK r0, BASE - 0x40
  ldr r1, [r4, #-0x3C]
  CHECK r1, stmda_w + 12
  ARM_ONE_CHANGED

  TEST 4                           @ STMDB rn!, {}: at base - 0x40, base - 0x40
  ARM_FILL
  mov r0, r4
stmdb_w:
  .word 0xE9200000                 @ stmdb r0!, {}
  CHECK r0, BASE - 0x40
  ldr r1, [r4, #-0x40]
  CHECK r1, stmdb_w + 12
  ARM_ONE_CHANGED

  TEST 5                           @ without writeback the base stays (IA and DB)
  ARM_FILL
  mov r0, r4
stmia_n:
  .word 0xE8800000                 @ stmia r0, {}
  CHECK r0, BASE
  ldr r1, [r4]
  CHECK r1, stmia_n + 12
  ARM_ONE_CHANGED
  ARM_FILL
  mov r0, r4
stmdb_n:
  .word 0xE9000000                 @ stmdb r0, {}
  CHECK r0, BASE
  ldr r1, [r4, #-0x40]
  CHECK r1, stmdb_n + 12
  ARM_ONE_CHANGED

  TEST 6                           @ LDMIA rn!, {}: r15 from the base, base + 0x40
  ARM_FILL
  ldr r1, =ldmia_w
  str r1, [r4]
  mov r0, r4
  .word 0xE8B00000                 @ ldmia r0!, {}
  b fail
ldmia_w:
  CHECK r0, BASE + 0x40

  TEST 7                           @ LDMIB rn!, {}: r15 from base + 4, base + 0x40
  ARM_FILL
  ldr r1, =ldmib_w
  str r1, [r4, #4]
  mov r0, r4
  .word 0xE9B00000                 @ ldmib r0!, {}
  b fail
ldmib_w:
  CHECK r0, BASE + 0x40

  TEST 8                           @ LDMDA rn!, {}: r15 from base - 0x3C, base - 0x40
  ARM_FILL
  ldr r1, =ldmda_w
  str r1, [r4, #-0x3C]
  mov r0, r4
  .word 0xE8300000                 @ ldmda r0!, {}
  b fail
ldmda_w:
  CHECK r0, BASE - 0x40

  TEST 9                           @ LDMDB rn!, {}: r15 from base - 0x40, base - 0x40
  ARM_FILL
  ldr r1, =ldmdb_w
  str r1, [r4, #-0x40]
  mov r3, r4
  .word 0xE9330000                 @ ldmdb r3!, {}
  b fail
ldmdb_w:
  CHECK r3, BASE - 0x40

  TEST 10                          @ LDMIA rn, {} without writeback: the base stays; ARM state
  ARM_FILL                         @ drops the low two bits of the loaded r15
  ldr r1, =ldmia_n + 2
  str r1, [r4]
  mov r0, r4
  .word 0xE8900000                 @ ldmia r0, {}
  b fail
ldmia_n:
  CHECK r0, BASE
  mrs r1, cpsr
  tst r1, #0x20
  bne fail

  TEST 11                          @ LDMIA sp!, {}^ in IRQ mode is an exception return: CPSR
  ARM_FILL                         @ from SPSR, the writeback lands in the IRQ SP
  ldr r1, =ldm_return
  str r1, [r4]
  msr cpsr_c, #0x92                @ IRQ mode, IRQs off
  mov sp, r4
  ldr r0, =0x4000001F              @ System mode with Z set
  msr spsr_fsxc, r0
  .word 0xE8FD0000                 @ ldmia sp!, {}^
  b fail
ldm_return:
  CHECK_FLAGS 0b0100
  mrs r1, cpsr
  and r1, r1, #0x1F
  CHECK r1, 0x1F
  msr cpsr_c, #0x92
  mov r1, sp
  ldr sp, =0x03007FA0              @ the IRQ SP as the BIOS leaves it
  msr cpsr_c, #0x1F
  CHECK r1, BASE + 0x40

  TEST 12                          @ STMIA rn, {}^ in IRQ mode stores r15 + 12 as well
  ARM_FILL
  msr cpsr_c, #0x92
  mov r0, r4
stm_user:
  .word 0xE8C00000                 @ stmia r0, {}^
  msr cpsr_c, #0x1F
  CHECK r0, BASE
  ldr r1, [r4]
  CHECK r1, stm_user + 12
  ARM_ONE_CHANGED

  ldr r0, =thumb_checks
  bx r0

@ Returns with ldmia sp!, {}: sp - 0x40 holds the return address.
ldm_return_sub:
  sub sp, sp, #0x3C
  str lr, [sp, #-4]!
  mov r0, #0x24
  .word 0xE8BD0000                 @ ldmia sp!, {}
  b fail

@ The failure landing of the ARM loads: a load from a watched word other than the right one
@ comes here.
arm_wrong:
  b fail
  .ltorg

  .thumb
  .thumb_func
thumb_checks:
  TTEST 13                         @ PUSH {}: r15 + 6 at sp - 0x40, sp - 0x40
  ldr r1, =thumb_wrong
  bl fill
  mov r5, sp
  mov sp, r4
push_empty:
  .hword 0xB400                    @ push {}
  mov r2, sp
  mov sp, r5
  TCHECK r2, BASE - 0x40
  movs r3, r4
  subs r3, #0x40
  ldr r2, [r3]
  TCHECK r2, push_empty + 6
  ldr r1, =thumb_wrong
  bl changed
  TCHECK r0, 1

  TTEST 14                         @ POP {}: r15 from sp (Thumb state kept), sp + 0x40
  ldr r1, =thumb_wrong
  bl fill
  ldr r0, =pop_target + 1
  str r0, [r4]
  mov r5, sp
  mov sp, r4
  .hword 0xBC00                    @ pop {}
  bl thumb_fail
pop_target:
  mov r2, sp
  mov sp, r5
  TCHECK r2, BASE + 0x40

  TTEST 15                         @ STMIA rb!, {}: r15 + 6 at the base, base + 0x40
  ldr r1, =thumb_wrong
  bl fill
  movs r3, r4
stmia_thumb:
  .hword 0xC300                    @ stmia r3!, {}
  TCHECK r3, BASE + 0x40
  ldr r2, [r4]
  TCHECK r2, stmia_thumb + 6
  ldr r1, =thumb_wrong
  bl changed
  TCHECK r0, 1

  TTEST 16                         @ LDMIA rb!, {}: r15 from the base, base + 0x40
  ldr r1, =thumb_wrong
  bl fill
  ldr r0, =ldmia_thumb
  str r0, [r4]
  movs r2, r4
  .hword 0xCA00                    @ ldmia r2!, {}
  bl thumb_fail
ldmia_thumb:
  TCHECK r2, BASE + 0x40

  TTEST 17                         @ POP {} as the return of a called function, 40,000
  movs r6, #0                      @ times in a row: each call returns to its caller
  mov r5, sp
  ldr r3, =40000
1:
  bl pop_return
after_pop_return:
  adds r6, #1
  cmp r6, r3
  bne 1b
  TCHECK r6, 40000
  mov r2, sp
  cmp r2, r5
  TEXPECT eq

  ldr r7, =arm_return_check
  bx r7

@ Returns with pop {}: sp - 0x40 holds the return address.
  .thumb_func
pop_return:
  sub sp, #0x3C
  push {lr}
  movs r0, #0x42
  .hword 0xBC00                    @ pop {}
  bl thumb_fail

@ The failure landing of the Thumb loads.
thumb_wrong:
  bl thumb_fail

@ fill: the 64 words from r4 - 0x80 up hold r1. Uses r0 and r2.
  .thumb_func
fill:
  movs r0, r4
  subs r0, #0x80
  movs r2, #64
1:
  stmia r0!, {r1}
  subs r2, #1
  bne 1b
  bx lr

@ changed: r0 = how many of those 64 words no longer hold r1. Uses r2 and r3.
  .thumb_func
changed:
  push {r5}
  movs r2, r4
  subs r2, #0x80
  movs r0, #0
  movs r3, #64
1:
  ldmia r2!, {r5}
  cmp r5, r1
  beq 2f
  adds r0, #1
2:
  subs r3, #1
  bne 1b
  pop {r5}
  bx lr
  .ltorg

  THUMB_SUPPORT

  .arm
arm_return_check:
  TEST 18                          @ LDMIA sp!, {} as the return of a called ARM function
  mov r6, #0
  mov r5, sp
  ldr r3, =40000
1:
  bl ldm_return_sub
after_ldm_return:
  add r6, r6, #1
  cmp r6, r3
  bne 1b
  CHECK r6, 40000
  CHECK r0, 0x24
  cmp sp, r5
  bne fail
  b pass
  .ltorg
