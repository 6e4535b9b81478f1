! Counts HOLLY V-blank-in interrupts: SB_ISTNRM bit 3 is routed to level 6
! (IRL 9). The handler acknowledges the bit and counts it; the main loop
! waits for five, then masks the source. Results at 0x8C00F000: count,
! done flag, INTEVT as the handler read it.
	.text
	.global	start
start:
	mov.l	vbr_base_k, r0
	ldc	r0, vbr
	mov.l	results_k, r8
	mov	#0, r0
	mov.l	r0, @r8
	mov.l	r0, @(4,r8)
	mov.l	r0, @(8,r8)
	mov.l	iml6nrm_k, r1
	mov	#8, r0
	mov.l	r0, @r1
	! Privileged, register bank 0, interrupts unblocked, IMASK 0.
	mov.l	sr_k, r0
	ldc	r0, sr
wait:
	mov.l	@r8, r0
	cmp/eq	#5, r0
	bf	wait
	mov.l	iml6nrm_k, r1
	mov	#0, r0
	mov.l	r0, @r1
	mov	#1, r0
	mov.l	r0, @(4,r8)
done:
	bra	done
	nop

	.balign	4
vbr_base_k:	.long	vbr_base
results_k:	.long	0x8C00F000
iml6nrm_k:	.long	0xA05F6930
sr_k:		.long	0x40000000

	.balign	4
vbr_base:
	.skip	0x600
! Interrupt entry, VBR + 0x600: runs on register bank 1 with BL set.
	mov.l	istnrm_k, r1
	mov	#8, r0
	mov.l	r0, @r1
	mov.l	results_k2, r2
	mov.l	@r2, r0
	add	#1, r0
	mov.l	r0, @r2
	! The interrupt event code of the CCN, read back by the guest itself.
	mov.l	intevt_k, r1
	mov.l	@r1, r0
	mov.l	r0, @(8,r2)
	rte
	nop

	.balign	4
istnrm_k:	.long	0xA05F6900
results_k2:	.long	0x8C00F000
intevt_k:	.long	0xFF000028
