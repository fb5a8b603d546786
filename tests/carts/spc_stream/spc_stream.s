; An SPC700 upload stream in ROM at $01:8000, the form the host-side upload
; reads: blocks of u16 length and u16 audio-RAM address, then the data; a
; block of length 0 ends it and names the entry. The program it carries
; writes $77 to the SPC700's output port 0, then $5A to port 1, and spins.
; The 65816 side only sets the console up and waits.
.p816
.include "header.inc"
.include "init.inc"

.segment "CODE"
reset:
    CART_INIT
spin:
    bra spin

.segment "BANK01"
stream:
    .word 5, $0300                 ; first block: 5 bytes at $0300
    .byte $8F, $77, $F4            ;   MOV $F4, #$77
    .byte $2F, $00                 ;   BRA +0 (falls into the second block)
    .word 5, $0305                 ; second block, right behind it
    .byte $8F, $5A, $F5            ;   MOV $F5, #$5A
    .byte $2F, $FE                 ;   BRA -2
    .word 0, $0300                 ; end: start at $0300

CART_HEADER "ZEP SPC STREAM", $20, $06, $00
CART_VECTORS reset, cart_vector_rti
