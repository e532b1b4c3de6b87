; linux.s: the 68000 effect's frame loop (frames.s) as a Linux program, so
; that it can be checked without an ST: under qemu-m68k -cpu m68000,
;
;   m68k-linux-gnu-as -m68000 --mri -o linux.o linux.s
;   m68k-linux-gnu-ld -o play linux.o
;   qemu-m68k -cpu m68000 ./play 100 > frames.bin
;
; writes frames 0 to 99, each the 32000 bytes of the planar screen, to
; standard output. It ends with status 1 when the output fails, 2 on a
; command line that is not one number of frames up to 65535.

sys_exit equ 1
sys_write equ 4

	xdef _start
	section .text
_start:
	move.l (sp),d0			; argc
	cmp.l #2,d0
	bne.s usage
	move.l 8(sp),a0			; argv[1]
	bsr read_number			; d7: the frames
	bsr restart
	bra.s _start_next
_start_frame:
	lea screen,a0
	bsr play_frame
	bsr write_screen
_start_next:
	dbra d7,_start_frame
	moveq #0,d1
	bra.s exit

usage:
	moveq #2,d1
exit:
	moveq #sys_exit,d0
	trap #0

; D7 = the decimal number at A0, 0 to 65535; anything else is a usage error.
read_number:
	moveq #0,d7
	moveq #0,d0
	tst.b (a0)
	beq.s usage
read_number_digit:
	move.b (a0)+,d0
	beq.s read_number_done
	sub.b #'0',d0
	cmp.b #9,d0
	bhi.s usage
	mulu #10,d7
	add.l d0,d7
	cmp.l #65535,d7
	bhi.s usage
	bra.s read_number_digit
read_number_done:
	rts

; Writes the screen to standard output, all of it, or ends the program.
write_screen:
	lea screen,a1
	move.l #screen_bytes,d4
write_screen_more:
	moveq #sys_write,d0
	moveq #1,d1
	move.l a1,d2
	move.l d4,d3
	trap #0
	tst.l d0
	ble.s write_screen_failed
	add.l d0,a1
	sub.l d0,d4
	bne.s write_screen_more
	rts
write_screen_failed:
	moveq #1,d1
	bra.s exit

	include frames.s

	section .bss
	even
screen:
	ds.b screen_bytes
