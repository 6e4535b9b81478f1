! An endless loop over small blocks that leave by every kind of exit: BSR
! and BRA, RTS, JSR, JMP and BRAF, both ways of BT/S and BF/S, the
! fall-through after a far conditional branch, and a block that loops on
! itself. R6 mixes what ran; the loop runs R8 times, then sleeps.
start:	mov	#0,r0
	mov	#0,r1
	mov	#0,r6
loop:	bsr	sub_a
	add	#1,r1
	mov.l	sub_b_ptr,r2
	jsr	@r2
	mov	r1,r3
	tst	#1,r0
	bt/s	1f
	add	#1,r0
	add	r3,r6
1:	mov	#2,r5
	braf	r5
	nop
	add	#100,r6		! skipped by the BRAF
	mov	#3,r7
2:	dt	r7
	bf	2b
	tst	#2,r0
	bf/s	3f
	shll	r6
	add	#5,r6
3:	tst	#4,r0
	bt	far
	add	#1,r6
back:	dt	r8
	bt	done
	mov.l	loop_ptr,r2
	jmp	@r2
	xor	r0,r6
done:	sleep
	nop
sub_a:	add	r1,r6
	rts
	shlr	r6
sub_b:	xor	r3,r6
	rts
	nop
	.align	2
sub_b_ptr:	.long	sub_b
loop_ptr:	.long	loop
	.space	160
far:	add	#3,r6
	bra	back
	nop
