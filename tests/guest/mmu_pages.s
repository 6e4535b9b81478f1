! Translation on: data through 4 KB pages loaded by a TLB-miss handler,
! 1 KB, 64 KB and 1 MB pages loaded by LDTLB, an entry written through the
! memory-mapped UTLB arrays, private and shared ASIDs, protection
! violations, the initial page write, user-mode code on translated pages
! (privileged and FPU-disabled exceptions of every kind of form, TRAPA
! back), a code page remapped under the same virtual address, an FPU instruction in a delay
! slot with SR.FD set, an undefined opcode, and AT switched off and on.
! The general handler records EXPEVT, SPC and TEA and skips the faulting
! instruction (an FPU-disabled one is retried with FD clear); the miss
! handler maps virtual V to physical V + 0x0c100000 as a 4 KB page.
	.include "common.inc"

! reg := 32-bit constant.
	.macro	LI val, reg
	mov.l	.Lc\@,\reg
	bra	.Le\@
	nop
	.align	2
.Lc\@:	.long	\val
.Le\@:
	.endm

! LDTLB of PTEH = vpn|asid and PTEL = ptel into UTLB entry urc; URC
! then restarts at 0 for the miss handler (r0, r4 clobbered).
	.macro	TLB pteh, ptel, urc
	LI	0xff000000,r4
	LI	\pteh,r0
	mov.l	r0,@r4
	LI	\ptel,r0
	mov.l	r0,@(4,r4)
	LI	(1 | (\urc << 10)),r0
	mov.l	r0,@r12
	ldtlb
	mov	#1,r0
	mov.l	r0,@r12
	.endm

! Enter the user code at virtual 0x00800000, physical page ptel (UTLB
! entry urc), with SR.FD = fd; its TRAPA returns to back (r0, r1, r4, r11
! clobbered).
	.macro	USER ptel, urc, fd, back
	TLB	0x00800005, \ptel, \urc
	LI	\back,r11
	mov	r13,r0
	LI	0x8fffffff,r1
	and	r1,r0
	LI	\fd,r1
	or	r1,r0
	ldc	r0,ssr
	LI	0x00800000,r0
	ldc	r0,spc
	rte
	nop
	.endm

! PTEH := asid alone (the current ASID).
	.macro	ASID asid
	LI	0xff000000,r4
	mov	#\asid,r0
	mov.l	r0,@r4
	.endm

	PROLOGUE
	mov.l	main_,r0
	jmp	@r0
	nop
	.align	2
main_:	.long	main

! ---- general exceptions: VBR + 0x100 ----
	.org	0x100
	mov.l	ccn_a,r4
	mov.l	@(36,r4),r0
	OUT	r0
	stc	spc,r1
	OUT	r1
	mov.l	@(12,r4),r2
	OUT	r2
	mov.l	c800,r3
	cmp/eq	r3,r0
	bt	clear_fd
	mov.l	c820,r3
	cmp/eq	r3,r0
	bt	clear_fd
	mov.l	c160,r3
	cmp/eq	r3,r0
	bt	trap
	add	#2,r1
	ldc	r1,spc
	rte
	nop
clear_fd:
	stc	ssr,r2
	mov.l	nofd,r3
	and	r3,r2
	ldc	r2,ssr
	rte
	nop
trap:
	! TRAPA: back to privileged code at the address in r11.
	ldc	r11,spc
	ldc	r13,ssr
	rte
	nop
	.align	2
ccn_a:	.long	0xff000000
c800:	.long	0x800
c820:	.long	0x820
c160:	.long	0x160
nofd:	.long	0xffff7fff

! ---- TLB miss: VBR + 0x400 ----
	.org	0x400
	mov.l	ccn_b,r4
	mov.l	@(36,r4),r0
	OUT	r0
	mov.l	@(12,r4),r1
	OUT	r1
	mov.l	pgmask,r2
	and	r2,r1
	mov.l	pgoff,r2
	add	r2,r1
	mov.l	pgflags,r2
	or	r2,r1
	mov.l	r1,@(4,r4)
	ldtlb
	rte
	nop
	.align	2
ccn_b:	.long	0xff000000
pgmask:	.long	0xfffff000
pgoff:	.long	0x0c100000
! V, 4 KB, read/write for all, cacheable, dirty.
pgflags: .long	0x17c

! ---- main ----
	.org	0x800
main:
	LI	0x8c010000,r0
	ldc	r0,vbr
	! Bank 0: the handlers' bank 1 registers are theirs.
	stc	sr,r0
	LI	0xdfffffff,r1
	and	r1,r0
	ldc	r0,sr
	stc	sr,r13
	LI	0xff000010,r12
	mov	#5,r0
	mov.l	r0,@r12			! AT on, TLB emptied

	! Stores across two 4 KB pages, each page missing once.
	LI	0x00101008,r11
	LI	0x11223344,r10
	mov	#4,r9
1:	mov.l	r10,@-r11
	add	#1,r10
	dt	r9
	bf	1b
	mov	#4,r9
2:	mov.l	@r11+,r0
	OUT	r0
	dt	r9
	bf	2b
	LI	0x8c200ff8,r1
	mov.l	@r1,r0
	OUT	r0
	mov.l	@(4,r1),r0
	OUT	r0
	! Bytes, words, displacements, indexed and GBR forms on the pages.
	LI	0x00100ff8,r11
	mov.b	@r11,r0
	OUT	r0
	mov.w	@(6,r11),r0
	OUT	r0
	mov	#12,r0
	mov.l	@(r0,r11),r1
	OUT	r1
	ldc	r11,gbr
	mov.b	@(3,gbr),r0
	OUT	r0
	mov.w	@(2,gbr),r0
	OUT	r0
	mov	#0x55,r0
	mov.b	r0,@(1,gbr)
	mov.l	@(0,gbr),r0
	OUT	r0
	mov	#-7,r0
	mov.w	r0,@(2,r11)
	mov.l	@r11,r0
	OUT	r0
	mov.l	r13,@(12,r11)
	mov	#8,r0
	mov.l	@(r0,r11),r1
	OUT	r1
	mov.l	@(8,r11),r1
	OUT	r1
	mov	r11,r1
	sts.l	pr,@-r1
	lds.l	@r1+,mach
	sts	mach,r0
	OUT	r0

	! 1 KB, 64 KB and 1 MB pages.
	TLB	0x00400000, 0x0c30016c, 33
	TLB	0x00410000, 0x0c3101ec, 34
	TLB	0x00500000, 0x0c4001fc, 35
	LI	0x004003fc,r1
	LI	0xa1a1a1a1,r0
	mov.l	r0,@r1
	LI	0x0041fffc,r1
	LI	0xb2b2b2b2,r0
	mov.l	r0,@r1
	LI	0x005ffff0,r1
	LI	0xc3c3c3c3,r0
	mov.l	r0,@r1
	LI	0x8c3003fc,r1
	mov.l	@r1,r0
	OUT	r0
	LI	0x8c31fffc,r1
	mov.l	@r1,r0
	OUT	r0
	LI	0x8c4ffff0,r1
	mov.l	@r1,r0
	OUT	r0

	! UTLB entry 40 written through the address and data arrays.
	LI	0x8c600010,r1
	LI	0x600d600d,r0
	mov.l	r0,@r1
	LI	0xf7002800,r1
	LI	0x0c60017c,r0
	mov.l	r0,@r1
	LI	0xf6002800,r1
	LI	0x00600100,r0
	mov.l	r0,@r1
	LI	0x00600010,r1
	mov.l	@r1,r0
	OUT	r0

	! ASIDs: a private entry of ASID 3 misses under ASID 5, a shared one
	! does not.
	LI	0x8c700000,r1
	LI	0xaaaa0003,r0
	mov.l	r0,@r1
	LI	0x8c800000,r1
	LI	0xbbbb0005,r0
	mov.l	r0,@r1
	LI	0x8c710000,r1
	LI	0xcccc0003,r0
	mov.l	r0,@r1
	TLB	0x00700003, 0x0c70017c, 36
	TLB	0x00710003, 0x0c71017e, 37
	LI	0x00700000,r1
	mov.l	@r1,r0
	OUT	r0
	ASID	5
	LI	0x00700000,r1
	mov.l	@r1,r0
	OUT	r0
	LI	0x00710000,r1
	mov.l	@r1,r0
	OUT	r0

	! Protection: a privileged read-only page, then a clean page.
	TLB	0x00720005, 0x0c72011c, 38
	TLB	0x00730005, 0x0c730178, 39
	LI	0x00720020,r1
	mov	#1,r0
	mov.l	r0,@r1
	mov.l	@r1,r0
	OUT	r0
	LI	0x00730020,r1
	mov	#2,r0
	mov.l	r0,@r1
	mov.l	@r1,r0
	OUT	r0

	! User mode, code at virtual 0x00800000 on physical 0x0c011000.
	USER	0x0c011158, 40, 0x8000, back1
back1:
	OUT	r9
	OUT	r10

	! The same virtual page remapped to other code after a TLB flush.
	mov	#5,r0
	mov.l	r0,@r12
	USER	0x0c012158, 41, 0, back2
back2:
	OUT	r9
	OUT	r10

	! User code C with FD set: privileged moves and instructions, each
	! skipped, and the FPU register moves, retried with FD clear.
	mov	#5,r0
	mov.l	r0,@r12
	USER	0x0c013158, 42, 0x8000, back3
back3:
	OUT	r9
	OUT	r10

	! An FPU instruction in a delay slot with FD set: 0x820 at the branch.
	stc	sr,r0
	LI	0x8000,r1
	or	r1,r0
	ldc	r0,sr
	bra	3f
	fadd	fr0,fr1
3:	mov	#9,r0
	OUT	r0
	! An undefined opcode.
	.word	0xfffd
	mov	#10,r0
	OUT	r0

	! AT off and on, four times; the same RAM through both views.
	mov	#4,r9
4:	mov	#1,r0
	mov.l	r0,@r12
	LI	0x00100ff8,r1
	mov.l	@r1,r0
	add	r9,r0
	mov.l	r0,@r1
	OUT	r0
	mov	#0,r0
	mov.l	r0,@r12
	LI	0x0c200ff8,r1
	mov.l	@r1,r0
	OUT	r0
	dt	r9
	bf	4b
	sleep

! ---- user code A, run at virtual 0x00800000 ----
	.org	0x1000
	mov	#7,r9
	mov.l	ua_data,r1
	mov.l	r9,@r1
	mov.l	@r1,r10
	add	r10,r9
	stc	sr,r0			! privileged: skipped
	fadd	fr0,fr1			! FD set: retried with FD clear
	mov.l	ua_priv,r1
	mov.l	@r1,r0			! user read of a privileged page
	add	#3,r10
	trapa	#0x20
	.align	2
ua_data: .long	0x00100040
ua_priv: .long	0x00720020

! ---- user code B, the same virtual page after the remap ----
	.org	0x2000
	mov	#42,r9
	mov.l	ub_data,r1
	mov.l	@r1,r10
	mov.l	ub_p1,r1
	mov.l	@r1,r0			! P1 from user mode: address error
	trapa	#0x21
	.align	2
ub_data: .long	0x00100040
ub_p1:	.long	0x8c010000

! ---- user code C, the same virtual page after a third remap ----
	.org	0x3000
	mov	#3,r9
	mov.l	uc_p1,r15
	stc	vbr,r9			! privileged: skipped
	ldc	r9,ssr
	stc.l	spc,@-r15
	ldc.l	@r15+,dbr
	stc	r1_bank,r9
	ldtlb
	sleep
	add	#1,r9
	sts	fpul,r10		! FD set: retried with FD clear
	lds	r9,fpul
	sts.l	fpul,@-r15		! P1 from user mode: address error
	sts	fpul,r10
	trapa	#0x22
	.align	2
uc_p1:	.long	0x8c100404
