! Benchmark loop of floating-point forms (never ends).
	mov	#0,r0
	lds	r0,fpscr
	fldi1	fr1
	fldi0	fr2
	mov.l	1f,r1
	bra	2f
	nop
	.align	2
1:	.long	0x8c100000
2:	fadd	fr1,fr2
	fmul	fr1,fr3
	fmac	fr0,fr1,fr4
	ftrv	xmtrx,fv8
	fipr	fv0,fv4
	fmov.s	fr2,@r1
	fmov.s	@r1,fr5
	fsqrt	fr6
	fcmp/gt	fr1,fr2
	ftrc	fr1,fpul
	bra	2b
	nop
