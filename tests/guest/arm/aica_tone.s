@ Sound program: one period of a square wave (100 PCM16 samples of +8000 and
@ -8000, two to a word) at 0x1000, channel 0 looping it at pitch 1 (441 Hz)
@ at full level through the register window at 0x800000, key-on, then wait.
        .text
        .global _start
_start:
        ldr     r1, =0x1000
        ldr     r2, =0x1F401F40
        mov     r3, #25
1:      str     r2, [r1], #4
        subs    r3, r3, #1
        bne     1b
        ldr     r2, =0xE0C0E0C0
        mov     r3, #25
2:      str     r2, [r1], #4
        subs    r3, r3, #1
        bne     2b
        mov     r1, #0x800000
        mov     r0, #0x1000
        str     r0, [r1, #4]            @ SA 0x1000
        mov     r0, #0
        str     r0, [r1, #8]            @ LSA 0
        str     r0, [r1, #24]           @ OCT 0, FNS 0
        str     r0, [r1, #40]           @ TL 0
        mov     r0, #100
        str     r0, [r1, #12]           @ LEA 100
        mov     r0, #31
        str     r0, [r1, #16]           @ AR 31, decay rates 0
        ldr     r0, =0x3C1F
        str     r0, [r1, #20]           @ KRS 15, RR 31
        mov     r0, #0xF00
        str     r0, [r1, #36]           @ DISDL 15, centre
        ldr     r2, =0x802800
        mov     r0, #15
        str     r0, [r2]                @ MVOL 15
        ldr     r0, =0xC200
        str     r0, [r1]                @ KYONEX, KYONB, LPCTL, PCM16
3:      b       3b
        .ltorg
