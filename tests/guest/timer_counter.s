@ Timers as the console runs them, measured from IWRAM code (one cycle per fetch and per
@ I/O access): a started timer counts from the second cycle after the write that starts
@ it, a stop takes effect one cycle after its write (checks 1-5 repeat the console's own
@ figures for these sequences); the prescaler is one free-running divider shared by all
@ timers, so a prescaled timer ticks on the divider's edges whenever it was started (6); a
@ prescaler change keeps the count (7); a cascaded timer counts every overflow of the one
@ before it (8); the overflow handler reads the reloaded counter (9); 8-bit reads see the
@ live counter, not the reload value last written (10).
  .include "guest.inc"

  .equ HANDLER_SEEN, 0x03007000    @ word: counter value the overflow handler read
  .equ IRQ_TIMER0, 0x0008

start:
  COPY_TO_IWRAM iwram_begin, iwram_end

  TEST 1                           @ start, then three reads in a row
  CALL_IWRAM iwram_begin, start_and_read
  CHECK r2, 0
  CHECK r3, 3
  CHECK r4, 6

  TEST 2                           @ reads before and after a stop
  CALL_IWRAM iwram_begin, read_around_stop
  CHECK r2, 3
  CHECK r3, 8
  CHECK r4, 8

  TEST 3                           @ a start followed at once by a stop counts one cycle
  CALL_IWRAM iwram_begin, start_then_stop
  CHECK r2, 1

  TEST 4                           @ a read of the control register between start and stop
  CALL_IWRAM iwram_begin, control_read
  CHECK r2, 5

  TEST 5                           @ writing the start bit again does not restart
  CALL_IWRAM iwram_begin, start_twice
  CHECK r2, 9

  TEST 6                           @ prescaler 64: the first tick falls on a divider edge
  CALL_IWRAM iwram_begin, prescaler_phase
  sub r0, r5, r4                   @ the two starts lie about half a period apart ...
  and r0, r0, #63
  cmp r0, #16
  blt fail
  cmp r0, #48
  bgt fail
  sub r0, r3, r2                   @ ... yet both first ticks fall on the same edge (the
  and r0, r0, #63                  @ polling, 7 cycles a round, blurs that by up to 6)
  cmp r0, #8
  ble 1f
  cmp r0, #56
  blt fail
1:

  TEST 7                           @ a prescaler change neither reloads nor restarts
  CALL_IWRAM iwram_begin, prescaler_change
  CHECK r2, 5                      @ counted one more cycle at prescaler 1
  cmp r3, #5                       @ then at most one 1024-cycle tick
  blt fail
  cmp r3, #6
  bgt fail

  TEST 8                           @ cascade: timer 1 counts each overflow of timer 0
  CALL_IWRAM iwram_begin, cascade
  CHECK r2, 7                      @ timer 0 counted 7 cycles, as in check 2

  TEST 9                           @ the overflow handler reads the reloaded counter
  IWRAM_ADDRESS r1, iwram_begin, overflow_handler
  ldr r0, =0x03007FFC
  str r1, [r0]
  ldr r0, =HANDLER_SEEN
  mov r1, #0
  str r1, [r0]
  ldr r0, =0x04000200
  mov r1, #IRQ_TIMER0
  strh r1, [r0]                    @ IE: timer 0
  mov r1, #1
  strh r1, [r0, #8]                @ IME
  CALL_IWRAM iwram_begin, wait_for_overflow
  ldr r0, =0x04000200
  mov r1, #0
  strh r1, [r0, #8]
  strh r1, [r0]
  ldr r0, =HANDLER_SEEN
  ldr r2, [r0]
  ldr r3, =0xFF00                  @ the reload value ...
  cmp r2, r3
  blo fail
  add r3, r3, #0x80                @ ... plus the interrupt entry's few dozen cycles
  cmp r2, r3
  bhs fail

  TEST 10                          @ 8-bit counter reads
  CALL_IWRAM iwram_begin, byte_reads
  mov r0, r2, lsr #8
  CHECK r0, 0x13                   @ the counter ran from 0x1234 for about 300 cycles
  and r0, r2, #0xFF
  cmp r3, r0                       @ low byte as the halfword read gives it
  bne fail
  mov r0, r2, lsr #8
  cmp r4, r0                       @ high byte
  bne fail

  b pass
  .ltorg

@ ---- IWRAM routines (position independent; r1 = TM0CNT_L throughout) ----
  .balign 4
iwram_begin:

@ Stops timer 0 and sets its reload value to 0.
.macro RESET_TIMER0
  ldr r1, =0x04000100
  mov r0, #0x00
  strh r0, [r1, #0x2]
  mov r0, #0
  strh r0, [r1]
.endm

@ Stops timer 0, sets its reload value and starts it with `control`.
.macro START_TIMER0 reload, control
  ldr r1, =0x04000100
  mov r0, #0
  strh r0, [r1, #0x2]
  ldr r0, =\reload
  strh r0, [r1]
  mov r0, #\control
  strh r0, [r1, #0x2]
.endm

start_and_read:
  RESET_TIMER0
  mov r0, #0x80
  strh r0, [r1, #0x2]
  ldrh r2, [r1]
  ldrh r3, [r1]
  ldrh r4, [r1]
  mov r0, #0
  strh r0, [r1, #0x2]
  bx lr

read_around_stop:
  RESET_TIMER0
  mov r0, #0x80
  strh r0, [r1, #0x2]
  nop
  nop
  nop
  ldrh r2, [r1]
  mov r0, #0
  strh r0, [r1, #0x2]
  nop
  nop
  nop
  ldrh r3, [r1]
  ldr r0, =0xDEAD
  ldrh r0, [r1]
  nop
  nop
  nop
  ldrh r4, [r1]
  bx lr

start_then_stop:
  RESET_TIMER0
  mov r2, #0x80
  strh r2, [r1, #0x2]
  strh r0, [r1, #0x2]
  ldrh r2, [r1]
  bx lr

control_read:
  RESET_TIMER0
  mov r0, #0x80
  strh r0, [r1, #0x2]
  ldrh r0, [r1, #0x2]
  mov r0, #0
  strh r0, [r1, #0x2]
  ldrh r2, [r1]
  bx lr

start_twice:
  RESET_TIMER0
  mov r2, #0x80
  strh r2, [r1, #0x2]
  nop
  nop
  nop
  strh r2, [r1, #0x2]
  nop
  nop
  nop
  strh r0, [r1, #0x2]
  ldrh r2, [r1]
  bx lr

@ Timer 1 (prescaler 1) is the clock. r4, r2: its value at a start of timer 0 (prescaler
@ 64) and at that timer's first tick; r5, r3: the same for a second start, about half a
@ prescaler period after the first.
prescaler_phase:
  mov r8, lr
  ldr r1, =0x04000100
  mov r0, #0
  strh r0, [r1, #0x6]
  strh r0, [r1, #0x4]
  mov r0, #0x80
  strh r0, [r1, #0x6]              @ timer 1: the reference clock
  bl first_tick
  mov r4, r6
  mov r2, r0
1:
  ldrh r0, [r1, #0x4]              @ wait until 20-27 cycles past a multiple of 64
  sub r0, r0, r4                   @ after the first start
  and r0, r0, #63
  cmp r0, #20
  blt 1b
  cmp r0, #28
  bge 1b
  bl first_tick
  mov r5, r6
  mov r3, r0
  mov r0, #0
  strh r0, [r1, #0x2]
  strh r0, [r1, #0x6]
  bx r8

@ r6: timer 1 just before timer 0 starts at prescaler 64; r0: timer 1 once it ticked.
first_tick:
  mov r0, #0
  strh r0, [r1, #0x2]
  strh r0, [r1]
  mov r0, #0x81
  ldrh r6, [r1, #0x4]
  strh r0, [r1, #0x2]
2:
  ldrh r0, [r1]
  cmp r0, #0
  beq 2b
  ldrh r0, [r1, #0x4]
  bx lr

@ r2: counter right after switching a running timer from prescaler 1 to 1024; r3: the
@ counter 200 cycles later.
prescaler_change:
  RESET_TIMER0
  mov r0, #0x80
  strh r0, [r1, #0x2]
  nop
  nop
  nop
  mov r0, #0x83
  strh r0, [r1, #0x2]
  ldrh r2, [r1]
  mov r0, #50
1:
  subs r0, r0, #1
  bne 1b
  ldrh r3, [r1]
  mov r0, #0
  strh r0, [r1, #0x2]
  bx lr

@ r2: timer 1 (count-up) after timer 0 (reload 0xFFFF, so an overflow on every tick)
@ counted from its start to its stop.
cascade:
  ldr r1, =0x04000100
  mov r0, #0
  strh r0, [r1, #0x2]
  strh r0, [r1, #0x6]
  strh r0, [r1, #0x4]
  ldr r0, =0xFFFF
  strh r0, [r1]
  mov r0, #0x84
  strh r0, [r1, #0x6]              @ timer 1: count-up
  nop
  nop
  mov r0, #0x80
  strh r0, [r1, #0x2]
  nop
  nop
  nop
  nop
  nop
  mov r0, #0
  strh r0, [r1, #0x2]
  ldrh r2, [r1, #0x4]
  strh r0, [r1, #0x6]
  bx lr

@ Starts timer 0 (reload 0xFF00, prescaler 1, interrupt) and waits until the handler has
@ recorded the counter.
wait_for_overflow:
  START_TIMER0 0xFF00, 0xC0
  ldr r2, =HANDLER_SEEN
1:
  ldr r0, [r2]
  cmp r0, #0
  beq 1b
  mov r0, #0
  strh r0, [r1, #0x2]
  bx lr

@ Called by the BIOS in IRQ mode (r0-r3, r12 and lr saved by it).
overflow_handler:
  ldr r1, =0x04000100
  ldrh r0, [r1]                    @ the counter first
  ldr r2, =HANDLER_SEEN
  str r0, [r2]
  ldr r1, =0x04000202
  mov r0, #IRQ_TIMER0
  strh r0, [r1]                    @ acknowledge
  bx lr

@ r2: halfword read, r3/r4: 8-bit reads of the low and high byte of a stopped counter,
@ after a new reload value was written.
byte_reads:
  START_TIMER0 0x1234, 0x80
  mov r0, #75
1:
  subs r0, r0, #1
  bne 1b
  mov r0, #0                       @ stop: the counter holds still from here on
  strh r0, [r1, #0x2]
  ldr r0, =0xABCD
  strh r0, [r1]                    @ new reload value: the counter is not touched
  ldrh r2, [r1]
  ldrb r3, [r1]
  ldrb r4, [r1, #1]
  bx lr
  .ltorg
  .balign 4
iwram_end:
