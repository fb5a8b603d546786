// The widescreen world map: two per-layer records (BG1, BG2) holding every
// tilemap entry the game has shown in world coordinates, the VRAM feed that
// keeps them current, and the operations that fill, read and forget them.
#include <cstdlib>
#include <cstring>

#include "ppu/ppu_internal.h"

namespace {
// Widened to size_t before the multiplication; the bitmaps hold one bit per tile, so the count
// must divide evenly by 8.
constexpr size_t TILE_COUNT = size_t(WS_WORLD_COLUMNS) * WS_WORLD_ROWS;
constexpr size_t BITMAP_BYTES = TILE_COUNT / 8;

// Static storage starts at zero: no arrays, no requests, and a null allocator that selects calloc
// and free.
struct {
    WsWorldLayer layers[2];
    WsWorldHits hits[2];
    WsWorldAlloc alloc;
    WsWorldRelease release;
} s_world;

// Nothing clears the arrays after allocation, so a custom allocator must return zeroed memory as
// calloc does; otherwise unwritten tiles would read as known.
void* do_alloc(size_t count, size_t size) {
    return s_world.alloc ? s_world.alloc(count, size) : std::calloc(count, size);
}
// A partly failed allocation passes null blocks through here, and the early return keeps them from
// a custom release function.
void do_release(void* block) {
    if (!block) return;
    if (s_world.release) s_world.release(block);
    else std::free(block);
}

// The preconditions every put shares besides fixed_rows: arrays present and
// the layer taking writes this frame or asked to.
bool put_open(const WsWorldLayer* l) { return l->tiles && (l->active || l->enabled); }

// Takes signed values so that a negative coordinate is refused before any cast to unsigned.
bool in_range(int column, int row) {
    return column >= 0 && column < WS_WORLD_COLUMNS && row >= 0 && row < WS_WORLD_ROWS;
}

uint8_t frame_low() { return uint8_t(ppu_link_frame() & 0xFF); }
} // namespace

// Returns null for any layer but 0 and 1; the setters, puts and reads rely on that instead of
// checking the number themselves.
WsWorldLayer* ws_world_rec(int layer) {
    return layer >= 0 && layer <= 1 ? &s_world.layers[layer] : nullptr;
}
WsWorldHits* ws_world_hit_rec(int layer) { return layer >= 0 && layer <= 1 ? &s_world.hits[layer] : nullptr; }
const WsWorldLayer* ws_world_layer(int layer) { return ws_world_rec(layer); }

// The two functions are taken as a pair. If either is null both are dropped, so a block is never
// allocated by one scheme and freed by the other.
void ws_world_set_allocator(WsWorldAlloc alloc, WsWorldRelease release) {
    s_world.alloc = alloc && release ? alloc : nullptr;
    s_world.release = alloc && release ? release : nullptr;
}

// Records an entry as certain: clearing the stale bit stops ws_world_put_checked from replacing
// it. The caller must have checked the range and the arrays.
void ws_world_store(WsWorldLayer* l, uint32_t column, uint32_t row, uint16_t entry) {
    const uint32_t i = ws_world_index(column, row);
    l->tiles[i] = entry;
    ws_world_bit_set(l->known, i);
    ws_world_bit_clear(l->stale, i);
}

// --- VRAM feed ---------------------------------------------------------------

static void feed_layer(WsWorldLayer* l, uint32_t a, uint16_t v) {
    // Offset of the word inside the tilemap. An address below the base wraps to a large value
    // (base 0x5800, word 0x57FF gives 0xFFFF) and fails the size test below.
    const uint32_t d = (a - l->map_base) & 0xFFFF;
    const uint32_t c = d & 31;
    const int shift = ws_world_shift(l);
    // Number of the 32-column world screen that holds the left edge of the view: with 8-pixel
    // tiles, x_origin 600 gives 2, which is columns 64 to 95.
    const int64_t s = int64_t(l->x_origin >> (shift + 5));
    uint32_t e;
    int64_t column;
    if (l->wide_map) {
        if (d >= 2048) return;
        e = (d >> 5) & 31;
        // Bit 10 of the offset tells the map half. The half with the parity of s is the current
        // screen; the other is the neighbour in the direction of travel. With s = 2 and d = 1029
        // (c = 5), that is column 101 going right and 37 going left.
        if ((s & 1) == ((d >> 10) & 1)) column = s * 32 + c;
        else column = (l->direction < 0 ? s - 1 : s + 1) * 32 + c;
    } else {
        if (d >= 1024) return;
        e = d >> 5;
        column = s * 32 + c;
    }
    uint32_t r = l->y_origin >> shift;
    // Picks the first world row at or below the top of the view whose low five bits equal the
    // tilemap row: top row 40 and e = 3 give 40 + 27 = 67.
    r += (e - r) & 31;
    if (r >= uint32_t(WS_WORLD_ROWS) || column < 0 || column >= WS_WORLD_COLUMNS) return;
    ws_world_store(l, uint32_t(column), r, v);
    if (l->stamp_window) l->stamps[ws_world_index(uint32_t(column), r)] = frame_low();
}

void ws_world_vram_write(uint16_t word_index, uint16_t value) {
    // Off: one flag test per layer.
    if (!s_world.layers[0].active && !s_world.layers[1].active) return;
    // VRAM has 32K words, so the top address bit is dropped. Both layers are then tried, since
    // their tilemaps may share a word.
    const uint32_t a = word_index & 0x7FFFu;
    for (WsWorldLayer& l : s_world.layers)
        if (l.active && l.tiles) feed_layer(&l, a, value);
}

// --- set-up ------------------------------------------------------------------

void ws_world_enable(int layer) {
    WsWorldLayer* l = ws_world_rec(layer);
    if (!l) return;
    // A request for one frame only: the next capture moves it to active and clears it, so it has
    // to be repeated every frame. No arrays are allocated here; the period probe works without
    // them.
    l->enabled = 1;
    l->period_probe = 1;
}

static void release_arrays(WsWorldLayer* l) {
    do_release(l->tiles);
    do_release(l->known);
    do_release(l->stale);
    do_release(l->stamps);
    // The pointers go back to null because other code tests tiles alone to learn whether all four
    // arrays exist.
    l->tiles = nullptr;
    l->known = l->stale = l->stamps = nullptr;
}

// Allocates the arrays on first use, all four or none. If one fails, the whole record is zeroed,
// settings included, and the scroll is not taken.
void ws_world_set_scroll(int layer, uint32_t x, uint32_t y) {
    WsWorldLayer* l = ws_world_rec(layer);
    if (!l) return;
    if (!l->tiles) {
        l->tiles = static_cast<uint16_t*>(do_alloc(TILE_COUNT, sizeof(uint16_t)));
        l->known = static_cast<uint8_t*>(do_alloc(BITMAP_BYTES, 1));
        l->stale = static_cast<uint8_t*>(do_alloc(BITMAP_BYTES, 1));
        l->stamps = static_cast<uint8_t*>(do_alloc(TILE_COUNT, 1));
        if (!l->tiles || !l->known || !l->stale || !l->stamps) {
            release_arrays(l);
            std::memset(static_cast<void*>(l), 0, sizeof(*l));
            return;
        }
    }
    l->enabled = 1;
    l->scroll_set = 1;
    // Must run before x_origin is overwritten. An unchanged x keeps the last direction, which
    // feed_layer still needs while the view stands still.
    if (x != l->x_origin) l->direction = int64_t(x) - int64_t(l->x_origin) <= 0 ? -1 : 1;
    l->x_origin = l->ref_x = x;
    l->y_origin = l->ref_y = y;
}

// The reference position chooses which tilemap cells a capture reads, while the origin says where
// they lie in the world. ws_world_set_scroll sets both, so call this after it.
void ws_world_set_origin(int layer, uint32_t x, uint32_t y) {
    if (WsWorldLayer* l = ws_world_rec(layer)) {
        l->ref_x = x;
        l->ref_y = y;
    }
}

void ws_world_set_fallback_tile(int layer, uint32_t entry) {
    // Stored plus one so that 0 can mean no fallback and entry 0 stays usable; a value of 0x10000
    // or more turns the fallback off.
    if (WsWorldLayer* l = ws_world_rec(layer)) l->fallback_tile = entry < 0x10000 ? int32_t(entry) + 1 : 0;
}

static uint32_t clamp(int v, int hi) { return uint32_t(v < 0 ? 0 : v > hi ? hi : v); }

void ws_world_set_fixed_rows(int layer, int value) {
    // Also decides which puts are accepted: the screen puts need this flag set, the checked and
    // aged puts need it clear.
    if (WsWorldLayer* l = ws_world_rec(layer)) l->fixed_rows = value ? 1 : 0;
}
void ws_world_set_min_columns(int layer, uint32_t value) {
    if (WsWorldLayer* l = ws_world_rec(layer)) l->capture_min_columns = value;
}
void ws_world_set_forget_margin(int layer, int value) {
    // A margin of 0 does not mean none: place_snapshot then uses 12 columns.
    if (WsWorldLayer* l = ws_world_rec(layer)) l->forget_margin = clamp(value, 32);
}
void ws_world_set_extra_columns(int layer, int value) {
    if (WsWorldLayer* l = ws_world_rec(layer)) l->capture_extra_columns = clamp(value, 32);
}
void ws_world_set_capture_fixed(int layer, int value) {
    if (WsWorldLayer* l = ws_world_rec(layer)) l->capture_fixed = value ? 1 : 0;
}
void ws_world_set_stamp_window(int layer, int frames) {
    // Ages are one byte and wrap at 256, so the limit of 250 leaves room for a stamp to count as
    // expired; 0 turns stamping off.
    if (WsWorldLayer* l = ws_world_rec(layer)) l->stamp_window = clamp(frames, 250);
}

// --- reads -------------------------------------------------------------------

int ws_world_get(int layer, int column, int row, uint16_t* out) {
    const WsWorldLayer* l = ws_world_rec(layer);
    if (!l || !l->tiles || !in_range(column, row)) return 0;
    const uint32_t i = ws_world_index(uint32_t(column), uint32_t(row));
    if (!ws_world_bit(l->known, i)) return 0;
    if (out) *out = l->tiles[i];
    // Returns 2 for a guess from ws_world_put_checked and 1 for a certain entry; on 0 the output
    // is left untouched.
    return l->stale && ws_world_bit(l->stale, i) ? 2 : 1;
}

int ws_world_get_known(int layer, int column, int row, uint16_t* out) {
    uint16_t v;
    if (!ws_world_get(layer, column, row, &v)) return 0;
    if (out) *out = v;
    return 1;
}

// --- puts --------------------------------------------------------------------

void ws_world_put_checked(int layer, int column, int row, uint16_t entry) {
    WsWorldLayer* l = ws_world_rec(layer);
    if (!l || l->fixed_rows || !put_open(l)) return;
    WsWorldHits* h = ws_world_hit_rec(layer);
    if (!in_range(column, row)) {
        h->n[WS_WRITE_NEW]++;
        return;
    }
    const uint32_t i = ws_world_index(uint32_t(column), uint32_t(row));
    if (ws_world_bit(l->known, i)) {
        // VRAM's word wins over a guess until the guess itself was a guess.
        if (l->tiles[i] != entry && ws_world_bit(l->stale, i)) {
            // The stale bit stays set, so a later differing guess can replace this one too.
            l->tiles[i] = entry;
            h->n[WS_WRITE_CHANGED]++;
        }
        return;
    }
    l->tiles[i] = entry;
    ws_world_bit_set(l->known, i);
    // Marks the entry as a guess until ws_world_store overwrites it.
    ws_world_bit_set(l->stale, i);
    h->n[WS_WRITE_NEW]++;
}

void ws_world_put_aged(int layer, int column, int row, uint16_t entry) {
    WsWorldLayer* l = ws_world_rec(layer);
    if (!l || l->fixed_rows || !put_open(l) || !in_range(column, row)) return;
    const uint32_t i = ws_world_index(uint32_t(column), uint32_t(row));
    // Stamp 0 means VRAM never stamped the tile. The age is taken modulo 256: frame byte 5 and
    // stamp 250 give 11, so a window of 20 still protects the tile.
    const uint8_t stamp = l->stamps[i];
    // A tile VRAM wrote within the window is fresher than what is put.
    if (l->stamp_window && stamp && uint32_t(uint8_t(frame_low() - stamp)) <= l->stamp_window) return;
    ws_world_store(l, uint32_t(column), uint32_t(row), entry);
}

static bool screen_open(const WsWorldLayer* l, int column, int row) {
    if (!l || !l->fixed_rows || !put_open(l)) return false;
    const int shift = ws_world_shift(l);
    const int max_row = shift == 4 ? 16 : 29;
    // Only columns wholly left of the view may be put: x_origin 80 with 8-pixel tiles allows 0 to
    // 9. The row limit equals the window height used by the capture.
    return column >= 0 && int64_t(column) < int64_t(l->x_origin >> shift) && column < WS_WORLD_COLUMNS &&
           row >= 0 && row < max_row;
}

void ws_world_put_screen(int layer, int column, int row, uint16_t entry) {
    WsWorldLayer* l = ws_world_rec(layer);
    if (!screen_open(l, column, row)) return;
    ws_world_store(l, uint32_t(column), uint32_t(row), entry);
}

void ws_world_put_screen_once(int layer, int column, int row, uint16_t entry) {
    WsWorldLayer* l = ws_world_rec(layer);
    if (!screen_open(l, column, row)) return;
    if (ws_world_bit(l->known, ws_world_index(uint32_t(column), uint32_t(row)))) return;
    ws_world_store(l, uint32_t(column), uint32_t(row), entry);
}

void ws_world_forget(int layer, int column, int row) {
    WsWorldLayer* l = ws_world_rec(layer);
    if (!l || !l->tiles || !in_range(column, row)) return;
    // Clearing the known bit is enough, because reads test it first and the next write sets the
    // stale bit afresh.
    ws_world_bit_clear(l->known, ws_world_index(uint32_t(column), uint32_t(row)));
}

// Keeps the arrays, the allocator, the hit counters and settings such as fixed_rows and the
// fallback tile. Tile entries need no clearing once their known bits are gone.
void ws_world_clear_all() {
    for (WsWorldLayer& l : s_world.layers) {
        if (l.tiles) {
            std::memset(l.known, 0, BITMAP_BYTES);
            std::memset(l.stale, 0, BITMAP_BYTES);
            std::memset(l.stamps, 0, TILE_COUNT);
        }
        l.enabled = l.active = l.wide_map = l.period_probe = l.scroll_set = 0;
        l.captured = 0;
        l.last_column = l.last_row = 0;
        l.prev_mode = 0;
        l.prev_base = 0;
        std::memset(l.snap, 0, sizeof(l.snap));
        std::memset(l.snap_occ, 0, sizeof(l.snap_occ));
        l.snap_columns = l.snap_rows = l.snap_column0 = l.snap_ref_y = 0;
        l.snapshot_valid = 0;
        l.probe_vram = nullptr;
        std::memset(l.row_cache, 0, sizeof(l.row_cache));
    }
}

void ws_world_hits(int layer, WsWorldHits* out) {
    if (!out) return;
    if (const WsWorldHits* h = ws_world_hit_rec(layer)) *out = *h;
    else std::memset(out, 0, sizeof(*out));
}
