@ Status register transfers: MRS, MSR of each field mask from immediates
@ and registers, in privileged and user modes, SPSR in system mode, and
@ mode values without a bank of their own (reserved modes, MOVS PC with an
@ SPSR of 0), which must leave every bank intact.
        .text
        .global _start
_start:
        ldr     r12, =0x10000
        mrs     r0, cpsr
        msr     cpsr_f, #0xA0000000
        mrs     r1, cpsr
        ldr     r2, =0x5F0000DF
        msr     cpsr_fc, r2             @ system mode, flags 0101
        mrs     r3, cpsr
        msr     cpsr_c, #0xD3
        ldr     r4, =0xFFFFFF11
        msr     spsr_cxsf, r4
        mrs     r5, spsr
        msr     spsr_c, #0x00
        mrs     r6, spsr                @ bit 4 is set again
        msr     spsr_f, r2
        mrs     r7, spsr
        msr     spsr_sx, r2
        mrs     r8, spsr
        stmia   r12!, {r0-r8}
        @ system mode: SPSR keeps its value but for bit 4
        msr     cpsr_c, #0xDF
        mrs     r0, spsr
        msr     spsr_cxsf, #0
        mrs     r1, spsr
        stmia   r12!, {r0, r1}
        @ banks of the privileged modes
        msr     cpsr_c, #0xD3
        mov     r13, #0x13
        mov     r14, #0x14
        msr     cpsr_c, #0xD2
        mov     r13, #0x12
        msr     cpsr_c, #0xD7
        mov     r13, #0x17
        msr     cpsr_c, #0xDB
        mov     r13, #0x1B
        msr     cpsr_c, #0xD1
        mov     r8, #0x81
        mov     r13, #0x11
        msr     cpsr_c, #0xDF
        mov     r8, #0x80
        mov     r13, #0x10
        @ reserved mode values get a bank too
        msr     cpsr_c, #0xD4
        mrs     r0, cpsr
        mov     r1, r13
        mov     r13, #0x44
        msr     cpsr_c, #0xDC
        mrs     r2, cpsr
        mov     r3, r13
        msr     cpsr_c, #0xD1
        mov     r4, r8
        mov     r5, r13
        msr     cpsr_c, #0xD3
        mov     r6, r13
        mov     r7, r14
        stmia   r12!, {r0-r7}
        @ MOVS PC with an SPSR of 0: mode 0 and back through SWI-less paths
        msr     spsr_cxsf, #0
        adr     lr, 1f
        movs    pc, lr
1:      mrs     r0, cpsr
        mov     r1, r13
        str     r0, [r12], #4
        str     r1, [r12], #4
        msr     cpsr_c, #0xD3           @ mode 0 is privileged enough to leave
        mrs     r0, cpsr
        mov     r1, r13
        str     r0, [r12], #4
        str     r1, [r12], #4
        @ user mode: control bits stay, flags change, SPSR reads stay
        msr     cpsr_c, #0x10
        msr     cpsr_c, #0x1F
        mrs     r0, cpsr
        msr     cpsr_f, #0x40000000
        mrs     r1, cpsr
        mrs     r2, spsr
        msr     spsr_cxsf, #0xF3
        mrs     r3, spsr
        stmia   r12!, {r0-r3}
halt:   b       halt
        .ltorg
