! Loops of register forms that keep guest registers, T and the count in
! memory (more registers than the host has for them) and leave every way:
! a conditional branch back and out, a BRA back with a BT out, BT/S whose
! slot writes a register kept in memory, a loop with T in memory, one with
! a floating-point form, one naming every general register and one of
! memory forms, some through calls. R8 sets the
! iterations of each loop; the program sleeps at the end.
start:	mov	#1,r1
	mov	#3,r2
	mov	#7,r3
	mov	r8,r9
	mov	r8,r10
	mov	r8,r11
	mov	r8,r12
	mov	r8,r13
! 1: BF back; R4-R7 in memory, a constant written to R4 inside the loop.
1:	add	r1,r0
	addc	r2,r3
	xor	r0,r2
	mov	#5,r4
	add	r4,r5
	shll	r1
	or	r2,r1
	sub	r3,r6
	cmp/hi	r1,r0
	add	r5,r7
	dt	r9
	bf	1b
! 2: BRA back, BT out; T written by DT, read by ADDC and the BT.
2:	add	r0,r1
	addc	r1,r4
	negc	r4,r5
	shlr	r2
	add	r2,r6
	dt	r10
	bt	3f
	bra	2b
	add	r6,r7
! 3: BT/S back whose slot writes R5 (in memory); T in memory: two uses.
3:	add	r1,r0
	xor	r0,r3
	add	r3,r4
	dt	r11
	bf/s	3b
	add	r4,r5
! 4: a floating-point form in the loop: built without stack homes.
	mov	#0,r14
	lds	r14,fpscr
4:	add	r1,r0
	fldi1	fr1
	fadd	fr1,fr2
	xor	r0,r3
	add	r3,r4
	dt	r12
	bf	4b
! 5: every general register in the loop.
5:	add	r0,r1
	add	r1,r2
	add	r2,r3
	add	r3,r4
	add	r4,r5
	add	r5,r6
	add	r6,r7
	add	r7,r14
	add	r14,r15
	add	r15,r0
	swap.w	r9,r9
	xtrct	r2,r9
	movt	r10
	add	r10,r11
	dt	r13
	bf	5b
! 6: loads and stores of RAM and of an on-chip register (through the page
! handlers: calls) with T in memory; host registers to spare.
	mov.l	buffer,r1
	mov.l	tcor0,r2
	mov	r8,r9
6:	mov.l	@r1+,r0
	add	r9,r0
	mov.l	r0,@(12,r1)
	mov.l	r0,@r2
	mov.l	@r2,r3
	mov.w	@r1,r0
	add	r3,r0
	mov.b	r0,@(3,r1)
	dt	r9
	bf/s	6b
	add	#4,r1
	sleep
	nop
	.align	2
buffer:	.long	0x8c010400
tcor0:	.long	0xffd80008
