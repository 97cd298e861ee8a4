@ SWI served by a high-level handler that returns to the caller: the division call in ARM
@ (comment >> 16) and Thumb (comment) form, and an unknown call that changes nothing.
  .include "guest.inc"

start:
  TEST 1                           @ ARM SWI 6: signed division, execution goes on after it
  mvn r0, #6                       @ -7
  mov r1, #2
  mov r4, #0x44
  SET_FLAGS 0b1001
  swi 0x060000
  CHECK_FLAGS 0b1001
  CHECK r0, 0xFFFFFFFD             @ -3
  CHECK r1, 0xFFFFFFFF             @ -1
  CHECK r3, 3
  CHECK r4, 0x44
  mrs r0, cpsr
  and r0, r0, #0xFF
  CHECK r0, 0x1F

  TEST 2                           @ an unknown call returns with registers unchanged
  mov r0, #0x10
  mov r1, #0x20
  swi 0x550000
  CHECK r0, 0x10
  CHECK r1, 0x20

  TEST 3                           @ Thumb SWI 6
  adr r0, thumb_part + 1
  bx r0
  .thumb
  .thumb_func
thumb_part:
  movs r0, #100
  movs r1, #7
  swi 6
  TCHECK r0, 14
  TCHECK r1, 2
  TCHECK r3, 14
  ldr r7, =pass
  bx r7
  .ltorg
  THUMB_SUPPORT
