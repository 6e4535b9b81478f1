@ Benchmark loop: a sound-driver-like mix of arithmetic, shifts, loads,
@ stores and a block transfer, forever.
        .text
        .global _start
_start:
        ldr     r10, =0x20000
        mov     r0, #0
        mov     r1, #1
loop:   add     r0, r0, r1
        eor     r2, r0, r0, lsr #3
        ldr     r3, [r10, #4]
        adds    r3, r3, r2, lsl #1
        str     r3, [r10, #8]
        ldrb    r4, [r10, #5]
        orr     r5, r4, r3, ror #8
        stmia   r10, {r0-r5}
        subs    r6, r0, #0x10000
        movge   r0, #0
        tst     r0, #3
        bne     loop
        ldmia   r10, {r0-r2}
        b       loop
        .ltorg
