@ ARM data processing: every shifter form (rotated immediates, shifts by immediate including
@ the #0 encodings, shifts by register for amounts 0, 1-31, 32 and above), the flags of the
@ arithmetic and logical forms, r15 as an operand and as a destination, and the conditions.
  .include "guest.inc"

@ Executes "mov<cond> r0, #1" after clearing r0; r0 must then equal expected.
.macro CONDCHECK cond, expected
  mov r0, #0
  mov\cond r0, #1
  CHECK r0, \expected
.endm

start:
  TEST 1                           @ rotated immediate with bit 31 set gives C = 1
  SET_FLAGS 0b0000
  movs r0, #0x80000000
  CHECK r0, 0x80000000
  CHECK_FLAGS 0b1010

  TEST 2                           @ rotation 0 keeps C
  SET_FLAGS 0b0010
  movs r0, #5
  CHECK_FLAGS 0b0010

  TEST 3                           @ LSL #1
  ldr r1, =0x80000001
  SET_FLAGS 0b0000
  movs r0, r1, lsl #1
  CHECK r0, 2
  CHECK_FLAGS 0b0010

  TEST 4                           @ LSL #0 keeps C
  SET_FLAGS 0b0010
  movs r0, r1, lsl #0
  CHECK r0, 0x80000001
  CHECK_FLAGS 0b1010

  TEST 5                           @ LSR #32
  ldr r1, =0x80000000
  SET_FLAGS 0b0000
  movs r0, r1, lsr #32
  CHECK r0, 0
  CHECK_FLAGS 0b0110

  TEST 6                           @ LSR #1
  mov r1, #3
  movs r0, r1, lsr #1
  CHECK r0, 1
  CHECK_FLAGS 0b0010

  TEST 7                           @ ASR #32
  ldr r1, =0x80000000
  SET_FLAGS 0b0000
  movs r0, r1, asr #32
  CHECK r0, 0xFFFFFFFF
  CHECK_FLAGS 0b1010

  TEST 8                           @ ASR #4
  ldr r1, =0xF0000010
  SET_FLAGS 0b0010
  movs r0, r1, asr #4
  CHECK r0, 0xFF000001
  CHECK_FLAGS 0b1000

  TEST 9                           @ ROR #4
  mov r1, #0x1F
  movs r0, r1, ror #4
  CHECK r0, 0xF0000001
  CHECK_FLAGS 0b1010

  TEST 10                          @ RRX shifts C in and bit 0 out
  mov r1, #2
  SET_FLAGS 0b0010
  movs r0, r1, rrx
  CHECK r0, 0x80000001
  CHECK_FLAGS 0b1000
  mov r1, #1
  movs r0, r1, rrx
  CHECK r0, 0
  CHECK_FLAGS 0b0110

  TEST 11                          @ shift by a register holding 0 keeps value and C
  mov r1, #1
  mov r2, #0
  SET_FLAGS 0b0010
  movs r0, r1, lsl r2
  CHECK r0, 1
  CHECK_FLAGS 0b0010
  SET_FLAGS 0b0000
  movs r0, r1, lsr r2
  CHECK_FLAGS 0b0000

  TEST 12                          @ LSL by 32 and by 33
  mov r1, #1
  mov r2, #32
  movs r0, r1, lsl r2
  CHECK r0, 0
  CHECK_FLAGS 0b0110
  mov r2, #33
  movs r0, r1, lsl r2
  CHECK_FLAGS 0b0100

  TEST 13                          @ LSR by 32 and by 33
  ldr r1, =0x80000000
  mov r2, #32
  movs r0, r1, lsr r2
  CHECK r0, 0
  CHECK_FLAGS 0b0110
  mov r2, #33
  movs r0, r1, lsr r2
  CHECK_FLAGS 0b0100

  TEST 14                          @ ASR by 40 fills with the sign
  mov r2, #40
  movs r0, r1, asr r2
  CHECK r0, 0xFFFFFFFF
  CHECK_FLAGS 0b1010

  TEST 15                          @ ROR by 32 keeps the value, C = bit 31; ROR by 36 is ROR 4
  ldr r1, =0x80000001
  mov r2, #32
  SET_FLAGS 0b0000
  movs r0, r1, ror r2
  CHECK r0, 0x80000001
  CHECK_FLAGS 0b1010
  mov r1, #0x10
  mov r2, #36
  movs r0, r1, ror r2
  CHECK r0, 1
  CHECK_FLAGS 0b0000

  TEST 16                          @ only the bottom byte of the shift register counts
  mov r1, #1
  ldr r2, =0x104
  mov r0, r1, lsl r2
  CHECK r0, 0x10

  TEST 17                          @ ADDS: overflow, carry
  ldr r1, =0x7FFFFFFF
  adds r0, r1, #1
  CHECK r0, 0x80000000
  CHECK_FLAGS 0b1001
  mvn r1, #0
  adds r0, r1, #1
  CHECK r0, 0
  CHECK_FLAGS 0b0110

  TEST 18                          @ SUBS: borrow, no borrow, overflow
  mov r1, #5
  subs r0, r1, #7
  CHECK r0, 0xFFFFFFFE
  CHECK_FLAGS 0b1000
  mov r1, #7
  subs r0, r1, #5
  CHECK r0, 2
  CHECK_FLAGS 0b0010
  ldr r1, =0x80000000
  subs r0, r1, #1
  CHECK r0, 0x7FFFFFFF
  CHECK_FLAGS 0b0011

  TEST 19                          @ ADCS with carry in
  mov r1, #1
  mov r2, #1
  SET_FLAGS 0b0010
  adcs r0, r1, r2
  CHECK r0, 3
  CHECK_FLAGS 0b0000
  mvn r1, #0
  mov r2, #0
  SET_FLAGS 0b0010
  adcs r0, r1, r2
  CHECK r0, 0
  CHECK_FLAGS 0b0110

  TEST 20                          @ SBCS: carry clear subtracts one more
  mov r1, #5
  mov r2, #3
  SET_FLAGS 0b0000
  sbcs r0, r1, r2
  CHECK r0, 1
  CHECK_FLAGS 0b0010
  SET_FLAGS 0b0010
  sbcs r0, r1, r2
  CHECK r0, 2

  TEST 21                          @ RSBS and RSCS
  mov r1, #3
  rsbs r0, r1, #10
  CHECK r0, 7
  CHECK_FLAGS 0b0010
  SET_FLAGS 0b0000
  rscs r0, r1, #10
  CHECK r0, 6
  CHECK_FLAGS 0b0010

  TEST 22                          @ logical results; V survives a logical S operation
  ldr r1, =0xFF00FF00
  ldr r2, =0x0FF00FF0
  and r0, r1, r2
  CHECK r0, 0x0F000F00
  eor r0, r1, r2
  CHECK r0, 0xF0F0F0F0
  orr r0, r1, r2
  CHECK r0, 0xFFF0FFF0
  bic r0, r1, r2
  CHECK r0, 0xF000F000
  mvn r0, r1
  CHECK r0, 0x00FF00FF
  SET_FLAGS 0b0001
  ands r0, r1, #0
  CHECK_FLAGS 0b0101

  TEST 23                          @ compares set flags and write nothing
  mov r0, #0x55
  mov r1, #1
  mvn r2, #0
  cmn r1, r2
  CHECK_FLAGS 0b0110
  cmp r1, r2
  CHECK_FLAGS 0b0000
  tst r1, #2
  CHECK_FLAGS 0b0100
  teq r2, #0x80000000
  CHECK_FLAGS 0b0010
  CHECK r0, 0x55

  TEST 24                          @ r15 reads +8, and +12 with a register-specified shift
pc_read_1:
  mov r0, pc
  CHECK r0, pc_read_1 + 8
  mov r2, #0
pc_read_2:
  mov r0, pc, lsl r2
  CHECK r0, pc_read_2 + 12
  mov r1, #0
pc_read_3:
  add r0, pc, r1, lsl r2
  CHECK r0, pc_read_3 + 12

  TEST 25                          @ r15 as destination; low bits of an ARM target dropped
  mov r0, #0
  add pc, pc, #0                   @ skips the next instruction
  mov r0, #1
  CHECK r0, 0
  adr r1, pc_dest
  orr r1, r1, #3
  mov pc, r1
  b fail
pc_dest:

  TEST 26                          @ conditions with Z and C set
  SET_FLAGS 0b0110
  CONDCHECK eq, 1
  CONDCHECK ne, 0
  CONDCHECK cs, 1
  CONDCHECK cc, 0
  CONDCHECK hi, 0
  CONDCHECK ls, 1
  CONDCHECK ge, 1
  CONDCHECK lt, 0
  CONDCHECK gt, 0
  CONDCHECK le, 1
  CONDCHECK mi, 0
  CONDCHECK pl, 1
  CONDCHECK vs, 0
  CONDCHECK vc, 1

  TEST 27                          @ conditions with N and V, and with N alone
  SET_FLAGS 0b1001
  CONDCHECK ge, 1
  CONDCHECK gt, 1
  CONDCHECK vs, 1
  CONDCHECK mi, 1
  SET_FLAGS 0b1000
  CONDCHECK lt, 1
  CONDCHECK le, 1
  CONDCHECK ge, 0
  CONDCHECK hi, 0

  TEST 28                          @ condition 15 never executes
  mov r0, #0
  .word 0xF3A00001                 @ mov<nv> r0, #1
  CHECK r0, 0

  b pass
  .ltorg
