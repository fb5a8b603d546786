// S-DD1 decompressor: Golomb-coded runs in eight code orders, a 33-state
// probability estimation per context and a context model over the earlier
// bits of the same bit plane.
#include <array>
#include <cstdio>
#include <cstring>

#include "coproc/sdd1_internal.h"

// Turns a compressed stream into graphics bytes, one decoded bit at a time. Setup reads the plane
// order and context shape from the header's top four bits. For each bit, the plane's history picks
// a context, the context's state picks a code order, and that order's run yields 0 for the
// expected value or 1 for the other. The result feeds back into the history and, when a run ends,
// into the state, so bits must be decoded strictly in sequence from one initialised decoder.
const Sdd1Evolution SDD1_EVOLUTION[33] = {
    {0, 25, 25}, {0, 2, 1},   {0, 3, 1},   {0, 4, 2},   {0, 5, 3},   {1, 6, 4},   {1, 7, 5},
    {1, 8, 6},   {1, 9, 7},   {2, 10, 8},  {2, 11, 9},  {2, 12, 10}, {2, 13, 11}, {3, 14, 12},
    {3, 15, 13}, {3, 16, 14}, {3, 17, 15}, {4, 18, 16}, {4, 19, 17}, {5, 20, 18}, {5, 21, 19},
    {6, 22, 20}, {6, 23, 21}, {7, 24, 22}, {7, 24, 23}, {0, 26, 1},  {1, 27, 2},  {2, 28, 4},
    {3, 29, 8},  {4, 30, 12}, {5, 31, 16}, {6, 32, 18}, {7, 24, 22},
};

// For an escape codeword with n bits below its leading 1: those bits
// inverted and read in reverse order.
static constexpr std::array<uint8_t, 256> run_count_table() {
    std::array<uint8_t, 256> t{};
    // Entry 1, the escape of order 0, stays 0: no expected bit comes before the unexpected one.
    for (uint32_t i = 2; i < 256; ++i) {
        uint32_t n = 0;
        while ((i >> (n + 1)) != 0) ++n;
        // For i = 11 (binary 1011) n is 3; the low bits 011 invert to 100 and reverse to 001, a
        // run of one.
        const uint32_t v = ~i & ((1u << n) - 1);
        uint32_t r = 0;
        for (uint32_t b = 0; b < n; ++b) r |= ((v >> b) & 1) << (n - 1 - b);
        t[i] = uint8_t(r);
    }
    return t;
}
static constexpr std::array<uint8_t, 256> k_run_count = run_count_table();
const uint8_t SDD1_RUN_COUNT[256] = {
#define R(i) k_run_count[i]
#define R8(i) R(i), R(i + 1), R(i + 2), R(i + 3), R(i + 4), R(i + 5), R(i + 6), R(i + 7)
#define R64(i) R8(i), R8(i + 8), R8(i + 16), R8(i + 24), R8(i + 32), R8(i + 40), R8(i + 48), R8(i + 56)
    R64(0), R64(64), R64(128), R64(192),
#undef R64
#undef R8
#undef R
};

uint8_t sdd1_buffer_byte(const uint8_t* buf, uint32_t len, uint32_t at) { return at < len ? buf[at] : 0; }

static inline uint8_t fetch(Sdd1Decoder* d, uint32_t at) {
    // Input past the buffer's end supplies 0 bits, which decode as full runs of the expected
    // value, so a short stream still fills the output.
    if (!d->sdd1) return sdd1_buffer_byte(d->buf, d->buf_len, at);
    return sdd1_source_byte(d->sdd1, at & 0xFFFFFF);
}

void sdd1_decoder_init(Sdd1Decoder* d, Sdd1* sdd1, const uint8_t* buf, uint32_t buf_len, uint32_t cursor,
                       uint32_t length) {
    std::memset(d, 0, sizeof *d);
    d->sdd1 = sdd1;
    d->buf = buf;
    d->buf_len = buf_len;
    d->cursor = cursor;
    // The header used the upper four bits, so the first codeword starts at bit 3 of the same byte.
    d->bit_count = 4;
    d->length = uint16_t(length);
    d->debug = sdd1_debug();
    // Without a ROM the header reads as 0.
    const uint8_t header = sdd1 ? (sdd1->rom && sdd1->rom_size ? sdd1_mmc_byte(sdd1, cursor & 0xFFFFFF) : 0)
                                : sdd1_buffer_byte(buf, buf_len, cursor);
    d->plane_type = header & 0xC0;
    d->ctx_type = header & 0x30;
    // The plane is stepped before a bit is decoded, so these values step to plane 0: for type
    // 0x40, 7 becomes 6 and then (6 + 2) & 7 = 0.
    static const uint8_t first_plane[4] = {1, 7, 3, 0};
    d->plane = first_plane[header >> 6];
}

// One Golomb codeword of order k, its leading bit in bit 7.
static uint8_t codeword(Sdd1Decoder* d, uint32_t k) {
    const uint32_t at = d->cursor;
    const uint8_t b0 = fetch(d, at);
    uint32_t c = (uint32_t(b0) << d->bit_count) & 0xFF;
    d->bit_count++;
    if (d->debug)
        std::fprintf(stderr, "[SDD1_GCR_DEBUG] byte_ptr=%u byte0=%02X bit_count=%u code_len=%u codeword_partial=%02X\n",
                     at, b0, d->bit_count, k, c);
    const bool escape = c & 0x80;
    uint8_t b1 = 0;
    if (escape) {
        b1 = fetch(d, at + 1);
        // bit_count already includes the leading bit, so the shift is 8 minus the bits used before
        // this codeword.
        c |= uint32_t(b1) >> (9 - d->bit_count);
        d->bit_count = uint8_t(d->bit_count + k);
    }
    // A codeword has at most 1 + 7 bits and so crosses at most one byte boundary. From bit_count
    // 4, an escape with k = 3 takes 4 bits: the cursor advances and bit_count returns to 0.
    if (d->bit_count >= 8) {
        d->cursor++;
        d->bit_count &= 7;
    }
    if (d->debug) {
        if (escape)
            std::fprintf(stderr, "[SDD1_GCR] byte0=%02X byte1=%02X bit_count=%u code_len=%u codeword=%02X ESCAPE\n", b0,
                         b1, d->bit_count, k, c);
        else
            std::fprintf(stderr, "[SDD1_GCR] byte0=%02X bit_count=%u code_len=%u codeword=%02X\n", b0, d->bit_count, k,
                         c);
    }
    return uint8_t(c);
}

// One run bit of order k; `end` says whether the run has ended.
static inline uint8_t run_bit(Sdd1Decoder* d, uint32_t k, bool* end) {
    if (d->debug)
        std::fprintf(stderr, "[SDD1_BG_PRE] code_num=%u MPScount(BEFORE)=%u LPSind(BEFORE)=%u will_call_getRunCount=%u\n",
                     k, d->mps_count[k], d->lps[k], !d->mps_count[k] && !d->lps[k]);
    // Run counters belong to the order, not the context: contexts whose states share k draw from
    // the same run, and input is read only once it is used up.
    if (!d->mps_count[k] && !d->lps[k]) {
        const uint8_t c = codeword(d, k);
        if (c & 0x80) {
            d->lps[k] = 1;
            d->mps_count[k] = SDD1_RUN_COUNT[c >> (7 - k)];
            if (d->debug)
                std::fprintf(stderr, "[SDD1_GRC] code_num=%u codeword=%02X -> LPSind=1 MPScount=%u (table_idx=%u)\n", k, c,
                             d->mps_count[k], uint32_t(c >> (7 - k)));
        } else {
            // Without an escape the run is 1 << k expected bits with no unexpected one after them,
            // at most 128.
            d->mps_count[k] = uint8_t(1u << k);
            if (d->debug)
                std::fprintf(stderr, "[SDD1_GRC] code_num=%u codeword=%02X -> LPSind=0 MPScount=%u\n", k, c,
                             d->mps_count[k]);
        }
    }
    if (d->debug)
        std::fprintf(stderr, "[SDD1_BG_MID] code_num=%u MPScount(AFTER)=%u LPSind(AFTER)=%u\n", k, d->mps_count[k],
                     d->lps[k]);
    uint8_t bit;
    if (d->mps_count[k]) {
        bit = 0;
        d->mps_count[k]--;
    } else {
        bit = 1;
        d->lps[k] = 0;
    }
    *end = !d->mps_count[k] && !d->lps[k];
    if (d->debug) {
        std::fprintf(stderr, "[SDD1_BG_POST] code_num=%u MPScount=%u LPSind=%u -> bit=%u\n", k, d->mps_count[k],
                     d->lps[k], bit);
        std::fprintf(stderr, "[SDD1_BG] code_num=%u MPScount=%u LPSind=%u -> bit=%u endOfRun=%u\n", k, d->mps_count[k],
                     d->lps[k], bit, uint32_t(*end));
    }
    return bit;
}

static inline uint8_t estimate(Sdd1Decoder* d, uint32_t x) {
    const uint8_t s = d->state[x];
    const Sdd1Evolution& e = SDD1_EVOLUTION[s];
    const uint8_t m = d->mps[x];
    bool end;
    const uint8_t b = run_bit(d, e.k, &end);
    if (end) {
        if (b) {
            // In states 0 and 1 an unexpected bit also swaps the expected value; m keeps the old
            // one, by which this bit must still be read.
            if (s < 2) d->mps[x] ^= 1;
            d->state[x] = e.next_lps;
        } else {
            d->state[x] = e.next_mps;
        }
    }
    if (d->debug)
        std::fprintf(stderr, "[SDD1_PEM] context=%u currStatus=%u code_num=%u currentMPS=%u bit=%u endOfRun=%u\n", x, s,
                     e.k, m, b, uint32_t(end));
    return b ^ m;
}

uint8_t sdd1_decode_bit(Sdd1Decoder* d) {
    switch (d->plane_type) {
    case 0x00:
        d->plane ^= 1;
        break;
    case 0x40:
        d->plane ^= 1;
        // 128 bits are eight rows of two planes, then the next pair begins. bit_number wraps at
        // 65536, a multiple of 128, so the rhythm survives long output.
        if (!(d->bit_number & 0x7F)) d->plane = uint8_t((d->plane + 2) & 7);
        break;
    case 0x80:
        d->plane ^= 1;
        if (!(d->bit_number & 0x7F)) d->plane ^= 2;
        break;
    default:
        d->plane = d->bit_number & 7;
        break;
    }
    const uint32_t p = d->prev[d->plane];
    // Bit n of the history lies n + 1 steps back in the plane, so in planar data bits 6 to 8 are
    // neighbours in the row above. With ctx_type 0x00, history 0x141 on an odd plane gives 16 + 10
    // + 1 = 27; x stays below 32, the size of the state arrays.
    uint32_t x = uint32_t(d->plane & 1) << 4;
    switch (d->ctx_type) {
    case 0x00:
        x |= ((p & 0x1C0) >> 5) | (p & 1);
        break;
    case 0x10:
        x |= ((p & 0x180) >> 5) | (p & 1);
        break;
    case 0x20:
        x |= ((p & 0xC0) >> 5) | (p & 1);
        break;
    default:
        x |= ((p & 0x180) >> 5) | (p & 3);
        break;
    }
    const uint8_t bit = estimate(d, x);
    if (d->debug)
        std::fprintf(stderr,
                     "[SDD1_CM] bitplane_type=%02X contextBitsInfo=%02X bit_number=%u currBitplane=%u currContext=%u -> "
                     "bit=%u\n",
                     d->plane_type, d->ctx_type, d->bit_number, d->plane, x, bit);
    d->prev[d->plane] = uint16_t(p << 1 | bit);
    d->bit_number++;
    return bit;
}

void sdd1_decompress_into(Sdd1Decoder* d, uint8_t* out, uint32_t n) {
    if (d->plane_type == 0xC0) {
        for (uint32_t i = 0; i < n; ++i) {
            uint8_t v = 0;
            for (uint32_t b = 0; b < 8; ++b) v |= uint8_t(sdd1_decode_bit(d) << b);
            out[i] = v;
        }
        return;
    }
    // Two planes alternate bit by bit, so bytes come in pairs. With an odd n the second byte of
    // the last pair is decoded but dropped, and a further call resumes after it.
    for (uint32_t i = 0; i < n; i += 2) {
        uint8_t a = 0, b = 0;
        for (int bit = 7; bit >= 0; --bit) {
            a |= uint8_t(sdd1_decode_bit(d) << bit);
            b |= uint8_t(sdd1_decode_bit(d) << bit);
        }
        out[i] = a;
        if (i + 1 < n) out[i + 1] = b;
    }
}
