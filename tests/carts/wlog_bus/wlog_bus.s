; Stores into $7E:1000-$10FF by each road a store can take, for the address
; write log:
;   $00:1000      $55      the CPU itself (the bus entry point)
;   $7E:1010-13   $30 each a B-bus -> A-bus DMA from the multiplier's low
;                          byte ($2134: $0010 x $03), written by the DMA unit
;   $7E:1080      $AA      a CPU write to WMDATA with the port at $7E:1080
;   $7E:1FFF      $BEEF    a word store across the low-mirror end, whose
;                          high byte lands on $2000 of bank $7E
; then it spins. CART_INIT clears work RAM through WMDATA first.
.p816
.include "header.inc"
.include "init.inc"

.segment "CODE"
reset:
    CART_INIT
    lda #$55
    sta $1000
    ; Multiplier: M7A = $0010 (low byte first), M7B = $03 -> $000030.
    lda #$10
    sta M7A
    stz M7A
    lda #$03
    sta M7B
    lda #$80                ; B bus -> A bus, incrementing A address, mode 0
    sta DMAP0
    lda #$34
    sta BBAD0
    ldx #$1010
    stx A1T0L
    lda #$7E
    sta A1B0
    ldx #4
    stx DAS0L
    lda #$01
    sta MDMAEN
    ; WMDATA at $7E:1080.
    stz WMADDH
    lda #$10
    sta WMADDM
    lda #$80
    sta WMADDL
    lda #$AA
    sta WMDATA
    ; A 16-bit store to $1FFF.
    rep #$20
    .a16
    lda #$BEEF
    sta $1FFF
    sep #$20
    .a8
spin:
    bra spin

CART_HEADER "ZEP WLOG BUS", $20, $05, $00
CART_VECTORS reset, cart_vector_rti
