; Mode 4: BG1 in 8bpp with offset-per-tile from BG3's map. BG1's map shows
; character 1 + (column & 3) in rows 0-15 and 5 + (column & 3) below; each
; character is one colour, its number. BG3's map row 0 (the row BG3VOFS 0
; points at) holds one entry per screen tile after the first: column 4
; scrolls the sixth screen tile horizontally by 16 (bit 13: BG1), column 8
; scrolls the tenth vertically to 126 (bit 15 chooses vertical in mode 4),
; the rest are off. Row 31 holds entries that must not be used.
.include "main.inc"
CART_HEADER "ZEP PPU MODE4", $20, $05, $00
CART_VECTORS reset, cart_vector_rti

; One 8bpp character of a single colour v: plane k is full where bit k of v.
.macro CHAR8 v
    .repeat 8
    .byte ((v & 1) * $FF), (((v >> 1) & 1) * $FF)
    .endrep
    .repeat 8
    .byte (((v >> 2) & 1) * $FF), (((v >> 3) & 1) * $FF)
    .endrep
    .repeat 8
    .byte (((v >> 4) & 1) * $FF), (((v >> 5) & 1) * $FF)
    .endrep
    .repeat 8
    .byte (((v >> 6) & 1) * $FF), (((v >> 7) & 1) * $FF)
    .endrep
.endmacro

.segment "RODATA"
scene_table:
    .byte "ZPSC"
    SC_REG BGMODE, $04
    SC_REG BG1SC, $00                   ; map at word $0000
    SC_REG BG3SC, $04                   ; offset-per-tile entries at word $0400
    SC_REG BG12NBA, $01                 ; BG1 characters at $1000
    SC_BLOCK $10, $1020, chars, chars_end
chars:
    .repeat 8, k
    CHAR8 (k + 1)                       ; characters 1-8
    .endrep
chars_end:
    SC_BLOCK $10, $0000, map1, map1_end
map1:
    .repeat 32, row
    .repeat 32, col
    .word (1 + (col & 3) + 4 * (row >= 16))
    .endrep
    .endrep
map1_end:
    SC_BLOCK $10, $0400, opt, opt_end
opt:
    .word 0, 0, 0, 0
    .word $2010                         ; column 4: BG1, horizontal 16
    .word 0, 0, 0
    .word $A07E                         ; column 8: BG1, vertical 126
    .repeat 23
    .word 0
    .endrep
opt_end:
    SC_BLOCK $10, $0400 + 31 * 32, decoy, decoy_end
decoy:
    .repeat 32
    .word $2008                         ; BG1, horizontal 8: never read
    .endrep
decoy_end:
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
