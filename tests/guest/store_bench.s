@ A store-heavy program for the bridge's benchmarks: Thumb code, like a menu that redraws
@ every frame and never waits. Each pass draws a 16-pixel row of a mode 3 bitmap into VRAM
@ through a small plot call, writes two blend registers between short blocks,
@ keeps a checksum in IWRAM and counts its passes in the word at 0x02000010. Every VRAM or
@ I/O store ends an interpreter block, so the blocks stay a few instructions long. It runs
@ until the session stops it.
  .include "guest.inc"

  .equ VRAM, 0x06000000
  .equ IO, 0x04000000
  .equ BLEND, 0x04000050
  .equ PASS_WORD, 0x02000010
  .equ SUM_WORD, 0x03000100

start:
  mov r0, #IO
  ldr r1, =0x0403                  @ DISPCNT: mode 3, BG2 on
  strh r1, [r0]
  adr r0, draw + 1
  bx r0

  .thumb
  .thumb_func
draw:
  ldr r4, =VRAM
  ldr r5, =BLEND
  ldr r6, =PASS_WORD
  movs r7, #0                      @ passes
next_row:
  movs r0, #0                      @ pixel in the row
next_pixel:
  adds r1, r0, r7
  lsls r1, r1, #5                  @ colour from the pixel and the pass
  bl plot
  strh r0, [r5, #4]                @ BLDY: an I/O write between the stores
  adds r0, #1
  cmp r0, #16
  blt next_pixel
  strh r7, [r5, #2]                @ BLDALPHA once a row
  adds r7, #1
  str r7, [r6]
  ldr r3, =SUM_WORD
  ldr r2, [r3]
  adds r2, r2, r1
  str r2, [r3]
  lsls r2, r7, #25
  lsrs r2, r2, #16                 @ the next row: (pass & 127) * 512 bytes in
  ldr r4, =VRAM
  adds r4, r4, r2
  b next_row

@ Stores colour r1 at pixel r0 of the current row (r4) and returns.
  .thumb_func
plot:
  lsls r2, r0, #1
  strh r1, [r4, r2]
  bx lr
  .align 2
  .ltorg
