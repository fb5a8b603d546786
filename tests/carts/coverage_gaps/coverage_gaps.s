; Control transfers that no translation covers, for coverage capture: a
; routine copied to $7E:2000 and called there with JSL, and an indirect
; JMP ($0010) through a pointer in work RAM, round and round.
;   $7E:0300   $5A        written by the routine in work RAM
;   $7E:0302-3 counter    incremented once per round
.p816
.include "header.inc"
.include "init.inc"

.segment "CODE"
reset:
    CART_INIT
    ldx #0
copy:
    lda f:ram_routine,x
    sta f:$7E2000,x
    inx
    cpx #ram_routine_end - ram_routine
    bne copy
    ldx #.loword(after)
    stx $10
round:
    jsl $7E2000
    jmp ($0010)
after:
    rep #$20
    .a16
    inc $0302
    sep #$20
    .a8
    bra round

; Runs from work RAM: the bytes are position-independent.
ram_routine:
    lda #$5A
    sta $0300
    rtl
ram_routine_end:

CART_HEADER "ZEP COVERAGE GAPS", $20, $05, $00
CART_VECTORS reset, cart_vector_rti
