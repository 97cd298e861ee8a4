@ PSR transfers and mode switches: MRS and MSR of the CPSR and SPSR with field masks, the
@ banked R13/R14 of each mode and R8-R12 of FIQ mode, exception returns (MOVS PC, LR and a
@ compare with destination r15), and the User-mode restriction of MSR.
  .include "guest.inc"

start:
  TEST 1                           @ boot state: System mode, ARM, flags clear
  mrs r0, cpsr
  and r0, r0, #0x3F
  CHECK r0, 0x1F

  TEST 2                           @ MSR flags field leaves the control byte alone
  ldr r0, =0xA00000FF
  msr cpsr_f, r0
  mrs r1, cpsr
  CHECK r1, 0xA000001F
  msr cpsr_f, #0
  CHECK_FLAGS 0b0000

  TEST 3                           @ SP and LR are banked per mode
  ldr sp, =0x03007F00
  ldr lr, =0x11111111
  msr cpsr_c, #0xD2                @ IRQ
  ldr sp, =0x03007FA0
  ldr lr, =0x22222222
  msr cpsr_c, #0xD3                @ Supervisor
  ldr sp, =0x03007FE0
  ldr lr, =0x33333333
  msr cpsr_c, #0x1F                @ System
  CHECK sp, 0x03007F00
  CHECK lr, 0x11111111
  msr cpsr_c, #0xD2
  mov r0, sp
  mov r1, lr
  msr cpsr_c, #0x1F
  CHECK r0, 0x03007FA0
  CHECK r1, 0x22222222

  TEST 4                           @ FIQ mode has its own R8-R12
  mov r8, #8
  mov r9, #9
  mov r10, #10
  mov r11, #11
  msr cpsr_c, #0xD1                @ FIQ
  mov r8, #0x80
  mov r9, #0x90
  mov r10, #0xA0
  mov r11, #0xB0
  mov r12, #0xC0
  msr cpsr_c, #0x1F
  mov r0, r8
  mov r1, r9
  mov r2, r10
  mov r3, r11
  TEST 4
  CHECK r0, 8
  CHECK r1, 9
  CHECK r2, 10
  CHECK r3, 11
  msr cpsr_c, #0xD1
  mov r0, r8
  mov r1, r12
  msr cpsr_c, #0x1F
  CHECK r0, 0x80
  CHECK r1, 0xC0

  TEST 5                           @ SPSR write and read per mode, field masks
  msr cpsr_c, #0xD2                @ IRQ
  ldr r0, =0xF00000D3
  msr spsr_fsxc, r0
  mrs r1, spsr
  ldr r0, =0x0000001F
  msr spsr_c, r0
  mrs r2, spsr
  msr cpsr_c, #0xD3                @ Supervisor: a different SPSR
  mov r0, #0x10
  msr spsr_fsxc, r0
  msr cpsr_c, #0xD2
  mrs r3, spsr
  msr cpsr_c, #0x1F
  CHECK r1, 0xF00000D3
  CHECK r2, 0xF000001F
  CHECK r3, 0xF000001F

  TEST 6                           @ MOVS PC, LR from Supervisor mode restores the CPSR and
  msr cpsr_c, #0xD3                @ may enter Thumb state
  ldr r0, =0x4000003F              @ System, Thumb, Z set
  msr spsr_fsxc, r0
  ldr lr, =movs_thumb
  movs pc, lr
  b fail
  .thumb
  .thumb_func
movs_thumb:
  TEXPECT eq
  mov r0, sp
  TCHECK r0, 0x03007F00
  ldr r7, =movs_back
  bx r7
  .ltorg
  .arm
movs_back:
  mrs r0, cpsr
  and r0, r0, #0xFF
  CHECK r0, 0x1F

  TEST 7                           @ a compare with destination r15 in a privileged mode
  msr cpsr_c, #0xD3                @ copies the SPSR into the CPSR and goes on
  ldr r0, =0x1000001F              @ System with V set
  msr spsr_fsxc, r0
  mov r0, #1
  .word 0xE130F000                 @ teq r0, r0 with destination field 15
  mrs r1, cpsr
  CHECK r1, 0x1000001F

  TEST 8                           @ User mode: MSR may change the flags only
  msr cpsr_c, #0x10                @ User
  msr cpsr_c, #0x1F                @ ignored
  mrs r0, cpsr
  and r0, r0, #0x1F
  CHECK r0, 0x10
  msr cpsr_fc, #0x8000001F         @ only N takes effect
  mrs r0, cpsr
  CHECK r0, 0x80000010
  mov r0, sp
  CHECK r0, 0x03007F00

  b pass
  .ltorg
  THUMB_SUPPORT
