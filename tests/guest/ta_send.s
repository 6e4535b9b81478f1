! Sends a parameter stream to the Tile Accelerator and waits for its
! list-end interrupts (routed to level 6, IRL 9).
! Input: mode (0 single 32-bit FIFO stores, 1 store-queue bursts, 2 SH-4
! DMAC channel 2 through HOLLY channel-2 DMA), stream length in words (a
! multiple of 8), the SB_ISTNRM bits to wait for, the stream's address.
! Output: the bits the handler acknowledged, interrupts taken, done flag.
	.include "common.inc"
	.text
	.global	start
start:
	PROLOGUE
	mov.l	vbr_base_k, r0
	ldc	r0, vbr
	mov	#0, r0
	mov.l	r0, @r14
	mov.l	r0, @(4,r14)
	mov.l	r0, @(8,r14)
	! A new list: object lists, ISP base, 640 x 480 tile clip, all lists on.
	mov.l	ta_ol_base_k, r1
	mov.l	ol_base_v, r0
	mov.l	r0, @r1
	mov.l	ta_isp_base_k, r1
	mov.l	isp_base_v, r0
	mov.l	r0, @r1
	mov.l	ta_glob_tile_clip_k, r1
	mov.l	tile_clip_v, r0
	mov.l	r0, @r1
	mov.l	ta_alloc_ctrl_k, r1
	mov.l	alloc_ctrl_v, r0
	mov.l	r0, @r1
	mov.l	ta_list_init_k, r1
	mov.l	list_init_v, r0
	mov.l	r0, @r1
	mov.l	iml6nrm_k, r1
	mov.l	irq_mask_v, r0
	mov.l	r0, @r1
	! Privileged, register bank 0, interrupts unblocked, IMASK 0.
	mov.l	sr_k, r0
	ldc	r0, sr
	mov.l	@(4,r8), r4
	mov.l	@(12,r8), r5
	mov.l	@r8, r0
	cmp/eq	#0, r0
	bt	fifo
	cmp/eq	#1, r0
	bt	sq
	bra	dma
	nop

fifo:
	mov.l	ta_fifo_k, r2
1:	mov.l	@r5+, r0
	mov.l	r0, @r2
	dt	r4
	bf	1b
	bra	wait
	nop

sq:
	! QACR0 sends store queue 0 to area 4, the Tile Accelerator's FIFO.
	mov.l	qacr0_k, r1
	mov	#0x10, r0
	mov.l	r0, @r1
	mov.l	sq_base_k, r2
	shlr2	r4
	shlr	r4
1:	mov.l	@r5+, r0
	mov.l	r0, @r2
	mov.l	@r5+, r0
	mov.l	r0, @(4,r2)
	mov.l	@r5+, r0
	mov.l	r0, @(8,r2)
	mov.l	@r5+, r0
	mov.l	r0, @(12,r2)
	mov.l	@r5+, r0
	mov.l	r0, @(16,r2)
	mov.l	@r5+, r0
	mov.l	r0, @(20,r2)
	mov.l	@r5+, r0
	mov.l	r0, @(24,r2)
	mov.l	@r5+, r0
	mov.l	r0, @(28,r2)
	pref	@r2
	dt	r4
	bf	1b
	bra	wait
	nop

dma:
	! DMAC channel 2: 32-byte units from the stream, external request.
	mov.l	dmaor_k, r1
	mov.l	dmaor_v, r0
	mov.l	r0, @r1
	mov.l	sar2_k, r1
	mov.l	r5, @r1
	mov	r4, r0
	shlr2	r0
	shlr	r0
	mov.l	dmatcr2_k, r1
	mov.l	r0, @r1
	mov.l	chcr2_k, r1
	mov.l	chcr2_v, r0
	mov.l	r0, @r1
	! HOLLY channel 2 into the Tile Accelerator.
	mov.l	c2dstat_k, r1
	mov.l	ta_fifo_phys_v, r0
	mov.l	r0, @r1
	mov	r4, r0
	shll2	r0
	mov.l	r0, @(4,r1)
	mov	#1, r0
	mov.l	r0, @(8,r1)

wait:
	mov.l	@(8,r8), r1
2:	mov.l	@r14, r0
	cmp/eq	r1, r0
	bf	2b
	mov.l	iml6nrm_k, r1
	mov	#0, r0
	mov.l	r0, @r1
	mov	#1, r0
	mov.l	r0, @(8,r14)
	sleep
	bra	wait
	nop

	.balign	4
vbr_base_k:		.long	vbr_base
ta_ol_base_k:		.long	0xA05F8124
ta_isp_base_k:		.long	0xA05F8128
ta_glob_tile_clip_k:	.long	0xA05F813C
ta_alloc_ctrl_k:	.long	0xA05F8140
ta_list_init_k:		.long	0xA05F8144
iml6nrm_k:		.long	0xA05F6930
ol_base_v:		.long	0x00050000
isp_base_v:		.long	0x00123400
tile_clip_v:		.long	0x000E0013
alloc_ctrl_v:		.long	0x00022222
list_init_v:		.long	0x80000000
irq_mask_v:		.long	0x00280780
sr_k:			.long	0x40000000
ta_fifo_k:		.long	0xB0000000
qacr0_k:		.long	0xFF000038
sq_base_k:		.long	0xE0000000
dmaor_k:		.long	0xFFA00040
dmaor_v:		.long	0x00008201
sar2_k:			.long	0xFFA00020
dmatcr2_k:		.long	0xFFA00028
chcr2_k:		.long	0xFFA0002C
chcr2_v:		.long	0x000012C1
c2dstat_k:		.long	0xA05F6800
ta_fifo_phys_v:		.long	0x10000000

	.balign	4
vbr_base:
	.skip	0x600
! Interrupt entry, VBR + 0x600 (bank 1, BL set): acknowledge and record
! the list-end and channel-2 end bits.
	mov.l	istnrm_k, r1
	mov.l	@r1, r0
	mov.l	irq_mask_v2, r3
	and	r3, r0
	mov.l	r0, @r1
	mov.l	output_k, r2
	mov.l	@r2, r3
	or	r0, r3
	mov.l	r3, @r2
	mov.l	@(4,r2), r0
	add	#1, r0
	mov.l	r0, @(4,r2)
	rte
	nop

	.balign	4
istnrm_k:	.long	0xA05F6900
irq_mask_v2:	.long	0x00280780
output_k:	.long	OUTPUT
