; Mode 5 (hi-res, 512 columns of which the main screen shows the odd ones):
; tiles are 16 columns wide whatever BGMODE's size bits say, a character
; and its right neighbour side by side. BG1 (4bpp) fills map rows 0-13
; (lines 0-111) with tile 2: character 2 (colour 1, red) then character 3
; (colour 2, green); the rest of its map is tile 0, characters 0 and 1,
; both empty. BG2 (2bpp, palette 1) fills its whole map with tile 2:
; character 2 (colour 5, blue) then character 3 (colour 6, yellow),
; scrolled by BG2HOFS 4, and shows where BG1 is transparent.
.include "main.inc"
CART_HEADER "ZEP PPU MODE5", $20, $05, $00
CART_VECTORS reset, cart_vector_rti

.segment "RODATA"
scene_table:
    .byte "ZPSC"
    SC_REG BGMODE, $05                  ; 16x8 tiles on both layers
    SC_REG BG1SC, $00                   ; map at word $0000
    SC_REG BG2SC, $04                   ; map at word $0400
    SC_REG BG12NBA, $21                 ; characters at $1000 (BG1) and $2000 (BG2)
    SC_REG BG2HOFS, $04
    SC_REG BG2HOFS, $00
    SC_BLOCK $10, $1020, bg1_chars, bg1_chars_end
bg1_chars:
    .repeat 8
    .word $00FF                         ; character 2: pixel 1
    .endrep
    .res 16, 0
    .repeat 8
    .word $FF00                         ; character 3: pixel 2
    .endrep
    .res 16, 0
bg1_chars_end:
    SC_BLOCK $10, $2010, bg2_chars, bg2_chars_end
bg2_chars:
    .repeat 8
    .word $00FF                         ; character 2: pixel 1
    .endrep
    .repeat 8
    .word $FF00                         ; character 3: pixel 2
    .endrep
bg2_chars_end:
    SC_BLOCK $10, $0000, map1, map1_end
map1:
    .repeat 14 * 32
    .word $0002                         ; tile 2, palette 0
    .endrep
map1_end:
    SC_BLOCK $10, $0400, map2, map2_end
map2:
    .repeat 1024
    .word $0402                         ; tile 2, palette 1
    .endrep
map2_end:
    SC_CGRAM 0, pal, pal_end
pal:
    .word $2800                         ; 0: backdrop, blue 10
    .word $001F                         ; 1: red
    .word $03E0                         ; 2: green
    .word $0000, $0000
    .word $7C00                         ; 5: blue
    .word $03FF                         ; 6: yellow
pal_end:
    SC_REG TM, $03
    SC_REG INIDISP, $0F
    SC_END
