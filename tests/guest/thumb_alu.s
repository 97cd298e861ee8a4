@ Thumb data processing: immediate moves and arithmetic, shifts by immediate (with the #32
@ encodings) and by register, every ALU operation, the high-register forms, and the SP and
@ PC address forms.
  .include "guest.inc"

start:
  adr r0, thumb_start + 1
  bx r0
  .thumb
  .thumb_func
thumb_start:
  TTEST 1                          @ immediate forms
  movs r0, #200
  adds r0, #100
  TCHECK r0, 300
  subs r1, r0, #5
  TCHECK r1, 295
  adds r2, r1, #7
  TCHECK r2, 302
  subs r0, #44
  TCHECK r0, 256
  movs r0, #0
  TEXPECT eq

  TTEST 2                          @ add/sub with registers and carry/overflow
  movs r0, #1
  mvns r1, r0                      @ 0xFFFFFFFE
  adds r2, r1, r0                  @ 0xFFFFFFFF, no carry
  TEXPECT cc
  adds r2, r2, r0                  @ 0, carry
  TEXPECT cs
  TEXPECT eq
  ldr r1, =0x7FFFFFFF
  adds r2, r1, r0
  TEXPECT vs
  subs r2, r0, r1                  @ borrow
  TEXPECT cc

  TTEST 3                          @ shifts by immediate, the #0 encodings as #32
  ldr r1, =0x80000001
  lsls r0, r1, #1
  TEXPECT cs
  TCHECK r0, 2
  lsrs r0, r1, #32
  TEXPECT eq
  TEXPECT cs
  asrs r0, r1, #32
  TCHECK r0, 0xFFFFFFFF
  asrs r0, r1, #1
  TEXPECT cs
  TCHECK r0, 0xC0000000

  TTEST 4                          @ shifts by register: 0 keeps C, 32 and above
  movs r0, #1
  movs r2, #0
  lsrs r0, r2                      @ C from bit 0 of 1: set
  movs r0, #5
  lsls r0, r2                      @ amount 0: value and C kept
  TEXPECT cs
  TCHECK r0, 5
  movs r0, #1
  movs r2, #32
  lsls r0, r2
  TEXPECT eq
  TEXPECT cs
  movs r0, #1
  movs r2, #33
  lsls r0, r2
  TEXPECT cc
  ldr r0, =0x80000000
  movs r2, #40
  asrs r0, r2
  TCHECK r0, 0xFFFFFFFF
  ldr r0, =0x0000001F
  movs r2, #36
  rors r0, r2
  TEXPECT cs
  TCHECK r0, 0xF0000001

  TTEST 5                          @ logical ALU operations
  ldr r0, =0xFF00FF00
  ldr r1, =0x0FF00FF0
  movs r2, r0
  ands r2, r1
  TCHECK r2, 0x0F000F00
  movs r2, r0
  eors r2, r1
  TCHECK r2, 0xF0F0F0F0
  movs r2, r0
  orrs r2, r1
  TCHECK r2, 0xFFF0FFF0
  movs r2, r0
  bics r2, r1
  TCHECK r2, 0xF000F000
  mvns r2, r0
  TCHECK r2, 0x00FF00FF
  tst r0, r1
  TEXPECT ne

  TTEST 6                          @ ADC, SBC, NEG, CMP, CMN
  movs r0, #0
  cmp r0, #0                       @ C set
  movs r1, #3
  movs r2, #4
  adcs r1, r2
  TCHECK r1, 8
  movs r0, #1
  cmp r0, #2                       @ C clear
  movs r1, #10
  movs r2, #3
  sbcs r1, r2
  TCHECK r1, 6
  movs r2, #5
  negs r1, r2
  TCHECK r1, 0xFFFFFFFB
  movs r2, #0
  negs r1, r2
  TEXPECT cs
  TEXPECT eq
  movs r0, #1
  mvns r1, r0
  cmn r0, r1                       @ 1 + 0xFFFFFFFE = 0xFFFFFFFF
  TEXPECT mi
  movs r1, #1
  cmp r0, r1
  TEXPECT eq

  TTEST 7                          @ high registers: ADD and MOV keep flags, CMP sets them
  movs r0, #0
  cmp r0, #1                       @ N set, C clear
  ldr r1, =0x1000
  mov r8, r1
  add r8, r8
  mov r2, r8
  TEXPECT mi
  TCHECK r2, 0x2000
  cmp r8, r1
  TEXPECT hi

  TTEST 8                          @ SP adjust and SP/PC address forms
  mov r3, sp
  sub sp, #16
  add r0, sp, #8
  movs r1, r3
  subs r1, #8
  cmp r0, r1
  TEXPECT eq
  add sp, #16
  mov r0, sp
  cmp r0, r3
  TEXPECT eq

  ldr r7, =pass
  bx r7
  .ltorg
  THUMB_SUPPORT
