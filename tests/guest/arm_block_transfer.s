@ Block transfers: the four addressing modes with writeback, empty register lists, the base
@ register in the list, user-bank transfers from privileged modes, and LDM of r15 (plain and
@ as an exception return).
  .include "guest.inc"

start:
  ldr r4, =0x02000400              @ buffer

  TEST 1                           @ STMIA/LDMIA with writeback
  mov r0, #1
  mov r1, #2
  mov r2, #3
  mov r5, r4
  stmia r5!, {r0-r2}
  CHECK r5, 0x0200040C
  ldr r3, [r4, #8]
  CHECK r3, 3
  mov r0, #0
  mov r1, #0
  mov r2, #0
  ldmdb r5!, {r0-r2}
  CHECK r5, 0x02000400
  CHECK r0, 1
  CHECK r2, 3

  TEST 2                           @ STMIB, STMDA, STMDB addresses
  mov r0, #0xA
  mov r1, #0xB
  add r5, r4, #0x20
  stmib r5, {r0, r1}               @ 0x24, 0x28
  ldr r3, [r4, #0x24]
  CHECK r3, 0xA
  stmda r5, {r0, r1}               @ 0x1C, 0x20
  ldr r3, [r4, #0x1C]
  CHECK r3, 0xA
  ldr r3, [r4, #0x20]
  CHECK r3, 0xB
  stmdb r5!, {r0, r1}              @ 0x18, 0x1C
  CHECK r5, 0x02000418
  ldr r3, [r4, #0x18]
  CHECK r3, 0xA
  ldmib r5, {r0, r1}               @ 0x1C (rewritten by STMDB), 0x20
  CHECK r0, 0xB
  CHECK r1, 0xB
  add r5, r4, #0x20
  mov r0, #0
  ldmda r5!, {r0, r1}              @ 0x1C, 0x20
  CHECK r0, 0xB
  CHECK r5, 0x02000418

  TEST 3                           @ STMIA with an empty list stores r15 + 12 and adds 0x40
  add r0, r4, #0x80
stm_empty:
  .word 0xE8A00000                 @ stmia r0!, {}
  CHECK r0, 0x020004C0
  ldr r1, [r4, #0x80]
  CHECK r1, stm_empty + 12

  TEST 4                           @ STMDB with an empty list: one word at base - 0x40
  add r0, r4, #0x100
stm_empty_db:
  .word 0xE9200000                 @ stmdb r0!, {}
  CHECK r0, 0x020004C0
  ldr r1, [r4, #0xC0]
  CHECK r1, stm_empty_db + 12

  TEST 5                           @ LDMIA with an empty list loads r15 and adds 0x40
  ldr r1, =ldm_empty_target
  str r1, [r4, #0x140]
  add r0, r4, #0x140
  .word 0xE8B00000                 @ ldmia r0!, {}
  b fail
ldm_empty_target:
  CHECK r0, 0x02000580

  TEST 6                           @ base in the list of STM: lowest stores the old base,
  add r0, r4, #0x200               @ otherwise the final base
  mov r1, #0x77
  stmia r0!, {r0, r1}
  ldr r2, [r4, #0x200]
  CHECK r2, 0x02000600
  add r1, r4, #0x210
  mov r0, #0x66
  stmia r1!, {r0, r1}
  ldr r2, [r4, #0x214]
  CHECK r2, 0x02000618

  TEST 7                           @ base in the list of LDM: the loaded value wins
  ldr r1, =0x12345678
  str r1, [r4, #0x220]
  ldr r1, =0x9ABCDEF0
  str r1, [r4, #0x224]
  add r0, r4, #0x220
  ldmia r0!, {r0, r1}
  CHECK r0, 0x12345678
  CHECK r1, 0x9ABCDEF0
  add r1, r4, #0x220
  ldmia r1!, {r0, r1}
  CHECK r1, 0x9ABCDEF0

  TEST 8                           @ user-bank STM and LDM from IRQ mode
  ldr sp, =0x03007F00              @ System/User SP
  ldr lr, =0x0A0A0A0A
  msr cpsr_c, #0x92                @ IRQ mode, IRQs off
  ldr sp, =0x03007FA0
  ldr lr, =0x0B0B0B0B
  add r5, r4, #0x240
  stmia r5, {sp, lr}^
  ldr r0, [r5]
  CHECK r0, 0x03007F00
  ldr r0, [r5, #4]
  CHECK r0, 0x0A0A0A0A
  ldr r0, =0x03007E00
  str r0, [r5, #8]
  add r5, r5, #8
  ldmia r5, {sp}^
  CHECK sp, 0x03007FA0             @ the IRQ bank is untouched
  msr cpsr_c, #0x1F                @ back to System
  CHECK sp, 0x03007E00
  CHECK lr, 0x0A0A0A0A
  ldr sp, =0x03007F00

  TEST 9                           @ user-bank STM from FIQ mode reads the User r8
  mov r8, #0x88
  msr cpsr_c, #0xD1                @ FIQ mode
  mov r8, #0x99
  add r5, r4, #0x260
  stmia r5, {r8}^
  mov r0, r8
  msr cpsr_c, #0x1F
  CHECK r0, 0x99
  CHECK r8, 0x88
  ldr r0, [r4, #0x260]
  CHECK r0, 0x88

  TEST 10                          @ LDM r15 with the S bit returns from IRQ mode: CPSR from
  ldr r0, =ldm_return              @ SPSR, writeback lands in the IRQ SP
  str r0, [r4, #0x284]
  mov r0, #0x42
  str r0, [r4, #0x280]
  msr cpsr_c, #0x92
  add sp, r4, #0x280
  ldr r0, =0x2000001F              @ System mode with C set
  msr spsr_fsxc, r0
  ldmia sp!, {r0, pc}^
  b fail
ldm_return:
  CHECK_FLAGS 0b0010
  mrs r1, cpsr
  and r1, r1, #0x1F
  CHECK r1, 0x1F
  CHECK r0, 0x42
  CHECK sp, 0x03007F00             @ System SP untouched
  msr cpsr_c, #0x92
  mov r1, sp
  msr cpsr_c, #0x1F
  CHECK r1, 0x02000688

  TEST 11                          @ LDM r15 in ARM state drops the low two bits, stays ARM
  ldr r0, =ldm_aligned + 2
  str r0, [r4, #0x2A0]
  add r5, r4, #0x2A0
  ldmia r5, {pc}
  b fail
ldm_aligned:
  mrs r0, cpsr
  tst r0, #0x20
  bne fail

  b pass
  .ltorg
