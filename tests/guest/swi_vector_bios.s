@ A test BIOS whose SWI handler reports what it saw: r0 = the comment field read back from
@ the calling instruction, r1 = the CPSR inside the handler, r2 = its SP, r3 = its SPSR.
  .syntax unified
  .text
  .arm
  .global _start
_start:
  b _start                         @ 0x00 reset
  b .                              @ 0x04 undefined instruction
  b swi_handler                    @ 0x08 SWI
  b .                              @ 0x0C prefetch abort
  b .                              @ 0x10 data abort
  b .                              @ 0x14 reserved
  b .                              @ 0x18 IRQ
  b .                              @ 0x1C FIQ

swi_handler:
  stmfd sp!, {r11, r12, lr}
  mrs r12, spsr
  tst r12, #0x20
  ldrhne r12, [lr, #-2]
  bicne r12, r12, #0xFF00
  ldreq r12, [lr, #-4]
  biceq r12, r12, #0xFF000000
  mov r0, r12
  mrs r1, cpsr
  mov r2, sp
  mrs r3, spsr
  ldmfd sp!, {r11, r12, lr}
  movs pc, lr
