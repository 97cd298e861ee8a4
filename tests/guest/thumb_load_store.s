@ Thumb loads and stores: immediate, register, SP- and PC-relative forms of every width,
@ sign extension, PUSH and POP (with LR and PC), LDMIA and STMIA with the base in the list
@ and with an empty list.
  .include "guest.inc"

start:
  ldr r4, =0x02000800
  ldr r0, =0x11223344
  str r0, [r4]
  ldr r0, =0x8899AABB
  str r0, [r4, #4]
  adr r0, thumb_start + 1
  bx r0
  .thumb
  .thumb_func
thumb_start:
  TTEST 1                          @ word, byte and halfword with immediate offsets
  ldr r0, [r4, #4]
  TCHECK r0, 0x8899AABB
  ldrb r0, [r4, #5]
  TCHECK r0, 0xAA
  ldrh r0, [r4, #2]
  TCHECK r0, 0x1122
  movs r0, #0x5A
  strb r0, [r4, #8]
  ldr r1, =0x00BEEF00
  str r1, [r4, #12]
  ldr r1, =0xCAFE
  strh r1, [r4, #14]
  ldr r0, [r4, #12]
  TCHECK r0, 0xCAFEEF00

  TTEST 2                          @ register offsets and sign extension
  movs r1, #4
  ldr r0, [r4, r1]
  TCHECK r0, 0x8899AABB
  movs r1, #7
  ldrsb r0, [r4, r1]
  TCHECK r0, 0xFFFFFF88
  movs r1, #6
  ldrsh r0, [r4, r1]
  TCHECK r0, 0xFFFF8899
  ldrh r0, [r4, r1]
  TCHECK r0, 0x8899
  movs r1, #5
  ldrsh r0, [r4, r1]               @ odd address: the sign-extended byte
  TCHECK r0, 0xFFFFFFAA
  movs r1, #16
  movs r0, #0x77
  strb r0, [r4, r1]
  ldrb r2, [r4, r1]
  TCHECK r2, 0x77
  ldr r0, =0x1234
  strh r0, [r4, r1]
  ldrh r2, [r4, r1]
  TCHECK r2, 0x1234

  TTEST 3                          @ unaligned word load rotates
  ldr r0, [r4, #0]
  movs r1, #1
  ldr r0, [r4, r1]
  TCHECK r0, 0x44112233

  TTEST 4                          @ PC-relative load reads from (pc + 4) & ~3
  ldr r0, pc_literal
  TCHECK r0, 0xA5A5F00D
  b 1f
  .align 2
pc_literal:
  .word 0xA5A5F00D
1:
  TTEST 5                          @ SP-relative store and load
  mov r3, sp
  sub sp, #8
  movs r0, #0x99
  str r0, [sp, #4]
  ldr r1, [sp, #4]
  TCHECK r1, 0x99
  add sp, #8

  TTEST 6                          @ PUSH/POP with LR and PC
  movs r0, #1
  movs r1, #2
  push {r0, r1}
  mov r2, sp
  movs r5, r3
  subs r5, #8
  cmp r2, r5
  TEXPECT eq
  movs r0, #0
  movs r1, #0
  pop {r0, r1}
  TCHECK r0, 1
  TCHECK r1, 2
  bl push_pop_sub
  TCHECK r0, 0x5E
  mov r2, sp
  cmp r2, r3
  TEXPECT eq

  TTEST 7                          @ STMIA/LDMIA with writeback
  movs r0, #0xA
  movs r1, #0xB
  movs r5, #0x40
  adds r5, r4
  stmia r5!, {r0, r1}
  movs r2, r4
  adds r2, #0x48
  cmp r5, r2
  TEXPECT eq
  subs r5, #8
  movs r0, #0
  ldmia r5!, {r0, r1}
  TCHECK r0, 0xA
  TCHECK r1, 0xB

  TTEST 8                          @ LDMIA with the base in the list: no writeback
  movs r5, #0x40
  adds r5, r4
  .hword 0xCD21                    @ ldmia r5!, {r0, r5}
  TCHECK r5, 0xB

  TTEST 9                          @ STMIA with the base not first stores the final base
  movs r1, #0x60
  adds r1, r4
  movs r0, #0x33
  stmia r1!, {r0, r1}
  ldr r2, [r4, #0x64]
  TCHECK r2, 0x02000868

  TTEST 10                         @ LDMIA with an empty list loads PC (Thumb), base + 0x40
  ldr r0, =empty_target + 1
  str r0, [r4, #0x70]
  movs r1, #0x70
  adds r1, r4
  .hword 0xC900                    @ ldmia r1!, {}
  bl thumb_fail
  .align 2
empty_target:
  ldr r2, =0x020008B0
  cmp r1, r2
  TEXPECT eq

  ldr r7, =pass
  bx r7

  .thumb_func
push_pop_sub:
  push {r4, lr}
  movs r4, #0x5E
  movs r0, r4
  pop {r4, pc}
  .ltorg
  THUMB_SUPPORT
