; st_palette.s: st.s's bitmap_palette run under Linux (qemu-m68k), linked
; with st.o: it writes the 16 words of palette, as the ST's palette
; registers would receive them from Setpalette, to standard output.

	xdef _start
	xref bitmap_palette,palette
	section .text
_start:
	jsr bitmap_palette
	moveq #4,d0			; write
	moveq #1,d1
	move.l #palette,d2
	moveq #32,d3
	trap #0
	moveq #1,d1			; exit: 0 when all 32 bytes went out
	cmp.l d3,d0
	bne.s _start_exit
	moveq #0,d1
_start_exit:
	moveq #1,d0
	trap #0
