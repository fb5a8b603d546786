; Frame-runner check cartridge: the main loop, the NMI handler and a V-IRQ
; handler each keep a counter in work RAM, so that a headless run of N frames
; can be checked against what the console must do in N frames.
;
; Work RAM results (bank $7E, little-endian):
;   $7E:0000  u16  main_seen   the main loop's count of NMIs it has observed
;   $7E:0002  u16  nmi_count   NMI handler entries
;   $7E:0004  u16  irq_count   IRQ handler entries (V-IRQ at line 100)
;   $7E:0006  u32  spins       iterations of the main loop's wait
;   $7E:000A  u16  bad_entry   handler entries with D set or I clear
;   $7E:000C  u16  last_nmi    the main loop's copy of nmi_count
;   $7E:000E  u16  ready       $C0DE once set-up is over
;
; The main loop runs with decimal mode on and interrupts enabled: an
; interrupt must enter its handler with D clear and I set whatever the loop
; had. After N frames from power-on the first frame has no NMI (the loop is
; only set up in it), so nmi_count = N - 1, main_seen = N - 1 and, since
; line 100 lies in every frame, irq_count = N. No DMA is used, so the counts
; do not depend on transfer timing. The set-up also draws a still picture
; (test_picture.inc), so that frame digests of a run check the picture path.
.p816
.include "header.inc"
.include "regs.inc"
.include "test_picture.inc"

MAIN_SEEN = $0000
NMI_COUNT = $0002
IRQ_COUNT = $0004
SPINS     = $0006
BAD_ENTRY = $000A
LAST_NMI  = $000C
READY     = $000E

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
    tcd                         ; direct page $0000
    sep #$20
    .a8
    pha
    plb                         ; data bank $00
    lda #$8F
    sta INIDISP                 ; forced blank
    rep #$20
    .a16
    stz MAIN_SEEN
    stz NMI_COUNT
    stz IRQ_COUNT
    stz SPINS
    stz SPINS + 2
    stz BAD_ENTRY
    stz LAST_NMI
    sep #$20
    .a8
    TEST_PICTURE                ; set-up only: the loops below are unchanged
    lda #100
    sta VTIMEL
    stz VTIMEH
    lda RDNMI                   ; clear a stale NMI flag
    lda TIMEUP                  ; and a stale IRQ flag
    lda #$A0                    ; NMI and V-IRQ on, auto-joypad off
    sta NMITIMEN
    rep #$20
    .a16
    lda #$C0DE
    sta READY
    cli
    sed                         ; the handlers must not inherit this
main:
    lda NMI_COUNT
wait:
    inc SPINS
    bne :+
    inc SPINS + 2
:   cmp NMI_COUNT
    beq wait
    sta LAST_NMI
    inc MAIN_SEEN
    bra main

; Counts an entry with D set or I clear. Entered with 16-bit A (the main
; loop's width); leaves A, P and the width as they were.
.macro CHECK_ENTRY
    .local ok
    php
    sep #$20
    .a8
    pha
    lda 2, s                    ; P as the CPU left it on entry
    and #$0C                    ; D and I
    cmp #$04                    ; D clear, I set
    beq ok
    inc BAD_ENTRY
ok:
    pla
    plp
    .a16
.endmacro

nmi:
    CHECK_ENTRY
    rep #$20
    .a16
    pha
    sep #$20
    .a8
    lda RDNMI                   ; acknowledge
    rep #$20
    .a16
    inc NMI_COUNT
    pla
    rti

irq:
    CHECK_ENTRY
    rep #$20
    .a16
    pha
    sep #$20
    .a8
    lda TIMEUP                  ; acknowledge
    rep #$20
    .a16
    inc IRQ_COUNT
    pla
    rti

CART_HEADER "ZEP COUNTER", $20, $05, $00
CART_VECTORS reset, nmi, irq
