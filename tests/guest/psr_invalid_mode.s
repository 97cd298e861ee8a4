@ CPSR writes of bits the CPU does not use. The console documents a mode value outside the
@ seven modes only as not allowed (the CPU's own manual: an unrecoverable state), so what
@ follows is this runner's rule, the same in every mode of running: the mode bits read back
@ as written (1), such a mode uses the User registers, leaving every bank where it was (2),
@ so a User-bank store (STM with ^) stores its live R13 and R14 (3) and a mode switch away
@ from it banks them as User ones (4); bits 8-27 read 0 after any write (5).
  .include "guest.inc"

  .equ SCRATCH, 0x03007000

start:
  ldr sp, =0x03007F00              @ System (User bank)
  ldr lr, =0x11111111
  msr cpsr_c, #0xD2                @ IRQ
  ldr sp, =0x03007FA0
  ldr lr, =0x22222222

  TEST 1                           @ from IRQ mode to the invalid mode value 0x15
  msr cpsr_c, #0xD5
  mrs r0, cpsr
  and r0, r0, #0xFF
  CHECK r0, 0xD5

  TEST 2                           @ the User registers are live
  CHECK sp, 0x03007F00
  CHECK lr, 0x11111111

  TEST 3                           @ a User-bank store stores them
  ldr r1, =0x44444444
  mov lr, r1
  ldr r0, =SCRATCH
  stmia r0, {sp, lr}^
  ldr r1, [r0]
  CHECK r1, 0x03007F00
  ldr r1, [r0, #4]
  CHECK r1, 0x44444444

  TEST 4                           @ back in IRQ mode its own bank; in System the one written
  msr cpsr_c, #0xD2
  CHECK sp, 0x03007FA0
  CHECK lr, 0x22222222
  msr cpsr_c, #0xC0                @ mode value 0, then System
  msr cpsr_c, #0xDF
  CHECK sp, 0x03007F00
  CHECK lr, 0x44444444

  TEST 5                           @ bits 8-27 are not kept
  ldr r0, =0x0FFFFF1F
  msr cpsr_fsxc, r0
  mrs r1, cpsr
  CHECK r1, 0x0000001F
  msr cpsr_c, #0xD3                @ Supervisor: an exception return from an SPSR with them
  ldr r0, =0x0FFFFF1F
  msr spsr_fsxc, r0
  adr lr, 1f
  movs pc, lr
1:
  mrs r1, cpsr
  CHECK r1, 0x0000001F
  b pass
  .ltorg
