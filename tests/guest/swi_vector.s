@ SWI taken as an exception into the test BIOS (swi_vector_bios): Supervisor mode with IRQs
@ disabled and ARM state, LR and SPSR of the caller, the Supervisor stack, and MOVS PC, LR
@ back into the caller's mode and instruction set.
  .include "guest.inc"

start:
  TEST 1                           @ ARM caller
  SET_FLAGS 0b0110
  mov r4, #0x44
arm_swi:
  swi 0x123456
  CHECK_FLAGS 0b0110
  CHECK r0, 0x123456
  and r1, r1, #0xFF
  CHECK r1, 0x93                   @ Supervisor, IRQ disabled, ARM
  CHECK r2, 0x03007FE0 - 12
  CHECK r3, 0x6000001F             @ the caller's CPSR
  CHECK r4, 0x44
  mrs r0, cpsr
  CHECK r0, 0x6000001F
  CHECK sp, 0x03007F00

  TEST 2                           @ Thumb caller returns to Thumb
  adr r0, thumb_part + 1
  bx r0
  .thumb
  .thumb_func
thumb_part:
  movs r0, #0
  swi 0x42
  TCHECK r0, 0x42
  movs r0, #0xFF
  ands r1, r0
  TCHECK r1, 0x93
  lsls r3, r3, #26                 @ T bit of the saved CPSR into bit 31
  TEXPECT mi
  ldr r7, =pass
  bx r7
  .ltorg
  THUMB_SUPPORT
