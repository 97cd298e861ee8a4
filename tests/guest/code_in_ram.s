@ Code written at run time: routines copied into work RAM by CPU stores (word, halfword and
@ byte) and by DMA, changed and run again, and an instruction changed ahead of the PC in the
@ same straight-line run, in ARM and Thumb state. Every call must run the code as it stands
@ in memory at that moment.
  .include "guest.inc"

  .equ IWRAM_CODE, 0x03001000
  .equ EWRAM_CODE, 0x02010000
  .equ DMA3SAD, 0x040000D4

start:
  TEST 1                           @ copied to IWRAM by word stores, then run
  ldr r4, =IWRAM_CODE
  adr r1, routine_11
  ldmia r1, {r2, r3}
  stmia r4, {r2, r3}
  adr lr, 1f
  bx r4
1:
  CHECK r0, 0x11

  TEST 2                           @ first instruction replaced by a word store
  ldr r2, routine_22
  str r2, [r4]
  adr lr, 1f
  bx r4
1:
  CHECK r0, 0x22

  TEST 3                           @ DMA copies the first routine back over it
  ldr r5, =DMA3SAD
  adr r1, routine_11
  str r1, [r5]
  str r4, [r5, #4]
  ldr r1, =0x84000002              @ enable, 32-bit units, start at once, two units
  str r1, [r5, #8]
2:
  ldr r1, [r5, #8]
  tst r1, #0x80000000
  bne 2b
  adr lr, 1f
  bx r4
1:
  CHECK r0, 0x11

  TEST 4                           @ EWRAM, written halfword by halfword
  ldr r6, =EWRAM_CODE
  adr r1, routine_22
  ldrh r2, [r1]
  strh r2, [r6]
  ldrh r2, [r1, #2]
  strh r2, [r6, #2]
  ldr r2, [r1, #4]
  str r2, [r6, #4]
  adr lr, 1f
  bx r6
1:
  CHECK r0, 0x22

  TEST 5                           @ the routine rewrites an instruction four ahead of itself
  adr r1, routine_ahead
  mov r2, r4
  mov r3, #8
3:
  ldr r0, [r1], #4
  str r0, [r2], #4
  subs r3, r3, #1
  bne 3b
  adr lr, 1f
  bx r4
1:
  CHECK r0, 0x34

  TEST 6                           @ the immediate changed by a byte store before each of eight calls
  ldr r2, routine_11
  str r2, [r4]
  ldr r2, routine_11 + 4
  str r2, [r4, #4]
  mov r7, #0
  mov r8, #1
4:
  strb r8, [r4]                    @ the low byte of MOV r0, #imm
  adr lr, 1f
  bx r4
1:
  add r7, r7, r0
  add r8, r8, #1
  cmp r8, #9
  bne 4b
  CHECK r7, 36

  TEST 7                           @ a Thumb routine in IWRAM, then changed by a halfword store
  adr r1, routine_thumb
  ldr r2, [r1]
  str r2, [r4]
  add r5, r4, #1
  adr lr, 1f
  bx r5
1:
  CHECK r0, 0x55
  ldr r1, =0x2066                  @ movs r0, #0x66
  strh r1, [r4]
  adr lr, 1f
  bx r5
1:
  CHECK r0, 0x66
  b pass

routine_11:
  mov r0, #0x11
  bx lr
routine_22:
  mov r0, #0x22
  bx lr

@ Copied to IWRAM and run there: the store replaces the MOV at +20 with the ADD kept at +28.
routine_ahead:
  ldr r1, [pc, #20]                @ the word at +28
  str r1, [pc, #8]                 @ over the instruction at +20
  mov r0, #0x33
  nop
  nop
  mov r0, #0x44
  bx lr
  add r0, r0, #1

  .thumb
routine_thumb:
  movs r0, #0x55
  bx lr
  .arm
  .ltorg
