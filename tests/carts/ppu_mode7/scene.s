; Mode 7: a checkerboard of red and green tiles, identity matrix, scrolled
; 16 texels to the left of the plane with M7SEL $80, so the first 16
; columns lie outside the plane and show the blue backdrop.
.include "main.inc"
CART_HEADER "ZEP PPU MODE7", $20, $05, $00
CART_VECTORS reset, cart_vector_rti

.segment "RODATA"
scene_table:
    .byte "ZPSC"
    SC_REG BGMODE, $07
    SC_REG M7SEL, $80
    SC_REG M7A, $00
    SC_REG M7A, $01                     ; A = 1.0
    SC_REG M7B, $00
    SC_REG M7B, $00
    SC_REG M7C, $00
    SC_REG M7C, $00
    SC_REG M7D, $00
    SC_REG M7D, $01                     ; D = 1.0
    SC_REG M7X, $00
    SC_REG M7X, $00
    SC_REG M7Y, $00
    SC_REG M7Y, $00
    SC_REG BG1HOFS, $F0
    SC_REG BG1HOFS, $1F                 ; M7HOFS = -16
    SC_REG BG1VOFS, $00
    SC_REG BG1VOFS, $00
    SC_BLOCK $13, $0000, map, map_end
map:
    .repeat 29, ty
    .repeat 128, tx
    .byte ((tx + ty) .mod 2) + 1        ; tile 1 red, tile 2 green
    .endrep
    .endrep
map_end:
    SC_BLOCK $14, 64, chars, chars_end
chars:
    .res 64, 1                          ; tile 1: texel 1
    .res 64, 2                          ; tile 2: texel 2
chars_end:
    SC_CGRAM 0, pal, pal_end
pal:
    .word $5000, $001F, $03E0           ; blue backdrop, red, green
pal_end:
    SC_REG TM, $01
    SC_REG INIDISP, $0F
    SC_END
