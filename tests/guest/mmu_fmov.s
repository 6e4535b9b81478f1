! Translation on: 64-bit FMOV loads and stores whose two words lie on two
! 1 KB pages mapped to physical pages that are not adjacent. The TLB-miss
! handler records EXPEVT and TEA and maps virtual page V to physical
! (V ^ 0x400) + 0x0c300000, so neighbouring virtual pages swap places;
! each access misses once per page, the second word's page after the
! first's. The words read are written out through FPUL.
	.include "common.inc"

! Output FRn through FPUL (r0 clobbered).
	.macro	OUTF fr
	flds	\fr,fpul
	sts	fpul,r0
	OUT	r0
	.endm

	PROLOGUE
	mov.l	vbr_,r0
	ldc	r0,vbr
	! Bank 0: the handler's bank 1 registers are its own.
	stc	sr,r0
	mov.l	nrb_,r1
	and	r1,r0
	ldc	r0,sr
	mov.l	mmucr_,r12
	mov	#5,r0
	mov.l	r0,@r12			! AT on, TLB emptied
	fschg				! pairs

	! Load across the edge of 0x00400000 and 0x00400400.
	mov.l	a3fc,r1
	fmov	@r1,dr2
	OUTF	fr2
	OUTF	fr3
	! Store across 0x00400400 and 0x00400800.
	mov.l	a7fc,r5
	fmov	dr2,@r5
	! Post-increment load across the first edge again, into XD4.
	fmov	@r1+,xd4
	OUT	r1
	frchg
	OUTF	fr4
	OUTF	fr5
	frchg
	! Pre-decrement store across 0x00400800 and 0x00400c00.
	mov.l	ac04,r6
	fmov	xd4,@-r6
	OUT	r6
	! Indexed load across 0x00400c00 and 0x00401000.
	mov.l	ac00,r7
	mov.l	off3fc,r0
	fmov	@(r0,r7),dr6
	OUTF	fr6
	OUTF	fr7

	fschg
	mov	#0,r0
	mov.l	r0,@r12
	sleep
	.align	2
vbr_:	.long	0x8c010000
nrb_:	.long	0xdfffffff
mmucr_:	.long	0xff000010
a3fc:	.long	0x004003fc
a7fc:	.long	0x004007fc
ac04:	.long	0x00400c04
ac00:	.long	0x00400c00
off3fc:	.long	0x000003fc

	.org	0x400
	mov.l	ccn_,r4
	mov.l	@(36,r4),r0
	OUT	r0
	mov.l	@(12,r4),r0
	OUT	r0
	mov.l	vpn_,r2
	and	r2,r0
	mov.w	swap_,r2
	xor	r2,r0
	mov.l	phys_,r2
	add	r2,r0
	mov.w	flags_,r2
	or	r2,r0
	mov.l	r0,@(4,r4)
	ldtlb
	rte
	nop
swap_:	.word	0x0400
! Valid, 1 KB, read/write for all, cacheable, dirty.
flags_:	.word	0x016c
	.align	2
ccn_:	.long	0xff000000
vpn_:	.long	0xfffffc00
phys_:	.long	0x0c300000
