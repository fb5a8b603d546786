; Reads an MSU-1 pack the way a game does: the identification bytes, four
; data bytes after a seek, then track 1 selected and started at full volume.
;
; Work RAM afterwards:
;   $0100-$0105  the bytes of $2002-$2007 ("S-MSU1" when MSU-1 is present)
;   $0110-$0113  the data file's bytes 4-7 (seek to 4, four reads of $2001)
;   $0120        status after selecting track 1 (bit 3: track missing)
;   $0121        status after starting it (bit 4: playing)
;   $0130        $A5 when the program got to its end
.p816
.include "header.inc"
.include "init.inc"

MSU_STATUS = $2000
MSU_SEEK   = $2000
MSU_DATA   = $2001
MSU_ID     = $2002
MSU_TRACK  = $2004
MSU_VOLUME = $2006
MSU_CTRL   = $2007

.segment "CODE"
reset:
    CART_INIT
    ldx #0
id_loop:
    lda MSU_ID,x
    sta $0100,x
    inx
    cpx #6
    bne id_loop

    lda #$04
    sta MSU_SEEK
    stz MSU_SEEK + 1
    stz MSU_SEEK + 2
    stz MSU_SEEK + 3
    ldx #0
data_loop:
    lda MSU_DATA
    sta $0110,x
    inx
    cpx #4
    bne data_loop

    lda #$01
    sta MSU_TRACK
    stz MSU_TRACK + 1
    lda MSU_STATUS
    sta $0120
    lda #$FF
    sta MSU_VOLUME
    lda #$01
    sta MSU_CTRL
    lda MSU_STATUS
    sta $0121
    lda #$A5
    sta $0130
spin:
    bra spin

CART_HEADER "ZEP MSU1 PROBE", $20, $05, $00
CART_VECTORS reset, cart_vector_rti
