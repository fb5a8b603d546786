; Mode 1: BG1 (red, priority 1) over BG2 (green), BG1 cut out by window 1
; over columns 64-127, and the colour window 2 over columns 200-223 clipping
; the picture to black there.
.include "main.inc"
CART_HEADER "ZEP PPU MODE1 WINDOWS", $20, $05, $00
CART_VECTORS reset, cart_vector_rti

.segment "RODATA"
scene_table:
    .byte "ZPSC"
    SC_REG BGMODE, $01
    SC_REG BG1SC, $10                   ; map at word $1000
    SC_REG BG2SC, $14                   ; map at word $1400
    SC_REG BG12NBA, $32                 ; characters at $2000 and $3000
    SC_BLOCK $10, $2010, tile1, tile1_end
tile1:
    .repeat 8
    .word $00FF                         ; pixel 1 everywhere
    .endrep
    .res 16, 0
tile1_end:
    SC_BLOCK $10, $3020, tile2, tile2_end
tile2:
    .repeat 8
    .word $FF00                         ; pixel 2 everywhere
    .endrep
    .res 16, 0
tile2_end:
    SC_BLOCK $10, $1000, map1, map1_end
map1:
    .repeat 1024
    .word $2001                         ; tile 1, priority 1
    .endrep
map1_end:
    SC_BLOCK $10, $1400, map2, map2_end
map2:
    .repeat 1024
    .word $0402                         ; tile 2, palette 1
    .endrep
map2_end:
    SC_CGRAM 0, pal0, pal0_end
pal0:
    .word $5000                         ; 0: backdrop, blue 20
    .word $001F                         ; 1: red
pal0_end:
    SC_CGRAM 18, pal1, pal1_end
pal1:
    .word $03E0                         ; 18: green
pal1_end:
    SC_REG W12SEL, $02                  ; BG1: window 1
    SC_REG WOBJSEL, $80                 ; colour window: window 2
    SC_REG WH0, 64
    SC_REG WH1, 127
    SC_REG WH2, 200
    SC_REG WH3, 223
    SC_REG TM, $03
    SC_REG TMW, $01
    SC_REG CGWSEL, $80                  ; clip to black inside the colour window
    SC_REG CGADSUB, $00
    SC_REG INIDISP, $0F
    SC_END
