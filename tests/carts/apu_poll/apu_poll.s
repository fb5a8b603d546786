; APU polling cartridge: uploads an SPC700 program that runs an arithmetic
; and memory loop forever and reports each pass through the ports (port 0
; the pass count, port 1 the running sum), the way an SPC700 instruction
; test reports its results. The CPU polls $2140-$2143 in a tight loop and
; folds every new report into work RAM, so both processors are busy for
; the whole run.
;
; Work RAM results (bank $7E, little-endian):
;   $7E:0010  u16  nmi_count   NMI handler entries
;   $7E:0012  u8   stage       1 boot ROM ready, 2 program uploaded and started
;   $7E:0014  u16  reports     reports seen (port 0 moved)
;   $7E:0016  u16  sum         sum of the port 1 values seen
;   $7E:0018  u8   last        the last port 0 value seen
;   $7E:0019  u8   extra       port 2 xor port 3 of the last report
.p816
.include "header.inc"
.include "init.inc"
.include "spc_boot_upload.inc"

PROGRAM_DEST = $0200
idx         = $00
nmi_count   = $10
stage       = $12
reports     = $14
sum         = $16
last        = $18
extra       = $19

.segment "CODE"
reset:
    CART_INIT
    sep #$20
    rep #$10
    .a8
    .i16
    lda #$80
    sta NMITIMEN                ; NMI on: its handler counts frames
wait_ready:
    lda $2140
    cmp #$AA
    bne wait_ready
    lda $2141
    cmp #$BB
    bne wait_ready
    lda #1
    sta stage

    SPC_BOOT_UPLOAD program, program_end, PROGRAM_DEST, idx
    lda #2
    sta stage
    lda $2140
    sta last

poll:
    lda $2140
    cmp last
    beq poll
    sta last
    lda $2142
    eor $2143
    sta extra
    rep #$20
    .a16
    inc reports
    lda $2141
    and #$00FF
    clc
    adc sum
    sta sum
    sep #$20
    .a8
    bra poll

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

; The SPC700 program, hand-encoded, loaded at $0200. Direct page $10-$11
; holds a 16-bit running value, $12-$13 its step, $14 the pass count; each
; pass adds the step, multiplies, then walks eight bytes of a table at
; $0400 (read, add, write back) before it reports.
program:
    .byte $CD, $00                      ; $0200 MOV X,#0
    .byte $8F, $03, $12                 ; $0202 MOV $12,#$03
    .byte $8F, $01, $13                 ; $0205 MOV $13,#$01
    .byte $8F, $00, $14                 ; $0208 MOV $14,#0
                                        ; pass:
    .byte $BA, $10                      ; $020B MOVW YA,$10
    .byte $7A, $12                      ; $020D ADDW YA,$12
    .byte $DA, $10                      ; $020F MOVW $10,YA
    .byte $CF                           ; $0211 MUL YA
    .byte $D5, $00, $04                 ; $0212 MOV $0400+X,A
    .byte $8D, $08                      ; $0215 MOV Y,#8
                                        ; walk:
    .byte $F5, $00, $04                 ; $0217 MOV A,$0400+X
    .byte $84, $10                      ; $021A ADC A,$10
    .byte $D5, $00, $04                 ; $021C MOV $0400+X,A
    .byte $3D                           ; $021F INC X
    .byte $FE, $F5                      ; $0220 DBNZ Y,walk
    .byte $E4, $10                      ; $0222 MOV A,$10
    .byte $C4, $F5                      ; $0224 MOV $F5,A  (port 1)
    .byte $E4, $11                      ; $0226 MOV A,$11
    .byte $C4, $F6                      ; $0228 MOV $F6,A  (port 2)
    .byte $7D                           ; $022A MOV A,X
    .byte $C4, $F7                      ; $022B MOV $F7,A  (port 3)
    .byte $AB, $14                      ; $022D INC $14
    .byte $E4, $14                      ; $022F MOV A,$14
    .byte $C4, $F4                      ; $0231 MOV $F4,A  (port 0, last)
    .byte $2F, $D6                      ; $0233 BRA pass
program_end:

CART_HEADER "ZEP APU POLL", $20, $05, $00
CART_VECTORS reset, nmi
