; Audio end-to-end cartridge: waits for the SPC700 boot ROM's $AA/$BB, uploads
; a small SPC700 driver through the four ports with the boot ROM's protocol,
; starts it at $0200 and waits until it reports that voice 0 is playing a
; BRR square wave; then spins while the sound plays. A still picture
; (test_picture.inc) is on screen throughout.
;
; Work RAM results (bank $7E, little-endian), so that a headless run can
; tell how far the handshake got and when:
;   $7E:0010  u16  nmi_count     NMI handler entries (NMI is enabled once
;                                the power-on set-up is over)
;   $7E:0012  u8   stage         1 boot ROM ready ($AA/$BB seen), 2 driver
;                                uploaded and started, 3 driver answered $A5
;   $7E:0014  u16  ready_at      nmi_count when stage 1 was reached
;   $7E:0016  u16  started_at    nmi_count when stage 2 was reached
;   $7E:0018  u16  answered_at   nmi_count when stage 3 was reached
.p816
.include "header.inc"
.include "init.inc"
.include "spc_boot_upload.inc"
.include "test_picture.inc"

DRIVER_DEST = $0200
idx         = $00           ; running transfer index (direct page)
nmi_count   = $10
stage       = $12
ready_at    = $14
started_at  = $16
answered_at = $18

; Records that `n` is reached: the stage byte and the NMI count at that time.
.macro MARK_STAGE n, at
    ldx nmi_count
    stx at
    lda #n
    sta stage
.endmacro

.segment "CODE"
reset:
    CART_INIT
    sep #$20
    rep #$10
    .a8
    .i16
    TEST_PICTURE                ; a still picture for the frame digests
    lda #$80
    sta NMITIMEN                ; NMI on: its handler counts frames
wait_ready:
    lda $2140
    cmp #$AA
    bne wait_ready
    lda $2141
    cmp #$BB
    bne wait_ready
    MARK_STAGE 1, ready_at

    SPC_BOOT_UPLOAD driver, driver_end, DRIVER_DEST, idx
    MARK_STAGE 2, started_at

@playing:
    lda $2140
    cmp #$A5
    bne @playing
    MARK_STAGE 3, answered_at
spin:
    bra spin

; Counts frames. A is saved whole (both halves), whatever width it had.
nmi:
    rep #$20
    .a16
    pha
    inc nmi_count
    sep #$20
    .a8
    lda RDNMI                   ; acknowledge
    rep #$20
    .a16
    pla
    rti
    .a8

driver:
    .include "spc_driver.inc"
driver_end:

CART_HEADER "ZEP APU SQUARE", $20, $05, $00
CART_VECTORS reset, nmi
