// HD Mode 7 sampling eight sub-pixels at a time, for processors with AVX2
// (chosen at run time by ppu_hd_mode7.cpp). Every texel is the one the
// portable loop there reads:
// - in general each lane takes the portable loop's double steps in the same
//   order, without fused multiply-adds;
// - at factors 2 and 4, when the line's values are multiples of 1/256 of
//   moderate size (always so for values from the registers), every one of
//   those double steps is exact, so the coordinates are kept as integers
//   in 1/(256 f) texel units and stepped by addition, which gives the same
//   floors.
#include <immintrin.h>

#include <cmath>
#include <initializer_list>

#include "ppu/ppu_internal.h"

// Only the functions marked so use AVX2.
#define HD_AVX2 __attribute__((target("avx2")))

namespace {

// Lanes: the sample's column offset from the group's first column, and its
// sub-column k / f. A group is the fewest columns whose samples fill whole
// vectors of eight: 4 at f = 2, 8 at f = 3, 2 at f = 4.
struct Lanes {
    __m256d col[6];
    __m256d sub[6];
    int group_cols;
    int pairs; // vectors of eight samples per group
};

HD_AVX2 void lanes_init(Lanes* l, int f) {
    l->group_cols = f == 3 ? 8 : 8 / f;
    l->pairs = l->group_cols * f / 8;
    alignas(32) double col[24], sub[24];
    for (int s = 0; s < l->pairs * 8; s++) {
        col[s] = double(s / f);
        sub[s] = (s % f) / double(f);
    }
    for (int v = 0; v < l->pairs * 2; v++) {
        l->col[v] = _mm256_load_pd(col + 4 * v);
        l->sub[v] = _mm256_load_pd(sub + 4 * v);
    }
}

// floor(o + s * u + t) of four samples; |value| < 2^31 is the caller's
// guarantee, so the floor fits a 32-bit lane exactly.
HD_AVX2 inline __m128i floor4(__m256d o, __m256d s, __m256d u, __m256d t) {
    const __m256d v = _mm256_add_pd(_mm256_add_pd(o, _mm256_mul_pd(s, u)), t);
    return _mm256_cvttpd_epi32(_mm256_floor_pd(v));
}

// v * scale as an integer, when that is exact and |v| <= bound.
bool whole(double v, double scale, double bound, int64_t* out) {
    if (!(std::fabs(v) <= bound)) return false;
    const double s = v * scale; // a power of two: exact
    if (s != std::floor(s)) return false;
    *out = int64_t(s);
    return true;
}

// The fixed-point form of one sub-row: sample o of the row is at
// (start + step * o) / 2^shift on each axis.
struct FixedRow {
    int32_t x, y, dx, dy;
    int shift;
};

// Exactness: x0 and y0 below 2^19 with at most 8 + log2 f fraction bits,
// steps of at most 256 texels per column in 1/256 units, tx and ty on the
// 1/(256 f) grid. Then each product and sum of the double formula is a
// multiple of 1/(256 f) below 2^21 in size, which a double holds exactly,
// and every fixed-point value stays below 2^30.
bool fixed_row(const PpuHdM7Params& m, int f, double tx, double ty, int x_first, int samples, FixedRow* r) {
    if (f != 2 && f != 4) return false;
    const double s = 256.0 * f;
    int64_t x0, y0, dxx, dyx, ox, oy;
    if (!whole(m.x0, s, 524288.0, &x0) || !whole(m.y0, s, 524288.0, &y0) || !whole(m.dxx, 256.0, 256.0, &dxx) ||
        !whole(m.dyx, 256.0, 256.0, &dyx) || !whole(tx, s, 256.0, &ox) || !whole(ty, s, 256.0, &oy))
        return false;
    if (x_first < -PPU_LINE_ORIGIN || samples > PPU_LINE_WIDTH * 4) return false;
    // Sample o sits at u = x_first + o / f, so dxx * u * s = dxx * 256 * (x_first * f + o).
    const int64_t bx = x0 + ox + dxx * x_first * f, by = y0 + oy + dyx * x_first * f;
    const int64_t ex = bx + dxx * samples, ey = by + dyx * samples;
    const int64_t lim = int64_t(1) << 30;
    for (int64_t v : {bx, by, ex, ey})
        if (v <= -lim || v >= lim) return false;
    r->x = int32_t(bx);
    r->y = int32_t(by);
    r->dx = int32_t(dxx);
    r->dy = int32_t(dyx);
    r->shift = f == 2 ? 9 : 10;
    return true;
}

// Packs eight samples' texel coordinates into their code words: map word
// (bits 0-13), place in the tile (14-19), tile 0 forced (20), transparent
// (21).
struct Coder {
    __m256i clip, blank, limit, m1023, m7, cut_bit, blank_bit;

    HD_AVX2 explicit Coder(uint8_t sel) {
        // All ones where an outside sample takes tile 0 / is cleared.
        clip = _mm256_set1_epi32((sel & 0x80) ? -1 : 0);
        blank = _mm256_set1_epi32(((sel & 0x80) && !(sel & 0x40)) ? -1 : 0);
        limit = m1023 = _mm256_set1_epi32(1023);
        m7 = _mm256_set1_epi32(7);
        cut_bit = _mm256_set1_epi32(1 << 20);
        blank_bit = _mm256_set1_epi32(1 << 21);
    }

    HD_AVX2 __m256i code(__m256i ix, __m256i iy) const {
        // Outside 0-1023: above 1023 as unsigned, i.e. max(v, 1023) != 1023.
        const __m256i in_x = _mm256_cmpeq_epi32(_mm256_max_epu32(ix, limit), limit);
        const __m256i in_y = _mm256_cmpeq_epi32(_mm256_max_epu32(iy, limit), limit);
        const __m256i cut = _mm256_andnot_si256(_mm256_and_si256(in_x, in_y), clip);
        const __m256i px = _mm256_and_si256(ix, m1023), py = _mm256_and_si256(iy, m1023);
        const __m256i map =
            _mm256_add_epi32(_mm256_slli_epi32(_mm256_srli_epi32(py, 3), 7), _mm256_srli_epi32(px, 3));
        const __m256i at =
            _mm256_add_epi32(_mm256_slli_epi32(_mm256_and_si256(py, m7), 3), _mm256_and_si256(px, m7));
        const __m256i flags =
            _mm256_and_si256(cut, _mm256_or_si256(cut_bit, _mm256_and_si256(blank, blank_bit)));
        return _mm256_or_si256(_mm256_or_si256(map, _mm256_slli_epi32(at, 14)), flags);
    }
};

} // namespace

HD_AVX2 int ppu_hd_m7_sample_avx2(const Ppu* p, const PpuHdM7Params& m, int f, double tx, double ty, int x_first,
                          int x_end, uint8_t* texels) {
    if (f < 2 || f > 4 || x_end <= x_first) return 0;
    Lanes l;
    lanes_init(&l, f);
    const int groups = (x_end - x_first) / l.group_cols;
    const int total = groups * l.pairs; // vectors of eight samples
    FixedRow fx{};
    const bool fixed = fixed_row(m, f, tx, ty, x_first, total * 8, &fx);
    const Coder coder(p->regs.m7sel);
    const __m256d x0 = _mm256_set1_pd(m.x0), y0 = _mm256_set1_pd(m.y0);
    const __m256d dxx = _mm256_set1_pd(m.dxx), dyx = _mm256_set1_pd(m.dyx);
    const __m256d vtx = _mm256_set1_pd(tx), vty = _mm256_set1_pd(ty);
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    __m256i fxv = _mm256_add_epi32(_mm256_set1_epi32(fx.x), _mm256_mullo_epi32(lane, _mm256_set1_epi32(fx.dx)));
    __m256i fyv = _mm256_add_epi32(_mm256_set1_epi32(fx.y), _mm256_mullo_epi32(lane, _mm256_set1_epi32(fx.dy)));
    const __m256i fdx8 = _mm256_set1_epi32(fx.dx * 8), fdy8 = _mm256_set1_epi32(fx.dy * 8);
    const __m128i fshift = _mm_cvtsi32_si128(fixed ? fx.shift : 0);
    const uint16_t* vram = p->vram;

    // Per chunk: a vector pass writes the code words, then a scalar pass
    // reads VRAM; two passes keep the reads clear of the stores that feed
    // them.
    constexpr int CHUNK = 32;
    alignas(32) uint32_t code[CHUNK * 8];
    uint8_t* out = texels;
    for (int done = 0; done < total;) {
        const int n = total - done < CHUNK ? total - done : CHUNK;
        for (int i = 0; i < n; i++) {
            __m256i ix, iy;
            if (fixed) {
                // Arithmetic shifts: the floor of a negative position too.
                ix = _mm256_sra_epi32(fxv, fshift);
                iy = _mm256_sra_epi32(fyv, fshift);
                fxv = _mm256_add_epi32(fxv, fdx8);
                fyv = _mm256_add_epi32(fyv, fdy8);
            } else {
                const int gv = done + i;
                const int g = gv / l.pairs, v = (gv % l.pairs) * 2;
                const __m256d base = _mm256_set1_pd(double(x_first + g * l.group_cols));
                // u = x + k / f with x whole: the same sum as the portable loop.
                const __m256d ua = _mm256_add_pd(_mm256_add_pd(base, l.col[v]), l.sub[v]);
                const __m256d ub = _mm256_add_pd(_mm256_add_pd(base, l.col[v + 1]), l.sub[v + 1]);
                ix = _mm256_set_m128i(floor4(x0, dxx, ub, vtx), floor4(x0, dxx, ua, vtx));
                iy = _mm256_set_m128i(floor4(y0, dyx, ub, vty), floor4(y0, dyx, ua, vty));
            }
            _mm256_store_si256(reinterpret_cast<__m256i*>(code + 8 * i), coder.code(ix, iy));
        }
        for (int i = 0; i < n * 8; i++) {
            const uint32_t w = code[i];
            uint32_t tile = vram[w & 0x3FFF] & 0xFFu;
            tile = (w & (1u << 20)) ? 0 : tile;
            const uint32_t t = vram[tile * 64 + ((w >> 14) & 63)] >> 8;
            out[i] = (w & (1u << 21)) ? 0 : uint8_t(t);
        }
        out += n * 8;
        done += n;
    }
    return groups * l.group_cols;
}
