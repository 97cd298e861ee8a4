@ Boots on the test BIOS, takes VBlank interrupts through the BIOS vector into its own
@ handler and waits for ten frames with VBlankIntrWait. The handler counts every interrupt
@ it sees; the word at 0x02000008 receives the frames waited for.
@ After its verdict it keeps waiting for VBlanks, counting frames in the word at 0x0200000C
@ and storing the low byte of that count into save memory byte 0 every frame, so a session
@ with an SRAM chip sees a save that changes every frame.
@ Checks: 1 the ten waits return, 2 exactly one interrupt per wait, 3 each wait returns
@ inside the vertical blank, 4 the CPU is back in System mode with interrupts enabled.
  .include "guest.inc"

  .equ IRQ_COUNT, 0x03000000
  .equ FRAMES_WORD, 0x02000008

start:
  TEST 1
  ldr r0, =0x03007FFC              @ the BIOS calls the handler through 0x03FFFFFC
  adr r1, irq_handler
  str r1, [r0]
  ldr r5, =IRQ_COUNT
  mov r6, #0
  str r6, [r5]
  ldr r0, =0x04000000
  mov r1, #0x08
  strh r1, [r0, #4]                @ DISPSTAT: VBlank interrupt request
  ldr r0, =0x04000200
  mov r1, #1
  strh r1, [r0]                    @ IE: VBlank
  strh r1, [r0, #8]                @ IME on
  mov r4, #0
wait_loop:
  swi 0x050000                     @ VBlankIntrWait
  ldr r0, =0x04000006
  ldrh r7, [r0]                    @ VCOUNT right after the wait
  cmp r7, #160
  blt in_blank_failed
  add r4, r4, #1
  cmp r4, #10
  blt wait_loop
  ldr r0, =FRAMES_WORD
  str r4, [r0]

  TEST 2
  ldr r0, [r5]
  CHECK r0, 10

  TEST 4
  mrs r0, cpsr
  and r0, r0, #0xFF
  CHECK r0, 0x1F
  mov r12, #0
  ldr r11, =0x02000000
  str r12, [r11]
  ldr r10, =0x454E4F44
  str r10, [r11, #4]

  ldr r4, =0x0200000C
  mov r6, #0
  ldr r7, =0x0E000000
keep_ticking:
  swi 0x050000                     @ VBlankIntrWait
  add r6, r6, #1
  str r6, [r4]
  strb r6, [r7]
  b keep_ticking

in_blank_failed:
  TEST 3
  b fail

@ IRQ mode, ARM; the BIOS saved r0-r3, r12 and lr.
irq_handler:
  mov r0, #0x04000000
  add r0, r0, #0x200
  ldrh r1, [r0, #2]                @ IF
  strh r1, [r0, #2]                @ acknowledge what was raised
  ldr r2, =0x03007FF8              @ the flags IntrWait looks at
  ldrh r3, [r2]
  orr r3, r3, r1
  strh r3, [r2]
  ldr r2, =IRQ_COUNT
  ldr r3, [r2]
  add r3, r3, #1
  str r3, [r2]
  bx lr
  .ltorg
