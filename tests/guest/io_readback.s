@ I/O registers read back as the console returns them, register by register: bits that
@ cannot be written, unused bits and write-only fields read 0 (1); some unused halves and
@ the DMA counts read 0 (2); write-only registers, gaps in the map and addresses past the
@ block have nothing driving the bus and read the CPU's prefetch, the word 8 bytes ahead of
@ the reading ARM instruction (3); byte and word reads take the same rules lane by lane (4).
  .include "guest.inc"

  .equ IO, 0x04000000
  .equ PREFETCHED, 0xABCD1234      @ the word planted 8 bytes after each open-bus read

@ Writes `written` as a halfword, reads it back, expects `expected`.
.macro READ_BACK offset, written, expected
  ldr r1, =IO + \offset
  ldr r0, =\written
  strh r0, [r1]
  ldrh r2, [r1]
  ldr r3, =\expected
  cmp r2, r3
  bne fail
.endm

@ Reads the open bus with `load` (ldr, ldrh or ldrb) at `offset`; r2 = the value.
.macro READ_OPEN load, offset
  ldr r1, =IO + \offset
  \load r2, [r1]
  b 1f
  .word PREFETCHED
1:
.endm

start:
  TEST 1
  READ_BACK 0x000, 0xFFFF, 0xFFF7  @ DISPCNT: bit 3 is the BIOS's
  READ_BACK 0x000, 0x0080, 0x0080
  READ_BACK 0x008, 0xFFFF, 0xDFFF  @ BG0CNT: no overflow bit
  READ_BACK 0x00A, 0xFFFF, 0xDFFF  @ BG1CNT
  READ_BACK 0x00C, 0xFFFF, 0xFFFF  @ BG2CNT
  READ_BACK 0x048, 0xFFFF, 0x3F3F  @ WININ
  READ_BACK 0x04A, 0xFFFF, 0x3F3F  @ WINOUT
  READ_BACK 0x050, 0xFFFF, 0x3FFF  @ BLDCNT
  READ_BACK 0x052, 0xFFFF, 0x1F1F  @ BLDALPHA
  READ_BACK 0x060, 0xFFFF, 0x007F  @ SOUND1CNT_L
  READ_BACK 0x062, 0xFFFF, 0xFFC0  @ SOUND1CNT_H: length write-only
  READ_BACK 0x064, 0xFFFF, 0x4000  @ SOUND1CNT_X: frequency and restart write-only
  READ_BACK 0x070, 0xFFFF, 0x00E0  @ SOUND3CNT_L
  READ_BACK 0x072, 0xFFFF, 0xE000  @ SOUND3CNT_H
  READ_BACK 0x080, 0xFFFF, 0xFF77  @ SOUNDCNT_L
  READ_BACK 0x082, 0xFFFF, 0x770F  @ SOUNDCNT_H: FIFO resets write-only
  READ_BACK 0x088, 0xFFFF, 0xC3FE  @ SOUNDBIAS
  READ_BACK 0x0BA, 0x7FFF, 0x77E0  @ DMA0CNT_H (left disabled): no Game Pak request bit
  READ_BACK 0x0DE, 0x7FFF, 0x7FE0  @ DMA3CNT_H
  READ_BACK 0x102, 0xFFFF, 0x00C7  @ TM0CNT_H
  READ_BACK 0x102, 0x0000, 0x0000
  READ_BACK 0x132, 0xFFFF, 0xC3FF  @ KEYCNT
  READ_BACK 0x132, 0x0000, 0x0000
  READ_BACK 0x200, 0xFFFF, 0x3FFF  @ IE
  READ_BACK 0x200, 0x0000, 0x0000
  READ_BACK 0x204, 0xFFFF, 0x7FFF  @ WAITCNT: bit 15 reads the cartridge type (0)
  READ_BACK 0x208, 0xFFFF, 0x0001  @ IME
  READ_BACK 0x208, 0x0000, 0x0000
  ldr r1, =IO + 0x300
  mov r0, #0xFF
  strb r0, [r1]                    @ POSTFLG (a byte: a halfword would reach HALTCNT)
  ldrh r2, [r1]
  CHECK r2, 0x0001                 @ HALTCNT reads 0
  ldr r1, =IO + 0x004
  ldr r0, =0xFFFF
  strh r0, [r1]
  ldrh r2, [r1]
  bic r2, r2, #7                   @ the status bits are the picture unit's
  CHECK r2, 0xFF38                 @ DISPSTAT: bits 6-7 unused

  TEST 2
  READ_BACK 0x066, 0xFFFF, 0x0000
  READ_BACK 0x08A, 0xFFFF, 0x0000
  READ_BACK 0x0B8, 0xFFFF, 0x0000  @ DMA0CNT_L
  READ_BACK 0x0DC, 0xFFFF, 0x0000  @ DMA3CNT_L
  READ_BACK 0x206, 0xFFFF, 0x0000
  READ_BACK 0x20A, 0xFFFF, 0x0000

  TEST 3
  ldr r0, =0xFFFF
  ldr r1, =IO + 0x010
  strh r0, [r1]
  READ_OPEN ldrh, 0x010            @ BG0HOFS: the low half of the prefetch
  CHECK r2, 0x1234
  READ_OPEN ldrh, 0x012            @ BG0VOFS: the high half
  CHECK r2, 0xABCD
  READ_OPEN ldr, 0x020             @ BG2PA/PB
  CHECK r2, PREFETCHED
  READ_OPEN ldr, 0x028             @ BG2X
  CHECK r2, PREFETCHED
  READ_OPEN ldr, 0x040             @ WIN0H/WIN1H
  CHECK r2, PREFETCHED
  READ_OPEN ldr, 0x04C             @ MOSAIC and the unused half after it
  CHECK r2, PREFETCHED
  READ_OPEN ldrh, 0x054            @ BLDY
  CHECK r2, 0x1234
  READ_OPEN ldr, 0x058             @ nothing there
  CHECK r2, PREFETCHED
  READ_OPEN ldr, 0x0A0             @ FIFO A
  CHECK r2, PREFETCHED
  READ_OPEN ldr, 0x0B0             @ DMA0SAD
  CHECK r2, PREFETCHED
  READ_OPEN ldr, 0x0D8             @ DMA3DAD
  CHECK r2, PREFETCHED
  READ_OPEN ldr, 0x0E0             @ nothing there
  CHECK r2, PREFETCHED
  READ_OPEN ldr, 0x110
  CHECK r2, PREFETCHED
  READ_OPEN ldr, 0x20C
  CHECK r2, PREFETCHED
  READ_OPEN ldrh, 0x302
  CHECK r2, 0xABCD
  READ_OPEN ldr, 0x400             @ past the block
  CHECK r2, PREFETCHED
  READ_OPEN ldr, 0xFF0
  CHECK r2, PREFETCHED

  TEST 4
  READ_BACK 0x008, 0xFFFF, 0xDFFF
  ldr r1, =IO + 0x009
  ldrb r2, [r1]
  CHECK r2, 0xDF                   @ BG0CNT's high byte
  ldr r1, =IO + 0x048
  ldr r2, [r1]
  CHECK r2, 0x3F3F3F3F             @ WININ and WINOUT in one word
  ldr r1, =IO + 0x064
  ldr r2, [r1]
  CHECK r2, 0x00004000             @ SOUND1CNT_X and the half that reads 0
  ldr r1, =IO + 0x0B8
  ldr r2, [r1]
  CHECK r2, 0x77E00000             @ DMA0CNT_L (0) and CNT_H
  READ_OPEN ldrb, 0x011            @ BG0HOFS byte 1: byte 1 of the prefetch
  CHECK r2, 0x12
  READ_OPEN ldrb, 0x056            @ byte 2 lane of nothing
  CHECK r2, 0xCD
  READ_OPEN ldr, 0x300             @ POSTFLG (1), then a half with nothing there
  CHECK r2, 0xABCD0001

  @ Leave the display, sound, timer and DMA registers quiet.
  ldr r1, =IO
  mov r0, #0
  strh r0, [r1]
  strh r0, [r1, #0x04]
  ldr r1, =IO + 0x080
  str r0, [r1]
  ldr r1, =IO + 0x0BA
  strh r0, [r1]
  ldr r1, =IO + 0x0DE
  strh r0, [r1]
  b pass
  .ltorg
