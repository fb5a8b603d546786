; DSP-1 board check cartridge (LoROM, map $20, chipset $03, 32 KiB). A
; LoROM board of up to 1 MiB decodes the chip in the upper halves of banks
; $20-$3F: the cart sends each command of the table below to the DSP-1
; through its data register ($20:8000) after waiting for RQM in its status
; register ($20:C000), parameters as 16-bit words low byte first, and stores
; every result word in order. Bank $00's $6000/$7000 (the HiROM board's
; ports) read nothing here.
;
; Work RAM results (bank $7E, little-endian):
;   $7E:0000  u16  ready   $C0DE once the table is done
;   $7E:0002  u16  bytes   result bytes stored
;   $7E:0004  u16  passes  times the table was sent (it is sent again and
;                          again, so the chip is always mid-command)
;   $7E:0100  u16  results of the first pass, in table order
;   $7E:0200  u16  results of the latest later pass
;
; The two multiplies come first, so a run with a firmware that answers only
; the multiply command agrees with the model on the first two words.
; Raster comes last and is read for two lines (the model keeps producing
; lines while the S-CPU only reads); one byte written during the third line
; ends it once that line's other seven bytes are read.
.p816
.include "header.inc"
.include "regs.inc"
.include "init.inc"

; dsp1_math_large includes this file with DSP1_LARGE_BOARD set: a 2 MiB
; image, whose board decodes the chip in the lower halves of banks $60-$6F
; instead.
.ifdef DSP1_LARGE_BOARD
DSP_DR = $600000
DSP_SR = $604000
.else
DSP_DR = $208000
DSP_SR = $20C000
.endif
READY  = $0000
BYTES  = $0002
PASSES = $0004
NPAR   = $0010
NRES   = $0011
CMD    = $0012
OUT    = $0100

.segment "CODE"
reset:
    CART_INIT                   ; 8-bit A, 16-bit X/Y, data bank $00; the ports are reached long
    .a8
    .i16
    stz PASSES
    stz PASSES + 1
pass:
    ldx #$0000                  ; table position
    ldy #$0000                  ; result bytes
    lda PASSES
    ora PASSES + 1
    beq next_cmd
    ldy #$0100                  ; later passes store at $0200
next_cmd:
    lda table,x
    cmp #$FF
    bne @send
    jmp done
@send:
    jsr wait_rqm
    sta f:DSP_DR                  ; command byte
    sta CMD
    inx
    lda table,x
    sta NPAR
    inx
    lda table,x
    sta NRES
    inx
params:
    lda NPAR
    beq results
    jsr wait_rqm
    lda table,x
    sta f:DSP_DR
    inx
    lda table,x
    sta f:DSP_DR
    inx
    dec NPAR
    bra params
results:
    lda NRES
    beq end_cmd
    jsr wait_rqm
    lda f:DSP_DR
    sta OUT,y
    iny
    lda f:DSP_DR
    sta OUT,y
    iny
    dec NRES
    bra results
end_cmd:
    lda CMD
    cmp #$0A
    bne next_cmd
    jsr wait_rqm                ; Raster: a write during the next line ends it
    lda #0
    sta f:DSP_DR
    lda #7
    sta NRES
@rest:
    jsr wait_rqm
    lda f:DSP_DR
    dec NRES
    bne @rest
    jmp next_cmd
done:
    rep #$20
    .a16
    tya
    sta BYTES
    lda #$C0DE
    sta READY
    inc PASSES
    sep #$20
    .a8
    jmp pass

; Waits until the DSP-1 requests the next byte; A is kept.
wait_rqm:
    pha
@poll:
    lda f:DSP_SR
    bpl @poll
    pla
    rts

nmi:
    rti

.segment "RODATA"
; command, parameter words, result words, parameters
table:
    .byte $00, 2, 1
    .word $4000, $2000          ; $4000 * $2000 >> 15 = $1000
    .byte $00, 2, 1
    .word $C000, $1234          ; -16384 * 4660 >> 15 = -2330 ($F6E6)
    .byte $20, 2, 1
    .word 0, 0                  ; 0, low bit forced: 1
    .byte $10, 2, 2
    .word $4000, 0              ; inverse of 0.5: (32767, 1)
    .byte $04, 2, 2
    .word $2000, $4000          ; 16384 * sin/cos 45 deg (23170) >> 15 = 11585, 11585
    .byte $08, 3, 2
    .word 1, 2, 3               ; (1 + 4 + 9) * 2 = 28: 28, 0
    .byte $18, 4, 1
    .word $0100, 0, 0, $0080    ; (65536 - 16384) >> 15 = 1
    .byte $28, 3, 1
    .word $4000, 0, 0           ; distance 16383
    .byte $0C, 3, 2
    .word 0, 100, 200           ; angle 0: 100 * 32767 >> 15 = 99, 199
    .byte $80, 0, 0             ; no operation
    .byte $02, 7, 4
    .word 0, 0, 256, 256, 512, 0, 0   ; Vof 0, Vva -32767 ($8001), Cx 0, Cy 0
    .byte $06, 3, 3
    .word 0, 256, 0             ; H 0, V 255, M 255
    .byte $0A, 1, 8
    .word 0                     ; two lines of 254, 0, 0, 254 (Azs 0: every line alike)
    .byte $FF

.ifdef DSP1_LARGE_BOARD
CART_HEADER "DSP1 MATH LARGE", $20, $0B, $00, $03
.else
CART_HEADER "DSP1 MATH TEST", $20, $05, $00, $03
.endif
CART_VECTORS reset, nmi
