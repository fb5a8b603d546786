// Line composition: each screen's layers drawn into a line buffer keyed by
// priority, window span lists, and the colour-math and brightness stage
// that writes the output row.
#include <emmintrin.h>

#include <cstring>

#include "ppu/ppu_internal.h"

// Builds one output row from 16-bit line entries, whose high byte is a priority key that also
// names the layer and whose low byte is a CGRAM index. ppu_output_line drives the work: it clears
// and composes the main line, does the same for the sub screen when colour math needs it, then
// converts entries to pixels span by span. LineSpans carries the clipping, with a mask bit for
// each span a window covers. Since priority sits in the high bits, merging two entries is a plain
// unsigned comparison. Sprites must already be in obj_line before a line is composed.
void ppu_clear_line(const Ppu* p, uint16_t* buf, uint16_t entry) {
    const int e = ppu_ws_extra(p);
    const int from = (PPU_LINE_ORIGIN - e) & ~3;
    // Adding 3 before masking rounds the end, e + 528, up to a multiple of four: e = 0 gives 528,
    // e = 5 gives 536. Up to three entries past the visible end may be written.
    const int to = (e + 531) & ~3;
    // Eight entries per store; the range is a whole number of fours.
    const __m128i eight = _mm_set1_epi16(int16_t(entry));
    int i = from;
    for (; i + 32 <= to; i += 32) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(buf + i), eight);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(buf + i + 8), eight);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(buf + i + 16), eight);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(buf + i + 24), eight);
    }
    for (; i + 8 <= to; i += 8) _mm_storeu_si128(reinterpret_cast<__m128i*>(buf + i), eight);
    // At this point either nothing or exactly four entries remain, so one 8-byte store finishes
    // the range.
    if (i < to) _mm_storel_epi64(reinterpret_cast<__m128i*>(buf + i), eight);
}

// Bands are half-open, and one whose start is not below its end, such as 0,0, matches no line.
bool ppu_ws_in_band(const uint16_t band[2], int line) {
    return band[0] < band[1] && line >= band[0] && line < band[1];
}

bool ppu_bg_native_only(const Ppu* p, int layer, int line, bool bg3_rule) {
    const uint8_t bit = uint8_t(1 << layer);
    // A zero ws_bg_mask restricts nothing; once any bit is set, layers without theirs stay at 256
    // columns.
    if (p->ws_bg_mask && !(p->ws_bg_mask & bit)) return true;
    if ((p->ws_bg_native_mask | p->ws_bg_mirror_mask | p->ws_bg_wrap_mask) & bit) return true;
    if (ppu_ws_in_band(p->ws_rows_native[layer], line) || ppu_ws_in_band(p->ws_rows_wrap[layer], line) ||
        ppu_ws_in_band(p->ws_rows_stretch[layer], line))
        return true;
    // With the rule on, layer 2 is wide only from bg3_wide_line downwards, and a value of 0 keeps
    // it native on every line.
    if (bg3_rule && layer == 2 && (p->bg3_wide_line == 0 || line < p->bg3_wide_line)) return true;
    return false;
}

// Clearing the whole struct also leaves the span uncovered and its offset 0.
static void one_span(LineSpans* s, int x0, int x1) {
    std::memset(s, 0, sizeof *s);
    s->edges[0] = int16_t(x0);
    s->edges[1] = int16_t(x1);
    s->count = 1;
}

void ppu_layer_extent(LineSpans* s, const Ppu* p, int layer, int line) {
    if (layer < 4 && ppu_bg_native_only(p, layer, line)) one_span(s, 0, 256);
    else one_span(s, -int(p->ws_left), 256 + p->ws_right);
}

// Cuts the target's extent at the window ends and sets a mask bit for each covered span. For BG
// targets the extent comes from ppu_layer_extent, so left and right then serve only the stretching
// below.
void ppu_window_spans(LineSpans* s, const Ppu* p, int target, int line, int left, int right) {
    bool raw = false;
    if (target < 4) {
        ppu_layer_extent(s, p, target, line);
        raw = ppu_bg_native_only(p, target, line);
    } else {
        one_span(s, -left, 256 + right);
    }
    const int lo = s->edges[0], hi = s->edges[1]; // extent [lo, hi)
    const uint32_t sel = ppu_window_select(p, target);
    if (!(sel & 0xA)) return; // neither window enabled: the extent, uncovered
    const uint32_t logic = ppu_window_logic(p, target);

    int wl[2], wr[2];
    bool enabled[2], invert[2];
    for (int w = 0; w < 2; w++) {
        // Each window has two bits in sel, invert below enable, which is why 0xA above tests both
        // enables.
        enabled[w] = (sel >> (2 * w + 1)) & 1;
        invert[w] = (sel >> (2 * w)) & 1;
        wl[w] = p->regs.wh[2 * w];
        wr[w] = p->regs.wh[2 * w + 1];
        if (!raw && (lo < 0 || hi > 256)) {
            // A window touching the native border also covers the extra
            // columns on that side.
            if (wl[w] == 0) wl[w] = lo;
            if (wr[w] == 255) wr[w] = hi - 1;
        }
        // An empty window (left end beyond right) must be excluded, because widening could make it
        // real: 10..5 stretched by 40 each way would become -30..45.
        if (((p->ws_window_stretch_mask >> target) & 1) && ((p->ws_window_stretch_which >> w) & 1) &&
            wl[w] <= wr[w]) {
            wl[w] = wl[w] - left < lo ? lo : wl[w] - left;
            wr[w] = wr[w] + right > hi - 1 ? hi - 1 : wr[w] + right;
        }
    }

    // Edges: the extent's ends plus every enabled window's ends inside it.
    int edges[6];
    int n = 0;
    edges[n++] = lo;
    for (int w = 0; w < 2; w++) {
        if (!enabled[w] || wl[w] > wr[w]) continue;
        // Window ends are inclusive, so the right one becomes an exclusive edge by adding 1.
        const int cand[2] = {wl[w], wr[w] + 1};
        for (int c : cand) {
            if (c <= lo || c >= hi) continue;
            int k = n;
            bool dup = false;
            // A repeated edge would create a span of zero width.
            for (int j = 1; j < n; j++) dup |= edges[j] == c;
            if (dup) continue;
            // Insertion sort; stopping at k = 1 keeps lo in the first slot.
            while (k > 1 && edges[k - 1] > c) {
                edges[k] = edges[k - 1];
                k--;
            }
            edges[k] = c;
            n++;
        }
    }
    edges[n] = hi;
    s->count = uint8_t(n);
    for (int i = 0; i <= n; i++) s->edges[i] = int16_t(edges[i]);

    uint8_t cover[2] = {0, 0};
    for (int w = 0; w < 2; w++) {
        if (!enabled[w]) continue;
        for (int i = 0; i < n; i++) {
            // Testing the span's first column is enough, since every window end inside the extent
            // is an edge and coverage cannot change within a span.
            const int x = edges[i];
            // An empty window covers no span, or all of them when inverted.
            bool in = wl[w] <= wr[w] && x >= wl[w] && x <= wr[w];
            if (in != invert[w]) cover[w] |= uint8_t(1 << i);
        }
    }
    uint8_t m = 0;
    if (enabled[0] && enabled[1]) {
        // Example: windows 20..99 and 60..255 over 0 to 256 give edges 0, 20, 60, 100, 256 and
        // covers 0110 and 1100. OR yields 1110, AND 0100, XOR 1010 and XNOR 0101.
        switch (logic) {
        case 0: m = cover[0] | cover[1]; break;
        case 1: m = cover[0] & cover[1]; break;
        case 2: m = cover[0] ^ cover[1]; break;
        default: m = uint8_t(~(cover[0] ^ cover[1])); break;
        }
    } else if (enabled[0]) {
        m = cover[0];
    } else if (enabled[1]) {
        m = cover[1];
    }
    // Drops the bits above the last span, which the complement in the XNOR case sets.
    s->mask = uint8_t(m & ((1u << n) - 1));
}

// Cuts the span that strictly contains x; both halves keep its offset and window state. An x on an
// edge or outside the list changes nothing, nor does a call when seven spans exist.
void span_list_split(LineSpans* s, int x) {
    if (s->count >= 7) return;
    int i = -1;
    for (int k = 0; k < s->count; k++)
        if (s->edges[k] < x && x < s->edges[k + 1]) i = k;
    if (i < 0) return;
    // Moves from the top down so that no edge is overwritten before it is copied.
    for (int k = s->count + 1; k > i + 1; k--) s->edges[k] = s->edges[k - 1];
    for (int k = s->count; k > i + 1; k--) s->offsets[k] = s->offsets[k - 1];
    s->edges[i + 1] = int16_t(x);
    s->offsets[i + 1] = s->offsets[i];
    // Bit i ends up in both halves. Splitting span 0 of mask 101 gives low = 1 and high = 101, so
    // the result is 1011.
    const uint8_t low = uint8_t(s->mask & ((1u << (i + 1)) - 1));
    const uint8_t high = uint8_t(s->mask >> i); // bit i and above, moved up by one
    s->mask = uint8_t(low | (high << (i + 1)));
    s->count++;
}

void ppu_layer_spans(LineSpans* s, const Ppu* p, int layer, int line, int screen) {
    if (ppu_screen_windows(p, screen) & (1 << layer))
        ppu_window_spans(s, p, layer, line, p->ws_left, p->ws_right);
    else
        ppu_layer_extent(s, p, layer, line);
}

// A nonzero copy overwrites dst with obj_line, empty entries included, so it is valid only before
// other layers are drawn. Otherwise the greater entry wins.
void ppu_obj_merge(Ppu* p, int line, int screen, int copy) {
    LineSpans s;
    if (ppu_screen_windows(p, screen) & 0x10)
        ppu_window_spans(&s, p, 4, line, p->ws_left, p->ws_right);
    else
        one_span(&s, -int(p->ws_left), 256 + p->ws_right);
    // obj_line() can move HUD sprites out by the full ppu_ws_extra under the same 0x80 flag, so
    // the span has to reach that far or they would be cut at ws_left and ws_right. Several spans
    // mean window edges, which are kept.
    if ((p->hud_obj_flags & 0x80) && p->hud_obj_line && (line >= 224 || line < p->hud_obj_line) &&
        (p->obj_range_a_count || p->obj_range_b_count) && s.count == 1 && p->ws_extra) {
        s.edges[0] = int16_t(-ppu_ws_extra(p));
        s.edges[1] = int16_t(256 + ppu_ws_extra(p));
    }
    uint16_t* dst = screen ? p->sub_line : p->main_line;
    for (int i = 0; i < s.count; i++) {
        if (s.mask & (1 << i)) continue;
        const int a = s.edges[i] + PPU_LINE_ORIGIN, b = s.edges[i + 1] + PPU_LINE_ORIGIN;
        if (copy) {
            std::memcpy(dst + a, p->obj_line + a, size_t(b - a) * 2);
        } else {
            for (int x = a; x < b; x++)
                if (p->obj_line[x] > dst[x]) dst[x] = p->obj_line[x];
        }
    }
}

static bool plane_active(const Ppu* p, int k, int line) {
    const PpuPlaneRect& r = p->plane_rect[k];
    return p->plane_pixels[k] && p->plane_stride[k] && r.x0 < r.x1 && r.y0 < r.y1 &&
           r.y0 <= line - 1 && line - 1 < r.y1;
}

void ppu_plane_write_line(Ppu* p, int k, int line) {
    if (!plane_active(p, k, line)) return;
    const PpuPlaneRect& r = p->plane_rect[k];
    const int w = int(p->plane_stride[k] / 4);
    // Centres the 256 native columns in a wider plane: w = 352 gives c = 48, so column -48 lands
    // on pixel 0.
    const int c = w > 256 ? (w - 256) / 2 : 0;
    const int from = r.x0 > -c ? r.x0 : -c;
    const int to = r.x1 < w - c ? r.x1 : w - c;
    // An out-of-range span leaves the whole row unwritten instead of being clipped.
    if (from >= to || from < -PPU_LINE_ORIGIN || to > 528) return;
    uint32_t* row = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(p->plane_pixels[k]) +
                                                size_t(line - 1) * p->plane_stride[k]);
    const uint8_t* full = p->brightness_lut + PPU_LUT_FULL;
    for (int x = from; x < to; x++) {
        const uint16_t e = p->plane_line[k][x + PPU_LINE_ORIGIN];
        const uint8_t idx = uint8_t(e);
        // Transparent pixels are stored as 0, alpha included, which also erases what the row held
        // before.
        if (!idx) {
            row[x + c] = 0;
            continue;
        }
        const uint16_t col = p->cgram[idx];
        row[x + c] = 0xFF000000u | uint32_t(full[col & 31]) << 16 | uint32_t(full[(col >> 5) & 31]) << 8 |
                     full[(col >> 10) & 31];
    }
}

using BgFn = void (*)(Ppu*, uint16_t*, int, int, int, uint16_t, uint16_t, int);

// Draws one BG layer, through its extension plane when that is active.
static void draw_layer(Ppu* p, uint16_t* dst, int line, int screen, int layer, BgFn fn,
                       uint16_t hi, uint16_t lo, int mosaic) {
    if (!plane_active(p, layer, line)) {
        fn(p, dst, line, screen, layer, hi, lo, mosaic);
        return;
    }
    uint16_t* scratch = p->plane_line[layer];
    // The layer is drawn alone on zeros, so that undrawn entries have index 0 and lose every
    // comparison in the merge.
    std::memset(scratch, 0, sizeof p->plane_line[layer]);
    fn(p, scratch, line, screen, layer, hi, lo, mosaic);
    // Both screens use the same scratch line, but only the main screen's result goes to the plane.
    if (screen == 0) ppu_plane_write_line(p, layer, line);
    const PpuPlaneRect& r = p->plane_rect[layer];
    const int e = ppu_ws_extra(p);
    for (int x = -e; x < 256 + e; x++) {
        // With flag bit 0 set, columns inside the rectangle appear in the plane only and are kept
        // out of the line.
        if ((r.flags & 1) && x >= r.x0 && x < r.x1) continue;
        uint16_t& d = dst[x + PPU_LINE_ORIGIN];
        if (scratch[x + PPU_LINE_ORIGIN] > d) d = scratch[x + PPU_LINE_ORIGIN];
    }
}

// Adapts the mode 7 renderer to BgFn, dropping the layer, entry and mosaic arguments.
static void mode7_fn(Ppu* p, uint16_t* dst, int line, int screen, int, uint16_t, uint16_t, int) {
    ppu_bg_mode7_line(p, dst, line, screen);
}

void ppu_compose_line(Ppu* p, int line, int screen) {
    uint16_t* dst = screen ? p->sub_line : p->main_line;
    const int mode = ppu_bg_mode(p);
    // A size nibble of 0 turns mosaic off for every layer, whatever the enable bits say.
    const uint8_t mos = (p->regs.mosaic & 0xF0) ? (p->regs.mosaic & 15) : 0;
    const bool obj_on = (ppu_screen_layers(p, screen) & 0x10) != 0;
    // Sprites can be copied here because dst still holds only the cleared line.
    if (mode <= 3 && p->line_has_obj && obj_on) ppu_obj_merge(p, line, screen, 1);
    switch (mode) {
    case 0:
        // Each pair is the entry base for high and low tile priority. In this mode the low bytes
        // 0x00, 0x20, 0x40 and 0x60 give each layer its own 32 colours.
        draw_layer(p, dst, line, screen, 0, ppu_bg_layer_2bpp, 0xC000, 0x8000, mos & 1);
        draw_layer(p, dst, line, screen, 1, ppu_bg_layer_2bpp, 0xB120, 0x7120, mos & 2);
        draw_layer(p, dst, line, screen, 2, ppu_bg_layer_2bpp, 0x3240, 0x1240, mos & 4);
        draw_layer(p, dst, line, screen, 3, ppu_bg_layer_2bpp, 0x3160, 0x1160, mos & 8);
        break;
    case 1:
        if (p->pixel_plane_mode) ppu_bg_capture_line(p, line, screen, p->pixel_plane_mode - 1);
        draw_layer(p, dst, line, screen, 0, ppu_bg_layer_4bpp, 0xC000, 0x8000, mos & 1);
        draw_layer(p, dst, line, screen, 1, ppu_bg_layer_4bpp, 0xB100, 0x7100, mos & 2);
        // BGMODE bit 3 lifts high-priority tiles to key 0xF2, above the highest sprite key, 0xE6.
        draw_layer(p, dst, line, screen, 2, ppu_bg_layer_2bpp,
                   (p->regs.bgmode & 8) ? 0xF200 : 0x3200, 0x1200, mos & 4);
        break;
    case 2:
        ppu_bg_opt_line(p, dst, line, screen, 0, 0xC000, 0x4000);
        ppu_bg_opt_line(p, dst, line, screen, 1, 0x8100, 0x2100);
        break;
    case 3:
        ppu_bg_mode3_bg1(p, dst, line, screen, 0xC000, 0x4000);
        // Mode 3's BG2 has no mosaic.
        ppu_bg_layer_4bpp(p, dst, line, screen, 1, 0x8100, 0x2100, 0);
        break;
    default:
        // Mode 7. Lines in modes 4-6 never come here: the driver hands them
        // to the per-pixel renderer.
        draw_layer(p, dst, line, screen, 0, mode7_fn, 0, 0, 0);
        // The background is already in dst, so sprites must be merged by comparison rather than
        // copied.
        if (p->line_has_obj && obj_on) ppu_obj_merge(p, line, screen, 0);
        break;
    }
}

// Region table for the colour window: inside mask AND t[r], XOR t[r + 4].
static constexpr uint8_t k_region[8] = {0, 255, 255, 0, 255, 0, 255, 0};

// CGADSUB bit of the layer a line key names (0: takes no part).
struct KeyLayerTable {
    uint8_t bit[256];
    constexpr KeyLayerTable() : bit() {
        for (int k = 0; k < 256; k++) {
            switch (k & 15) {
            case 0: bit[k] = 0x01; break;
            // 0x11 and 0x31 are the keys of mode 0's fourth layer; the other keys ending in 1 used
            // above belong to the second.
            case 1: bit[k] = (k == 0x11 || k == 0x31) ? 0x08 : 0x02; break;
            case 2: bit[k] = 0x04; break;
            // Sprite keys end in 4 for palettes 4-7 and in 6 for palettes 0-3. The latter fall to
            // the default, so those sprites take no colour math.
            case 4: bit[k] = 0x10; break;
            case 5: bit[k] = 0x20; break;
            default: bit[k] = 0; break;
            }
        }
    }
};
static constexpr KeyLayerTable k_key_layer{};

static inline bool is_obj_key(uint16_t entry) {
    const int nib = (entry >> 8) & 15;
    return nib == 4 || nib == 6;
}

void ppu_output_line(Ppu* p, int line) {
    uint32_t* row = ppu_output_row(p, line);
    if (!row) return;
    const PpuRegs& r = p->regs;
    const int e = ppu_ws_extra(p);
    // Forced blank blacks out the full width, extra columns included, and skips composition and
    // the hook.
    if (r.inidisp & 0x80) {
        std::memset(row, 0, size_t(256 + 2 * e) * 4);
        return;
    }
    const bool hook = p->wide_line_hook && (p->ws_left || p->ws_right);
    ppu_clear_line(p, p->main_line, PPU_BACKDROP_ENTRY);
    ppu_compose_line(p, line, 0);
    if (hook) p->wide_line_hook(p, line, 0, p->wide_line_hook_user);

    const uint8_t math_bits = r.cgadsub & 0x3F;
    // The sub screen is needed only if math is not disabled everywhere, its addend is the sub
    // screen, and at least one layer takes part.
    const bool use_sub = (r.cgwsel & 0x30) != 0x30 && (r.cgwsel & 2) && math_bits;
    if (use_sub) {
        ppu_clear_line(p, p->sub_line, PPU_BACKDROP_ENTRY);
        if (r.ts) {
            ppu_compose_line(p, line, 1);
            if (hook) p->wide_line_hook(p, line, 1, p->wide_line_hook_user);
        }
    }

    LineSpans win;
    PpuWidePlan plan;
    ppu_wide_output_spans(p, line, &win, &plan);
    // Widened lines start at the row's first pixel (column -ws_extra).
    const int x_first = plan.widened ? -e : -int(p->ws_left);
    // Column a lands at row + e + a in both cases. With e = 48 and ws_left = 16, out is row + 32
    // and column 0 is row + 48.
    uint32_t* out = row + (e + x_first);
    const int q = (r.cgwsel >> 6) & 3, rr = (r.cgwsel >> 4) & 3;
    // Selector 0 gives all spans, 1 those inside the window, 2 those outside, 3 none. A mask of
    // 010 with selector 2 sets bits 0 and 2 but not 1.
    const uint8_t math_ok = uint8_t((win.mask & k_region[rr]) ^ k_region[rr + 4]);
    const uint8_t kept = uint8_t((win.mask & k_region[q]) ^ k_region[q + 4]);
    const uint8_t* full = p->brightness_lut + PPU_LUT_FULL;
    const uint8_t* half = p->brightness_lut + PPU_LUT_HALF;
    const bool subtract = r.cgadsub & 0x80;
    const bool halve = r.cgadsub & 0x40;
    const uint16_t fixed = r.coldata;
    const bool hud = p->hud_region_count != 0;

    if (!hud) {
        for (int j = 0; j < win.count; j++) {
            const int a = win.edges[j], z = win.edges[j + 1];
            ppu_output_span(p, p->main_line + a + PPU_LINE_ORIGIN, p->sub_line + a + PPU_LINE_ORIGIN,
                            out + (a - x_first), z - a, ((math_ok >> j) & 1) && math_bits,
                            (kept >> j) & 1);
        }
        ppu_wide_output_finish(p, plan, row);
        // BG planes are written while their layers are drawn; plane 4 is filled by the sprite
        // pass, so its row is written here.
        if (plane_active(p, 4, line)) ppu_plane_write_line(p, 4, line);
        return;
    }

    // With HUD regions an OBJ pixel may take its colour from hud_line: one
    // pixel at a time.
    // Per key: does colour math apply to the layer it names?
    uint8_t math_key[256];
    for (int k = 0; k < 256; k++) math_key[k] = (k_key_layer.bit[k] & math_bits) ? 1 : 0;
    const bool with_sub = r.cgwsel & 2;

    for (int j = 0; j < win.count; j++) {
        const bool math = ((math_ok >> j) & 1) && math_bits;
        // A span that is not kept turns the main colour black before the math, so an addend can
        // still show.
        const uint16_t keep_mask = ((kept >> j) & 1) ? 0x7FFF : 0;
        const int a = win.edges[j], z = win.edges[j + 1];
        uint32_t* o = out + (a - x_first);
        const uint16_t* ml = p->main_line + a + PPU_LINE_ORIGIN;
        const uint16_t* sl = p->sub_line + a + PPU_LINE_ORIGIN;
        const uint16_t* hl = p->hud_line + a + PPU_LINE_ORIGIN;
        for (int i = 0; i < z - a; i++) {
            const uint16_t m = ml[i];
            uint16_t c = p->cgram[m & 0xFF];
            // Bit 15 marks a hud_line colour as present; it replaces the pixel only where a sprite
            // won the priority comparison.
            if (hud && (hl[i] & 0x8000) && is_obj_key(m)) [[unlikely]]
                c = hl[i] & 0x7FFF;
            c &= keep_mask;
            int cr = c & 31, cg = (c >> 5) & 31, cb = (c >> 10) & 31;
            // Branch-free: without math the addend is 0 and the full table used.
            const bool mm = math && math_key[m >> 8];
            // When use_sub was false this may be left from an earlier line, but if with_sub is
            // set, math is then off in every span and the addend becomes 0.
            const uint16_t se = sl[i];
            // Where the sub screen shows nothing, the fixed colour is used and halving is skipped.
            const bool sub_backdrop = with_sub && (se & 0xFF) == 0;
            uint16_t add = with_sub && !sub_backdrop ? p->cgram[se & 0xFF] : fixed;
            if (hud && with_sub && !sub_backdrop && (hl[i] & 0x8000) && is_obj_key(se)) [[unlikely]]
                add = hl[i] & 0x7FFF;
            add = mm ? add : 0;
            const bool h = mm && halve && !sub_backdrop;
            const int ar = add & 31, ag = (add >> 5) & 31, ab = (add >> 10) & 31;
            if (subtract) {
                cr -= ar;
                cg -= ag;
                cb -= ab;
                // The shift gives all ones for a negative value, clamping it to 0: 5 - 9 = -4
                // becomes 0, while 4 stays 4.
                cr &= ~(cr >> 31);
                cg &= ~(cg >> 31);
                cb &= ~(cb >> 31);
            } else {
                // Sums are not clamped here and reach 62, so both brightness tables are indexed
                // beyond 31.
                cr += ar;
                cg += ag;
                cb += ab;
            }
            const uint8_t* t = h ? half : full;
            o[i] = uint32_t(t[cr]) << 16 | uint32_t(t[cg]) << 8 | t[cb];
        }
    }
    ppu_wide_output_finish(p, plan, row);
    if (plane_active(p, 4, line)) ppu_plane_write_line(p, 4, line);
}
