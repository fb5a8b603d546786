; Colour math: BG1 on the left half of the main screen, BG2 on the whole
; sub screen; the sub screen is added and halved for BG1 and the backdrop.
.include "main.inc"
CART_HEADER "ZEP PPU COLOUR MATH", $20, $05, $00
CART_VECTORS reset, cart_vector_rti

.segment "RODATA"
scene_table:
    .byte "ZPSC"
    SC_REG BGMODE, $01
    SC_REG BG1SC, $10
    SC_REG BG2SC, $14
    SC_REG BG12NBA, $32
    SC_BLOCK $10, $2010, tile1, tile1_end
tile1:
    .repeat 8
    .word $00FF
    .endrep
    .res 16, 0
tile1_end:
    SC_BLOCK $10, $3020, tile2, tile2_end
tile2:
    .repeat 8
    .word $FF00
    .endrep
    .res 16, 0
tile2_end:
    SC_BLOCK $10, $1000, map1, map1_end
map1:
    .repeat 32
    .repeat 16
    .word $0001                         ; left half: tile 1
    .endrep
    .repeat 16
    .word $0000                         ; right half: tile 0, transparent
    .endrep
    .endrep
map1_end:
    SC_BLOCK $10, $1400, map2, map2_end
map2:
    .repeat 1024
    .word $0002
    .endrep
map2_end:
    SC_CGRAM 0, pal, pal_end
pal:
    .word $0000                         ; backdrop black
    .word (5 << 10) | (10 << 5) | 20    ; 1: main colour
    .word (30 << 10) | (8 << 5) | 4     ; 2: sub colour
pal_end:
    SC_REG TM, $01
    SC_REG TS, $02
    SC_REG CGWSEL, $02                  ; add the sub screen
    SC_REG CGADSUB, $61                 ; halved, for BG1 and the backdrop
    SC_REG INIDISP, $0F
    SC_END
