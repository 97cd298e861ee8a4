@ Two pieces of code that branch to each other two million times. Each branch leaves one
@ generated function for the other by a tail call, so natively the host stack must stay
@ flat however long the ping-pong runs.
@ Checks: 1 r1 counts every pass.
  .include "guest.inc"

  .equ PASSES, 2000000

start:
  TEST 1
  ldr r0, =PASSES
  mov r1, #0
ping:
  add r1, r1, #1
  subs r0, r0, #1
  beq done
  b pong
pong:
  b ping
done:
  CHECK r1, PASSES
  b pass
  .ltorg
