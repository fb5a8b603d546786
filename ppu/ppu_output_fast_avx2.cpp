// The output stage's pixel loop sixteen pixels at a time, for processors
// with AVX2 (chosen at run time by ppu_output_fast.cpp). Lane for lane the
// same steps as the eight-pixel SSE2 loop there; see that file for the
// rules. Only the functions below the target switch use AVX2, so nothing
// shared with other files is built for it.
#include <immintrin.h>

#include "ppu/ppu_internal.h"

// GCC switches the target for the functions that follow; clang needs the
// attribute applied to each of them instead.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

namespace {

// Turns the whole blocks of sixteen entries in a span into finished pixels and reports how many it
// wrote, leaving up to fifteen to the caller. The entry point spreads the colour math registers
// over vector lanes once per span, and loop16 then picks one of four compiled loops, by math on or
// off and by brightness 15 or lower. Within a block the low byte of an entry picks its colour from
// cgram, while the high byte decides through math_layers16 whether that lane takes part in the
// math. Nothing is kept between blocks, so they depend only on the Ppu record and the two entry
// arrays.
struct MathLanes16 {
    __m256i layer_on[6];
    __m256i fixed;
    __m256i halve;
    bool subtract;
    bool with_sub;
};

// Writing -1 sets all sixteen bits of each lane, so the result can be ANDed with data in place of
// a branch.
inline __m256i lanes16(bool on) { return on ? _mm256_set1_epi16(-1) : _mm256_setzero_si256(); }

// CGRAM colours of sixteen line entries (their low bytes), in two halves
// of eight so that the indices fit in registers.
inline __m128i gather_colours8(const uint16_t* cg, const uint16_t* e) {
    // setr takes the lowest lane first, which keeps lane 0 the leftmost pixel; the casts change
    // the type, not the bits.
    return _mm_setr_epi16(int16_t(cg[e[0] & 0xFF]), int16_t(cg[e[1] & 0xFF]), int16_t(cg[e[2] & 0xFF]),
                          int16_t(cg[e[3] & 0xFF]), int16_t(cg[e[4] & 0xFF]), int16_t(cg[e[5] & 0xFF]),
                          int16_t(cg[e[6] & 0xFF]), int16_t(cg[e[7] & 0xFF]));
}

inline __m256i gather_colours16(const uint16_t* cg, const uint16_t* e) {
    // The first eight entries must land in the low half, since store_rgb16 counts on pixels 0-7
    // being there.
    return _mm256_inserti128_si256(_mm256_castsi128_si256(gather_colours8(cg, e)), gather_colours8(cg, e + 8), 1);
}

// Chooses bit by bit, so each mask lane has to be all ones or all zeros, as the compares and
// lanes16 produce.
inline __m256i select16(__m256i mask, __m256i a, __m256i b) {
    return _mm256_or_si256(_mm256_and_si256(mask, a), _mm256_andnot_si256(mask, b));
}

// At most one nibble compare matches in a lane, so ORing the results together cannot mix two
// layers. A nibble without a compare, such as 3, leaves the lane zero and the pixel out of the
// math.
inline __m256i math_layers16(const MathLanes16& ml, __m256i entries) {
    const __m256i key = _mm256_srli_epi16(entries, 8);
    const __m256i nib = _mm256_and_si256(key, _mm256_set1_epi16(15));
    // The mask 0xDF drops bit 5: key 0x31 becomes 0x11 and counts as BG4, while 0x21 becomes 0x01
    // and stays BG2.
    const __m256i bg4 =
        _mm256_cmpeq_epi16(_mm256_and_si256(key, _mm256_set1_epi16(0xDF)), _mm256_set1_epi16(0x11));
    const __m256i bg2_or_4 = select16(bg4, ml.layer_on[3], ml.layer_on[1]);
    __m256i on = _mm256_and_si256(_mm256_cmpeq_epi16(nib, _mm256_setzero_si256()), ml.layer_on[0]);
    on = _mm256_or_si256(on, _mm256_and_si256(_mm256_cmpeq_epi16(nib, _mm256_set1_epi16(1)), bg2_or_4));
    on = _mm256_or_si256(on, _mm256_and_si256(_mm256_cmpeq_epi16(nib, _mm256_set1_epi16(2)), ml.layer_on[2]));
    on = _mm256_or_si256(on, _mm256_and_si256(_mm256_cmpeq_epi16(nib, _mm256_set1_epi16(4)), ml.layer_on[4]));
    on = _mm256_or_si256(on, _mm256_and_si256(_mm256_cmpeq_epi16(nib, _mm256_set1_epi16(5)), ml.layer_on[5]));
    return on;
}

template <bool FULL>
inline __m256i bright16(__m256i c, __m256i b) {
    const __m256i e = _mm256_or_si256(_mm256_slli_epi16(c, 3), _mm256_srli_epi16(c, 2));
    if constexpr (FULL) return e;
    // 4370 / 65536 is slightly more than 1/15, and for products up to 3825 the excess stays below
    // 1/15, so the truncated result is right. For c = 20 and b = 7, e is 165, the product 1155,
    // and 1155 * 4370 >> 16 gives 77.
    return _mm256_mulhi_epu16(_mm256_mullo_epi16(e, b), _mm256_set1_epi16(4370));
}

template <bool FULL>
inline void store_rgb16(uint32_t* out, __m256i r, __m256i g, __m256i b, __m256i level) {
    // Green goes to the high byte and blue to the low byte of one word; interleaved with the red
    // word, whose high byte is zero, each pair reads as 0x00RRGGBB.
    const __m256i gb = _mm256_or_si256(_mm256_slli_epi16(bright16<FULL>(g, level), 8), bright16<FULL>(b, level));
    const __m256i rr = bright16<FULL>(r, level);
    // The unpacks work within each 128-bit half: pixels 0-3 and 8-11, then
    // 4-7 and 12-15.
    const __m256i lo = _mm256_unpacklo_epi16(gb, rr);
    const __m256i hi = _mm256_unpackhi_epi16(gb, rr);
    // 0x20 joins the two low halves (pixels 0-7) and 0x31 the two high halves (8-15), which
    // restores row order.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permute2x128_si256(lo, hi, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 8), _mm256_permute2x128_si256(lo, hi, 0x31));
}

// Works for CGRAM words and COLDATA alike, as both hold red in bits 0-4, green in 5-9 and blue in
// 10-14; bit 15 is masked away.
inline void split16(__m256i c, __m256i* r, __m256i* g, __m256i* b) {
    const __m256i five = _mm256_set1_epi16(31);
    *r = _mm256_and_si256(c, five);
    *g = _mm256_and_si256(_mm256_srli_epi16(c, 5), five);
    *b = _mm256_and_si256(_mm256_srli_epi16(c, 10), five);
}

template <bool MATH, bool FULL>
[[gnu::always_inline]] inline void sixteen(const Ppu* p, const MathLanes16& ml, const uint16_t* m,
                                           const uint16_t* s, __m256i keep, __m256i level, uint32_t* out) {
    // A zero keep turns the main colour black, but the math below still runs on it, so a clipped
    // pixel can show the addend.
    const __m256i c = _mm256_and_si256(gather_colours16(p->cgram, m), keep);
    __m256i cr, cg, cb;
    split16(c, &cr, &cg, &cb);
    if constexpr (MATH) {
        // The layer test reads the entries themselves, not the masked colours, so clipping to
        // black does not change which layer a pixel belongs to.
        const __m256i on = math_layers16(ml, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(m)));
        __m256i add = ml.fixed;
        __m256i sub_backdrop = _mm256_setzero_si256();
        if (ml.with_sub) {
            const __m256i se = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
            sub_backdrop = _mm256_cmpeq_epi16(_mm256_and_si256(se, _mm256_set1_epi16(0xFF)),
                                              _mm256_setzero_si256());
            add = select16(sub_backdrop, ml.fixed, gather_colours16(p->cgram, s));
        }
        // Lanes outside the math get an addend of zero and pass through the add or subtract
        // unchanged.
        add = _mm256_and_si256(add, on);
        // Halving needs the layer's mask as well, or pixels that take no part in the math would
        // come out at half brightness.
        const __m256i half = _mm256_andnot_si256(sub_backdrop, _mm256_and_si256(on, ml.halve));
        __m256i ar, ag, ab;
        split16(add, &ar, &ag, &ab);
        if (ml.subtract) {
            // The saturating subtract stops at 0, so 5 - 9 gives 0; a wrapped value would end up
            // as 31 after the minimum below.
            cr = _mm256_subs_epu16(cr, ar);
            cg = _mm256_subs_epu16(cg, ag);
            cb = _mm256_subs_epu16(cb, ab);
        } else {
            cr = _mm256_add_epi16(cr, ar);
            cg = _mm256_add_epi16(cg, ag);
            cb = _mm256_add_epi16(cb, ab);
        }
        const __m256i top = _mm256_set1_epi16(31);
        // Halving comes before the limit: 31 + 31 = 62 halves to 31, whereas limiting first would
        // give 15.
        cr = _mm256_min_epi16(select16(half, _mm256_srli_epi16(cr, 1), cr), top);
        cg = _mm256_min_epi16(select16(half, _mm256_srli_epi16(cg, 1), cg), top);
        cb = _mm256_min_epi16(select16(half, _mm256_srli_epi16(cb, 1), cb), top);
    }
    store_rgb16<FULL>(out, cr, cg, cb, level);
}

template <bool MATH, bool FULL>
int loop16(const Ppu* p, const MathLanes16& ml, const uint16_t* m, const uint16_t* s, uint32_t* out, int n,
           bool keep_main) {
    const __m256i keep = lanes16(keep_main);
    // The mask keeps the level within 0-15, the range for which the division in bright16 is exact.
    const __m256i level = _mm256_set1_epi16(int16_t(p->brightness_cache & 15));
    int i = 0;
    // Only full blocks run, so nothing is read or written beyond n: with n = 40 the loop stops at
    // 32, and with n below 16 it returns 0.
    for (; i + 16 <= n; i += 16) sixteen<MATH, FULL>(p, ml, m + i, s + i, keep, level, out + i);
    return i;
}

template <bool MATH>
int loop16(const Ppu* p, const MathLanes16& ml, const uint16_t* m, const uint16_t* s, uint32_t* out, int n,
           bool keep_main) {
    if ((p->brightness_cache & 15) == 15) return loop16<MATH, true>(p, ml, m, s, out, n, keep_main);
    return loop16<MATH, false>(p, ml, m, s, out, n, keep_main);
}

} // namespace

// The caller must have checked for AVX2 first, and must advance both entry arrays and the output
// by the returned count before finishing the span.
int ppu_output_span_avx2(const Ppu* p, const uint16_t* main_entries, const uint16_t* sub_entries,
                         uint32_t* out, int count, bool math, bool keep_main) {
    const PpuRegs& r = p->regs;
    MathLanes16 ml{};  // the plain loop never reads it; zeroed so no build sees it unset
    // With CGADSUB bits 0-5 all clear no layer can take part, so the plain loop gives the same
    // pixels for less work.
    if (!math || !(r.cgadsub & 0x3F))
        return loop16<false>(p, ml, main_entries, sub_entries, out, count, keep_main);
    for (int k = 0; k < 6; k++) ml.layer_on[k] = lanes16((r.cgadsub >> k) & 1);
    ml.fixed = _mm256_set1_epi16(int16_t(r.coldata));
    ml.halve = lanes16(r.cgadsub & 0x40);
    ml.subtract = r.cgadsub & 0x80;
    ml.with_sub = r.cgwsel & 2;
    return loop16<true>(p, ml, main_entries, sub_entries, out, count, keep_main);
}

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
