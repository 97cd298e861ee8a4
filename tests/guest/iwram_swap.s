@ Two different routines copied in turn to one IWRAM address and called there: whatever ran
@ that code natively before must run the routine that stands there now. Each routine is
@ called twice per copy, so a second call reaches whatever the first one left behind.
@ Checks: 1-2 routine A (r0 * 3 + 1), 3-4 routine B (r0 ^ 0x55, minus 2), 5 A again.
  .include "guest.inc"

start:
  TEST 1
  COPY_TO_IWRAM routine_a, routine_a_end
  mov r4, #5
  bl call_copy
  CHECK r0, 16
  TEST 2
  mov r4, #7
  bl call_copy
  CHECK r0, 22

  TEST 3
  COPY_TO_IWRAM routine_b, routine_b_end
  mov r4, #5
  bl call_copy
  CHECK r0, 0x4E
  TEST 4
  mov r4, #0x55
  bl call_copy
  CHECK r0, 0xFFFFFFFE

  TEST 5
  COPY_TO_IWRAM routine_a, routine_a_end
  mov r4, #9
  bl call_copy
  CHECK r0, 28
  b pass

@ Calls the routine at 0x03000000 with r0 = r4.
call_copy:
  mov r5, lr
  mov r0, r4
  ldr r9, =0x03000000
  mov lr, pc
  bx r9
  bx r5
  .ltorg

@ Both routines are three instructions long, so they cover the same bytes.
  .balign 4
routine_a:
  add r0, r0, r0, lsl #1
  add r0, r0, #1
  bx lr
routine_a_end:

routine_b:
  eor r0, r0, #0x55
  sub r0, r0, #2
  bx lr
routine_b_end:
