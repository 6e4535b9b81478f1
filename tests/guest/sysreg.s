! Control and system register moves: each LDC/LDS form followed by its
! STC/STS form, register and memory variants, bank registers and the flag
! instructions. Values come from the input table (r8).
	.include "common.inc"

	.macro	REG x
	mov.l	@r8+,r1
	ldc	r1,\x
	stc	\x,r2
	OUT	r2
	mov.l	@r8+,r1
	mov.l	r1,@-r15
	ldc.l	@r15+,\x
	stc.l	\x,@-r15
	mov.l	@r15+,r2
	OUT	r2
	OUT	r15
	.endm

	.macro	SREG x
	mov.l	@r8+,r1
	lds	r1,\x
	sts	\x,r2
	OUT	r2
	mov.l	@r8+,r1
	mov.l	r1,@-r15
	lds.l	@r15+,\x
	sts.l	\x,@-r15
	mov.l	@r15+,r2
	OUT	r2
	OUT	r15
	.endm

start:
	PROLOGUE
	mov.l	stack,r15
	REG	gbr
	REG	vbr
	REG	ssr
	REG	spc
	REG	dbr
	REG	r3_bank
	SREG	mach
	SREG	macl
	SREG	pr
	SREG	fpul
	stc	sgr,r2
	OUT	r2
	stc.l	sgr,@-r15
	mov.l	@r15+,r2
	OUT	r2
	! LDS FPSCR / STS FPSCR (FR unchanged), STC SR
	mov.l	fpscr_val,r1
	lds	r1,fpscr
	sts	fpscr,r2
	OUT	r2
	stc	sr,r2
	OUT	r2
	! LDC.L @R15+,SR increments R15.
	stc.l	sr,@-r15
	ldc.l	@r15+,sr
	OUT	r15
	! Flags.
	sets
	stc	sr,r2
	OUT	r2
	clrs
	sett
	stc	sr,r2
	OUT	r2
	clrt
	lds	r1,mach
	lds	r1,macl
	clrmac
	sts	mach,r2
	OUT	r2
	sts	macl,r2
	OUT	r2
	! Cache instructions on RAM change nothing.
	mov.l	stack,r3
	pref	@r3
	ocbi	@r3
	ocbp	@r3
	ocbwb	@r3
	OUT	r3
	END_PROGRAM
	nop
	.align	2
stack:		.long	0x8c0f0000
fpscr_val:	.long	0x00040001
