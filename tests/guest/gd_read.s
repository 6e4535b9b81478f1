! Reads four sectors of user data from FAD 45150 twice: by PIO into
! 0x8C020000 and by GD-DMA into 0x8C030000. Results at 0x8C00F000: done
! flag, PIO byte count, status after the PIO read, status after the DMA read.
	.text
	.global	start
start:
	mov.l	results_k, r8
	mov	#0, r0
	mov.l	r0, @(0,r8)
	mov.l	r0, @(4,r8)
	mov.l	altstat_k, r11
	mov.l	status_k, r12
	mov.l	data_k, r13
	mov.l	features_k, r9

	! PIO: features 0, then data phases until the drive drops DRQ.
	mov	#0, r4
	bsr	send_packet
	nop
	mov.l	pio_buf_k, r5
	mov	#0, r7
pio_phase:
	mov.b	@r11, r0
	tst	#0x80, r0
	bf	pio_phase
	mov.b	@r12, r0
	extu.b	r0, r0
	tst	#0x08, r0
	bt	pio_done
	mov	r9, r1
	add	#12, r1
	mov.b	@r1, r2
	extu.b	r2, r2
	add	#4, r1
	mov.b	@r1, r3
	extu.b	r3, r3
	shll8	r3
	or	r3, r2
	add	r2, r7
	shlr	r2
pio_word:
	mov.w	@r13, r1
	mov.w	r1, @r5
	add	#2, r5
	dt	r2
	bf	pio_word
	bra	pio_phase
	nop
pio_done:
	mov.l	r7, @(4,r8)
	mov.l	r0, @(8,r8)

	! GD-DMA: features 1, then the channel moves the data phase into RAM.
	mov	#1, r4
	bsr	send_packet
	nop
	mov.l	gdstar_k, r1
	mov.l	dma_dst_k, r0
	mov.l	r0, @r1
	mov.l	gdlen_k, r1
	mov.l	dma_len_k, r0
	mov.l	r0, @r1
	mov.l	gden_k, r1
	mov	#1, r0
	mov.l	r0, @r1
	mov.l	gdst_k, r1
	mov.l	r0, @r1
dma_wait:
	mov.l	@r1, r0
	tst	#1, r0
	bf	dma_wait
dma_complete:
	mov.b	@r11, r0
	tst	#0x80, r0
	bf	dma_complete
	mov.b	@r12, r0
	extu.b	r0, r0
	mov.l	r0, @(12,r8)
	mov	#1, r0
	mov.l	r0, @(0,r8)
done:
	bra	done
	nop

! PACKET with the features in r4 and a byte-count limit of 0x8000, then the
! six words of the CD_READ packet.
send_packet:
	mov.b	@r11, r0
	tst	#0x80, r0
	bf	send_packet
	mov.b	r4, @r9
	mov	r9, r1
	add	#12, r1
	mov	#0, r0
	mov.b	r0, @r1
	add	#4, r1
	mov	#0x80, r0
	mov.b	r0, @r1
	mov	#0xA0, r0
	mov.b	r0, @r12
wait_drq:
	mov.b	@r11, r0
	tst	#0x08, r0
	bt	wait_drq
	mova	packet, r0
	mov	r0, r3
	mov	#6, r2
packet_word:
	mov.w	@r3+, r1
	mov.w	r1, @r13
	dt	r2
	bf	packet_word
	rts
	nop

	.balign	4
packet:
	! CD_READ, user data, FAD 45150, 4 sectors
	.byte	0x30, 0x20, 0x00, 0xB0, 0x5E, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00
	.balign	4
results_k:	.long	0x8C00F000
altstat_k:	.long	0xA05F7018
status_k:	.long	0xA05F709C
data_k:		.long	0xA05F7080
features_k:	.long	0xA05F7084
pio_buf_k:	.long	0x8C020000
gdstar_k:	.long	0xA05F7404
gdlen_k:	.long	0xA05F7408
gden_k:		.long	0xA05F7414
gdst_k:		.long	0xA05F7418
dma_dst_k:	.long	0x0C030000
dma_len_k:	.long	8192
