; Instruction test cartridge: runs many small 65816 cases, checks each result
; in 65816 code and leaves a tally in work RAM.
;
; Results, in bank $7E above the low-RAM mirror so that they are the same
; bytes on the console and on a flat test bus (all 16-bit, little-endian):
;   $7E:2000  cases passed
;   $7E:2002  cases failed
;   $7E:2004  number of the first failing case (cases count from 1), 0 = none
;   $7E:2006  cases run
;   $7E:2008  $D0DE once the run is over (written last); then the CPU spins
;
; Every case runs in native mode with interrupts off and behaves the same on
; the console's CPU; nothing here depends on the emulation-mode stack or
; direct-page corners, where CPU revisions and models differ. Work RAM is
; only reached through bank $7E/$7F addresses or the direct page and stack in
; bank $00, never through the low-RAM mirror.
.p816
.include "header.inc"
.include "init.inc"

RES_PASS  = $7E2000
RES_FAIL  = $7E2002
RES_FIRST = $7E2004
RES_COUNT = $7E2006
RES_DONE  = $7E2008
DONE_MARK = $D0DE

SCR       = $4000           ; scratch, absolute with DB = $7E
SCRL      = $7E4000         ; the same scratch, long

.segment "ZEROPAGE"
case_no:  .res 2
res_a:    .res 2
res_p:    .res 2
ptr:      .res 3
tmp:      .res 6
saved_s:  .res 2
cop_hits: .res 2
brk_hits: .res 2
wrapvar:  .res 2

; ---- checks: each records one case; all leave A and X/Y 16-bit -----------

; A (16 bits) and P as pushed right after the instruction under test.
.macro CHECK_AP av, pv
    .local skip
    php
    rep #$30
    .a16
    .i16
    sta res_a
    sep #$20
    .a8
    pla
    sta res_p
    rep #$20
    .a16
    lda res_a
    cmp #av
    bne skip
    lda res_p
    and #$00FF
    cmp #pv
skip:
    jsr record
.endmacro

; Low byte of A and P.
.macro CHECK_AP8 av, pv
    .local skip
    php
    rep #$30
    .a16
    .i16
    sta res_a
    sep #$20
    .a8
    pla
    sta res_p
    rep #$20
    .a16
    lda res_a
    and #$00FF
    cmp #av
    bne skip
    lda res_p
    and #$00FF
    cmp #pv
skip:
    jsr record
.endmacro

.macro CHECK_P pv
    php
    rep #$30
    .a16
    .i16
    sep #$20
    .a8
    pla
    rep #$20
    .a16
    and #$00FF
    cmp #pv
    jsr record
.endmacro

.macro CHECK_A av
    rep #$30
    .a16
    .i16
    cmp #av
    jsr record
.endmacro

.macro CHECK_X xv
    rep #$30
    .a16
    .i16
    cpx #xv
    jsr record
.endmacro

.macro CHECK_Y yv
    rep #$30
    .a16
    .i16
    cpy #yv
    jsr record
.endmacro

.macro CHECK_M16 addr, val
    rep #$30
    .a16
    .i16
    lda f:addr
    cmp #val
    jsr record
.endmacro

.macro CHECK_M8 addr, val
    rep #$30
    .a16
    .i16
    lda f:addr
    and #$00FF
    cmp #val
    jsr record
.endmacro

.segment "CODE"

reset:
    CART_INIT
    rep #$30
    .a16
    .i16
    lda #0
    sta f:RES_PASS
    sta f:RES_FAIL
    sta f:RES_FIRST
    sta f:RES_COUNT
    sta f:RES_DONE
    sta case_no
    sta cop_hits
    sta brk_hits
    pea $7E7E
    plb
    plb                         ; DB = $7E for the absolute-mode cases

    jsr cases_alu
    jsr cases_decimal
    jsr cases_shift
    jsr cases_modes
    jsr cases_stack
    jsr cases_flow
    jsr cases_block
    jsr cases_mode_switch

    rep #$30
    lda case_no
    sta f:RES_COUNT
    lda #DONE_MARK
    sta f:RES_DONE
done:
    bra done

; Z set = the case passed. A16 I16 on entry; A is clobbered. Returns with
; N, V, Z and C clear, so every case starts from the same flags.
record:
    php
    inc case_no
    plp
    beq @pass
    lda f:RES_FAIL
    inc a
    sta f:RES_FAIL
    lda f:RES_FIRST
    bne @out
    lda case_no
    sta f:RES_FIRST
    bra @out
@pass:
    lda f:RES_PASS
    inc a
    sta f:RES_PASS
@out:
    rep #$C3
    rts

; ---- arithmetic and logic --------------------------------------------------

cases_alu:
    .a16
    .i16
    clc                         ; 1: signed overflow into N and V
    lda #$7FFF
    adc #$0001
    CHECK_AP $8000, $C4

    lda #$1200                  ; 2: 8-bit ADC keeps B, carries out
    sep #$20
    .a8
    lda #$FF
    sec
    adc #$01
    CHECK_AP $1201, $25

    sec                         ; 3: borrow out of 16 bits
    lda #$0000
    sbc #$0001
    CHECK_AP $FFFF, $84

    sep #$20                    ; 4: 8-bit signed overflow on SBC
    .a8
    sec
    lda #$80
    sbc #$01
    CHECK_AP8 $7F, $65

    lda #$F0F0                  ; 5
    and #$0F0F
    CHECK_AP $0000, $06

    sep #$20                    ; 6
    .a8
    lda #$01
    ora #$80
    CHECK_AP8 $81, $A4

    lda #$FFFF                  ; 7
    eor #$0F0F
    CHECK_AP $F0F0, $84

    lda #$1234                  ; 8: CMP leaves A, sets Z and C
    cmp #$1234
    CHECK_AP $1234, $07

    sep #$20                    ; 9: 8-bit compare borrows
    .a8
    lda #$10
    cmp #$20
    CHECK_AP8 $10, $A4

    ldx #$8000                  ; 10: unsigned compare of X
    cpx #$7FFF
    CHECK_P $05

    sep #$10                    ; 11: 8-bit CPY equal
    .i8
    ldy #$05
    cpy #$05
    CHECK_P $17

    lda #$C000                  ; 12: BIT memory takes N and V from memory
    sta SCR
    lda #$0001
    bit SCR
    CHECK_P $C6

    lda #$FFFF                  ; 13: BIT # changes only Z
    sep #$C0
    bit #$0000
    CHECK_P $C6
    rep #$C0

    lda #$FFFF                  ; 14: INC memory wraps to 0
    sta SCR
    inc SCR
    CHECK_M16 SCRL, $0000

    sep #$20                    ; 15
    .a8
    lda #$00
    dec a
    CHECK_AP8 $FF, $A4

    lda #$00FF                  ; 16: TSB, Z from A & memory before
    sta SCR
    lda #$0F00
    tsb SCR
    CHECK_P $06
    CHECK_M16 SCRL, $0FFF       ; 17

    sep #$20                    ; 18: 8-bit TRB leaves the next byte alone
    .a8
    lda #$FF
    sta SCR
    lda #$0F
    trb SCR
    CHECK_M16 SCRL, $0FF0

    lda #$1234                  ; 19: XBA flags from the new low byte
    xba
    CHECK_AP $3412, $04

    sep #$10                    ; 20: TAX into an 8-bit X
    .i8
    lda #$ABCD
    tax
    CHECK_P $94
    sep #$10
    .i8
    lda #$ABCD
    tax
    CHECK_X $00CD               ; 21

    ldx #$8001                  ; 22
    txa
    CHECK_AP $8001, $84

    lda #$1234                  ; 23: TCD / TDC
    tcd
    lda #$0000
    tdc
    tax
    lda #$0000
    tcd
    txa
    CHECK_A $1234

    tsc                         ; 24: one return address below $1FFF
    CHECK_A $1FFD

    ldx #$1234                  ; 25: SEP #$10 drops the index high bytes
    sep #$10
    rep #$10
    CHECK_X $0034

    lda #$0000                  ; 26: 16-bit loop, sum 1..100
    ldx #100
@sum:
    stx tmp
    clc
    adc tmp
    dex
    bne @sum
    CHECK_A 5050

    sep #$20                    ; 27: absolute,X carries from $7E into $7F
    .a8
    lda #$EF
    sta f:$7EFFFF
    lda #$BE
    sta f:$7F0000
    rep #$20
    .a16
    ldx #$BFFF
    lda SCR,x
    CHECK_A $BEEF

    lda #$1111                  ; 28: WDM skips its signature byte
    .byte $42, $A9
    CHECK_A $1111
    rts

; ---- decimal mode -------------------------------------------------------------

cases_decimal:
    .a16
    .i16
    sed
    sep #$20
    .a8
    clc                         ; 29
    lda #$09
    adc #$01
    CHECK_AP8 $10, $2C
    sep #$20
    .a8
    clc                         ; 30
    lda #$99
    adc #$01
    CHECK_AP8 $00, $2F
    sep #$20
    .a8
    sec                         ; 31
    lda #$10
    sbc #$01
    CHECK_AP8 $09, $2D
    sep #$20
    .a8
    sec                         ; 32: 58 + 46 + 1 = 105
    lda #$58
    adc #$46
    CHECK_AP8 $05, $6D
    clc                         ; 33: carries ripple through four digits
    lda #$9999
    adc #$0001
    CHECK_AP $0000, $0F
    sec                         ; 34
    lda #$1000
    sbc #$0001
    CHECK_AP $0999, $0D
    sec                         ; 35: borrow out of four digits
    lda #$0000
    sbc #$0001
    CHECK_AP $9999, $8C
    clc                         ; 36
    lda #$1234
    adc #$4321
    CHECK_AP $5555, $0C
    cld
    rts

; ---- shifts and rotates ---------------------------------------------------------

cases_shift:
    .a16
    .i16
    lda #$8001                  ; 37
    asl a
    CHECK_AP $0002, $05

    sep #$20                    ; 38
    .a8
    sec
    lda #$80
    rol a
    CHECK_AP8 $01, $25

    lda #$0003                  ; 39: LSR on the direct page
    sta tmp
    lsr tmp
    CHECK_P $05
    CHECK_M16 tmp, $0001        ; 40

    sep #$20                    ; 41: 8-bit ROR to zero
    .a8
    clc
    lda #$01
    sta SCR
    ror SCR
    CHECK_P $27

    sec                         ; 42: ROR abs,X pulls C into bit 15
    lda #$0002
    ldx #2
    sta SCR,x
    ror SCR,x
    CHECK_P $84
    CHECK_M16 SCRL+2, $8001     ; 43

    lda #$4000                  ; 44: ROL dp,X
    ldx #2
    sta tmp,x
    clc
    rol tmp,x
    CHECK_M16 tmp+2, $8000
    rts

; ---- addressing modes ---------------------------------------------------------

cases_modes:
    .a16
    .i16
    lda #$1357
    sta SCR+$10
    lda #$2468
    sta SCR+$108
    lda #SCR+$10
    sta ptr
    sep #$20
    .a8
    lda #$7E
    sta ptr+2
    rep #$20
    .a16

    lda (ptr)                   ; 45
    CHECK_A $1357
    ldy #$00F8                  ; 46: (dp),Y across a page
    lda (ptr),y
    CHECK_A $2468
    lda [ptr]                   ; 47
    CHECK_A $1357
    ldy #$00F8                  ; 48
    lda [ptr],y
    CHECK_A $2468
    lda #SCR+$108               ; 49: (dp,X)
    sta tmp+2
    ldx #2
    lda (tmp,x)
    CHECK_A $2468
    ldx #2                      ; 50: dp,X
    lda tmp,x
    CHECK_A SCR+$108
    lda #$ABCD                  ; 51: stack relative
    pha
    lda #$0000
    lda 1,s
    tax
    pla
    txa
    CHECK_A $ABCD
    pea SCR+$10                 ; 52: (sr),Y
    ldy #$00F8
    lda (1,s),y
    tax
    pla
    txa
    CHECK_A $2468
    lda f:SCRL+$10              ; 53
    CHECK_A $1357
    ldx #$00F8                  ; 54
    lda f:SCRL+$10,x
    CHECK_A $2468
    ldy #$0010                  ; 55
    lda SCR,y
    CHECK_A $1357
    lda #$7531                  ; 56: the direct-page sum wraps in bank 0
    sta wrapvar
    lda #$FFF0
    tcd
    .byte $A5, <(wrapvar + $10) ; lda dp: $FFF0 + operand = wrapvar
    tax
    lda #$0000
    tcd
    txa
    CHECK_A $7531
    ldx #$0001                  ; 57: long,X store from $7E into $7F
    lda #$5AA5
    sta f:$7EFFFF,x
    CHECK_M16 $7F0000, $5AA5
    stz SCR+$10                 ; 58
    CHECK_M16 SCRL+$10, $0000
    ldx #$0008                  ; 59
    ldy SCR+$100,x
    CHECK_Y $2468
    ldy #$0002                  ; 60: STX dp,Y
    ldx #$6789
    stx tmp,y
    CHECK_M16 tmp+2, $6789
    rts

; ---- stack ------------------------------------------------------------------------

cases_stack:
    .a16
    .i16
    lda #$1234                  ; 61
    pha
    lda #$0000
    pla
    CHECK_A $1234
    sep #$10                    ; 62: 8-bit PHX / PLY
    .i8
    ldx #$5A
    phx
    ply
    CHECK_Y $005A
    pea $BEEF                   ; 63
    pla
    CHECK_A $BEEF
    lda #$C0DE                  ; 64
    sta tmp
    pei (tmp)
    lda #$0000
    pla
    CHECK_A $C0DE
    per per_target              ; 65
    pla
    CHECK_A .loword(per_target)
    lda #$1234                  ; 66
    tcd
    phd
    lda #$0000
    tcd
    pla
    CHECK_A $1234
    phb                         ; 67
    sep #$20
    .a8
    pla
    CHECK_AP8 $7E, $24
    phk                         ; 68
    sep #$20
    .a8
    pla
    CHECK_AP8 $00, $26
    sep #$C3                    ; 69: PLP restores N V Z C
    php
    rep #$C3
    plp
    CHECK_P $C7
    rep #$C3
    sep #$10                    ; 70: PLP of X = 1 drops the index high bytes
    php
    rep #$10
    ldx #$1234
    plp
    CHECK_X $0034
per_target:
    rts

; ---- jumps, calls, branches, BRK and COP ---------------------------------------

cases_flow:
    .a16
    .i16
    lda #$0041                  ; 71
    jsr sub_inc
    CHECK_A $0042
    lda #$0041                  ; 72
    jsl sub_long
    CHECK_A $0043
    lda #$0000                  ; 73
    ldx #2
    jmp (jump_table,x)
jt_back:
    CHECK_A $0101
    ldx #2                      ; 74
    jsr (call_table,x)
    CHECK_A $0202
    lda #$0000                  ; 75
    jml jml_target
jml_back:
    CHECK_A $0303
    lda #.loword(jmpind_target) ; 76: JMP (abs) through bank 0
    sta tmp
    jmp (tmp)
jmpind_back:
    CHECK_A $0404
    lda #.loword(jmlind_target) ; 77: JML [abs]
    sta tmp
    lda #.hiword(jmlind_target)
    sta tmp+2
    jml [tmp]
jmlind_back:
    CHECK_A $0505

    ldx #$0000                  ; 78: every branch, taken and not; the flags
    ; are set again before each one because INX changes N and Z.
    sep #$C3
    bpl :+
    inx
:
    sep #$C3
    bvc :+
    inx
:
    sep #$C3
    bne :+
    inx
:
    sep #$C3
    bcc :+
    inx
:
    sep #$C3
    bmi :+
    inx
    inx
:
    sep #$C3
    bvs :+
    inx
    inx
:
    sep #$C3
    beq :+
    inx
    inx
:
    sep #$C3
    bcs :+
    inx
    inx
:
    rep #$C3
    bmi :+
    inx
:
    rep #$C3
    bvs :+
    inx
:
    rep #$C3
    beq :+
    inx
:
    rep #$C3
    bcs :+
    inx
:
    rep #$C3
    bpl :+
    inx
    inx
:
    rep #$C3
    bvc :+
    inx
    inx
:
    rep #$C3
    bne :+
    inx
    inx
:
    rep #$C3
    bcc :+
    inx
    inx
:
    rep #$C3
    CHECK_X 8

    lda #$0000                  ; 79
    brl brl_target
    lda #$DEAD
brl_target:
    CHECK_A $0000

    sec                         ; 80: COP returns with P restored
    cop $12
    CHECK_P $05
    lda cop_hits                ; 81
    CHECK_A $0001
    brk $34                     ; 82
    lda brk_hits
    CHECK_A $0001
    rts

sub_inc:
    inc a
    rts
sub_long:
    inc a
    inc a
    rtl
jump_table:
    .word jt_wrong, jt_right
call_table:
    .word sub_wrong, sub_right
jt_wrong:
    lda #$DEAD
    jmp jt_back
jt_right:
    lda #$0101
    jmp jt_back
sub_wrong:
    lda #$DEAD
    rts
sub_right:
    lda #$0202
    rts
jml_target:
    lda #$0303
    jml jml_back
jmpind_target:
    lda #$0404
    jmp jmpind_back
jmlind_target:
    lda #$0505
    jmp jmlind_back

on_cop:
    php
    rep #$20
    inc cop_hits
    plp
    rti
on_brk:
    php
    rep #$20
    inc brk_hits
    plp
    rti

; ---- block moves ------------------------------------------------------------------

cases_block:
    .a16
    .i16
    lda #$2211
    sta SCR+$200
    lda #$4433
    sta SCR+$202
    lda #$0003                  ; 83: MVN moves A + 1 bytes upward
    ldx #SCR+$200
    ldy #SCR+$300
    .byte $54, $7E, $7E         ; mvn: destination bank, then source bank
    CHECK_A $FFFF
    CHECK_X SCR+$204            ; 84
    CHECK_Y SCR+$304            ; 85
    CHECK_M16 SCRL+$302, $4433  ; 86
    lda #$0003                  ; 87: MVP copies downward, overlap safe
    ldx #SCR+$203
    ldy #SCR+$205
    .byte $44, $7E, $7E
    CHECK_X SCR+$1FF
    CHECK_M16 SCRL+$202, $2211  ; 88
    CHECK_M16 SCRL+$204, $4433  ; 89
    lda #$0001                  ; 90: across banks, DB follows the destination
    ldx #SCR+$200
    ldy #$1000
    .byte $54, $7F, $7E
    phb
    sep #$20
    .a8
    pla
    CHECK_AP8 $7F, $24
    CHECK_M16 $7F1000, $2211    ; 91
    pea $7E7E
    plb
    plb
    rts

; ---- mode switches ------------------------------------------------------------

cases_mode_switch:
    .a16
    .i16
    ldx #$1234                  ; 92: emulation forces M, X and drops X high
    tsc
    sta saved_s
    sec
    xce
    .a8
    .i8
    php
    pla
    sta tmp
    clc
    xce
    php
    pla
    sta tmp+1
    rep #$30
    .a16
    .i16
    lda saved_s
    tcs
    CHECK_X $0034
    lda tmp                     ; 93: P in emulation, then back in native
    CHECK_A $3534
    rts

CART_HEADER "ZEP INSN TEST", $20, $05, $00
CART_VECTORS reset, cart_vector_rti, cart_vector_rti, on_brk, on_cop
