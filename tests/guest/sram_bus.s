@ SRAM on its 8-bit bus, from the CPU and through DMA: a halfword or word read returns the
@ addressed byte in every lane (1); a wider store writes the byte lane its address selects
@ (2); a 16-bit DMA from SRAM reads the byte at each even address twice, a 32-bit one the
@ byte at each word address four times (3); DMA 3 into SRAM writes the low byte of each
@ unit at the unit's address (4). The ROM carries the "SRAM_V" tag, so the session fits
@ an SRAM.
  .include "guest.inc"

  .equ SRAM, 0x0E000000
  .equ SCRATCH, 0x02000100

start:
  ldr r4, =SRAM
  mov r0, #0
1:
  add r1, r0, #0x10                @ bytes 0x10, 0x11, ... at offsets 0, 1, ...
  strb r1, [r4, r0]
  add r0, r0, #1
  cmp r0, #32
  blt 1b

  TEST 1
  ldrh r0, [r4, #4]
  CHECK r0, 0x1414
  add r1, r4, #5
  ldrh r0, [r1]                    @ an odd address: its own byte, which the CPU then
  CHECK r0, 0x15000015             @ rotates as for any halfword load from an odd address
  ldr r0, [r4, #8]
  CHECK r0, 0x18181818
  add r1, r4, #9
  ldr r0, [r1]
  CHECK r0, 0x19191919

  TEST 2
  ldr r0, =0xA1B2C3D4
  add r1, r4, #0x40
  strh r0, [r1]                    @ even address: the low byte
  add r1, r4, #0x43
  strh r0, [r1]                    @ odd address: the second byte
  add r1, r4, #0x46
  str r0, [r1]                     @ address 2 in its word: the third byte
  ldrb r2, [r4, #0x40]
  CHECK r2, 0xD4
  ldrb r2, [r4, #0x41]
  CHECK r2, 0xFF
  ldrb r2, [r4, #0x43]
  CHECK r2, 0xC3
  ldrb r2, [r4, #0x46]
  CHECK r2, 0xB2
  ldrb r2, [r4, #0x47]
  CHECK r2, 0xFF

  TEST 3
  mov r0, #1                       @ DMA 1, 16-bit: SRAM 0-7 -> SCRATCH
  ldr r1, =SRAM
  ldr r2, =SCRATCH
  ldr r3, =0x80000004
  bl dma_and_wait
  ldr r1, =SCRATCH
  ldr r0, [r1]
  CHECK r0, 0x12121010             @ bytes 0 and 2, each twice
  ldr r0, [r1, #4]
  CHECK r0, 0x16161414
  mov r0, #3                       @ DMA 3, 32-bit: SRAM 0-7 -> SCRATCH + 0x10
  ldr r1, =SRAM
  ldr r2, =SCRATCH + 0x10
  ldr r3, =0x84000002
  bl dma_and_wait
  ldr r1, =SCRATCH + 0x10
  ldr r0, [r1]
  CHECK r0, 0x10101010
  ldr r0, [r1, #4]
  CHECK r0, 0x14141414

  TEST 4
  ldr r1, =SCRATCH + 0x20
  ldr r0, =0x55AA
  strh r0, [r1]
  ldr r0, =0x66BB
  strh r0, [r1, #2]
  mov r0, #3                       @ DMA 3, 16-bit: two halfwords -> SRAM 0x80
  ldr r2, =SRAM + 0x80
  ldr r3, =0x80000002
  bl dma_and_wait
  ldrb r0, [r4, #0x80]
  CHECK r0, 0xAA
  ldrb r0, [r4, #0x81]
  CHECK r0, 0xFF                   @ untouched
  ldrb r0, [r4, #0x82]
  CHECK r0, 0xBB
  b pass

  .ascii "SRAM_V113"                @ the save-type tag, looked for on word boundaries
  .balign 4
  .ltorg

  DMA_SUPPORT
