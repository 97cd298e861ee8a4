@ BX interworking and calls: ARM to Thumb and back, Thumb BL pairs and BX LR, Thumb BX PC,
@ ARM BL, and the writes to r15 that do not change the instruction set on this CPU (ARM LDR
@ into r15, Thumb POP {PC}, Thumb MOV PC).
  .include "guest.inc"

start:
  TEST 1                           @ ARM BL links the next address
arm_bl:
  bl arm_sub
  b 1f
arm_sub:
  mov r0, lr
  bx lr
1:
  CHECK r0, arm_bl + 4

  TEST 2                           @ BX to an odd address enters Thumb
  adr r0, thumb_entry + 1
  bx r0
  b fail

  .thumb
  .thumb_func
thumb_entry:
  TTEST 3                          @ Thumb BL links the next address with bit 0 set
thumb_bl:
  bl thumb_sub
  movs r1, r0
  TCHECK r1, thumb_bl + 5
  b 2f
  .thumb_func
thumb_sub:
  mov r0, lr
  bx lr
2:
  TTEST 4                          @ POP {PC} stays in Thumb state whatever bit 0 holds
  ldr r0, =pop_target
  push {r0}
  pop {pc}
  bl thumb_fail
  .align 2
pop_target:
  TTEST 5                          @ MOV PC, Rn stays Thumb and drops bit 0
  ldr r0, =mov_target + 1
  mov pc, r0
  bl thumb_fail
  .align 2
mov_target:
  TTEST 6                          @ r15 reads pc + 4; ADR-style ADD aligns it
  .align 2
pc_read:
  mov r0, pc
  TCHECK r0, pc_read + 4
  .align 2
  nop
pc_add:                            @ 2 mod 4: reads (pc_add + 4) & ~3 = pc_add + 2
  add r0, pc, #4
  TCHECK r0, pc_add + 6

  TTEST 7                          @ BX PC from a word-aligned address enters ARM at +4
  .align 2
  bx pc
  nop
  .arm
  mrs r0, cpsr
  tst r0, #0x20
  bne fail

  TEST 8                           @ LDR into r15 keeps ARM state even with bit 0 set
  ldr r0, =ldr_target + 1
  str r0, [sp, #-4]
  ldr pc, [sp, #-4]
  b fail
ldr_target:
  mrs r0, cpsr
  tst r0, #0x20
  bne fail

  TEST 9                           @ Thumb conditional branches
  adr r0, thumb_cond + 1
  bx r0
  .thumb
  .thumb_func
thumb_cond:
  movs r0, #1
  cmp r0, #2
  blt 3f
  bl thumb_fail
3:
  bgt 4f
  beq 4f
  bhi 4f
  b 5f
4:
  bl thumb_fail
5:
  ldr r7, =pass
  bx r7
  .ltorg
  THUMB_SUPPORT
