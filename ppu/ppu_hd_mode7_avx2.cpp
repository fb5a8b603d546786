// HD Mode 7 sampling eight sub-pixels at a time, for processors with AVX2
// (chosen at run time by ppu_hd_mode7.cpp). Each lane takes the same steps
// as the portable loop there, in the same order and without fused
// multiply-adds, so every texel is the one that loop reads.
#include <immintrin.h>

#include "ppu/ppu_internal.h"

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

namespace {

// Lanes: the sample's column offset from the group's first column, and its
// sub-column k / f. A group is the fewest columns whose samples fill whole
// vectors of eight: 4 at f = 2, 8 at f = 3, 2 at f = 4.
struct Lanes {
    __m256d col[6];
    __m256d sub[6];
    int groups_cols;
    int vectors; // of four doubles
};

void lanes_init(Lanes* l, int f) {
    l->groups_cols = f == 3 ? 8 : 8 / f;
    l->vectors = l->groups_cols * f / 4;
    alignas(32) double col[24], sub[24];
    for (int s = 0; s < l->vectors * 4; s++) {
        col[s] = double(s / f);
        sub[s] = (s % f) / double(f);
    }
    for (int v = 0; v < l->vectors; v++) {
        l->col[v] = _mm256_load_pd(col + 4 * v);
        l->sub[v] = _mm256_load_pd(sub + 4 * v);
    }
}

// floor(o + s * u + t) of four samples; |value| < 2^31 is the caller's
// guarantee, so the floor fits a 32-bit lane exactly.
inline __m128i floor4(__m256d o, __m256d s, __m256d u, __m256d t) {
    const __m256d v = _mm256_add_pd(_mm256_add_pd(o, _mm256_mul_pd(s, u)), t);
    return _mm256_cvttpd_epi32(_mm256_floor_pd(v));
}

} // namespace

int ppu_hd_m7_sample_avx2(const Ppu* p, const PpuHdM7Params& m, int f, double tx, double ty, int x_first,
                          int x_end, uint8_t* texels) {
    if (f < 2 || f > 4) return 0;
    Lanes l;
    lanes_init(&l, f);
    const int groups = (x_end - x_first) / l.groups_cols;
    const __m256d x0 = _mm256_set1_pd(m.x0), y0 = _mm256_set1_pd(m.y0);
    const __m256d dxx = _mm256_set1_pd(m.dxx), dyx = _mm256_set1_pd(m.dyx);
    const __m256d vtx = _mm256_set1_pd(tx), vty = _mm256_set1_pd(ty);
    const uint8_t sel = p->regs.m7sel;
    // Lanes of all ones where an outside sample takes tile 0 / is cleared.
    const __m256i clip = _mm256_set1_epi32((sel & 0x80) ? -1 : 0);
    const __m256i blank = _mm256_set1_epi32(((sel & 0x80) && !(sel & 0x40)) ? -1 : 0);
    const __m256i limit = _mm256_set1_epi32(1023);
    const __m256i m1023 = _mm256_set1_epi32(1023), m7 = _mm256_set1_epi32(7), mff = _mm256_set1_epi32(0xFF);
    const uint16_t* vram = p->vram;
    uint8_t* out = texels;
    for (int g = 0; g < groups; g++) {
        const __m256d base = _mm256_set1_pd(double(x_first + g * l.groups_cols));
        for (int v = 0; v < l.vectors; v += 2) {
            // u = x + k / f with x whole: the same sum as the portable loop.
            const __m256d ua = _mm256_add_pd(_mm256_add_pd(base, l.col[v]), l.sub[v]);
            const __m256d ub = _mm256_add_pd(_mm256_add_pd(base, l.col[v + 1]), l.sub[v + 1]);
            const __m256i ix = _mm256_set_m128i(floor4(x0, dxx, ub, vtx), floor4(x0, dxx, ua, vtx));
            const __m256i iy = _mm256_set_m128i(floor4(y0, dyx, ub, vty), floor4(y0, dyx, ua, vty));
            // Outside 0-1023: above 1023 as unsigned, i.e. max(u, 1023) != 1023.
            const __m256i out_x = _mm256_xor_si256(_mm256_cmpeq_epi32(_mm256_max_epu32(ix, limit), limit),
                                                   _mm256_set1_epi32(-1));
            const __m256i out_y = _mm256_xor_si256(_mm256_cmpeq_epi32(_mm256_max_epu32(iy, limit), limit),
                                                   _mm256_set1_epi32(-1));
            const __m256i cut = _mm256_and_si256(clip, _mm256_or_si256(out_x, out_y));
            const __m256i px = _mm256_and_si256(ix, m1023), py = _mm256_and_si256(iy, m1023);
            // Map word (py / 8) * 128 + px / 8, and the texel's place in
            // its tile with the two masks above it; the reads are scalar
            // (cheaper than gathers here).
            const __m256i map = _mm256_add_epi32(_mm256_slli_epi32(_mm256_srli_epi32(py, 3), 7),
                                                 _mm256_srli_epi32(px, 3));
            const __m256i at = _mm256_add_epi32(_mm256_slli_epi32(_mm256_and_si256(py, m7), 3),
                                                _mm256_and_si256(px, m7));
            const __m256i keep_tile = _mm256_andnot_si256(cut, mff);
            const __m256i keep_texel = _mm256_andnot_si256(_mm256_and_si256(cut, blank), mff);
            const __m256i word = _mm256_or_si256(
                at, _mm256_or_si256(_mm256_slli_epi32(keep_tile, 8), _mm256_slli_epi32(keep_texel, 16)));
            alignas(32) uint32_t maps[8], words8[8];
            _mm256_store_si256(reinterpret_cast<__m256i*>(maps), map);
            _mm256_store_si256(reinterpret_cast<__m256i*>(words8), word);
            for (int i = 0; i < 8; i++) {
                const uint32_t w = words8[i];
                const uint32_t tile = vram[maps[i]] & (w >> 8) & 0xFF;
                out[i] = uint8_t((vram[tile * 64 + (w & 63)] >> 8) & (w >> 16));
            }
            out += 8;
        }
    }
    return groups * l.groups_cols;
}

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
