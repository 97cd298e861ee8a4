@ An interrupt handler that never returns: it switches to System mode with MSR and branches
@ to the program's checks, which end in the idle loop. The runner abandons such a handler
@ after its step limit, and the code goes on where the handler was, in the mode it left.
@ Checks: the handler was entered from System mode with interrupts on (1), the MSR left the
@ CPU in System mode (2), the interrupted code's registers reached the handler (3).
  .include "guest.inc"

  .equ VARS, 0x03007000            @ words: handler entered, SPSR seen
  .equ IRQ_TIMER0, 0x0008

start:
  ldr r2, =VARS
  mov r1, #0
  str r1, [r2]
  str r1, [r2, #4]
  IRQ_HANDLER handler
  ldr r4, =0x11111111              @ registers the handler must find
  ldr r5, =0x22222222
  IRQ_ENABLE IRQ_TIMER0
  TIMER0_START 0x00C0FF00  @ timer 0: reload 0xFF00 (256 cycles), interrupt, start
  TEST 9
wait:                              @ the handler never comes back here
  ldr r0, [r2]
  cmp r0, #0
  beq wait
  b fail
  .ltorg

@ Called by the BIOS in IRQ mode with r0-r3, r12 and LR saved on the IRQ stack.
handler:
  TIMER0_HANDLER_ENTRY VARS
  msr cpsr_c, #0x1F                @ System mode, interrupts on: never returns
  b checks
  .ltorg

checks:
  ldr r2, =VARS
  TEST 1
  ldr r0, [r2, #4]
  and r0, r0, #0xFF
  CHECK r0, 0x1F
  TEST 2
  mrs r0, cpsr
  and r0, r0, #0xFF
  CHECK r0, 0x1F
  TEST 3
  CHECK r4, 0x11111111
  CHECK r5, 0x22222222
  b pass
  .ltorg
