@ DMA as the console runs it. From IWRAM code (checks 1-2 repeat the console's own figures
@ for these exact sequences): an immediate transfer starts a few cycles after the write
@ that enables it while the CPU runs on, and it still runs when the CPU disables the channel
@ right after (1, 2). Reads of the BIOS or of unused memory below EWRAM give the channel's
@ own last unit from memory, which they leave in place (3, 4); the first read of an unused
@ I/O address gives the CPU's prefetch (5). A cartridge-ROM source increments whatever the
@ source control says (6). Channel 0 has 27 address lines (7). Channel 3's special timing
@ copies one unit group per line on lines 2-161 and then disables itself (8).
  .include "guest.inc"

  .equ SAMPLES, 0x03007000         @ halfwords the checks leave for the ROM part
  .equ SCRATCH, 0x02000100

start:
  COPY_TO_IWRAM iwram_begin, iwram_end

  TEST 1                           @ DMA 0 reads the timer: when did it start?
  CALL_IWRAM iwram_begin, start_delay
  ldr r4, =SAMPLES
  ldrh r0, [r4]
  CHECK r0, 0x16
  ldrh r0, [r4, #2]
  CHECK r0, 0x22

  TEST 2                           @ the same, disabled right after the enable
  CALL_IWRAM iwram_begin, start_then_disable
  ldr r4, =SAMPLES
  ldrh r0, [r4]
  CHECK r0, 0x16
  ldrh r0, [r4, #2]
  CHECK r0, 0x20
  ldrh r0, [r4, #4]
  CHECK r0, 0x32

  TEST 3                           @ a read of the BIOS gives the channel's last unit
  ldr r0, =0xCAFEBABE
  ldr r1, =SCRATCH
  str r0, [r1]
  mov r0, #0                       @ channel 0: SCRATCH -> SCRATCH + 4, one word
  ldr r1, =SCRATCH
  add r2, r1, #4
  ldr r3, =0x84000001
  bl dma_and_wait
  ldr r0, =0x2BADCAFE              @ channel 1 moves another word
  ldr r1, =SCRATCH
  str r0, [r1, #8]
  mov r0, #1
  add r1, r1, #8
  add r2, r1, #4
  ldr r3, =0x84000001
  bl dma_and_wait
  mov r0, #0                       @ channel 0 reads the BIOS
  mov r1, #0
  ldr r2, =SCRATCH + 0x10
  ldr r3, =0x84000001
  bl dma_and_wait
  ldr r1, =SCRATCH
  ldr r0, [r1, #0x10]
  CHECK r0, 0xCAFEBABE
  mov r0, #1                       @ channel 1 reads unused memory: its own latch
  ldr r1, =0x01000000
  ldr r2, =SCRATCH + 0x14
  ldr r3, =0x84000001
  bl dma_and_wait
  ldr r1, =SCRATCH
  ldr r0, [r1, #0x14]
  CHECK r0, 0x2BADCAFE

  TEST 4                           @ halfword units: the latch half the address selects
  mov r0, #1
  ldr r1, =0x00000002
  ldr r2, =SCRATCH + 0x18
  ldr r3, =0x80000002
  bl dma_and_wait
  ldr r1, =SCRATCH
  ldr r0, [r1, #0x18]
  CHECK r0, 0xCAFE2BAD             @ source 2: the upper half, source 4 the lower: the latch stays
  ldr r0, =0x12345678
  str r0, [r1, #0x20]
  mov r0, #2
  add r1, r1, #0x20
  add r2, r1, #4
  ldr r3, =0x80000001              @ one halfword: the latch holds it twice
  bl dma_and_wait
  mov r0, #2
  mov r1, #0
  ldr r2, =SCRATCH + 0x28
  ldr r3, =0x84000001
  bl dma_and_wait
  ldr r1, =SCRATCH
  ldr r0, [r1, #0x28]
  CHECK r0, 0x56785678

  TEST 5                           @ unused I/O: the first unit is the CPU's prefetch
  CALL_IWRAM iwram_begin, open_bus_first_unit
  cmp r0, r1
  bne fail

  TEST 6                           @ a ROM source increments even when told to stay fixed
  mov r0, #3
  ldr r1, =rom_words
  ldr r2, =SCRATCH + 0x40
  ldr r3, =0x85000004              @ 32-bit, source fixed, 4 units
  bl dma_and_wait
  ldr r1, =SCRATCH + 0x40
  ldr r0, [r1]
  CHECK r0, 0x11111111
  ldr r0, [r1, #12]
  CHECK r0, 0x44444444
  mov r0, #3
  ldr r1, =rom_words + 4
  ldr r2, =SCRATCH + 0x50
  ldr r3, =0x84800002              @ source decrement: increments too
  bl dma_and_wait
  ldr r1, =SCRATCH + 0x50
  ldr r0, [r1, #4]
  CHECK r0, 0x33333333

  TEST 7                           @ channel 0 sees 0x0A000000 + x as 0x02000000 + x
  ldr r1, =SCRATCH
  ldr r0, =0x600DF00D
  str r0, [r1, #0x60]
  mov r0, #0
  ldr r1, =0x0A000000 + SCRATCH - 0x02000000 + 0x60
  ldr r2, =SCRATCH + 0x64
  ldr r3, =0x84000001
  bl dma_and_wait
  ldr r1, =SCRATCH
  ldr r0, [r1, #0x64]
  CHECK r0, 0x600DF00D

  TEST 8                           @ video capture: lines 2-161, then it stops itself
  ldr r1, =SCRATCH + 0x100
  mov r0, #0
1:
  mov r2, r0, lsr #1
  strh r2, [r1, r0]                @ halfwords 0, 1, 2, ...
  add r0, r0, #2
  cmp r0, #0x400
  blt 1b
  ldr r4, =0x04000006
2:
  ldrh r0, [r4]                    @ start during the vertical blank (line 200)
  cmp r0, #200
  bne 2b
  mov r0, #3
  ldr r1, =SCRATCH + 0x100
  ldr r2, =0x06010000
  ldr r3, =0xB2000002              @ 16-bit, repeat, special timing, 2 units
  bl dma_start
3:
  ldrh r0, [r4]                    @ wait until line 162 has gone by
  cmp r0, #163
  bne 3b
  ldr r3, =0x040000DC
  ldr r0, [r3]
  tst r0, #0x80000000              @ disabled once line 162 came
  bne fail
  ldr r1, =0x06010000
  ldrh r0, [r1]
  CHECK r0, 0                      @ first line: halfwords 0 and 1
  ldrh r0, [r1, #2]
  CHECK r0, 1
  ldr r1, =0x06010000 + 159 * 4    @ 160 lines, 4 bytes each, then nothing
  ldrh r0, [r1, #2]
  CHECK r0, 319
  ldrh r0, [r1, #4]
  CHECK r0, 0
  b pass

  DMA_SUPPORT

  .balign 4
rom_words:
  .word 0x11111111, 0x22222222, 0x33333333, 0x44444444
  .ltorg

@ ---- IWRAM routines: the console's sequences instruction for instruction ----
  .balign 4
iwram_begin:

@ The console's sequence: timer 0 started from 0, then DMA 0 enabled to copy one halfword
@ of TM0CNT_L to r8 (SAMPLES, held in a register so the destination costs one cycle).
.macro DMA0_READS_TIMER0
  ldr r3, =0x04000102
  mov r2, #0
  strh r2, [r3]
  ldr r3, =0x04000100
  mov r2, #0
  strh r2, [r3]
  ldr r3, =0x04000102
  mov r2, #128
  strh r2, [r3]
  ldr r3, =0x040000B0
  ldr r2, =0x04000100
  str r2, [r3]
  ldr r2, =0x040000B4
  mov r3, r8
  str r3, [r2]
  ldr r3, =0x040000B8
  mov r2, #0x80000001
  str r2, [r3]
.endm

@ The enable as above; once the transfer is done, the CPU reads the timer too.
start_delay:
  ldr r8, =SAMPLES
  DMA0_READS_TIMER0
1:
  ldr r3, =0x040000B8
  ldr r3, [r3]
  cmp r3, #0
  blt 1b
  ldr r3, =0x04000100
  ldrh r3, [r3]
  lsl r3, r3, #16
  lsr r3, r3, #16
  strh r3, [r8, #2]
  ldr r3, =0x04000102
  mov r2, #0
  strh r2, [r3]
  ldr r3, =0x040000B8
  mov r2, #0
  str r2, [r3]
  bx lr

@ The enable as above, disabled again at once; the CPU reads the timer right after the
@ disable and once the channel is off.
start_then_disable:
  ldr r8, =SAMPLES
  DMA0_READS_TIMER0
  ldr r3, =0x040000B8
  mov r2, #0
  str r2, [r3]
  ldr r3, =0x04000100
  ldrh r3, [r3]
  lsl r3, r3, #16
  lsr r3, r3, #16
  strh r3, [r8, #2]
1:
  ldr r3, =0x040000B8
  ldr r3, [r3]
  cmp r3, #0
  blt 1b
  ldr r3, =0x04000100
  ldrh r3, [r3]
  lsl r3, r3, #16
  lsr r3, r3, #16
  strh r3, [r8, #4]
  ldr r3, =0x04000102
  mov r2, #0
  strh r2, [r3]
  ldr r3, =0x040000B8
  mov r2, #0
  str r2, [r3]
  bx lr

@ r0: the word DMA 0 read from 0x04000FF0; r1: the instruction word the CPU prefetched
@ while the transfer started (8 bytes after the literal load that runs then).
open_bus_first_unit:
  ldr r3, =0x040000B0
  ldr r2, =0x04000FF0
  str r2, [r3]
  ldr r2, =0x040000B4
  ldr r3, =SAMPLES + 8
  str r3, [r2]
  ldr r3, =0x040000B8
  ldr r2, =0x84000001
  str r2, [r3]
  nop
running:
  ldr r3, =0x040000B8              @ the transfer starts during this load
  ldr r3, [r3]
prefetched:
  cmp r3, #0
  blt running
  ldr r1, prefetched_word
  ldr r0, =SAMPLES + 8
  ldr r0, [r0]
  bx lr
prefetched_word:
  cmp r3, #0                       @ the same word as at `prefetched`
  .ltorg
  .balign 4
iwram_end:
