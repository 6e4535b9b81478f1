! Double-precision forms (FPSCR.PR = 1, pair moves with SZ = 1) over
! records {a, b} of doubles, each stored high word first; the word at INPUT
! is the record count. Per record: FADD, FSUB, FMUL, FDIV (two words each),
! FCMP/EQ, FCMP/GT, FSQRT (two words), FTRC, FCNVDS and FLOAT of b's low
! word (two words).
	.include "common.inc"

	.macro	OUTD dr
	fmov	\dr,@r14
	add	#8,r14
	.endm

	PROLOGUE
	mov.l	@r8+,r9
	mov.l	9f,r0
	lds	r0,fpscr
	bra	1f
	nop
	.align	2
9:	.long	0x00180000
1:	fmov	@r8+,dr4
	fmov	@r8+,dr2
	fmov	dr4,dr6
	fadd	dr2,dr6
	OUTD	dr6
	fmov	dr4,dr6
	fsub	dr2,dr6
	OUTD	dr6
	fmov	dr4,dr6
	fmul	dr2,dr6
	OUTD	dr6
	fmov	dr4,dr6
	fdiv	dr2,dr6
	OUTD	dr6
	fcmp/eq	dr2,dr4
	movt	r7
	OUT	r7
	fcmp/gt	dr2,dr4
	movt	r7
	OUT	r7
	fmov	dr4,dr6
	fsqrt	dr6
	OUTD	dr6
	ftrc	dr4,fpul
	sts	fpul,r7
	OUT	r7
	fcnvds	dr4,fpul
	sts	fpul,r7
	OUT	r7
	flds	fr3,fpul
	float	fpul,dr6
	OUTD	dr6
	dt	r9
	bf	1b
	END_PROGRAM
