! MAC.L and MAC.W runs. Input: n, then n records {kind (0 MAC.L, 1 MAC.W),
! S, MACH, MACL, count, pointer a, pointer b}; then one pointer p for
! MAC.L @Rp+,@Rp+. Output per record: MACH, MACL, final a, final b.
	.include "common.inc"

start:
	PROLOGUE
	mov.l	@r8+,r9
next:
	mov.l	@r8+,r1
	mov.l	@r8+,r2
	mov.l	@r8+,r3
	mov.l	@r8+,r4
	mov.l	@r8+,r5
	mov.l	@r8+,r6
	mov.l	@r8+,r7
	lds	r3,mach
	lds	r4,macl
	clrs
	tst	r2,r2
	bt	1f
	sets
1:	tst	r1,r1
	bf	3f
2:	mac.l	@r6+,@r7+
	dt	r5
	bf	2b
	bra	4f
	nop
3:	mac.w	@r6+,@r7+
	dt	r5
	bf	3b
4:	sts	mach,r3
	sts	macl,r4
	OUT	r3
	OUT	r4
	OUT	r6
	OUT	r7
	dt	r9
	bf	next
	mov.l	@r8+,r6
	clrmac
	clrs
	mac.l	@r6+,@r6+
	sts	mach,r3
	sts	macl,r4
	OUT	r3
	OUT	r4
	OUT	r6
	END_PROGRAM
	nop
