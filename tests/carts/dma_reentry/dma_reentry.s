; A general DMA from the B bus whose A-bus address is MDMAEN ($00:420B):
; every byte it moves is a write of $01 to the register that started it.
; The A bus does not reach $420B (nor $2100-$21FF and $4300-$437F) during a
; transfer, so those writes are dropped and the DMA simply runs out.
;
; Afterwards, in work RAM:
;   $7F:0000-FFFF $01 each (the bytes WMDATA handed out; unchanged)
;   $0200        $5A      the CPU got past the DMA
;   $0300-$0303  $A1-$A4  a second, ordinary DMA from ROM: DMA still works
;                         after the refused writes
.p816
.include "header.inc"
.include "init.inc"

.segment "CODE"
reset:
    CART_INIT
    ; Bank $7F all $01, so that every byte the B bus hands out is non-zero
    ; (a zero written to MDMAEN would merely stop the channel).
    lda #$01
    sta WMADDH
    stz WMADDM
    stz WMADDL
    CART_DMA_FILL 0, WMDATA, one, 0
    ; WRAM port back at $7F:0000, read through WMDATA by the B-bus side:
    ; 65,536 writes of $01 to MDMAEN.
    lda #$01
    sta WMADDH
    stz WMADDM
    stz WMADDL
    lda #$88                ; B bus -> A bus, fixed A address, mode 0
    sta DMAP0
    lda #<WMDATA
    sta BBAD0
    ldx #MDMAEN
    stx A1T0L
    stz A1B0
    ldx #0                  ; 65,536 bytes
    stx DAS0L
    lda #$01
    sta MDMAEN
    lda #$5A
    sta $0200
    ; An ordinary DMA afterwards: four ROM bytes to $7E:0300 through WMDATA.
    stz WMADDH
    lda #$03
    sta WMADDM
    stz WMADDL
    CART_DMA_COPY 0, WMDATA, marks, 4
spin:
    bra spin

.segment "RODATA"
marks:
    .byte $A1, $A2, $A3, $A4
one:
    .byte $01

CART_HEADER "ZEP DMA REENTRY", $20, $05, $00
CART_VECTORS reset, cart_vector_rti
