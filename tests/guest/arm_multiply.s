@ Multiplies: MUL, MLA, UMULL, UMLAL, SMULL, SMLAL with their N and Z results, C and V
@ kept, and the Thumb MUL.
  .include "guest.inc"

start:
  TEST 1                           @ MUL keeps the low word
  ldr r1, =0x12345678
  ldr r2, =0x9ABCDEF0
  mul r0, r1, r2
  CHECK r0, 0x242D2080

  TEST 2                           @ MULS sets N and Z, keeps C and V
  mov r1, #0
  mov r2, #7
  SET_FLAGS 0b0011
  muls r0, r1, r2
  CHECK_FLAGS 0b0111
  mvn r1, #0
  mov r2, #1
  SET_FLAGS 0b0000
  muls r0, r1, r2
  CHECK r0, 0xFFFFFFFF
  CHECK_FLAGS 0b1000

  TEST 3                           @ MLA adds the accumulator
  mov r1, #6
  mov r2, #7
  mov r3, #100
  mla r0, r1, r2, r3
  CHECK r0, 142

  TEST 4                           @ UMULL: full unsigned product
  mvn r2, #0
  mvn r3, #0
  umull r0, r1, r2, r3             @ 0xFFFFFFFE00000001
  CHECK r0, 0x00000001
  CHECK r1, 0xFFFFFFFE

  TEST 5                           @ UMLAL adds the 64-bit accumulator with carry between halves
  mvn r0, #0                       @ lo
  mov r1, #1                       @ hi
  mov r2, #1
  mov r3, #1
  umlal r0, r1, r2, r3
  CHECK r0, 0
  CHECK r1, 2

  TEST 6                           @ SMULL: signed product
  mvn r2, #0                       @ -1
  mov r3, #5
  smull r0, r1, r2, r3
  CHECK r0, 0xFFFFFFFB
  CHECK r1, 0xFFFFFFFF

  TEST 7                           @ SMLAL: signed accumulate
  mov r0, #10
  mov r1, #0
  mvn r2, #1                       @ -2
  mov r3, #3
  smlal r0, r1, r2, r3             @ 10 + (-6) = 4
  CHECK r0, 4
  CHECK r1, 0

  TEST 8                           @ long multiply flags come from all 64 bits
  mov r2, #0x10000
  mov r3, #0x10000
  SET_FLAGS 0b0000
  umulls r0, r1, r2, r3            @ 0x1_00000000: low word 0 but not Z
  CHECK r0, 0
  CHECK r1, 1
  CHECK_FLAGS 0b0000
  mvn r2, #0
  mov r3, #1
  smulls r0, r1, r2, r3            @ -1
  CHECK_FLAGS 0b1000
  mov r2, #0
  SET_FLAGS 0b0011
  umulls r0, r1, r2, r3
  CHECK_FLAGS 0b0111

  TEST 9                           @ Thumb MUL: Rd = Rd * Rs
  adr r0, thumb_mul + 1
  bx r0
  .thumb
  .thumb_func
thumb_mul:
  movs r0, #12
  movs r1, #11
  muls r0, r1
  TCHECK r0, 132
  TCHECK r1, 11
  movs r0, #0
  muls r0, r1
  TEXPECT eq
  ldr r7, =arm_done
  bx r7
  .ltorg
  .arm
arm_done:
  b pass
  .ltorg
  THUMB_SUPPORT
