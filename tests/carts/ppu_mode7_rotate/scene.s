; Mode 7: a plane of three patterned tiles rotated by 30 degrees about the
; middle of the picture (A = D = 0.867, B = 0.5, C = -0.5; centre 128, 112),
; wrapping at the plane's edges. Each tile's texels change every texel, so
; the HD surface's finer sampling shows in every block.
.include "main.inc"
CART_HEADER "ZEP PPU MODE7 ROTATE", $21, $0C, $00
CART_VECTORS reset, cart_vector_rti

.segment "RODATA"
scene_table:
    .byte "ZPSC"
    SC_REG BGMODE, $07
    SC_REG M7SEL, $00
    SC_REG M7A, $DE
    SC_REG M7A, $00                     ; A = 222 / 256
    SC_REG M7B, $80
    SC_REG M7B, $00                     ; B = 0.5
    SC_REG M7C, $80
    SC_REG M7C, $FF                     ; C = -0.5
    SC_REG M7D, $DE
    SC_REG M7D, $00                     ; D = 222 / 256
    SC_REG M7X, $80
    SC_REG M7X, $00
    SC_REG M7Y, $70
    SC_REG M7Y, $00
    SC_REG BG1HOFS, $00
    SC_REG BG1HOFS, $00
    SC_REG BG1VOFS, $00
    SC_REG BG1VOFS, $00
    SC_BLOCK $13, $0000, map, map_end
map:
    .repeat 128, ty
    .repeat 128, tx
    .byte ((tx / 2 + ty / 3) .mod 3) + 1
    .endrep
    .endrep
map_end:
    SC_BLOCK $14, 64, chars, chars_end
chars:
    .repeat 64, i
    .byte ((i .mod 8) + (i / 8)) .mod 4 + 1         ; tile 1: diagonal bands
    .endrep
    .repeat 64, i
    .byte ((i .mod 8) * (i / 8)) .mod 5 + 1         ; tile 2
    .endrep
    .repeat 64, i
    .byte (i .mod 3) + 2 * ((i / 8) .mod 2) + 1     ; tile 3
    .endrep
chars_end:
    SC_CGRAM 0, pal, pal_end
pal:
    .word $0000, $001F, $03E0, $7C00, $7FFF, $4210, $021F, $7C1F
pal_end:
    SC_REG TM, $01
    SC_REG INIDISP, $0F
    SC_END
