@ Data processing: every operation with and without S, every shifter form
@ (immediate amounts including the #0 encodings, register amounts 0, 1, 31,
@ 32, 33, 255 and 256), over a table of edge values and both flag presets.
@ Each step stores its result and the CPSR after it at r12.
        .text
        .global _start
_start:
        ldr     r12, =0x10000           @ results
        ldr     r10, =values
        mov     r4, #0                  @ i
outer:
        mov     r5, #0                  @ j
inner:
        ldr     r0, [r10, r4, lsl #2]
        ldr     r1, [r10, r5, lsl #2]
        ldr     r6, =amounts
        ldr     r2, [r6, r5, lsl #2]
        mov     r7, #0
        bl      body
        mov     r7, #0xF0000000
        bl      body
        add     r5, r5, #1
        cmp     r5, #8
        blt     inner
        add     r4, r4, #1
        cmp     r4, #8
        blt     outer
halt:   b       halt

        .macro DP insn:vararg
        msr     cpsr_f, r7
        \insn
        mrs     r9, cpsr
        stmia   r12!, {r3, r9}
        .endm

body:
        DP      ands r3, r0, r1
        DP      eors r3, r0, r1, lsl #1
        DP      subs r3, r0, r1
        DP      rsbs r3, r0, r1
        DP      adds r3, r0, r1
        DP      adcs r3, r0, r1
        DP      sbcs r3, r0, r1
        DP      rscs r3, r0, r1
        DP      orrs r3, r0, r1, ror #7
        DP      movs r3, r1
        DP      bics r3, r0, r1, asr #3
        DP      mvns r3, r1, lsr #5
        DP      add r3, r0, r1
        DP      sub r3, r0, r1
        DP      adc r3, r0, r1
        DP      sbc r3, r0, r1
        DP      rsc r3, r0, r1
        DP      mvn r3, r1
        @ compares: r3 keeps the previous result, the flags tell
        DP      tst r0, r1
        DP      teq r0, r1
        DP      cmp r0, r1
        DP      cmn r0, r1
        DP      cmp r1, r0, lsl #1
        DP      cmn r0, #1
        @ shifter, immediate amounts
        DP      movs r3, r1, lsl #0
        DP      movs r3, r1, lsl #1
        DP      movs r3, r1, lsl #31
        DP      movs r3, r1, lsr #1
        DP      movs r3, r1, lsr #31
        DP      movs r3, r1, lsr #32
        DP      movs r3, r1, asr #1
        DP      movs r3, r1, asr #31
        DP      movs r3, r1, asr #32
        DP      movs r3, r1, ror #1
        DP      movs r3, r1, ror #31
        DP      movs r3, r1, rrx
        DP      adds r3, r0, r1, rrx
        DP      ands r3, r0, r1, lsr #32
        @ shifter, register amounts
        DP      movs r3, r1, lsl r2
        DP      movs r3, r1, lsr r2
        DP      movs r3, r1, asr r2
        DP      movs r3, r1, ror r2
        DP      mov r3, r1, ror r2
        DP      orrs r3, r0, r1, lsl r2
        DP      subs r3, r0, r1, lsr r2
        DP      adcs r3, r0, r1, asr r2
        DP      rsbs r3, r0, r1, ror r2
        DP      eors r3, r0, r0, lsl r2
        @ immediates: the rotated form keeps C
        DP      movs r3, #0x80000001 & 0xFF
        DP      ands r3, r0, #0xFF000000
        DP      orrs r3, r0, #0x3FC
        DP      adds r3, r0, #0xF0000000
        DP      subs r3, r0, #1
        DP      rsbs r3, r0, #0
        DP      sbcs r3, r0, #0x100
        DP      bics r3, r0, #0x0F
        DP      teq r0, #0x80000000
        @ R15 as an operand: + 8, or + 12 with a register shift
        DP      add r3, pc, #0
        DP      add r3, pc, r2, lsl r2
        DP      mov r3, pc, lsl r2
        mov     pc, lr

values:
        .word   0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0x12345678, 0x80000001, 0xFFFF0000
amounts:
        .word   0, 1, 31, 32, 33, 255, 256, 4
        .ltorg
