; The decompression loop of row "C07189a", which has two hook PCs: the
; unpacker at $C0:7199 and a second entry at $C0:71C0 that jumps to it.
; The stream is unpacked twice, once through each entry.
.p816
.include "header.inc"
.include "init.inc"
.include "rle.inc"

.segment "CODE"
.a8
.i16
RLE_MAIN $C07199, $C071C0

.segment "AT7199"
RLE_UNPACK
.segment "AT71C0"
    jmp $7199
RLE_STREAM

CART_HEADER "ZEP NATIVE C07189A", $21, $08, $00
CART_VECTORS reset, reset
