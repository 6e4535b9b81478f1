! ORG 0xa0000000
! Boot program: copies the sound program placed at 0x10000 of the boot ROM
! into wave RAM, releases the ARM7 from reset (ARMRST 0), reports "arm" on
! the serial port and sleeps while the ARM7 plays.
	mov.l	src,r1
	mov.l	dst,r2
	mov.w	words,r3
1:	mov.l	@r1+,r0
	mov.l	r0,@r2
	add	#4,r2
	dt	r3
	bf	1b
	mov.l	armrst,r1
	mov	#0,r0
	mov.l	r0,@r1

	mov.l	scif,r1
	mova	msg,r0
	mov	r0,r2
	mov	#4,r3
3:	mov.b	@r2+,r0
	mov.b	r0,@r1
	dt	r3
	bf	3b
4:	sleep
	bra	4b
	nop

	.align	2
src:	.long	0xa0010000
dst:	.long	0xa0800000
armrst:	.long	0xa0702c00
scif:	.long	0xffe8000c
words:	.word	256
	.align	2
msg:	.ascii	"arm\n"
