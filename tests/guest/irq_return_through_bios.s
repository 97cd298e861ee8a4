@ An interrupt handler that leaves through a BIOS address other than the IRQ return: it
@ jumps to 0x138, where the retail BIOS returns from its IRQ handler. Run on the free BIOS,
@ whose SWI handler is there: that code keeps the SPSR on the IRQ stack, switches to System
@ mode (the I bit taken from the SPSR) and calls r12 with LR = 0x158, so the handler never
@ returns and the runner abandons it after its step limit. The interrupted code keeps r12
@ pointing at the code that call reaches.
@ Checks: that code runs in System mode with interrupts on (1), called from the BIOS (2),
@ and the handler saw the interrupted System mode in the SPSR (3).
  .include "guest.inc"

  .equ VARS, 0x03007000            @ words: handler entered, SPSR seen
  .equ IRQ_TIMER0, 0x0008
  .equ BIOS_IRQ_RETURN, 0x138      @ the retail BIOS's

start:
  ldr r2, =VARS
  mov r1, #0
  str r1, [r2]
  str r1, [r2, #4]
  IRQ_HANDLER handler
  IRQ_ENABLE IRQ_TIMER0
  TIMER0_START 0x00C0FF00  @ timer 0: reload 0xFF00 (256 cycles), interrupt, start
  ldr r12, =called_from_bios
wait:
  ldr r0, [r2]
  cmp r0, #0
  beq wait
  TEST 9
  b fail                           @ the handler returned
  .ltorg

@ Called by the BIOS in IRQ mode with r0-r3, r12 and LR saved on the IRQ stack.
handler:
  TIMER0_HANDLER_ENTRY VARS
  mov r0, #BIOS_IRQ_RETURN
  bx r0
  .ltorg

called_from_bios:
  mov r4, lr
  TEST 1
  mrs r0, cpsr
  and r0, r0, #0xFF
  CHECK r0, 0x1F
  TEST 2
  CHECK r4, 0x158
  TEST 3
  ldr r2, =VARS
  ldr r0, [r2, #4]
  and r0, r0, #0xFF
  CHECK r0, 0x1F
  b pass
  .ltorg
