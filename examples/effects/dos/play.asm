; PLAY.COM: the points of a VORTAPIX table file in motion on a DOS PC, from
; the 8086 on, in VGA mode 13h (320 x 200, one byte a pixel at A000:0000).
;
; The tables come from tables.inc in this folder, which vortapix-preview
; writes from a table file:
;
;     vortapix-preview effect.msc tables.inc
;     nasm -f bin -o PLAY.COM play.asm
;
;   PLAY      plays the frames, one each screen refresh, until Esc is pressed
;             or no point is left on the screen, then goes back to text mode
;   PLAY F    draws frame F (0 to 65535), writes the 64000 bytes of the
;             screen to FRAME.BIN and ends: a still to look at or compare
;
; Each point has a position across and down, 16-bit words in 1/128 pixel.
; Every frame adds the point's deltas to them, and the pixel is the position
; divided by 128. A point moves in a straight line, so once it has left the
; screen it never comes back; but a 16-bit add wraps past 65535 (or below 0)
; and would bring it back. So the step whose sum leaves 0..65535 marks the
; point gone, and it is never drawn again. Until that step the 16-bit words
; are the exact positions. tables.inc explains the tables in full.
;
; Assembled with -DWRAP_AROUND it leaves that test out: a wrong player, whose
; points come back after they wrapped, for the tests to tell apart.

        cpu 8086
        org 100h

point_colour    equ 15              ; bright white, as the preview draws points
screen_colour   equ 0               ; black
screen_segment  equ 0A000h
screen_bytes    equ 320 * 200
column_limit    equ 320 * 128       ; the first position right of the screen
row_limit       equ 200 * 128       ; the first position below the screen
no_pixel        equ 0FFFFh          ; in drawn: the point was not drawn
parked          equ 0FFFFh          ; the column of a gone point: 511, off the screen

        section .data
; The tables: tables_posX, tables_delX, tables_posY and tables_delY, each
; tables_count words. The program moves the points in them, in place.
%include "tables.inc"

; Colours 0 to 15 of the 16-colour bitmaps, as 6-bit VGA levels (R, G, B).
palette db  0, 0, 0,   0, 0,42,   0,42, 0,   0,42,42
        db 42, 0, 0,  42, 0,42,  42,21, 0,  42,42,42
        db 21,21,21,  21,21,63,  21,63,21,  21,63,63
        db 63,21,21,  63,21,63,  63,63,21,  63,63,63

frame_file  db "FRAME.BIN", 0
usage_text  db "usage: PLAY [frame]", 13, 10, "$"
failed_text db "PLAY: cannot write FRAME.BIN", 13, 10, "$"

        section .bss
drawn   resw tables_count           ; the screen offset of each point's pixel

        section .text
start:  cld
        call read_frame_number
        jnc still

; PLAY: the animation, in step with the screen's refresh.
play:   mov di, drawn               ; nothing is drawn yet
        mov ax, no_pixel
        mov cx, tables_count
        rep stosw
        call graphics_mode
.frame: call wait_for_retrace
        call erase_points
        call draw_points            ; bx: how many were drawn
        test bx, bx
        jz .end
        call move_points
        mov ah, 1                   ; a key waiting?
        int 16h
        jz .frame
        xor ah, ah                  ; take it
        int 16h
        cmp al, 27                  ; Esc
        jne .frame
.end:   call text_mode
        mov ax, 4C00h
        int 21h

; PLAY F: frame F as a file. AX is the frame number.
still:  mov cx, ax
        jcxz .draw
.move:  push cx
        call move_points
        pop cx
        loop .move
.draw:  call graphics_mode
        call draw_points
        call save_screen            ; carry set when it failed
        pushf
        call text_mode
        popf
        mov ax, 4C00h
        jnc .exit
        mov dx, failed_text
        mov ah, 9
        int 21h
        mov ax, 4C01h
.exit:  int 21h

usage:  mov dx, usage_text
        mov ah, 9
        int 21h
        mov ax, 4C02h
        int 21h

; The frame number on the command line (at offset 81h, ended by a carriage
; return): carry clear and AX the number, or carry set when there is none.
; Anything but one number up to 65535 shows the usage.
read_frame_number:
        mov si, 81h
.blank: lodsb
        cmp al, ' '
        je .blank
        cmp al, 13
        je .none
        xor bx, bx                  ; the number so far
.digit: sub al, '0'
        cmp al, 9
        ja usage
        cbw                         ; ax = the digit
        xchg ax, bx
        mov dx, 10
        mul dx                      ; dx:ax = number * 10
        jc usage                    ; beyond 16 bits
        add bx, ax                  ; number * 10 + digit
        jc usage
        lodsb
        cmp al, 13
        je .done
        cmp al, ' '
        jne .digit
.rest:  lodsb                       ; only blanks may follow
        cmp al, ' '
        je .rest
        cmp al, 13
        jne usage
.done:  mov ax, bx
        clc
        ret
.none:  stc
        ret

; Mode 13h with the 16 colours of the bitmaps.
graphics_mode:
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

; Moves every point one frame on: adds its deltas to its position.
move_points:
        mov cx, tables_count
        jcxz .done
        xor si, si                  ; two bytes per entry
.point: mov ax, [tables_posX + si]
        add ax, [tables_delX + si]
%ifndef WRAP_AROUND
        ; The sum left 0..65535 when a positive delta carried out of 16 bits,
        ; or a negative one did not: bit 15 of carry xor delta.
        sbb dx, dx                  ; FFFFh after a carry, else 0
        xor dx, [tables_delX + si]
        js .gone
%endif
        mov [tables_posX + si], ax
        mov ax, [tables_posY + si]
        add ax, [tables_delY + si]
%ifndef WRAP_AROUND
        sbb dx, dx
        xor dx, [tables_delY + si]
        js .gone
%endif
        mov [tables_posY + si], ax
        jmp .next
.gone:  ; Parked off the screen and still, the point is never drawn again.
        mov word [tables_posX + si], parked
        xor ax, ax
        mov [tables_delX + si], ax
        mov [tables_delY + si], ax
.next:  add si, 2
        loop .point
.done:  ret

; Draws every point that is on the screen, keeping where in drawn. BX gives
; how many were drawn.
draw_points:
        push es
        mov ax, screen_segment
        mov es, ax
        xor bx, bx
        mov cx, tables_count
        jcxz .done
        xor si, si
.point: mov di, no_pixel
        mov ax, [tables_posX + si]
        cmp ax, column_limit        ; unsigned: a position is never below 0
        jae .keep
        mov dx, [tables_posY + si]
        cmp dx, row_limit
        jae .keep
        push cx
        mov cl, 7                   ; 1/128 pixel to pixels
        shr ax, cl                  ; the column
        shr dx, cl                  ; the row
        mov di, ax
        mov ah, dl                  ; row * 256
        xor al, al
        add di, ax
        mov cl, 2
        shr ax, cl                  ; row * 64
        add di, ax                  ; column + row * 320
        pop cx
        mov byte [es:di], point_colour
        inc bx
.keep:  mov [drawn + si], di
        add si, 2
        loop .point
.done:  pop es
        ret

; Clears the pixels that draw_points drew last.
erase_points:
        push es
        mov ax, screen_segment
        mov es, ax
        mov cx, tables_count
        jcxz .done
        xor si, si
.point: mov di, [drawn + si]
        cmp di, no_pixel
        je .next
        mov byte [es:di], screen_colour
.next:  add si, 2
        loop .point
.done:  pop es
        ret

; Writes the screen to FRAME.BIN: carry set when that failed, and then no
; FRAME.BIN is left behind.
save_screen:
        mov ah, 3Ch                 ; create
        xor cx, cx
        mov dx, frame_file
        int 21h
        jc .fail
        mov bx, ax
        push ds
        mov ax, screen_segment
        mov ds, ax
        xor dx, dx
        mov cx, screen_bytes
        mov ah, 40h                 ; write
        int 21h
        pop ds
        jc .close
        cmp ax, screen_bytes        ; a full disk writes less
        jne .close
        mov ah, 3Eh                 ; close
        int 21h
        jc .remove
        ret                         ; carry clear
.close: mov ah, 3Eh
        int 21h
.remove:
        mov ah, 41h                 ; delete
        mov dx, frame_file
        int 21h
.fail:  stc
        ret
