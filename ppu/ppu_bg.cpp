// Background layers for one line: 2, 4 and 8 bpp tile layers with 8x8 or
// 16x16 tiles, mosaic, mode 2 offset-per-tile and the Mode 7 plane.
#include <emmintrin.h>

#include <cstring>

#include "ppu/ppu_bg_internal.h"

static constexpr PpuSpreadTables make_spread() {
    PpuSpreadTables t{};
    for (int b = 0; b < 256; b++) {
        uint64_t f = 0, r = 0;
        for (int i = 0; i < 8; i++) {
            f |= uint64_t((b >> (7 - i)) & 1) << (8 * i);
            r |= uint64_t((b >> i) & 1) << (8 * i);
        }
        t.fwd[b] = f;
        t.rev[b] = r;
    }
    return t;
}
constexpr PpuSpreadTables ppu_spread = make_spread();

uint32_t ppu_bg_char_base(const Ppu* p, int layer) {
    const uint8_t nba = layer < 2 ? p->regs.bg12nba : p->regs.bg34nba;
    return uint32_t((layer & 1) ? nba >> 4 : nba & 15) << 12;
}

// Word address of the tilemap entry under pixel (x, y) of a layer.
uint32_t ppu_bg_map_addr(const Ppu* p, int layer, uint32_t x, uint32_t y, int tile_shift) {
    const uint8_t sc = p->regs.bgsc[layer];
    const uint32_t base = uint32_t(sc & 0xFC) << 8;
    const uint32_t xh = (x >> (tile_shift + 5)) & 1;
    const uint32_t yh = (y >> (tile_shift + 5)) & 1;
    uint32_t sel = 0;
    switch (sc & 3) {
    case 1: sel = xh; break;
    case 2: sel = yh; break;
    case 3: sel = xh + 2 * yh; break;
    default: break;
    }
    const uint32_t row = (y >> tile_shift) & 31, col = (x >> tile_shift) & 31;
    return (base + sel * 1024 + row * 32 + col) & 0x7FFF;
}

uint16_t ppu_bg3_tilemap_entry(const Ppu* p, int tile_col, int tile_row) {
    // Tile units: the map choice is bit 5 of the column and of the row.
    const uint32_t x = uint32_t(tile_col) << 3, y = uint32_t(tile_row) << 3;
    return p->vram[ppu_bg_map_addr(p, 2, x, y, 3)];
}

// Offset-per-tile (modes 2, 4, 6): the scroll a layer uses at screen column
// x. In modes 2 and 6 the entries come from BG3's map one row above and one
// row below its vertical scroll, at the column left of the tile; mode 4's
// single entry is placed as its branch below says.
void ppu_bg_opt_scroll(const Ppu* p, int layer, int x, uint32_t* hofs, uint32_t* vofs) {
    const uint32_t h = p->regs.bg_hofs[layer], v = p->regs.bg_vofs[layer];
    *hofs = h;
    *vofs = v;
    if (x < 8 - int(h & 7)) return; // the first, partial tile keeps its own scroll
    const int xs = x - ((x + int(h & 7)) & 7);
    const bool big = p->regs.bgmode & 0x40;
    const int r = big ? 4 : 3;
    const uint32_t mask = big ? 1023 : 511;
    const uint32_t h3 = p->regs.bg_hofs[2], v3 = p->regs.bg_vofs[2];
    const int col = int(((uint32_t(xs) + h3 - 1) & mask) >> r);
    const int hrow = int(((v3 - 1) & mask) >> r);
    const uint16_t enable = uint16_t(layer == 0 ? 0x2000 : 0x4000);
    if ((p->regs.bgmode & 7) == 4) {
        // One entry per tile: screen tile n (n >= 1, the partial first tile
        // being 0) takes BG3 map column n - 1 past BG3's coarse horizontal
        // scroll, in the row its vertical scroll points at. Bit 15 says
        // whether the entry scrolls vertically, and then it is the layer's
        // vertical scroll itself.
        const uint32_t n = uint32_t(x + int(h & 7)) >> 3;
        const int c4 = int((((n - 1) << 3) + (h3 & ~7u)) & mask) >> r;
        const uint16_t e = ppu_bg3_tilemap_entry(p, c4, int((v3 & mask) >> r));
        if (!(e & enable)) return;
        if (e & 0x8000) *vofs = e & 0x3FFu;
        else *hofs = ((e & 0xFFF8u) | (h & 7)) & 0x3FF;
        return;
    }
    const uint16_t he = ppu_bg3_tilemap_entry(p, col, hrow);
    const int vrow = int(((v3 + 7) & mask) >> r);
    const uint16_t ve = ppu_bg3_tilemap_entry(p, col, vrow);
    if (he & enable) *hofs = ((he & 0xFFF8u) | (h & 7)) & 0x3FF;
    if (ve & enable) *vofs = (ve + 1u) & 0x3FF;
}

// The pixel of `entry` at fine column fx and fine row fy of its tile.
static uint32_t entry_pixel(const Ppu* p, int layer, int bpp, uint16_t entry, uint32_t fx, uint32_t fy,
                            bool big) {
    const int shift = big ? 4 : 3;
    if (entry & 0x4000) fx = ((1u << shift) - 1) - fx;
    if (entry & 0x8000) fy = ((1u << shift) - 1) - fy;
    uint32_t tile = entry & 0x3FF;
    if (big) tile += (fx >> 3) + ((fy >> 3) << 4);
    const uint32_t words = uint32_t(bpp) * 4;
    const uint32_t addr = ppu_bg_char_base(p, layer) + (tile & 0x3FF) * words + (fy & 7);
    const uint64_t row = ppu_bg_row_pixels(p->vram, addr, bpp, false);
    return uint32_t(row >> (8 * (fx & 7))) & 0xFF;
}

uint32_t ppu_bg_fetch(const Ppu* p, int layer, int bpp, uint32_t x, uint32_t y, bool big,
                      uint16_t* entry_out) {
    const int shift = big ? 4 : 3;
    const uint16_t entry = p->vram[ppu_bg_map_addr(p, layer, x, y, shift)];
    if (entry_out) *entry_out = entry;
    const uint32_t m = (1u << shift) - 1;
    return entry_pixel(p, layer, bpp, entry, x & m, y & m, big);
}

// Modes 5 and 6 at hi-res column x (0-1023 after the scroll): a tile is 16
// columns wide (a character and its right neighbour) whatever the size bit,
// which sets only its height, 8 or 16 lines.
uint32_t ppu_bg_fetch_hires(const Ppu* p, int layer, int bpp, uint32_t x, uint32_t y, bool tall,
                            uint16_t* entry_out) {
    const int ys = tall ? 4 : 3;
    const uint8_t sc = p->regs.bgsc[layer];
    const uint32_t xh = (x >> 9) & 1, yh = (y >> (ys + 5)) & 1;
    const uint32_t sel = (sc & 3) == 1 ? xh : (sc & 3) == 2 ? yh : (sc & 3) == 3 ? xh + 2 * yh : 0;
    const uint32_t row = (y >> ys) & 31, col = (x >> 4) & 31;
    const uint32_t word = ((uint32_t(sc & 0xFC) << 8) + sel * 1024 + row * 32 + col) & 0x7FFF;
    const uint16_t entry = p->vram[word];
    if (entry_out) *entry_out = entry;
    uint32_t fx = x & 15, fy = y & ((1u << ys) - 1);
    if (entry & 0x4000) fx = 15 - fx;
    if (entry & 0x8000) fy = ((1u << ys) - 1) - fy;
    const uint32_t tile = ((entry & 0x3FF) + (fx >> 3) + ((fy >> 3) << 4)) & 0x3FF;
    const uint32_t addr = ppu_bg_char_base(p, layer) + tile * uint32_t(bpp) * 4 + (fy & 7);
    const uint64_t pixels = ppu_bg_row_pixels(p->vram, addr, bpp, false);
    return uint32_t(pixels >> (8 * (fx & 7))) & 0xFF;
}

// The same for BG1 and BG2 while their world layer is the source: a tile
// not wholly inside columns 0-255 takes its entry from ws_world_tile. `col`
// is the screen column sampled; 16x16 world tiles take their fine row and
// column from the world position.
static uint32_t world_fetch(const Ppu* p, int layer, int bpp, int col, uint32_t hofs, uint32_t y, bool big,
                            uint16_t* entry_out) {
    const int shift = big ? 4 : 3;
    const uint32_t m = (1u << shift) - 1;
    const uint32_t x = uint32_t(col) + hofs;
    const uint32_t word = ppu_bg_map_addr(p, layer, x, y, shift);
    const int first = col - int(x & m);
    uint16_t entry = p->vram[word];
    uint32_t fx = x & m, fy = y & m;
    if (first < 0 || first + int(m) + 1 > 256) {
        entry = ws_world_tile(layer, first, y, hofs, word, entry);
        if (big) {
            const int64_t ry = int64_t(ws_world_row_phase(layer)) + int64_t((y - uint32_t(ws_world_ref_y(layer))) & 1023);
            const int64_t rx = int64_t(col) + int64_t(ws_world_x_origin(layer));
            if (ry >= 0) fy = uint32_t(ry) & 15;
            if (rx >= 0) fx = uint32_t(rx) & 15;
        }
    }
    *entry_out = entry;
    return entry_pixel(p, layer, bpp, entry, fx, fy, big);
}

// Index bits a pixel of this depth adds for its palette.
static inline uint32_t palette_part(uint16_t entry, int bpp) {
    const uint32_t pal = (entry >> 10) & 7;
    return bpp == 2 ? pal << 2 : bpp == 4 ? pal << 4 : 0;
}

// --- plain 8x8 routine -------------------------------------------------------

// Writes the opaque pixels of `bits` (one byte per pixel, leftmost first)
// into n entries where the entry there is below the key.
static inline void put_row(uint16_t* d, uint64_t bits, int n, uint16_t key) {
    for (int i = 0; i < n; i++, bits >>= 8) {
        const uint16_t c = uint16_t(bits & 0xFF);
        if (c && d[i] < key) d[i] = uint16_t(key | c);
    }
}

// The same for a whole tile, eight entries at once: write where the pixel
// is opaque and the present entry is below the key.
static inline void put_tile(uint16_t* d, uint64_t px, uint16_t key) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i pix = _mm_unpacklo_epi8(_mm_cvtsi64_si128(int64_t(px)), zero);
    const __m128i cur = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
    const __m128i k = _mm_set1_epi16(int16_t(key));
    const __m128i below = _mm_cmpeq_epi16(_mm_subs_epu16(k, cur), zero); // cur >= key
    const __m128i keep = _mm_or_si128(below, _mm_cmpeq_epi16(pix, zero));
    const __m128i nv = _mm_or_si128(pix, k);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d),
                     _mm_or_si128(_mm_and_si128(keep, cur), _mm_andnot_si128(keep, nv)));
}

// Character row addresses and keys of eight map entries: the row's first
// plane word (mod 2^16; VRAM reads mask it) and the key with the palette part.
template <int BPP>
static inline void tile_rows8(const uint16_t* entries, uint16_t* addr, uint16_t* key,
                              uint32_t char_base, uint32_t fine_y, uint16_t hi_key, uint16_t lo_key) {
    constexpr int shift = BPP == 2 ? 3 : BPP == 4 ? 4 : 5; // words per character: 8, 16, 32
    const __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i*>(entries));
    const __m128i vflip = _mm_and_si128(_mm_srai_epi16(e, 15), _mm_set1_epi16(7));
    const __m128i fy = _mm_xor_si128(_mm_set1_epi16(int16_t(fine_y)), vflip);
    const __m128i chr = _mm_slli_epi16(_mm_and_si128(e, _mm_set1_epi16(0x3FF)), shift);
    const __m128i a = _mm_add_epi16(_mm_add_epi16(chr, fy), _mm_set1_epi16(int16_t(char_base)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(addr), a);
    const __m128i pri = _mm_cmpeq_epi16(_mm_and_si128(e, _mm_set1_epi16(0x2000)), _mm_set1_epi16(0x2000));
    __m128i k = _mm_or_si128(_mm_and_si128(pri, _mm_set1_epi16(int16_t(hi_key))),
                             _mm_andnot_si128(pri, _mm_set1_epi16(int16_t(lo_key))));
    // Palette part: 4 x palette (2bpp) or 16 x palette (4bpp); 8bpp has none.
    if constexpr (BPP == 2) k = _mm_or_si128(k, _mm_and_si128(_mm_srli_epi16(e, 8), _mm_set1_epi16(0x1C)));
    if constexpr (BPP == 4) k = _mm_or_si128(k, _mm_and_si128(_mm_srli_epi16(e, 6), _mm_set1_epi16(0x70)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(key), k);
}

template <int BPP>
static void bg_plain_span(const Ppu* p, uint16_t* dst, int layer, int x0, int x1, uint32_t hofs,
                          uint32_t y, uint16_t hi_key, uint16_t lo_key, bool world = false) {
    const uint32_t char_base = ppu_bg_char_base(p, layer);
    uint16_t* d = dst + PPU_LINE_ORIGIN;
    int x = x0;
    // The tiles of the span from the first (possibly entered part way, at
    // its fine column) to the last (possibly cut); all but the first start
    // at a tile boundary.
    const int fine = int((uint32_t(x0) + hofs) & 7);
    const int tiles = x0 < x1 ? (fine + (x1 - x0) + 7) / 8 : 0;
    // The line's map row, left screen then right screen (each 32 entries
    // inside one 1024-word map, so neither wraps), twice over: bits 3-8 of
    // the scrolled column index it, and up to 64 tiles read on without a
    // wrap. Wider spans (extra columns) copy their entries one by one.
    constexpr int k_max = PPU_LINE_WIDTH / 8 + 2;
    uint16_t map[128 + 8], ent_wide[k_max + 8], addr[k_max + 8], key[k_max + 8];
    std::memcpy(map, p->vram + ppu_bg_map_addr(p, layer, 0, y, 3), 64);
    std::memcpy(map + 32, p->vram + ppu_bg_map_addr(p, layer, 256, y, 3), 64);
    std::memcpy(map + 64, map, 128);
    std::memset(map + 128, 0, 16);
    const uint32_t col0 = ((uint32_t(x0) + hofs) >> 3) & 63;
    const uint16_t* ent = map + col0;
    if (tiles > 64 || world) {
        for (int t = 0; t < tiles; t++) ent_wide[t] = map[(col0 + uint32_t(t)) & 63];
        std::memset(ent_wide + tiles, 0, 16);
        ent = ent_wide;
    }
    if (world) {
        // Tiles not wholly inside columns 0-255 come from the world layer.
        for (int t = 0; t < tiles; t++) {
            const int first = x0 - fine + 8 * t;
            if (first >= 0 && first + 8 <= 256) continue;
            const uint32_t word = ppu_bg_map_addr(p, layer, uint32_t(first) + hofs, y, 3);
            ent_wide[t] = ws_world_tile(layer, first, y, hofs, word, ent_wide[t]);
        }
    }
    for (int t = 0; t < tiles; t += 8)
        tile_rows8<BPP>(ent + t, addr + t, key + t, char_base, y & 7, hi_key, lo_key);

    int t = 0;
    if (fine && tiles) {
        const uint64_t px = ppu_bg_row_pixels(p->vram, addr[0], BPP, ent[0] & 0x4000);
        const int n = 8 - fine < x1 - x ? 8 - fine : x1 - x;
        if (px) put_row(d + x, px >> (8 * fine), n, key[0]);
        x += n;
        t = 1;
    }
    for (; x + 8 <= x1; x += 8, t++) {
        const uint64_t px = ppu_bg_row_pixels(p->vram, addr[t], BPP, ent[t] & 0x4000);
        if (px) put_tile(d + x, px, key[t]);
    }
    if (x < x1) {
        const uint64_t px = ppu_bg_row_pixels(p->vram, addr[t], BPP, ent[t] & 0x4000);
        if (px) put_row(d + x, px, x1 - x, key[t]);
    }
}

// --- per-pixel routines (mosaic, 16x16) --------------------------------------

static inline void put_pixel(uint16_t* dst, int x, uint32_t c, uint16_t entry, int bpp,
                             uint16_t hi_key, uint16_t lo_key) {
    if (!c) return;
    const uint16_t key = uint16_t(((entry & 0x2000) ? hi_key : lo_key) | palette_part(entry, bpp));
    uint16_t& d = dst[x + PPU_LINE_ORIGIN];
    if (d < key) d = uint16_t(key | c);
}

static inline int mosaic_column(const Ppu* p, int x) {
    const uint8_t* t = ppu_mosaic_table(p);
    return x < 0 ? t[0] : x > 255 ? t[255] : t[x];
}

// Pixels are written only in columns [clip_lo, clip_hi); the blocks keep
// their places.
static void bg_mosaic_span(const Ppu* p, uint16_t* dst, int layer, int bpp, int x0, int x1,
                           uint32_t hofs, uint32_t y, uint16_t hi_key, uint16_t lo_key, int clip_lo,
                           int clip_hi, bool world) {
    const int size = ppu_mosaic_size(p);
    const uint8_t* t = ppu_mosaic_table(p);
    int x = x0;
    while (x < x1) {
        int end;
        if (x < 0) end = size;                 // the block left of column 0 ends at `size`
        else if (x > 255) end = x + size;
        else end = t[x] + size;
        if (end <= x) end = x + 1;
        if (end > x1) end = x1;
        uint16_t entry;
        const uint32_t c = world ? world_fetch(p, layer, bpp, x, hofs, y, false, &entry)
                                 : ppu_bg_fetch(p, layer, bpp, uint32_t(x) + hofs, y, false, &entry);
        const int from = x > clip_lo ? x : clip_lo, to = end < clip_hi ? end : clip_hi;
        for (int i = from; i < to; i++) put_pixel(dst, i, c, entry, bpp, hi_key, lo_key);
        x = end;
    }
}

static void bg_16px_span(const Ppu* p, uint16_t* dst, int layer, int bpp, int x0, int x1,
                         uint32_t hofs, uint32_t y, bool mosaic, uint16_t hi_key, uint16_t lo_key, bool world) {
    for (int x = x0; x < x1; x++) {
        const int col = mosaic ? mosaic_column(p, x) : x;
        uint16_t entry;
        const uint32_t c = world ? world_fetch(p, layer, bpp, col, hofs, y, true, &entry)
                                 : ppu_bg_fetch(p, layer, bpp, uint32_t(col) + hofs, y, true, &entry);
        put_pixel(dst, x, c, entry, bpp, hi_key, lo_key);
    }
}

// --- layer entry points ------------------------------------------------------

// While a wide-line hook is set it owns the extra columns: a layer with hook
// clips keeps only source columns left..255 - right, else BG1 and BG3 (the
// even layers) keep columns 0-255. Narrows [x0, x1) for a span with scroll
// offset `off`.
static void hook_clip(const Ppu* p, int layer, int off, int* x0, int* x1) {
    const int l = p->ws_hook_clip[layer][0], r = p->ws_hook_clip[layer][1];
    int lo, hi;
    if (l || r) {
        lo = l - off;
        hi = 256 - r - off;
    } else if (!(layer & 1)) {
        lo = 0;
        hi = 256;
    } else {
        return;
    }
    if (*x0 < lo) *x0 = lo;
    if (*x1 > hi) *x1 = hi;
}

// Draws the layer's spans into dst. `own_line`: dst is the screen's own
// line buffer (BG3's top strips are drawn only there).
static void bg_draw(Ppu* p, uint16_t* dst, int line, int screen, int layer, int bpp, uint16_t hi_key,
                    uint16_t lo_key, int mosaic, bool own_line) {
    LineSpans spans;
    ppu_layer_spans(&spans, p, layer, line, screen);
    const bool big = p->regs.bgmode & (0x10 << layer);
    if (!big && !mosaic) {
        // One rule moves spans per line: side strips (4bpp), BG3's top
        // strips, or else the edge shifts.
        const bool moved = bpp == 4 ? ppu_side_strips(p, layer, line, &spans)
                           : layer == 2 && own_line ? ppu_bg3_top_strips(p, line, &spans)
                                                    : false;
        if (!moved) ppu_span_edge_offsets(p, layer, &spans);
    }
    const bool clip = bpp == 4 && !big && p->wide_line_hook;
    const uint32_t hofs = p->regs.bg_hofs[layer], vofs = p->regs.bg_vofs[layer];
    const uint32_t ybase = mosaic ? ppu_mosaic_table(p)[line & 255] : uint32_t(line);
    const uint32_t y = ybase + vofs;
    // BG1 and BG2 (4bpp) may take their edge and extra-column tiles from
    // the world map.
    const bool world = bpp == 4 && layer < 2 && ws_world_source(layer);
    for (int i = 0; i < spans.count; i++) {
        if (spans.mask & (1 << i)) continue;
        int x0 = spans.edges[i], x1 = spans.edges[i + 1];
        const uint32_t h = hofs + uint32_t(spans.offsets[i]);
        if (big) {
            bg_16px_span(p, dst, layer, bpp, x0, x1, hofs, y, mosaic, hi_key, lo_key, world);
        } else if (mosaic) {
            int lo = x0, hi = x1;
            if (clip) hook_clip(p, layer, 0, &lo, &hi);
            bg_mosaic_span(p, dst, layer, bpp, x0, x1, hofs, y, hi_key, lo_key, lo, hi, world);
        } else {
            if (clip) hook_clip(p, layer, spans.offsets[i], &x0, &x1);
            if (bpp == 2) bg_plain_span<2>(p, dst, layer, x0, x1, h, y, hi_key, lo_key);
            else bg_plain_span<4>(p, dst, layer, x0, x1, h, y, hi_key, lo_key, world);
        }
    }
}

namespace {
enum class Fill : uint8_t { DIRECT, STRETCH, EDGE, RECTS, MIRROR };
}

// How the layer's extra columns are filled on this line; the first rule that
// applies wins. *set gets the stretch or mirror set used.
static Fill fill_mode(const Ppu* p, int layer, int line, int bpp, int* set) {
    const uint8_t bit = uint8_t(1 << layer);
    if (ppu_ws_in_band(p->ws_rows_stretch[layer], line)) return Fill::STRETCH;
    if (ppu_ws_in_band(p->ws_rows_wrap[layer], line) || ((p->ws_bg_mirror_mask | p->ws_bg_wrap_mask) & bit))
        return Fill::EDGE;
    if (!ppu_ws_layer_may_widen(p, layer, line, bpp == 2)) return Fill::DIRECT;
    if ((*set = ppu_ws_stretch_set(p, layer, line)) >= 0) return Fill::RECTS;
    if ((*set = ppu_ws_mirror_set(p, layer, line)) >= 0) return Fill::MIRROR;
    return Fill::DIRECT;
}

static void bg_layer(Ppu* p, uint16_t* dst, int line, int screen, int layer, int bpp,
                     uint16_t hi_key, uint16_t lo_key, int mosaic) {
    if (!(ppu_screen_layers(p, screen) & (1 << layer))) return;
    int set = 0;
    const Fill fill = fill_mode(p, layer, line, bpp, &set);
    if (fill == Fill::DIRECT) {
        bg_draw(p, dst, line, screen, layer, bpp, hi_key, lo_key, mosaic, dst == p->main_line || dst == p->sub_line);
        return;
    }
    // The layer is drawn with its own extent into a scratch line, then
    // copied out; the copies read only the cleared range.
    uint16_t scratch[PPU_LINE_WIDTH];
    ppu_clear_line(p, scratch, PPU_BACKDROP_ENTRY);
    bg_draw(p, scratch, line, screen, layer, bpp, hi_key, lo_key, mosaic, false);
    const uint8_t bit = uint8_t(1 << layer);
    switch (fill) {
    case Fill::STRETCH: ppu_wide_line_stretch(p, dst, scratch); break;
    case Fill::EDGE:
        ppu_wide_edge_fill(p, dst, scratch, (p->ws_bg_wrap_mask & bit) != 0,
                           ppu_ws_in_band(p->ws_rows_wrap[layer], line));
        break;
    case Fill::RECTS:
        ppu_wide_rect_stretch(p, dst, scratch, p->ws_stretch_rects[set][layer], p->ws_stretch_count[set][layer]);
        break;
    case Fill::MIRROR:
        ppu_wide_range_mirror(p, dst, scratch, p->ws_mirror_x0[set][layer], p->ws_mirror_x1[set][layer],
                              int(p->regs.bg_hofs[layer]));
        break;
    case Fill::DIRECT: break;
    }
}

void ppu_bg_layer_2bpp(Ppu* p, uint16_t* dst, int line, int screen, int layer, uint16_t hi_key,
                       uint16_t lo_key, int mosaic) {
    bg_layer(p, dst, line, screen, layer, 2, hi_key, lo_key, mosaic);
}

void ppu_bg_layer_4bpp(Ppu* p, uint16_t* dst, int line, int screen, int layer, uint16_t hi_key,
                       uint16_t lo_key, int mosaic) {
    bg_layer(p, dst, line, screen, layer, 4, hi_key, lo_key, mosaic);
}

// Pixel capture: plane A's row gets the captured layer's 4bpp pixels with
// their palettes (pixel | palette << 4, 0 where transparent), plane B's row
// BG1's palette (palette << 4) in every column BG1 draws. Mode 2 reads the
// scroll per tile as BG1 and BG2 are drawn.
void ppu_bg_capture_line(Ppu* p, int line, int screen, int layer) {
    if (screen != 0 || line < 1 || line > 224 || !p->pixel_plane_mode || layer < 0 || layer > 1) return;
    const size_t row = size_t(line - 1) * 256;
    uint8_t* a = p->pixel_plane_a + row;
    uint8_t* b = p->pixel_plane_b + row;
    std::memset(a, 0, 256);
    std::memset(b, 0, 256);
    const bool opt = ppu_bg_mode(p) == 2;
    for (int k = 0; k < 2; k++) {
        const int l = k == 0 ? layer : 0;
        uint8_t* plane = k == 0 ? a : b;
        if (!(p->regs.tm & (1 << l))) continue;
        LineSpans spans;
        ppu_layer_spans(&spans, p, l, line, 0);
        const bool big = p->regs.bgmode & (0x10 << l);
        for (int i = 0; i < spans.count; i++) {
            if (spans.mask & (1 << i)) continue;
            const int x0 = spans.edges[i] < 0 ? 0 : spans.edges[i];
            const int x1 = spans.edges[i + 1] > 256 ? 256 : spans.edges[i + 1];
            for (int x = x0; x < x1; x++) {
                uint32_t hofs = p->regs.bg_hofs[l], vofs = p->regs.bg_vofs[l];
                if (opt) ppu_bg_opt_scroll(p, l, x, &hofs, &vofs);
                uint16_t entry;
                const uint32_t c = ppu_bg_fetch(p, l, 4, uint32_t(x) + hofs, uint32_t(line) + vofs, big, &entry);
                const uint8_t pal = uint8_t(((entry >> 10) & 7) << 4);
                if (k == 1) plane[x] = pal;
                else if (c) plane[x] = uint8_t(c | pal);
            }
        }
    }
}

// Mode 2: BG1 and BG2 with their scroll taken per 8-column tile from BG3.
void ppu_bg_opt_line(Ppu* p, uint16_t* dst, int line, int screen, int layer, uint16_t hi_key,
                     uint16_t lo_key) {
    // The capture goes with BG1's pass, before any early return, so both
    // rows are written on every captured line.
    if (layer == 0) ppu_bg_capture_line(p, line, screen, p->pixel_plane_mode - 1);
    if (!(ppu_screen_layers(p, screen) & (1 << layer))) return;
    LineSpans spans;
    ppu_layer_spans(&spans, p, layer, line, screen);
    ppu_side_strips(p, layer, line, &spans);
    const bool big = p->regs.bgmode & (0x10 << layer);
    for (int i = 0; i < spans.count; i++) {
        if (spans.mask & (1 << i)) continue;
        const int off = spans.offsets[i];
        int x0 = spans.edges[i], x1 = spans.edges[i + 1];
        if (p->wide_line_hook) hook_clip(p, layer, off, &x0, &x1);
        for (int x = x0; x < x1; x++) {
            // The tile's scroll and pixel come from its source column.
            const int xs = x + off;
            uint32_t hofs, vofs;
            ppu_bg_opt_scroll(p, layer, xs, &hofs, &vofs);
            uint16_t entry;
            const uint32_t c =
                ppu_bg_fetch(p, layer, 4, uint32_t(xs) + hofs, uint32_t(line) + vofs, big, &entry);
            if (!c) continue;
            uint16_t& d = dst[x + PPU_LINE_ORIGIN];
            const uint16_t key = (entry & 0x2000) ? hi_key : lo_key;
            if (d < key) d = uint16_t(key | c | palette_part(entry, 4));
        }
    }
}

// Mode 3 BG1: 256 colours straight from the pixel, no mosaic.
void ppu_bg_mode3_bg1(Ppu* p, uint16_t* dst, int line, int screen, uint16_t hi_key, uint16_t lo_key) {
    if (!(ppu_screen_layers(p, screen) & 1)) return;
    LineSpans spans;
    ppu_layer_spans(&spans, p, 0, line, screen);
    const bool big = p->regs.bgmode & 0x10;
    const uint32_t y = uint32_t(line) + p->regs.bg_vofs[0];
    const uint32_t hofs = p->regs.bg_hofs[0];
    for (int i = 0; i < spans.count; i++) {
        if (spans.mask & (1 << i)) continue;
        const int x0 = spans.edges[i], x1 = spans.edges[i + 1];
        if (!big) {
            bg_plain_span<8>(p, dst, 0, x0, x1, hofs + uint32_t(spans.offsets[i]), y, hi_key, lo_key);
            continue;
        }
        for (int x = x0; x < x1; x++) {
            uint16_t entry;
            const uint32_t c = ppu_bg_fetch(p, 0, 8, uint32_t(x) + hofs, y, true, &entry);
            if (!c) continue;
            uint16_t& d = dst[x + PPU_LINE_ORIGIN];
            const uint16_t key = (entry & 0x2000) ? hi_key : lo_key;
            if (d < key) d = uint16_t(key | c);
        }
    }
}

// --- Mode 7 ------------------------------------------------------------------

void ppu_m7_line_origin(const Ppu* p, int y, int32_t* x0, int32_t* y0) {
    const PpuRegs& r = p->regs;
    const int32_t cx = ppu_sext13(r.m7x), cy = ppu_sext13(r.m7y);
    const int32_t h = ppu_m7_clip10(ppu_sext13(r.m7hofs) - cx);
    const int32_t v = ppu_m7_clip10(ppu_sext13(r.m7vofs) - cy);
    const int32_t a = r.m7a, b = r.m7b, c = r.m7c, d = r.m7d;
    *x0 = ((y * b) & ~63) + cx * 256 + ((h * a) & ~63) + ((v * b) & ~63);
    *y0 = cy * 256 + ((h * c) & ~63) + ((v * d) & ~63) + ((y * d) & ~63);
}

uint32_t ppu_m7_texel(const Ppu* p, int32_t X, int32_t Y) {
    const uint8_t sel = p->regs.m7sel;
    uint32_t tile;
    if ((sel & 0x80) && ((uint32_t(X) > 0x3FFFF) || (uint32_t(Y) > 0x3FFFF))) {
        if (!(sel & 0x40)) return 0;
        tile = 0;
    } else {
        tile = p->vram[((uint32_t(Y) >> 11) & 127) * 128 + ((uint32_t(X) >> 11) & 127)] & 0xFF;
    }
    return p->vram[(tile * 64 + ((uint32_t(Y) >> 8) & 7) * 8 + ((uint32_t(X) >> 8) & 7)) & 0x7FFF] >> 8;
}

void ppu_bg_mode7_line(Ppu* p, uint16_t* dst, int line, int screen) {
    if (!(ppu_screen_layers(p, screen) & 1)) return;
    LineSpans spans;
    ppu_layer_spans(&spans, p, 0, line, screen);
    const uint8_t sel = p->regs.m7sel;
    const bool mosaic = (p->regs.mosaic & 1) != 0;
    int y = mosaic ? ppu_mosaic_table(p)[line & 255] : line;
    if (sel & 2) y = 255 - y;
    int32_t X0, Y0;
    ppu_m7_line_origin(p, y, &X0, &Y0);
    const int32_t a = p->regs.m7a, c = p->regs.m7c;
    const int32_t step_x = (sel & 1) ? -a : a, step_y = (sel & 1) ? -c : c;
    const int size = ppu_mosaic_size(p);
    for (int i = 0; i < spans.count; i++) {
        if (spans.mask & (1 << i)) continue;
        const int s = spans.edges[i], e = spans.edges[i + 1];
        const int32_t u = (sel & 1) ? 255 - s : s;
        int32_t X = X0 + u * a, Y = Y0 + u * c;
        uint16_t* d = dst + PPU_LINE_ORIGIN;
        if (!mosaic) {
            for (int x = s; x < e; x++, X += step_x, Y += step_y) {
                const uint32_t px = ppu_m7_texel(p, X, Y);
                if (px) d[x] = uint16_t(0x5000 | px);
            }
            continue;
        }
        const uint8_t* t = ppu_mosaic_table(p);
        int x = s;
        while (x < e) {
            int end = x < 0 ? size : x > 255 ? x + size : t[x] + size;
            if (end <= x) end = x + 1;
            if (end > e) end = e;
            const uint32_t px = ppu_m7_texel(p, X, Y);
            for (int k = x; k < end; k++)
                if (px) d[k] = uint16_t(0x5000 | px);
            X += step_x * (end - x);
            Y += step_y * (end - x);
            x = end;
        }
    }
}
