! Draws a 320 x 240 RGB565 picture into video memory through the 32-bit
! path at 0x05200000, then points the display at it: FB_R_SOF1, FB_R_SIZE
! (160 32-bit words a line, 240 lines), SPG_CONTROL with the display on and
! FB_R_CTRL enabled in 565 mode. Pixel (x, y) is (x & 31) << 11 |
! (y & 63) << 5 | ((x >> 3) & 31).
	.text
	.global	start
start:
	mov.l	fb_k, r1
	mov	#0, r2
yloop:
	mov	#0, r3
xloop:
	mov	r3, r0
	and	#31, r0
	shll8	r0
	shll2	r0
	shll	r0
	mov	r2, r4
	mov	#63, r5
	and	r5, r4
	shll2	r4
	shll2	r4
	shll	r4
	or	r4, r0
	mov	r3, r4
	shlr2	r4
	shlr	r4
	mov	#31, r5
	and	r5, r4
	or	r4, r0
	mov.w	r0, @r1
	add	#2, r1
	add	#1, r3
	mov.w	width_k, r5
	cmp/hs	r5, r3
	bf	xloop
	add	#1, r2
	mov.w	height_k, r5
	cmp/hs	r5, r2
	bf	yloop
	mov.l	sof1_k, r1
	mov.l	sof1_v, r0
	mov.l	r0, @r1
	mov.l	size_k, r1
	mov.l	size_v, r0
	mov.l	r0, @r1
	mov.l	spg_k, r1
	mov.l	spg_v, r0
	mov.l	r0, @r1
	mov.l	ctrl_k, r1
	mov	#5, r0
	mov.l	r0, @r1
	sleep
	nop
	.align	2
width_k:	.word	320
height_k:	.word	240
	.align	2
fb_k:	.long	0xa5200000
sof1_k:	.long	0xa05f8050
sof1_v:	.long	0x00200000
size_k:	.long	0xa05f805c
size_v:	.long	(239 << 10) | 159
spg_k:	.long	0xa05f80d0
spg_v:	.long	0x00000100
ctrl_k:	.long	0xa05f8044
