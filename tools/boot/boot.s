! Zelkora's own start-up program for the boot ROM slot, used when no console
! BIOS is supplied: it greets on the serial port (SCIF, "SCIF.txt") and then
! sleeps, woken only by interrupts, which it leaves masked.
! Runs from the reset vector at 0xA0000000 (P2, uncached).

	.text
	.global	start
start:
	mov.l	sr_value,r0
	ldc	r0,sr			! the reset value: privileged, bank 1, exceptions blocked, interrupts masked
	mova	message,r0
	mov	r0,r4
	mov.l	scftdr2,r5
	mov.l	scfsr2,r6
next:
	mov.b	@r4+,r0
	tst	r0,r0
	bt	idle
wait:
	mov.w	@r6,r1			! SCFSR2: TDFE (bit 5) when the FIFO has room
	mov	r1,r2
	mov	#0x20,r3
	and	r3,r2
	tst	r2,r2
	bt	wait
	mov.b	r0,@r5
	mov.w	@r6,r1
	mov	#-0x61,r3		! clear TDFE and TEND (~0x60)
	and	r3,r1
	mov.w	r1,@r6
	bra	next
	nop
idle:
	sleep
	bra	idle
	nop

	.align	2
sr_value:	.long	0x700000F0
scftdr2:	.long	0xFFE8000C
scfsr2:		.long	0xFFE80010
message:
	.ascii	"Zelkora boot program: no BIOS image in ROM\\, running idle.\r\n"
	.byte	0
