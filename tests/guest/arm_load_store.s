@ Single loads and stores of every width and addressing mode: immediate and shifted-register
@ offsets, pre- and post-indexing, writeback, up and down, unaligned word and halfword
@ reads, sign extension, r15 as base, stored value and destination.
  .include "guest.inc"

start:
  ldr r4, =0x02000200              @ buffer
  ldr r0, =0x11223344
  str r0, [r4]
  ldr r0, =0x55667788
  str r0, [r4, #4]
  ldr r0, =0x99AABBCC
  str r0, [r4, #8]
  ldr r0, =0xDDEEFF00
  str r0, [r4, #12]

  TEST 1                           @ immediate offsets, up and down
  ldr r0, [r4, #4]
  CHECK r0, 0x55667788
  add r5, r4, #8
  ldr r0, [r5, #-8]
  CHECK r0, 0x11223344

  TEST 2                           @ pre-indexed with writeback
  mov r5, r4
  ldr r0, [r5, #4]!
  CHECK r0, 0x55667788
  CHECK r5, 0x02000204

  TEST 3                           @ post-indexed always writes back
  mov r5, r4
  ldr r0, [r5], #8
  CHECK r0, 0x11223344
  CHECK r5, 0x02000208
  ldr r0, [r5], #-4
  CHECK r0, 0x99AABBCC
  CHECK r5, 0x02000204

  TEST 4                           @ shifted register offsets
  mov r1, #1
  ldr r0, [r4, r1, lsl #2]
  CHECK r0, 0x55667788
  mov r1, #32
  ldr r0, [r4, r1, lsr #2]
  CHECK r0, 0x99AABBCC
  add r5, r4, #12
  mov r1, #3
  ldr r0, [r5, -r1, lsl #2]
  CHECK r0, 0x11223344
  ldr r1, =0x80000000              @ ASR #32 of a negative value: -1
  add r5, r4, #5
  ldr r0, [r5, r1, asr #32]
  CHECK r0, 0x55667788
  mov r1, #8                       @ RRX with C set: 0x80000004
  SET_FLAGS 0b0010
  ldr r5, =0x820001FC              @ base + 0x80000004 = buffer
  ldr r0, [r5, r1, rrx]
  CHECK r0, 0x11223344

  TEST 5                           @ register offset, post-indexed, down
  mov r5, r4
  mov r1, #4
  ldr r0, [r5], -r1
  CHECK r0, 0x11223344
  CHECK r5, 0x020001FC

  TEST 6                           @ unaligned LDR rotates the aligned word
  ldr r0, [r4, #1]
  CHECK r0, 0x44112233
  ldr r0, [r4, #2]
  CHECK r0, 0x33441122
  ldr r0, [r4, #3]
  CHECK r0, 0x22334411

  TEST 7                           @ STR to an unaligned address writes the aligned word
  ldr r0, =0xA1B2C3D4
  str r0, [r4, #18]
  ldr r1, [r4, #16]
  CHECK r1, 0xA1B2C3D4

  TEST 8                           @ bytes
  ldrb r0, [r4, #1]
  CHECK r0, 0x33
  ldrb r0, [r4, #7]
  CHECK r0, 0x55
  ldr r0, =0x1EE
  strb r0, [r4, #20]
  ldr r1, [r4, #20]
  and r1, r1, #0xFF
  CHECK r1, 0xEE

  TEST 9                           @ halfwords, immediate and register offsets
  ldrh r0, [r4, #2]
  CHECK r0, 0x1122
  mov r1, #6
  ldrh r0, [r4, r1]
  CHECK r0, 0x5566
  ldr r0, =0x1234ABCD
  strh r0, [r4, #24]
  ldr r1, [r4, #24]
  mov r1, r1, lsl #16
  CHECK r1, 0xABCD0000

  TEST 10                          @ halfword pre/post indexing with writeback
  mov r5, r4
  ldrh r0, [r5, #4]!
  CHECK r0, 0x7788
  CHECK r5, 0x02000204
  ldrh r0, [r5], #-2
  CHECK r0, 0x7788
  CHECK r5, 0x02000202

  TEST 11                          @ LDRH at an odd address rotates the halfword
  ldrh r0, [r4, #1]
  CHECK r0, 0x44000033

  TEST 12                          @ signed loads
  ldrsb r0, [r4, #8]               @ 0xCC
  CHECK r0, 0xFFFFFFCC
  ldrsb r0, [r4, #0]               @ 0x44
  CHECK r0, 0x44
  ldrsh r0, [r4, #10]              @ 0x99AA
  CHECK r0, 0xFFFF99AA
  mov r1, #6
  ldrsh r0, [r4, r1]               @ 0x5566
  CHECK r0, 0x5566

  TEST 13                          @ LDRSH at an odd address loads the sign-extended byte
  ldrsh r0, [r4, #9]               @ byte 0xBB
  CHECK r0, 0xFFFFFFBB

  TEST 14                          @ a load into the base register wins over writeback
  mov r5, r4
  ldr r5, [r5, #4]!
  CHECK r5, 0x55667788
  mov r5, r4
  ldr r5, [r5], #4
  CHECK r5, 0x11223344

  TEST 15                          @ a store with writeback stores the old base
  add r5, r4, #32
  str r5, [r5, #4]!
  ldr r0, [r4, #36]
  CHECK r0, 0x02000220
  CHECK r5, 0x02000224

  TEST 16                          @ r15 as base reads +8; as stored value +12
pc_base:
  ldr r0, [pc, #-8]
  CHECK r0, 0xE51F0008             @ the word of "ldr r0, [pc, #-8]" itself
pc_store:
  str pc, [r4, #40]
  ldr r0, [r4, #40]
  CHECK r0, pc_store + 12

  TEST 17                          @ LDR into r15 jumps in ARM state with the low bits dropped
  ldr r0, =pc_target + 2
  str r0, [r4, #44]
  ldr pc, [r4, #44]
  b fail
pc_target:
  mrs r0, cpsr
  tst r0, #0x20
  bne fail

  b pass
  .ltorg
