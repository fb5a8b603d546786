// Where BG1 and BG2 take the tiles of their extra columns: the world map,
// a row period found in VRAM, or a fallback entry, in that order.
#include <initializer_list>

#include "ppu/ppu_internal.h"

namespace {

// Entry at column j (0-63) of tilemap row `row`: the second 32 columns are
// the next 1024 words. Every index stays inside VRAM.
uint16_t probe_entry(const WsWorldLayer* l, uint32_t row, uint32_t j) {
    j &= 63;
    const uint32_t w = uint32_t(l->map_base) + row * 32 + (j & 31) + (j >= 32 ? 1024 : 0);
    return l->probe_vram[w & 0x7FFF];
}

// The smallest of 4, 8 and 16 over which the 32 visible entries from
// column m repeat, or 0.
uint8_t find_period(const WsWorldLayer* l, uint32_t row, uint32_t m) {
    for (uint32_t t : {4u, 8u, 16u}) {
        bool fits = true;
        for (uint32_t k = m; k <= m + 31 - t && fits; k++) fits = probe_entry(l, row, k) == probe_entry(l, row, k + t);
        if (fits) return uint8_t(t);
    }
    return 0;
}

} // namespace

bool ws_world_source(int layer) {
    const WsWorldLayer* l = ws_world_rec(layer);
    return l && l->active && (l->period_probe || l->tiles);
}

uint16_t ws_world_tile(int layer, int x, uint32_t y, uint32_t hofs, uint32_t word, uint16_t vram_entry) {
    WsWorldLayer* l = ws_world_rec(layer);
    if (!l || !l->active) return vram_entry;
    const int s = ws_world_shift(l);
    if (x >= 0 && x + (1 << s) <= 256) return vram_entry;
    WsWorldHits* h = ws_world_hit_rec(layer);
    const int right = x < 0 ? 0 : 1; // a tile cut at the right edge counts as right
    const int64_t base = l->fixed_rows ? int64_t(l->ref_y & ((1u << s) - 1)) : int64_t(l->y_origin);
    const int64_t wy = int64_t((y - l->ref_y) & 1023) + base;
    const int64_t wx = int64_t(x) + int64_t(l->x_origin);
    if (l->tiles && wx >= 0 && wy >= 0) {
        const int64_t c = wx >> s, r = wy >> s;
        if (c < WS_WORLD_COLUMNS && r < WS_WORLD_ROWS) {
            const uint32_t i = ws_world_index(uint32_t(c), uint32_t(r));
            if (ws_world_bit(l->known, i)) {
                h->n[right ? WS_HIT_WORLD_RIGHT : WS_HIT_WORLD_LEFT]++;
                return l->tiles[i];
            }
        }
        h->n[right ? WS_MISS_WORLD_RIGHT : WS_MISS_WORLD_LEFT]++;
    }
    const uint32_t d = (word - l->map_base) & 0xFFFF;
    if (l->period_probe && l->probe_vram && d < 2048) {
        const uint32_t row = (d >> 5) & 31;
        const uint32_t m = (hofs >> s) & 63;
        WsWorldRowCache& rc = l->row_cache[row];
        if (!rc.valid || rc.column != m) {
            rc.valid = 1;
            rc.column = uint8_t(m);
            rc.period = find_period(l, row, m);
        }
        if (const uint32_t t = rc.period) {
            const uint32_t u = ((((d >> 10) & 1) << 5) + (d & 31) - m) & 63;
            if (u < 32) {
                h->n[right ? WS_VRAM_RIGHT : WS_VRAM_LEFT]++;
                return vram_entry;
            }
            h->n[right ? WS_HIT_PERIOD_RIGHT : WS_HIT_PERIOD_LEFT]++;
            return probe_entry(l, row, m + u % t);
        }
    }
    if (l->fallback_tile) {
        h->n[right ? WS_FALLBACK_RIGHT : WS_FALLBACK_LEFT]++;
        return uint16_t(l->fallback_tile - 1);
    }
    h->n[right ? WS_VRAM_RIGHT : WS_VRAM_LEFT]++;
    return vram_entry;
}

int32_t ws_world_x_origin(int layer) {
    const WsWorldLayer* l = ws_world_rec(layer);
    return l ? int32_t(l->x_origin) : 0;
}
int32_t ws_world_y_origin(int layer) {
    const WsWorldLayer* l = ws_world_rec(layer);
    return l ? int32_t(l->y_origin) : 0;
}
int32_t ws_world_row_phase(int layer) {
    const WsWorldLayer* l = ws_world_rec(layer);
    return l ? int32_t(l->fixed_rows ? l->ref_y : l->y_origin) : 0;
}
int32_t ws_world_ref_x(int layer) {
    const WsWorldLayer* l = ws_world_rec(layer);
    return l ? int32_t(l->ref_x) : 0;
}
int32_t ws_world_ref_y(int layer) {
    const WsWorldLayer* l = ws_world_rec(layer);
    return l ? int32_t(l->ref_y) : 0;
}
