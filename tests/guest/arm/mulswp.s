@ Multiplies (MUL, MLA, with S keeping C and V) and swaps (SWP, SWPB,
@ aligned and unaligned: the word read rotates, the write is aligned).
        .text
        .global _start
_start:
        ldr     r12, =0x10000
        ldr     r10, =values
        mov     r4, #0
1:      ldr     r0, [r10, r4, lsl #2]
        add     r5, r4, #3
        and     r5, r5, #7
        ldr     r1, [r10, r5, lsl #2]
        msr     cpsr_f, #0x30000000     @ C and V set
        mul     r2, r0, r1
        mlas    r3, r0, r1, r2
        mrs     r6, cpsr
        muls    r7, r1, r1
        mrs     r8, cpsr
        stmia   r12!, {r2, r3, r6, r7, r8}
        add     r4, r4, #1
        cmp     r4, #8
        blt     1b
        @ swaps
        ldr     r11, =cell
        ldr     r0, =0x55667788
        swp     r1, r0, [r11]
        ldr     r2, [r11]
        add     r3, r11, #5
        ldr     r0, =0x99AABBCC
        swp     r4, r0, [r3]            @ unaligned: rotated read, aligned write
        ldr     r5, [r11, #4]
        mov     r0, #0xEE
        swpb    r6, r0, [r3]
        ldr     r7, [r11, #4]
        swp     r8, r8, [r11]           @ same source and destination
        ldr     r9, [r11]
        stmia   r12!, {r1, r2, r4, r5, r6, r7, r8, r9}
halt:   b       halt

        .ltorg
        .align  4
values: .word   0, 1, 0xFFFFFFFF, 0x80000000, 0x12345678, 0x7FFFFFFF, 3, 0xFFFF
cell:   .word   0x11223344, 0xDDCCBBAA, 0
