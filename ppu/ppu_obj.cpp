// Sprites of one line: evaluation from OAM (at most 32 sprites), drawing of
// their 8-pixel tiles (at most 34) into obj_line, the range-over and
// time-over flags, and the HUD-region keys.
#include <emmintrin.h>

#include <cstdlib>

#include "ppu/ppu_bg_internal.h"
#include "core/util/env_switch.h"

static struct {
    int edge_clip = -1; // ORVIK_WS_OBJ_EDGE_CLIP: on unless it begins with '0'
} s_obj;

static bool edge_clip_on() {
    return ppu_env_ws_obj_edge_clip(&s_obj.edge_clip);
}

static inline bool in_set(const uint8_t* set, int i) { return (set[i >> 3] >> (i & 7)) & 1; }

namespace {
struct ObjInfo {
    int x;      // after the 9-bit wrap
    int y;
    int size;
    bool hud;
};
} // namespace

// The widescreen and HUD settings the sprite rules read. In the plain case
// (no extra columns, no sprite sets, no HUD sprites or regions, no OBJ
// plane) they are all zero, and the plain build of the sprite line leaves
// their rules out.
namespace {
struct ObjWide {
    int ws_left, ws_right;
    bool set_a_on, set_b_on;
    int hud_obj_line;
};
} // namespace

template <bool PLAIN>
static inline ObjWide obj_wide(const Ppu* p) {
    if constexpr (PLAIN) return ObjWide{0, 0, false, false, 0};
    return ObjWide{p->ws_left, p->ws_right, p->obj_set_a_on != 0, p->obj_set_b_on != 0, p->hud_obj_line};
}

static bool obj_plain(const Ppu* p) {
    return !p->ws_left && !p->ws_right && !p->obj_set_a_on && !p->obj_set_b_on && !p->hud_obj_line &&
           !p->hud_region_count && !p->plane_pixels[4];
}

static inline ObjInfo obj_info(const Ppu* p, const ObjWide& wide, int i) {
    const uint16_t w0 = p->oam_low[2 * i];
    const uint8_t hi = uint8_t(p->oam_high[i >> 2] >> (2 * (i & 3)));
    ObjInfo o;
    o.y = w0 >> 8;
    o.size = ppu_obj_size(p->regs.obsel, (hi >> 1) & 1);
    o.x = (w0 & 0xFF) | ((hi & 1) << 8);
    if (o.x > 255 + wide.ws_right || (o.x > 255 && wide.set_b_on && !in_set(p->obj_set_b, i)))
        o.x -= 512;
    const bool in_a = p->obj_range_a_count && i >= p->obj_range_a_first &&
                      i < p->obj_range_a_first + p->obj_range_a_count;
    const bool in_b = p->obj_range_b_count && i >= p->obj_range_b_first &&
                      i < p->obj_range_b_first + p->obj_range_b_count;
    o.hud = wide.hud_obj_line && (o.y >= 0xE0 || o.y < wide.hud_obj_line) && (in_a || in_b);
    return o;
}

// Per-sprite size bits of four sprites (one OAM high-table byte) spread to
// bytes: byte j is all ones when sprite j of the four is large.
namespace {
struct SizeSpread {
    uint32_t large[256];
    constexpr SizeSpread() : large() {
        for (int b = 0; b < 256; b++)
            for (int j = 0; j < 4; j++)
                if ((b >> (2 * j + 1)) & 1) large[b] |= 0xFFu << (8 * j);
    }
};
} // namespace
static constexpr SizeSpread k_size_spread{};

// Which sprites cross picture line `line`: bit i of cross[i >> 6] for
// sprite i. Sixteen sprites at a time: the row within the sprite,
// (line - 1 - Y) & 255, against its height (halved with OBJ interlace).
static void obj_cross_line(const Ppu* p, int line, uint64_t cross[2]) {
    const int shift = (p->regs.setini & 2) ? 1 : 0;
    const __m128i small = _mm_set1_epi8(int8_t(ppu_obj_size(p->regs.obsel, 0) >> shift));
    const __m128i large = _mm_set1_epi8(int8_t(ppu_obj_size(p->regs.obsel, 1) >> shift));
    const __m128i y_line = _mm_set1_epi8(int8_t(line - 1));
    const __m128i* oam = reinterpret_cast<const __m128i*>(p->oam_low);
    // Four sprites per 16 bytes (X, Y, tile, attribute): byte 1 of each
    // 32-bit lane is Y.
    auto y_of = [oam](int k) { return _mm_srli_epi32(_mm_slli_epi32(_mm_loadu_si128(oam + k), 16), 24); };
    cross[0] = cross[1] = 0;
    for (int g = 0; g < 8; g++) {
        const __m128i y = _mm_packus_epi16(_mm_packs_epi32(y_of(4 * g), y_of(4 * g + 1)),
                                           _mm_packs_epi32(y_of(4 * g + 2), y_of(4 * g + 3)));
        const uint8_t* hi = p->oam_high + 4 * g;
        const __m128i big = _mm_setr_epi32(int(k_size_spread.large[hi[0]]), int(k_size_spread.large[hi[1]]),
                                           int(k_size_spread.large[hi[2]]), int(k_size_spread.large[hi[3]]));
        const __m128i height = _mm_or_si128(_mm_and_si128(big, large), _mm_andnot_si128(big, small));
        const __m128i row = _mm_sub_epi8(y_line, y);
        // row < height exactly when height - row does not saturate to 0.
        const __m128i misses = _mm_cmpeq_epi8(_mm_subs_epu8(height, row), _mm_setzero_si128());
        const uint64_t hits = uint64_t(~_mm_movemask_epi8(misses) & 0xFFFF);
        cross[g >> 2] |= hits << (16 * (g & 3));
    }
}

template <bool PLAIN>
static int obj_line(Ppu* p, int line) {
    const ObjWide wide = obj_wide<PLAIN>(p);
    const bool no_limits = p->output_flags & 8;
    const bool interlace = p->regs.setini & 2;
    const bool full_anchor = p->hud_obj_flags & 0x80;
    const int first = (p->regs.oamaddh & 0x80) ? (p->regs.oamaddl >> 1) : 0;

    int list[128];
    ObjInfo info[128]; // of the listed sprites, for the drawing pass
    int listed = 0;
    uint64_t cross[2];
    obj_cross_line(p, line, cross);
    // Visit the crossing sprites from `first` upwards, wrapping at 128: the
    // bits at and above `first`, then those below it.
    const uint64_t from_first[2] = {first < 64 ? ~0ull << first : 0,
                                    first < 64 ? ~0ull : ~0ull << (first - 64)};
    const uint64_t order[4] = {cross[0] & from_first[0], cross[1] & from_first[1],
                               cross[0] & ~from_first[0], cross[1] & ~from_first[1]};
    bool full = false;
    for (int w = 0; w < 4 && !full; w++) {
        for (uint64_t bits = order[w]; bits && !full; bits &= bits - 1) {
            const int i = (w & 1) * 64 + __builtin_ctzll(bits);
            const ObjInfo o = obj_info(p, wide, i);
            const int left = (o.hud && full_anchor) ? ppu_ws_extra(p) : wide.ws_left;
            int x = o.x;
            if (x < 0 && wide.set_a_on && x + o.size <= 0 && x + o.size > -left &&
                !in_set(p->obj_set_a, i) && p->obj_track_stable[i] == 0)
                continue;
            if (o.hud && x >= 0 && x < p->hud_obj_left_x) x -= full_anchor ? ppu_ws_extra(p) : wide.ws_left;
            if (x + o.size <= -left) continue;
            if (listed == 32 && !no_limits) {
                p->range_over = 1;
                full = true;
                break;
            }
            info[listed] = o;
            list[listed++] = i;
        }
    }

    const uint32_t name_base = uint32_t(p->regs.obsel & 7) << 13;
    const uint32_t name_gap = uint32_t(((p->regs.obsel >> 3) & 3) + 1) << 12;
    const bool plane = !PLAIN && p->plane_pixels[4] && p->plane_stride[4] && p->plane_rect[4].obj_count &&
                       p->plane_rect[4].x0 < p->plane_rect[4].x1 &&
                       p->plane_rect[4].y0 <= line - 1 && line - 1 < p->plane_rect[4].y1;
    const bool hud_keys = !PLAIN && p->hud_region_count != 0;
    const bool clip = edge_clip_on();
    int tiles = 0;

    for (int n = listed - 1; n >= 0; n--) {
        const int i = list[n];
        const ObjInfo& o = info[n];
        const uint16_t w1 = p->oam_low[2 * i + 1];
        const uint8_t attr = uint8_t(w1 >> 8);
        const int left = (o.hud && full_anchor) ? ppu_ws_extra(p) : wide.ws_left;
        const int right = (o.hud && full_anchor) ? ppu_ws_extra(p) : wide.ws_right;
        int x = o.x;
        if (o.hud && x >= 0) {
            if (x < p->hud_obj_left_x) x -= full_anchor ? ppu_ws_extra(p) : wide.ws_left;
            else if (x >= p->hud_obj_right_x && x <= 255) x += full_anchor ? ppu_ws_extra(p) : wide.ws_right;
        }
        int r = (line - 1 - o.y) & 255;
        if (interlace) r = 2 * r + (1 - p->field);
        if (attr & 0x80) r = o.size - 1 - r;
        const int pal = (attr >> 1) & 7;
        const uint16_t key = uint16_t(((attr >> 4) & 3) << 6) + (pal >= 4 ? 0x24 : 0x26);
        const uint16_t entry_base = uint16_t(key << 8 | (128 + 16 * pal));
        const uint32_t base = name_base + ((attr & 1) ? name_gap : 0);
        const uint8_t tile = uint8_t(w1);
        const bool clipped = clip && wide.set_a_on && !in_set(p->obj_set_a, i) &&
                             p->obj_track_stable[i] == 0;
        const bool to_plane = plane && i >= p->plane_rect[4].obj_first &&
                              i < p->plane_rect[4].obj_first + p->plane_rect[4].obj_count;
        const uint64_t rank = uint64_t((i - first) & 127) << 32;

        // The tiles on the line: those wholly left of the left limit are
        // passed over uncounted, and the sprite ends at the first tile that
        // starts right of the right limit.
        const int skip = -left - 8 - x;
        const int off_first = skip < 0 ? 0 : (skip / 8 + 1) * 8;
        const int reach = 255 + right - x;
        int off_end = reach < 0 ? 0 : (reach / 8 + 1) * 8;
        if (off_end > o.size) off_end = o.size;
        if (off_end > off_first && !no_limits && tiles + (off_end - off_first) / 8 > 34) {
            // The 35th tile is not drawn, nor anything after it on the line.
            p->time_over = 1;
            off_end = off_first + 8 * (34 - tiles);
            tiles = -1;
        }
        const int ty = r >> 3;
        const uint32_t row_addr = base + uint32_t(((tile >> 4) + ty) & 15) * 256 + uint32_t(r & 7);
        const bool hflip = attr & 0x40;
        // Character column of the tile at offset `off` (mirrored with hflip).
        auto chr_addr = [&](int off) {
            const int col = hflip ? o.size - 8 - off : off;
            return (row_addr + uint32_t(((tile & 15) + (col >> 3)) & 15) * 16) & 0x7FFF;
        };
        if (!to_plane && !clipped && !hud_keys && x + off_first >= -PPU_LINE_ORIGIN &&
            x + off_end <= PPU_LINE_WIDTH - PPU_LINE_ORIGIN) {
            // Plain sprite inside the line buffer: eight entries at once, the
            // opaque pixels replacing what is there.
            const __m128i zero = _mm_setzero_si128();
            const __m128i ev = _mm_set1_epi16(int16_t(entry_base));
            for (int off = off_first; off < off_end; off += 8) {
                const uint64_t px = ppu_bg_row_pixels(p->vram, chr_addr(off), 4, hflip);
                if (!px) continue;
                __m128i* d = reinterpret_cast<__m128i*>(p->obj_line + x + off + PPU_LINE_ORIGIN);
                const __m128i pix = _mm_unpacklo_epi8(_mm_cvtsi64_si128(int64_t(px)), zero);
                const __m128i clear = _mm_cmpeq_epi16(pix, zero);
                const __m128i cur = _mm_loadu_si128(d);
                _mm_storeu_si128(d, _mm_or_si128(_mm_and_si128(clear, cur),
                                                 _mm_andnot_si128(clear, _mm_or_si128(pix, ev))));
            }
        } else {
            for (int off = off_first; off < off_end; off += 8) {
                const uint64_t px = ppu_bg_row_pixels(p->vram, chr_addr(off), 4, hflip);
                if (!px) continue;
                const int tx0 = x + off;
                for (int c = 0; c < 8; c++) {
                    const uint32_t v = uint32_t(px >> (8 * c)) & 15;
                    const int xx = tx0 + c;
                    if (!v || xx < -PPU_LINE_ORIGIN || xx >= PPU_LINE_WIDTH - PPU_LINE_ORIGIN) continue;
                    if (clipped && xx < 0) continue;
                    const uint16_t e = uint16_t(entry_base | v);
                    bool to_line = true;
                    if (to_plane && xx >= p->plane_rect[4].x0 && xx < p->plane_rect[4].x1) {
                        p->plane_line[4][xx + PPU_LINE_ORIGIN] = e;
                        to_line = !(p->plane_rect[4].flags & 1);
                    }
                    if (!to_line) continue;
                    p->obj_line[xx + PPU_LINE_ORIGIN] = e;
                    if (hud_keys) p->hud_key[xx + PPU_LINE_ORIGIN] = rank;
                }
            }
        }
        if (tiles < 0) return 34;
        if (off_end > off_first) tiles += (off_end - off_first) / 8;
    }
    return tiles;
}

int ppu_obj_line(Ppu* p, int line) {
    return obj_plain(p) ? obj_line<true>(p, line) : obj_line<false>(p, line);
}
