! Integer arithmetic, logic, compare and shift forms over a table of
! records {a, b, t}: each form runs with Rn = a, Rm = b and T = t, and its
! result register and T (or SR for the division steps) are written out.
	.include "common.inc"

	.macro	BIN op
	mov	r1,r3
	SETT_FROM r5
	\op	r2,r3
	movt	r7
	OUT	r3
	OUT	r7
	.endm

	.macro	BINSR op
	mov	r1,r3
	SETT_FROM r5
	\op	r2,r3
	stc	sr,r7
	OUT	r3
	OUT	r7
	.endm

	.macro	UN op
	mov	r1,r3
	SETT_FROM r5
	\op	r3
	movt	r7
	OUT	r3
	OUT	r7
	.endm

! R0 forms with an immediate.
	.macro	IMM0 op, imm
	mov	r1,r0
	SETT_FROM r5
	\op	#\imm,r0
	movt	r7
	OUT	r0
	OUT	r7
	.endm

! Multiplies: MACH := b, MACL := a first, so that untouched halves show.
	.macro	MUL op
	mov	r1,r3
	lds	r2,mach
	lds	r1,macl
	\op	r2,r3
	sts	mach,r3
	sts	macl,r7
	OUT	r3
	OUT	r7
	.endm

start:
	PROLOGUE
	mov.l	@r8+,r9
next:
	mov.l	@r8+,r1
	mov.l	@r8+,r2
	mov.l	@r8+,r5
	BIN	add
	BIN	addc
	BIN	addv
	BIN	sub
	BIN	subc
	BIN	subv
	BIN	neg
	BIN	negc
	BIN	and
	BIN	or
	BIN	xor
	BIN	not
	BIN	tst
	BIN	cmp/eq
	BIN	cmp/hs
	BIN	cmp/ge
	BIN	cmp/hi
	BIN	cmp/gt
	BIN	cmp/str
	BIN	shad
	BIN	shld
	BIN	xtrct
	BIN	swap.b
	BIN	swap.w
	BIN	exts.b
	BIN	exts.w
	BIN	extu.b
	BIN	extu.w
	BIN	mov
	BINSR	div0s
	UN	shll
	UN	shal
	UN	shlr
	UN	shar
	UN	rotl
	UN	rotr
	UN	rotcl
	UN	rotcr
	UN	shll2
	UN	shll8
	UN	shll16
	UN	shlr2
	UN	shlr8
	UN	shlr16
	UN	dt
	UN	cmp/pz
	UN	cmp/pl
	UN	movt
	IMM0	add, 127
	IMM0	add, -128
	IMM0	cmp/eq, -1
	IMM0	cmp/eq, 127
	IMM0	and, 0xa5
	IMM0	or, 0x81
	IMM0	xor, 0xff
	IMM0	tst, 0x80
	IMM0	mov, -2
	MUL	mul.l
	MUL	muls.w
	MUL	mulu.w
	MUL	dmuls.l
	MUL	dmulu.l
	dt	r9
	bt	done
	bra	next
	nop
done:
	END_PROGRAM
	nop
