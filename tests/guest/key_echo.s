@ Boots on the test BIOS and, once per frame after VBlankIntrWait, copies KEYINPUT into the
@ word at 0x03000100, counts the frame in the word at 0x03000104 and paints the backdrop:
@ red (palette 0x001F) while A is pressed, else blue (0x7C00). A driver of the debug server
@ sees its keys arrive in guest memory and on the screen. It never ends.
  .include "guest.inc"

  .equ KEYS_WORD, 0x03000100
  .equ FRAME_WORD, 0x03000104

start:
  ldr r0, =0x03007FFC              @ the BIOS calls the handler through 0x03FFFFFC
  adr r1, irq_handler
  str r1, [r0]
  ldr r0, =0x04000000
  mov r1, #0x08
  strh r1, [r0, #4]                @ DISPSTAT: VBlank interrupt request
  mov r1, #0
  strh r1, [r0]                    @ DISPCNT: mode 0, nothing enabled: the backdrop shows
  ldr r0, =0x04000200
  mov r1, #1
  strh r1, [r0]                    @ IE: VBlank
  strh r1, [r0, #8]                @ IME on
  ldr r4, =KEYS_WORD
  mov r6, #0
  ldr r8, =0x04000130
  mov r9, #0x05000000
frame_loop:
  swi 0x050000                     @ VBlankIntrWait
  ldrh r7, [r8]                    @ KEYINPUT, a clear bit is a pressed key
  str r7, [r4]
  add r6, r6, #1
  str r6, [r4, #4]
  tst r7, #1
  ldreq r1, =0x001F                @ A pressed: red
  ldrne r1, =0x7C00                @ else blue
  strh r1, [r9]
  b frame_loop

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
  bx lr
  .ltorg
