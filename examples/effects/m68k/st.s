; st.s: the 68000 effect on an Atari ST in low resolution (320 x 200, 16
; colours): the platform's start-up around the frame loop of frames.s.
; Written for TOS; it has not been run on a real ST or an emulator here (no
; free TOS ROM is packaged), only assembled, while the frame loop is checked
; under Linux (linux.s), and so is bitmap_palette.
;
;   m68k-linux-gnu-as -m68000 --mri -o st.o st.s
;
; gives the code for a TOS program (.PRG) linker; it uses absolute
; addresses, which the program's relocation table fixes up.
;
; It clears the screen TOS shows, then plays one frame each vertical blank
; into it, until a key is pressed, then puts back the resolution and the
; palette it found.

gemdos equ 1
xbios equ 14
Cconis equ 11			; gemdos: is a key waiting?
Crawcin equ 7			; gemdos: take it
Pterm0 equ 0			; gemdos: end
Physbase equ 2			; xbios: the screen's address
Getrez equ 4			; xbios: the resolution
Setscreen equ 5			; xbios: the resolution to set
Setpalette equ 6		; xbios: all 16 colours
Setcolor equ 7			; xbios: read or set one colour
Vsync equ 37			; xbios: wait for the vertical blank

	xdef bitmap_palette,palette

	section .text
start:
	bsr save_screen_mode
	move.w #0,-(sp)			; low resolution, the same screen
	move.l #-1,-(sp)
	move.l #-1,-(sp)
	move.w #Setscreen,-(sp)
	trap #xbios
	lea 12(sp),sp
	bsr bitmap_palette
	pea palette
	move.w #Setpalette,-(sp)
	trap #xbios
	addq.l #6,sp
	move.w #Physbase,-(sp)
	trap #xbios
	addq.l #2,sp
	move.l d0,a6			; the screen
	bsr clear_screen
	bsr restart
play:
	move.w #Vsync,-(sp)
	trap #xbios
	addq.l #2,sp
	move.l a6,a0
	bsr play_frame
	move.w #Cconis,-(sp)
	trap #gemdos
	addq.l #2,sp
	tst.w d0
	beq.s play
	move.w #Crawcin,-(sp)
	trap #gemdos
	addq.l #2,sp
	bsr restore_screen_mode
	move.w #Pterm0,-(sp)
	trap #gemdos

; The screen at A6 cleared: play_frame clears only what it drew.
clear_screen:
	move.l a6,a0
	moveq #0,d0
	move.w #screen_bytes/4-1,d1
clear_screen_long:
	move.l d0,(a0)+
	dbra d1,clear_screen_long
	rts

; The resolution and the 16 colours TOS had, kept to put back.
save_screen_mode:
	move.w #Getrez,-(sp)
	trap #xbios
	addq.l #2,sp
	move.w d0,old_rez
	lea old_palette,a5
	moveq #0,d7
save_screen_mode_colour:
	move.w #-1,-(sp)		; -1: read colour d7
	move.w d7,-(sp)
	move.w #Setcolor,-(sp)
	trap #xbios
	addq.l #6,sp
	move.w d0,(a5)+
	addq.w #1,d7
	cmp.w #16,d7
	bne.s save_screen_mode_colour
	rts

restore_screen_mode:
	move.w old_rez,-(sp)
	move.l #-1,-(sp)
	move.l #-1,-(sp)
	move.w #Setscreen,-(sp)
	trap #xbios
	lea 12(sp),sp
	pea old_palette
	move.w #Setpalette,-(sp)
	trap #xbios
	addq.l #6,sp
	rts

; frames.s before bitmap_palette: it brings in tables.i, whose
; tables_palette bitmap_palette looks for.
	include frames.s

	section .text
; The bitmaps' palette of tables.i, when it has one, into palette: each
; 8-bit level to the ST's three bits.
bitmap_palette:
	ifdef tables_palette
	lea tables_palette,a0
	lea palette,a1
	moveq #16-1,d2
bitmap_palette_colour:
	moveq #0,d0
	moveq #3-1,d1
bitmap_palette_level:
	lsl.w #4,d0
	move.b (a0)+,d3
	lsr.b #5,d3
	or.b d3,d0
	dbra d1,bitmap_palette_level
	move.w d0,(a1)+
	dbra d2,bitmap_palette_colour
	endc
	rts

	section .data
; Colours 0 to 15 of the 16-colour bitmaps, as the ST's 0RGB words of three
; bits a level.
	even
palette:
	dc.w $000,$005,$050,$055,$500,$505,$520,$555
	dc.w $222,$227,$272,$277,$722,$727,$772,$777

	section .bss
	even
old_rez:
	ds.w 1
old_palette:
	ds.w 16
