// SA-1 data units: normal DMA, type-1 and type-2 character conversion, the
// arithmetic unit and the variable-length bit reader. Each runs to its end
// inside the register access that starts it.
#include "coproc/sa1_internal.h"

// --- DMA ----------------------------------------------------------------------------------

void sa1_write_dma_register(Sa1* c, uint16_t addr, uint8_t v) {
    switch (addr) {
    case 0x2231: {
        c->reg[SA1R_CONV_END] = v >> 7;
        const uint8_t w = (v >> 2) & 7, col = v & 3;
        // The limits keep later shifts valid: colour 3 would make 2 - col negative in the plane
        // count. Width 5 means 32 tiles per row.
        c->reg[SA1R_CONV_WIDTH] = w > 5 ? 5 : w;
        c->reg[SA1R_CONV_COLOUR] = col > 2 ? 2 : col;
        if (v & 0x80) c->type1_active = 0;
        break;
    }
    case 0x2232:
    case 0x2233:
    case 0x2234:
        sa1_set_byte24(c, SA1R_DMA_SRC, (addr - 0x2232) * 8, v);
        break;
    case 0x2235:
        sa1_set_byte24(c, SA1R_DMA_DST, 0, v);
        break;
    case 0x2236:
        sa1_set_byte24(c, SA1R_DMA_DST, 8, v);
        // I-RAM addresses need only 11 bits, so the middle destination byte completes them and
        // starts the transfer. Source, count and control must already be in place. A BW-RAM
        // destination waits for the third byte at 0x2237.
        if (!c->reg[SA1R_DMA_ON]) break;
        if (!c->reg[SA1R_DMA_CONV] && !c->reg[SA1R_DMA_TO_BW]) {
            sa1_dma_transfer(c);
        } else if (c->reg[SA1R_DMA_CONV] && c->reg[SA1R_DMA_TYPE1]) {
            c->type1_active = 1;
            // Nothing is converted yet. Type 1 only becomes active and signals the S-CPU;
            // sa1_type1_read makes the tiles as they are read.
            c->reg[SA1R_F_CDMA_IRQ] = 1;
        }
        break;
    case 0x2237:
        sa1_set_byte24(c, SA1R_DMA_DST, 16, v);
        if (c->reg[SA1R_DMA_ON] && !c->reg[SA1R_DMA_CONV] && c->reg[SA1R_DMA_TO_BW]) sa1_dma_transfer(c);
        break;
    default:
        break;
    }
}

void sa1_dma_transfer(Sa1* c) {
    // A count of 0 means 65536 bytes.
    const uint32_t n = sa1_r16(c, SA1R_DMA_COUNT) ? sa1_r16(c, SA1R_DMA_COUNT) : 65536;
    const uint8_t device = c->reg[SA1R_DMA_DEVICE];
    const bool to_bw = c->reg[SA1R_DMA_TO_BW];
    // ROM to I-RAM costs one cycle per byte, every other pairing two. Within a sa1_run step the
    // total is added to the instruction that started the transfer.
    const uint32_t charge = device != 0 ? 2 : (to_bw ? 2 : 1);
    uint32_t src = sa1_r32(c, SA1R_DMA_SRC), dst = sa1_r32(c, SA1R_DMA_DST);
    for (uint32_t i = 0; i < n; ++i) {
        uint8_t b;
        switch (device) {
        case 0:
            b = sa1_mmc_read(c, src, c->bus);
            break;
        case 1:
            b = sa1_bw_read(c, src);
            break;
        case 2:
            b = c->iram[src & 0x7FF];
            break;
        default:
            b = c->bus;
            break;
        }
        if (to_bw) sa1_bw_protected_write(c, dst, b);
        else c->iram[dst & 0x7FF] = b;
        c->wait += charge;
        src = (src + 1) & 0xFFFFFF;
        dst = (dst + 1) & 0xFFFFFF;
    }
    c->reg[SA1R_F_DMA] = 1;
    // The count is used up, so starting again without reloading it moves 65536 bytes.
    sa1_w16(c, SA1R_DMA_COUNT, 0);
}

// --- character conversion -----------------------------------------------------------------

// Planar bytes of one row of eight pixels held as `planes`-bit fields of
// `row` (pixel 0 lowest), written to the tile at `base` in I-RAM.
static void write_planes(Sa1* c, uint64_t row, uint32_t planes, uint32_t base) {
    for (uint32_t p = 0; p < planes; ++p) {
        uint8_t out = 0;
        // Pixel 0 is the leftmost and goes to bit 7, hence the 7 - x.
        for (uint32_t x = 0; x < 8; ++x) out |= uint8_t(((row >> (x * planes + p)) & 1) << (7 - x));
        // Planes are stored in pairs 16 bytes apart: plane 0 goes to byte 0, plane 1 to byte 1,
        // plane 5 to byte 33. Addresses wrap within the 2 KB of I-RAM.
        c->iram[(base + (p & 6) * 8 + (p & 1)) & 0x7FF] = out;
    }
}

void sa1_type2_write(Sa1* c, uint16_t addr, uint8_t v) {
    c->reg[SA1R_BRF + (addr - 0x2240)] = v;
    // The last byte of either half of the 16-byte file completes a row of eight pixels and
    // triggers its conversion.
    if ((addr != 0x2247 && addr != 0x224F) || !c->reg[SA1R_DMA_ON] || !c->reg[SA1R_DMA_CONV] ||
        c->reg[SA1R_DMA_TYPE1])
        return;
    // Colour codes 0, 1 and 2 give 8, 4 and 2 planes.
    const uint32_t col = c->reg[SA1R_CONV_COLOUR], planes = 2u << (2 - col);
    const uint32_t l = c->conv_line;
    // The half is chosen by the row's parity, not by the register just written, so rows must be
    // supplied alternately, starting with the lower half.
    const uint8_t* src = c->reg + SA1R_BRF + (l & 1) * 8;
    uint64_t row = 0;
    for (uint32_t j = 0; j < 8; ++j) row |= uint64_t(src[j] & ((1u << planes) - 1)) << (j * planes);
    // The destination is aligned to a pair of tiles, and rows 8 to 15 go to the second. With 4
    // planes, row 10 is at 8 * 4 + 2 * 2 = byte 36.
    const uint32_t base = ((sa1_r32(c, SA1R_DMA_DST) & 0x7FF) & ~((1u << (7 - col)) - 1)) + (l & 8) * planes + (l & 7) * 2;
    write_planes(c, row, planes, base);
    c->conv_line = uint8_t((l + 1) & 15);
}

uint8_t sa1_type1_read(Sa1* c, uint32_t e, uint8_t open_bus) {
    // Without BW-RAM there is nothing to convert (and no size to reduce by).
    if (!sa1_has_bwram(c)) return open_bus;
    const uint32_t col = c->reg[SA1R_CONV_COLOUR], w = c->reg[SA1R_CONV_WIDTH];
    const uint32_t planes = 2u << (2 - col), size = 1u << (6 - col);
    const uint32_t dst = sa1_r32(c, SA1R_DMA_DST), src = sa1_r32(c, SA1R_DMA_SRC);
    // Reading the first byte of a tile converts the whole tile into I-RAM; its other bytes are
    // served from there. Reads therefore have to enter each tile at its first byte.
    if ((e & (size - 1)) == 0) {
        // Bytes in one bitmap line: 32 tiles at 4 bits per pixel make 256 >> 1 = 128.
        const uint32_t line_bytes = (8u << w) >> col;
        const int64_t rel = (int64_t(e) - int64_t(src)) % int64_t(c->bwram_size);
        // The remainder is negative when e lies below the source, so it is brought back into range
        // before becoming a tile number.
        const uint32_t t = uint32_t(rel < 0 ? rel + c->bwram_size : rel) >> (6 - col);
        const uint32_t ty = t >> w, tx = t & ((1u << w) - 1);
        // With 32 tiles per row and 4 planes, tile 37 is row 1, column 5, so it starts 8 * 128 + 5
        // * 4 = 1044 bytes after the source.
        uint64_t a = uint64_t(src) + uint64_t(ty) * 8 * line_bytes + uint64_t(tx) * planes;
        for (uint32_t y = 0; y < 8; ++y) {
            uint64_t row = 0;
            for (uint32_t k = 0; k < planes; ++k)
                row |= uint64_t(c->bwram[sa1_bw_index(c, uint32_t((a + k) % c->bwram_size))]) << (8 * k);
            write_planes(c, row, planes, dst + 2 * y);
            a += line_bytes;
        }
    }
    return c->iram[(dst + (e & (size - 1))) & 0x7FF];
}

// --- arithmetic ---------------------------------------------------------------------------

void sa1_math_write(Sa1* c, uint16_t addr, uint8_t v) {
    switch (addr) {
    case 0x2250:
        c->reg[SA1R_MATH_CUMUL] = (v >> 1) & 1;
        c->reg[SA1R_MATH_DIV] = v & 1;
        // Selecting accumulation also starts the sum from zero.
        if (v & 2) sa1_w64(c, SA1R_MATH_RESULT, 0);
        return;
    case 0x2251:
    case 0x2252:
        c->reg[SA1R_MATH_A + (addr - 0x2251)] = v;
        return;
    case 0x2253:
        c->reg[SA1R_MATH_B] = v;
        return;
    default:
        break;
    }
    // The high byte of B starts the operation, so it must be written after A and the low byte of
    // B.
    c->reg[SA1R_MATH_B + 1] = v;
    const int16_t a = int16_t(sa1_r16(c, SA1R_MATH_A));
    const uint16_t ub = sa1_r16(c, SA1R_MATH_B);
    const int16_t b = int16_t(ub);
    if (c->reg[SA1R_MATH_CUMUL]) {
        const uint64_t sum = sa1_r64(c, SA1R_MATH_RESULT) + uint64_t(int64_t(int32_t(a) * int32_t(b)));
        // The product is sign-extended to 64 bits, so a sum below zero also counts as over: 5 +
        // (-6) stores 0xFFFFFFFFFF with the flag set.
        c->reg[SA1R_MATH_OVER] = sum >= (uint64_t(1) << 40);
        sa1_w64(c, SA1R_MATH_RESULT, sum & ((uint64_t(1) << 40) - 1));
        sa1_w16(c, SA1R_MATH_B, 0);
    } else if (c->reg[SA1R_MATH_DIV]) {
        uint64_t result = 0;
        if (ub) {
            int32_t r = int32_t(a) % int32_t(ub);
            // The dividend is signed, the divisor unsigned, and the remainder is kept
            // non-negative: -7 / 2 gives remainder 1 and quotient -4, stored as 0x0001FFFC.
            // Dividing by 0 leaves the result 0.
            if (r < 0) r += ub;
            const int32_t q = (int32_t(a) - r) / int32_t(ub);
            result = uint64_t(uint32_t(r) & 0xFFFF) << 16 | (uint32_t(q) & 0xFFFF);
        }
        sa1_w64(c, SA1R_MATH_RESULT, result);
        sa1_w16(c, SA1R_MATH_A, 0);
        sa1_w16(c, SA1R_MATH_B, 0);
    } else {
        // The 32-bit product is zero-extended, so the fifth result byte reads 0 even for a
        // negative product. A survives for the next multiplication.
        sa1_w64(c, SA1R_MATH_RESULT, uint32_t(int32_t(a) * int32_t(b)));
        sa1_w16(c, SA1R_MATH_B, 0);
    }
}

// --- bit reader ---------------------------------------------------------------------------

static void vbd_advance(Sa1* c) {
    // Offset 6 plus length 5 is 11 bits: the address moves on one byte and the offset becomes 3.
    const uint32_t s = uint32_t(c->reg[SA1R_VBD_OFFSET]) + c->reg[SA1R_VBD_LEN];
    sa1_w32(c, SA1R_VBD_ADDR, (sa1_r32(c, SA1R_VBD_ADDR) + (s >> 3)) & 0xFFFFFF);
    c->reg[SA1R_VBD_OFFSET] = uint8_t(s & 7);
}

void sa1_vbd_write(Sa1* c, uint16_t addr, uint8_t v) {
    switch (addr) {
    case 0x2258:
        c->reg[SA1R_VBD_LEN] = (v & 15) ? (v & 15) : 16;
        c->reg[SA1R_VBD_AUTO] = v >> 7;
        // Without auto mode this write itself skips the bits, using the length just stored. In
        // auto mode the read of 0x230D does it.
        if (!(v & 0x80)) vbd_advance(c);
        break;
    case 0x2259:
    case 0x225A:
    case 0x225B:
        sa1_set_byte24(c, SA1R_VBD_ADDR, (addr - 0x2259) * 8, v);
        if (addr == 0x225B) c->reg[SA1R_VBD_OFFSET] = 0;
        break;
    default:
        break;
    }
}

uint8_t sa1_vbd_read(Sa1* c, uint16_t addr) {
    const uint32_t a = sa1_r32(c, SA1R_VBD_ADDR);
    // Three bytes are enough: the offset is at most 7 and 16 bits are shown, so 23 bits at most
    // are needed.
    const uint32_t v = sa1_bitdata_fetch(c, a) | uint32_t(sa1_bitdata_fetch(c, (a + 1) & 0xFFFFFF)) << 8 |
                       uint32_t(sa1_bitdata_fetch(c, (a + 2) & 0xFFFFFF)) << 16;
    const uint32_t off = c->reg[SA1R_VBD_OFFSET];
    if (addr == 0x230C) return uint8_t(v >> off);
    const uint8_t out = uint8_t(v >> (off + 8));
    // Advances only after the high byte is taken, so the low byte at 0x230C has to be read first.
    if (c->reg[SA1R_VBD_AUTO]) vbd_advance(c);
    return out;
}
