; Vertical-blank polls at the guest's own PCs: in bank $C0 the main loop
; waits for vertical blank at $849E (LDA HVBJOY / BPL) and for its end at
; $84A3 (LDA HVBJOY / BMI), counts the frame and, after PASSES frames,
; spins on one instruction. No interrupts are enabled.
;
; Work RAM: $0010 u16 frames seen, $0012 u8 HVBJOY as the last BPL saw it.
.p816
.include "header.inc"
.include "init.inc"

PASSES = 3
FRAMES = $10
SEEN   = $12

.segment "CODE"
reset:
    CART_INIT                           ; A 8-bit, X/Y 16-bit
    lda #$0F
    sta INIDISP
    jml $C00000 | wait_start

.segment "POLL"
.a8
wait_start:
    lda HVBJOY                          ; $849E: AD 12 42
    bpl wait_start                      ; $84A1: 10 FB
wait_end:
    lda HVBJOY                          ; $84A3: AD 12 42
    bmi wait_end                        ; $84A6: 30 FB
    sta SEEN
    rep #$20
    .a16
    inc FRAMES
    lda FRAMES
    cmp #PASSES
    sep #$20
    .a8
    bcc wait_start
spin:
    bra spin

CART_HEADER "ZEP IDLE VBLANK", $21, $06, $00
CART_VECTORS reset, reset
