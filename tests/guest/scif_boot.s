! ORG 0xa0000000
! Boot program: sends a text through SCIF's transmit register, byte by
! byte, then sleeps with interrupts blocked.
	mov.l	1f,r1
	mova	msg,r0
	mov	r0,r2
	mov.l	3f,r3
2:	mov.b	@r2+,r0
	mov.b	r0,@r1
	dt	r3
	bf	2b
	sleep
	.align	2
1:	.long	0xffe8000c
3:	.long	msgend - msg
msg:	.ascii	"Zelkora SCIF\r\nline two\n\000\032\r\377end\n"
msgend:
