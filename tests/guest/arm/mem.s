@ Single loads and stores: immediate and register offsets with every shift,
@ up and down, pre- and post-indexed, write-back, bytes, unaligned word
@ loads (rotated), R15 as base and as stored value, a loaded base register.
        .text
        .global _start
_start:
        ldr     r12, =0x10000           @ results
        ldr     r11, =data
        @ immediate offsets
        ldr     r0, [r11]
        ldr     r1, [r11, #4]
        ldr     r2, [r11, #-4]
        add     r3, r11, #8
        ldr     r4, [r3, #4]!           @ pre-indexed, write-back
        ldr     r5, [r3], #-8           @ post-indexed
        stmia   r12!, {r0-r5}
        @ register offsets with shifts
        mov     r6, #2
        ldr     r0, [r11, r6, lsl #2]
        ldr     r1, [r11, -r6, lsl #1]
        mov     r7, #0x10
        ldr     r2, [r11, r7, lsr #2]
        mvn     r8, #7                  @ -8
        ldr     r3, [r11, r8, asr #1]
        mov     r9, #0x20
        ldr     r4, [r11, r9, ror #3]
        mov     r5, r11
        ldr     r10, [r5], r6, lsl #3   @ post-indexed register
        stmia   r12!, {r0-r5, r10}
        @ unaligned word loads rotate; bytes
        ldr     r0, [r11, #1]
        ldr     r1, [r11, #2]
        ldr     r2, [r11, #3]
        ldrb    r3, [r11, #5]
        ldrb    r4, [r11, #-1]
        mov     r5, #3
        ldrb    r6, [r11, r5]
        stmia   r12!, {r0-r4, r6}
        @ stores: words go to the aligned address, bytes where they point
        ldr     r10, =scratch
        ldr     r0, =0xCAFEBABE
        str     r0, [r10]
        str     r0, [r10, #7]           @ stored at +4
        strb    r0, [r10, #9]
        mov     r1, #12
        str     r0, [r10, r1]!
        strb    r0, [r10], #1
        str     r10, [r12], #4
        str     pc, [r12], #4           @ + 12
        ldr     r2, [pc, #4]            @ reads the word at this address + 12
        b       1f
        .word   0x11111111
        .word   0x22222222
1:      str     r2, [r12], #4
        @ a loaded base register takes the loaded value
        ldr     r3, =data
        ldr     r3, [r3, #4]!
        str     r3, [r12], #4
        ldr     r3, =data
        ldr     r3, [r3], #4
        str     r3, [r12], #4
        @ store of the base with write-back stores the old base
        ldr     r4, =scratch + 0x40
        str     r4, [r4, #4]!
        str     r4, [r12], #4
        ldr     r5, =scratch + 0x44
        ldr     r5, [r5]
        str     r5, [r12], #4
        @ loads into R15 jump
        adr     r6, target
        ldr     r9, =scratch + 0x20
        str     r6, [r9]
        ldr     pc, [r9]
        mov     r7, #0xBA0
target: str     r7, [r12], #4
        ldr     r0, =table
        mov     r1, #1
        add     lr, pc, #4
        ldr     pc, [r0, r1, lsl #2]
        .word   0
        str     r8, [r12], #4
halt:   b       halt

t0:     mov     r8, #0xA0
        mov     pc, lr
t1:     mov     r8, #0xA1
        mov     pc, lr

        .ltorg
        .align  4
        .word   0xF00DF00D
data:   .word   0x44332211, 0x88776655, 0xCCBBAA99, 0x00FFEEDD
        .word   0x01020304, 0x05060708, 0x090A0B0C, 0x0D0E0F10
table:  .word   t0, t1
        .align  6
scratch:
        .space  0x80
