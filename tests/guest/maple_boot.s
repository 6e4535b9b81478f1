! ORG 0xa0000000
! Boot program for the Maple bus: copies a descriptor list into RAM, starts
! one Maple DMA run through SB_MDST and prints chosen reply words through the
! serial port, one hexadecimal word a line, then the Maple-end interrupt bit
! and "END". Frames: device information and condition of port A's main unit,
! memory-card block 5 read, written and read again, LCD and clock writes, a
! clock read and a frame to the empty port B.
	.include	"maple.inc"
	.text
	.global	start
start:
	mov.l	sr_k, r0
	ldc	r0, sr
	MAPLE_RUN
	mov.l	scftdr_k, r5
	mov.l	dump_k, r9
	mov.l	dump_count_k, r10
print:
	mov.l	@r9+, r1
	mov.l	@r1, r4
	bsr	hex
	nop
	dt	r10
	bf	print
	mov.l	istnrm_k, r1
	mov.l	@r1, r4
	mov.l	bit12_k, r0
	and	r0, r4
	bsr	hex
	nop
	mov	#69, r0
	mov.b	r0, @r5
	mov	#78, r0
	mov.b	r0, @r5
	mov	#68, r0
	mov.b	r0, @r5
	mov	#10, r0
	mov.b	r0, @r5
idle:
	sleep
	bra	idle
	nop

! r4 as 8 lowercase hexadecimal digits and a line feed to SCFTDR2 at r5.
hex:
	mov	#8, r2
digit:
	rotl	r4
	rotl	r4
	rotl	r4
	rotl	r4
	mov	r4, r0
	and	#15, r0
	mov	#10, r3
	cmp/ge	r3, r0
	bf	decimal
	add	#39, r0
decimal:
	add	#48, r0
	mov.b	r0, @r5
	dt	r2
	bf	digit
	mov	#10, r0
	mov.b	r0, @r5
	rts
	nop

	.balign	4
sr_k:		.long	0x700000F0
istnrm_k:	.long	0xA05F6900
bit12_k:	.long	0x00001000
scftdr_k:	.long	0xFFE8000C
dump_k:		.long	dump
dump_count_k:	.long	(dump_end - dump) / 4

! Descriptors: instruction (port << 16 | length, bit 31 last), receive
! address, frame header (command | recipient << 8 | sender << 16 | length << 24), data.
	.balign	4
list:
	.long	0x00000000, 0x0C011000, 0x00002001
	.long	0x00000001, 0x0C011100, 0x01002009, 0x01000000
	.long	0x00000002, 0x0C011200, 0x0200010B, 0x02000000, 0x05000000
	.long	0x00000022, 0x0C011500, 0x2200010C, 0x02000000, 0x05000000
	.set	i, 0
	.rept	32
	.long	0xC0DE0000 + i
	.set	i, i + 1
	.endr
	.long	0x00000002, 0x0C011600, 0x0200010B, 0x02000000, 0x05000000
	.long	0x00000032, 0x0C011900, 0x3200010C, 0x04000000, 0x00000000
	.rept	48
	.long	0x55AA55AA
	.endr
	.long	0x00000004, 0x0C011A00, 0x0400010C, 0x08000000, 0x00000000, 0x0C0307D0, 0x02391E11
	.long	0x00000002, 0x0C011B00, 0x0200010B, 0x08000000, 0x00000000
	.long	0x80010000, 0x0C011C00, 0x00006001
list_end:

! Reply words to print.
	.balign	4
dump:
	.long	0xAC011000, 0xAC011004
	.long	0xAC011100, 0xAC011104, 0xAC011108, 0xAC01110C
	.long	0xAC011200, 0xAC01120C, 0xAC011288
	.long	0xAC011500
	.long	0xAC011600, 0xAC01160C, 0xAC011688
	.long	0xAC011900, 0xAC011A00
	.long	0xAC011B00, 0xAC011B08, 0xAC011B0C
	.long	0xAC011C00
dump_end:
