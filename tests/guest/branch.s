! Every branch kind with its delay slot. r13 counts the slot and fall-through
! instructions that ran; after each case it is written out.
	.include "common.inc"

start:
	PROLOGUE
	mov.l	vbr_addr,r0
	ldc	r0,vbr
	mov	#0,r13
	! BT / BF: no delay slot.
	sett
	bt	1f
	add	#1,r13
1:	OUT	r13		! 0
	clrt
	bt	2f
	add	#1,r13
2:	OUT	r13		! 1
	clrt
	bf	3f
	add	#1,r13
3:	OUT	r13		! 1
	sett
	bf	4f
	add	#1,r13
4:	OUT	r13		! 2
	! BT/S and BF/S: the slot always runs.
	mov	#0,r13
	sett
	bt/s	5f
	add	#1,r13
	add	#0x10,r13
5:	OUT	r13		! 1
	mov	#0,r13
	clrt
	bt/s	6f
	add	#1,r13
	add	#0x10,r13
6:	OUT	r13		! 0x11
	mov	#0,r13
	clrt
	bf/s	7f
	add	#1,r13
	add	#0x10,r13
7:	OUT	r13		! 1
	mov	#0,r13
	sett
	bf/s	8f
	add	#1,r13
	add	#0x10,r13
8:	OUT	r13		! 0x11
	! BRA.
	mov	#0,r13
	bra	9f
	add	#1,r13
	add	#0x10,r13
9:	OUT	r13		! 1
	! BSR: PR = its address + 4, the slot runs before the subroutine.
	mov	#0,r13
	bsr	sub
	add	#1,r13
10:	mov.l	bsr_ret,r0
	cmp/eq	r0,r12
	movt	r0
	OUT	r0		! 1: PR was the BSR's address + 4
	OUT	r13		! 3: BSR slot, subroutine, RTS slot
	! BRAF / BSRF: target = address + 4 + Rm.
	mov	#0,r13
	mov.l	braf_off,r1
	braf	r1
	add	#1,r13
11:	add	#0x10,r13
12:	OUT	r13		! 1
	mov	#0,r13
	mov.l	bsrf_off,r1
	bsrf	r1
	add	#1,r13
13:	mov.l	bsrf_ret,r0
	cmp/eq	r0,r12
	movt	r0
	OUT	r0		! 1
	OUT	r13		! 3
	! JMP / JSR: JSR @R1 with MOV #0,R1 in the slot jumps to the old R1.
	mov	#0,r13
	mov.l	jmp_target,r1
	jmp	@r1
	add	#1,r13
	add	#0x10,r13
14:	OUT	r13		! 1
	mov	#0,r13
	mov.l	sub_addr,r1
	jsr	@r1
	mov	#0,r1
	OUT	r13		! 1: only the RTS slot adds
	! A branch in a delay slot: the first target is lost, the instruction
	! after the slot runs as the second branch's slot.
	mov	#0,r13
	bra	15f
	bra	16f
	add	#1,r13
	add	#0x10,r13
15:	add	#0x20,r13
16:	OUT	r13		! 1
	! RTE into user mode: the slot already runs with the user bank. Bank 0
	! R2 (the other bank now) is set through LDC R2_BANK.
	mov	#0x55,r0
	ldc	r0,r2_bank
	mov	#0x66,r2
	mov.l	user_entry,r0
	ldc	r0,spc
	mov.l	u0_mask,r0
	and	r0,r14		! user mode reaches RAM only through U0
	mov.l	user_sr,r0
	ldc	r0,ssr
	rte
	mov	r2,r11
	nop

sub:	sts	pr,r12
	rts
	add	#1,r13

user:	OUT	r11		! 0x55
	stc	gbr,r0		! allowed in user mode
	trapa	#0x20

	.align	2
vbr_addr:	.long	vbr_base
bsr_ret:	.long	10b
bsrf_ret:	.long	13b
braf_off:	.long	12b - 11b
bsrf_off:	.long	sub - 13b
jmp_target:	.long	14b
sub_addr:	.long	sub
user_entry:	.long	user - 0x80000000
u0_mask:	.long	0x1fffffff
user_sr:	.long	0x000000f0

! General exception vector: record SPC and SSR, then stop.
	.org	0x1000
vbr_base:
	.org	0x1100
	stc	spc,r0
	OUT	r0
	stc	ssr,r0
	OUT	r0
	END_PROGRAM
	nop
