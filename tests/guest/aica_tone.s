! ORG 0xa0000000
! Boot program: one period of a square wave (100 PCM16 samples of +8000 and
! -8000) in wave RAM, channel 0 looping it at pitch 1 (441 Hz) at full level,
! key-on, then "tone" on the serial port and sleep.
	mov.l	wave,r1
	mov.w	high,r4
	mov	#50,r3
1:	mov.w	r4,@r1
	add	#2,r1
	dt	r3
	bf	1b
	neg	r4,r4
	mov	#50,r3
2:	mov.w	r4,@r1
	add	#2,r1
	dt	r3
	bf	2b

	mov.l	regs,r1
	mov.w	sa,r0
	mov.l	r0,@(4,r1)	! SA 0x1000
	mov	#0,r0
	mov.l	r0,@(8,r1)	! LSA 0
	mov	#100,r0
	mov.l	r0,@(12,r1)	! LEA 100
	mov	#31,r0
	mov.l	r0,@(16,r1)	! AR 31: no attack; decay rates 0 hold the level
	mov.w	r14v,r0
	mov.l	r0,@(20,r1)	! KRS 15, RR 31
	mov	#0,r0
	mov.l	r0,@(24,r1)	! OCT 0, FNS 0
	mov.l	r0,@(40,r1)	! TL 0
	mov.w	r24v,r0
	mov.l	r0,@(36,r1)	! DISDL 15, centre
	mov.l	mvol,r2
	mov	#15,r0
	mov.l	r0,@r2		! MVOL 15
	mov.w	key,r0
	mov.l	r0,@r1		! KYONEX, KYONB, LPCTL, PCM16

	mov.l	scif,r1
	mova	msg,r0
	mov	r0,r2
	mov	#5,r3
3:	mov.b	@r2+,r0
	mov.b	r0,@r1
	dt	r3
	bf	3b
4:	sleep
	bra	4b
	nop

	.align	2
wave:	.long	0xa0801000
regs:	.long	0xa0700000
mvol:	.long	0xa0702800
scif:	.long	0xffe8000c
high:	.word	8000
sa:	.word	0x1000
r14v:	.word	0x3c1f
r24v:	.word	0x0f00
key:	.word	0xc200
	.align	2
msg:	.ascii	"tone\n"
