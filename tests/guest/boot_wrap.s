! ORG 0xa0000000
! Boot stub that runs a RAM test program from a boot image. The image holds
! this stub, the program's input records and the program (a build assembled
! with --defsym BOOT=1, whose END_PROGRAM branches to BOOT_DUMP); the header
! at offset 0x10 gives their places in the image. The stub copies the input
! to INPUT and the program to 0x8c010000, gives every register the value
! the in-process tests start with (0, SR and FPSCR as after reset) and jumps
! to the program. When the program ends, its OUT records (OUTPUT up to r14)
! go out through SCIF in hexadecimal, one word a line, then "dump end".
	.include "common.inc"
	.set	PROGRAM, 0x8c010000
	.set	RESET_SR, 0x700000f0

	nop			! runs twice: the reset's pending jump
	nop
	bra	start
	nop
	.org	BOOT_DUMP - 0xa0000000
	bra	dump
	nop
	.org	0x10
header:
input_offset:	.long	0	! filled in by the test
input_bytes:	.long	0	! a multiple of 4
program_offset:	.long	0
program_bytes:	.long	0

start:	mov.l	header_addr,r4	! input, then program
	mova	destinations,r0
	mov	r0,r5
	mov	#2,r6
1:	mov.l	@r4+,r1		! offset in the image
	mov.l	image_addr,r0
	add	r0,r1
	mov.l	@r5+,r2		! where it goes
	bsr	copy
	mov.l	@r4+,r3		! bytes
	dt	r6
	bf	1b
	! Every register as the in-process tests have it.
	mov	#0,r0
	ldc	r0,gbr
	ldc	r0,vbr
	ldc	r0,ssr
	ldc	r0,spc
	ldc	r0,dbr
	.irp	n,0,1,2,3,4,5,6,7
	ldc	r0,r\n\()_bank
	.endr
	lds	r0,mach
	lds	r0,macl
	lds	r0,pr
	lds	r0,fpul
	.irp	n,0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15
	fldi0	fr\n
	.endr
	frchg
	.irp	n,0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15
	fldi0	fr\n
	.endr
	frchg
	mov.l	reset_sr,r0
	ldc	r0,sr
	mov.l	program_addr,r1
	.irp	n,0,2,3,4,5,6,7,8,9,10,11,12,13,14,15
	mov	#0,r\n
	.endr
	jmp	@r1
	mov	#0,r1

! Copies r3 bytes (a multiple of 4) from r1 to r2; r0 is scratch.
copy:	tst	r3,r3
	bt	2f
1:	mov.l	@r1+,r0
	mov.l	r0,@r2
	add	#4,r2
	add	#-4,r3
	tst	r3,r3
	bf	1b
2:	rts
	nop

! The program has ended: r14 is its output pointer, in P1 or in one of
! RAM's other aliases (a program that ran in user mode has it in U0).
dump:	mov.l	reset_sr,r0
	ldc	r0,sr
	mov.l	area_mask,r0
	and	r0,r14
	mov.l	p1_base,r0
	or	r0,r14
	mov.l	scif_tx,r13
	mov.l	output_addr,r8
	mov.l	output_limit,r0
	cmp/hs	r8,r14		! OUTPUT <= r14 <= the limit, else no records
	bf	5f
	cmp/hi	r0,r14
	bt	5f
3:	cmp/hs	r14,r8
	bt	4f
	bsr	hex
	mov.l	@r8+,r10
	bra	3b
	nop
5:	mova	bad,r0		! a broken output pointer
	bsr	text
	mov	r0,r10
	bsr	hex
	mov	r14,r10
4:	mova	done,r0
	bsr	text
	mov	r0,r10
6:	sleep
	bra	6b
	nop

! Sends r10 as eight hexadecimal digits and a line feed (r0, r3, r9, r11,
! r12 are scratch).
hex:	mova	digits,r0
	mov	#15,r9
	mov	#-28,r11
7:	mov	r10,r12
	shld	r11,r12
	and	r9,r12
	mov.b	@(r0,r12),r3
	mov.b	r3,@r13
	add	#4,r11
	cmp/pl	r11
	bf	7b
	mov	#10,r3
	rts
	mov.b	r3,@r13

! Sends the zero-terminated text at r10 (r3 is scratch).
text:	mov.b	@r10+,r3
	tst	r3,r3
	bt	8f
	bra	text
	mov.b	r3,@r13
8:	rts
	nop

	.align	2
header_addr:	.long	header
image_addr:	.long	0xa0000000
destinations:	.long	INPUT
program_addr:	.long	PROGRAM
output_addr:	.long	OUTPUT
output_limit:	.long	0x8d000000
scif_tx:	.long	0xffe8000c
area_mask:	.long	0x1fffffff
p1_base:	.long	0x80000000
reset_sr:	.long	RESET_SR
digits:		.ascii	"0123456789abcdef"
bad:		.asciz	"bad output pointer\n"
	.align	2
done:		.asciz	"dump end\n"
