; The decompression loop of row "C1CCFE": a block copier whose inner move
; is the two-instruction routine the init places in work RAM (MVN $7E,$C2
; at $7E:2006, RTL at $7E:2009). Records of two words (length, source in
; bank $C2) start at $C2:0000 and end with a length of 0; the blocks are
; copied one after the other to $7E:4000. The hook PC $C1:CD75 calls the
; mover and steps to the next record; $C1:CD83, the row's exit, reads it.
;
; Work RAM: $0002 u16 the record offset; the output at $7E:4000.
.p816
.include "header.inc"
.include "init.inc"

RECORDS = 24
DICT    = $1000

.segment "CODE"
.a8
.i16
reset:
    CART_INIT                           ; A 8-bit, X/Y 16-bit, D = 0
    lda #$0F
    sta INIDISP
    lda #$54
    sta $7E2006                         ; MVN $7E,$C2
    lda #$7E
    sta $7E2007
    lda #$C2
    sta $7E2008
    lda #$6B
    sta $7E2009                         ; RTL
    rep #$30
    .a16
    stz $02
    ldy #$4000
    jsl $C1CD83
    .a8
    phk
    plb
    stz CGADD
    lda $7E4000
    sta CGDATA
    lda $7E4001
    sta CGDATA
spin:
    bra spin

.segment "ATCD75"
.a16
.i16
copy:                                   ; $C1:CD75, A = length - 1, X = source
    jsl $7E2006
    ldx $02
    inx
    inx
    inx
    inx
    stx $02
    bra next
next:                                   ; $C1:CD83
    ldx $02
    lda $C20000, x
    beq done
    dec a
    pha
    lda $C20002, x
    tax
    pla
    bra copy
done:
    sep #$20
    .a8
    rtl

.segment "STREAM"
.repeat RECORDS, i
    .word (i * 53) .mod 90 + 10, DICT + (i * 311) .mod $800
.endrep
    .word 0
.res DICT - (RECORDS * 4 + 2), $00
.repeat $1000, i
    .byte (i * i + i * 7) .mod 256
.endrep

CART_HEADER "ZEP NATIVE C1CCFE", $21, $08, $00
CART_VECTORS reset, reset
