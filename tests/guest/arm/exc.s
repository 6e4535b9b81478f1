@ Exceptions: SWI from supervisor and user mode, the undefined instruction,
@ skipped conditional SWI and undefined, and FIQ: taken from a wait loop at
@ 0x400 when the test raises the line, and taken at once when a return from
@ exception clears F while the line is still high.
        .text
        .global _start
_start:
        b       reset                   @ 0x00 reset
        b       undef                   @ 0x04 undefined instruction
        b       swi                     @ 0x08 software interrupt
        b       .                       @ 0x0C prefetch abort
        b       .                       @ 0x10 data abort
        b       .                       @ 0x14
        b       .                       @ 0x18 IRQ
fiq:                                    @ 0x1C
        add     r8, r8, #1              @ FIQ R8 counts the entries
        mrs     r9, spsr
        stmia   r10!, {r8, r9, lr}      @ FIQ R10 points at its own results
        orr     r9, r9, #0x40           @ return with F set: the line stays high
        msr     spsr_c, r9
        cmp     r8, #1
        ldreq   lr, =resume + 4         @ the first entry leaves the wait loop
        subs    pc, lr, #4

swi:    mrs     r1, spsr
        mrs     r2, cpsr
        ldr     r0, [lr, #-4]
        bic     r0, r0, #0xFF000000
        stmia   r12!, {r0, r1, r2, lr}
        cmp     r0, #2                  @ SWI 2 returns in supervisor mode
        biceq   r1, r1, #0x1F
        orreq   r1, r1, #0xD3
        msreq   spsr_cxsf, r1
        movs    pc, lr

undef:  mrs     r1, spsr
        mrs     r2, cpsr
        stmia   r12!, {r1, r2, lr}
        movs    pc, lr

reset:  ldr     r12, =0x10000
        msr     cpsr_c, #0xD1
        mov     r8, #0
        ldr     r10, =0x18000
        msr     cpsr_c, #0xD3
        msr     cpsr_f, #0x60000000
        swi     0x123456
        .word   0xE6000010              @ undefined
        msr     cpsr_f, #0x00000000
        swieq   0x77                    @ skipped
        .word   0x06000010              @ undefined, EQ: skipped
        mrs     r0, cpsr
        str     r0, [r12], #4
        msr     cpsr_c, #0xD0           @ user mode
        swi     0x1
        swi     0x2
        mrs     r0, cpsr
        str     r0, [r12], #4
        msr     cpsr_c, #0x93           @ supervisor, F clear
        b       wait

        .ltorg

        .org    0x400
wait:   b       wait                    @ the test raises FIQ here
resume: mrs     r0, cpsr
        str     r0, [r12], #4
        mov     r0, #0x13               @ supervisor, I and F clear
        msr     spsr_cxsf, r0
        adr     lr, after
        movs    pc, lr                  @ FIQ is taken before the next instruction
after:  mrs     r0, cpsr
        str     r0, [r12], #4
halt:   b       halt
