; HDMA gradient check cartridge. The screen shows only the backdrop (black)
; with the fixed colour added, and HDMA channel 1 (mode 2, two writes to
; COLDATA per line) sets the fixed colour's red and green on every line from
; a table of 224 entries: entry e has red = e & 31 and green = e >> 5.
; The NMI handler writes COLDATA = $FF (all three components 31) in every
; V-blank, so blue stays 31 and a V-blank write that landed after the
; frame's first HDMA transfer would show on line 1.
;
; Expected picture from the second frame on: picture line j (1-224, row
; j - 1) is entry j - 1 over the whole width: red (j - 1) & 31, green
; (j - 1) >> 5, blue 31 (5-bit components).
.p816
.include "header.inc"
.include "init.inc"

.segment "CODE"
reset:
    CART_INIT
    lda #$20
    sta CGADSUB                 ; add the fixed colour to the backdrop
    stz CGWSEL                  ; colour math everywhere, fixed colour
    stz TM                      ; no layers: backdrop only
    lda #$02
    sta DMAP0 + $10             ; channel 1: mode 2, direct, A to B
    lda #<COLDATA
    sta BBAD0 + $10
    ldx #.loword(gradient)
    stx A1T0L + $10
    lda #^gradient
    sta A1B0 + $10
    lda #$02
    sta HDMAEN
    lda #$0F
    sta INIDISP                 ; display on, full brightness
    lda #$80
    sta NMITIMEN                ; NMI on
main:
    wai
    bra main

nmi:
    rep #$20
    pha
    sep #$20
    lda #$FF
    sta COLDATA                 ; white: blue stays, red and green come from HDMA
    rep #$20
    pla
    rti

.segment "RODATA"
gradient:
    .byte $80 | 112             ; repeat: a unit on each of 112 lines
    .repeat 112, i
        .byte $20 | (i & 31), $40 | (i >> 5)
    .endrep
    .byte $80 | 112
    .repeat 112, i
        .byte $20 | ((i + 112) & 31), $40 | ((i + 112) >> 5)
    .endrep
    .byte $00

CART_HEADER "ZEP HDMA GRADIENT", $20, $05, $00
CART_VECTORS reset, nmi
