! Single-precision forms (FPSCR.PR = 0) over records {a, b, c} of singles;
! the word at INPUT is the record count, the records follow. Per record the
! results of FADD, FSUB, FMUL, FDIV, FCMP/EQ, FCMP/GT, FSQRT, FMAC, FTRC,
! FLOAT (of b's bits), FSRRA, FNEG, FABS and FCNVSD (two words) go out.
	.include "common.inc"

	.macro	OUTF fr
	fmov.s	\fr,@r14
	add	#4,r14
	.endm

	PROLOGUE
	mov.l	@r8+,r9
	mov	#0,r0
	lds	r0,fpscr
1:	fmov.s	@r8+,fr4
	fmov.s	@r8+,fr5
	fmov.s	@r8+,fr0
	fmov	fr4,fr6
	fadd	fr5,fr6
	OUTF	fr6
	fmov	fr4,fr6
	fsub	fr5,fr6
	OUTF	fr6
	fmov	fr4,fr6
	fmul	fr5,fr6
	OUTF	fr6
	fmov	fr4,fr6
	fdiv	fr5,fr6
	OUTF	fr6
	fcmp/eq	fr5,fr4
	movt	r7
	OUT	r7
	fcmp/gt	fr5,fr4
	movt	r7
	OUT	r7
	fmov	fr4,fr6
	fsqrt	fr6
	OUTF	fr6
	fmov	fr4,fr6
	fmac	fr0,fr5,fr6
	OUTF	fr6
	ftrc	fr4,fpul
	sts	fpul,r7
	OUT	r7
	flds	fr5,fpul
	float	fpul,fr6
	OUTF	fr6
	fmov	fr4,fr6
	fsrra	fr6
	OUTF	fr6
	fmov	fr4,fr6
	fneg	fr6
	OUTF	fr6
	fmov	fr4,fr6
	fabs	fr6
	OUTF	fr6
	flds	fr4,fpul
	fcnvsd	fpul,dr8
	OUTF	fr8
	OUTF	fr9
	dt	r9
	bf	1b
	END_PROGRAM
