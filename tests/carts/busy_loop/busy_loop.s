; Speed-check cartridge: uploads the square-wave SPC700 driver (the same one
; apu_square uses) with the boot ROM's protocol, puts a mode 0 scene on screen
; (a checkerboard tile over the whole of BG1, a four-colour palette) and then
; spins on a JMP to itself with NMI on, so that every frame is spent in the
; interpreter's busiest case while the sound keeps playing.
;
; Work RAM results (bank $7E, little-endian):
;   $7E:0010  u16  nmi_count   NMI handler entries
;   $7E:0012  u8   stage       3 once the driver answered and the scene is on
.p816
.include "header.inc"
.include "init.inc"
.include "spc_boot_upload.inc"

DRIVER_DEST = $0200
idx         = $00
nmi_count   = $10
stage       = $12

.segment "CODE"
reset:
    CART_INIT
    sep #$20
    rep #$10
    .a8
    .i16
    lda #$80
    sta NMITIMEN
wait_ready:
    lda $2140
    cmp #$AA
    bne wait_ready
    lda $2141
    cmp #$BB
    bne wait_ready
    lda #1
    sta stage

    SPC_BOOT_UPLOAD driver, driver_end, DRIVER_DEST, idx
    lda #2
    sta stage
@playing:
    lda $2140
    cmp #$A5
    bne @playing

    ; The scene, still in forced blank: tile 1 at VRAM word $1000 (2 bpp
    ; checkerboard), BG1's map at word $0000 all tile 1, palette 0.
    stz BGMODE                  ; mode 0, 8x8 tiles
    stz BG1SC                   ; map at word $0000, 32x32
    lda #$01
    sta BG12NBA                 ; BG1 tiles at word $1000
    lda #$80
    sta VMAIN                   ; increment after the high byte
    ldx #$1010                  ; tile 1
    stx VMADDL
    ldx #8
@tile:
    lda #$AA
    sta VMDATAL
    lda #$55
    sta VMDATAH
    dex
    bne @tile
    ldx #$0000
    stx VMADDL
    ldx #1024
@map:
    lda #$01
    sta VMDATAL
    stz VMDATAH
    dex
    bne @map
    stz CGADD
    ldx #0
@pal:
    lda palette,x
    sta CGDATA
    inx
    cpx #8
    bne @pal
    lda #$01
    sta TM                      ; BG1 on the main screen
    lda #$0F
    sta INIDISP                 ; screen on, full brightness
    lda #3
    sta stage
forever:
    jmp forever

nmi:
    rep #$20
    .a16
    pha
    inc nmi_count
    sep #$20
    .a8
    lda RDNMI
    rep #$20
    .a16
    pla
    rti
    .a8

palette:
    .word $0000, $7C1F, $03E0, $7FFF   ; black, magenta, green, white

driver:
    .include "spc_driver.inc"
driver_end:

CART_HEADER "ZEP BUSY LOOP", $20, $05, $00
CART_VECTORS reset, nmi
