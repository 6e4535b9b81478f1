! ORG 0xa0000000
! Boot-ROM stand-in for the program tests: mask interrupts and sleep.
	.text
start:
	mov.l	sr_value,r0
	ldc	r0,sr
idle:
	sleep
	bra	idle
	nop
	.align	2
sr_value:	.long	0x700000F0
