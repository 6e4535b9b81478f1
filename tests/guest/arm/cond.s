@ The sixteen conditions over all sixteen flag combinations, as conditional
@ data processing and as conditional branches.
        .text
        .global _start
_start:
        ldr     r12, =0x10000
        mov     r4, #0
loop:   mov     r0, r4, lsl #28
        msr     cpsr_f, r0
        mov     r3, #0
        orreq   r3, r3, #0x0001
        orrne   r3, r3, #0x0002
        orrcs   r3, r3, #0x0004
        orrcc   r3, r3, #0x0008
        orrmi   r3, r3, #0x0010
        orrpl   r3, r3, #0x0020
        orrvs   r3, r3, #0x0040
        orrvc   r3, r3, #0x0080
        orrhi   r3, r3, #0x0100
        orrls   r3, r3, #0x0200
        orrge   r3, r3, #0x0400
        orrlt   r3, r3, #0x0800
        orrgt   r3, r3, #0x1000
        orrle   r3, r3, #0x2000
        orral   r3, r3, #0x4000
        .word   0xF3833902              @ orrnv r3, r3, #0x8000: never
        mov     r5, #0
        bhi     1f
        add     r5, r5, #1
1:      bge     2f
        add     r5, r5, #2
2:      blle    3f
        add     r5, r5, #4
3:      bvc     4f
        add     r5, r5, #8
4:      movs    r6, r4                  @ flags: Z from the loop index
        bne     5f
        add     r5, r5, #16
5:      stmia   r12!, {r3, r5, lr}
        add     r4, r4, #1
        cmp     r4, #16
        blt     loop
halt:   b       halt
