// The widescreen side of the picture unit: the PPU's widescreen
// configuration and extension planes, and the world map that remembers
// tiles VRAM no longer holds. Included by the files that draw or drive the
// wide picture; the console's own PPU contract is ppu/ppu.h, and the game's
// widescreen renderer is a library of its own (ppu/widescreen/widescreen.h).
#pragma once

#include <cstddef>
#include <cstdint>

struct Ppu;

// --- widescreen configuration and extension planes (ppu_widescreen.cpp) ----
// Nothing in start-up calls these: every width stays 0 and no plane is
// bound. All take the PPU first; a layer (0-3 = BG1-BG4), set or plane
// index out of its range makes the call do nothing (or return 0).
// Extra columns from ORVIK_WS_EXTRA, read once per process: -1 when unset or
// empty, at most 272; smaller values, negative ones too, as parsed.
int ws_extra_from_env();
// Widths are clamped to 0..272. Both clear the layer masks, row bands, edge
// shifts, hook clips, strips, mirrors, stretch lists and window stretch.
void ppu_ws_configure(Ppu* ppu, int width);     // extra = left = right = width
void ppu_ws_configure_max(Ppu* ppu, int width); // extra = width, sides 0
void ppu_ws_set_sides(Ppu* ppu, int left, int right); // clamped to 0..ws_extra
void ppu_ws_set_hud_anchor(Ppu* ppu, int line, int left_x, int right_x);
void ppu_ws_set_hud_anchor_full(Ppu* ppu, int on);
void ppu_ws_set_hud_anchor_raw(Ppu* ppu, int line, int left_x, int right_x);
void ppu_ws_set_obj_range_a_count(Ppu* ppu, int count);
void ppu_ws_set_obj_range_a(Ppu* ppu, int first, int count);
void ppu_ws_set_obj_range_b(Ppu* ppu, int first, int count);
void ppu_ws_set_bg3_wide_line(Ppu* ppu, uint8_t line);
void ppu_ws_set_obj_set_a(Ppu* ppu, const uint8_t* set16); // null: off
void ppu_ws_set_obj_set_b(Ppu* ppu, const uint8_t* set16);
void ppu_ws_set_bg_mask(Ppu* ppu, uint8_t mask);
// Mode 0 captures BG1, 1 captures BG2 into plane A; any other value stops.
void ppu_set_pixel_plane_mode(Ppu* ppu, int mode);
const uint8_t* ppu_pixel_plane_a(const Ppu* ppu); // null while capture is off
const uint8_t* ppu_pixel_plane_b(const Ppu* ppu);
void ppu_ws_set_bg_native_mask(Ppu* ppu, uint8_t mask);
void ppu_ws_set_bg_mirror_mask(Ppu* ppu, uint8_t mask);
void ppu_ws_set_bg_wrap_mask(Ppu* ppu, uint8_t mask);
void ppu_ws_set_window_stretch(Ppu* ppu, uint8_t mask, uint8_t which);
// Row bands are lines top..bottom - 1 and count only when top < bottom.
void ppu_ws_set_rows_native(Ppu* ppu, int layer, uint16_t top, uint16_t bottom);
void ppu_ws_set_rows_wrap(Ppu* ppu, int layer, uint16_t top, uint16_t bottom);
void ppu_ws_set_rows_stretch(Ppu* ppu, int layer, uint16_t top, uint16_t bottom);
void ppu_ws_set_edge_shift(Ppu* ppu, int layer, uint8_t left, uint8_t right);
void ppu_ws_set_hook_clip(Ppu* ppu, int layer, uint8_t left, uint8_t right);
// A strip needs 0 < left < right and top < bottom; otherwise it is cleared.
void ppu_ws_set_strip(Ppu* ppu, int layer, uint16_t top, uint16_t bottom, uint8_t left, uint8_t right);
void ppu_ws_set_strip_in(Ppu* ppu, int set, int layer, uint16_t top, uint16_t bottom, uint8_t left,
                         uint8_t right);
// A mirror needs top < bottom and x0 < x1 (world columns); otherwise cleared.
void ppu_ws_set_mirror(Ppu* ppu, int layer, uint16_t top, uint16_t bottom, uint16_t x0, uint16_t x1);
void ppu_ws_set_mirror_in(Ppu* ppu, int set, int layer, uint16_t top, uint16_t bottom, uint16_t x0,
                          uint16_t x1);
// Stretch rectangle: native source columns [src x0, src x1) shown over output
// columns [dst x0, dst x1). A list (1-8 rects, outputs in increasing order,
// sources within 0..256) that breaks a rule is refused and the set cleared.
using PpuStretchRect = int16_t[4]; // src x0, src x1, dst x0, dst x1
void ppu_ws_set_stretch(Ppu* ppu, int layer, uint16_t top, uint16_t bottom, const PpuStretchRect* rects,
                        int count);
void ppu_ws_set_layer_stretch(Ppu* ppu, int set, int layer, uint16_t top, uint16_t bottom,
                              const PpuStretchRect* rects, int count);
// Builds a list that moves the HUD parts left of x0 and from x3 on out to the
// wide edges and widens [x0, x1) and [x2, x3) into the gaps; 1 when stored.
int ppu_ws_set_layer_edges(Ppu* ppu, int set, int layer, uint16_t top, uint16_t bottom, int x0, int x1,
                           int x2, int x3);
void ppu_clear_plane_rects(Ppu* ppu);
void ppu_clear_planes(Ppu* ppu);
// Binds plane 0-4 (BG1-BG4, OBJ): stride 1024-3200 bytes, a multiple of 4;
// 0 when refused. The plane must hold 224 rows of `stride` bytes: the
// renderer writes only rows 0-223, inside stride / 4 columns. Null pixels
// unbind the plane and clear its rectangle.
int ppu_bind_plane(Ppu* ppu, int index, uint32_t* pixels, uint32_t stride);
// Columns x..x + width - 1 (kept within -272..527) of rows y..y + height - 1
// (within 0..239); flags bit 0 takes the layer out of the picture there.
// 1 when stored.
int ppu_set_plane_rect(Ppu* ppu, int index, int x, int y, int width, int height, int flags);
// Sprites first..first + count - 1 go to plane 4; needs its rectangle set.
int ppu_set_plane_obj_range(Ppu* ppu, int first, int count);

// --- widescreen world map (ppu_world_map.cpp, ppu_world_ylog.cpp) ----------
// The PPU's VRAM port reports every word it writes, so that an active layer
// records the tiles the game puts.
void ws_world_vram_write(uint16_t word_index, uint16_t value);

// Two process-wide records, 0 = BG1 and 1 = BG2, that keep every tilemap
// entry the game has shown for the layer in world coordinates (4096 columns
// by 512 rows), so that the extra columns can show tiles VRAM no longer
// holds. Nothing in start-up enables a layer. A layer above 1 makes every
// operation do nothing (or return 0).
constexpr int WS_WORLD_COLUMNS = 4096;
constexpr int WS_WORLD_ROWS = 512;
constexpr int WS_WORLD_SNAP_COLUMNS = 64; // a two-screen window is up to 64 wide
constexpr int WS_WORLD_SNAP_ROWS = 32;

struct WsWorldRowCache {
    uint8_t valid;
    uint8_t column; // scroll column (0-63) the period was found at
    uint8_t period; // 4, 8, 16, or 0 when none fits
};

struct WsWorldLayer {
    uint8_t enabled;      // requested for the next frame
    uint8_t active;       // takes VRAM and capture writes this frame
    uint8_t wide_map;     // two screens wide
    uint8_t period_probe;
    uint8_t scroll_set;
    int32_t direction;    // sign of the last change of x_origin
    uint8_t tile_shift;   // 3 or 4; 0 reads as 3
    uint32_t x_origin, y_origin; // world pixel of the screen's top-left
    uint32_t ref_x, ref_y;       // the same corner in the layer's tilemap
    uint16_t map_base;           // VRAM word address of the tilemap
    uint16_t* tiles;             // WS_WORLD_COLUMNS * WS_WORLD_ROWS, row-major
    uint8_t* known;              // one bit per tile
    uint8_t* stale;              // one bit per tile: put, not yet seen in VRAM
    int32_t fallback_tile;       // entry + 1, 0 = none
    uint8_t fixed_rows;
    uint32_t capture_min_columns;
    uint32_t forget_margin;          // 0-32, 0 reads as 12
    uint32_t capture_extra_columns;  // 0-32
    uint32_t stamp_window;           // 0-250 frames
    uint8_t capture_fixed;
    uint8_t* stamps;                 // frame counter low byte of the last VRAM write
    // Capture state.
    uint8_t captured;
    uint32_t last_column, last_row;
    uint8_t prev_mode;               // 1 when the last frame was a fixed-rows capture
    uint16_t prev_base;
    uint16_t snap[WS_WORLD_SNAP_ROWS][WS_WORLD_SNAP_COLUMNS];
    uint8_t snap_occ[WS_WORLD_SNAP_ROWS][WS_WORLD_SNAP_COLUMNS];
    uint32_t snap_columns, snap_rows, snap_column0, snap_ref_y;
    uint8_t snapshot_valid;
    const uint16_t* probe_vram;
    WsWorldRowCache row_cache[32];
};

// Counters per layer: world hit left, world miss left, world hit right,
// world miss right, write new, write changed, period hit left, period hit
// right, fallback left, fallback right, VRAM left, VRAM right.
struct WsWorldHits {
    uint64_t n[12];
};
static_assert(sizeof(WsWorldHits) == 96);
enum : int {
    WS_HIT_WORLD_LEFT = 0, WS_MISS_WORLD_LEFT = 1, WS_HIT_WORLD_RIGHT = 2, WS_MISS_WORLD_RIGHT = 3,
    WS_WRITE_NEW = 4, WS_WRITE_CHANGED = 5, WS_HIT_PERIOD_LEFT = 6, WS_HIT_PERIOD_RIGHT = 7,
    WS_FALLBACK_LEFT = 8, WS_FALLBACK_RIGHT = 9, WS_VRAM_LEFT = 10, WS_VRAM_RIGHT = 11,
};

// The four arrays of a layer come from this allocator (calloc's contract:
// zero-filled, null on failure) and go back through `release`; null for
// either restores calloc / free. For tests that make the first use fail.
using WsWorldAlloc = void* (*)(size_t count, size_t size);
using WsWorldRelease = void (*)(void* block);
void ws_world_set_allocator(WsWorldAlloc alloc, WsWorldRelease release);
// Read-only view of a record (null above layer 1).
const WsWorldLayer* ws_world_layer(int layer);

void ws_world_enable(int layer);
// Allocates the arrays on first use; when that fails, everything allocated
// is released and the record zeroed.
void ws_world_set_scroll(int layer, uint32_t x, uint32_t y);
void ws_world_set_origin(int layer, uint32_t x, uint32_t y);
void ws_world_set_fallback_tile(int layer, uint32_t entry); // $10000 and up: none
void ws_world_set_fixed_rows(int layer, int value);
void ws_world_set_min_columns(int layer, uint32_t value);
void ws_world_set_forget_margin(int layer, int value);  // clamped 0-32
void ws_world_set_extra_columns(int layer, int value);  // clamped 0-32
void ws_world_set_capture_fixed(int layer, int value);
void ws_world_set_stamp_window(int layer, int frames);  // clamped 0-250
// 0: out of range, unallocated or unknown; 1 known; 2 known and stale.
int ws_world_get(int layer, int column, int row, uint16_t* out);
int ws_world_get_known(int layer, int column, int row, uint16_t* out);
void ws_world_put_checked(int layer, int column, int row, uint16_t entry);
void ws_world_put_aged(int layer, int column, int row, uint16_t entry);
void ws_world_put_screen(int layer, int column, int row, uint16_t entry);
void ws_world_put_screen_once(int layer, int column, int row, uint16_t entry);
void ws_world_forget(int layer, int column, int row);
void ws_world_clear_all();
void ws_world_hits(int layer, WsWorldHits* out);
// The per-frame capture and row estimator; with ORVIK_WS_YLOG beginning
// with "1" it logs up to 200 lines on stderr.
void ws_ylog(const Ppu* ppu);

// --- world-map tiles (ppu_world_tile.cpp) -----------------------------------
// The tilemap entry shown for the tile whose first pixel is at screen column
// x, layer row y (line + vofs), with the layer's hofs and the entry `vram_entry`
// fetched from VRAM word `word`.
uint16_t ws_world_tile(int layer, int x, uint32_t y, uint32_t hofs, uint32_t word, uint16_t vram_entry);
bool ws_world_source(int layer);
int32_t ws_world_x_origin(int layer);
int32_t ws_world_y_origin(int layer);
int32_t ws_world_row_phase(int layer);
int32_t ws_world_ref_x(int layer);
int32_t ws_world_ref_y(int layer);
