@ A CPU-bound program for the native benchmark (tools/bench_native): Thumb code, like most
@ of a game's, that never waits. Each pass over a 64-word table in EWRAM loads, mixes and
@ stores every word and calls a small leaf function for it; the pass count goes to the word
@ at 0x02000010. It runs until the session stops it.
  .include "guest.inc"

  .equ TABLE, 0x02000100
  .equ PASS_WORD, 0x02000010

start:
  adr r0, bench + 1
  bx r0

  .thumb
  .thumb_func
bench:
  ldr r4, =TABLE
  ldr r5, =PASS_WORD
  movs r6, #0
  movs r7, #0
next_pass:
  movs r0, #0
next_word:
  lsls r1, r0, #2
  ldr r2, [r4, r1]
  adds r2, r2, r0
  eors r2, r6
  bl mix
  str r2, [r4, r1]
  adds r0, #1
  cmp r0, #64
  blt next_word
  adds r6, #1
  str r6, [r5]
  b next_pass

@ r2 = r2 rotated by 3 plus its low byte; r7 counts odd results.
  .thumb_func
mix:
  movs r3, #3
  rors r2, r3
  lsls r3, r2, #24
  lsrs r3, r3, #24
  adds r2, r2, r3
  lsrs r3, r2, #1
  bcc 1f
  adds r7, #1
1:
  bx lr
  .align 2
  .ltorg
