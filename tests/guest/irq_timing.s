@ When an interrupt is taken: a halted CPU wakes at the request of an enabled interrupt even
@ with IME clear (1) or the CPSR's I bit set (2), and then no handler runs; clearing the I
@ bit with a request waiting runs the handler before the next instruction (3); with
@ interrupts on, a halt ends in the handler, right at the timer's overflow, and the handler
@ returns to the instruction after the halting store (4); enabling a waiting request
@ through IE (5) or IME (6) runs the handler within one instruction of the write. The
@ handler's observations stay in r6 and r7, so every mode must end in the same registers.
  .include "guest.inc"

  .equ COUNT, 0x03007000           @ words: handlers run, r5 seen, return address, counter
  .equ SEEN_R5, 0x03007004
  .equ RET_ADDR, 0x03007008
  .equ SEEN_TIMER, 0x0300700C
  .equ IRQ_TIMER0, 0x0008

@ Timer 0 from 0xFF00 (256 cycles to the overflow), interrupt on.
.macro START_TIMER
  ldr r1, =0x00C0FF00
  str r1, [r9]
.endm
.macro STOP_TIMER
  mov r1, #0
  strh r1, [r9, #2]
.endm
@ Fails unless the handler ran `n` times so far.
.macro HANDLED n
  ldr r0, =COUNT
  ldr r0, [r0]
  CHECK r0, \n
.endm
@ Fails unless lo <= reg < hi.
.macro IN_RANGE reg, lo, hi
  ldr r11, =\lo
  cmp \reg, r11
  blo fail
  ldr r11, =\hi
  cmp \reg, r11
  bhs fail
.endm
@ The timer's request is set in IF; acknowledges it when `ack`.
.macro REQUESTED ack
  ldrh r0, [r8, #2]
  tst r0, #IRQ_TIMER0
  beq fail
  .if \ack
  mov r0, #IRQ_TIMER0
  strh r0, [r8, #2]
  .endif
.endm
@ Sets IF's timer bit with the interrupt not enabled (IE clear), then stops the timer.
.macro REQUEST_WITHOUT_TAKING
  mov r1, #0
  strh r1, [r8]
  START_TIMER
1:
  ldrh r0, [r8, #2]
  tst r0, #IRQ_TIMER0
  beq 1b
  STOP_TIMER
.endm

start:
  ldr r0, =0x03007FFC
  ldr r1, =handler
  str r1, [r0]
  ldr r0, =COUNT
  mov r1, #0
  str r1, [r0]
  str r1, [r0, #4]
  str r1, [r0, #8]
  str r1, [r0, #12]
  ldr r8, =0x04000200              @ IE, IF at +2, IME at +8
  ldr r9, =0x04000100              @ timer 0
  mov r1, #IRQ_TIMER0
  strh r1, [r8]
  mov r1, #0
  strh r1, [r8, #8]
  ldr r1, =0xFFFF
  strh r1, [r8, #2]

  TEST 1                           @ halt with IME clear
  START_TIMER
  ldr r0, =0x04000301              @ HALTCNT
  mov r1, #0
  strb r1, [r0]
  ldrh r2, [r9]
  STOP_TIMER
  IN_RANGE r2, 0xFF00, 0xFF40
  REQUESTED 1
  HANDLED 0

  TEST 2                           @ halt with IME set and the I bit set
  msr cpsr_c, #0x9F
  mov r1, #1
  strh r1, [r8, #8]
  START_TIMER
  ldr r0, =0x04000301              @ HALTCNT
  mov r1, #0
  strb r1, [r0]
  ldrh r3, [r9]
  STOP_TIMER
  IN_RANGE r3, 0xFF00, 0xFF40
  REQUESTED 0
  HANDLED 0

  TEST 3                           @ clearing the I bit takes the waiting interrupt at once
  mov r5, #0
  msr cpsr_c, #0x1F
  mov r5, #1
  HANDLED 1
  ldr r0, =SEEN_R5
  ldr r0, [r0]
  CHECK r0, 0

  TEST 4                           @ halt with interrupts on
  START_TIMER
  ldr r0, =0x04000301              @ HALTCNT
  mov r1, #0
  strb r1, [r0]
resume:
  STOP_TIMER
  HANDLED 2
  ldr r0, =RET_ADDR
  ldr r0, [r0]
  CHECK r0, resume
  ldr r4, =SEEN_TIMER
  ldr r4, [r4]
  IN_RANGE r4, 0xFF00, 0xFF40

  TEST 5                           @ IE enables a waiting request
  mov r1, #0
  strh r1, [r8, #8]
  REQUEST_WITHOUT_TAKING
  mov r1, #1
  strh r1, [r8, #8]
  mov r1, #IRQ_TIMER0
  mov r5, #0
  strh r1, [r8]
  mov r5, #1
  mov r5, #2
  HANDLED 3
  ldr r6, =SEEN_R5
  ldr r6, [r6]
  cmp r6, #1
  bhi fail

  TEST 6                           @ IME enables a waiting request
  mov r1, #0
  strh r1, [r8, #8]
  REQUEST_WITHOUT_TAKING
  mov r1, #IRQ_TIMER0
  strh r1, [r8]
  mov r1, #1
  mov r5, #0
  strh r1, [r8, #8]
  mov r5, #1
  mov r5, #2
  HANDLED 4
  ldr r7, =SEEN_R5
  ldr r7, [r7]
  cmp r7, #1
  bhi fail

  mov r1, #0
  strh r1, [r8, #8]
  strh r1, [r8]
  b pass
  .ltorg

@ Called by the BIOS in IRQ mode; the interrupted instruction's address + 4 is the sixth
@ word the BIOS saved.
handler:
  ldr r0, =SEEN_R5
  str r5, [r0]
  ldr r1, [sp, #20]
  sub r1, r1, #4
  str r1, [r0, #4]                 @ RET_ADDR
  ldr r1, =0x04000100
  ldrh r1, [r1]
  str r1, [r0, #8]                 @ SEEN_TIMER
  ldr r1, [r0, #-4]
  add r1, r1, #1
  str r1, [r0, #-4]                @ COUNT
  ldr r1, =0x04000202
  mov r0, #IRQ_TIMER0
  strh r0, [r1]
  bx lr
  .ltorg
