; The demo cart: a 3 MiB HiROM cartridge that draws a sky and a scrolling
; checkerboard ground on BG1 (mode 0) with a 16x16 sprite in front.
; Everything happens in the NMI handler, once per frame:
;   - the ground scrolls one pixel to the left,
;   - the pad is read (auto-joypad) into WRAM,
;   - the d-pad moves the sprite one pixel per frame within the screen,
;   - the sprite's fill colour shows the buttons held: the pad word shifted
;     right by one, as BGR555 over a grey floor (red when nothing is held).
; Work RAM (direct page), for tests that look at the running cart:
;   $0000 frame counter   $0002 pad 1 word ($4218)   $0004 sprite x
;   $0006 sprite y        $0008 BG1 horizontal scroll  $000A fill colour
.p816
.include "header.inc"
.include "init.inc"

.import bg_palette, bg_palette_size, obj_palette, obj_palette_size
.import bg_tiles, bg_tiles_size, bg_map, bg_map_size
.import obj_tiles_top, obj_tiles_bottom, obj_tiles_row_size

VRAM_BG1_TILES = $0000                  ; word addresses
VRAM_BG1_MAP   = $1000
VRAM_OBJ_TILES = $4000
CGRAM_OBJ      = 128                    ; sprite palette 0
SPRITE_X_MAX   = 256 - 16
SPRITE_Y_MAX   = 224 - 16
IDLE_COLOUR    = $001F                  ; red
HELD_FLOOR     = $2108                  ; 8 in each component: no button gives black

.segment "ZEROPAGE"
frame:       .res 2
joy1:        .res 2
sprite_x:    .res 2
sprite_y:    .res 2
scroll_x:    .res 2
fill_colour: .res 2
.assert frame = $0000 && fill_colour = $000A, lderror, "demo WRAM layout moved"

.segment "CODE"
reset:
    CART_INIT                           ; A 8-bit, X/Y 16-bit, forced blank

    stz BGMODE                          ; mode 0, 8x8 tiles
    lda #((VRAM_BG1_MAP >> 10) << 2)    ; 32x32 map
    sta BG1SC
    lda #(VRAM_BG1_TILES >> 12)
    sta BG12NBA
    lda #(VRAM_OBJ_TILES >> 13)         ; 8x8 and 16x16 sprites
    sta OBSEL
    lda #$11                            ; BG1 and sprites on the main screen
    sta TM

    ldx #VRAM_BG1_TILES
    stx VMADDL
    CART_DMA_COPY 1, VMDATAL, bg_tiles, bg_tiles_size
    ldx #VRAM_BG1_MAP
    stx VMADDL
    CART_DMA_COPY 1, VMDATAL, bg_map, bg_map_size
    ldx #VRAM_OBJ_TILES                 ; tiles 0 and 1
    stx VMADDL
    CART_DMA_COPY 1, VMDATAL, obj_tiles_top, obj_tiles_row_size
    ldx #(VRAM_OBJ_TILES + 16 * 16)     ; tiles 16 and 17, one tile row down
    stx VMADDL
    CART_DMA_COPY 1, VMDATAL, obj_tiles_bottom, obj_tiles_row_size
    stz CGADD
    CART_DMA_COPY 0, CGDATA, bg_palette, bg_palette_size
    lda #CGRAM_OBJ
    sta CGADD
    CART_DMA_COPY 0, CGDATA, obj_palette, obj_palette_size

    rep #$20
    .a16
    lda #((256 - 16) / 2)
    sta sprite_x
    lda #((224 - 16) / 2)
    sta sprite_y
    lda #IDLE_COLOUR
    sta fill_colour
    sep #$20
    .a8
    jsr write_sprite                    ; the first frame shows it already

    lda RDNMI                           ; drop a flag left from before
    lda #$81                            ; NMI and auto-joypad read on
    sta NMITIMEN
    lda #$0F                            ; picture on, full brightness
    sta INIDISP
idle:
    wai
    bra idle

; Sprite 0 from sprite_x/sprite_y with the fill colour; sprites 1-3 of the
; same high-table byte stay parked. Needs A 8-bit; call in blanking.
write_sprite:
    .a8
    .i16
    stz OAMADDL
    stz OAMADDH
    lda sprite_x
    sta OAMDATA
    lda sprite_y
    sta OAMDATA
    stz OAMDATA                         ; tile 0
    lda #$30                            ; priority 3, palette 0, no flip
    sta OAMDATA
    stz OAMADDL                         ; high table, sprites 0-3
    lda #$01
    sta OAMADDH
    lda sprite_x + 1
    and #$01                            ; x bit 8
    ora #$56                            ; sprite 0 large; 1-3 small, x bit 8 set
    sta OAMDATA
    lda #(CGRAM_OBJ + 2)
    sta CGADD
    lda fill_colour
    sta CGDATA
    lda fill_colour + 1
    sta CGDATA
    rts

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
    plb
    lda #$0000
    tcd
    sep #$20
    .a8
    lda RDNMI                           ; acknowledge

    ; Picture first, while the blank lasts.
    lda scroll_x
    sta BG1HOFS
    lda scroll_x + 1
    sta BG1HOFS
    jsr write_sprite

    ; The automatic read starts a little into the blank and takes about
    ; three lines; the writes above have carried us past its start.
:   lda HVBJOY
    and #$01
    bne :-
    rep #$20
    .a16
    lda JOY1L
    sta joy1
    inc frame
    inc scroll_x                        ; the ground slides left
    jsr move_sprite

    rep #$30
    pld
    plb
    ply
    plx
    pla
    rti

; The d-pad moves the sprite one pixel, kept on screen; the pad word picks
; the fill colour. Needs A 16-bit.
move_sprite:
    .a16
    .i16
    lda joy1
    and #JOY_RIGHT
    beq @right_done
    lda sprite_x
    cmp #SPRITE_X_MAX
    bcs @right_done
    inc sprite_x
@right_done:
    lda joy1
    and #JOY_LEFT
    beq @left_done
    lda sprite_x
    beq @left_done
    dec sprite_x
@left_done:
    lda joy1
    and #JOY_DOWN
    beq @down_done
    lda sprite_y
    cmp #SPRITE_Y_MAX
    bcs @down_done
    inc sprite_y
@down_done:
    lda joy1
    and #JOY_UP
    beq @up_done
    lda sprite_y
    beq @up_done
    dec sprite_y
@up_done:
    lda joy1
    lsr                                 ; 15 colour bits, one per button
    beq @idle
    ora #HELD_FLOOR
    bra @store
@idle:
    lda #IDLE_COLOUR
@store:
    sta fill_colour
    rts

CART_HEADER "ZEP DEMO CART", $21, $0C, $00
CART_VECTORS reset, nmi
