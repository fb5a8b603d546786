; Audio end-to-end cartridge: waits for the SPC700 boot ROM's $AA/$BB, uploads
; a small SPC700 driver through the four ports with the boot ROM's protocol,
; starts it at $0200 and waits until it reports that voice 0 is playing a
; BRR square wave; then spins while the sound plays.
.p816
.include "header.inc"
.include "init.inc"

DRIVER_DEST = $0200
idx = $00                   ; running transfer index (direct page)

.segment "CODE"
reset:
    CART_INIT
    sep #$20
    rep #$10
    .a8
    .i16
wait_ready:
    lda $2140
    cmp #$AA
    bne wait_ready
    lda $2141
    cmp #$BB
    bne wait_ready

    ; Transfer command: destination in ports 2-3, nonzero in port 1, $CC in 0.
    lda #<DRIVER_DEST
    sta $2142
    lda #>DRIVER_DEST
    sta $2143
    lda #$01
    sta $2141
    lda #$CC
    sta $2140
@echo:
    cmp $2140
    bne @echo

    stz idx
    ldx #0
@byte:
    lda driver,x
    sta $2141
    lda idx
    sta $2140
@ack:
    cmp $2140
    bne @ack
    inc idx
    inx
    cpx #(driver_end - driver)
    bne @byte

    ; Jump command: port 1 zero and the index moved on by two.
    lda #<DRIVER_DEST
    sta $2142
    lda #>DRIVER_DEST
    sta $2143
    stz $2141
    lda idx
    inc a
    sta $2140
@jack:
    cmp $2140
    bne @jack

@playing:
    lda $2140
    cmp #$A5
    bne @playing
spin:
    bra spin

driver:
    .include "spc_driver.inc"
driver_end:

CART_HEADER "ZEP APU SQUARE", $20, $05, $00
CART_VECTORS reset, cart_vector_rti
