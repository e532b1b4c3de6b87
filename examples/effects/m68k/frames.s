; frames.s: the frame loop of the 68000 effect, in plain 68000 code: it
; plays the points of a VORTAPIX table file on a 320 x 200 screen in 16
; colours laid out as the Atari ST's low resolution lays it out: four
; interleaved bitplanes, each 16 pixels four words (planes 0 to 3, the
; leftmost pixel in bit 15), 160 bytes a line. The same code runs on an ST
; (st.s) and, for the tests, under Linux (linux.s), which include it.
;
; The tables come from tables.i in this folder, which vortapix-preview
; writes from a table file (vortapix-preview effect.msc tables.i): 68000
; words, big-endian. Each point has a position across and down, 16-bit
; words in 1/128 pixel. Every frame adds the point's deltas to them, and
; the pixel is the position divided by 128. A point moves in a straight
; line, so once it has left the screen it never comes back; but a 16-bit
; add wraps past 65535 (or below 0) and would bring it back. So the step
; whose sum leaves 0..65535 marks the point gone, and it is never drawn
; again. On the 68000 the add leaves the carry in X, and subx turns it
; into FFFFh or 0, as sbb does on the 8086:
;
;       add.w  d1,d0    ; X: the carry out of 16 bits
;       subx.w d2,d2    ; FFFFh after a carry, else 0
;       eor.w  d1,d2    ; bit 15: carry xor negative delta
;       bmi    gone
;
; When tables.i has the colour tables (vortapix-preview --sets), each point
; is drawn in its bitmap's colour, and the palette is the bitmaps' (st.s);
; a point of colour 0 is then the screen's background colour, as colour 0
; is on the ST. Else every point is colour 15.
;
; Assembled with --defsym WRAP_AROUND=1 it leaves that test out: a wrong
; player, whose points come back after they wrapped, for the tests to tell
; apart.
;
;   restart     every point back at its start: frame 0
;   draw_frame  clears the screen at A0 and draws every point on it
;   advance     moves every point one frame on
; They keep D0-D7/A0-A6 as they were, but for what they give back.

	ifndef WRAP_AROUND
WRAP_AROUND equ 0
	endc

screen_bytes equ 32000
line_bytes equ 160
column_limit equ 320*128	; the first position right of the screen
row_limit equ 200*128		; the first position below the screen
point_colour equ 15		; bright white, as the preview draws points

	section .data
	include tables.i
	section .text

	even
; Every point back at its start: its position from the tables, not gone.
restart:
	movem.l d0/a0-a3,-(sp)
	lea tables_posX,a0
	lea tables_posY,a1
	lea column,a2
	lea row,a3
	move.w #tables_count,d0
	bra.s restart_next
restart_point:
	move.w (a0)+,(a2)+
	move.w (a1)+,(a3)+
restart_next:
	dbra d0,restart_point
	lea gone,a0
	move.w #tables_count,d0
	bra.s restart_clear
restart_flag:
	clr.b (a0)+
restart_clear:
	dbra d0,restart_flag
	movem.l (sp)+,d0/a0-a3
	rts

; Moves every point that is not gone one frame on: its deltas added to its
; position, and gone on the step whose sum leaves 0..65535.
advance:
	movem.l d0-d4/a0-a4,-(sp)
	lea tables_delX,a0
	lea tables_delY,a1
	lea column,a2
	lea row,a3
	lea gone,a4
	move.w #tables_count,d4
	bra advance_next
advance_point:
	move.w (a0)+,d1			; the column delta
	move.w (a1)+,d3			; the row delta
	tst.b (a4)
	bne.s advance_skip
	move.w (a2),d0
	add.w d1,d0
	ifeq WRAP_AROUND
	subx.w d2,d2			; FFFFh after a carry, else 0
	eor.w d1,d2			; bit 15: carry xor negative delta
	bmi.s advance_gone
	endc
	move.w d0,(a2)
	move.w (a3),d0
	add.w d3,d0
	ifeq WRAP_AROUND
	subx.w d2,d2
	eor.w d3,d2
	bmi.s advance_gone
	endc
	move.w d0,(a3)
	bra.s advance_skip
advance_gone:
	st (a4)
advance_skip:
	addq.l #2,a2
	addq.l #2,a3
	addq.l #1,a4
advance_next:
	dbra d4,advance_point
	movem.l (sp)+,d0-d4/a0-a4
	rts

; Clears the screen at A0 and draws every point that is not gone and on
; the screen, in entry order, so that a later point covers an earlier one.
draw_frame:
	movem.l d0-d7/a0-a5,-(sp)
	move.l a0,a5
	moveq #0,d0			; the screen cleared, 32 bytes a round
	move.w #screen_bytes/32-1,d1
draw_frame_clear:
	rept 8
	move.l d0,(a0)+
	endr
	dbra d1,draw_frame_clear
	lea column,a2
	lea row,a3
	lea gone,a4
	lea colours,a1
	move.w #tables_count,d7
	bra.s draw_frame_next
draw_frame_point:
	move.w (a2)+,d0
	move.w (a3)+,d1
	move.b (a1)+,d6			; the point's colour
	tst.b (a4)+
	bne.s draw_frame_next
	cmp.w #column_limit,d0		; unsigned: a position is never below 0
	bhs.s draw_frame_next
	cmp.w #row_limit,d1
	bhs.s draw_frame_next
	lsr.w #7,d0			; the column
	lsr.w #7,d1			; the row
	mulu #line_bytes,d1
	move.w d0,d2
	lsr.w #4,d2			; the 16-pixel group
	lsl.w #3,d2			; of four words
	add.w d2,d1
	lea 0(a5,d1.l),a0
	not.w d0
	and.w #15,d0			; the bit: 15 for the group's first pixel
	moveq #0,d2
	bset d0,d2			; the pixel's bit in each plane
	move.w d2,d3
	not.w d3
	moveq #4-1,d4			; planes 0 to 3: colour bits 0 to 3
draw_frame_plane:
	lsr.b #1,d6
	bcc.s draw_frame_unset
	or.w d2,(a0)+
	bra.s draw_frame_planed
draw_frame_unset:
	and.w d3,(a0)+
draw_frame_planed:
	dbra d4,draw_frame_plane
draw_frame_next:
	dbra d7,draw_frame_point
	movem.l (sp)+,d0-d7/a0-a5
	rts

	section .data
; The colour of each point: from the colour table, or the point colour for
; every entry.
	ifdef tables_colour
colours equ tables_colour
	else
	even
colours:
	dcb.b tables_count+1,point_colour
	endc

	section .bss
; The state of each point (one more than the count, for a count of 0).
	even
column:
	ds.w tables_count+1
row:
	ds.w tables_count+1
gone:
	ds.b tables_count+1
	even
