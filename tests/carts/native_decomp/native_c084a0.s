; The decompression loop of row "C084A0": a run-length unpacker at
; $C0:84A0 (bank $00's $84A0 seen at $C0), entered with K = $C0.
.p816
.include "header.inc"
.include "init.inc"
.include "rle.inc"

.segment "CODE"
.a8
.i16
RLE_MAIN $C084A0

.segment "AT84A0"
RLE_UNPACK
RLE_STREAM

CART_HEADER "ZEP NATIVE C084A0", $21, $08, $00
CART_VECTORS reset, reset
