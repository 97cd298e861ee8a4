@ The call-return protocol of generated code: an ARM and a Thumb call whose callee returns
@ with BX LR, a callee that is left at a yield point (a test sets the break address at
@ yield_point) and goes on later, and a callee that returns straight to its caller's caller,
@ past the frame in between (POP {PC} of the return address the middle function saved).
@ Checks: 1 every callee ran once (r2 counts), 2 the frame in between never went on.
  .include "guest.inc"

start:
  TEST 1
  mov r2, #0
  bl leaf
after_leaf:
  adr r0, thumb_part + 1
  bx r0

  .thumb
  .thumb_func
thumb_part:
  bl thumb_leaf
thumb_after:
  ldr r0, =arm_part
  bx r0
  .thumb_func
thumb_leaf:
  adds r2, #1
  bx lr
  .align 2
  .ltorg

  .arm
arm_part:
  bl yielder
after_yielder:
  bl outer
after_outer:
  CHECK r2, 5
  TEST 2
  CHECK r3, 0
  b pass

leaf:
  add r2, r2, #1
  bx lr

yielder:
  add r2, r2, #1
  b yield_point
yield_point:
  add r2, r2, #1
  bx lr

@ outer saves its return address and calls inner; inner pops that address into PC, so the
@ return skips outer's frame. r3 would record outer going on after its call.
outer:
  mov r3, #0
  stmfd sp!, {lr}
  bl inner
  mov r3, #1
  b fail
inner:
  add r2, r2, #1
  ldmfd sp!, {pc}
  .ltorg
