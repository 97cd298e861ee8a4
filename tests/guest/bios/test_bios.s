@ A minimal 16 KiB BIOS for guest test programs. It boots straight into the cartridge in
@ the state the console's BIOS leaves after its intro, runs the game's interrupt handler
@ through the pointer at 0x03FFFFFC, and serves the waiting calls (Halt, IntrWait,
@ VBlankIntrWait) plus Div. Unserved calls return at once.
    .arm
    .syntax unified
    .section .text
    .global _start
_start:
    b       reset               @ 0x00 reset
    b       .                   @ 0x04 undefined instruction
    b       swi_entry           @ 0x08 software interrupt
    b       .                   @ 0x0C prefetch abort
    b       .                   @ 0x10 data abort
    b       .                   @ 0x14 reserved
    b       irq_entry           @ 0x18 IRQ
    subs    pc, lr, #4          @ 0x1C FIQ: nothing to do

reset:
    msr     cpsr_c, #0xD2       @ IRQ mode, interrupts off
    ldr     sp, =0x03007FA0
    mov     lr, #0
    msr     cpsr_c, #0xD3       @ Supervisor mode
    ldr     sp, =0x03007FE0
    mov     lr, #0
    msr     cpsr_c, #0x1F       @ System mode, interrupts on
    ldr     sp, =0x03007F00
    mov     r0, #0
    ldr     r1, =0x03007FFC     @ no interrupt handler yet
    str     r0, [r1]
    mov     r1, #0
    mov     r2, #0
    mov     r3, #0
    mov     r4, #0
    mov     r5, #0
    mov     r6, #0
    mov     r7, #0
    mov     r8, #0
    mov     r9, #0
    mov     r10, #0
    mov     r11, #0
    mov     r12, #0
    mov     lr, #0
    mov     pc, #0x08000000

@ IRQ: save the caller-saved registers, call the game's handler, return to the
@ interrupted instruction.
irq_entry:
    stmfd   sp!, {r0-r3, r12, lr}
    mov     r0, #0x04000000
    add     lr, pc, #0          @ return to the ldmfd below
    ldr     pc, [r0, #-4]       @ handler pointer at 0x03FFFFFC
    ldmfd   sp!, {r0-r3, r12, lr}
    subs    pc, lr, #4

@ SWI: the call number is the byte at LR-2 in both states (ARM "swi 0xNN0000",
@ Thumb "swi 0xNN").
swi_entry:
    stmfd   sp!, {r11, r12, lr}
    ldrb    r12, [lr, #-2]
    cmp     r12, #0x02
    beq     swi_halt
    cmp     r12, #0x04
    beq     swi_intr_wait
    cmp     r12, #0x05
    beq     swi_vblank_intr_wait
    cmp     r12, #0x06
    beq     swi_div
swi_return:
    ldmfd   sp!, {r11, r12, lr}
    movs    pc, lr

swi_halt:
    mov     r12, #0x04000000
    mov     r11, #0
    strb    r11, [r12, #0x301]  @ HALTCNT: halt until an enabled interrupt is requested
    b       swi_return

swi_vblank_intr_wait:
    mov     r0, #1
    mov     r1, #1
@ IntrWait: R0 non-zero discards flags already raised; R1 is the mask of interrupts to
@ wait for in the flags word at 0x03007FF8, which the game's handler sets.
swi_intr_wait:
    stmfd   sp!, {r2, r3}
    ldr     r12, =0x04000200
    mov     r3, #1
    strh    r3, [r12, #0x08]    @ IME on
    msr     cpsr_c, #0x1F       @ wait in System mode with interrupts on
    ldr     r3, =0x03007FF8
    cmp     r0, #0
    beq     1f
    ldrh    r2, [r3]
    bic     r2, r2, r1
    strh    r2, [r3]
1:  ldrh    r2, [r3]
    tst     r2, r1
    bne     2f
    mov     r2, #0
    strb    r2, [r12, #0x101]   @ HALTCNT: halt
    b       1b
2:  bic     r2, r2, r1          @ consume the flags waited for
    strh    r2, [r3]
    msr     cpsr_c, #0x93       @ back to Supervisor mode, interrupts off
    ldmfd   sp!, {r2, r3}
    b       swi_return

@ Div: R0 / R1 -> R0 quotient, R1 remainder (sign of the numerator), R3 |quotient|.
swi_div:
    stmfd   sp!, {r2, r4, r5}
    eor     r4, r0, r1          @ sign of the quotient
    mov     r5, r0              @ sign of the remainder
    cmp     r0, #0
    rsblt   r0, r0, #0
    cmp     r1, #0
    rsblt   r1, r1, #0
    beq     3f
    mov     r3, #0
    mov     r2, #1
1:  cmp     r1, #0x80000000
    cmpcc   r1, r0
    movcc   r1, r1, lsl #1
    movcc   r2, r2, lsl #1
    bcc     1b
2:  cmp     r0, r1
    subcs   r0, r0, r1
    orrcs   r3, r3, r2
    movs    r2, r2, lsr #1
    movne   r1, r1, lsr #1
    bne     2b
    mov     r1, r0
    cmp     r5, #0
    rsblt   r1, r1, #0
    mov     r0, r3
    cmp     r4, #0
    rsblt   r0, r0, #0
    ldmfd   sp!, {r2, r4, r5}
    b       swi_return
3:  mov     r1, r5              @ division by zero: +-1, remainder = numerator
    mov     r0, #1
    cmp     r5, #0
    mvnlt   r0, #0
    mov     r3, #1
    ldmfd   sp!, {r2, r4, r5}
    b       swi_return

    .ltorg
    .org    0x4000 - 4
    .word   0
