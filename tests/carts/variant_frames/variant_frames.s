; Variant frame-driver check cartridge. Reset enables NMI and then loops on
; INC/WAI; the NMI and IRQ handlers count their entries in work RAM, so a
; run of N frames can be checked against what the driver must deliver.
;
; Work RAM results (bank $7E, little-endian):
;   $7E:0000  u16  nmi_count   NMI handler entries
;   $7E:0002  u16  irq_count   IRQ handler entries
;   $7E:0004  u16  loops       passes of the main loop
;   $7E:0100-$7E:01FF          never written by the cart (boot pokes land here)
;
; The picture is the backdrop only: the NMI handler makes colour 0 red and
; the IRQ handler blue, so the first line drawn blue shows where an IRQ
; during the picture ran. HDMA channel 0 writes INIDISP: full brightness
; from the top, half brightness from line 60 on, so a dim band shows that
; the frame's HDMA ran. Interrupts stay masked (I set): IRQs reach the
; handler only through the driver's per-line delivery.
.p816
.include "header.inc"
.include "regs.inc"

NMI_COUNT = $0000
IRQ_COUNT = $0002
LOOPS     = $0004

.segment "CODE"
reset:
    sei
    clc
    xce                         ; native mode
    rep #$38                    ; 16-bit A and X/Y, binary
    .a16
    .i16
    ldx #$1FFF
    txs
    lda #$0000
    tcd
    stz NMI_COUNT
    stz IRQ_COUNT
    stz LOOPS
    sep #$20
    .a8
    pha
    plb                         ; data bank $00
    stz TM                      ; no layers: the backdrop fills the screen
    stz CGADD
    lda #$1F                    ; red
    sta CGDATA
    stz CGDATA
    lda #$0F                    ; display on, full brightness
    sta INIDISP
    stz DMAP0                   ; HDMA: one byte a line, direct
    stz BBAD0                   ; to INIDISP
    lda #<brightness
    sta A1T0L
    lda #>brightness
    sta A1T0H
    stz A1B0
    lda #$01
    sta HDMAEN
    lda #$80                    ; NMI on, no timer IRQs of its own
    sta NMITIMEN
    rep #$20
    .a16
main:
    inc LOOPS
    wai
    bra main

nmi:
    rep #$30
    .a16
    .i16
    pha
    inc NMI_COUNT
    sep #$20
    .a8
    stz CGADD
    lda #$1F                    ; red again for the new frame
    sta CGDATA
    stz CGDATA
    rep #$20
    .a16
    pla
    rti

irq:
    rep #$30
    .a16
    .i16
    pha
    inc IRQ_COUNT
    sep #$20
    .a8
    lda TIMEUP                  ; acknowledge
    stz CGADD
    stz CGDATA
    lda #$7C                    ; blue
    sta CGDATA
    rep #$20
    .a16
    pla
    rti

; HDMA table: 60 lines bright, then dim to the end of the frame.
brightness:
    .byte 60, $0F
    .byte 1, $07
    .byte 0

CART_HEADER "ZEP VARIANT FRAMES", $20, $05, $00
CART_VECTORS reset, nmi, irq
