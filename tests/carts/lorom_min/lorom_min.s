; The smallest LoROM cartridge: one 32 KiB bank that sets the machine up and
; then spins. It shows the header and vector layout of a LoROM board.
.p816
.include "header.inc"
.include "init.inc"

.segment "CODE"
reset:
    CART_INIT
spin:
    bra spin

CART_HEADER "ZEP LOROM MIN", $20, $05, $00
CART_VECTORS reset, cart_vector_rti
