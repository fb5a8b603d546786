// HD Mode 7: a Mode 7 line drawn again at 2-4 times the resolution into the
// bound HD surface, sampling the plane at sub-pixel positions in double
// precision and composing BG1 with the line's sprites, windows and colour
// math. Every other line is the frame-buffer row enlarged to blocks.
//
// Built with -ffp-contract=off: a fused multiply-add would move the floor of
// a sample that lies on a texel edge, and the picture would then depend on
// the optimisation level.
#include <cmath>
#include <cstring>

#include "ppu/ppu_internal.h"

namespace {

uint32_t* hd_row(const Ppu* p, int surface_row) {
    return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(p->hd_pixels) +
                                       size_t(surface_row) * size_t(p->hd_pitch));
}

void black_rows(const Ppu* p, int line, int f) {
    const size_t n = size_t(p->hd_width) * size_t(f);
    for (int j = 0; j < f; j++) std::memset(hd_row(p, (line - 1) * f + j), 0, n * 4);
}

// Each frame-buffer pixel of the line becomes an f x f block.
void copy_line(const Ppu* p, int line, int f) {
    const uint32_t* src = p->out_pixels + size_t(line - 1) * (p->out_pitch / 4);
    uint32_t* first = hd_row(p, (line - 1) * f);
    const uint32_t w = p->hd_width;
    if (f == 1) {
        std::memcpy(first, src, size_t(w) * 4);
        return;
    }
    for (uint32_t c = 0; c < w; c++)
        for (int k = 0; k < f; k++) first[c * uint32_t(f) + uint32_t(k)] = src[c];
    for (int j = 1; j < f; j++) std::memcpy(hd_row(p, (line - 1) * f + j), first, size_t(w) * size_t(f) * 4);
}

bool plane_covers(const Ppu* p, int k, int line) {
    const PpuPlaneRect& r = p->plane_rect[k];
    return p->plane_pixels[k] && p->plane_stride[k] && r.x0 < r.x1 && r.y0 < r.y1 && r.y0 <= line - 1 &&
           line - 1 < r.y1;
}

// The line can be resampled: a plain Mode 7 BG1 that nothing else rewrites.
bool hd_path_ok(const Ppu* p, int line) {
    const PpuRegs& r = p->regs;
    if (ppu_bg_mode(p) != 7 || (r.inidisp & 0x80)) return false;
    if (r.setini & 0x49) return false; // EXTBG, pseudo-hires, interlace
    if (r.cgwsel & 1) return false;    // direct colour
    if ((r.mosaic & 1) && (r.mosaic & 0xF0)) return false;
    if (p->wide_line_hook || (p->hud_obj_flags & 0x80)) return false;
    for (int k = 0; k < 5; k++)
        if (plane_covers(p, k, line)) return false;
    return true;
}

void mark_spans(uint8_t* mask, const LineSpans& s, uint8_t bit, bool on_covered) {
    for (int i = 0; i < s.count; i++) {
        if (((s.mask >> i) & 1) != (on_covered ? 1 : 0)) continue;
        int a = s.edges[i], z = s.edges[i + 1];
        if (a < -PPU_LINE_ORIGIN) a = -PPU_LINE_ORIGIN;
        if (z > PPU_LINE_WIDTH - PPU_LINE_ORIGIN) z = PPU_LINE_WIDTH - PPU_LINE_ORIGIN;
        for (int x = a; x < z; x++) mask[x + PPU_LINE_ORIGIN] |= bit;
    }
}

// CGADSUB bit of the layer a Mode 7 line entry names: BG1, OBJ palettes
// 4-7, backdrop; OBJ palettes 0-3 take no part.
inline uint8_t math_layer_bit(uint16_t entry) {
    switch ((entry >> 8) & 15) {
    case 0: return 0x01;
    case 4: return 0x10;
    case 5: return 0x20;
    default: return 0;
    }
}

inline bool is_obj_entry(uint16_t entry) {
    const int nib = (entry >> 8) & 15;
    return nib == 4 || nib == 6;
}

// Floor of a finite coordinate; one beyond +-2^31 - 1 is first reduced by
// 1024 (exact in binary), which keeps its texel and its wrap, and it counts
// as outside the plane. Inside the 32-bit range the floor is a truncation
// corrected for negative fractions.
template <bool REDUCE>
inline int64_t coord_floor(double v, bool* outside) {
    if constexpr (REDUCE) {
        if (!(std::fabs(v) <= 2147483647.0)) {
            *outside = true;
            v = std::isfinite(v) ? std::fmod(v, 1024.0) : 0.0;
        }
        int64_t i = int64_t(v);
        return i - (double(i) > v);
    } else {
        (void)outside;
        const int64_t i = int64_t(v);
        return i - (double(i) > v);
    }
}

template <bool REDUCE>
void sample_row(const Ppu* p, const PpuHdM7Params& m, int f, double tx, double ty, int x_first, int x_end,
                uint8_t* texels) {
    double koff[4];
    for (int k = 0; k < f; k++) koff[k] = k / double(f);
    const uint8_t sel = p->regs.m7sel;
    const bool clip = sel & 0x80, blank = !(sel & 0x40);
    const uint16_t* vram = p->vram;
    size_t o = 0;
    // Branch-free: neighbouring samples often change texel, and the reads
    // stay inside VRAM whatever the coordinates.
    for (int x = x_first; x < x_end; x++) {
        for (int k = 0; k < f; k++, o++) {
            const double u = x + koff[k];
            bool outside = false;
            const int64_t ix = coord_floor<REDUCE>(m.x0 + m.dxx * u + tx, &outside);
            const int64_t iy = coord_floor<REDUCE>(m.y0 + m.dyx * u + ty, &outside);
            outside |= uint64_t(ix) > 1023;
            outside |= uint64_t(iy) > 1023;
            const uint32_t px = uint32_t(ix) & 1023, py = uint32_t(iy) & 1023;
            const bool cut = clip && outside;
            const uint32_t tile = cut ? 0u : (vram[(py >> 3) * 128 + (px >> 3)] & 0xFFu);
            const uint8_t t = uint8_t(vram[tile * 64 + (py & 7) * 8 + (px & 7)] >> 8);
            texels[o] = (cut && blank) ? 0 : t;
        }
    }
}

// The line's colour-math settings, read once per line.
struct HdCompose {
    const Ppu* p;
    int q, rr; // cgwsel bits 6-7 (clip to black) and 4-5 (math allowed)
    uint8_t math_bits;
    bool subtract, halve, with_sub, hud;
    const uint8_t* full;
    const uint8_t* half;
};

HdCompose compose_init(const Ppu* p) {
    const PpuRegs& r = p->regs;
    HdCompose c;
    c.p = p;
    c.q = (r.cgwsel >> 6) & 3;
    c.rr = (r.cgwsel >> 4) & 3;
    c.math_bits = r.cgadsub & 0x3F;
    c.subtract = r.cgadsub & 0x80;
    c.halve = r.cgadsub & 0x40;
    c.with_sub = r.cgwsel & 2;
    c.hud = p->hud_region_count != 0;
    c.full = p->brightness_lut + PPU_LUT_FULL;
    c.half = p->brightness_lut + PPU_LUT_HALF;
    return c;
}

inline bool window_rule(int rule, bool inside) {
    return rule == 0 || (rule == 1 && inside) || (rule == 2 && !inside);
}

// Colour math of two BGR555 colours and the brightness table.
inline uint32_t hd_mix(const HdCompose& c, uint16_t mc, uint16_t add, bool math, bool h) {
    int cr = mc & 31, cg = (mc >> 5) & 31, cb = (mc >> 10) & 31;
    if (math) {
        const int ar = add & 31, ag = (add >> 5) & 31, ab = (add >> 10) & 31;
        if (c.subtract) {
            cr = cr > ar ? cr - ar : 0;
            cg = cg > ag ? cg - ag : 0;
            cb = cb > ab ? cb - ab : 0;
        } else {
            cr += ar;
            cg += ag;
            cb += ab;
        }
    }
    const uint8_t* lut = (math && h) ? c.half : c.full;
    return uint32_t(lut[cr]) << 16 | uint32_t(lut[cg]) << 8 | lut[cb];
}

// One sample: texel t at a column with mask bits mk, sprite entry obj and
// HUD pixel hpx.
uint32_t hd_colour(const HdCompose& c, uint8_t mk, uint16_t obj, uint16_t hpx, uint8_t t) {
    const Ppu* p = c.p;
    const bool inside = mk & 0x10;
    const uint16_t bg = t ? uint16_t(0x5000 | t) : PPU_BACKDROP_ENTRY;
    const uint16_t bgm = (mk & 1) ? bg : PPU_BACKDROP_ENTRY;
    const uint16_t bgs = (mk & 2) ? bg : PPU_BACKDROP_ENTRY;
    const uint16_t me = ((mk & 4) && obj > bgm) ? obj : bgm;
    const uint16_t se = ((mk & 8) && obj > bgs) ? obj : bgs;
    uint16_t mc = p->cgram[me & 0xFF];
    if ((hpx & 0x8000) && is_obj_entry(me)) mc = hpx & 0x7FFF;
    if (!window_rule(c.q, inside)) mc = 0;
    const bool math = window_rule(c.rr, inside) && (math_layer_bit(me) & c.math_bits);
    const bool sub_backdrop = c.with_sub && (se & 0xFF) == 0;
    uint16_t add = p->regs.coldata;
    if (c.with_sub && !sub_backdrop) {
        add = p->cgram[se & 0xFF];
        if ((hpx & 0x8000) && is_obj_entry(se)) add = hpx & 0x7FFF;
    }
    return hd_mix(c, mc, add, math, c.halve && !sub_backdrop);
}

// Column classes: a column with no sprite and no HUD pixel depends only on
// the texel and its mask bits 0, 1 and 4 (classes 0-7); the rest are
// composed sample by sample.
constexpr uint8_t CLASS_MIXED = 8;

inline uint8_t plain_class(uint8_t mk) { return uint8_t((mk & 3) | ((mk >> 2) & 4)); }

// The 256 colours of a plain class: hd_colour with no sprite and no HUD
// pixel, its choices made once for the class.
void fill_plain(const HdCompose& c, uint8_t cls, uint32_t* tab) {
    const uint8_t mk = uint8_t((cls & 3) | ((cls & 4) << 2));
    tab[0] = hd_colour(c, mk, PPU_BACKDROP_ENTRY, 0, 0);
    const bool inside = mk & 0x10, on_main = mk & 1, on_sub = mk & 2;
    const bool keep = window_rule(c.q, inside);
    // A texel shows as BG1 (math bit 0) where BG1 is on the main screen,
    // else the backdrop (bit 5) does.
    const bool math = window_rule(c.rr, inside) && ((on_main ? 0x01 : 0x20) & c.math_bits);
    const bool operand_texel = c.with_sub && on_sub;
    const bool h = c.halve && !(c.with_sub && !on_sub);
    const Ppu* p = c.p;
    const uint16_t backdrop = keep ? p->cgram[0] : 0;
    for (int t = 1; t < 256; t++) {
        const uint16_t mc = !keep ? 0 : on_main ? p->cgram[t] : backdrop;
        tab[t] = hd_mix(c, mc, operand_texel ? p->cgram[t] : p->regs.coldata, math, h);
    }
}

// The plain tables of the last lines and what they were made from: CGRAM,
// the brightness tables, the fixed colour and the two colour-math
// registers. Lines of a Mode 7 frame mostly change only the matrix, so
// most lines reuse them. Compared by content, so any number of PPUs can
// share it (main thread only, like all rendering).
struct PlainCache {
    uint16_t cgram[256];
    uint8_t lut[PPU_LUT_HALF + 64];
    uint16_t coldata;
    uint8_t cgwsel, cgadsub;
    bool filled[8];
    uint32_t tab[8][256];
};
PlainCache s_plain;

const uint32_t (*plain_tables(const HdCompose& c, const uint8_t* seen))[256] {
    const Ppu* p = c.p;
    PlainCache& k = s_plain;
    if (std::memcmp(k.cgram, p->cgram, sizeof k.cgram) || std::memcmp(k.lut, p->brightness_lut, sizeof k.lut) ||
        k.coldata != p->regs.coldata || k.cgwsel != p->regs.cgwsel || k.cgadsub != p->regs.cgadsub) {
        std::memcpy(k.cgram, p->cgram, sizeof k.cgram);
        std::memcpy(k.lut, p->brightness_lut, sizeof k.lut);
        k.coldata = p->regs.coldata;
        k.cgwsel = p->regs.cgwsel;
        k.cgadsub = p->regs.cgadsub;
        std::memset(k.filled, 0, sizeof k.filled);
    }
    for (uint8_t cls = 0; cls < 8; cls++)
        if (seen[cls] && !k.filled[cls]) {
            fill_plain(c, cls, k.tab[cls]);
            k.filled[cls] = true;
        }
    return k.tab;
}

// One sub-row's columns from its texels; F is the factor.
template <int F>
void compose_row(const HdCompose& c, const uint8_t* cls_of, const uint8_t* mask, const uint32_t (*plain)[256],
                 const uint8_t* texels, int x_first, int cols, uint32_t* out) {
    const Ppu* p = c.p;
    for (int col = 0; col < cols; col++, texels += F, out += F) {
        const uint8_t cls = cls_of[col];
        if (cls != CLASS_MIXED) {
            const uint32_t* tab = plain[cls];
            for (int k = 0; k < F; k++) out[k] = tab[texels[k]];
            continue;
        }
        const int li = x_first + col + PPU_LINE_ORIGIN;
        const uint16_t obj = p->obj_line[li];
        const uint16_t hpx = c.hud ? p->hud_line[li] : 0;
        // Neighbouring samples often read the same texel.
        uint8_t last_t = texels[0];
        uint32_t last = hd_colour(c, mask[li], obj, hpx, last_t);
        out[0] = last;
        for (int k = 1; k < F; k++) {
            if (texels[k] != last_t) {
                last_t = texels[k];
                last = hd_colour(c, mask[li], obj, hpx, last_t);
            }
            out[k] = last;
        }
    }
}

} // namespace

void ppu_hd_m7_params(const Ppu* p, int line, PpuHdM7Params* out) {
    const PpuRegs& r = p->regs;
    const double cx = ppu_sext13(r.m7x), cy = ppu_sext13(r.m7y);
    const double dh = ppu_m7_clip10(ppu_sext13(r.m7hofs) - ppu_sext13(r.m7x));
    const double dv = ppu_m7_clip10(ppu_sext13(r.m7vofs) - ppu_sext13(r.m7y));
    const double y = (r.m7sel & 2) ? 255 - line : line;
    const double a = r.m7a, b = r.m7b, c = r.m7c, d = r.m7d;
    PpuHdM7Params m;
    m.x0 = cx + (dh * a + (dv + y) * b) / 256;
    m.y0 = cy + (dh * c + (dv + y) * d) / 256;
    m.dxx = a / 256;
    m.dyx = c / 256;
    m.dxy = b / 256;
    m.dyy = d / 256;
    if (r.m7sel & 1) {
        m.x0 += 255 * a / 256;
        m.y0 += 255 * c / 256;
        m.dxx = -m.dxx;
        m.dyx = -m.dyx;
    }
    if (r.m7sel & 2) {
        m.dxy = -m.dxy;
        m.dyy = -m.dyy;
    }
    *out = m;
}

static struct {
    int avx2 = -1; // the processor has AVX2: found on first use
} s_hd;

void ppu_hd_m7_sample_row(const Ppu* p, const PpuHdM7Params& m, int f, int j, int x_first, int x_end,
                          uint8_t* texels) {
    if (s_hd.avx2 < 0) s_hd.avx2 = __builtin_cpu_supports("avx2") ? 1 : 0;
    ppu_hd_m7_sample_row_with(p, m, f, j, x_first, x_end, texels, s_hd.avx2 != 0);
}

void ppu_hd_m7_sample_row_with(const Ppu* p, const PpuHdM7Params& m, int f, int j, int x_first, int x_end,
                               uint8_t* texels, bool vector) {
    const double fd = f;
    const double tx = m.dxy * j / fd, ty = m.dyy * j / fd;
    // The sub-row is a straight line: inside the 32-bit range at both ends
    // means inside it everywhere.
    const double xa = m.x0 + m.dxx * x_first + tx, xb = m.x0 + m.dxx * x_end + tx;
    const double ya = m.y0 + m.dyx * x_first + ty, yb = m.y0 + m.dyx * x_end + ty;
    const double lim = 2147483647.0;
    if (std::fabs(xa) <= lim && std::fabs(xb) <= lim && std::fabs(ya) <= lim && std::fabs(yb) <= lim) {
        if (vector) {
            const int done = ppu_hd_m7_sample_avx2(p, m, f, tx, ty, x_first, x_end, texels);
            x_first += done;
            texels += size_t(done) * size_t(f);
        }
        sample_row<false>(p, m, f, tx, ty, x_first, x_end, texels);
    } else
        sample_row<true>(p, m, f, tx, ty, x_first, x_end, texels);
}

void ppu_render_hd_mode7(Ppu* p, int line) {
    if (!p || !p->hd_pixels || line < 1 || line > int(p->hd_height)) return;
    const int f = int(p->hd_factor);
    if (!p->out_pixels || 256 + 2 * uint32_t(p->ws_extra) != p->hd_width || p->out_pitch < p->hd_width * 4) {
        black_rows(p, line, f);
        return;
    }
    if (f == 1 || !hd_path_ok(p, line)) {
        copy_line(p, line, f);
        return;
    }

    const int e = p->ws_extra;
    const int x_first = -(p->ws_left < e ? p->ws_left : e);
    const int x_end = 256 + (p->ws_right < e ? p->ws_right : e);
    const int cols = x_end - x_first;

    // Column mask: bit 0/1 BG1 on main/sub, bit 2/3 sprites on main/sub,
    // bit 4 inside the colour window.
    uint8_t mask[PPU_LINE_WIDTH];
    std::memset(mask, 0, sizeof mask);
    LineSpans s;
    for (int screen = 0; screen < 2; screen++) {
        const uint8_t layers = ppu_screen_layers(p, screen);
        if (layers & 1) {
            ppu_layer_spans(&s, p, 0, line, screen);
            mark_spans(mask, s, uint8_t(1 << screen), false);
        }
        if (layers & 0x10) {
            ppu_layer_spans(&s, p, 4, line, screen);
            mark_spans(mask, s, uint8_t(4 << screen), false);
        }
    }
    ppu_window_spans(&s, p, 5, line, p->ws_left, p->ws_right);
    mark_spans(mask, s, 0x10, true);

    PpuHdM7Params m;
    ppu_hd_m7_params(p, line, &m);
    const HdCompose c = compose_init(p);

    // Each column's class, and the colour tables of the plain classes the
    // line uses, filled once for all sub-rows (and kept for later lines
    // while their inputs stay the same).
    uint8_t cls_of[PPU_LINE_WIDTH];
    uint8_t seen[9] = {};
    const uint16_t* objs = p->obj_line + x_first + PPU_LINE_ORIGIN;
    const uint16_t* huds = p->hud_line + x_first + PPU_LINE_ORIGIN;
    const uint8_t* marks = mask + x_first + PPU_LINE_ORIGIN;
    const uint16_t hud_bit = c.hud ? 0x8000 : 0;
    for (int col = 0; col < cols; col++) {
        const bool mixed = (objs[col] != PPU_BACKDROP_ENTRY) | ((huds[col] & hud_bit) != 0);
        const uint8_t cls = mixed ? CLASS_MIXED : plain_class(marks[col]);
        cls_of[col] = cls;
        seen[cls] = 1;
    }
    const uint32_t(*plain)[256] = plain_tables(c, seen);

    const size_t row_px = size_t(p->hd_width) * size_t(f);
    const size_t left = size_t(x_first + e) * size_t(f), right = size_t(x_end + e) * size_t(f);
    uint8_t texels[PPU_LINE_WIDTH * 4];
    for (int j = 0; j < f; j++) {
        uint32_t* row = hd_row(p, (line - 1) * f + j);
        // Columns beyond the drawn sides stay black.
        std::memset(row, 0, left * 4);
        std::memset(row + right, 0, (row_px - right) * 4);
        ppu_hd_m7_sample_row(p, m, f, j, x_first, x_end, texels);
        uint32_t* out = row + left;
        if (f == 2) compose_row<2>(c, cls_of, mask, plain, texels, x_first, cols, out);
        else if (f == 3) compose_row<3>(c, cls_of, mask, plain, texels, x_first, cols, out);
        else compose_row<4>(c, cls_of, mask, plain, texels, x_first, cols, out);
    }
}
