; Mode 6: BG1 alone (4bpp, hi-res, 16-column tiles), scrolled by BG1HOFS 3,
; which the hi-res modes count in pairs of columns. BG1's map shows tile
; 2 x (1 + (column & 3)) in rows 0-15 and 2 x (5 + (column & 3)) below; both
; characters of tile 2k are colour k, so each map column is one colour, 16
; hi-res (8 picture) columns wide. BG3's map, the offset-per-tile source,
; is left empty: no entry has an enable bit.
.include "main.inc"
CART_HEADER "ZEP PPU MODE6", $20, $05, $00
CART_VECTORS reset, cart_vector_rti

; One 4bpp character of a single colour v.
.macro CHAR4 v
    .repeat 8
    .byte ((v & 1) * $FF), (((v >> 1) & 1) * $FF)
    .endrep
    .repeat 8
    .byte (((v >> 2) & 1) * $FF), (((v >> 3) & 1) * $FF)
    .endrep
.endmacro

.segment "RODATA"
scene_table:
    .byte "ZPSC"
    SC_REG BGMODE, $06
    SC_REG BG1SC, $00                   ; map at word $0000
    SC_REG BG3SC, $04                   ; offset-per-tile entries at word $0400 (all 0)
    SC_REG BG12NBA, $01                 ; BG1 characters at $1000
    SC_REG BG1HOFS, $03
    SC_REG BG1HOFS, $00
    SC_BLOCK $10, $1020, chars, chars_end
chars:
    .repeat 8, k
    CHAR4 (k + 1)                       ; characters 2k and 2k + 1: colour k
    CHAR4 (k + 1)
    .endrep
chars_end:
    SC_BLOCK $10, $0000, map1, map1_end
map1:
    .repeat 32, row
    .repeat 32, col
    .word 2 * (1 + (col & 3) + 4 * (row >= 16))
    .endrep
    .endrep
map1_end:
    SC_CGRAM 0, pal, pal_end
pal:
    .word $2800                         ; 0: backdrop, blue 10
    .word $001F                         ; 1: red
    .word $03E0                         ; 2: green
    .word $7C00                         ; 3: blue
    .word $03FF                         ; 4: yellow
    .word $7FE0                         ; 5: cyan
    .word $7C1F                         ; 6: magenta
    .word $7FFF                         ; 7: white
    .word $4210                         ; 8: grey
pal_end:
    SC_REG TM, $01
    SC_REG INIDISP, $0F
    SC_END
