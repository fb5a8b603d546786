; The practice cart: a 3 MiB HiROM cartridge that plays the part of the game
; for practice mode. Its NMI handler counts frames from 1 and, once per
; frame, writes the game words listed for that frame in timetable.inc
; (level index, level-start word, position, completion, ...) and calls the
; joypad routine at $00:A07C, where the program counts the game's polls,
; except on the timetable's NOPOLL frames. The picture stays in forced
; blank: black.
; Work RAM: the frame counter, the two table cursors and a long pointer
; live at $0200 (BSS), clear of the game words at $0008, $0056 and $0A89.
.p816
.include "header.inc"
.include "init.inc"

PRACTICE_ADDR_LEVEL      = $7FFF9E
PRACTICE_ADDR_START      = $7E0008
PRACTICE_ADDR_FLAGS      = $7E0056
PRACTICE_ADDR_PAUSE      = $7E0A89
PRACTICE_ADDR_X          = $7FFFA4
PRACTICE_ADDR_Y          = $7FFFA6
PRACTICE_ADDR_ATTEMPT    = $7FFFAA
PRACTICE_ADDR_COMPLETED  = $7EA692
PRACTICE_ADDR_DIFFICULTY = $7FFF92

.segment "BSS"
target: .res 4                          ; long pointer for [dp]: keep first
frame:  .res 2
ev_at:  .res 2                          ; offset of the next event row
np_at:  .res 2                          ; offset of the next NOPOLL frame
joy1:   .res 2
.assert target = $0200, lderror, "practice cart WRAM layout moved"

.segment "RODATA"
; Event rows: frame, address low word, address bank, value; a frame of
; $FFFF ends the table. Then the NOPOLL frames, ended the same way.
.macro EV frm, adr, val
    .word frm, .loword(adr), .bankbyte(adr), val
.endmacro
.macro NOPOLL frm
.endmacro
events:
.include "timetable.inc"
    .word $FFFF
.delmacro EV
.delmacro NOPOLL
.macro EV frm, adr, val
.endmacro
.macro NOPOLL frm
    .word frm
.endmacro
no_poll:
.include "timetable.inc"
    .word $FFFF

.segment "CODE"
reset:
    CART_INIT                           ; A 8-bit, X/Y 16-bit, forced blank
    lda RDNMI                           ; drop a flag left from before
    lda #$81                            ; NMI and auto-joypad read on
    sta NMITIMEN
idle:
    wai
    bra idle

nmi:
    rep #$30
    .a16
    .i16
    pha
    phx
    phb
    phd
    phk
    plb
    sep #$20
    .a8
    lda RDNMI                           ; acknowledge
    rep #$20
    .a16
    lda #target                         ; [$00] is the pointer
    tcd
    inc frame
    ldx ev_at
@event:
    lda events,x
    cmp frame
    bne @events_done
    lda events+2,x
    sta target
    lda events+4,x
    sta target+2
    lda events+6,x
    sta [$00]
    txa
    clc
    adc #8
    tax
    bra @event
@events_done:
    stx ev_at
    ldx np_at
    lda no_poll,x
    cmp frame
    bne @poll
    inx                                 ; a lag frame: the game skips its poll
    inx
    stx np_at
    bra @out
@poll:
    jsr joypad
@out:
    rep #$30
    pld
    plb
    plx
    pla
    rti

.segment "JOYPAD"
; The game's pad poll: wait for the automatic read, keep pad 1's word.
; Entered with A 16-bit.
joypad:
    .a16
    sep #$20
    .a8
:   lda HVBJOY
    and #$01
    bne :-
    rep #$20
    .a16
    lda JOY1L
    sta joy1
    rts
.assert joypad = $A07C, lderror, "the joypad routine must sit at $00:A07C"

CART_HEADER "ZEP PRACTICE", $21, $0C, 0
CART_VECTORS reset, nmi
