; The widescreen level cart: a 3 MiB HiROM cartridge that lays out what the
; game's widescreen renderer reads the way the game does.
;
; Image: the level table at offset 855 + 3L (16 entries, all pointing at one
; header), the level header at $1000 (tile table at +15, map stride at +18,
; map rows at +20), the block definitions at $2000 (four BG tilemap entries
; each), and the level map at $4000: 64 blocks across (1024 pixels), 16
; down, each entry the offset of its block's definition (low three bits
; free). Block column bx has a colour of its own: palette bx / 15, colour
; bx % 15 + 1, a solid tile of that colour in all four quarters.
;
; Run time: the map is copied to $7F:0000; the level number (1) is at
; $7F:FF9E, the camera at $7E:B29B (x = 384) and $7E:B29D (y = 0), its
; limits at $7E:A6EC (0) and $7E:00D8 (768). BG1 shows the level in mode 1
; scrolled by the camera: a 64 x 32 tilemap at word $0000 holding the
; level's tiles from the camera on. HDMA switches BG1SC to a second map (a
; status bar, word $0800) for the first 16 lines, so those are no level
; lines.
;
; The NMI handler calls the object routine at $00:A727 (16-pixel sprites)
; for the objects at direct pages $0400 and $0500 and at $00:A7AE (8-pixel)
; for the one at $0600, ends the object pass at $00:A033, then sets the
; spawn bounds of the page at $0900 (left $0100 at +$46, right $0200 at
; +$14, limit $0400 at +$D0) and calls the spawn routine at $00:B915, which
; copies the two bounds as it finds them to $7E:0B00 and $7E:0B02.
; Objects: $0400 x = -40, y = 100, palette 0; $0500 x = 300, y = 120,
; palette 1; $0600 x = 100, y = 60, palette 2 (8 pixels); none anchored,
; all at priority 3, each sprite solid colour 1 of its palette. The game's
; own sprites are all off screen.
.p816
.include "header.inc"
.include "init.inc"

LEVEL_NUMBER = 1
CAMERA_X     = 384
LIMIT_LO     = 0
LIMIT_HI     = 768
MAP_STRIDE   = 128
MAP_ROWS     = 16

; Block column bx's tilemap entry and the level map entry of block (bx, by).
.define BLOCK_ENTRY(bx) ((((bx) / 15) << 10) | ((bx) .mod 15 + 1))
.define MAP_ENTRY(bx, by) (((bx) * 8) | ((by) & 7))
; BGR555 colour of BG palette p, colour c.
.define BG_COLOUR(p, c) ((((c) * 2) & 31) | (((p) * 4 + 3) << 5) | ((((c) * 3 + (p) * 5) & 31) << 10))

.segment "LEVEL"
level_start:
    .res 855
    .repeat 16
        .faraddr level_header
    .endrepeat
    .res $1000 - (* - level_start)
level_header:
    .res 15
    .faraddr tile_table
    .word MAP_STRIDE
    .word MAP_ROWS
    .res 50 - 22
    .res $2000 - (* - level_start)
tile_table:
    .repeat 64, bx
        .word BLOCK_ENTRY bx, BLOCK_ENTRY bx, BLOCK_ENTRY bx, BLOCK_ENTRY bx
    .endrepeat
    .res $3000 - (* - level_start)
frame_record:                           ; x and y offsets of every object's sprite
    .word 0, 0
    .res $4000 - (* - level_start)
level_map:
    .repeat MAP_ROWS, by
        .repeat 64, bx
            .word MAP_ENTRY bx, by
        .endrepeat
    .endrepeat
    .res $5000 - (* - level_start)
; Tile (tx, ty) shows level tile column c = 48 + ((tx - 48) & 63): the 64
; columns from the camera's (384 / 8 = 48) on, wrapped into the map. Two
; 32 x 32 screens, the left one (tx 0-31) first.
bg1_map:
    .repeat 2, screen
        .repeat 32
            .repeat 32, col
                .word BLOCK_ENTRY ((48 + ((screen * 32 + col - 48) & 63)) / 2)
            .endrepeat
        .endrepeat
    .endrepeat
    .res $6000 - (* - level_start)
status_map:
    .repeat 1024
        .word (7 << 10) | 9
    .endrepeat
    .res $6800 - (* - level_start)
; BG1 characters: tile n (1-15) is solid colour n.
bg1_chars:
    .repeat 16, n
        .repeat 8
            .word ((n & 1) * $00FF) | ((n >> 1 & 1) * $FF00)
        .endrepeat
        .repeat 8
            .word ((n >> 2 & 1) * $00FF) | ((n >> 3 & 1) * $FF00)
        .endrepeat
    .endrepeat
    .res $6C00 - (* - level_start)
; Sprite characters: tiles 0, 1, 16 and 17 (one 16-pixel sprite) solid colour 1.
obj_chars:
    .repeat 18, n
        .repeat 8
            .word (n = 0 || n = 1 || n = 16 || n = 17) * $00FF
        .endrepeat
        .repeat 8
            .word 0
        .endrepeat
    .endrepeat
    .res $6E80 - (* - level_start)
palette:
    .word 0
    .repeat 127, i
        .if ((i + 1) .mod 16) = 0
            .word 0
        .else
            .word BG_COLOUR (i + 1) / 16, (i + 1) .mod 16
        .endif
    .endrepeat
    .word 0, $7C1F                      ; sprite palette 0: colour 1 magenta
    .res 28, 0
    .word 0, $7FE0                      ; palette 1: cyan
    .res 28, 0
    .word 0, $03FF                      ; palette 2: yellow
    .res 28, 0
    .res 256 - 96, 0
    .res $7100 - (* - level_start)
status_hdma:
    .byte 16, $08                       ; 16 lines of the status bar's map
    .byte 1, $01                        ; then the level's
    .byte 0

.segment "BSS"
scratch: .res 2

; One object's record at direct page `page`, as the game keeps it.
.macro OBJECT page, xpos, ypos, attr, id, slot
    lda #.loword(frame_record)
    sta page + 153
    lda #.loword(xpos)
    sta page + 180
    lda #ypos
    sta page + 182
    stz page + 147                      ; graphic 0
    lda #attr                           ; its high byte is the vertical flip (bit 7)
    sta page + 177
    lda #id
    sta page + 124
    sep #$20
    .a8
    lda #^frame_record
    sta page + 155
    stz page + 175                      ; no horizontal flip
    lda #slot
    sta page + 168
    stz page + 140                      ; no y adjustment
    rep #$20
    .a16
.endmacro

.segment "CODE"
reset:
    CART_INIT                           ; A 8-bit, X/Y 16-bit, forced blank
    ; Level map to $7F:0000.
    stz WMADDL
    stz WMADDM
    lda #$01
    sta WMADDH
    CART_DMA_COPY 0, WMDATA, level_map, MAP_STRIDE * MAP_ROWS
    ; VRAM: the level's tilemap, the status bar's, BG1 and sprite characters.
    ldx #$0000
    stx VMADDL
    CART_DMA_COPY 1, VMDATAL, bg1_map, 4096
    ldx #$0800
    stx VMADDL
    CART_DMA_COPY 1, VMDATAL, status_map, 2048
    ldx #$2000
    stx VMADDL
    CART_DMA_COPY 1, VMDATAL, bg1_chars, 512
    ldx #$4000
    stx VMADDL
    CART_DMA_COPY 1, VMDATAL, obj_chars, 576
    stz CGADD
    CART_DMA_COPY 0, CGDATA, palette, 512

    rep #$20
    .a16
    lda #LEVEL_NUMBER
    sta f:$7FFF9E
    lda #CAMERA_X
    sta f:$7EB29B
    lda #0
    sta f:$7EB29D
    lda #LIMIT_LO
    sta f:$7EA6EC
    lda #LIMIT_HI
    sta f:$7E00D8
    OBJECT $0400, -40, 100, $3000, $1000, 0
    OBJECT $0500, 300, 120, $3200, $1010, 1
    OBJECT $0600, 100, 60, $3400, $1020, 2
    sep #$20
    .a8

    lda #$01
    sta BGMODE                          ; mode 1, 8x8 tiles
    sta BG1SC                           ; map at word 0, two screens across
    lda #$02
    sta BG12NBA                         ; BG1 characters at word $2000
    sta OBSEL                           ; 8 and 16 pixels, names at word $4000
    lda #$11
    sta TM                              ; BG1 and sprites
    lda #<CAMERA_X
    sta BG1HOFS
    lda #>CAMERA_X
    sta BG1HOFS
    stz BG1VOFS
    stz BG1VOFS
    stz DMAP0 + $10                     ; HDMA channel 1: one byte to BG1SC
    lda #<BG1SC
    sta BBAD0 + $10
    ldx #.loword(status_hdma)
    stx A1T0L + $10
    lda #^status_hdma
    sta A1B0 + $10
    lda #$02
    sta HDMAEN
    lda #$0F
    sta INIDISP
    lda RDNMI
    lda #$80
    sta NMITIMEN
idle:
    wai
    bra idle

nmi:
    rep #$30
    .a16
    .i16
    pha
    phx
    phy
    phb
    phd
    phk
    plb                                 ; data bank $00
    sep #$20
    .a8
    lda RDNMI
    ; The object pass: 16-bit accumulator, 8-bit index registers.
    rep #$20
    .a16
    sep #$10
    .i8
    lda #$0400
    tcd
    jsr obj16
    lda #$0500
    tcd
    jsr obj16
    lda #$0600
    tcd
    jsr obj8
    jsr obj_end
    ; The spawn bounds, set afresh every frame.
    lda #$0900
    tcd
    lda #$0100
    sta $46
    lda #$0200
    sta $14
    lda #$0400
    sta $D0
    jsr spawn
    rep #$30
    .i16
    pld
    plb
    ply
    plx
    pla
    rti
.assert * < $8400, error, "ws_level code runs into the addresses kept clear"

.segment "OBJEND"
obj_end:
    rts

.segment "OBJ16"
obj16:
    rts

.segment "OBJ8"
obj8:
    rts

; Sprite tile words: 16-pixel sprites at $ACFD + (2G & $FF), 8-pixel ones at
; $ADFD + 2G; graphic 0 is tile 0 in both.
.segment "OBJTILES"
    .word 0
    .res $100 - 2
    .word 0

.segment "SPAWN"
spawn:
    .a16
    lda $46
    sta $0B00
    lda $14
    sta $0B02
    rts

CART_HEADER "ZEP WS LEVEL", $21, $0C, $00
CART_VECTORS reset, nmi
