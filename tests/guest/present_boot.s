! ORG 0xa0000000
! Boot program for the picture: a 640 x 480 RGB 565 frame buffer at video
! memory 0x200000 in four coloured quarters (red, green / blue, white),
! shown from FB_R_SOF1; then one Maple DMA run that writes the memory
! card's LCD (the left half of its top 16 rows dark) and sets its beeper
! (period 200, on-time 100: 10 kHz). Prints "OK" and sleeps.
	.include	"maple.inc"
	.text
	.global	start
start:
	mov.l	sr_k, r0
	ldc	r0, sr
	! Frame buffer: r1 = pointer, r2 = row, r3 = pair of pixels in a row.
	mov.l	vram_k, r1
	mov	#0, r2
row:
	mov.l	top_left_k, r4
	mov.l	top_right_k, r5
	mov.l	rows_half_k, r0
	cmp/ge	r0, r2
	bf	colours
	mov.l	bottom_left_k, r4
	mov.l	bottom_right_k, r5
colours:
	mov	#0, r3
pair:
	mov	#80, r0
	shll	r0
	cmp/ge	r0, r3
	bt	right
	mov.l	r4, @r1
	bra	next
	nop
right:
	mov.l	r5, @r1
next:
	add	#4, r1
	add	#1, r3
	mov.l	pairs_k, r0
	cmp/ge	r0, r3
	bf	pair
	add	#1, r2
	mov.l	rows_k, r0
	cmp/ge	r0, r2
	bf	row

	! Display registers: start address, size (x field 319, y field 479,
	! modulus 1), colour mode 565 with the display on, picture enabled.
	mov.l	fb_r_sof1_k, r1
	mov.l	sof1_k, r0
	mov.l	r0, @r1
	mov.l	fb_r_size_k, r1
	mov.l	size_k, r0
	mov.l	r0, @r1
	! 555 first, then 565: the second change leaves the picture to come
	! from video memory until the first render.
	mov.l	fb_r_ctrl_k, r1
	mov	#1, r0
	mov.l	r0, @r1
	mov	#5, r0
	mov.l	r0, @r1
	mov.l	spg_control_k, r1
	mov.l	spg_k, r0
	mov.l	r0, @r1

	! Maple: the descriptor list, run once.
	MAPLE_RUN
	mov.l	scftdr_k, r5
	mov	#79, r0
	mov.b	r0, @r5
	mov	#75, r0
	mov.b	r0, @r5
	mov	#10, r0
	mov.b	r0, @r5
idle:
	sleep
	bra	idle
	nop

	.balign	4
sr_k:		.long	0x700000F0
vram_k:		.long	0xA5200000
rows_k:		.long	480
rows_half_k:	.long	240
pairs_k:	.long	320
top_left_k:	.long	0xF800F800
top_right_k:	.long	0x07E007E0
bottom_left_k:	.long	0x001F001F
bottom_right_k:	.long	0xFFFFFFFF
fb_r_sof1_k:	.long	0xA05F8050
sof1_k:		.long	0x00200000
fb_r_size_k:	.long	0xA05F805C
size_k:		.long	(1 << 20) | (479 << 10) | 319
fb_r_ctrl_k:	.long	0xA05F8044
spg_control_k:	.long	0xA05F80D0
spg_k:		.long	0x00000100
scftdr_k:	.long	0xFFE8000C

! Descriptors: instruction (port << 16 | length, bit 31 last), receive
! address, frame header (command | recipient << 8 | sender << 16 | length << 24), data.
	.balign	4
list:
	! Block write of the LCD (function 4), location 0: 48 words of bitmap.
	! The bitmap is stored from its end: the last 96 bytes are rows 0-15,
	! six bytes a row from the right-hand group of 8 pixels down to the left.
	.long	0x00000032, 0x0C011000, 0x3200010C, 0x04000000, 0x00000000
	.rept	24
	.long	0x00000000
	.endr
	.rept	8
	.long	0xFF000000, 0x0000FFFF, 0xFFFFFF00
	.endr
	! Condition of the clock (function 8): the beeper word.
	.long	0x80000002, 0x0C011100, 0x0200010E, 0x08000000, 0x000064C8
list_end:
