@ Block transfers: the four address modes with and without write-back, the
@ base in the list (lowest or not), R15 stored and loaded, and ^ forms: the
@ return from an exception (LDM with R15) and the user-bank transfers.
        .text
        .global _start
_start:
        ldr     r12, =0x10000           @ results
        ldr     r11, =data + 0x20
        ldmia   r11, {r0-r3}
        stmia   r12!, {r0-r3}
        ldmib   r11, {r0-r3}
        stmia   r12!, {r0-r3}
        ldmda   r11, {r0-r3}
        stmia   r12!, {r0-r3}
        ldmdb   r11, {r0-r3}
        stmia   r12!, {r0-r3}
        mov     r10, r11
        ldmia   r10!, {r0, r1}
        ldmdb   r10!, {r2, r3, r4}
        ldmib   r10!, {r5}
        ldmda   r10!, {r6, r7}
        stmia   r12!, {r0-r7, r10}
        @ stores in all modes
        ldr     r10, =scratch + 0x40
        ldr     r0, =0xA0A0A0A0
        add     r1, r0, #1
        add     r2, r0, #2
        stmia   r10, {r0-r2}
        stmib   r10, {r1, r2}
        stmda   r10, {r0, r1}
        stmdb   r10!, {r2}
        stmia   r12!, {r10}
        @ base in the list: lowest stores the old base, otherwise the new one
        ldr     r4, =scratch + 0x60
        .word   0xE8A40030              @ stmia r4!, {r4, r5}
        ldr     r5, =scratch + 0x70
        mov     r3, #3
        .word   0xE8A50028              @ stmia r5!, {r3, r5}
        ldr     r6, =scratch + 0x80
        .word   0xE9260050              @ stmdb r6!, {r4, r6}
        stmia   r12!, {r4, r5, r6}
        @ loaded base wins over write-back
        ldr     r0, =data
        .word   0xE8B00003              @ ldmia r0!, {r0, r1}
        stmia   r12!, {r0, r1}
        @ R15 stored is + 12
        stmia   r12!, {r0, pc}
        @ LDM loading R15
        adr     r0, back
        str     r0, [r12]
        ldmia   r12, {pc}
        mov     r0, #0
back:   str     r0, [r12], #4
        @ user-bank transfers from FIQ mode: R8-R14 of user mode
        mov     r8, #0x18
        mov     r9, #0x19
        mov     r13, #0x1D
        mov     r14, #0x1E
        msr     cpsr_c, #0xD1           @ FIQ
        mov     r8, #0x88
        mov     r9, #0x99
        mov     r13, #0xDD
        mov     r14, #0xEE
        ldr     r10, =scratch + 0xA0
        stmia   r10, {r8, r9, r13, r14}^
        stmia   r12!, {r8, r9, r13, r14}
        ldr     r0, =0x00070007
        str     r0, [r10]
        ldmia   r10, {r8}^              @ into user R8
        stmia   r12!, {r8}
        @ exception return with LDM ^: CPSR from SPSR
        mov     r0, #0x13
        orr     r0, r0, #0xC0
        orr     r0, r0, #0x20000000
        msr     spsr_cxsf, r0
        adr     r1, svc
        str     r1, [r10, #0x10]
        add     r11, r10, #0x10
        ldmia   r11, {pc}^
svc:    mrs     r2, cpsr
        stmia   r12!, {r2, r8, r9}      @ supervisor: user R8, R9 again
        msr     cpsr_c, #0xD1
        stmia   r12!, {r8, r9, r13, r14}
        msr     cpsr_c, #0xD3
        @ an empty-ish list and large lists
        ldr     r10, =scratch
        ldmia   r10, {r0-r14}
        stmia   r12!, {r0-r14}
halt:   b       halt

        .ltorg
        .align  4
data:   .word   0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17
        .word   0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F
        .word   0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27
        .align  6
scratch:
        .space  0x100
