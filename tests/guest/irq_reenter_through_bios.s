@ An interrupt handler that leaves through the retail BIOS's IRQ return address (0x138) and
@ so, on the free BIOS, re-enters itself: the code there switches to System mode with the
@ interrupted code's I bit (clear) and calls r12, where the program waits for the next
@ overflow, which nests a level deeper. The fourth level turns the timer off and runs a
@ counting loop past the handler's step limit, every level's instructions counting toward
@ it: the runner abandons the handlers there, the registers the first entry saved (r0-r3,
@ r12) come back and the loop goes on from the saved count in r0. The passes made (r6) are
@ stored for the comparison between runners.
@ Checks: four levels were entered (1), the loop ended (2).
  .include "guest.inc"

  .equ VARS, 0x03007000            @ words: levels entered, loop passes
  .equ LEVELS, 4
  .equ PASSES, 1500000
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
  TEST 9
wait:
  ldr r0, [r2]
  cmp r0, #0
  beq wait
  b fail                           @ the handler returned
  .ltorg

@ Called by the BIOS in IRQ mode with r0-r3, r12 and LR saved on the IRQ stack.
handler:
  ldr r1, =0x04000200
  mov r0, #IRQ_TIMER0
  strh r0, [r1, #2]                @ acknowledge
  ldr r2, =VARS
  ldr r0, [r2]
  add r0, r0, #1
  str r0, [r2]
  cmp r0, #LEVELS
  bne 1f
  mov r0, #0
  strh r0, [r1]                    @ IE off
  ldr r0, =0x04000100
  mov r3, #0
  strh r3, [r0, #2]                @ stop timer 0
1:
  ldr r12, =called_from_bios
  mov r0, #BIOS_IRQ_RETURN
  bx r0
  .ltorg

called_from_bios:                  @ System mode, interrupts on
  ldr r2, =VARS
  ldr r0, [r2]
  cmp r0, #LEVELS
  blo called_from_bios             @ until the next level
  TEST 1
  CHECK r0, LEVELS
  ldr r4, =PASSES
  mov r0, #0
  mov r6, #0
1:
  add r0, r0, #1
  add r6, r6, #1
  cmp r0, r4
  blo 1b
  str r6, [r2, #4]
  TEST 2
  CHECK r0, PASSES
  b pass
  .ltorg
