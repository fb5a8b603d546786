; The echo cart: a 3 MiB HiROM cartridge whose whole picture is the backdrop
; colour, and the backdrop colour is the pad word of the frame.
; In the NMI handler, once per frame:
;   - wait for the automatic joypad read to finish,
;   - CGRAM colour 0 = JOY1 (register order, B in bit 15, R in bit 4) shifted
;     right by one: all twelve buttons land in the 15-bit BGR colour,
;     B in bit 14 down to R in bit 3, bits 0-2 stay clear.
; No layer is on the main screen, so every pixel of lines 1-224 shows it.
; Work RAM (direct page): $0000 frame counter, $0002 pad 1 word ($4218).
.p816
.include "header.inc"
.include "init.inc"

.segment "ZEROPAGE"
frame:  .res 2
joy1:   .res 2
.assert frame = $0000 && joy1 = $0002, lderror, "echo WRAM layout moved"

.segment "CODE"
reset:
    CART_INIT                           ; A 8-bit, X/Y 16-bit, forced blank
    stz TM                              ; nothing but the backdrop
    stz TS
    lda RDNMI                           ; drop a flag left from before
    lda #$81                            ; NMI and auto-joypad read on
    sta NMITIMEN
    lda #$0F                            ; picture on, full brightness
    sta INIDISP
idle:
    wai
    bra idle

nmi:
    rep #$30
    .a16
    .i16
    pha
    phb
    phd
    phk
    plb
    lda #$0000
    tcd
    sep #$20
    .a8
    lda RDNMI                           ; acknowledge
    ; The automatic read starts a little into the blank and takes about
    ; three lines; the busy bit is clear once JOY1 holds this frame's word.
:   lda HVBJOY
    and #$01
    bne :-
    rep #$20
    .a16
    lda JOY1L
    sta joy1
    inc frame
    lsr a
    sep #$20
    .a8
    stz CGADD
    sta CGDATA                          ; low byte first
    xba
    sta CGDATA
    rep #$30
    pld
    plb
    pla
    rti

CART_HEADER "ZEP ECHO", $21, $0C, 0
CART_VECTORS reset, nmi
