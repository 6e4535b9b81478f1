! Benchmark: an endless loop over several blocks: calls of two subroutines
! (BSR, RTS), a conditional branch that picks one of two paths, and a BRA
! back to the top. Every block ends in a branch to another block.
start:
	mov	#0,r0
	mov	#0,r1
	mov	#5,r2
	mov	#0,r3
loop:	bsr	add3
	add	#1,r0
	mov	r0,r4
	shlr	r4
	bt	odd
	add	r4,r1
	bsr	mix
	xor	r1,r2
	bra	loop
	nop
odd:	sub	r4,r1
	bsr	mix
	add	r1,r2
	bra	loop
	nop
add3:	add	r0,r3
	shll2	r3
	rts
	add	#3,r3
mix:	mov	r2,r5
	shlr2	r5
	xor	r5,r3
	rts
	add	r3,r1
