! Gives every dumped register a value of its own, then sleeps in front of an
! undefined opcode, where a translating core would stop with a fatal error.
	.text
start:
	mov.l	gbr_v,r0
	ldc	r0,gbr
	mov.l	vbr_v,r0
	ldc	r0,vbr
	mov.l	ssr_v,r0
	ldc	r0,ssr
	mov.l	spc_v,r0
	ldc	r0,spc
	mov.l	dbr_v,r0
	ldc	r0,dbr
	mov.l	mach_v,r0
	lds	r0,mach
	mov.l	macl_v,r0
	lds	r0,macl
	mov.l	pr_v,r0
	lds	r0,pr
	mov.l	fpul_v,r0
	lds	r0,fpul
	! The other bank: R0_BANK = 0xb0b0b000 + 0 ... R7_BANK = 0xb0b0b007.
	mov.l	bank_v,r0
	ldc	r0,r0_bank
	add	#1,r0
	ldc	r0,r1_bank
	add	#1,r0
	ldc	r0,r2_bank
	add	#1,r0
	ldc	r0,r3_bank
	add	#1,r0
	ldc	r0,r4_bank
	add	#1,r0
	ldc	r0,r5_bank
	add	#1,r0
	ldc	r0,r6_bank
	add	#1,r0
	ldc	r0,r7_bank
	! R0-R15 = 0x8c0f0000 + 0x10 * i.
	mova	regs,r0
	mov.l	@(4,r0),r1
	mov.l	@(8,r0),r2
	mov.l	@(12,r0),r3
	mov.l	@(16,r0),r4
	mov.l	@(20,r0),r5
	mov.l	@(24,r0),r6
	mov.l	@(28,r0),r7
	mov.l	@(32,r0),r8
	mov.l	@(36,r0),r9
	mov.l	@(40,r0),r10
	mov.l	@(44,r0),r11
	mov.l	@(48,r0),r12
	mov.l	@(52,r0),r13
	mov.l	@(56,r0),r14
	mov.l	@(60,r0),r15
	mov.l	@r0,r0
	sleep
	.word	0xffff
	nop
	.align	2
gbr_v:	.long	0x8c0e0000
vbr_v:	.long	0x8c000000
ssr_v:	.long	0x400000f1
spc_v:	.long	0x8c0100a0
dbr_v:	.long	0x8c00f400
mach_v:	.long	0x00001234
macl_v:	.long	0x89abcdef
pr_v:	.long	0x8c010042
fpul_v:	.long	0x3f800000
bank_v:	.long	0xb0b0b000
regs:
	.long	0x8c0f0000, 0x8c0f0010, 0x8c0f0020, 0x8c0f0030
	.long	0x8c0f0040, 0x8c0f0050, 0x8c0f0060, 0x8c0f0070
	.long	0x8c0f0080, 0x8c0f0090, 0x8c0f00a0, 0x8c0f00b0
	.long	0x8c0f00c0, 0x8c0f00d0, 0x8c0f00e0, 0x8c0f00f0
