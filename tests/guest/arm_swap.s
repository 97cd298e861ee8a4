@ Swaps: SWP and SWPB, an unaligned SWP (rotated read, aligned write), and Rd = Rm.
  .include "guest.inc"

start:
  ldr r4, =0x02000100

  TEST 1                           @ SWP exchanges a word
  ldr r0, =0x11223344
  str r0, [r4]
  ldr r1, =0xAABBCCDD
  swp r2, r1, [r4]
  CHECK r2, 0x11223344
  ldr r3, [r4]
  CHECK r3, 0xAABBCCDD

  TEST 2                           @ SWPB exchanges one byte, zero-extended
  ldr r0, =0x11223344
  str r0, [r4]
  ldr r1, =0x000001EE
  add r5, r4, #2
  swpb r2, r1, [r5]
  CHECK r2, 0x22
  ldr r3, [r4]
  CHECK r3, 0x11EE3344

  TEST 3                           @ SWP at an unaligned address: the read rotates, the write aligns
  ldr r0, =0x11223344
  str r0, [r4]
  ldr r1, =0x55667788
  add r5, r4, #1
  swp r2, r1, [r5]
  CHECK r2, 0x44112233
  ldr r3, [r4]
  CHECK r3, 0x55667788

  TEST 4                           @ Rd = Rm: the old memory value lands in the register
  ldr r0, =0xCAFEF00D
  str r0, [r4]
  ldr r1, =0x0BADBEEF
  swp r1, r1, [r4]
  CHECK r1, 0xCAFEF00D
  ldr r3, [r4]
  CHECK r3, 0x0BADBEEF

  b pass
  .ltorg
