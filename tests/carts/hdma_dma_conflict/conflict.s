; HDMA and a general DMA on the same channel. HDMA channel 1 writes INIDISP
; ($2100) from the table below: forced blank on lines 1-47, full brightness
; on lines 48-175, forced blank again from line 176. BG1 (mode 0) is a map
; of tile 1, a solid tile of colour 3 (white), so the picture is white on
; rows 47-174 and black elsewhere, provided the VRAM copy of each NMI is
; complete and the HDMA table is read from its start every frame.
;
; Console timing used below: a line is 1364 master cycles and a frame 262
; lines; HDMA runs at dot 1024 of lines 0-224 and sets up the frame at line
; 0, dot 0; from line 225, dot 0 to line 0 there are 37 lines, 50,468
; cycles. DRAM refresh stops everything, a transfer too, for 40 cycles at
; dot 538 of every line. A general DMA costs 12 cycles to start, then 8 per
; channel and 8 per byte. When HDMA runs it ends the general DMA of every
; channel it uses, whether that channel is moving bytes or still waiting for
; its turn. Each write below comes early in its line: the handlers run a few
; dozen instructions before it.
;
; Each case stores a 16-byte record at $0400 + 16 x slot:
;   +0/+1  V counter latched right after the DMA (through $2137 and $213D)
;   +2-+6  channel 1's $4312-$4316: A1T1 low, high, A1B1, DAS1 low, high
;   +7/+8  VRAM word $0FFF (the last word of the copy), low and high
;   +9/+10 H counter latched with the V counter
;   +15    $A5 once the record is written
; and the table's address is at $0012/$0013 (bank $00), NMIs so far at $0010.
;
; NMIs 2-9 (slots 0-7) and 14 on (slot 14): the conflict. MDMAEN = 3 starts
;   channel 0, $2000 bytes from $7E:2000 to VRAM word 0, and channel 1,
;   which HDMA uses and whose DAS1 holds $FFFF. Channel 0 takes
;   12 + 8 + 8 x 8192 = 65,556 cycles of transfer, past line 0 (at most
;   50,468 cycles away), so HDMA's set-up ends channel 1 before its turn:
;   A1T1 stays the table's start, DAS1 stays $FFFF and the copy is complete.
;   The transfer time alone ends 65,556 - 50,468 = 15,088 cycles into the
;   next frame (line 11) plus the write's dot; the refreshes of the 48 to 50
;   lines on the way add 1,920 to 2,040, so the CPU goes on at 17,008 to
;   about 18,500 cycles: line 12 or 13. (Without the cut channel 1 would
;   then write 65,535 table bytes into INIDISP: 589,844 cycles of transfer,
;   1.65 frames, and A1T1 one byte before the table from then on.)
;   NMI 1 (slot 15) runs the same case but comes late, after the set-up's
;   long clears.
; NMI 10 (slot 8): HDMAEN = 0 for a moment: channel 1 is not HDMA's now, so
;   MDMAEN = 2 with DAS1 = 16 moves all 16 bytes (A1T1 = table + 16, DAS1 =
;   0) in 12 + 8 + 128 cycles: the CPU is on line 225 or 226.
; NMI 11 (slot 9): HDMAEN = 2, MDMAEN = 3 with 256 bytes on channel 0 and
;   16 on channel 1: 12 + (8 + 2048) + (8 + 128) = 2,204 cycles, over long
;   before line 0, so nothing is cut: A1T1 = table + 16, DAS1 = 0; with two
;   refreshes (80) the CPU goes on at 2,284 cycles past the write: line 226
;   or 227.
; NMI 12 (slot 10): MDMAEN = 2 alone with DAS1 = $FFFF in V-blank: channel 1
;   moves the bytes that are over before line 0. For a write at dot d of
;   line 225 that is 50,468 - d cycles with 36 or 37 refreshes in them:
;   (50,468 - d - 40 x 37 - 20) / 8 = 6,121 bytes at most (d = 0) and
;   (50,468 - 1,363 - 40 x 36 - 20) / 8 = 5,955 at least. A1T1 and DAS1 stay
;   where it stopped (table + n, $FFFF - n), and transfer and refreshes end
;   at most 7 cycles before line 0, so the latch reads line 0.
; NMI 13: V-IRQ on line 100. The IRQ (slot 11) starts MDMAEN = 2 with DAS1
;   = $FFFF mid-frame: the cut is the line's HDMA at dot 1024, so channel 1
;   moves at most (1024 - 40 - 20) / 8 = 120 bytes and at least one; the CPU
;   goes on at most 7 cycles before dot 1024 and the latch reads line 100,
;   H counter 255 (dot 1020) or later.
; Every case that moves channel 1 puts A1T1, DAS1 and HDMAEN back.
.p816
.include "header.inc"
.include "init.inc"

SLHV        = $2137
VMDATALREAD = $2139
VMDATAHREAD = $213A
OPHCT       = $213C
OPVCT       = $213D
DMAP1       = DMAP0 + $10
BBAD1       = BBAD0 + $10
A1T1L       = A1T0L + $10
A1B1        = A1B0 + $10
DAS1L       = DAS0L + $10

SOURCE   = $7E2000      ; the $2000 bytes channel 0 copies to VRAM
NMIS     = $0010        ; NMIs so far, 16-bit
TABLE_AT = $0012        ; the table's address, for the test to read
RES      = $0400        ; the records

.segment "CODE"
reset:
    CART_INIT
    ; The copy's source: VRAM words $0008-$000F (tile 1, 2 bits per pixel)
    ; all $FFFF, words $0C00-$0FFF (BG1's map) all $0001; the rest 0.
    ldx #$0010
:   lda #$FF
    sta f:SOURCE, x
    inx
    cpx #$0020
    bne :-
    ldx #$1800
:   lda #$01
    sta f:SOURCE, x
    inx
    inx
    cpx #$2000
    bne :-

    lda #$0C
    sta BG1SC                   ; map at word $0C00, 32 x 32
    stz BG12NBA                 ; tiles at word 0
    lda #$01
    sta TM                      ; BG1 only
    lda #$03
    sta CGADD
    lda #$FF
    sta CGDATA                  ; colour 3 white
    lda #$7F
    sta CGDATA

    stz DMAP1                   ; channel 1: mode 0, direct, A to B
    stz BBAD1                   ; INIDISP
    ldx #.loword(table)
    stx TABLE_AT
    jsr restore_channel1
    rep #$20
    stz NMIS
    sep #$20
    lda #$80
    sta NMITIMEN
    cli
main:
    wai
    bra main

nmi:
    rep #$30
    pha
    phx
    phy
    sep #$20
    .a8
    ldx NMIS
    inx
    stx NMIS
    cpx #1
    bne :+
    ; NMI 1 comes late, after the set-up's long clears: its record is kept
    ; apart.
    ldy #15 * 16
    jsr case_conflict
    bra nmi_done
:   cpx #10
    bcs :+
    ; NMIs 2-9: slot NMIS - 2
    rep #$20
    .a16
    txa
    dec a
    dec a
    asl a
    asl a
    asl a
    asl a
    tay
    sep #$20
    .a8
    jsr case_conflict
    bra nmi_done
:   bne :+
    jsr case_not_hdma
    bra nmi_done
:   cpx #11
    bne :+
    jsr case_short
    bra nmi_done
:   cpx #12
    bne :+
    jsr case_vblank_cut
    bra nmi_done
:   cpx #13
    bne :+
    lda #100
    sta VTIMEL
    stz VTIMEH
    lda #$A0
    sta NMITIMEN                ; NMI and V-IRQ
    bra nmi_done
:   ldy #14 * 16
    jsr case_conflict
nmi_done:
    rep #$30
    ply
    plx
    pla
    rti

irq:
    rep #$30
    pha
    phx
    phy
    sep #$20
    .a8
    lda TIMEUP
    lda #$80
    sta NMITIMEN                ; V-IRQ off again
    ldx #$FFFF
    stx DAS1L
    lda #$02
    sta MDMAEN
    ldy #11 * 16
    jsr record
    jsr restore_channel1
    rep #$30
    ply
    plx
    pla
    rti

; Y = record offset. Channel 0's copy and channel 1 at $FFFF, together.
case_conflict:
    jsr setup_copy
    ldx #$2000
    stx DAS0L
    ldx #$FFFF
    stx DAS1L
    lda #$03
    sta MDMAEN
    jsr record
    ldx #$0FFF
    stx VMADDL
    lda VMDATALREAD
    sta RES + 7, y
    lda VMDATAHREAD
    sta RES + 8, y
    rts

case_not_hdma:
    stz HDMAEN
    ldx #16
    stx DAS1L
    lda #$02
    sta MDMAEN
    ldy #8 * 16
    jsr record
    jmp restore_channel1

case_short:
    jsr setup_copy
    ldx #$0100
    stx DAS0L
    ldx #16
    stx DAS1L
    lda #$03
    sta MDMAEN
    ldy #9 * 16
    jsr record
    jmp restore_channel1

case_vblank_cut:
    ldx #$FFFF
    stx DAS1L
    lda #$02
    sta MDMAEN
    ldy #10 * 16
    jsr record
    jmp restore_channel1

; Channel 0: mode 1 into VMDATAL/VMDATAH from SOURCE, VRAM word 0.
setup_copy:
    lda #$01
    sta DMAP0
    lda #<VMDATAL
    sta BBAD0
    ldx #.loword(SOURCE)
    stx A1T0L
    lda #^SOURCE
    sta A1B0
    ldx #$0000
    stx VMADDL
    rts

; Latches the counters and stores the record at RES + Y.
record:
    lda SLHV
    lda OPVCT
    sta RES + 0, y
    lda OPVCT
    and #$01
    sta RES + 1, y
    lda OPHCT
    sta RES + 9, y
    lda OPHCT
    and #$01
    sta RES + 10, y
    lda A1T1L
    sta RES + 2, y
    lda A1T1L + 1
    sta RES + 3, y
    lda A1B1
    sta RES + 4, y
    lda DAS1L
    sta RES + 5, y
    lda DAS1L + 1
    sta RES + 6, y
    lda #$A5
    sta RES + 15, y
    rts

restore_channel1:
    ldx #.loword(table)
    stx A1T1L
    lda #^table
    sta A1B1
    ldx #$FFFF
    stx DAS1L
    lda #$02
    sta HDMAEN
    rts

.segment "RODATA"
table:
    .byte 47, $80               ; lines 1-47: forced blank
    .byte 128, $0F              ; 128 lines from 48 (a count of $80 writes once)
    .byte 1, $80                ; line 176 on: forced blank
    .byte 0
    .res 16, $80                ; what a 16-byte general DMA reads past the end

CART_HEADER "ZEP HDMA DMA CONFLICT", $20, $05, $00
CART_VECTORS reset, nmi, irq
