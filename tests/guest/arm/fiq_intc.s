@ FIQ through the sound block's interrupt controller: the program enables
@ the software source (SCIEB bit 5) and raises it through SCIPD; the handler
@ acknowledges (0x2D04), clears the source (SCIRE) and counts. A request the
@ handler makes in FIQ mode is held back and delivered by the next raise
@ outside it, here a write of 0 to SCIPD. Each raise is followed by a
@ one-instruction loop and the handler leaves to a fixed place, so both
@ engines take the interrupt at the same instruction.
        .text
        .global _start
_start:
        b       reset
        .word   0, 0, 0, 0, 0, 0
fiq:                                    @ 0x1C
        ldr     r9, =0x8028A0
        ldr     r12, [r9]               @ SCIPD as the handler sees it
        ldr     r8, =0x18100
        ldr     r11, [r8]
        add     r11, r11, #1
        str     r11, [r8]
        mrs     r8, spsr
        stmia   r10!, {r8, r11, r12, lr}
        ldr     r8, =0x802D04
        mov     r12, #1
        str     r12, [r8]               @ acknowledge: the line drops
        ldr     r8, =0x8028A4
        mov     r12, #0x20
        str     r12, [r8]               @ clear the source
        cmp     r11, #1
        streq   r12, [r9]               @ raised in FIQ mode: held back
        ldreq   r12, [r9]
        streq   r12, [r10], #4
        ldreq   lr, =cont1 + 4
        ldrne   lr, =cont2 + 4
        subs    pc, lr, #4

reset:  ldr     r12, =0x10000
        msr     cpsr_c, #0xD1
        ldr     r10, =0x18000
        msr     cpsr_c, #0xD3
        ldr     r0, =0x80289C
        mov     r1, #0x20
        str     r1, [r0]                @ SCIEB: software interrupt enabled
        msr     cpsr_c, #0x93           @ F clear
        ldr     r0, =0x8028A0
        str     r1, [r0]                @ SCIPD: raise it
spin1:  b       spin1
cont1:  mov     r2, #0
        str     r2, [r0]                @ raises nothing new itself
spin2:  b       spin2
cont2:  mrs     r5, cpsr
        ldr     r6, [r0]
        stmia   r12!, {r5, r6}
halt:   b       halt
        .ltorg
