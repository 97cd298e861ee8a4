@ Reads where nothing answers (0x00004000-0x01FFFFFF, past the I/O block, from 0x10000000
@ on) return the opcode the CPU prefetched, by the region the code runs from: in ARM state
@ the word 8 bytes ahead (1: ROM, 2: IWRAM, 3: EWRAM); in Thumb state the halfword 4 bytes
@ ahead in both halves on the 16-bit buses (4: ROM, 5: EWRAM), while IWRAM's 32-bit bus
@ keeps the halfword fetched before it in the other half (6: at a word-aligned PC the
@ newer halfword is the low half, 7: otherwise the high half). Narrow reads take the lane
@ of their address (8).
  .include "guest.inc"

  .equ EWRAM_CODE, 0x02010000

@ Calls the copy of `label` (inside the block that starts at `first`) at `base`, ARM or
@ Thumb (thumb = 1).
.macro CALL_COPY base, first, label, thumb
  ldr r9, =\label
  ldr r0, =\first
  sub r9, r9, r0
  ldr r0, =\base
  add r9, r9, r0
  add r9, r9, #\thumb
  mov lr, pc
  bx r9
.endm

@ The halfword at `offset` bytes from the copy of `label` at `base`, into `reg`.
.macro COPY_HALF reg, base, first, label, offset
  ldr r0, =\label + \offset
  ldr r1, =\first
  sub r0, r0, r1
  ldr r1, =\base
  ldrh \reg, [r1, r0]
.endm

start:
  COPY_TO_IWRAM code_begin, code_end
  ldr r0, =code_begin                @ and the same block to EWRAM
  ldr r1, =code_end
  ldr r2, =EWRAM_CODE
1:
  ldr r3, [r0], #4
  str r3, [r2], #4
  cmp r0, r1
  blo 1b

  TEST 1                           @ ARM in ROM
  ldr r1, =0x00004000
  bl arm_read
  ldr r3, =0xC0DEF00D
  cmp r2, r3
  bne fail
  ldr r1, =0x10000000
  bl arm_read
  cmp r2, r3
  bne fail
  ldr r1, =0x04000400
  bl arm_read
  cmp r2, r3
  bne fail

  TEST 2                           @ ARM in IWRAM
  ldr r1, =0x01000000
  CALL_COPY 0x03000000, code_begin, arm_read_ram, 0
  CHECK r2, 0x600DCAFE

  TEST 3                           @ ARM in EWRAM
  ldr r1, =0x01000000
  CALL_COPY EWRAM_CODE, code_begin, arm_read_ram, 0
  CHECK r2, 0x600DCAFE

  TEST 4                           @ Thumb in ROM: the halfword at PC + 4, twice
  ldr r1, =0x00004000
  ldr r9, =thumb_rom_read + 1
  mov lr, pc
  bx r9
  CHECK r2, 0x5A5A5A5A

  TEST 5                           @ Thumb in EWRAM
  ldr r1, =0x00004000
  CALL_COPY EWRAM_CODE, code_begin, thumb_aligned, 1
  CHECK r2, 0x5A5A5A5A

  TEST 6                           @ Thumb in IWRAM at a word-aligned PC
  ldr r1, =0x00004000
  CALL_COPY 0x03000000, code_begin, thumb_aligned, 1
  mov r4, r2
  COPY_HALF r5, 0x03000000, code_begin, thumb_aligned, 2
  mov r5, r5, lsl #16              @ expected: [PC + 2] << 16 | [PC + 4]
  orr r5, r5, #0x5A00
  orr r5, r5, #0x005A
  cmp r4, r5
  bne fail

  TEST 7                           @ Thumb in IWRAM at a PC 2 past a word boundary
  ldr r1, =0x00004000
  CALL_COPY 0x03000000, code_begin, thumb_unaligned, 1
  mov r4, r2
  COPY_HALF r5, 0x03000000, code_begin, thumb_unaligned, 2
  ldr r6, =0xA5A50000              @ expected: [PC + 4] << 16 | [PC + 2]
  orr r5, r5, r6
  cmp r4, r5
  bne fail

  TEST 8                           @ halfword and byte lanes
  ldr r1, =0x00004002
  ldrh r2, [r1]
  b 1f
  .word 0x87654321
1:
  CHECK r2, 0x8765
  ldr r1, =0x00004001
  ldrb r2, [r1]
  b 1f
  .word 0x87654321
1:
  CHECK r2, 0x43
  b pass

@ r2 = the ARM word load at r1, from ROM.
arm_read:
  ldr r2, [r1]
  mov pc, lr
  .word 0xC0DEF00D

  .thumb
  .balign 4
thumb_rom_read:
  ldr r2, [r1]
  bx lr
  .hword 0x5A5A
  .hword 0xA5A5
  .arm
  .ltorg

@ ---- code copied to IWRAM and EWRAM ----
  .balign 4
code_begin:
arm_read_ram:
  ldr r2, [r1]
  bx lr
  .word 0x600DCAFE

  .thumb
  .balign 4
thumb_aligned:
  ldr r2, [r1]                     @ word-aligned PC
  bx lr
  .hword 0x5A5A
  .hword 0xA5A5

  .balign 4
  nop
thumb_unaligned:
  ldr r2, [r1]                     @ PC 2 past a word boundary
  bx lr
  .hword 0xA5A5
  .hword 0x5A5A
  .arm
  .balign 4
code_end:
