; Graphics of the demo cart. They sit at the start of the third MiB (bank
; $E0), the part of a 3 MiB image that the board mirrors into the fourth
; MiB: the header checksum has to count it twice, and the loader has to
; reach a high HiROM bank through long DMA sources.
.p816

.export bg_palette, bg_palette_size, obj_palette, obj_palette_size
.export bg_tiles, bg_tiles_size, bg_map, bg_map_size
.export obj_tiles_top, obj_tiles_bottom, obj_tiles_row_size

; BGR555 colour from 5-bit components.
.define BGR(red, green, blue) (((blue) << 10) | ((green) << 5) | (red))

; One byte of bitplane `plane` for the 8 pixels of `row` (a string of colour
; digits) starting at column `col`; the leftmost pixel is bit 7.
.macro PLANE_BYTE row, col, plane
    plane_bits .set 0
    .repeat 8, px
        plane_bits .set plane_bits | ((((.strat(row, col + px) - '0') >> (plane)) & 1) << (7 - px))
    .endrepeat
    .byte plane_bits
.endmacro

; Planes `plane` and `plane` + 1 of one row, in the order the PPU reads them.
.macro ROW_PLANES row, col, plane
    PLANE_BYTE row, col, plane
    PLANE_BYTE row, col, plane + 1
.endmacro

; One 8x8 tile in 2 bits per pixel: planes 0/1 of each row.
.macro TILE_2BPP col, r0, r1, r2, r3, r4, r5, r6, r7
    ROW_PLANES r0, col, 0
    ROW_PLANES r1, col, 0
    ROW_PLANES r2, col, 0
    ROW_PLANES r3, col, 0
    ROW_PLANES r4, col, 0
    ROW_PLANES r5, col, 0
    ROW_PLANES r6, col, 0
    ROW_PLANES r7, col, 0
.endmacro

; One 8x8 tile in 4 bits per pixel: planes 0/1 of each row, then 2/3.
.macro TILE_4BPP col, r0, r1, r2, r3, r4, r5, r6, r7
    TILE_2BPP col, r0, r1, r2, r3, r4, r5, r6, r7
    ROW_PLANES r0, col, 2
    ROW_PLANES r1, col, 2
    ROW_PLANES r2, col, 2
    ROW_PLANES r3, col, 2
    ROW_PLANES r4, col, 2
    ROW_PLANES r5, col, 2
    ROW_PLANES r6, col, 2
    ROW_PLANES r7, col, 2
.endmacro

SKY_ROWS = 20                           ; map rows 0-19 sky, 20-31 ground

.segment "BANK_E0"

; Mode 0 gives BG1 eight palettes of four colours (CGRAM 0-31). Palettes
; 0-6 carry one sky shade each in colour 1; palette 7 the two greens of the
; ground in colours 2 and 3. Colour 0 of palette 0 is the backdrop.
bg_palette:
.repeat 7, p
    .word BGR(0, 0, 0), BGR(2 + 2 * p, 6 + 2 * p, 16 + 2 * p), BGR(0, 0, 0), BGR(0, 0, 0)
.endrepeat
    .word BGR(0, 0, 0), BGR(0, 0, 0), BGR(6, 20, 4), BGR(2, 12, 2)
bg_palette_size = * - bg_palette

; Sprite palette 0 (CGRAM 128-131): transparent, outline, fill (replaced
; every frame with the pad's colour), eyes and mouth.
obj_palette:
    .word BGR(0, 0, 0), BGR(31, 31, 31), BGR(31, 0, 0), BGR(0, 0, 6)
obj_palette_size = * - obj_palette

; Tile 0: a flat sky shade. Tile 1: a 4x4 checkerboard of the two greens.
bg_tiles:
    TILE_2BPP 0, "11111111", "11111111", "11111111", "11111111", "11111111", "11111111", "11111111", "11111111"
    TILE_2BPP 0, "22223333", "22223333", "22223333", "22223333", "33332222", "33332222", "33332222", "33332222"
bg_tiles_size = * - bg_tiles

; 32x32 map: seven sky bands of three rows (palettes 0-6, light towards the
; horizon), then checkerboard ground.
bg_map:
.repeat 32, row
    .repeat 32
        .if row < SKY_ROWS
            .word $0000 | ((row / 3) << 10)
        .else
            .word $0001 | (7 << 10)
        .endif
    .endrepeat
.endrepeat
bg_map_size = * - bg_map

; The 16x16 sprite: tiles 0 and 1 above tiles 16 and 17.
.define FACE0  "0000011111100000"
.define FACE1  "0001122222211000"
.define FACE2  "0012222222222100"
.define FACE3  "0122222222222210"
.define FACE4  "0122233223322210"
.define FACE5  "1222233223322221"
.define FACE6  "1222222222222221"
.define FACE7  "1222222222222221"
.define FACE8  "1222222222222221"
.define FACE9  "1223222222223221"
.define FACE10 "1222322222232221"
.define FACE11 "0122233333322210"
.define FACE12 "0122222222222210"
.define FACE13 "0012222222222100"
.define FACE14 "0001122222211000"
.define FACE15 "0000011111100000"

obj_tiles_top:
    TILE_4BPP 0, FACE0, FACE1, FACE2, FACE3, FACE4, FACE5, FACE6, FACE7
    TILE_4BPP 8, FACE0, FACE1, FACE2, FACE3, FACE4, FACE5, FACE6, FACE7
obj_tiles_row_size = * - obj_tiles_top
obj_tiles_bottom:
    TILE_4BPP 0, FACE8, FACE9, FACE10, FACE11, FACE12, FACE13, FACE14, FACE15
    TILE_4BPP 8, FACE8, FACE9, FACE10, FACE11, FACE12, FACE13, FACE14, FACE15
