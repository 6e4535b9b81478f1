! Benchmark loop of loads and stores through a TLB-mapped U0 page (the
! bench loads the entry and sets MMUCR.AT; never ends).
	mov.l	1f,r1
	bra	2f
	nop
	.align	2
1:	.long	0x00100000
2:	mov.l	@r1,r0
	mov.l	r0,@(4,r1)
	mov.l	@(8,r1),r2
	add	#1,r2
	mov.l	r2,@(8,r1)
	bra	2b
	nop
