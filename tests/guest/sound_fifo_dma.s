@ Sound FIFO refills by DMA as the console makes them: a refill moves four words whatever
@ the unit size and count say, and a channel without the repeat bit stops after its first
@ refill (1); with repeat, every refill moves the next four words of the source (2). The
@ words moved are read back through the channel's latch: a DMA read of the BIOS returns
@ the last unit that channel moved.
  .include "guest.inc"

  .equ IO, 0x04000000
  .equ IF_DMA1, 0x0200
  .equ SCRATCH, 0x02000100
  .equ SOURCE, 0x02001000          @ 32 words: 0x01010101, 0x02020202, ...

start:
  ldr r1, =SOURCE
  mov r0, #0
  ldr r2, =0x01010101
1:
  mul r3, r2, r0
  add r3, r3, r2
  str r3, [r1, r0, lsl #2]
  add r0, r0, #1
  cmp r0, #32
  blt 1b
  ldr r4, =IO
  add r6, r4, #0x100               @ r6: the timers
  mov r0, #0x80
  strh r0, [r4, #0x84]             @ SOUNDCNT_X: sound on
  ldr r0, =0x0B0C
  orr r0, r0, #0x0800              @ FIFO A to both sides, timer 0, reset
  strh r0, [r4, #0x82]

  TEST 1                           @ 16-bit units, count 1, no repeat: four words, once
  ldr r3, =0xF0400001              @ enable, IRQ, special timing, destination fixed
  bl arm_fifo_dma
  bl run_timer_until_refill
  bne fail                         @ no refill came
  ldrh r0, [r4, #0xC6]
  tst r0, #0x8000                  @ the channel stopped itself
  bne fail
  bl latch_of_dma1
  CHECK r0, 0x04040404             @ the fourth word was the last one moved

  TEST 2                           @ 32-bit, repeat: five refills move words 1-20
  ldr r0, =0x0B0C
  orr r0, r0, #0x0800
  strh r0, [r4, #0x82]
  ldr r3, =0xF6400004              @ enable, IRQ, special timing, 32-bit, repeat
  bl arm_fifo_dma
  mov r5, #5
2:
  bl run_timer_until_refill
  bne fail
  subs r5, r5, #1
  bne 2b
  mov r0, #0
  strh r0, [r6, #0x2]            @ timer 0 off
  strh r0, [r4, #0xC6]             @ DMA 1 off
  bl latch_of_dma1
  CHECK r0, 0x14141414
  b pass

@ DMA 1: SOURCE to FIFO A, r3 = count | control << 16.
arm_fifo_dma:
  mov r0, #0
  strh r0, [r4, #0xC6]
  ldr r0, =SOURCE
  str r0, [r4, #0xBC]
  add r0, r4, #0xA0
  str r0, [r4, #0xC0]
  str r3, [r4, #0xC4]
  mov pc, lr

@ Runs timer 0 (one overflow every 256 cycles) until DMA 1 requests an interrupt, which it
@ acknowledges; Z clear when none came in time.
run_timer_until_refill:
  ldrh r0, [r6, #0x2]
  tst r0, #0x80
  bne 1f
  ldr r0, =0xFF00
  strh r0, [r6]
  mov r0, #0x80
  strh r0, [r6, #0x2]
1:
  ldr r2, =100000
  add r1, r4, #0x200
2:
  ldrh r0, [r1, #2]
  tst r0, #IF_DMA1
  bne 3f
  subs r2, r2, #1
  bne 2b
  movs r2, #1                      @ Z clear: timed out
  mov pc, lr
3:
  mov r0, #IF_DMA1
  strh r0, [r1, #2]
  cmp r0, r0                       @ Z set
  mov pc, lr

@ r0 = the last unit DMA 1 moved (the timer is stopped first).
latch_of_dma1:
  mov r0, #0
  strh r0, [r6, #0x2]
  strh r0, [r4, #0xC6]
  str r0, [r4, #0xBC]              @ source: the BIOS, which a DMA reads as its latch
  ldr r0, =SCRATCH
  str r0, [r4, #0xC0]
  ldr r0, =0x84000001
  str r0, [r4, #0xC4]
1:
  ldrh r0, [r4, #0xC6]
  tst r0, #0x8000
  bne 1b
  ldr r0, =SCRATCH
  ldr r0, [r0]
  mov pc, lr
  .ltorg
