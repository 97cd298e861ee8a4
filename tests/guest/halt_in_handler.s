@ A halt inside an interrupt handler: the CPU stops there until an enabled interrupt is
@ requested, whatever the I bit says, and only then runs the handler's next instruction.
@ Timer 0's handler starts timer 1 (4096 cycles, interrupt on), halts and measures the halt
@ on timer 2, which counts every cycle.
@ Stage 1, handler in IRQ mode (I set): the halt lasts until timer 1's overflow (1); the
@ request that ended it stays pending and its handler runs only after this one returns (2).
@ Stage 2, handler in System mode with interrupts on: the halt lasts until the overflow, and
@ the nested handler runs before the instruction after the halting store (3).
@ Stage 3, the handler's own request not yet acknowledged: the halt ends at once (4).
  .include "guest.inc"

  .equ VARS, 0x03007000            @ words: stage, timer 1 handlers, halt length, IF after
  .equ T1_COUNT, 4                 @   the halt, timer 1 handlers seen after the halt,
  .equ ELAPSED, 8                  @   timer 0 handlers finished
  .equ IF_SEEN, 12
  .equ T1_SEEN, 16
  .equ T0_DONE, 20
  .equ IRQ_TIMER0, 0x0008
  .equ IRQ_TIMER1, 0x0010

@ Runs one stage: timer 0 interrupts 256 cycles after the start; waits until its handler has
@ finished and timer 1's has run `t1` times.
.macro STAGE n, t1
  ldr r2, =VARS
  mov r1, #\n
  str r1, [r2]
  mov r1, #0
  str r1, [r2, #T1_COUNT]
  str r1, [r2, #ELAPSED]
  str r1, [r2, #IF_SEEN]
  str r1, [r2, #T1_SEEN]
  str r1, [r2, #T0_DONE]
  ldr r1, =0x00C0FF00              @ timer 0: reload 0xFF00, interrupt, start
  str r1, [r9]
1:
  ldr r0, [r2, #T0_DONE]
  cmp r0, #1
  bne 1b
  ldr r0, [r2, #T1_COUNT]
  cmp r0, #\t1
  bne 1b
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

start:
  ldr r0, =0x03007FFC
  ldr r1, =handler
  str r1, [r0]
  ldr r8, =0x04000200              @ IE, IF at +2, IME at +8
  ldr r9, =0x04000100              @ timer 0, timer 1 at +4, timer 2 at +8
  mov r1, #(IRQ_TIMER0 | IRQ_TIMER1)
  strh r1, [r8]
  ldr r1, =0xFFFF
  strh r1, [r8, #2]
  mov r1, #1
  strh r1, [r8, #8]
  ldr r1, =0x00800000              @ timer 2: every cycle, no interrupt
  str r1, [r9, #8]

  STAGE 1, 1
  ldr r2, =VARS
  TEST 1
  ldr r4, [r2, #ELAPSED]
  IN_RANGE r4, 4000, 4400
  TEST 2
  ldr r5, [r2, #IF_SEEN]
  tst r5, #IRQ_TIMER1
  beq fail
  ldr r0, [r2, #T1_SEEN]
  CHECK r0, 0

  STAGE 2, 1
  ldr r2, =VARS
  TEST 3
  ldr r6, [r2, #ELAPSED]
  IN_RANGE r6, 4000, 4800
  ldr r0, [r2, #T1_SEEN]
  CHECK r0, 1
  ldr r0, [r2, #IF_SEEN]
  tst r0, #IRQ_TIMER1
  bne fail

  STAGE 3, 0
  ldr r2, =VARS
  TEST 4
  ldr r7, [r2, #ELAPSED]
  IN_RANGE r7, 0, 64

  mov r1, #0
  strh r1, [r8, #8]
  strh r1, [r8]
  str r1, [r9, #8]
  b pass
  .ltorg

@ Called by the BIOS in IRQ mode with r0-r3, r12 and LR saved on the IRQ stack.
handler:
  ldr r1, =0x04000200
  ldrh r0, [r1, #2]
  ldrh r2, [r1]
  and r0, r0, r2
  tst r0, #IRQ_TIMER1
  bne timer1_handler
  ldr r2, =VARS
  ldr r3, [r2]
  cmp r3, #3
  beq halt_with_request_waiting
  mov r0, #IRQ_TIMER0
  strh r0, [r1, #2]                @ acknowledge
  ldr r0, =0x04000100
  mov r3, #0
  strh r3, [r0, #2]                @ stop timer 0
  ldr r3, =0x00C0F000              @ timer 1: reload 0xF000, interrupt, start
  str r3, [r0, #4]
  ldr r3, [r2]
  cmp r3, #2
  bne 1f
  mrs r3, spsr
  stmfd sp!, {r3, lr}              @ what a nested interrupt overwrites
  msr cpsr_c, #0x1F                @ System mode, interrupts on
1:
  ldr r0, =0x04000108
  ldrh r3, [r0]                    @ timer 2 before
  ldr r0, =0x04000301
  mov r1, #0
  strb r1, [r0]                    @ HALTCNT
  ldr r0, =0x04000108
  ldrh r1, [r0]                    @ timer 2 after
  sub r1, r1, r3
  mov r1, r1, lsl #16
  mov r1, r1, lsr #16
  str r1, [r2, #ELAPSED]
  ldr r0, =0x04000202
  ldrh r1, [r0]
  str r1, [r2, #IF_SEEN]
  ldr r1, [r2, #T1_COUNT]
  str r1, [r2, #T1_SEEN]
  ldr r3, [r2]
  cmp r3, #2
  bne 2f
  msr cpsr_c, #0x92                @ IRQ mode, interrupts off
  ldmfd sp!, {r3, lr}
  msr spsr_cf, r3
2:
  ldr r1, [r2, #T0_DONE]
  add r1, r1, #1
  str r1, [r2, #T0_DONE]
  bx lr

halt_with_request_waiting:
  ldr r0, =0x04000108
  ldrh r3, [r0]
  ldr r0, =0x04000301
  mov r1, #0
  strb r1, [r0]                    @ HALTCNT, timer 0's request still set in IF
  ldr r0, =0x04000108
  ldrh r1, [r0]
  sub r1, r1, r3
  mov r1, r1, lsl #16
  mov r1, r1, lsr #16
  str r1, [r2, #ELAPSED]
  ldr r1, =0x04000200
  mov r0, #IRQ_TIMER0
  strh r0, [r1, #2]                @ acknowledge
  ldr r0, =0x04000100
  mov r3, #0
  strh r3, [r0, #2]                @ stop timer 0
  ldr r1, [r2, #T0_DONE]
  add r1, r1, #1
  str r1, [r2, #T0_DONE]
  bx lr

timer1_handler:
  mov r0, #IRQ_TIMER1
  strh r0, [r1, #2]                @ acknowledge
  ldr r0, =0x04000100
  mov r3, #0
  strh r3, [r0, #6]                @ stop timer 1
  ldr r2, =VARS
  ldr r1, [r2, #T1_COUNT]
  add r1, r1, #1
  str r1, [r2, #T1_COUNT]
  bx lr
  .ltorg
