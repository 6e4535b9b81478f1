! Benchmark: an endless loop of RAM loads and stores over a 4 KB buffer.
start:
	mov.l	buf,r8
1:	mov	r8,r1
	mov	#64,r9
2:	mov.l	@r1+,r0
	add	#1,r0
	mov.l	r0,@(12,r1)
	mov.w	@r1,r0
	mov.b	r0,@(3,r1)
	dt	r9
	bf/s	2b
	add	#12,r1
	bra	1b
	nop
	.align	2
buf:	.long	0x8c100000
