! Exception and interrupt scenarios. The test sets VBR to vectors (the
! offset 0x1000), SR and PC to a scenario's entry (offset 0x100 * k) and runs
! it. The general vector writes SPC and SSR out and sleeps; the interrupt
! vector writes them out and returns or spins.
	.include "common.inc"

	.org	0x000		! illegal instruction
	nop
	.word	0xfffd
	nop
	.org	0x100		! illegal instruction in a delay slot
	bra	1f
	.word	0xfffd
1:	nop
	.org	0x200		! user mode: STC GBR is allowed, STC SR is not
	stc	gbr,r1
	stc	sr,r0
	nop
	.org	0x300		! FPU disabled
	lds	r0,fpul
	nop
	.org	0x400		! FPU disabled in a delay slot
	bra	1f
	lds	r0,fpul
1:	nop
	.org	0x500		! RTE in user mode, and in a delay slot
	rte
	nop
	.org	0x580
	bra	1f
	rte
1:	nop
	.org	0x600		! SLEEP, then a marker after the interrupt returns
	sleep
	mov	#0x5a,r0
	OUT	r0
	sleep
	.org	0x700		! endless count loop for interrupt acceptance
1:	add	#1,r1
	bra	1b
	nop
	.org	0x800		! RTE that clears BL: the pending interrupt follows
	rte
	nop
	.org	0x880		! target of the RTE above
1:	add	#1,r1
	bra	1b
	nop

	.org	0x1000
vectors:
	.org	0x1100		! general exceptions: record and stop
	stc	spc,r0
	OUT	r0
	stc	ssr,r0
	OUT	r0
	sleep
	nop
	.org	0x1600		! interrupts: record, then return when r13 is set,
	stc	spc,r0		! else spin with BL set
	OUT	r0
	stc	ssr,r0
	OUT	r0
	tst	r13,r13
	bt	1f
	rte
	nop
1:	bra	1b
	nop
