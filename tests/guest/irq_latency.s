@ How late an interrupt is taken and what its entry costs, measured with timer 0: the
@ interrupted code starts the timer 16 ticks before its overflow and then counts in r5 with
@ one-cycle adds, so r5 at the entry tells the instruction boundary where the CPU took the
@ request; the handler's first instruction reads the counter, which has counted from its
@ reload value since the overflow, so its reading tells the cycles from the overflow to the
@ handler (the line delay, the entry's refill and the BIOS's dispatch). Each check runs the
@ same measurement from IWRAM and from the cartridge, in ARM with an ARM handler (1, 2) and
@ in Thumb with a Thumb handler (3, 4); the figures must not depend on where the code runs
@ (fetches cost the same everywhere here). IME cleared under the request: two cycles after
@ the overflow the request has not reached the CPU, and the interrupt is still taken after
@ the clearing store (5); cleared before the overflow, it is never taken and stays in IF (6).
@ The results stay in EWRAM from 0x02000100 (timer reading, r5, handlers run per check).
  .include "guest.inc"

  .equ SEEN_TIMER, 0x03007000      @ words the handlers write: counter, r5, handlers run
  .equ SEEN_COUNT, 0x03007004
  .equ HANDLED, 0x03007008
  .equ RESULTS, 0x02000100         @ three words per check, for the record
  .equ IRQ_TIMER0, 0x0008
  .equ TIMER_START, 0x00C0FFF0     @ reload 0xFFF0, prescaler 1, interrupt, start
  .equ RELOAD, 0xFF00              @ reloaded at the overflow: the counter then shows the
                                   @ cycles since it for 256 cycles

@ Runs `routine` (ARM, or Thumb with bit 0 set) from the cartridge or from its IWRAM copy,
@ with r1 = the timer's start word, r4 = the reload after the first overflow, r6 = 0,
@ r8 = IE, r9 = timer 0; then stores the
@ handler's observations under check `n` and leaves them in r2 (counter - reload), r3 (r5),
@ r4 (handlers run).
.macro MEASURE n, routine, iwram, thumb
  ldr r0, =SEEN_TIMER
  mov r1, #0
  str r1, [r0]
  str r1, [r0, #4]
  str r1, [r0, #8]
  .if \iwram
  IWRAM_ADDRESS r7, iwram_begin, \routine
  .else
  ldr r7, =\routine
  .endif
  .if \thumb
  orr r7, r7, #1
  .endif
  ldr r1, =TIMER_START
  ldr r4, =RELOAD
  mov r6, #0
  mov lr, pc
  bx r7
  bl collect
  ldr r0, =RESULTS + 12 * (\n - 1)
  stmia r0, {r2, r3, r4}
.endm

start:
  COPY_TO_IWRAM iwram_begin, iwram_end
  ldr r8, =0x04000200
  ldr r9, =0x04000100
  mov r0, #IRQ_TIMER0
  strh r0, [r8]                    @ IE: timer 0
  mov r0, #1
  strh r0, [r8, #8]                @ IME

  ldr r0, =0x03007FFC
  ldr r1, =arm_handler
  str r1, [r0]
  TEST 1                           @ ARM, from IWRAM
  MEASURE 1, arm_count, 1, 0
  bl check_measurement
  TEST 2                           @ ARM, from the cartridge
  MEASURE 2, arm_count, 0, 0
  bl check_measurement

  ldr r0, =0x03007FFC
  ldr r1, =thumb_handler_veneer
  str r1, [r0]
  TEST 3                           @ Thumb, from IWRAM
  MEASURE 3, thumb_count, 1, 1
  bl check_thumb_measurement
  TEST 4                           @ Thumb, from the cartridge
  MEASURE 4, thumb_count, 0, 1
  bl check_thumb_measurement

  ldr r0, =0x03007FFC
  ldr r1, =arm_handler
  str r1, [r0]
  TEST 5                           @ IME cleared two cycles after the overflow
  MEASURE 5, ime_clear_late, 1, 0
  CHECK r4, 1
  CHECK r3, 16                     @ taken after the clearing store
  ldr r0, =0x04000200
  mov r1, #1
  strh r1, [r0, #8]                @ IME on again
  TEST 6                           @ IME cleared two cycles before the overflow
  MEASURE 6, ime_clear_early, 1, 0
  CHECK r4, 0
  ldrh r0, [r8, #2]
  tst r0, #IRQ_TIMER0
  beq fail                         @ the request waits in IF
  mov r0, #IRQ_TIMER0
  strh r0, [r8, #2]

  mov r0, #0
  strh r0, [r8, #8]
  strh r0, [r8]
  b pass

@ r2 = counter - reload, r3 = r5 at the entry, r4 = handlers run.
collect:
  ldr r0, =SEEN_TIMER
  ldr r2, [r0]
  ldr r3, =RELOAD
  sub r2, r2, r3
  ldr r3, [r0, #4]
  ldr r4, [r0, #8]
  bx lr

@ The overflow falls at the end of the 14th add; the request reaches the CPU three cycles
@ later, after 17 adds. The handler reads the counter 23 cycles after the overflow: 3 of
@ line delay, 3 of refill at the vector, 17 of the BIOS's dispatch and the handler's load.
check_measurement:
  CHECK r4, 1
  CHECK r3, 17
  CHECK r2, 23
  bx lr

@ The Thumb handler reads 5 cycles later: its veneer (an add and a bx) and a move first.
check_thumb_measurement:
  CHECK r4, 1
  CHECK r3, 17
  CHECK r2, 28
  bx lr
  .ltorg

@ Called by the BIOS in IRQ mode: the counter first, then what the interrupted code counted.
arm_handler:
  ldrh r0, [r9]
  mov r1, #0
  strh r1, [r9, #2]                @ stop: the timer overflows again while this runs
  ldr r2, =SEEN_TIMER
  str r0, [r2]
  str r5, [r2, #4]
  ldr r0, [r2, #8]
  add r0, r0, #1
  str r0, [r2, #8]
  mov r0, #IRQ_TIMER0
  strh r0, [r8, #2]                @ acknowledge
  bx lr
  .ltorg

@ The BIOS enters handlers in ARM state.
thumb_handler_veneer:
  add r0, pc, #1                   @ the Thumb code right after the bx
  bx r0
  .thumb
thumb_handler:
  mov r1, r9
  ldrh r0, [r1]
  movs r3, #0
  strh r3, [r1, #2]                @ stop
  ldr r2, =SEEN_TIMER
  str r0, [r2]
  str r5, [r2, #4]
  ldr r0, [r2, #8]
  adds r0, r0, #1
  str r0, [r2, #8]
  mov r1, r8
  movs r0, #IRQ_TIMER0
  strh r0, [r1, #2]                @ acknowledge
  bx lr
  .ltorg
  .arm

@ ---- Counting routines (position independent), run from the cartridge and from IWRAM ----
  .balign 4
iwram_begin:

.macro STOP_TIMER
  mov r0, #0
  strh r0, [r9, #2]
.endm

arm_count:
  mov r5, #0
  str r1, [r9]                     @ start
  strh r4, [r9]                    @ the next reload
  .rept 48
  add r5, r5, #1
  .endr
  STOP_TIMER
  bx lr

  .thumb
thumb_count:
  movs r5, #0
  mov r3, r9
  str r1, [r3]                     @ start
  strh r4, [r3]                    @ the next reload
  .rept 48
  adds r5, r5, #1
  .endr
  movs r0, #0
  strh r0, [r3, #2]
  bx lr
  .arm

@ IME is cleared by the store after add 16, two cycles after the overflow, before the
@ request has reached the CPU: the CPU still sees it at the boundary after the store.
ime_clear_late:
  mov r5, #0
  str r1, [r9]
  strh r4, [r9]
  .rept 16
  add r5, r5, #1
  .endr
  strh r6, [r8, #8]                @ IME = 0
  .rept 28
  add r5, r5, #1
  .endr
  STOP_TIMER
  bx lr

@ IME cleared by the store after add 12, two cycles before the overflow.
ime_clear_early:
  mov r5, #0
  str r1, [r9]
  strh r4, [r9]
  .rept 12
  add r5, r5, #1
  .endr
  strh r6, [r8, #8]                @ IME = 0
  .rept 32
  add r5, r5, #1
  .endr
  STOP_TIMER
  bx lr

  .balign 4
iwram_end:
