// The per-pixel reference renderer: every pixel found again from the
// registers by walking the mode's priority list front to back. It also
// covers what the line renderer leaves out: modes 4-6, direct colour and
// the EXTBG layer of Mode 7.
#include "ppu/ppu_bg_internal.h"

namespace {
// Finds the colour of one column at a time and turns it into an output pixel. ppu_render_line_slow
// walks the columns of a line, asks ppu_pixel_layer for the main screen's colour and layer and,
// where colour math needs it, for the sub screen's, then applies clipping, math and brightness.
// ppu_pixel_layer goes down a list of slots and takes the first opaque, unmasked pixel of matching
// priority, keeping each background's fetch for its later slot. Mode 7 fetches rely on the origin
// that ppu_render_line_slow stores in the record before the first column, and sprites are read
// from obj_line, which must already hold this line.
enum Kind : uint8_t { OBJ, BG, M7 };
struct Slot {
    Kind kind;
    uint8_t layer; // BG: 0-3; OBJ: unused
    int8_t prio;   // tile or sprite priority; -1 for Mode 7 BG1 (any)
};
// Slots run front to back and the walk ends at count, so the zeroed slots behind it are never
// looked at.
struct ModeList {
    uint8_t count;
    Slot slot[12];
};
} // namespace

#define O(p) Slot{OBJ, 4, p}
// Backgrounds count from 1 in the lists and from 0 in the slots: H(3) is layer 2 at priority 1.
#define H(n) Slot{BG, n - 1, 1}
#define L(n) Slot{BG, n - 1, 0}

static const ModeList k_mode0 = {12, {O(3), H(1), H(2), O(2), L(1), L(2), O(1), H(3), H(4), O(0), L(3), L(4)}};
static const ModeList k_mode1 = {10, {O(3), H(1), H(2), O(2), L(1), L(2), O(1), H(3), O(0), L(3)}};
// BGMODE bit 3 moves only the high-priority BG3 tiles in front of everything; the low-priority
// ones stay last.
static const ModeList k_mode1_bg3 = {10, {H(3), O(3), H(1), H(2), O(2), L(1), L(2), O(1), O(0), L(3)}};
static const ModeList k_mode2_5 = {8, {O(3), H(1), O(2), H(2), O(1), L(1), O(0), L(2)}};
static const ModeList k_mode6 = {6, {O(3), H(1), O(2), O(1), L(1), O(0)}};
static const ModeList k_mode7 = {5, {O(3), O(2), O(1), Slot{M7, 0, -1}, O(0)}};
// BG2 stands on both sides of BG1 here; the priority bit of its texel decides which of its two
// slots matches.
static const ModeList k_mode7_ext = {7, {O(3), O(2), Slot{M7, 1, 1}, O(1), Slot{M7, 0, -1}, O(0), Slot{M7, 1, 0}}};

#undef O
#undef H
#undef L

// Bits per pixel by mode and layer; 0 marks a layer the mode does not have, which fetch_tile_layer
// returns as transparent.
static constexpr uint8_t k_bpp[8][4] = {
    {2, 2, 2, 2}, {4, 4, 2, 0}, {4, 4, 0, 0}, {8, 4, 0, 0},
    {8, 2, 0, 0}, {4, 2, 0, 0}, {4, 0, 0, 0}, {8, 0, 0, 0},
};

// Each window has two select bits, the lower inverting it and the upper enabling it. With edges 16
// and 31, select 2 covers columns 16-31 and select 3 all the others.
int ppu_window_test(const Ppu* p, int target, int x) {
    const uint32_t sel = ppu_window_select(p, target);
    bool in[2];
    bool on[2];
    for (int w = 0; w < 2; w++) {
        on[w] = (sel >> (2 * w + 1)) & 1;
        // Both edges belong to the window, and a left edge greater than the right one gives an
        // empty window.
        const bool inside = x >= p->regs.wh[2 * w] && x <= p->regs.wh[2 * w + 1];
        in[w] = inside != bool((sel >> (2 * w)) & 1);
    }
    // The logic setting counts only when both windows are enabled: 0 is OR, 1 AND, 2 XOR and 3
    // XNOR.
    if (on[0] && on[1]) {
        switch (ppu_window_logic(p, target)) {
        case 0: return in[0] || in[1];
        case 1: return in[0] && in[1];
        case 2: return in[0] != in[1];
        default: return in[0] == in[1];
        }
    }
    if (on[0]) return in[0];
    if (on[1]) return in[1];
    return 0;
}

namespace {
// One layer's pixel at a column, fetched once per call.
struct BgPixel {
    // Set even for a transparent result, so that a layer's second slot does not fetch it again.
    bool done;
    uint32_t pixel; // 0 transparent
    int prio;
    uint16_t entry;
};
} // namespace

static bool mosaic_on(const Ppu* p, int layer) {
    return ((p->regs.mosaic >> layer) & 1) && ppu_mosaic_size(p) >= 2;
}

static int mosaic_line(const Ppu* p, int line) {
    const int s = ppu_mosaic_size(p);
    return line - ((line - p->mosaic_start) % s + s) % s;
}

// Side strips: the layer's native columns 0..N - 1 are shown at the far left
// and O..255 at the far right, the columns between them left open. Maps the
// screen column in *col to the native one; false where nothing is drawn.
static bool strip_column(const Ppu* p, int layer, int line, int* col) {
    const int set = ppu_ws_strip_set(p, layer, line);
    if (set < 0) return true;
    const int n = p->ws_strip_left[set][layer], o = p->ws_strip_right[set][layer];
    const int l = p->ws_left, r = p->ws_right, x = *col;
    // With 40 side columns each way, n = 64 and o = 200, columns -40 to 23 show native 0-63,
    // 64-199 show themselves, and 240-295 show 200-255; 24-63 and 200-239 stay open.
    if (x < n - l) *col = x + l;
    else if (x < n) return false;
    else if (x < o) *col = x;
    else if (x < o + r) return false;
    else *col = x - r;
    return true;
}

static BgPixel fetch_tile_layer(const Ppu* p, int layer, int x, int line, int screen) {
    BgPixel out{true, 0, 0, 0};
    const int mode = ppu_bg_mode(p);
    const int bpp = k_bpp[mode][layer];
    if (!bpp) return out;
    int sx = x; // the column after the strip mapping
    if ((p->ws_left || p->ws_right) && !strip_column(p, layer, line, &sx)) return out;
    int col = sx, y = line;
    const bool mos = mosaic_on(p, layer);
    if (mos) {
        // Rounds down for negative side columns too: with size 4, column -3 goes to -4, not to 0.
        col = sx - ((sx % ppu_mosaic_size(p)) + ppu_mosaic_size(p)) % ppu_mosaic_size(p);
        y = mosaic_line(p, line);
    }
    const bool hires = mode == 5 || mode == 6;
    if (hires) {
        // 512 columns: the main screen shows the odd ones, the sub screen
        // the even ones; a mosaic block shows its first column on both.
        col = 2 * col + (screen == 0 && !mos ? 1 : 0);
        if (p->regs.setini & 1) y = 2 * y + p->field;
    }
    uint32_t hofs = p->regs.bg_hofs[layer], vofs = p->regs.bg_vofs[layer];
    // The scroll values may be replaced per column here; the lookup gets sx, not the first column
    // of the mosaic block.
    if ((mode == 2 || mode == 4 || mode == 6) && layer < 2) ppu_bg_opt_scroll(p, layer, sx, &hofs, &vofs);
    const bool big = p->regs.bgmode & (0x10 << layer);
    // The hi-res modes scroll in pairs of columns.
    const uint32_t fy = uint32_t(y) + vofs;
    // Negative columns wrap in the unsigned sum and come out right: column -8 with scroll 16 gives
    // 8.
    out.pixel = hires ? ppu_bg_fetch_hires(p, layer, bpp, uint32_t(col) + 2 * hofs, fy, big, &out.entry)
                      : ppu_bg_fetch(p, layer, bpp, uint32_t(col) + hofs, fy, big, &out.entry);
    out.prio = (out.entry >> 13) & 1;
    return out;
}

static BgPixel fetch_m7(const Ppu* p, int layer, int x) {
    BgPixel out{true, 0, 0, 0};
    int u = x;
    if (mosaic_on(p, layer)) u = x - ((x % ppu_mosaic_size(p)) + ppu_mosaic_size(p)) % ppu_mosaic_size(p);
    // The flip follows the mosaic, so blocks are counted from the screen's columns, not from the
    // mirrored ones.
    if (p->regs.m7sel & 1) u = 255 - u;
    // The origin already holds the line's share of the transform; a column adds only A and C times
    // u.
    const int32_t X = p->regs.m7a * u + p->m7_origin_x;
    const int32_t Y = p->regs.m7c * u + p->m7_origin_y;
    const uint32_t t = ppu_m7_texel(p, X, Y);
    if (layer == 1) {
        // EXTBG: bit 7 is the priority, bits 0-6 the colour.
        out.pixel = t & 0x7F;
        out.prio = (t >> 7) & 1;
    } else {
        out.pixel = t;
    }
    return out;
}

static void cgram_rgb(const Ppu* p, uint32_t index, int* r, int* g, int* b) {
    const uint16_t c = p->cgram[index & 0xFF];
    *r = c & 31;
    *g = (c >> 5) & 31;
    *b = (c >> 10) & 31;
}

// Returns the number of the layer that won: 0-3 backgrounds, 4 sprites open to colour math, 5
// backdrop, 6 sprites exempt from it. Values 0-5 are also the CGADSUB bit numbers the caller
// tests.
int ppu_pixel_layer(Ppu* p, int x, int line, int screen, int* r, int* g, int* b) {
    const int mode = ppu_bg_mode(p);
    const bool extbg = mode == 7 && (p->regs.setini & 0x40);
    const ModeList* list = mode == 0   ? &k_mode0
                           : mode == 1 ? ((p->regs.bgmode & 8) ? &k_mode1_bg3 : &k_mode1)
                           : mode <= 5 ? &k_mode2_5
                           : mode == 6 ? &k_mode6
                           : extbg     ? &k_mode7_ext
                                       : &k_mode7;
    const uint8_t layers = ppu_screen_layers(p, screen);
    const uint8_t windows = ppu_screen_windows(p, screen);
    BgPixel bg[4] = {};
    bool masked[5];
    for (int k = 0; k < 5; k++)
        masked[k] = !(layers & (1 << k)) || ((windows & (1 << k)) && ppu_window_test(p, k, x));

    for (int i = 0; i < list->count; i++) {
        const Slot& s = list->slot[i];
        if (s.kind == OBJ) {
            if (masked[4]) continue;
            const uint16_t e = p->obj_line[x + PPU_LINE_ORIGIN];
            // The top four bits of a sprite entry are 2, 6, 10 or 14 for priorities 0-3, so an
            // empty (zero) entry matches no slot.
            if ((e >> 12) != uint32_t(s.prio * 4 + 2)) continue;
            cgram_rgb(p, e & 0xFF, r, g, b);
            // Colours 128-191 are sprite palettes 0-3, which take no part in colour math.
            return (e & 0xFF) < 192 ? 6 : 4;
        }
        const int n = s.layer;
        if (masked[n]) continue;
        if (!bg[n].done) bg[n] = s.kind == M7 ? fetch_m7(p, n, x) : fetch_tile_layer(p, n, x, line, screen);
        const BgPixel& px = bg[n];
        if (!px.pixel || (s.prio >= 0 && px.prio != s.prio)) continue;
        const int bpp = s.kind == M7 ? (n == 0 ? 8 : 7) : k_bpp[mode][n];
        if ((p->regs.cgwsel & 1) && bpp == 8) {
            const uint32_t c = px.pixel;
            // Direct colour: the pixel's bits are BBGGGRRR and the tile's palette bits add one
            // lower bit to each component. Pixel 0xFF with palette 7 gives 30, 30, 28.
            const uint32_t pp = s.kind == M7 ? 0 : (px.entry >> 10) & 7;
            *r = int(((c & 7) << 2) | ((pp & 1) << 1));
            *g = int((((c >> 3) & 7) << 2) | (pp & 2));
            *b = int((((c >> 6) & 3) << 3) | (pp & 4));
            return n;
        }
        uint32_t index = px.pixel;
        if (s.kind == BG) {
            const uint32_t pal = (px.entry >> 10) & 7;
            if (bpp == 2) index += pal * 4;
            else if (bpp == 4) index += pal * 16;
            // In Mode 0 each background has 32 colours of its own: BG3, palette 2, pixel 1 is
            // index 1 + 8 + 64 = 73.
            if (mode == 0) index += 32u * uint32_t(n);
        }
        cgram_rgb(p, index, r, g, b);
        return n;
    }
    // Nothing opaque was found. For the sub screen the caller drops this colour and keeps COLDATA.
    cgram_rgb(p, 0, r, g, b);
    return 5;
}

void ppu_render_line_slow(Ppu* p, int line) {
    if (!p->out_pixels || line < 1 || line > 224) return;
    const PpuRegs& rg = p->regs;
    if (ppu_bg_mode(p) == 7) {
        int y = mosaic_on(p, 0) ? mosaic_line(p, line) : line;
        if (rg.m7sel & 2) y = 255 - (y & 255);
        int32_t ox, oy;
        // Done once per line and after the mosaic and flip, because fetch_m7 takes the line only
        // through this origin.
        ppu_m7_line_origin(p, y, &ox, &oy);
        p->m7_origin_x = ox;
        p->m7_origin_y = oy;
    }
    uint32_t* row = ppu_output_row(p, line);
    if (!row) return;
    // Moves the pointer to column 0, so the left side columns have negative indices.
    row += ppu_ws_extra(p);
    const uint32_t bright = rg.inidisp & 15;
    const bool blank = rg.inidisp & 0x80;
    const int e = ppu_ws_extra(p);
    // The side columns are limited to the margin the row has: with 40 wanted and a margin of 32
    // the line runs from -32 to 287.
    const int lo = -(p->ws_left < e ? int(p->ws_left) : e), hi = 255 + (p->ws_right < e ? int(p->ws_right) : e);
    for (int x = lo; x <= hi; x++) {
        if (blank) {
            row[x] = 0;
            continue;
        }
        int r, g, b;
        const int main = ppu_pixel_layer(p, x, line, 0, &r, &g, &b);
        const bool win = ppu_window_test(p, 5, x);
        const int clip = (rg.cgwsel >> 6) & 3;
        // Clip 1 blackens outside the colour window, 2 inside, 3 everywhere. It precedes the math,
        // so the addend can still light the pixel.
        if (clip == 3 || (clip == 2 && win) || (clip == 1 && !win)) r = g = b = 0;
        const int allow = (rg.cgwsel >> 4) & 3;
        // Math runs everywhere for 0, inside the window for 1, outside for 2 and nowhere for 3.
        const bool allowed = allow == 0 || (allow == 1 && win) || (allow == 2 && !win);
        if (main <= 5 && ((rg.cgadsub >> main) & 1) && allowed) {
            int sr = rg.coldata & 31, sg = (rg.coldata >> 5) & 31, sb = (rg.coldata >> 10) & 31;
            bool halve = rg.cgadsub & 0x40;
            if (rg.cgwsel & 2) {
                int tr, tg, tb;
                if (ppu_pixel_layer(p, x, line, 1, &tr, &tg, &tb) == 5) {
                    halve = false; // the sub screen's backdrop: fixed colour, whole
                } else {
                    sr = tr;
                    sg = tg;
                    sb = tb;
                }
            }
            const bool sub = rg.cgadsub & 0x80;
            int c[3] = {r, g, b};
            const int s[3] = {sr, sg, sb};
            for (int k = 0; k < 3; k++) {
                int v = sub ? c[k] - s[k] : c[k] + s[k];
                // Halving before the limits keeps 31 + 31 at 31; a negative difference stays
                // negative and is then raised to 0.
                if (halve) v >>= 1;
                c[k] = v < 0 ? 0 : v > 31 ? 31 : v;
            }
            r = c[0];
            g = c[1];
            b = c[2];
        }
        row[x] = (ppu_expand5(uint32_t(r)) * bright / 15) << 16 |
                 (ppu_expand5(uint32_t(g)) * bright / 15) << 8 | (ppu_expand5(uint32_t(b)) * bright / 15);
    }
}
