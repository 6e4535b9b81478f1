! Benchmark: an endless integer loop (arithmetic, logic, shifts, compare and
! a conditional branch).
start:
	mov	#0,r0
	mov	#1,r1
	mov	#3,r2
1:	add	r1,r0
	xor	r0,r2
	shll	r1
	or	r2,r1
	addc	r0,r3
	shlr2	r2
	cmp/hi	r1,r0
	dt	r4
	sub	r2,r3
	bf	1b
	bra	1b
	nop
