; SA-1 board check cartridge (LoROM header, map $23, chipset $35, 8 KiB
; BW-RAM). The S-CPU sets the SA-1's vectors, enables the SA-1's IRQ and
; releases the SA-1 at sa1_reset. The SA-1 program (same ROM, bank $00 as
; the Super MMC maps it at power-on) runs its units on fixed inputs, leaves
; the results in I-RAM, copies a ROM table into I-RAM and from there into
; BW-RAM with its DMA, counts a pass, raises the S-CPU's IRQ with message 5
; and counts down a while before the next pass, so the chip is nearly
; always mid-job. The S-CPU's IRQ handler reads the status, acknowledges
; it and copies I-RAM and BW-RAM out to work RAM.
;
; Work RAM results (bank $7E):
;   $7E:0000  u16  ready       $C0DE once the IRQ handler ran
;   $7E:0002  u8   irq_count   IRQ handler entries
;   $7E:0004  u8   status      $2300 in the handler: $85 (IRQ flag, message 5)
;   $7E:0005  u8   status      $2300 after the acknowledge: $05
;   $7E:0100  I-RAM $3000-$303F:
;     $00  4 bytes  multiply    -7 * 300          = -2100 = $FFFFF7CC
;     $04  4 bytes  divide      -7 / 2            quotient -4 ($FFFC), remainder 1
;     $08  5 bytes  cumulative  1000 * 2000 + 3 * 5 = 2000015 = $1E848F
;     $0D  u8       $230B       overflow clear: $00
;     $0E  u16      bit reader  16 bits at the table start          = $1234
;     $10  u16      bit reader  16 bits four bits on (fixed mode)   = $8123
;     $12  u8       pass        SA-1 passes (wraps at 256)
;     $20  8 bytes  DMA ROM -> I-RAM of rom_table: $11 $22 ... $88
;   $7E:0200  BW-RAM $0000-$001F: $10-$17 the DMA I-RAM -> BW-RAM of the same
;             eight bytes, the rest zero
.p816
.include "header.inc"
.include "regs.inc"
.include "init.inc"

READY     = $0000
IRQ_COUNT = $0002
STATUS_IN = $0004
STATUS_AK = $0005
OUT_IRAM  = $0100
OUT_BW    = $0200

IRAM      = $3000
PASS      = IRAM + $12

.segment "CODE"
reset:
    CART_INIT                   ; 8-bit A, 16-bit X/Y, data bank $00
    .a8
    .i16
    lda #<sa1_reset             ; the SA-1's reset, NMI and IRQ vectors
    sta $2203
    lda #>sa1_reset
    sta $2204
    lda #<sa1_rti
    sta $2205
    sta $2207
    lda #>sa1_rti
    sta $2206
    sta $2208
    stz $2224                   ; BW-RAM block 0 at $6000
    lda #$80
    sta $2201                   ; the SA-1 may interrupt the S-CPU
    cli
    stz $2200                   ; release the SA-1 (held since reset)
forever:
    bra forever

irq:
    sep #$20
    .a8
    pha
    phx
    lda $2300
    sta STATUS_IN
    lda #$80
    sta $2202                   ; acknowledge: clears the IRQ flag
    lda $2300
    sta STATUS_AK
    ldx #$0000
@iram:
    lda IRAM,x
    sta OUT_IRAM,x
    inx
    cpx #$40
    bne @iram
    ldx #$0000
@bw:
    lda $6000,x
    sta OUT_BW,x
    inx
    cpx #$20
    bne @bw
    inc IRQ_COUNT
    lda #$DE
    sta READY
    lda #$C0
    sta READY + 1
    plx
    pla
    rti

nmi:
    rti

; --- the SA-1's program ----------------------------------------------------------

sa1_reset:
    sei
    clc
    xce
    rep #$30
    .a16
    .i16
    ldx #$07FF                  ; stack at the top of I-RAM
    txs
    sep #$20
    .a8
    lda #$FF
    sta $222A                   ; SA-1 writes to all of I-RAM
    lda #$80
    sta $2227                   ; SA-1 writes to all of BW-RAM
sa1_pass:
    ; Multiply: -7 * 300.
    stz $2250
    rep #$20
    .a16
    lda #.loword(-7)
    sta $2251
    lda #300
    sta $2253                   ; the $2254 write starts it
    lda $2306
    sta IRAM + $00
    lda $2308
    sta IRAM + $02
    ; Divide: -7 / 2.
    sep #$20
    .a8
    lda #$01
    sta $2250
    rep #$20
    .a16
    lda #.loword(-7)
    sta $2251
    lda #2
    sta $2253
    lda $2306
    sta IRAM + $04
    lda $2308
    sta IRAM + $06
    ; Cumulative sum, cleared first: 1000 * 2000 + 3 * 5.
    sep #$20
    .a8
    lda #$02
    sta $2250
    rep #$20
    .a16
    lda #1000
    sta $2251
    lda #2000
    sta $2253
    lda #3
    sta $2251
    lda #5
    sta $2253
    lda $2306
    sta IRAM + $08
    lda $2308
    sta IRAM + $0A
    sep #$20
    .a8
    lda $230A
    sta IRAM + $0C
    lda $230B
    sta IRAM + $0D
    ; Bit reader over bit_table: 16 bits, then four bits on.
    lda #<bit_table
    sta $2259
    lda #>bit_table
    sta $225A
    lda #^bit_table
    sta $225B                   ; the bank byte starts at bit 0
    rep #$20
    .a16
    lda $230C
    sta IRAM + $0E
    sep #$20
    .a8
    lda #$04
    sta $2258                   ; fixed mode, length 4: steps four bits
    rep #$20
    .a16
    lda $230C
    sta IRAM + $10
    sep #$20
    .a8
    ; DMA ROM -> I-RAM $3020, 8 bytes.
    lda #$80
    sta $2230                   ; on, source ROM, destination I-RAM
    lda #<rom_table
    sta $2232
    lda #>rom_table
    sta $2233
    lda #^rom_table
    sta $2234
    lda #8
    sta $2238
    stz $2239
    lda #$20
    sta $2235
    lda #$30
    sta $2236                   ; the middle byte starts an I-RAM transfer
    ; DMA I-RAM $3020 -> BW-RAM $000010, 8 bytes.
    lda #$86
    sta $2230                   ; on, destination BW-RAM, source I-RAM
    lda #$20
    sta $2232
    lda #$30
    sta $2233
    stz $2234
    lda #8
    sta $2238
    stz $2239
    lda #$10
    sta $2235
    stz $2236
    stz $2237                   ; the bank byte starts a BW-RAM transfer
    stz $2230
    ; Count the pass and message the S-CPU.
    inc PASS
    lda #$85
    sta $2209                   ; IRQ to the S-CPU, message 5
    ; Busy for a while (about 80,000 SA-1 cycles).
    ldx #$4000
@spin:
    dex
    bne @spin
    jmp sa1_pass

sa1_rti:
    rti

.segment "RODATA"
rom_table:
    .byte $11, $22, $33, $44, $55, $66, $77, $88
bit_table:
    .byte $34, $12, $78, $56

CART_HEADER "SA1 MATH TEST", $23, $05, $03, $35
CART_VECTORS reset, nmi, irq
