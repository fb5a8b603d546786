// The output stage's pixel loop, eight pixels at a time (SSE2): colour math
// between the main and sub entries, clip to black, master brightness and
// conversion to XRGB8888. It gives exactly what the brightness tables give:
// full[s] = expand(min(s, 31)) * B / 15 and half[s] = full[s >> 1], worked
// out per lane instead of looked up, from the brightness the tables were
// last built for. Processors with AVX2 take sixteen pixels at a time
// (ppu_output_fast_avx2.cpp) and leave the span's last few to this loop.
#include <emmintrin.h>

#include <cstring>

#include "ppu/ppu_internal.h"

namespace {

// The per-line settings of the math, as lane masks and constants.
struct MathLanes {
    __m128i layer_on[6]; // all ones where CGADSUB enables the layer the key nibble names
    __m128i fixed;       // COLDATA
    __m128i halve;       // all ones with CGADSUB bit 6
    bool subtract;
    bool with_sub;       // the addend is the sub screen
};

inline __m128i lanes(bool on) { return on ? _mm_set1_epi16(-1) : _mm_setzero_si128(); }

// CGRAM colours of eight line entries (their low bytes).
inline __m128i gather_colours(const uint16_t* cgram, const uint16_t* e) {
    return _mm_setr_epi16(int16_t(cgram[e[0] & 0xFF]), int16_t(cgram[e[1] & 0xFF]),
                          int16_t(cgram[e[2] & 0xFF]), int16_t(cgram[e[3] & 0xFF]),
                          int16_t(cgram[e[4] & 0xFF]), int16_t(cgram[e[5] & 0xFF]),
                          int16_t(cgram[e[6] & 0xFF]), int16_t(cgram[e[7] & 0xFF]));
}

// All ones where the key of the entry names a layer that colour math
// applies to: nibble 0 BG1, 1 BG2 (keys 0x11 and 0x31 BG4), 2 BG3, 4 OBJ
// palettes 4-7, 5 backdrop; every other nibble takes no part.
inline __m128i math_layers(const MathLanes& ml, __m128i entries) {
    const __m128i key = _mm_srli_epi16(entries, 8);
    const __m128i nib = _mm_and_si128(key, _mm_set1_epi16(15));
    const __m128i bg4 = _mm_cmpeq_epi16(_mm_and_si128(key, _mm_set1_epi16(0xDF)), _mm_set1_epi16(0x11));
    const __m128i bg2_or_4 = _mm_or_si128(_mm_and_si128(bg4, ml.layer_on[3]),
                                          _mm_andnot_si128(bg4, ml.layer_on[1]));
    __m128i on = _mm_and_si128(_mm_cmpeq_epi16(nib, _mm_setzero_si128()), ml.layer_on[0]);
    on = _mm_or_si128(on, _mm_and_si128(_mm_cmpeq_epi16(nib, _mm_set1_epi16(1)), bg2_or_4));
    on = _mm_or_si128(on, _mm_and_si128(_mm_cmpeq_epi16(nib, _mm_set1_epi16(2)), ml.layer_on[2]));
    on = _mm_or_si128(on, _mm_and_si128(_mm_cmpeq_epi16(nib, _mm_set1_epi16(4)), ml.layer_on[4]));
    on = _mm_or_si128(on, _mm_and_si128(_mm_cmpeq_epi16(nib, _mm_set1_epi16(5)), ml.layer_on[5]));
    return on;
}

inline __m128i select(__m128i mask, __m128i a, __m128i b) {
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

// 5-bit component sums (0-31 here) to 8 bits at brightness b: the byte of
// expand(c) * b / 15, the division done as a multiply that is exact for
// every product up to 255 * 15.
// At brightness 15 that is expand(c) itself.
template <bool FULL>
inline __m128i bright(__m128i c, __m128i b) {
    const __m128i e = _mm_or_si128(_mm_slli_epi16(c, 3), _mm_srli_epi16(c, 2));
    if constexpr (FULL) return e;
    return _mm_mulhi_epu16(_mm_mullo_epi16(e, b), _mm_set1_epi16(4370));
}

// Eight finished pixels from eight 5-bit R, G, B lanes.
template <bool FULL>
inline void store_rgb(uint32_t* out, __m128i r, __m128i g, __m128i b, __m128i level) {
    const __m128i gb = _mm_or_si128(_mm_slli_epi16(bright<FULL>(g, level), 8), bright<FULL>(b, level));
    const __m128i rr = bright<FULL>(r, level);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi16(gb, rr));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4), _mm_unpackhi_epi16(gb, rr));
}

inline void split(__m128i c, __m128i* r, __m128i* g, __m128i* b) {
    const __m128i five = _mm_set1_epi16(31);
    *r = _mm_and_si128(c, five);
    *g = _mm_and_si128(_mm_srli_epi16(c, 5), five);
    *b = _mm_and_si128(_mm_srli_epi16(c, 10), five);
}

template <bool MATH, bool FULL>
[[gnu::always_inline]] inline void eight(const Ppu* p, const MathLanes& ml, const uint16_t* m, const uint16_t* s,
                  __m128i keep, __m128i level, uint32_t* out) {
    const __m128i c = _mm_and_si128(gather_colours(p->cgram, m), keep);
    __m128i cr, cg, cb;
    split(c, &cr, &cg, &cb);
    if constexpr (MATH) {
        const __m128i on = math_layers(ml, _mm_loadu_si128(reinterpret_cast<const __m128i*>(m)));
        __m128i add = ml.fixed;
        __m128i sub_backdrop = _mm_setzero_si128();
        if (ml.with_sub) {
            // A sub entry with CGRAM index 0 is the sub backdrop: COLDATA,
            // never halved.
            const __m128i se = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
            sub_backdrop = _mm_cmpeq_epi16(_mm_and_si128(se, _mm_set1_epi16(0xFF)), _mm_setzero_si128());
            add = select(sub_backdrop, ml.fixed, gather_colours(p->cgram, s));
        }
        add = _mm_and_si128(add, on);
        const __m128i half = _mm_andnot_si128(sub_backdrop, _mm_and_si128(on, ml.halve));
        __m128i ar, ag, ab;
        split(add, &ar, &ag, &ab);
        if (ml.subtract) {
            cr = _mm_subs_epu16(cr, ar);
            cg = _mm_subs_epu16(cg, ag);
            cb = _mm_subs_epu16(cb, ab);
        } else {
            cr = _mm_add_epi16(cr, ar);
            cg = _mm_add_epi16(cg, ag);
            cb = _mm_add_epi16(cb, ab);
        }
        // Halved sums use entry (sum >> 1); plain sums saturate at 31.
        const __m128i top = _mm_set1_epi16(31);
        cr = _mm_min_epi16(select(half, _mm_srli_epi16(cr, 1), cr), top);
        cg = _mm_min_epi16(select(half, _mm_srli_epi16(cg, 1), cg), top);
        cb = _mm_min_epi16(select(half, _mm_srli_epi16(cb, 1), cb), top);
    }
    store_rgb<FULL>(out, cr, cg, cb, level);
}

template <bool MATH, bool FULL>
void span_loop(const Ppu* p, const MathLanes& ml, const uint16_t* m, const uint16_t* s, uint32_t* out,
               int n, bool keep_main) {
    const __m128i keep = lanes(keep_main);
    const __m128i level = _mm_set1_epi16(int16_t(p->brightness_cache & 15));
    int i = 0;
    for (; i + 8 <= n; i += 8) eight<MATH, FULL>(p, ml, m + i, s + i, keep, level, out + i);
    if (i < n) {
        // The line buffers run on past the span; the row may not.
        uint32_t tail[8];
        eight<MATH, FULL>(p, ml, m + i, s + i, keep, level, tail);
        std::memcpy(out + i, tail, size_t(n - i) * 4);
    }
}

template <bool MATH>
void span_loop(const Ppu* p, const MathLanes& ml, const uint16_t* m, const uint16_t* s, uint32_t* out,
               int n, bool keep_main) {
    if ((p->brightness_cache & 15) == 15) span_loop<MATH, true>(p, ml, m, s, out, n, keep_main);
    else span_loop<MATH, false>(p, ml, m, s, out, n, keep_main);
}

} // namespace

static struct {
    int avx2 = -1; // the processor has AVX2: found on first use
} s_out;

void ppu_output_span(const Ppu* p, const uint16_t* main_entries, const uint16_t* sub_entries,
                     uint32_t* out, int count, bool math, bool keep_main) {
    if (s_out.avx2 < 0) s_out.avx2 = __builtin_cpu_supports("avx2") ? 1 : 0;
    if (s_out.avx2) {
        const int done = ppu_output_span_avx2(p, main_entries, sub_entries, out, count, math, keep_main);
        main_entries += done;
        sub_entries += done;
        out += done;
        count -= done;
        if (count == 0) return;
    }
    const PpuRegs& r = p->regs;
    MathLanes ml;
    if (!math || !(r.cgadsub & 0x3F)) {
        span_loop<false>(p, ml, main_entries, sub_entries, out, count, keep_main);
        return;
    }
    for (int k = 0; k < 6; k++) ml.layer_on[k] = lanes((r.cgadsub >> k) & 1);
    ml.fixed = _mm_set1_epi16(int16_t(r.coldata));
    ml.halve = lanes(r.cgadsub & 0x40);
    ml.subtract = r.cgadsub & 0x80;
    ml.with_sub = r.cgwsel & 2;
    span_loop<true>(p, ml, main_entries, sub_entries, out, count, keep_main);
}
