@ Two pieces of code that branch to each other two million times, first with B (each branch
@ leaves one generated function for the other by a tail call), then a million times more
@ with BX through registers (each branch goes through the dispatcher). Natively the host
@ stack must stay flat however long the ping-pong runs.
@ Checks: 1 r1 counts every pass of the first, 2 of the second.
  .include "guest.inc"

  .equ PASSES, 2000000
  .equ DISPATCHED_PASSES, 1000000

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

  TEST 2
  ldr r0, =DISPATCHED_PASSES
  mov r1, #0
bx_ping:
  add r1, r1, #1
  subs r0, r0, #1
  beq bx_done
  ldr r3, =bx_pong
  bx r3
bx_pong:
  ldr r3, =bx_ping
  bx r3
bx_done:
  CHECK r1, DISPATCHED_PASSES
  b pass
  .ltorg
