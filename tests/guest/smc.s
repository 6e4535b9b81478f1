! Self-modifying code: a routine that already ran is rewritten by a word
! store, by a longword store and by a store-queue burst, and every call
! after a rewrite runs the new instructions. r0 collects what ran.
	.include "common.inc"

start:
	PROLOGUE
	mov	#0,r0
	mov.l	routine_addr,r2
	bsr	routine
	nop
	OUT	r0		! 1: ADD #1
	mov.w	add2,r1
	mov.w	r1,@r2		! the first instruction becomes ADD #2
	bsr	routine
	nop
	OUT	r0		! 3
	mov.l	add16_add32,r1
	mov.l	r1,@r2		! ADD #16 and ADD #32 over the first two words
	bsr	routine
	nop
	OUT	r0		! 3 + 16 + 32 = 51
	! Store-queue burst: QACR0 selects area 3, SQ0 gets 32 bytes of new
	! code (ADD #64, RTS, NOP, ...), PREF sends them over the routine.
	mov.l	qacr0,r3
	mov	#0x0c,r4
	mov.l	r4,@r3
	mov.l	sq_base,r3
	mov.l	routine_offset,r4
	or	r4,r3		! the store-queue address of the routine's line
	mova	new_code,r0
	mov	r0,r5
	mov	#8,r6
1:	mov.l	@r5+,r7
	mov.l	r7,@r3
	dt	r6
	bf/s	1b
	add	#4,r3
	add	#-32,r3
	pref	@r3
	mov.l	sum_addr,r1
	mov.l	@r1,r0
	bsr	routine
	nop
	OUT	r0		! 51 + 64 = 115
	END_PROGRAM
	nop

	.align	2
routine_addr:	.long	routine
routine_offset:	.long	routine - 0x8c000000
qacr0:		.long	0xff000038
sq_base:	.long	0xe0000000
sum_addr:	.long	sum
add16_add32:	.word	0x7010, 0x7020
add2:		.word	0x7002
	.align	2
sum:		.long	51
	.align	2
new_code:
	add	#64,r0
	rts
	nop
	nop
	nop
	nop
	nop
	nop
	nop
	nop
	nop
	nop
	nop
	nop
	nop
	nop

	.align	5
routine:
	add	#1,r0
	nop
	rts
	nop
	nop
	nop
	nop
	nop
	nop
	nop
	nop
	nop
	nop
	nop
	nop
	nop
