@ Fixtures for the function finder's tests: small fragments of ARM and Thumb code, each at a
@ fixed offset from 0x08000000 (the tests name them by address), each reachable only from its
@ own seed. This image is never run; it is only scanned.
  .syntax unified
  .text
  .arm
  .global _start
_start:
  b .

@ ---- straight-line shapes (ARM) ----
  .org 0x1000
case_forward_b:                    @ 0x1000: B ends the function; its target starts one
  mov r0, #1
  b 1f                             @ 0x1004
  mov r0, #2                       @ 0x1008: never reached
1:
  mov r1, #3                       @ 0x100C
  bx lr

  .org 0x1100
case_cond_b:                       @ 0x1100: BEQ continues; the holder is clipped at 0x110C
  cmp r0, #0
  beq 1f
  mov r0, #2
1:
  mov r1, #3                       @ 0x110C
  bx lr

  .org 0x1200
case_bxne:                         @ 0x1200: BXNE LR ends it; 0x1208 is a function of its own
  cmp r0, #0
  bxne lr
  mov r0, #1                       @ 0x1208
  bx lr

  .org 0x1300
case_loop:                         @ 0x1300: a loop back to the start stays inside
1:
  subs r0, r0, #1
  bne 1b
  bx lr

  .org 0x1400
  .thumb
case_thumb_bl:                     @ 0x1400: BL pair to 0x1404, which is also its return point
  .hword 0xF000, 0xF800
  bx lr                            @ 0x1404

  .org 0x1500
case_both_sets:                    @ 0x1500: ARM B far outside the image; Thumb BX LR
  .word 0xEA004770

  .org 0x1600
  .arm
case_swi:                          @ 0x1600: the return point of a SWI is noted
  swi 0x10
  bx lr                            @ 0x1604

@ ---- literal-pool code pointers ----
  .org 0x1700
case_literals:                     @ 0x1700
  ldr r0, =lit_arm_push            @ ARM, starts with STMDB SP!, {..., LR}: seeded
  ldr r1, =lit_thumb + 1           @ Thumb, 6 defined instructions: seeded
  ldr r2, =lit_arm_plain           @ ARM without a push of LR: not seeded
  ldr r3, =lit_thumb_bad + 1       @ Thumb, undefined at once: not seeded
  bx lr
  .ltorg
lit_arm_push:
  push {r4, lr}
  mov r4, #1
  mov r0, r4
  add r0, r0, #1
  sub r0, r0, #1
  pop {r4, pc}
lit_arm_plain:
  mov r0, #1
  mov r1, #2
  mov r2, #3
  mov r3, #4
  mov r4, #5
  bx lr
  .thumb
lit_thumb:
  push {lr}
  movs r0, #1
  movs r1, #2
  movs r2, #3
  movs r3, #4
  pop {pc}
lit_thumb_bad:
  .hword 0xE800, 0xE800, 0xE800, 0xE800

@ ---- jump tables (Thumb, MOV PC dispatch) ----
  .macro THUMB_SWITCH compare, branch, table
  cmp r0, #\compare
  \branch 1f
  lsls r0, r0, #2
  ldr r1, =\table
  adds r0, r0, r1
  ldr r0, [r0]
  mov pc, r0
1:
  bx lr
  .ltorg
  .endm

  .macro THUMB_CASES prefix
  .align 2
\prefix\()_0: movs r0, #0
  bx lr
\prefix\()_1: movs r0, #1
  bx lr
\prefix\()_2: movs r0, #2
  bx lr
\prefix\()_3: movs r0, #3
  bx lr
\prefix\()_4: movs r0, #4
  bx lr
\prefix\()_5: movs r0, #5
  bx lr
  nop
  nop
  nop
  nop
  nop
  .endm

  .org 0x2000
  .thumb
case_switch_bhi:                   @ 0x2000: bound 5 from BHI: 6 entries
  THUMB_SWITCH 5, bhi, table_six
  .align 2
table_six:
  .word tcase_0 + 1, tcase_1 + 1, tcase_2 + 1, tcase_3 + 1, tcase_4 + 1, tcase_5 + 1
  .word 0
  THUMB_CASES tcase

  .org 0x2100
case_switch_bcs:                   @ 0x2100: BCS #5 bounds at 4: 5 entries
  THUMB_SWITCH 5, bcs, table_six_b
  .align 2
table_six_b:
  .word ucase_0 + 1, ucase_1 + 1, ucase_2 + 1, ucase_3 + 1, ucase_4 + 1, ucase_5 + 1
  .word 0
  THUMB_CASES ucase

  .org 0x2200
case_switch_cmp0:                  @ 0x2200: CMP #0 + BCS gives no bound: read to the 0
  THUMB_SWITCH 0, bcs, table_six_c
  .align 2
table_six_c:
  .word vcase_0 + 1, vcase_1 + 1, vcase_2 + 1, vcase_3 + 1, vcase_4 + 1, vcase_5 + 1
  .word 0
  THUMB_CASES vcase

  .org 0x2300
case_switch_hole:                  @ 0x2300: bound 5, third entry 0: rejected
  THUMB_SWITCH 5, bhi, table_hole
  .align 2
table_hole:
  .word wcase_0 + 1, wcase_1 + 1, 0, wcase_3 + 1, wcase_4 + 1, wcase_5 + 1
  THUMB_CASES wcase

  .org 0x2400
case_switch_inner:                 @ 0x2400: its table starts inside table_six (0x2000's)
  THUMB_SWITCH 3, bhi, table_six + 8

  .org 0x2480
case_switch_outside:               @ 0x2480: entries point outside the image: rejected
  THUMB_SWITCH 1, bhi, table_outside
  .align 2
table_outside:
  .word 0x09F00001, 0x09F00011

  .org 0x2500
case_switch_disarm:                @ 0x2500: J is written between the load and MOV PC
  cmp r0, #5
  bhi 1f
  lsls r0, r0, #2
  ldr r1, =table_six
  adds r0, r0, r1
  ldr r0, [r0]
  adds r0, #4
  mov pc, r0
1:
  bx lr
  .ltorg

  .org 0x2600
case_switch_veneer:                @ 0x2600: BL to a veneer whose first halfword is BX r2
  push {lr}
  cmp r0, #2
  bhi 1f
  lsls r0, r0, #2
  ldr r1, =table_veneer
  adds r1, r1, r0
  ldr r2, [r1]
  bl veneer_bx_r2
1:
  pop {pc}
veneer_bx_r2:
  bx r2
  .align 2
table_veneer:
  .word xcase_0 + 1, xcase_1 + 1, xcase_2 + 1
  THUMB_CASES xcase

  .org 0x2700
case_switch_self:                  @ 0x2700: an unbounded table whose entries name its own site
  lsls r0, r0, #2
  ldr r1, =table_self
  adds r0, r0, r1
  ldr r0, [r0]
  mov pc, r0
  .ltorg
  .align 2
table_self:
  .word case_switch_self + 1, case_switch_self + 1, table_self + 1, table_self + 1

@ ---- jump tables (ARM, register-offset load) ----
  .org 0x2800
  .arm
case_arm_bx_table:                 @ 0x2800: LDR r2, [r3, r1, LSL #2]; BX r2: sets from bit 0
  cmp r1, #3
  bhi 1f
  ldr r3, =table_arm_bx
  ldr r2, [r3, r1, lsl #2]
  bx r2
1:
  bx lr
  .ltorg
table_arm_bx:
  .word acase_0, tcase_arm_1 + 1, acase_2, tcase_arm_3 + 1
acase_0:
  mov r0, #0
  bx lr
acase_2:
  mov r0, #2
  bx lr
  .thumb
tcase_arm_1:
  movs r0, #1
  bx lr
tcase_arm_3:
  movs r0, #3
  bx lr

  .org 0x2900
  .arm
case_arm_mov_table:                @ 0x2900: LDR r2, [r3, r1, LSL #2]; MOV PC, r2: ARM entries
  cmp r1, #1
  bhi 1f
  ldr r3, =table_arm_mov
  ldr r2, [r3, r1, lsl #2]
  mov pc, r2
1:
  bx lr
  .ltorg
table_arm_mov:
  .word bcase_0, bcase_1
bcase_0:
  mov r0, #0
  bx lr
bcase_1:
  mov r0, #1
  bx lr

@ ---- values through registers and the stack ----
  .org 0x2A00
  .thumb
case_stack_slot:                   @ 0x2A00: PUSH {r4, lr} ... POP {r4, pc} returns to 0x2A0C
  ldr r0, =stack_return + 1
  mov lr, r0
  push {r4, lr}
  pop {r4, pc}
  .align 2
  .ltorg
stack_return:                      @ 0x2A0C
  movs r0, #7
  bx lr

  .org 0x2B00
  .arm
case_call_register:                @ 0x2B00: MOV lr, pc; BX r3 notes the return at 0x2B0C
  ldr r3, =call_target + 1
  mov lr, pc
  bx r3
  mov r0, #1                       @ 0x2B0C
  bx lr
  .ltorg
  .thumb
call_target:
  movs r0, #2
  bx lr

  .org 0x2C00
  .arm
case_ldr_pc_odd:                   @ 0x2C00: LDR PC keeps ARM state even with bit 0 set
  ldr r0, =ldr_pc_target + 1
  str r0, [sp, #-4]
  ldr pc, [sp, #-4]
  .ltorg
ldr_pc_target:
  mov r0, #3
  bx lr

@ ---- pointer tables and code copies ----
  .org 0x3000
  .arm
case_pointer_table:                @ 0x3000: loads the address of a table of Thumb routines
  ldr r0, =pointer_table
  bx lr
  .ltorg
pointer_table:
  .word ptr_fn_0 + 1, ptr_fn_1 + 1, ptr_fn_2 + 1
  .thumb
ptr_fn_0:
  push {lr}
  movs r0, #0
  movs r1, #0
  movs r2, #0
  movs r3, #0
  pop {pc}
ptr_fn_1:
  push {lr}
  movs r0, #1
  movs r1, #1
  movs r2, #1
  movs r3, #1
  pop {pc}
ptr_fn_2:
  push {lr}
  movs r0, #2
  movs r1, #2
  movs r2, #2
  movs r3, #2
  pop {pc}

  .org 0x3200
  .arm
copy_source:                       @ 0x3200: copied to 0x03000000 and run there
  cmp r0, #0
  beq 1f                           @ to 0x03000010
  mov r0, #1
  bx lr
1:
  mov r0, #2                       @ 0x03000010
  bx lr
  mov r12, sp                      @ 0x03000018: prologue reached by no branch
  push {r4, lr}
  mov r4, #3
  mov r0, r4
  add r0, r0, #1
  pop {r4, pc}
copy_source_end:

@ ---- the instruction cap ----
  .org 0x4000
  .arm
case_long:                         @ 0x4000: 4,100 instructions without a stop
  .rept 4100
  mov r0, r0
  .endr
  bx lr
