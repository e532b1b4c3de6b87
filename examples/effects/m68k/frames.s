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
; How it is fast. restart turns the tables into one record a point:
;   fast   a point on the screen whose deltas are at most 24575 across and
;          7168 down (192 and 56 pixels a frame). Its two positions share
;          one long, C = (column position - 32768) << 16 + 2 * row
;          position, and its deltas another, D, so one add.l moves it. The
;          low word of C indexes a table of row offsets (row * 160), the
;          high word, cut to a multiple of 8, a table of column groups
;          (the pixel's bit in both words of a long, and the group's offset
;          in the line): no multiply, no shift. With such deltas a
;          position that left the screen cannot wrap back onto it within
;          one step, so it leaves exactly when its C leaves the screen.
;          With colour tables, positions off the screen give offsets that
;          make the sum negative, and the one test of the loop sends the
;          point away: its record is removed.
;   slow   every other point (off the screen, or faster): it keeps its
;          16-bit positions and takes the exact step above each frame.
;          With colour tables, once it is on the screen with small deltas
;          it becomes fast: its C sends it off the fast path at once, and
;          its odd D tells it from a fast point that has left.
;
; In colour 15 the order of the points does not matter (a pixel is lit
; whichever point lights it), and the loop needs no test at all: restart
; works out once, for each fast point, the frame on which it leaves the
; screen (one divu a direction), and sorts the fast points by it, the
; latest first, so that the points leaving on a frame are the last of the
; list and the frame just counts them off before it plays the rest. The
; Cs are a table of their own and the Ds another; the column table holds
; the group's address in the screen rather than its offset (moved when
; play_frame gets another screen), so a movem reads the bit and the
; address at once. A slow point stays slow there, in a list of its own,
; drawn and stepped exactly each frame until it is gone.
; With colour tables the records keep their entry order, so that a later
; point still covers an earlier one: they carry the test above, and the
; records that follow a removed one are copied down over it during the
; same pass.
; Each group of 16 pixels drawn goes on the erase list, and the next frame
; clears exactly those groups (the rest of the screen is the background
; already); from 1460 points on, where that is faster, the next frame
; clears the whole screen instead and the loop lists no group.
; bench/run_m68k_effect_bench.sh counts the cycles.
;
; Assembled with --defsym WRAP_AROUND=1 it leaves the gone test out, and
; every point is slow: a wrong player, whose points come back after they
; wrapped, for the tests to tell apart.
;
;   restart     every point back at its start: frame 0 next
;   play_frame  clears what the last frame drew on the screen at A0, draws
;               the current frame there and moves every point one frame on
; They keep D0-D7/A0-A6 as they were. The tables, records and erase list
; take about 260 KB of bss with 3999 points (240 KB with colours).

	ifndef WRAP_AROUND
WRAP_AROUND equ 0
	endc

screen_bytes equ 32000
line_bytes equ 160
column_limit equ 320*128	; the first position right of the screen
row_limit equ 200*128		; the first position below the screen
point_colour equ 15		; bright white, as the preview draws points
fast_across equ 24575		; the largest deltas of a fast point
fast_down equ 7168
row_away equ -512		; row offset of a position off the screen
column_away equ -32000		; group offset of a position off the screen
away_c equ $0000FFFE		; C of a slow point: off both tables
end_d equ -1			; D of the record after the last
clear_all_points equ 1460	; from these many points, clearing the screen is faster
clear_whole_screen equ -1	; erase_bytes after a frame that listed no group

	section .data
	include tables.i
	section .text

	ifdef tables_colour
record_bytes equ 16		; C, D, then the colour's planes 0-1 and 2-3
d_of equ 4			; D's place after C's
end_bytes equ 8			; of the record after the last
unrolled equ 2			; points a round of the frame loop
unrolled_back equ 1		; of them, those that leave it backwards
	else
record_bytes equ 4		; C, with D in a table of their own
d_of equ (tables_count+1)*4
never equ $FFFF			; the leaving frame of a point that stays
delX_at equ tables_delX-tables_posX-2	; the tables' words from posX's
posY_at equ tables_posY-tables_posX-2
delY_at equ tables_delY-tables_posX-2
	endc

; A0 advanced past D after D is written at d_of - 4(a0), where the record
; holds it.
past_d macro
	ifdef tables_colour
	addq.l #4,a0
	endc
	endm

	even
	ifndef tables_colour
; Every point back at its start: the row and column tables, a record for
; each point on the screen whose deltas are small enough (a fast point),
; sorted by the frame on which it leaves the screen, the latest first, and
; the list of the others (slow points). What the last frame drew stays on
; the erase list.
restart:
	movem.l d0-d7/a0-a6,-(sp)
	bsr make_row_table
	bsr make_column_table
	clr.l table_screen
	lea tables_posX,a1
	lea records,a0
	lea slow_list,a2
	lea leave_frames,a3
	lea slow_points,a5
	moveq #0,d7			; entry k times 8
	move.w #tables_count,d6
	bra.s restart_next
restart_point:
	move.w (a1)+,d0			; column position
	move.w delX_at(a1),d1		; column delta
	move.w posY_at(a1),d2		; row position
	move.w delY_at(a1),d3		; row delta
	movem.w d0-d3,(a5)		; the slow point's own words
	addq.l #8,a5
	ifeq WRAP_AROUND
	cmp.w #column_limit,d0
	bhs.s restart_slow
	cmp.w #row_limit,d2
	bhs.s restart_slow
	bsr fast_record
	bne.s restart_slow
	bsr leave_frame
	move.w d4,(a3)+
	bra.s restart_advance
	endc
restart_slow:
	move.l d7,d0			; the slow point's entry, as slow_point
	add.l d0,d0			; takes it
	addq.l #1,d0
	move.l d0,(a2)+
restart_advance:
	addq.l #8,d7
restart_next:
	dbra d6,restart_point
	move.l a2,d0
	sub.l #slow_list,d0
	lsr.l #2,d0
	move.w d0,slow_count
	move.l a0,d0
	sub.l #records,d0
	lsr.l #2,d0
	move.w d0,fast_count
	bsr sort_records
	clr.l frame_number
	movem.l (sp)+,d0-d7/a0-a6
	rts

; D4.w: the first frame from now on which the point at D0, D2 moving by
; D1, D3 is off the screen; never when it does not move.
leave_frame:
	movem.l d0-d3/d5,-(sp)
	move.w #never,d4
	move.w #column_limit-1,d5
	bsr leave_axis
	move.w d2,d0
	move.w d3,d1
	move.w #row_limit-1,d5
	bsr leave_axis
	movem.l (sp)+,d0-d3/d5
	rts
; D4 made the first frame on which position D0 (0 to D5) moving by D1 is
; past 0 or D5, when that is sooner.
leave_axis:
	tst.w d1
	beq.s leave_axis_end
	bmi.s leave_axis_back
	sub.w d0,d5			; the room ahead
	bra.s leave_axis_divide
leave_axis_back:
	move.w d0,d5			; the room behind
	neg.w d1
leave_axis_divide:
	and.l #$FFFF,d5
	divu d1,d5			; the frames still within it, less one
	addq.w #1,d5
	cmp.w d4,d5
	bhs.s leave_axis_end
	move.w d5,d4
leave_axis_end:
	rts

; The fast records sorted by their leaving frames, the latest first: two
; passes of a radix sort, by the low byte and then by the high byte, each
; keeping the order within a byte.
sort_records:
	movem.l d5/a0-a5,-(sp)
	lea records,a0
	lea deltas,a1
	lea leave_frames,a2
	lea sort_c,a3
	lea sort_d,a4
	lea sort_frames,a5
	moveq #0,d5
	bsr sort_pass
	exg a0,a3
	exg a1,a4
	exg a2,a5
	moveq #8,d5
	bsr sort_pass
	movem.l (sp)+,d5/a0-a5
	rts

; The fast_count records at A0 (C), A1 (D), A2 (leaving frame) put at A3,
; A4, A5 by the byte of the leaving frame at bit D5, the largest byte first.
sort_pass:
	movem.l d0-d7/a6,-(sp)
	lea byte_places,a6
	move.w #256-1,d0
sort_pass_clear:
	clr.l (a6)+
	dbra d0,sort_pass_clear
	lea byte_places,a6
	move.w fast_count,d6
	moveq #0,d7			; the record times 2
	move.w d6,d4
	bra.s sort_pass_count_next
sort_pass_count:
	move.w 0(a2,d7.l),d0
	lsr.w d5,d0
	and.w #255,d0
	add.w d0,d0
	add.w d0,d0
	addq.l #1,0(a6,d0.w)		; the records of each byte
	addq.l #2,d7
sort_pass_count_next:
	dbra d4,sort_pass_count
	moveq #0,d1			; the first place of each byte, 255 first
	move.w #255*4,d0
	move.w #256-1,d4
sort_pass_place:
	move.l 0(a6,d0.w),d2
	move.l d1,0(a6,d0.w)
	add.l d2,d1
	subq.w #4,d0
	dbra d4,sort_pass_place
	moveq #0,d7
	move.w d6,d4
	bra.s sort_pass_move_next
sort_pass_move:
	move.w 0(a2,d7.l),d3		; the leaving frame
	move.w d3,d0
	lsr.w d5,d0
	and.w #255,d0
	add.w d0,d0
	add.w d0,d0
	move.l 0(a6,d0.w),d1		; its place
	addq.l #1,0(a6,d0.w)
	add.l d1,d1
	move.w d3,0(a5,d1.l)
	add.l d1,d1
	move.l d7,d2
	add.l d2,d2
	move.l 0(a0,d2.l),0(a3,d1.l)	; C
	move.l 0(a1,d2.l),0(a4,d1.l)	; D
	addq.l #2,d7
sort_pass_move_next:
	dbra d4,sort_pass_move
	movem.l (sp)+,d0-d7/a6
	rts

	else
; Every point back at its start: the row and column tables and a record a
; point, as above. What the last frame drew stays on the erase list.
restart:
	movem.l d0-d7/a0-a6,-(sp)
	bsr make_row_table
	bsr make_column_table
	lea tables_posX,a1
	lea tables_delX,a2
	lea tables_posY,a3
	lea tables_delY,a4
	lea records,a0
	lea slow_points,a5
	moveq #0,d7			; entry k times 8
	move.w #tables_count,d6
	bra restart_next
restart_point:
	move.w (a1)+,d0			; column position
	move.w (a2)+,d1			; column delta
	move.w (a3)+,d2			; row position
	move.w (a4)+,d3			; row delta
	movem.w d0-d3,(a5)		; the slow point's own words
	addq.l #8,a5
	ifeq WRAP_AROUND
	cmp.w #column_limit,d0
	bhs.s restart_slow
	cmp.w #row_limit,d2
	bhs.s restart_slow
	bsr fast_record
	beq.s restart_colour
	endc
restart_slow:
	move.l #away_c,(a0)+
	move.l d7,d0
	add.l d0,d0
	addq.l #1,d0
	move.l d0,d_of-4(a0)
	past_d
restart_colour:
	ifdef tables_colour
	lea tables_colour,a6
	move.l d7,d0
	lsr.l #3,d0
	moveq #0,d1
	move.b 0(a6,d0.l),d1
	bsr colour_planes
	endc
	addq.l #8,d7
restart_next:
	dbra d6,restart_point
	move.l #away_c,(a0)+		; the record after the last
	move.l #end_d,d_of-4(a0)
	past_d
	move.l a0,records_end
	movem.l (sp)+,d0-d7/a0-a6
	rts

	endc

; The fast record at A0 (advanced past C, and past D when the record holds
; it) of a point at D0, D2 with
; deltas D1, D3, if they are small enough: zero flag set when it is
; written, clear (and nothing written) when the point must stay slow.
fast_record:
	movem.l d4-d5,-(sp)
	cmp.w #-fast_across,d1
	blt.s fast_record_no
	cmp.w #fast_across,d1
	bgt.s fast_record_no
	cmp.w #-fast_down,d3
	blt.s fast_record_no
	cmp.w #fast_down,d3
	bgt.s fast_record_no
	move.w d0,d4			; C: column position - 32768, 2 * row
	sub.w #32768,d4
	swap d4
	move.w d2,d4
	add.w d4,d4
	move.l d4,(a0)+
	move.w d1,d5			; D: column delta << 16 + 2 * row delta
	swap d5
	clr.w d5
	move.w d3,d4
	ext.l d4
	add.l d4,d4
	add.l d4,d5
	move.l d5,d_of-4(a0)
	past_d
	moveq #0,d4			; zero: written
	bra.s fast_record_end
fast_record_no:
	moveq #1,d4
fast_record_end:
	movem.l (sp)+,d4-d5
	rts

	ifdef tables_colour
; The two longs at A0 (advanced past them) that draw colour D1: plane
; words of FFFFh where the colour has the bit, 0 where not.
colour_planes:
	moveq #2-1,d2			; planes 0-1, then 2-3
colour_planes_long:
	moveq #0,d0
	lsr.b #1,d1
	bcc.s colour_planes_second
	move.l #$FFFF0000,d0
colour_planes_second:
	lsr.b #1,d1
	bcc.s colour_planes_put
	or.w #$FFFF,d0
colour_planes_put:
	move.l d0,(a0)+
	dbra d2,colour_planes_long
	rts
	endc

; row_table[v] for every even v of a C's low word, at row_centre + v as a
; signed word: the row's offset (row * 160) for 2 * position on the screen,
; else row_away.
make_row_table:
	lea row_table,a0
	move.w #32768,d0		; v of row_table's first word
	move.w #32768-1,d2
make_row_table_word:
	moveq #0,d1
	move.w d0,d1
	lsr.l #1,d1			; the row position
	cmp.l #row_limit,d1
	blo.s make_row_table_on
	move.w #row_away,(a0)+
	bra.s make_row_table_next
make_row_table_on:
	lsr.w #7,d1			; the row
	mulu #line_bytes,d1
	move.w d1,(a0)+
make_row_table_next:
	addq.w #2,d0
	dbra d2,make_row_table_word
	rts

; column_table[x] for every column position x that is a multiple of 8, at
; column_centre + x - 32768: a long of the pixel's bit in both words, then
; the offset of its 16-pixel group in the screen, a word in the line with
; colour tables (column_away off the screen, and a word of 0 after it), a
; long (moved onto the screen by move_column_table) without; no bit off
; the screen.
make_column_table:
	lea column_table,a0
	moveq #0,d0			; the column position
	move.w #65536/8-1,d2
make_column_table_entry:
	cmp.w #column_limit,d0
	blo.s make_column_table_on
	clr.l (a0)+
	ifdef tables_colour
	move.w #column_away,(a0)+
	clr.w (a0)+
	else
	clr.l (a0)+
	endc
	bra.s make_column_table_next
make_column_table_on:
	move.w d0,d1
	lsr.w #7,d1			; the column
	moveq #15,d3
	and.w d1,d3
	move.w #$8000,d4
	lsr.w d3,d4			; its bit in the group's words
	move.w d4,d3
	swap d4
	move.w d3,d4
	move.l d4,(a0)+
	lsr.w #4,d1
	lsl.w #3,d1
	ifdef tables_colour
	move.w d1,(a0)+
	clr.w (a0)+
	else
	clr.w (a0)+
	move.w d1,(a0)+
	endc
make_column_table_next:
	addq.w #8,d0
	dbra d2,make_column_table_entry
	rts

	ifndef tables_colour
; One fast point drawn and moved, its C at A0 and its D at A1 (both
; advanced past them); with the first argument 1, its group goes on the
; erase list, with 0 the next frame clears the whole screen anyway. The
; point is on the screen: drop_leavers took those that left.
fast_point macro
	move.l (a0),d0			; C
	move.l d0,d1
	swap d1
	and.w d7,d1			; the column position's group entry
	movem.l 0(a3,d1.w),d3/a6	; the pixel's bit in both words, the group
	adda.w 0(a4,d0.w),a6		; + the row's offset
	ifne \1
	move.l a6,(a2)+			; to clear next frame
	endc
	or.l d3,(a6)+			; colour 15: every plane
	or.l d3,(a6)
	add.l (a1)+,d0			; moved one frame on
	move.l d0,(a0)+
	endm

; The fast point whose C is in \1 drawn and its C moved, D at A1 (advanced
; past it); \2 as fast_point's argument.
fast_point_in macro
	move.l \1,d1
	swap d1
	and.w d7,d1
	movem.l 0(a3,d1.w),d3/a6
	adda.w 0(a4,\1.w),a6
	ifne \2
	move.l a6,(a2)+
	endc
	or.l d3,(a6)+
	or.l d3,(a6)
	add.l (a1)+,\1
	endm

; Every fast point drawn and moved, the first fast_count % 16 one by one,
; then 16 a round, four Cs read and written back by one movem each; then
; the slow points. \1 names the labels apart, \2 as fast_point's argument.
play_points macro
	lea records,a0
	lea deltas,a1
	move.w fast_count,d6
	moveq #15,d5
	and.w d6,d5
	bra.s play_one_next\1
play_one\1:
	fast_point \2
play_one_next\1:
	dbra d5,play_one\1
	lsr.w #4,d6
	bra play_sixteen_next\1
play_sixteen\1:
	rept 4
	movem.l (a0),d0/d2/d4/d5
	fast_point_in d0,\2
	fast_point_in d2,\2
	fast_point_in d4,\2
	fast_point_in d5,\2
	movem.l d0/d2/d4/d5,(a0)
	lea 16(a0),a0
	endr
play_sixteen_next\1:
	dbra d6,play_sixteen\1
	bsr play_slow_points
	endm

; Clears what the last frame drew, then draws every point that is on the
; screen and moves every point one frame on. With many points the next
; frame clears the whole screen, which is faster than clearing their
; groups one by one, and the groups are not listed.
play_frame:
	movem.l d0-d7/a0-a6,-(sp)
	move.l a0,a5
	bsr erase
	cmp.l table_screen,a5
	beq.s play_frame_ready
	bsr move_column_table
play_frame_ready:
	lea erase_list,a2
	lea column_centre,a3
	lea row_centre,a4
	move.w #$FFF8,d7
	bsr drop_leavers
	move.w fast_count,d0
	add.w slow_count,d0
	cmp.w #clear_all_points,d0
	bhs play_frame_whole
	play_points _listed,1
	sub.l #erase_list,a2
	move.l a2,erase_bytes
	bra play_frame_end
play_frame_whole:
	play_points _whole,0
	move.l #clear_whole_screen,erase_bytes
play_frame_end:
	addq.l #1,frame_number
	movem.l (sp)+,d0-d7/a0-a6
	rts

; fast_count cut by the records at its end that leave the screen on this
; frame: sorted, they are the last.
drop_leavers:
	move.w fast_count,d0
	beq.s drop_leavers_end
	move.l frame_number,d1
	lea leave_frames,a0
	moveq #0,d2
drop_leavers_last:
	move.w d0,d3
	add.w d3,d3
	move.w -2(a0,d3.w),d2		; the last one's leaving frame
	cmp.w #never,d2
	beq.s drop_leavers_end
	cmp.l d1,d2
	bhi.s drop_leavers_end		; still on the screen
	subq.w #1,d0
	bne.s drop_leavers_last
drop_leavers_end:
	move.w d0,fast_count
	rts

; The slow points drawn when they are on the screen, and stepped; a gone
; one leaves the list, the last taking its place.
play_slow_points:
	lea slow_list,a0
	moveq #0,d0
	move.w slow_count,d0
	add.l d0,d0
	add.l d0,d0
	lea 0(a0,d0.l),a1		; past the last
	bra.s play_slow_next
play_slow_one:
	move.l (a0),d4
	bsr slow_point
	bmi.s play_slow_gone
	addq.l #4,a0
	bra.s play_slow_next
play_slow_gone:
	move.l -(a1),(a0)
play_slow_next:
	cmp.l a1,a0
	blo.s play_slow_one
	move.l a1,d0
	sub.l #slow_list,d0
	lsr.l #2,d0
	move.w d0,slow_count
	rts

; The column table's group offsets made addresses in the screen at A5.
move_column_table:
	move.l a5,d0
	sub.l table_screen,d0
	move.l a5,table_screen
	lea column_table+4,a0
	move.w #65536/8-1,d1
move_column_table_entry:
	add.l d0,(a0)
	addq.l #8,a0
	dbra d1,move_column_table_entry
	rts

	else
; One fast point drawn and moved: its record at A0 read (A0 advanced past
; it) and, when the first argument is 1, written at A1 (A1 advanced past
; it); to the second argument, with A0 past its C, when it is not on the
; screen. The third argument is 1 when the group drawn goes on the erase
; list, 0 when the next frame clears the whole screen anyway.
fast_point macro
	move.l (a0)+,d0			; C
	move.w 0(a4,d0.w),d2		; the row's offset
	move.l d0,d1
	swap d1
	and.w d7,d1			; the column position's group entry
	add.w 4(a3,d1.w),d2		; + the group's offset in the line
	bmi.s \2
	move.l 0(a3,d1.w),d3		; the pixel's bit in both words
	lea 0(a5,d2.w),a6
	ifne \3
	move.l a6,(a2)+			; to clear next frame
	endc
	ifdef tables_colour
	move.l 4(a0),d5			; the colour's planes 0-1
	move.l 8(a0),d6			; and 2-3
	and.l d3,d5
	and.l d3,d6
	not.l d3
	and.l d3,(a6)			; the pixel cleared in every plane
	or.l d5,(a6)+			; and set in the colour's
	and.l d3,(a6)
	or.l d6,(a6)
	else
	or.l d3,(a6)+			; colour 15: every plane
	or.l d3,(a6)
	endc
	ifeq \1
	add.l (a0)+,d0			; moved one frame on
	move.l d0,-8(a0)
	ifdef tables_colour
	addq.l #8,a0
	endc
	else
	move.l (a0)+,d4
	add.l d4,d0
	move.l d0,(a1)+
	move.l d4,(a1)+
	ifdef tables_colour
	move.l (a0)+,(a1)+
	move.l (a0)+,(a1)+
	endc
	endc
	endm

; The frame loop over the records, \1 naming its labels apart, with its
; groups on the erase list when \2 is 1. Each unrolled loop leaves through
; a branch before it (the first points) or after it (the others), which
; the short branches of fast_point reach.
frame_loops macro
in_place_off\1:
	bra in_place_away\1
; The records in their places, until the first one removed.
in_place\1:
	rept unrolled_back
	fast_point 0,in_place_off\1,\2
	endr
	rept unrolled-unrolled_back
	fast_point 0,in_place_ahead\1,\2
	endr
	bra in_place\1
in_place_ahead\1:
	bra in_place_away\1
copying_off\1:
	bra copying_away\1
; The records after one removed, copied down from A0 to A1.
copying\1:
	rept unrolled_back
	fast_point 1,copying_off\1,\2
	endr
	rept unrolled-unrolled_back
	fast_point 1,copying_ahead\1,\2
	endr
	bra copying\1
copying_ahead\1:
	bra copying_away\1

; A record off the fast path, A0 past its C: a fast point that has left,
; a slow point, or the end.
in_place_away\1:
	move.l (a0),d4			; D
	btst #0,d4
	bne.s in_place_slow\1
in_place_remove\1:
	lea -4(a0),a1			; its place, for the records after it
	lea record_bytes-4(a0),a0
	bra copying\1
in_place_slow\1:
	cmp.l #end_d,d4
	beq.s in_place_end\1
	bsr slow_point
	bmi.s in_place_remove\1		; gone
	bne.s in_place_again\1		; now fast: through the fast path
	lea record_bytes-4(a0),a0
	bra in_place\1
in_place_again\1:
	subq.l #4,a0
	bra in_place\1
in_place_end\1:
	lea 4(a0),a1			; past the record after the last
	bra.s frame_end\1

copying_away\1:
	move.l (a0),d4
	btst #0,d4
	bne.s copying_slow\1
copying_remove\1:
	lea record_bytes-4(a0),a0
	bra copying\1
copying_slow\1:
	cmp.l #end_d,d4
	beq.s copying_end\1
	bsr slow_point
	bmi.s copying_remove\1
	bne.s copying_again\1
	subq.l #4,a0			; the slow record copied as it is
	rept record_bytes/4
	move.l (a0)+,(a1)+
	endr
	bra copying\1
copying_again\1:
	subq.l #4,a0
	bra copying\1
copying_end\1:
	move.l #away_c,(a1)+
	move.l d4,(a1)+
frame_end\1:
	move.l a1,records_end
	ifne \2
	sub.l #erase_list,a2
	move.l a2,erase_bytes
	else
	move.l #clear_whole_screen,erase_bytes
	endc
	movem.l (sp)+,d0-d7/a0-a6
	rts
	endm

; Clears what the last frame drew, then draws every point that is on the
; screen in entry order and moves every point one frame on. With many
; points the next frame clears the whole screen, which is faster than
; clearing their groups one by one, and the groups are not listed.
play_frame:
	movem.l d0-d7/a0-a6,-(sp)
	move.l a0,a5
	bsr erase
	lea records,a0
	lea erase_list,a2
	lea column_centre,a3
	lea row_centre,a4
	move.w #$FFF8,d7
	move.l records_end,d0
	sub.l a0,d0
	cmp.l #clear_all_points*record_bytes+end_bytes,d0
	bhs in_place_whole
	bra in_place_listed

	frame_loops _listed,1
	frame_loops _whole,0
	endc

; The slow point of the record at A0 - 4 (D in D4): drawn when it is on
; the screen, then stepped. Negative when it is gone; else positive when
; its record became fast (to be played again), zero when it stays slow.
; Keeps D7/A0-A6.
slow_point:
	movem.l a0/a6,-(sp)
	move.l d4,d0
	lsr.l #1,d0
	lea slow_points,a6
	add.l d0,a6			; its column and row positions and deltas
	movem.w (a6),d0-d3
	cmp.w #column_limit,d0
	bhs.s slow_point_step
	cmp.w #row_limit,d2
	bhs.s slow_point_step
	ifdef tables_colour
	ifeq WRAP_AROUND
	subq.l #4,a0
	bsr fast_record			; small deltas: a fast point from now on
	beq.s slow_point_fast
	addq.l #4,a0
	endc
	endc
	move.w d0,d4			; drawn as a fast point is
	sub.w #32768,d4
	swap d4
	move.w d2,d4
	add.w d4,d4
	bsr draw_point
slow_point_step:
	add.w d1,d0
	ifeq WRAP_AROUND
	subx.w d4,d4			; FFFFh after a carry, else 0
	eor.w d1,d4			; bit 15: carry xor negative delta
	bmi.s slow_point_end
	endc
	add.w d3,d2
	ifeq WRAP_AROUND
	subx.w d4,d4
	eor.w d3,d4
	bmi.s slow_point_end
	endc
	movem.w d0-d3,(a6)
	moveq #0,d4
slow_point_end:
	movem.l (sp)+,a0/a6
	tst.w d4
	rts
slow_point_fast:
	moveq #1,d4
	bra.s slow_point_end

; The pixel of C in D4, on the screen, drawn as fast_point draws it; A0
; at the record's D.
draw_point:
	movem.l d0-d6/a6,-(sp)
	ifdef tables_colour
	move.w 0(a4,d4.w),d2
	swap d4
	and.w d7,d4
	add.w 4(a3,d4.w),d2
	move.l 0(a3,d4.w),d3
	lea 0(a5,d2.w),a6
	move.l a6,(a2)+
	move.l 4(a0),d5
	move.l 8(a0),d6
	and.l d3,d5
	and.l d3,d6
	not.l d3
	and.l d3,(a6)
	or.l d5,(a6)+
	and.l d3,(a6)
	or.l d6,(a6)
	else
	move.l d4,d0
	swap d4
	and.w d7,d4
	movem.l 0(a3,d4.w),d3/a6
	adda.w 0(a4,d0.w),a6
	move.l a6,(a2)+
	or.l d3,(a6)+
	or.l d3,(a6)
	endc
	movem.l (sp)+,d0-d6/a6
	rts

; The groups on the erase list cleared in the screen at A5, twelve a round
; (two movem of six addresses); or the whole screen, when the last frame
; did not list its groups. Keeps A5.
erase:
	move.l a5,-(sp)
	lea erase_list,a2
	move.l erase_bytes,d1
	bmi.s erase_all
	lsr.l #2,d1			; the groups
	moveq #0,d0
	bra.s erase_twelve_next
erase_twelve:
	rept 2
	movem.l (a2)+,a0-a1/a3-a6
	move.l d0,(a0)+
	move.l d0,(a0)
	move.l d0,(a1)+
	move.l d0,(a1)
	move.l d0,(a3)+
	move.l d0,(a3)
	move.l d0,(a4)+
	move.l d0,(a4)
	move.l d0,(a5)+
	move.l d0,(a5)
	move.l d0,(a6)+
	move.l d0,(a6)
	endr
erase_twelve_next:
	sub.w #12,d1
	bcc.s erase_twelve
	add.w #12,d1			; the rest, one by one
	bra.s erase_one_next
erase_one:
	move.l (a2)+,a6
	move.l d0,(a6)+
	move.l d0,(a6)
erase_one_next:
	dbra d1,erase_one
	move.l (sp)+,a5
	rts
; 14 registers of zeros, 56 bytes a movem: 571 of them and 24 bytes make
; the 32000.
erase_all:
	lea screen_bytes(a5),a6
	moveq #0,d0
	moveq #0,d1
	moveq #0,d2
	moveq #0,d3
	moveq #0,d4
	moveq #0,d5
	moveq #0,d6
	moveq #0,d7
	move.l d0,a0
	move.l d0,a1
	move.l d0,a2
	move.l d0,a3
	move.l d0,a4
	move.l d0,a5
	rept screen_bytes/56
	movem.l d0-d7/a0-a5,-(a6)
	endr
	movem.l d0-d5,-(a6)
	move.l (sp)+,a5
	rts

	section .bss
	even
; A record a point and one after the last (C, D and the colour's planes;
; or C alone, and D in deltas).
records:
	ds.b (tables_count+1)*record_bytes
	ifndef tables_colour
deltas:
	ds.l tables_count+1
; The fast points' leaving frames (records, deltas and these sorted by
; them), and room for the sort.
leave_frames:
	ds.w tables_count+1
	even
sort_c:
	ds.l tables_count+1
sort_d:
	ds.l tables_count+1
sort_frames:
	ds.w tables_count+1
	even
byte_places:
	ds.l 256
; The slow points' entries, as slow_point takes them.
slow_list:
	ds.l tables_count+1
fast_count:
	ds.w 1
slow_count:
	ds.w 1
frame_number:
	ds.l 1
; The screen the column table's addresses are in.
table_screen:
	ds.l 1
	endc
; Each point's column position and delta, row position and delta, for
; the slow path.
slow_points:
	ds.w (tables_count+1)*4
; The address of every group drawn in the last frame, and their bytes.
erase_list:
	ds.l tables_count+1
erase_bytes:
	ds.l 1
; Past the record after the last.
records_end:
	ds.l 1
; The row offsets: 32768 words, row_centre in the middle.
row_table:
	ds.b 32768
row_centre:
	ds.b 32768
; The column groups: 8192 entries of 8 bytes, column_centre in the middle.
column_table:
	ds.b 32768
column_centre:
	ds.b 32768
