// The game's widescreen renderer, composition side: builds a picture of a
// given width from what tracking captured. Level lines are drawn again from
// their recorded PPU state over the whole width: the native columns as the
// console drew them, the extra ones from the level's own map, the console's
// tilemap or a mirror of the native picture; objects the game tracks but did
// not put on screen are drawn beyond the native columns, and the HUD can be
// moved towards the edges. Every other line is the native row. The colour
// stage is the PPU's own output stage, run on a scratch record that holds
// the line's colour registers.
#include <emmintrin.h>

#include <cstring>

#include "ppu/widescreen/widescreen_internal.h"

namespace {

constexpr int k_max_width = 1024;
constexpr int k_pad = 32; // the output stage reads whole lane groups past a span

// Scratch rows shared by the whole composition. Each is indexed by column + offset, where column 0
// is the first native column, so the sides lie at columns below 0 and from 256. An entry holds the
// priority in bits 12-15, the layer in bits 8-11 and the CGRAM index in bits 0-7; entry 0 means no
// pixel. One static instance serves every line, so contents survive from line to line unless
// cleared.
struct Compose : WideCompose {
    uint16_t bg_line[3][k_max_width + k_pad];
    uint16_t obj_line[k_max_width + k_pad];
    uint16_t main_line[k_max_width + k_pad];
    uint16_t sub_line[k_max_width + k_pad];
    Ppu* scratch; // colour registers of the row being written
};
Compose s_c;

inline uint16_t vram_at(const uint16_t* vram, uint32_t word) { return vram[word & 0x7FFF]; }

// World position of native column 0 of line i.
void line_world(const WideTrack& t, const WideLine& l, int i, int32_t* x, int32_t* y) {
    // The scroll register is only used modulo 1024 elsewhere, so the camera in work RAM supplies
    // the high part of the world position and the signed difference adds what this line's scroll
    // deviates from it. The + i + 1 matches the vertical position VramFetch::init uses, so both
    // sources name the same pixel row.
    const int32_t camx = ws_wram16(t.wram, WS_CAMERA_X), camy = ws_wram16(t.wram, WS_CAMERA_Y);
    *x = camx + ws_s9(l.bg_hofs[0] - camx);
    *y = camy + ws_s8(l.bg_vofs[0] - camy) + i + 1;
}

// The colour (0-15) of a 4bpp or 2bpp character pixel.
inline int char_pixel(const uint16_t* vram, uint32_t base, uint32_t tile, int px, int py, int bpp) {
    // A word carries two bit planes of one row: plane 0 in the low byte, plane 1 in the high byte,
    // leftmost pixel in bit 7. With w = 0x0180, px 0 gives colour 1 and px 7 gives colour 2.
    if (bpp == 2) {
        const uint16_t w = vram_at(vram, base + tile * 8 + uint32_t(py));
        const int b = 7 - px;
        return ((w >> b) & 1) | ((w >> (b + 8)) & 1) << 1;
    }
    // At 4bpp a character takes 16 words: planes 0 and 1 in the first eight, planes 2 and 3 in the
    // next eight, hence the + 8.
    const uint16_t w0 = vram_at(vram, base + tile * 16 + uint32_t(py));
    const uint16_t w1 = vram_at(vram, base + tile * 16 + uint32_t(py) + 8);
    const int b = 7 - px;
    return ((w0 >> b) & 1) | ((w0 >> (b + 8)) & 1) << 1 | ((w1 >> b) & 1) << 2 | ((w1 >> (b + 8)) & 1) << 3;
}

// Line entry of a BG tile pixel (colour 0: nothing).
inline uint16_t bg_entry(const uint16_t* vram, const WideLine& l, int layer, uint16_t e, int px, int py, int size) {
    // Flips act on the whole tile before the character is chosen, so a flipped 16-pixel tile also
    // swaps its characters: px 3 becomes 12, which is pixel 4 of the character at tile + 1.
    if (e & 0x4000) px = size - 1 - px;
    if (e & 0x8000) py = size - 1 - py;
    uint32_t tile = e & 0x3FF;
    if (px >= 8) tile += 1;
    if (py >= 8) tile += 16;
    const int bpp = layer == 2 ? 2 : 4;
    const uint32_t base = uint32_t((l.nba >> (4 * layer)) & 15) * 4096;
    const int c = char_pixel(vram, base, tile & 0x3FF, px & 7, py & 7, bpp);
    if (!c) return 0;
    const uint32_t pal = (e >> 10) & 7;
    const bool hi = e & 0x2000;
    // Priority nibbles, low and high, for BG1, BG2 and BG3. Sprites use 2, 6, 10 and 14, so they
    // slot between these values, and comparing the top nibble alone settles which layer shows.
    // decode_slice repeats the table and must stay equal to it.
    static constexpr uint8_t k_key[3][2] = {{8, 12}, {7, 11}, {1, 3}};
    uint32_t key = k_key[layer][hi ? 1 : 0];
    // With bit 3 of BGMODE set, high-priority BG3 rises to 15, above even the sprites' 14.
    if (layer == 2 && hi && (l.bgmode & 8)) key = 15;
    const uint32_t index = layer == 2 ? pal * 4 + uint32_t(c) : pal * 16 + uint32_t(c);
    // For example BG1, high priority, palette 2, colour 5 gives 0xC025: nibble 12, layer 0, index
    // 2 * 16 + 5 = 37.
    return uint16_t((key << 4 | uint32_t(layer)) << 8 | (index & 0xFF));
}

// A plane byte spread to bit 0 of eight nibbles, pixel i (bit 7 - i of the
// byte, or bit i when flipped) in nibble i.
struct SpreadTable {
    uint32_t bits[2][256];
    constexpr SpreadTable() : bits() {
        for (int v = 0; v < 256; ++v)
            for (int i = 0; i < 8; ++i) {
                // For v = 0xC0 the unflipped table gives 0x00000011 (pixels 0 and 1) and the
                // flipped one 0x11000000 (pixels 7 and 6).
                if ((v >> (7 - i)) & 1) bits[0][v] |= 1u << (4 * i);
                if ((v >> i) & 1) bits[1][v] |= 1u << (4 * i);
            }
    }
};
constexpr SpreadTable k_spread;

// The 8 line entries of one 8-pixel slice of a BG tile row: tile pixels
// sx..sx + 7 (sx 0 or 8) of row py, flips applied.
void decode_slice(const uint16_t* vram, const WideLine& l, int layer, uint16_t e, int sx, int py, int size,
                  uint16_t out[8]) {
    const bool hflip = e & 0x4000;
    if (e & 0x8000) py = size - 1 - py;
    // Only picks which 8-pixel character the slice comes from; the pixel order inside it is
    // reversed by the flipped spread table. In a flipped 16-pixel tile, sx 0 gives 15 and so the
    // right-hand character, sx 8 gives 7 and the left-hand one.
    const int first = hflip ? size - 1 - sx : sx; // tile pixel of slice pixel 0
    uint32_t tile = e & 0x3FF;
    if (first >= 8) tile += 1;
    if (py >= 8) tile += 16;
    tile &= 0x3FF;
    const uint32_t base = uint32_t((l.nba >> (4 * layer)) & 15) * 4096;
    // w1 stays 0 for the 2bpp layer, so planes 2 and 3 add nothing below and both depths share one
    // path.
    uint32_t w0 = 0, w1 = 0;
    if (layer == 2) {
        w0 = vram_at(vram, base + tile * 8 + uint32_t(py & 7));
    } else {
        w0 = vram_at(vram, base + tile * 16 + uint32_t(py & 7));
        w1 = vram_at(vram, base + tile * 16 + uint32_t(py & 7) + 8);
    }
    const uint32_t pal = (e >> 10) & 7;
    static constexpr uint8_t k_key[3][2] = {{8, 12}, {7, 11}, {1, 3}};
    uint32_t key = k_key[layer][(e & 0x2000) ? 1 : 0];
    if (layer == 2 && (e & 0x2000) && (l.bgmode & 8)) key = 15;
    const uint32_t hi = (key << 4 | uint32_t(layer)) << 8;
    const uint32_t pal_base = layer == 2 ? pal * 4 : pal * 16;
    // Eight 4-bit colours, pixel i in bits 4i..4i + 3.
    const uint32_t* spread = k_spread.bits[hflip ? 1 : 0];
    // Each plane's spread bits sit at bit 0 of their nibble, so shifting them by the plane number
    // and OR-ing builds eight colours at once.
    const uint32_t colours = spread[w0 & 0xFF] | spread[(w0 >> 8) & 0xFF] << 1 | spread[w1 & 0xFF] << 2 |
                             spread[(w1 >> 8) & 0xFF] << 3;
    for (int i = 0; i < 8; ++i) {
        const uint32_t c = (colours >> (4 * i)) & 15;
        // Colour 0 must give entry 0 without priority or palette bits, because later steps test an
        // entry against zero to tell whether a pixel is there.
        out[i] = c ? uint16_t(hi | ((pal_base + c) & 0xFF)) : 0;
    }
}

// One BG layer of one line fetched from VRAM: consecutive columns mostly
// fall in the same 8-pixel slice, which is decoded once.
struct VramFetch {
    const WideLine* l;
    const uint16_t* vram;
    int layer;
    uint32_t size, y, hofs;
    // Number of the 8-pixel slice held in px, or -1 while nothing is decoded. It identifies the
    // slice by x alone, which is enough because the layer and y are fixed by init.
    int32_t key;
    uint16_t px[8];
    void init(const WideLine& line, const uint16_t* v, int lay, int picture_line) {
        l = &line;
        vram = v;
        layer = lay;
        size = (line.bgmode >> (4 + lay)) & 1 ? 16 : 8;
        // The tilemap space wraps at 1024 pixels. The + 1 is the console's offset between picture
        // line and BG row, also used in line_world.
        y = (uint32_t(line.bg_vofs[lay]) + uint32_t(picture_line) + 1) & 0x3FF;
        hofs = line.bg_hofs[lay];
        key = -1;
    }
    void load(uint32_t x) {
        if (int32_t(x >> 3) == key) return;
        key = int32_t(x >> 3);
        const uint16_t e = vram_at(vram, ws_map_word(l->bgsc[layer], x / size, y / size));
        // The slice start is reduced to its place within the tile: with 16-pixel tiles, x = 43
        // starts at 40 and yields sx 8.
        decode_slice(vram, *l, layer, e, int((x & ~7u) % size), int(y % size), int(size), px);
    }
    uint16_t at(int column) {
        // Columns left of the picture are negative; unsigned addition and the mask wrap them
        // correctly, so column -5 with scroll 2 reads x = 1021.
        const uint32_t x = (uint32_t(column) + hofs) & 0x3FF;
        load(x);
        return px[x & 7];
    }
    // Columns from..to - 1 into d[column - from], a slice at a time.
    void fill(uint16_t* d, int from, int to) {
        for (int k = from; k < to;) {
            const uint32_t x = (uint32_t(k) + hofs) & 0x3FF;
            load(x);
            // The first run is cut to the end of its slice, later ones are whole: with x & 7 = 5
            // the copies are 3 entries, then 8 at a time, the last one shortened to what remains.
            int n = 8 - int(x & 7);
            if (n > to - k) n = to - k;
            std::memcpy(d + (k - from), px + (x & 7), size_t(n) * 2);
            k += n;
        }
    }
};

// Reflection of a level coordinate at the level's edges (0..n - 1).
inline int32_t level_reflect(int32_t v, int32_t n) {
    // Reflection repeats the edge pixel: with n = 256, -1 maps to 0, 256 to 255 and 300 to 211.
    // One fold per edge is made; what still lies outside is clamped, so -600 becomes 599, then
    // -88, then 0. n must be positive.
    if (v < 0) v = -v - 1;
    if (v >= n) v = 2 * n - v - 1;
    if (v < 0) v = 0;
    if (v >= n) v = n - 1;
    return v;
}

// BG1 of one line from the level map, reflected at its edges.
struct LevelFetch {
    const WideLine* l;
    const uint16_t* vram;
    int32_t wx, my, width, key;
    bool ok;
    uint16_t px[8];
    void init(const WideLine& line, const uint16_t* v, int32_t world_x, int32_t world_y) {
        const LevelGeometry& g = ws_track().current;
        l = &line;
        vram = v;
        wx = world_x;
        // The map's stride counts 8-pixel columns while its rows are 16 pixels high, hence the
        // different factors here and for h.
        width = int32_t(8 * g.map_stride);
        const int32_t h = int32_t(16 * g.map_rows);
        // Without a usable map the row must not be reflected, as level_reflect needs a positive
        // size; at() then returns empty entries.
        ok = g.map && width > 0 && h > 0;
        my = ok ? level_reflect(world_y, h) : 0;
        key = -1;
    }
    uint16_t at(int column) {
        if (!ok) return 0;
        const int32_t mx = level_reflect(wx + column, width);
        if ((mx >> 3) != key) {
            key = mx >> 3;
            uint16_t e = 0;
            // Level entries are fetched per 8x8 block, so the slice is decoded as an 8-pixel tile
            // whatever BGMODE says. Beyond an edge mx runs backwards, which mirrors the pixels
            // without touching the entry's flip bits.
            if (ws_level_entry(ws_track(), ws_track().current, mx & ~7, my, &e))
                decode_slice(vram, *l, 0, e, 0, my & 7, 8, px);
            else
                std::memset(px, 0, sizeof px);
        }
        return px[mx & 7];
    }
};

int sprite_size(uint8_t obsel, const WideLine& l, int i) {
    // The high OAM table packs two bits per sprite, four sprites to a byte: the lower is bit 8 of
    // X, the upper chooses between the two sizes OBSEL offers.
    return ppu_obj_size(obsel, (l.oam_high[i >> 2] >> (2 * (i & 3) + 1)) & 1);
}
int sprite_x(const WideLine& l, int i) {
    const int x = l.oam_low[4 * i] | ((l.oam_high[i >> 2] >> (2 * (i & 3))) & 1) << 8;
    // X is a signed 9-bit value: 504 means -8, a sprite partly off the left edge.
    return x >= 256 ? x - 512 : x;
}
uint16_t sprite_tile(const WideLine& l, int i) { return uint16_t(l.oam_low[4 * i + 2] | l.oam_low[4 * i + 3] << 8); }
// Row of sprite i on line j, or -1.
int sprite_row(const WideLine& l, int i, int j, int size) {
    const int r = (j - l.oam_low[4 * i + 1]) & 0xFF;
    if (r >= size) return -1;
    const int x = sprite_x(l, i);
    if (x > 255 || x + size <= 0) return -1;
    return r;
}

// Draws the console's own sprites over the native columns, keeping its per-line limits of 32
// sprites and 34 tiles so that dropout looks the same.
void oam_pass(const WideLine& l, const uint16_t* vram, int j) {
    // With the priority bit of OAMADDH set, the search starts at the sprite OAMADDL points to
    // instead of sprite 0, and wraps after 127.
    const int first = (l.oamaddh & 0x80) ? (l.oamaddl >> 1) : 0;
    int taken[32];
    int n = 0;
    for (int k = 0; k < 128 && n < 32; ++k) {
        const int i = (first + k) & 127;
        if (sprite_row(l, i, j, sprite_size(l.obsel, l, i)) >= 0) taken[n++] = i;
    }
    int tiles = 0;
    // Sprites are drawn from the last found to the first. widescreen_draw_sprite_row overwrites,
    // so the first found ends on top, and when the tile budget runs out it is the first found that
    // lose tiles, as on the console.
    for (int s = n - 1; s >= 0; --s) {
        const int i = taken[s];
        const int size = sprite_size(l.obsel, l, i), x = sprite_x(l, i);
        const int r = sprite_row(l, i, j, size);
        for (int t = 0; t < size / 8; ++t) {
            const int tx = x + 8 * t;
            if (tx < -7 || tx > 255) continue;
            // The tile is counted before the moved check: a sprite drawn elsewhere by
            // object_passes still uses its share of the limit, so the remaining sprites drop out
            // as they would have.
            if (++tiles > 34) return;
            if (s_c.obj_moved[i]) continue;
            const int from = tx < 0 ? 0 : tx, to = tx + 8 > 256 ? 256 : tx + 8;
            widescreen_draw_sprite_row(s_c.obj_line, s_c.width, s_c.offset, l.obsel, vram, x, r, size,
                                       sprite_tile(l, i), from, to);
        }
    }
}

void object_passes(const WideTrack& t, const WideLine& l, const uint16_t* vram, int j) {
    const int row_from = -s_c.offset, row_to = s_c.width - s_c.offset;
    // Objects the game keeps beyond the picture, outside the native columns.
    for (int k = int(t.render_count) - 1; k >= 0; --k) {
        const WideObject& o = t.render[k];
        if (o.anchored || j < o.y || j >= o.y + o.size) continue;
        uint32_t n = 0;
        // Two clipped calls, left of column 0 and right of column 255, leave the native columns to
        // oam_pass. An object straddling an edge is thereby completed, not drawn twice.
        n += uint32_t(widescreen_draw_sprite_row(s_c.obj_line, s_c.width, s_c.offset, l.obsel, vram, o.x, j - o.y,
                                                 o.size, o.tile, row_from, 0));
        n += uint32_t(widescreen_draw_sprite_row(s_c.obj_line, s_c.width, s_c.offset, l.obsel, vram, o.x, j - o.y,
                                                 o.size, o.tile, 256, row_to));
        ws_track().stats.object_pixels += n;
    }
    // Anchored objects whose sprites move with the picture.
    for (int k = int(t.render_count) - 1; k >= 0; --k) {
        const WideObject& o = t.render[k];
        const int slot = o.oam_slot & 0x7F;
        if (!o.anchored || !o.on_screen || !s_c.obj_moved[slot] || j < o.y || j >= o.y + o.size) continue;
        // Subtracting the offset cancels the one added when drawing, so the row position is o.x +
        // w + w * pan / 64 wherever the picture sits. With w = 64, pan 0 keeps the sprite in the
        // centred place and pan -64 shifts it 64 pixels left.
        const int x = o.x + s_c.w + (s_c.w * s_c.obj_pan[slot]) / 64 - s_c.offset;
        widescreen_draw_sprite_row(s_c.obj_line, s_c.width, s_c.offset, l.obsel, vram, x, j - o.y, o.size, o.tile,
                                   row_from, row_to);
    }
    // The HUD's own sprites.
    for (int i = int(t.hud_slots) - 1; i >= 0; --i) {
        if (!s_c.obj_moved[i]) continue;
        const int size = sprite_size(l.obsel, l, i);
        const int r = sprite_row(l, i, j, size);
        if (r < 0) continue;
        int x = sprite_x(l, i) + s_c.w - s_c.offset;
        // The pan is taken from the sprite's middle, so the shift depends on where it stands in
        // the native picture.
        if (s_c.hud_at_edges) x += (s_c.w * widescreen_pan(sprite_x(l, i) + size / 2)) / 64;
        widescreen_draw_sprite_row(s_c.obj_line, s_c.width, s_c.offset, l.obsel, vram, x, r, size, sprite_tile(l, i),
                                   row_from, row_to);
    }
}

// Mirror decision of BG1 (layer 0) or BG2 (1) for a line, from the layer's
// VRAM entries over the row (index = column + offset).
bool layer_mirrored(const uint16_t* d, int layer) {
    const int o = s_c.offset;
    int native = 0;
    // Every fourth native column gives 64 samples; more than 57 must be opaque for the layer to
    // count as filling the picture.
    for (int k = 0; k < 256; k += 4)
        if (d[k + o]) ++native;
    int samples = 0, opaque = 0;
    // A BG1 side that the level map can supply is not sampled. If both can, there are no samples
    // and the answer is no.
    const bool left = layer == 1 || !s_c.left_ok, right = layer == 1 || !s_c.right_ok;
    if (left)
        for (int k = -o; k < 0; k += 2, ++samples)
            if (d[k + o]) ++opaque;
    if (right)
        for (int k = 256; k < s_c.width - o; k += 2, ++samples)
            if (d[k + o]) ++opaque;
    // The sides count as empty when at most a tenth of the samples are opaque: of 64 samples, up
    // to 6.
    return samples > 0 && opaque * 10 <= samples && native > 57;
}

int mirror_column(int k) {
    if (k < 0) {
        // The mirror repeats the edge column: -1 reads 0 and 256 reads 255. Left of -256 the walk
        // starts again from column 255 downwards (-257 gives 255, -300 gives 212), and below -512
        // the result is negative, which the caller handles. On the right everything past 511 stays
        // at column 0.
        const int m = -k - 1;
        return m > 255 ? k + 512 : m;
    }
    const int m = 511 - k;
    return m < 0 ? 0 : m;
}

// Fills the colour registers of the scratch record for the output stage.
void scratch_colours(const WideLine& l) {
    Ppu* p = s_c.scratch;
    p->regs.cgadsub = l.cgadsub;
    p->regs.cgwsel = l.cgwsel;
    p->regs.coldata = l.coldata;
    p->regs.inidisp = l.inidisp;
    // The registers are written directly, so the cached brightness has to be set along with
    // INIDISP.
    p->brightness_cache = l.inidisp & 15;
    std::memcpy(p->cgram, l.cgram, sizeof l.cgram);
}

// A CGWSEL region (0 everywhere, 1 inside the colour window, 2 outside it,
// 3 nowhere) at a column inside or outside the window.
inline bool region(int mode, bool in_window) {
    switch (mode & 3) {
    case 0: return true;
    case 1: return in_window;
    case 2: return !in_window;
    default: return false;
    }
}

}  // namespace

WideCompose& ws_compose() { return s_c; }

// Looks up the map entry at a world position, folding it back into the level by the same rule as
// level_reflect. On success x and y receive the folded position, from which the caller takes the
// pixel within the tile; on failure they keep their values.
bool widescreen_level_tile(int32_t* x, int32_t* y, uint16_t* entry) {
    const WideTrack& t = ws_track();
    const LevelGeometry& g = t.current;
    const int32_t w = int32_t(8 * g.map_stride), h = int32_t(16 * g.map_rows);
    if (!g.map || w <= 0 || h <= 0) return false;
    int32_t mx = *x, my = *y;
    if (mx < 0) mx = -mx - 1;
    if (mx >= w) mx = 2 * w - mx - 1;
    if (mx < 0) mx = 0;
    if (mx >= w) mx = w - 1;
    if (my < 0) my = -my - 1;
    if (my >= h) my = 2 * h - my - 1;
    if (my < 0) my = 0;
    if (my >= h) my = h - 1;
    if (!ws_level_entry(t, g, mx, my, entry)) return false;
    *x = mx;
    *y = my;
    return true;
}

bool widescreen_edge_matches(const WideLine& l, const uint16_t* vram, int line, int world_x, int world_y, int column) {
    int32_t x = world_x + column, y = world_y;
    uint16_t e = 0;
    if (!widescreen_level_tile(&x, &y, &e)) return false;
    const uint32_t tx = ((uint32_t(column) + l.bg_hofs[0]) & 0x3FF) >> 3;
    const uint32_t ty = ((uint32_t(l.bg_vofs[0]) + uint32_t(line) + 1) & 0x3FF) >> 3;
    // The whole entry is compared, so a difference in palette, priority or flip counts as a
    // mismatch just as a different tile does.
    return vram_at(vram, ws_map_word(l.bgsc[0], tx, ty)) == e;
}

// Single-pixel counterpart of VramFetch and LevelFetch: the same addressing and entry format,
// without their slice cache.
uint16_t widescreen_bg_pixel(const WideLine& l, const uint16_t* vram, int layer, int column, int line,
                             bool use_level_map, int world_x, int world_y) {
    // BG3 has no content beyond the native columns, as in widescreen_render_line.
    if (layer == 2 && (column < 0 || column > 255)) return 0;
    const int size = (l.bgmode >> (4 + layer)) & 1 ? 16 : 8;
    if (use_level_map && layer == 0) {
        int32_t x = world_x + column, y = world_y;
        uint16_t e = 0;
        if (!widescreen_level_tile(&x, &y, &e)) return 0;
        return bg_entry(vram, l, 0, e, x & 7, y & 7, 8);
    }
    const uint32_t x = (uint32_t(column) + l.bg_hofs[layer]) & 0x3FF;
    const uint32_t y = (uint32_t(l.bg_vofs[layer]) + uint32_t(line) + 1) & 0x3FF;
    const uint32_t s = uint32_t(size);
    const uint16_t e = vram_at(vram, ws_map_word(l.bgsc[layer], x / s, y / s));
    return bg_entry(vram, l, layer, e, int(x % s), int(y % s), size);
}

bool widescreen_window_mask(const WideLine& l, int target, int column, int offset, int width) {
    // Four bits per target: bit 0 inverts window 1, bit 1 enables it, bits 2 and 3 do the same for
    // window 2. Targets 0-3 are the BGs, 4 the sprites, 5 the colour window.
    const uint32_t sel = (l.wsel >> (4 * target)) & 15;
    const bool on1 = sel & 2, on2 = sel & 8;
    if (!on1 && !on2) return false;
    auto covers = [&](int a, int b) {
        // A window edge that touches the border of the native picture is stretched to the border
        // of the wide row: 0..255 with offset 64 and width 384 becomes -64..319. A left edge
        // greater than the right covers nothing, and inversion then covers everything.
        const int from = a == 0 ? -offset : a, to = b == 255 ? width - offset - 1 : b;
        return column >= from && column <= to;
    };
    const bool w1 = covers(l.wh[0], l.wh[1]) != bool(sel & 1);
    const bool w2 = covers(l.wh[2], l.wh[3]) != bool(sel & 4);
    if (!on2) return w1;
    if (!on1) return w2;
    // Two bits per target, BG targets from WBGLOG and targets 4 and 5 from WOBJLOG, joined so that
    // one shift serves both. They matter only when both windows are on.
    const uint32_t logic = ((uint32_t(l.wbglog) | uint32_t(l.wobjlog) << 8) >> (2 * target)) & 3;
    switch (logic) {
    case 0: return w1 || w2;
    case 1: return w1 && w2;
    case 2: return w1 != w2;
    default: return w1 == w2;
    }
}

int widescreen_draw_sprite_row(uint16_t* obj_line, int width, int offset, uint8_t obsel, const uint16_t* vram, int x,
                               int row, int size, uint16_t tile, int clip_from, int clip_to) {
    if (row < 0 || row >= size) return 0;
    const int r = (tile & 0x8000) ? size - 1 - row : row;
    // Tile bit 8 selects the second character table, which lies 1 to 4 steps of 4096 words after
    // the first.
    const uint32_t name = uint32_t(obsel & 7) * 8192 + ((tile & 0x100) ? (uint32_t((obsel >> 3) & 3) + 1) * 4096 : 0);
    // Characters form a 16x16 grid and both coordinates wrap inside it: the character right of
    // 0x0F is 0x00, not 0x10.
    const uint32_t char_row = uint32_t((r >> 3) + ((tile >> 4) & 15)) & 15;
    const uint32_t pal = (tile >> 9) & 7;
    // The layer nibble separates palettes 4-7 (4) from 0-3 (6), as only the former take part in
    // colour math on the console. Priority 3, palette 5, colour 1 gives entry 0xE4D1.
    const uint32_t key = uint32_t(2 + 4 * ((tile >> 12) & 3)) << 4 | (pal >= 4 ? 4u : 6u);
    int written = 0;
    for (int c = 0; c < size; ++c) {
        const int col = x + c;
        if (col < clip_from || col >= clip_to || col < -offset || col >= width - offset) continue;
        const int sc = (tile & 0x4000) ? size - 1 - c : c;
        const uint32_t t = char_row * 16 + ((uint32_t(tile & 15) + uint32_t(sc >> 3)) & 15);
        const int p = char_pixel(vram, name, t, sc & 7, r & 7, 4);
        if (!p) continue;
        // Overwrites whatever sprite pixel is there, regardless of its priority, so the callers'
        // drawing order decides between sprites.
        obj_line[col + offset] = uint16_t(key << 8 | (128 + pal * 16 + uint32_t(p)));
        ++written;
    }
    return written;
}

// Relies on state widescreen_compose has set for the frame: width, offset, limits, side flags and
// moved sprites. The width and offset passed in must equal those in s_c, since the sprite passes
// read them from there.
void widescreen_render_line(uint32_t* row, int width, int offset, int line) {
    const WideTrack& t = ws_track();
    const WideLine& l = t.lines[line];
    if (l.inidisp & 0x80) {
        std::memset(row, 0, size_t(width) * 4);
        return;
    }
    const uint16_t* vram = t.vram[l.vram_slot & 3];
    // Sprite drawing writes opaque pixels only, so the previous line's sprites would remain
    // without this.
    std::memset(s_c.obj_line, 0, sizeof s_c.obj_line);
    if ((l.tm | l.ts) & 0x10) {
        oam_pass(l, vram, line);
        object_passes(t, l, vram, line);
    }
    // The sub screen is built only if it can affect the result: it is selected as operand, some
    // layer has math enabled, math is not prevented everywhere and a layer is on it. Otherwise it
    // stays backdrop.
    const bool use_sub = (l.cgwsel & 2) && (l.cgadsub & 0x3F) && (l.cgwsel & 0x30) != 0x30 && l.ts;
    const uint8_t on = uint8_t((l.tm | (use_sub ? l.ts : 0)) & layer_mask);
    VramFetch bg[3];
    for (int layer = 0; layer < 3; ++layer) bg[layer].init(l, vram, layer, line);
    int32_t wx = 0, wy = 0;
    line_world(t, l, line, &wx, &wy);
    uint16_t* const layer_row[4] = {s_c.bg_line[0], s_c.bg_line[1], s_c.bg_line[2], s_c.obj_line};
    const int k0 = -offset, k1 = width - offset;
    // BG1 and BG2: VRAM over the row first, which also gives the samples of
    // the mirror decision; then the sides from the mirror or the level map.
    for (int layer = 0; layer < 2; ++layer) {
        // A skipped layer keeps stale entries in its row; the merge below leaves them alone
        // because it tests the same enable bits.
        if (!(on & (1 << layer))) continue;
        uint16_t* d = s_c.bg_line[layer];
        bg[layer].fill(d, k0, k1);
        if (layer_mirrored(d, layer)) {
            for (int k = k0; k < k1; ++k) {
                // Jumps over the native columns, which are the mirror's source and must stay as
                // fetched. The check after it covers a row with no right side.
                if (k == 0) k = 256;
                if (k >= k1) break;
                const int m = mirror_column(k);
                d[k + offset] = m >= 0 && m <= 255 ? d[m + offset] : bg[layer].at(m);
            }
        } else if (layer == 0 && (s_c.left_ok || s_c.right_ok)) {
            LevelFetch level;
            level.init(l, vram, wx, wy);
            if (s_c.left_ok)
                for (int k = k0; k < 0; ++k) d[k + offset] = level.at(k);
            if (s_c.right_ok)
                for (int k = 256; k < k1; ++k) d[k + offset] = level.at(k);
        }
    }
    if (on & 4) {
        uint16_t* d = s_c.bg_line[2];
        // Clears the sides, where BG3 is not drawn, of what an earlier line left there.
        std::memset(d, 0, size_t(width) * 2);
        bg[2].fill(d + offset, 0, 256);
    }
    const uint8_t tm = l.tm & layer_mask, ts = use_sub ? uint8_t(l.ts & layer_mask) : 0;
    for (int screen = 0; screen < 2; ++screen) {
        uint16_t* dst = screen ? s_c.sub_line : s_c.main_line;
        const __m128i backdrop = _mm_set1_epi16(int16_t(PPU_BACKDROP_ENTRY));
        // Steps of eight may run up to six entries past an even width; k_pad keeps that inside the
        // buffer.
        for (int o = 0; o < width; o += 8) _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + o), backdrop);
        if (screen && !use_sub) break;
        const uint8_t en = screen ? ts : tm, win = en & (screen ? l.tsw : l.tmw);
        for (int layer = 0; layer < 4; ++layer) {
            const int bit = layer == 3 ? 4 : layer;
            if (!(en & (1 << bit))) continue;
            const uint16_t* src = layer_row[layer];
            if (win & (1 << bit)) {
                for (int o = 0; o < width; ++o) {
                    const uint16_t e = src[o];
                    // Entry 0 has priority 0 and can never win, so no separate transparency test
                    // is needed. The costlier window test runs only for pixels that would win.
                    if ((e >> 12) > (dst[o] >> 12) && !widescreen_window_mask(l, bit, o - offset, offset, width))
                        dst[o] = e;
                }
            } else {
                // A higher priority nibble replaces, an equal one never.
                for (int o = 0; o < width; o += 8) {
                    const __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + o));
                    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + o));
                    // Shifting down to the nibble keeps both sides in 0..15; comparing whole
                    // entries as signed words would turn priorities 8 and up negative.
                    const __m128i wins = _mm_cmpgt_epi16(_mm_srli_epi16(e, 12), _mm_srli_epi16(c, 12));
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + o),
                                     _mm_or_si128(_mm_and_si128(wins, e), _mm_andnot_si128(wins, c)));
                }
            }
        }
    }
    // Outside the level: the sprites alone, over black.
    for (int o = 0; o < width; ++o) {
        if (o >= s_c.left_limit && o < s_c.right_limit) {
            // Skips the level's span in one step; the loop's increment then lands on right_limit.
            o = s_c.right_limit - 1;
            continue;
        }
        s_c.main_line[o] = s_c.obj_line[o];
        s_c.sub_line[o] = PPU_BACKDROP_ENTRY;
    }

    // Colour stage, in runs of columns with the same colour-window outcome.
    scratch_colours(l);
    const int prevent = (l.cgwsel >> 4) & 3, clip = (l.cgwsel >> 6) & 3;
    const bool math_bits = l.cgadsub & 0x3F;
    const bool colour_window = ((l.wsel >> 20) & 0x0A) != 0;
    auto cw_at = [&](int o) { return colour_window && widescreen_window_mask(l, 5, o - offset, offset, width); };
    int a = 0;
    while (a < width) {
        const bool outside = a < s_c.left_limit || a >= s_c.right_limit;
        const bool cw = cw_at(a);
        // Without a colour window the runs end only at the level's limits.
        int z = a + 1;
        // Jumps straight to the next limit, so a line without a colour window takes at most three
        // spans.
        if (!colour_window) z = a < s_c.left_limit ? s_c.left_limit : a < s_c.right_limit ? s_c.right_limit : width;
        if (z > width) z = width;
        while (z < width && (z < s_c.left_limit || z >= s_c.right_limit) == outside && cw_at(z) == cw) ++z;
        ppu_output_span(s_c.scratch, s_c.main_line + a, s_c.sub_line + a, row + a, z - a,
                        region(prevent, cw) && math_bits, region(clip, cw));
        // Entry 0 marks a column with no sprite; it is forced to black whatever colour the output
        // stage gave it.
        if (outside)
            for (int i = a; i < z; ++i)
                if (!s_c.main_line[i]) row[i] = 0;
        a = z;
    }
}

bool widescreen_compose(uint32_t* out, int width, bool hud) {
    WideTrack& t = ws_track();
    if (!out || !t.frame_ready || (width & 1) || width < 256 || width > k_max_width) return false;
    // Created on first use and kept for later frames. If creation fails nothing has been written
    // yet, and the next call tries again.
    if (!s_c.scratch) {
        s_c.scratch = ppu_create();
        if (!s_c.scratch) return false;
    }
    // Extra columns per side when the picture is centred: width 384 gives 64.
    const int w = width / 2 - 128;
    s_c.width = width;
    s_c.w = w;
    s_c.hud_at_edges = hud ? 1 : 0;
    t.stats = WidescreenStats{};
    t.picture_extra = w;
    t.stats.widen = t.widen_level;
    t.stats.objects = t.render_count;
    s_c.left_ok = s_c.right_ok = t.widen_level;

    // The level map may stand in for BG1 on a side only where it agrees
    // with what the console shows at that edge on every displayed line.
    for (int i = 0; i < WS_LINES && (s_c.left_ok || s_c.right_ok); ++i) {
        const WideLine& l = t.lines[i];
        // Lines that are blanked or have BG1 off the main screen show nothing to compare with, so
        // they do not veto the level map.
        if (!ws_level_line(t, l) || (l.inidisp & 0x80) || !(l.tm & 1)) continue;
        const uint16_t* vram = t.vram[l.vram_slot & 3];
        int32_t x = 0, y = 0;
        line_world(t, l, i, &x, &y);
        // Two columns eight pixels apart test two neighbouring tiles at the edge, which makes a
        // chance match less likely.
        if (s_c.left_ok)
            s_c.left_ok = widescreen_edge_matches(l, vram, i, x, y, 0) && widescreen_edge_matches(l, vram, i, x, y, 8);
        if (s_c.right_ok)
            s_c.right_ok =
                widescreen_edge_matches(l, vram, i, x, y, 247) && widescreen_edge_matches(l, vram, i, x, y, 255);
    }

    // Placement of the native picture in the row.
    s_c.left_limit = 0;
    s_c.right_limit = width;
    // Centred by default; the block below shifts the picture only when the level is widened.
    s_c.offset = w;
    if (t.widen_level) {
        int first = -1;
        for (int i = 0; i < WS_LINES && first < 0; ++i)
            if (ws_level_line(t, t.lines[i]) && !(t.lines[i].inidisp & 0x80)) first = i;
        const int lo = ws_wram16(t.wram, WS_CAMERA_LO), hi = ws_wram16(t.wram, WS_CAMERA_HI);
        if (first >= 0 && lo <= hi) {
            int32_t j = 0, y = 0;
            line_world(t, t.lines[first], first, &j, &y);
            // The level spans world columns lo to hi + 256, so this is the last row start that
            // keeps the right end inside it. With lo = 0, hi = 1000 and width 384 it is 872; a
            // picture at j = 20 then gets k = 0 and offset 20, one at j = 1000 gets k = 872 and
            // offset 128.
            const int i_max = hi + 256 - width;
            int k = 0;
            if (lo > i_max) {
                // The level is narrower than the row, so it is centred. With lo = 0, hi = 64 and
                // width 384, i_max is -64 and k is -32; at j = 0 the offset is 32 and the limits
                // become 32 and 352, leaving 32 black columns on each side.
                k = (lo + i_max) / 2;
            } else {
                k = j - w;
                if (k < lo) k = lo;
                if (k > i_max) k = i_max;
            }
            int offset = j - k;
            // Keeps all 256 native columns inside the row, which the plain copy of native lines
            // below depends on.
            if (offset < 0) offset = 0;
            if (offset > width - 256) offset = width - 256;
            s_c.offset = offset;
            const int e = j - offset;
            if (lo - e > 0) s_c.left_limit = lo - e;
            if (hi + 256 - e < width) s_c.right_limit = hi + 256 - e;
        }
    }
    const int offset = s_c.offset;

    // Sprites that move with the picture.
    std::memset(s_c.obj_moved, 0, sizeof s_c.obj_moved);
    std::memset(s_c.obj_pan, 0, sizeof s_c.obj_pan);
    // With the picture centred and the HUD left in place, oam_pass already puts these sprites
    // where they belong.
    if (offset != w || hud)
        for (uint32_t i = 0; i < t.hud_slots && i < 128; ++i) s_c.obj_moved[i] = 1;
    for (uint32_t k = 0; k < t.render_count; ++k) {
        const WideObject& o = t.render[k];
        if (!o.anchored || !o.on_screen) continue;
        const int slot = o.oam_slot & 0x7F;
        if (hud) {
            // Compares the sprite's target shift with the shift the picture gives it anyway; if
            // they agree oam_pass draws it and no move is needed.
            if (offset != w + (w * o.pan) / 64) {
                s_c.obj_moved[slot] = 1;
                s_c.obj_pan[slot] = o.pan;
            }
        } else if (offset != w) {
            // The pan stays 0 here, so the sprite keeps its centred place while the picture shifts
            // beneath it.
            s_c.obj_moved[slot] = 1;
        }
    }

    for (int j = 0; j < WS_LINES; ++j) {
        uint32_t* row = out + size_t(j) * size_t(width);
        const uint32_t* native = t.frame + size_t(j) * 256;
        if (t.widen_level && ws_level_line(t, t.lines[j])) {
            widescreen_render_line(row, width, offset, j);
            t.stats.wide_lines++;
            // Comparison with the native frame makes sense only when nothing was moved on purpose.
            // The top byte of the pixels is ignored.
            if (offset == w && !hud)
                for (int x = 0; x < 256; ++x)
                    if ((row[offset + x] ^ native[x]) & 0xFFFFFF) t.stats.changed_pixels++;
        } else {
            std::memset(row, 0, size_t(width) * 4);
            std::memcpy(row + offset, native, 256 * 4);
            t.stats.native_lines++;
        }
    }
    t.stats.offset = uint32_t(offset);
    return true;
}
