! FSCA over a list of angles, then FIPR and FTRV with XMTRX loaded through
! the other bank (FRCHG), pair moves between the banks (FSCHG), a single
! move to an odd register, a pre-decrement pair store and FLDI0/FLDI1.
! Input: angle count, angles, XMTRX (XF0-XF15), FV0, FV4, FV8, a pair, a
! single.
	.include "common.inc"

	.macro	OUTF fr
	fmov.s	\fr,@r14
	add	#4,r14
	.endm

	PROLOGUE
	mov	#0,r0
	lds	r0,fpscr
	mov.l	@r8+,r9
1:	mov.l	@r8+,r0
	lds	r0,fpul
	fsca	fpul,dr4
	OUTF	fr4
	OUTF	fr5
	dt	r9
	bf	1b
	frchg
	.irp	n,0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15
	fmov.s	@r8+,fr\n
	.endr
	frchg
	.irp	n,0,1,2,3,4,5,6,7,8,9,10,11
	fmov.s	@r8+,fr\n
	.endr
	fipr	fv4,fv0
	ftrv	xmtrx,fv8
	.irp	n,0,1,2,3,8,9,10,11
	OUTF	fr\n
	.endr
	fschg
	fmov	@r8+,dr0
	fmov	dr0,xd4
	fschg
	frchg
	OUTF	fr4
	OUTF	fr5
	frchg
	fmov.s	@r8+,fr7
	OUTF	fr7
	OUTF	fr6
	fschg
	mov	r14,r1
	add	#8,r1
	fmov	dr0,@-r1
	add	#8,r14
	fschg
	mov	r1,r7
	OUT	r7
	fldi0	fr2
	fldi1	fr3
	OUTF	fr2
	OUTF	fr3
	END_PROGRAM
