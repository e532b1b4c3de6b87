; PLAY.COM: the points of a VORTAPIX table file in motion on a DOS PC, from
; the 8086 on, in VGA mode 13h (320 x 200, one byte a pixel at A000:0000),
; fast enough for 3999 points at 70 frames a second on a 386DX-33.
;
; The tables come from tables.inc in this folder, which vortapix-preview
; writes from a table file:
;
;     vortapix-preview effect.msc tables.inc
;     nasm -f bin -o PLAY.COM play.asm
;
;   PLAY      plays the frames, one each screen refresh, until Esc is pressed
;             or every point has gone for good, then goes back to text mode
;   PLAY F    plays frames 0 to F (F from 0 to 65535) without waiting for
;             the screen, writes the 64000 bytes of the screen at frame F to
;             FRAME.BIN and ends: a still to look at or compare
;   PLAY B N  plays N frames without waiting for the screen and writes the
;             BIOS tick count (0040:006C, 18.2 a second) before and after
;             them to TICKS.BIN, two 32-bit little-endian words: a benchmark
;
; Each point has a position across and down, 16-bit words in 1/128 pixel.
; Every frame adds the point's deltas to them, and the pixel is the position
; divided by 128. A point moves in a straight line, so once it has left the
; screen it never comes back; but a 16-bit add wraps past 65535 (or below 0)
; and would bring it back. So the step whose sum leaves 0..65535 marks the
; point gone, and it is never drawn again. Until that step the 16-bit words
; are the exact positions. tables.inc explains the tables in full.
;
; How it is fast. Every point is a record in a list, and each record names
; the code that plays it:
;   waiting  a point off the screen: each frame it steps with the gone test
;            above, until it comes onto the screen or is gone (then it leaves
;            the list); the point's on-screen frames are worked out once, as
;            it comes on, with two divisions
;   shown    a point on the screen: draws, steps and counts down its frames
;            on the screen, with no test at all; when they are over it has
;            left for good and leaves the list (before its word could wrap)
; Each pixel drawn is pushed on a stack of its own, and the next frame pops
; and clears exactly those. The row's start comes from a table indexed by
; twice the row position, so a shown point needs no multiplication.
; The costs, in instructions (DOSBox's normal core counts one cycle each):
; a shown point 14 to draw and move plus 2 to erase; a waiting point about
; 14; a gone point nothing; a frame about 60 besides.
;
; When tables.inc has the colour tables (vortapix-preview --sets), each
; point is drawn in its bitmap's colour: colours 16 to 31 of the VGA take
; the bitmaps' palette, and a point of colour c is drawn in 16 + c, so that
; the background stays colour 0, black. Else every point is colour 15.
;
; Assembled with -DWRAP_AROUND it leaves the gone rule out: points that
; leave the screen wait to come back, and waiting points step without the
; gone test. A wrong player, whose points come back after they wrapped, for
; the tests to tell apart.

        cpu 8086
        org 100h

point_colour    equ 15              ; bright white, as the preview draws points
screen_colour   equ 0               ; black
screen_segment  equ 0A000h
screen_bytes    equ 320 * 200
column_limit    equ 320 * 128       ; the first position right of the screen
row_limit       equ 200 * 128       ; the first position below the screen
last_column     equ column_limit - 1
last_row        equ row_limit - 1

; A point's record, 16 bytes, in the record segment: record k + 1 is entry
; k; record 0 is the list's head and the one after the last its end.
struc point
.x:       resw 1    ; column position, 1/128 pixel
.dx:      resw 1    ; column delta
.y:       resw 1    ; row position: 1/128 pixel while waiting, 1/64 shown
.dy:      resw 1    ; row delta, in the same unit as .y
.life:    resw 1    ; shown: frames left on the screen (0 is 65536)
.next:    resw 1    ; the next record in the list
.prev:    resw 1    ; the record before it
.handler: resw 1    ; the code that plays the point this frame
endstruc
record_shift    equ 4               ; log2 of point_size
%if point_size != 1 << record_shift
%error "a point record must be 16 bytes"
%endif
end_record      equ (tables_count + 1) * point_size

; Segments after the program's 64K: the records, then the row starts with
; the erase stack above them.
records_after   equ 1000h           ; paragraphs from the program's segment
rows_after      equ 2000h
memory_needed   equ 3000h
row_starts_top  equ 200 * 256       ; the row table's end (even offsets only)
erase_top       equ 0FFFEh          ; the erase stack grows down from here

        section .data
; The tables: tables_posX, tables_delX, tables_posY and tables_delY, each
; tables_count words.
%include "tables.inc"

; Colours 0 to 15 of the 16-colour bitmaps, as 6-bit VGA levels (R, G, B).
palette db  0, 0, 0,   0, 0,42,   0,42, 0,   0,42,42
        db 42, 0, 0,  42, 0,42,  42,21, 0,  42,42,42
        db 21,21,21,  21,21,63,  21,63,21,  21,63,63
        db 63,21,21,  63,21,63,  63,63,21,  63,63,63

frame_file   db "FRAME.BIN", 0
ticks_file   db "TICKS.BIN", 0
usage_text   db "usage: PLAY [frame | B frames]", 13, 10, "$"
failed_text  db "PLAY: cannot write the file", 13, 10, "$"
memory_text  db "PLAY: not enough memory", 13, 10, "$"

; The shown code of each colour: a point's colour is in its code.
shown_handlers:
%assign c 0
%rep 32
        dw shown_ %+ c
%assign c c + 1
%endrep

        section .bss
records_segment resw 1
rows_segment    resw 1
erase_sp        resw 1              ; the erase stack's top between frames
saved_sp        resw 1              ; the program's stack during a frame
frames          resw 1              ; PLAY F and PLAY B: frames to play
ticks           resd 2              ; PLAY B: the ticks before and after

        section .text
start:  cld
        mov ax, cs                  ; the two segments after the program
        mov bx, ax
        add bx, memory_needed
        jc no_memory
        cmp bx, [2]                 ; the PSP: the first paragraph beyond us
        ja no_memory
        add ax, records_after
        mov [records_segment], ax
        add ax, rows_after - records_after
        mov [rows_segment], ax
        call read_command_line      ; al: mode, bx: number
        mov [frames], bx
        call make_row_starts
        call make_records
        call graphics_mode
        cmp al, 'F'
        je still
        cmp al, 'B'
        je benchmark

; PLAY: the animation, in step with the screen's refresh.
play:   call wait_for_retrace
        call play_frame             ; zero flag: the list is empty
        jz .end
        mov ah, 1                   ; a key waiting?
        int 16h
        jz play
        xor ah, ah                  ; take it
        int 16h
        cmp al, 27                  ; Esc
        jne play
.end:   call text_mode
        mov ax, 4C00h
        int 21h

; PLAY F: frames 0 to F, then the screen as a file.
still:  call play_frames            ; frames + 1 frames: 0 to F
        call play_frame
        mov dx, frame_file
        push ds
        mov ax, screen_segment
        mov ds, ax
        xor si, si
        mov cx, screen_bytes
        call save_file              ; carry set when it failed
        pop ds
        jmp finish

; PLAY B N: N frames between two readings of the BIOS tick count.
benchmark:
        mov di, ticks
        call read_ticks
        call play_frames
        mov di, ticks + 4
        call read_ticks
        mov dx, ticks_file
        mov si, ticks
        mov cx, 8
        call save_file

; Back to text mode, saying whether the file was written (carry clear).
finish: pushf
        call text_mode
        popf
        mov ax, 4C00h
        jnc .exit
        mov dx, failed_text
        mov ah, 9
        int 21h
        mov ax, 4C01h
.exit:  int 21h

no_memory:
        mov dx, memory_text
        mov ah, 9
        int 21h
        mov ax, 4C01h
        int 21h

usage:  mov dx, usage_text
        mov ah, 9
        int 21h
        mov ax, 4C02h
        int 21h

; The command line (at offset 81h, ended by a carriage return): AL 'P' for
; none, 'F' for a frame number, 'B' for B and a number of frames; BX the
; number. Anything else shows the usage.
read_command_line:
        mov si, 81h
        call skip_blanks
        mov di, 'P'
        cmp al, 13
        je .done
        mov di, 'F'
        cmp al, 'B'
        je .bench
        cmp al, 'b'
        jne .number
.bench: mov di, 'B'
        lodsb
        cmp al, ' '                 ; B, a blank, the number
        jne usage
        call skip_blanks
.number:
        call read_number
.rest:  cmp al, ' '                 ; only blanks may follow
        jne .end
        lodsb
        jmp .rest
.end:   cmp al, 13
        jne usage
.done:  mov ax, di
        ret

; AL the first character from SI on that is not a blank, SI after it.
skip_blanks:
        lodsb
        cmp al, ' '
        je skip_blanks
        ret

; The number of up to 65535 whose first digit is AL, in BX; AL the
; character after it, SI after that.
read_number:
        xor bx, bx                  ; the number so far
        mov cx, 10
.digit: sub al, '0'
        cmp al, 9
        ja usage
        push ax
        mov ax, bx
        mul cx                      ; dx:ax = number * 10
        jc usage                    ; beyond 16 bits
        pop bx
        mov bh, 0
        add bx, ax                  ; number * 10 + digit
        jc usage
        lodsb
        cmp al, '0'
        jb .done
        cmp al, '9'
        jbe .digit
.done:  ret

; The row table, in the rows segment: the word at offset 2y for each row
; position y (1/128 pixel, 0 to 25599) is the screen offset of its row,
; 320 * (y / 128). 25600 stores, once.
make_row_starts:
        push ax
        push es
        mov es, [rows_segment]
        xor di, di
        xor ax, ax                  ; the row's start
.row:   mov cx, 128                 ; 128 positions a row
        rep stosw
        add ax, 320
        cmp di, row_starts_top
        jb .row
        mov word [erase_sp], erase_top
        pop es
        pop ax
        ret

; The records: every entry waiting, in the order of the tables, between the
; head and the end of the list.
make_records:
        push ax
        push ds
        mov cx, tables_count
        xor bx, bx                  ; two bytes per entry
        mov ds, [records_segment]
        mov si, point_size          ; the record of entry 0
        mov word [point.next], si   ; the head
        mov word [point.handler], 0
.entry: jcxz .done
        mov ax, [cs:tables_posX + bx]
        mov [si + point.x], ax
        mov ax, [cs:tables_delX + bx]
        mov [si + point.dx], ax
        mov ax, [cs:tables_posY + bx]
        mov [si + point.y], ax
        mov ax, [cs:tables_delY + bx]
        mov [si + point.dy], ax
        lea ax, [si - point_size]
        mov [si + point.prev], ax
        lea ax, [si + point_size]
        mov [si + point.next], ax
        mov word [si + point.handler], waiting
        add si, point_size
        add bx, 2
        dec cx
        jmp .entry
.done:  lea ax, [si - point_size]   ; the end of the list
        mov [si + point.prev], ax
        mov word [si + point.handler], end_of_list
        pop ds
        pop ax
        ret

; Plays [frames] frames.
play_frames:
        mov cx, [frames]
        jcxz .done
.frame: push cx
        call play_frame
        pop cx
        loop .frame
.done:  ret

; One frame: clears the pixels of the last one, then plays every point in
; the list, each by its own code. Zero flag set when the list is empty.
; DS is the record segment and SS:SP the erase stack meanwhile; CL is 7.
play_frame:
        push ds
        push es
        mov [saved_sp], sp
        mov ax, screen_segment
        mov es, ax
        mov ax, [erase_sp]
        mov ds, [records_segment]
        cli
        mov ss, [cs:rows_segment]
        mov sp, ax
        sti
        jmp erase                   ; not called: the return would be popped
erased: mov cl, 7
        mov si, [point.next]        ; the head's next: the first record
        jmp [si + point.handler]
end_of_list:
        mov ax, sp
        mov bx, cs                  ; a .COM program's stack is in its segment
        cli
        mov ss, bx
        mov sp, [cs:saved_sp]
        sti
        mov [cs:erase_sp], ax
        cmp word [point.next], end_record
        pop es
        pop ds
        ret

; Clears every pixel on the erase stack, eight a round: 2 instructions a
; pixel, and 4 a round.
erase:  mov cx, erase_top
        sub cx, sp
        shr cx, 1                   ; the pixels drawn
        mov bx, cx
        and bx, 7
        add cx, 7
        shr cx, 1
        shr cx, 1
        shr cx, 1                   ; the rounds, the first one short
        jcxz .done
        mov al, screen_colour
        shl bx, 1
        jmp [cs:.entries + bx]
.entries:
        dw .take8, .take1, .take2, .take3, .take4, .take5, .take6, .take7
.round:
%assign n 8
%rep 8
.take %+ n:
        pop di
        mov [es:di], al
%assign n n - 1
%endrep
        loop .round
.done:  jmp erased

; The code of a shown point of colour %1: draws it, moves it a frame on and
; counts down its frames on the screen. 14 instructions, no test.
%macro shown_code 1
shown_%1:
        mov di, [si + point.x]
        shr di, cl                  ; the column
        mov bx, [si + point.y]      ; twice the row position: an even offset
        add di, [ss:bx]             ; + the row's start
        mov byte [es:di], %1
        push di                     ; for the next frame to clear
        mov ax, [si + point.dx]
        add [si + point.x], ax
        mov ax, [si + point.dy]
        add [si + point.y], ax
        dec word [si + point.life]
        jnz .on
        jmp left_the_screen
.on:    mov si, [si + point.next]
        jmp [si + point.handler]
%endmacro
%assign c 0
%rep 32
        shown_code c
%assign c c + 1
%endrep

; A shown point whose frames on the screen are over, moved one frame past
; its last. A still point (life 0 counted 65536 frames) stays; any other
; has left for good and leaves the list before its word could wrap.
left_the_screen:
        call entry_offset           ; bx: the entry's table offset
        mov ax, [cs:tables_delX + bx]
        or ax, [cs:tables_delY + bx] ; not .dy: twice -32768 is 0 as well
        jz next_point
%ifdef WRAP_AROUND
        ; The wrong player: the position the 16-bit sums give, waiting to
        ; come back. The row in 1/128 pixel: the last row position plus the
        ; delta, the step undone in 1/64 and done again in 1/128.
        mov ax, [si + point.y]
        sub ax, [si + point.dy]
        shr ax, 1
        mov dx, [cs:tables_delY + bx]
        add ax, dx
        mov [si + point.y], ax
        mov [si + point.dy], dx
        mov word [si + point.handler], waiting
        jmp next_point
%else
        jmp leave_list
%endif

; A waiting point, off the screen at this frame: if it has come onto the
; screen it is shown from this frame on; else it steps a frame on, and
; leaves the list when the step marks it gone or when it stands still.
waiting:
        mov ax, [si + point.x]
        cmp ax, column_limit        ; unsigned: a position is never below 0
        jae .off
        mov dx, [si + point.y]
        cmp dx, row_limit
        jae .off
        call come_on_screen
        jmp [si + point.handler]
.off:   mov dx, [si + point.dx]
        mov bx, [si + point.dy]
        mov di, dx
        or di, bx
        jz leave_list               ; still, off the screen for good
        add ax, dx
%ifndef WRAP_AROUND
        ; The sum left 0..65535 when a positive delta carried out of 16 bits,
        ; or a negative one did not: bit 15 of carry xor delta.
        sbb di, di                  ; FFFFh after a carry, else 0
        xor di, dx
        js leave_list               ; gone
%endif
        mov [si + point.x], ax
        mov ax, [si + point.y]
        add ax, bx
%ifndef WRAP_AROUND
        sbb di, di
        xor di, bx
        js leave_list
%endif
        mov [si + point.y], ax
next_point:
        mov si, [si + point.next]
        jmp [si + point.handler]

; Takes the record at SI out of the list and goes on with the next one.
leave_list:
        mov bx, [si + point.prev]
        mov di, [si + point.next]
        mov [bx + point.next], di
        mov [di + point.prev], bx
        mov si, di
        jmp [si + point.handler]

; The waiting point at SI, at column position AX and row position DX, both
; on the screen: from now on shown, for as many frames as it stays on the
; screen (the fewer of its frames across and down), in its colour's code,
; with its row in 1/64 pixel.
come_on_screen:
        push cx
        push dx
        mov bx, [si + point.dx]
        mov cx, last_column
        call frames_on_screen       ; ax = frames left across
        pop dx
        push ax
        mov ax, dx
        mov bx, [si + point.dy]
        mov cx, last_row
        call frames_on_screen       ; ax = frames left down
        pop dx                      ; dx: those across
        cmp ax, dx
        jb .fewer
        mov ax, dx
.fewer: inc ax                      ; with this one: 65535 + 1 is 0, 65536
        mov [si + point.life], ax
        shl word [si + point.y], 1  ; 1/64 pixel: the row table's index
        shl word [si + point.dy], 1 ; only the steps on the screen count
%ifdef tables_colours
        call entry_offset
        shr bx, 1
        mov bl, [cs:tables_colour + bx]
        mov bh, 0
        add bx, 16                  ; the bitmaps' colours are 16 to 31
        shl bx, 1
%else
        mov bx, point_colour * 2
%endif
        mov bx, [cs:shown_handlers + bx]
        mov [si + point.handler], bx
        pop cx
        ret

; AX = the steps after which position AX (0 to CX) with delta BX is still
; in 0..CX: (CX - AX) / BX forward, AX / -BX back, 65535 for a still one.
frames_on_screen:
        xor dx, dx
        test bx, bx
        jz .still
        jns .forward
        neg bx                      ; 8000h stays, and is 32768 unsigned
        div bx
        ret
.forward:
        sub cx, ax
        mov ax, cx
        div bx
        ret
.still: mov ax, 0FFFFh
        ret

; BX = the table offset of the record at SI: two bytes an entry.
entry_offset:
        mov bx, si
        mov cl, record_shift - 1
        shr bx, cl
        sub bx, 2
        mov cl, 7
        ret

; Mode 13h with the 16 colours of the bitmaps.
graphics_mode:
        push ax
        mov ax, 13h
        int 10h
        mov dx, 3C8h                ; the first colour to set: 0
        xor al, al
        out dx, al
        inc dx                      ; then R, G, B of each colour in turn
        mov si, palette
        mov cx, 16 * 3
.level: lodsb
        out dx, al
        loop .level
%ifdef tables_colours
        mov si, tables_palette      ; colours 16 to 31 follow
        mov cx, 16 * 3
.bitmap_level:
        lodsb
        shr al, 1                   ; 8-bit levels to the VGA's 6 bits
        shr al, 1
        out dx, al
        loop .bitmap_level
%endif
        pop ax
        ret

text_mode:
        mov ax, 3
        int 10h
        ret

; Waits until the screen's vertical retrace begins, letting one that is
; under way end first, so that each frame is drawn once per refresh.
wait_for_retrace:
        mov dx, 3DAh
.in:    in al, dx
        test al, 8
        jnz .in
.out:   in al, dx
        test al, 8
        jz .out
        ret

; The BIOS tick count at 0040:006C into the 32-bit word at DI, DI after it.
read_ticks:
        push ds
        mov ax, 40h
        mov ds, ax
        cli                         ; both halves of the same count
        mov ax, [6Ch]
        mov dx, [6Eh]
        sti
        pop ds
        stosw
        mov ax, dx
        stosw
        ret

; Writes the CX bytes at DS:SI to the file named at CS:DX: carry set when
; that failed, and then no such file is left behind.
save_file:
        push ds
        push cs
        pop ds
        mov bp, dx                  ; the name
        push cx
        mov ah, 3Ch                 ; create
        xor cx, cx
        int 21h
        pop cx
        pop ds
        jc .fail
        mov bx, ax
        mov dx, si
        mov ah, 40h                 ; write
        int 21h
        jc .close
        cmp ax, cx                  ; a full disk writes less
        jne .close
        mov ah, 3Eh                 ; close
        int 21h
        jc .remove
        ret                         ; carry clear
.close: mov ah, 3Eh
        int 21h
.remove:
        push ds
        push cs
        pop ds
        mov dx, bp
        mov ah, 41h                 ; delete
        int 21h
        pop ds
.fail:  stc
        ret
