; S-DD1 board check cartridge (LoROM header, map $32, chipset $43, extended
; header with maker $33). Two streams packed at build time from
; stream_a.hex and stream_b.hex sit in bank $01, which the S-DD1's first
; bank register (1 MiB block 0 at power-on) also shows at $C0:8000 up. In
; every NMI the S-CPU DMAs stream A from $C0 to WMDATA with channel 0 armed
; for decompression, then reads stream B byte by byte from one address
; through channel 1's CPU-read window, so both arrive decompressed. The
; work is over long before the next frame starts.
;
; Work RAM results (bank $7E):
;   $7E:0000  u16  ready   $C0DE once a pass is over
;   $7E:0002  u8   pass    NMI passes (wraps at 256)
;   $7E:0004  u8   $4801 after the DMA: $00 (channel 0's bit cleared)
;   $7E:0005  u8   $4801 after the window's last byte: $00
;   $7E:0006  u8   byte at the window address once it is used up: the
;                  stream's first ROM byte again (its header: $Dx)
;   $7E:1000  stream B as read through the window (40 bytes)
;   $7E:2000  stream A as the DMA wrote it (64 bytes)
.p816
.include "header.inc"
.include "regs.inc"
.include "init.inc"

READY   = $0000
PASS    = $0002
AFTER_A = $0004
AFTER_B = $0005
RAW_B   = $0006
OUT_B   = $1000

LEN_A   = 64
LEN_B   = 40

; Where the S-DD1 shows bank $01's bytes: offset $8000 up, in bank $C0.
SDD1_A  = $C08000 + (stream_a - $018000)
SDD1_B  = $C08000 + (stream_b - $018000)

.segment "CODE"
reset:
    CART_INIT                   ; 8-bit A, 16-bit X/Y, data bank $00
    .a8
    .i16
    lda #$80
    sta NMITIMEN
forever:
    bra forever

nmi:
    rep #$30
    .a16
    .i16
    pha
    phx
    sep #$20
    .a8
    lda RDNMI
    ; Stream A: channel 0, A-bus $C0 to WMDATA, into $7E:2000.
    stz WMADDL
    lda #$20
    sta WMADDM
    stz WMADDH
    stz DMAP0                   ; A to B, one register, incrementing
    lda #<WMDATA
    sta BBAD0
    ldx #.loword(SDD1_A)
    stx A1T0L
    lda #^SDD1_A
    sta A1B0
    ldx #LEN_A
    stx DAS0L
    lda #$01
    sta $4800
    sta $4801                   ; channel 0 decompresses its next transfer
    sta MDMAEN
    lda $4801
    sta AFTER_A
    ; Stream B: channel 1's address and count make its CPU-read window.
    ldx #.loword(SDD1_B)
    stx A1T0L + $10
    lda #^SDD1_B
    sta A1B0 + $10
    ldx #LEN_B
    stx DAS0L + $10
    lda #$02
    sta $4800
    sta $4801
    ldx #$0000
@read:
    lda f:SDD1_B
    sta OUT_B,x
    inx
    cpx #LEN_B
    bne @read
    lda $4801
    sta AFTER_B
    lda f:SDD1_B                ; the window is closed: plain ROM
    sta RAW_B
    stz $4800
    inc PASS
    lda #$DE
    sta READY
    lda #$C0
    sta READY + 1
    rep #$30
    .a16
    .i16
    plx
    pla
    rti

.segment "BANK01"
stream_a:
    .incbin "packed_a.bin"
stream_b:
    .incbin "packed_b.bin"

CART_HEADER "SDD1 STREAM TEST", $32, $06, $00, $43, $00
CART_VECTORS reset, nmi
