@ Nested interrupts: a handler that acknowledges its timer, saves what a nested interrupt
@ would overwrite (SPSR and LR of IRQ mode), re-enables interrupts in System mode and keeps
@ working long enough for the next overflow to interrupt it again, thousands of levels deep.
@ The interrupt stack lives in EWRAM (32 bytes a level: the BIOS's six registers and the
@ handler's two). Checks: every overflow was served (1), the nesting reached the full depth,
@ every level being interrupted before its work ended (2), every level returned (3), and
@ the interrupted code's registers and mode came back intact (4).
  .include "guest.inc"

  .equ LEVELS, 6000
  .equ IRQ_STACK_TOP, 0x02040000
  .equ ENTRIES, 0x03007000         @ words: interrupts taken, current depth, deepest depth
  .equ DEPTH, 0x03007004
  .equ MAX_DEPTH, 0x03007008
  .equ IRQ_TIMER0, 0x0008

start:
  msr cpsr_c, #0xD2                @ IRQ mode: its stack goes to the top of EWRAM
  ldr sp, =IRQ_STACK_TOP
  msr cpsr_c, #0x1F                @ back to System mode, interrupts on
  ldr r0, =ENTRIES
  mov r1, #0
  str r1, [r0]
  str r1, [r0, #4]
  str r1, [r0, #8]
  IRQ_HANDLER nesting_handler
  ldr r4, =0x11111111              @ registers the interrupted code keeps
  ldr r5, =0x22222222
  ldr r6, =0x33333333
  ldr r8, =0x44444444
  IRQ_ENABLE IRQ_TIMER0
  TIMER0_START 0x00C0FF00  @ timer 0: reload 0xFF00 (256 cycles), interrupt, start
  ldr r2, =ENTRIES
  ldr r3, =LEVELS
wait:                              @ until the last level has returned
  ldr r0, [r2]
  cmp r0, r3
  blo wait
  ldr r0, [r2, #4]
  cmp r0, #0
  bne wait
  ldr r0, =0x04000200
  mov r1, #0
  strh r1, [r0, #8]
  strh r1, [r0]

  TEST 1
  ldr r0, =ENTRIES
  ldr r1, [r0]
  CHECK r1, LEVELS
  TEST 2
  ldr r1, [r0, #8]
  CHECK r1, LEVELS
  TEST 3
  ldr r1, [r0, #4]
  CHECK r1, 0
  TEST 4
  CHECK r4, 0x11111111
  CHECK r5, 0x22222222
  CHECK r6, 0x33333333
  CHECK r8, 0x44444444
  mrs r1, cpsr
  and r1, r1, #0xFF
  CHECK r1, 0x1F
  msr cpsr_c, #0xD2
  mov r1, sp
  msr cpsr_c, #0x1F
  CHECK r1, IRQ_STACK_TOP
  b pass
  .ltorg

@ Called by the BIOS in IRQ mode with r0-r3, r12 and LR saved on the IRQ stack.
nesting_handler:
  ldr r2, =ENTRIES
  ldr r0, [r2]
  add r0, r0, #1
  str r0, [r2]
  ldr r3, =LEVELS
  cmp r0, r3
  ldrhs r1, =0x04000102
  movhs r3, #0
  strhhs r3, [r1]                  @ the last level stops the timer before it acknowledges,
  ldr r1, =0x04000202              @ so no overflow can be left requested after it
  mov r0, #IRQ_TIMER0
  strh r0, [r1]                    @ acknowledge
  ldr r1, [r2, #4]
  add r1, r1, #1
  str r1, [r2, #4]
  ldr r3, [r2, #8]
  cmp r1, r3
  strhi r1, [r2, #8]
  mrs r3, spsr
  stmfd sp!, {r3, lr}              @ what a nested interrupt overwrites
  msr cpsr_c, #0x1F                @ System mode, interrupts on
  mov r0, #80                      @ 320 cycles of work: longer than a timer period
1:
  subs r0, r0, #1
  bne 1b
  msr cpsr_c, #0x92                @ IRQ mode, interrupts off
  ldmfd sp!, {r3, lr}
  msr spsr_cf, r3
  ldr r1, [r2, #4]
  sub r1, r1, #1
  str r1, [r2, #4]
  bx lr
  .ltorg
