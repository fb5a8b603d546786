; The decompression loop of row "C07189b": a run-length unpacker at
; $C0:7209.
.p816
.include "header.inc"
.include "init.inc"
.include "rle.inc"

.segment "CODE"
.a8
.i16
RLE_MAIN $C07209

.segment "AT7209"
RLE_UNPACK
RLE_STREAM

CART_HEADER "ZEP NATIVE C07189B", $21, $08, $00
CART_VECTORS reset, reset
