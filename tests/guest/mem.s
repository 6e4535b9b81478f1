! Every integer data-transfer form once, on a byte pattern the test writes
! at INPUT (r8); stores go to INPUT + 0x100 onwards (r10).
	.include "common.inc"

start:
	PROLOGUE
	! Register-indirect and post-increment loads.
	mov.b	@r8,r0
	OUT	r0
	mov.w	@r8,r0
	OUT	r0
	mov.l	@r8,r0
	OUT	r0
	mov	r8,r1
	mov.b	@r1+,r0
	OUT	r0
	OUT	r1
	mov	r8,r1
	mov.w	@r1+,r0
	OUT	r0
	OUT	r1
	mov	r8,r1
	mov.l	@r1+,r0
	OUT	r0
	OUT	r1
	mov	r8,r1
	mov.l	@r1+,r1
	OUT	r1
	! Indexed, displacement and GBR loads.
	mov	#5,r0
	mov.b	@(r0,r8),r2
	OUT	r2
	mov	#6,r0
	mov.w	@(r0,r8),r2
	OUT	r2
	mov	#8,r0
	mov.l	@(r0,r8),r2
	OUT	r2
	mov.l	@(12,r8),r2
	OUT	r2
	mov.b	@(3,r8),r0
	OUT	r0
	mov.w	@(6,r8),r0
	OUT	r0
	ldc	r8,gbr
	mov.b	@(9,gbr),r0
	OUT	r0
	mov.w	@(10,gbr),r0
	OUT	r0
	mov.l	@(16,gbr),r0
	OUT	r0
	! PC-relative literals and MOVA.
	mov.w	lit_w,r2
	OUT	r2
	mov.l	lit_l,r2
	OUT	r2
	mova	lit_l,r0
	OUT	r0
	bra	1f
	mov.l	lit_l2,r3	! literal load in a delay slot
1:	OUT	r3

	! Stores: r10 = INPUT + 0x100.
	mov	r8,r10
	mov	#1,r0
	shll8	r0
	add	r0,r10
	mov.l	lit_l,r1	! 0x11223344
	mov.b	r1,@r10
	mov	r10,r11
	add	#4,r11
	mov.w	r1,@r11
	add	#4,r11
	mov.l	r1,@r11
	mov	r10,r11
	add	#0x14,r11
	mov.b	r1,@-r11	! 0x113
	OUT	r11
	add	#-1,r11		! 0x112
	mov.w	r1,@-r11	! 0x110
	OUT	r11
	add	#0x10,r11	! 0x120
	mov.l	r1,@-r11	! 0x11c
	OUT	r11
	mov	#0x24,r0
	mov.b	r1,@(r0,r10)	! 0x124
	mov	#0x26,r0
	mov.w	r1,@(r0,r10)	! 0x126
	mov	#0x28,r0
	mov.l	r1,@(r0,r10)	! 0x128
	mov.l	r1,@(0x2c,r10)	! 0x12c
	mov	r1,r0
	mov.b	r0,@(15,r10)	! 0x10f
	mov.w	r0,@(0x1a,r10)	! 0x11a
	ldc	r10,gbr
	mov.b	r0,@(0x30,gbr)	! 0x130
	mov.w	r0,@(0x32,gbr)	! 0x132
	mov.l	r0,@(0x34,gbr)	! 0x134
	! MOV.L R1,@-R1 stores the decremented R1.
	mov	r10,r1
	add	#0x3c,r1
	mov.l	r1,@-r1		! 0x138 := 0x138's address
	OUT	r1
	! MOVCA.L behaves as MOV.L R0,@Rn.
	mov	r10,r2
	add	#0x40,r2
	mov.l	lit_l2,r0
	movca.l	r0,@r2		! 0x140
	! Byte read-modify-write at GBR + R0.
	mov	#0x50,r0
	mov.l	lit_ff,r3
	mov.l	r3,@(r0,r10)	! 0x150..0x153 = 0xff
	and.b	#0x0f,@(r0,gbr)	! 0x150 = 0x0f
	mov	#0x51,r0
	xor.b	#0x3c,@(r0,gbr)	! 0x151 = 0xc3
	mov	#0x52,r0
	mov	#0,r3
	mov.b	r3,@(r0,r10)
	or.b	#0x81,@(r0,gbr)	! 0x152 = 0x81
	mov	#0x50,r0
	tst.b	#0xf0,@(r0,gbr)	! 0x0f & 0xf0 = 0: T = 1
	movt	r3
	OUT	r3
	tst.b	#0x01,@(r0,gbr)	! T = 0
	movt	r3
	OUT	r3
	! TAS.B on 0x00 sets T and leaves 0x80; on 0x81 clears T.
	mov	r10,r2
	add	#0x54,r2
	mov	#0,r3
	mov.b	r3,@r2
	tas.b	@r2		! 0x154 = 0x80
	movt	r3
	OUT	r3
	mov	r10,r2
	add	#0x52,r2
	tas.b	@r2		! 0x152 stays 0x81
	movt	r3
	OUT	r3
	END_PROGRAM
	nop

	.align	2
lit_l:	.long	0x11223344
lit_l2:	.long	0xcafef00d
lit_ff:	.long	0xffffffff
lit_w:	.word	0x8765
	.word	0
