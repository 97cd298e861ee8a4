@ Bus details every path must give alike. A DMA reading where no memory answers (the BIOS,
@ the unused space after it) gets its latch and leaves it as it was: after a word of
@ 0xFEEDFACE and halfwords from the latch, a word from the latch is still 0xFEEDFACE (1).
@ LDM and STM on the 8-bit save bus use every address line, as LDR and STR do, at SRAM + 0
@ to + 3 (2 loads, 3 stores). An immediate DMA enabled by one instruction runs before the
@ next instruction's access: a load sees what it copied (4, from cartridge code; 6, from
@ IWRAM), a store lands after it (5), and so does an I/O store, which then waits out the
@ transfer (8). A block load that runs from the top of OAM into the cartridge pays a
@ non-sequential access for its first ROM word (7). The ROM carries the
@ "SRAM_V" tag, so the session fits an SRAM.
  .include "guest.inc"

  .equ SRAM, 0x0E000000
  .equ SCRATCH, 0x02000100
  .equ DMA3, 0x040000D4
  .equ TIMER0, 0x04000100

@ DMA 3 copies `value`, stored at `at`, one word on to at + 4, started at once; the
@ instruction right after the enable loads at + 4 into r0. Uses r0-r3 and r10.
.macro LOAD_AFTER_DMA3_ENABLE at, value
  ldr r1, =\at
  ldr r0, =\value
  str r0, [r1]
  mov r0, #0
  str r0, [r1, #4]
  ldr r10, =DMA3
  str r1, [r10]
  add r2, r1, #4
  str r2, [r10, #4]
  ldr r3, =0x84000001
  str r3, [r10, #8]
  ldr r0, [r2]
.endm

start:
  COPY_TO_IWRAM iwram_begin, iwram_end

  TEST 1                           @ the latch after units it answered, channels 1 and 3
  mov r5, #1
1:
  ldr r1, =SCRATCH
  ldr r0, =0xFEEDFACE
  str r0, [r1]
  mov r0, r5                       @ one word of 0xFEEDFACE: the latch
  ldr r1, =SCRATCH
  add r2, r1, #4
  ldr r3, =0x84000001
  bl dma_and_wait
  mov r0, r5                       @ two halfwords from the BIOS at 2 and 4
  mov r1, #2
  ldr r2, =SCRATCH + 0x10
  ldr r3, =0x80000002
  bl dma_and_wait
  mov r0, r5                       @ one halfword from unused space at 0x01000000
  ldr r1, =0x01000000
  ldr r2, =SCRATCH + 0x14
  ldr r3, =0x80000001
  bl dma_and_wait
  mov r0, r5                       @ a word from the BIOS
  mov r1, #0
  ldr r2, =SCRATCH + 0x18
  ldr r3, =0x84000001
  bl dma_and_wait
  ldr r1, =SCRATCH
  ldr r0, [r1, #0x10]
  CHECK r0, 0xFACEFEED             @ the upper half, then the lower one
  ldrh r0, [r1, #0x14]
  CHECK r0, 0xFACE
  ldr r0, [r1, #0x18]
  CHECK r0, 0xFEEDFACE
  add r5, r5, #2
  cmp r5, #3
  beq 1b

  ldr r4, =SRAM                    @ bytes 0x10, 0x11, ... at SRAM 0, 1, ...
  mov r0, #0
2:
  add r1, r0, #0x10
  strb r1, [r4, r0]
  add r0, r0, #1
  cmp r0, #32
  blt 2b

  TEST 2                           @ loads at SRAM + 0 to + 3: each word the byte addressed
  mov r5, #0
3:
  add r6, r4, r5
  ldmia r6, {r0, r1}
  add r2, r5, #0x10
  orr r2, r2, r2, lsl #8
  orr r2, r2, r2, lsl #16          @ the byte at + r5 in every lane
  cmp r0, r2
  bne fail
  ldr r7, =0x04040404              @ the byte four further on
  add r2, r2, r7
  cmp r1, r2
  bne fail
  ldr r0, [r6]                     @ LDR rotates the replicated byte: the same word
  add r2, r5, #0x10
  orr r2, r2, r2, lsl #8
  orr r2, r2, r2, lsl #16
  cmp r0, r2
  bne fail
  add r5, r5, #1
  cmp r5, #4
  blt 3b

  TEST 3                           @ stores at SRAM + 0x40 + 0 to + 3: the lane addressed
  mov r5, #0
4:
  add r6, r4, #0x40
  add r6, r6, r5, lsl #3           @ eight bytes per row
  add r6, r6, r5
  ldr r0, =0xA1B2C3D4
  ldr r1, =0x05060708
  stmia r6, {r0, r1}
  ldrb r2, [r6]
  mov r3, r5, lsl #3
  mov r7, r0, lsr r3
  and r7, r7, #0xFF
  cmp r2, r7                       @ the first word's byte for this address
  bne fail
  ldrb r2, [r6, #4]
  mov r7, r1, lsr r3
  and r7, r7, #0xFF
  cmp r2, r7
  bne fail
  add r6, r4, #0x80
  add r6, r6, r5
  str r0, [r6]                     @ STR: the same lane
  ldrb r2, [r6]
  mov r7, r0, lsr r3
  and r7, r7, #0xFF
  cmp r2, r7
  bne fail
  add r5, r5, #1
  cmp r5, #4
  blt 4b
  ldrb r0, [r4, #0x48]             @ nothing at the word address below + 1
  CHECK r0, 0xFF

  TEST 4                           @ a load right after the enable sees the copy
  LOAD_AFTER_DMA3_ENABLE SCRATCH + 0x20, 0x600DCAFE
  CHECK r0, 0x600DCAFE

  TEST 5                           @ a store right after the enable lands after the copy
  ldr r1, =SCRATCH + 0x20
  mov r0, #0
  str r0, [r1, #8]
  ldr r10, =DMA3
  str r1, [r10]
  add r2, r1, #8
  str r2, [r10, #4]
  ldr r0, =0x0BADF00D
  str r3, [r10, #8]
  str r0, [r2]
  ldr r0, [r2]
  CHECK r0, 0x0BADF00D

  TEST 6                           @ the same load, from IWRAM code
  CALL_IWRAM iwram_begin, load_after_enable
  CHECK r0, 0x5EED5EED

  TEST 7                           @ OAM's last word, then the cartridge's first
  ldr r0, =0x070003FC
  ldr r1, =0x12345678
  str r1, [r0]
  ldr r0, =0x07FFFFFC              @ the same word, in OAM's last mirror
  ldr r10, =TIMER0
  mov r1, #0
  strh r1, [r10]
  mov r1, #0x800000                @ prescaler 1, enabled (the high half of TM0CNT)
  str r1, [r10]
  nop                              @ the timer's start delay goes by
  nop
  nop
  nop
  ldrh r5, [r10]
  ldmia r0, {r1, r2}               @ OAM (1 cycle), ROM non-sequential (8 cycles)
  ldrh r6, [r10]
  ldmia r0, {r1, r2}
  mov r3, #0x08000000
  ldmia r3, {r3, r7}               @ ROM non-sequential (8), then sequential (6)
  ldrh r7, [r10]
  mov r3, #0
  str r3, [r10]
  CHECK r1, 0x12345678
  mov r3, #0x08000000
  ldr r3, [r3]
  cmp r2, r3
  bne fail
  sub r0, r6, r5                   @ LDRH 2 + 1, LDM 2 + 1 + 8
  CHECK r0, 14
  sub r0, r7, r6                   @ LDRH 2 + 1, LDM 2 + 1 + 8, MOV 1, LDM 2 + 8 + 6
  CHECK r0, 31

  TEST 8                           @ an I/O store right after the enable: the copy first
  ldr r1, =SCRATCH + 0x40
  ldr r0, =0x7E57C0DE
  str r0, [r1]
  ldr r9, =DMA3
  str r1, [r9]
  add r2, r1, #4
  str r2, [r9, #4]
  ldr r3, =0x84000001
  ldr r8, =0x04000104              @ TM1CNT_L, a reload nothing uses
  ldr r10, =TIMER0
  mov r0, #0x800000
  str r0, [r10]
  nop
  nop
  nop
  nop
  ldrh r5, [r10]
  str r3, [r9, #8]
  strh r0, [r8]
  mov r0, r0
  ldrh r6, [r10]
  mov r0, #0
  str r0, [r10]
  ldr r0, [r2]
  CHECK r0, 0x7E57C0DE
  sub r0, r6, r5                   @ LDRH 3, STR 2, STRH 2, the copy's 14, MOV 1
  CHECK r0, 22
  b pass

  .ascii "SRAM_V113"               @ the save-type tag, looked for on word boundaries
  .balign 4
  .ltorg

  DMA_SUPPORT

@ ---- IWRAM routines ----
  .balign 4
iwram_begin:

@ r0: the word DMA 3 copied, loaded by the instruction right after the enable.
load_after_enable:
  LOAD_AFTER_DMA3_ENABLE SCRATCH + 0x30, 0x5EED5EED
  bx lr
  .ltorg
  .balign 4
iwram_end:
