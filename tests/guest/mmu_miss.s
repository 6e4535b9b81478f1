! Translation on: a read of a U0 page with no TLB entry takes the TLB miss;
! the handler at VBR + 0x400 records EXPEVT, TEA, PTEH and SPC, loads the
! entry for the page with LDTLB and returns to retry the read. A second
! read of the same page must not miss.
	.include "common.inc"

	PROLOGUE
	mov.l	vbr_,r0
	ldc	r0,vbr
	mov.l	mmucr_,r1
	mov	#1,r0
	mov.l	r0,@r1
	mov.l	page_,r2
	mov.l	@r2,r3
	OUT	r3
	mov.l	@(4,r2),r3
	OUT	r3
	mov	#0,r0
	mov.l	r0,@r1
	sleep
	.align	2
vbr_:	.long	0x8c010000
mmucr_:	.long	0xff000010
page_:	.long	0x00100010

	.org	0x400
	mov.l	ccn_,r4
	mov.l	@(36,r4),r0
	OUT	r0
	mov.l	@(12,r4),r0
	OUT	r0
	mov.l	@r4,r0
	OUT	r0
	stc	spc,r0
	OUT	r0
	mov.l	ptel_,r0
	mov.l	r0,@(4,r4)
	ldtlb
	rte
	nop
	.align	2
ccn_:	.long	0xff000000
! PPN 0x0C200000, valid, 4 KB, read/write for all, dirty.
ptel_:	.long	0x0c200174
