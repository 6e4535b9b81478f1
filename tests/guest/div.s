! Step division: the manual's unsigned 64/32 and signed 32/32 routines over
! tables of operands, and single DIV1 steps from given Q, M and T.
! Input: nU, {hi, lo, d} x nU; nS, {a, d} x nS; nD, {rn, rm, sr} x nD.
	.include "common.inc"

start:
	PROLOGUE
	mov.l	@r8+,r9
1:	mov.l	@r8+,r1
	mov.l	@r8+,r2
	mov.l	@r8+,r0
	! R1:R2 / R0 -> R2 (R1 < R0)
	div0u
	.rept	32
	rotcl	r2
	div1	r0,r1
	.endr
	rotcl	r2
	OUT	r2
	dt	r9
	bf	1b

	mov.l	@r8+,r9
2:	mov.l	@r8+,r1
	mov.l	@r8+,r0
	! R1 / R0 -> R1, signed
	mov	r1,r2
	rotcl	r2
	subc	r2,r2
	xor	r3,r3
	subc	r3,r1
	div0s	r0,r2
	.rept	32
	rotcl	r1
	div1	r0,r2
	.endr
	rotcl	r1
	addc	r3,r1
	OUT	r1
	dt	r9
	bf	2b

	mov.l	@r8+,r9
3:	mov.l	@r8+,r1
	mov.l	@r8+,r2
	mov.l	@r8+,r5
	mov	r1,r3
	ldc	r5,sr
	div1	r2,r3
	stc	sr,r7
	OUT	r3
	OUT	r7
	mov	r1,r3
	ldc	r5,sr
	div1	r3,r3
	stc	sr,r7
	OUT	r3
	OUT	r7
	dt	r9
	bf	3b
	END_PROGRAM
	nop
