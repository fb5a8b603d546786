; Sprites: two overlapping 8x8 sprites (the lower OAM index in front), a
; 16x16 sprite at X = 500 whose last 4 columns show at the left edge, and
; a 16x16 sprite at Y = 250 whose lower rows show at the top.
.include "main.inc"
CART_HEADER "ZEP PPU SPRITES", $20, $05, $00
CART_VECTORS reset, cart_vector_rti

.segment "RODATA"
scene_table:
    .byte "ZPSC"
    SC_REG BGMODE, $01
    SC_REG OBSEL, $03                   ; names at word $6000, sizes 8 and 16
    SC_BLOCK $10, $6010, chars_top, chars_top_end
chars_top:
    .repeat 8
    .word $00FF                         ; character 1: pixel 1
    .endrep
    .res 16, 0
    .repeat 8
    .word $FF00                         ; character 2: pixel 2
    .endrep
    .res 16, 0
chars_top_end:
    SC_BLOCK $10, $6110, chars_bottom, chars_bottom_end
chars_bottom:
    .repeat 8
    .word $00FF                         ; character 17: pixel 1
    .endrep
    .res 16, 0
    .repeat 8
    .word $FF00                         ; character 18: pixel 2
    .endrep
    .res 16, 0
chars_bottom_end:
    SC_OAM oam, oam_end
oam:
    .byte 40, 50, 1, $30                ; 0: palette 0, priority 3
    .byte 44, 50, 2, $32                ; 1: palette 1
    .byte 244, 100, 1, $34              ; 2: X = 500 with the high bit, palette 2
    .byte 120, 250, 1, $36              ; 3: palette 3
    .repeat 124
    .byte 0, 240, 0, 0                  ; below the picture
    .endrep
    .byte $B0                           ; sprite 2: X bit 8 and large; sprite 3: large
    .res 31, 0
oam_end:
    SC_CGRAM 0, back, back_end
back:
    .word $2800                         ; backdrop: blue 10
back_end:
    SC_CGRAM 129, pal, pal_end
pal:
    .word $001F                         ; 129: red
pal_end:
    SC_CGRAM 146, pal1, pal1_end
pal1:
    .word $03E0                         ; 146: green
pal1_end:
    SC_CGRAM 162, pal2, pal2_end
pal2:
    .word $03FF                         ; 162: yellow
pal2_end:
    SC_CGRAM 177, pal3, pal3_end
pal3:
    .word $7FE0, $7C1F                  ; 177: cyan, 178: magenta
pal3_end:
    SC_REG TM, $10
    SC_REG INIDISP, $0F
    SC_END
