! ORG 0xa0000000
! Boot program of the cross-core test: integer, memory, branch and
! floating-point work mixed into checksums, printed in hexadecimal through
! SCIF, then SLEEP. Every SH-4 core must print the same text.
start:
	mov.l	scif_tx,r13
	mov.l	buffer,r8
	mov.l	seed,r1
	mov	#0,r0
	mov.l	rounds,r2
	mov	#0,r9
1:	xor	r1,r0		! integer mix
	add	r0,r1
	shll	r1
	rotcl	r0
	mov	r1,r3
	mov	#-5,r4
	shad	r4,r3
	subc	r3,r0
	mul.l	r0,r1
	sts	macl,r5
	dmuls.l	r5,r0
	sts	mach,r6
	add	r6,r0
	cmp/gt	r0,r1
	bt	2f
	add	#7,r0
2:	mov.l	r0,@r8		! memory: store, reload in other sizes
	mov.w	@r8,r3
	mov.b	@(1,r8),r0
	add	r3,r0
	mov.l	@r8+,r3
	add	r3,r0
	mov.l	r0,@-r8
	div0s	r1,r0		! a divide step
	div1	r2,r3
	movt	r4
	add	r4,r9
	lds	r1,fpul		! floating point
	float	fpul,fr0
	fadd	fr0,fr1
	fmul	fr0,fr0
	fcmp/gt	fr0,fr1
	movt	r4
	add	r4,r9
	dt	r2
	bf/s	1b
	add	r0,r9
	! print r0, r1, r9 and the bits of FR1
	bsr	hex
	mov	r0,r10
	bsr	hex
	mov	r1,r10
	bsr	hex
	mov	r9,r10
	flds	fr1,fpul
	sts	fpul,r10
	bsr	hex
	nop
	mov	#10,r0
	mov.b	r0,@r13
	sleep
	nop

! Prints r10 as eight hexadecimal digits and a space (r0, r3, r11, r12
! are scratch).
hex:	mov	#8,r11
3:	mov	#4,r12
4:	rotl	r10
	dt	r12
	bf	4b
	mov	r10,r12
	mov	#15,r3
	and	r3,r12
	mova	digits,r0
	mov.b	@(r0,r12),r3
	mov.b	r3,@r13
	dt	r11
	bf	3b
	mov	#32,r3
	rts
	mov.b	r3,@r13

	.align	2
scif_tx:	.long	0xffe8000c
buffer:		.long	0x8c100000
seed:		.long	0x12345679
rounds:		.long	3000
digits:		.ascii	"0123456789abcdef"
