; The D9 wait: the main loop runs in bank $C0 at $84B2, LDA $D9 / BEQ -4,
; until the V-IRQ handler at line WAIT_VTIME sets the flag byte. The
; handler dims the picture and the woken loop, a little later, brightens
; it again (the PPU replays INIDISP per line), so each frame shows a dim
; band where the IRQ handler ran. The loop
; also counts the wake and clears the stack bytes the interrupts pushed
; (their PCs depend on where the wait stood).
;
; Work RAM: $0010 u16 wakes, $0012 u16 IRQs, $0014 u16 NMIs, $00D9 the flag.
; The wrapper sources set WAIT_VTIME and WAIT_FLAG (the byte LDA reads).
.p816
.include "header.inc"
.include "init.inc"

.ifndef WAIT_VTIME
WAIT_VTIME = 216
.endif
.ifndef WAIT_FLAG
WAIT_FLAG = $D9
.endif

WAKES = $10
IRQS  = $12
NMIS  = $14

.segment "CODE"
reset:
    CART_INIT                           ; A 8-bit, X/Y 16-bit, D = 0, DB = 0
    stz CGADD
    stz CGDATA
    lda #$7C
    sta CGDATA                          ; backdrop blue
    lda #$0F
    sta INIDISP                         ; display on, nothing but the backdrop
    lda #<WAIT_VTIME
    sta VTIMEL
    lda #>WAIT_VTIME
    sta VTIMEH
    lda RDNMI
    lda TIMEUP
    lda #$A0                            ; NMI and V-IRQ
    sta NMITIMEN
    cli
    jml $C00000 | wait                  ; K = $C0

nmi:
    sep #$20
    pha
    lda RDNMI
    rep #$20
    inc NMIS
    sep #$20
    pla
    rti

irq:
    sep #$20
    pha
    lda TIMEUP
    lda #$01
    sta WAIT_FLAG & $FF
    lda #$05
    sta INIDISP                         ; dim
    rep #$20
    inc IRQS
    sep #$20
    pla
    rti

.segment "D9WAIT"
wait:
    lda WAIT_FLAG & $FF                 ; $84B2: A5 D9
    beq wait                            ; $84B4: F0 FC
    stz WAIT_FLAG & $FF
    ldx #120                            ; about two lines of dim picture
:   dex
    bne :-
    lda #$0F
    sta INIDISP                         ; full brightness
    rep #$20
    inc WAKES
    stz $1FF8
    stz $1FFA
    stz $1FFC
    stz $1FFE
    sep #$20
    bra wait

CART_HEADER "ZEP IDLE D9", $21, $06, $00
CART_VECTORS reset, nmi, irq
