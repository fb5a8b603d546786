// The game's widescreen renderer, shared by its tracking and composition
// files; nothing outside ppu/widescreen/ (and its tests) includes this.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/cpu_regs.h"
#include "ppu/ppu_internal.h"
#include "ppu/widescreen/widescreen.h"

constexpr int WS_LINES = 224;
constexpr int WS_SLOTS = 4;
constexpr uint32_t WS_VRAM_WORDS = 32768;
constexpr uint32_t WS_WRAM_BYTES = 131072;
constexpr uint32_t WS_MAP_BYTES = 65536;
constexpr uint32_t WS_MAX_OBJECTS = 512;
constexpr int WS_MIN_SAMPLES = 20;

// Game variables, as work-RAM indices ($7E at 0, $7F at 0x10000).
constexpr uint32_t WS_CAMERA_X = 0xB29B;
constexpr uint32_t WS_CAMERA_Y = 0xB29D;
constexpr uint32_t WS_CAMERA_LO = 0xA6EC;
constexpr uint32_t WS_CAMERA_HI = 0x00D8;
constexpr uint32_t WS_LEVEL_MAP = 0x10000;
constexpr uint32_t WS_LEVEL_NUMBER = 0x1FF9E;
constexpr uint32_t WS_SPAWN_X = 0x0A40;
constexpr uint32_t WS_SPAWN_GATE = 0x0A56;

// The PPU state that drew one line, snapshot right after it was rendered.
struct WideLine {
    uint8_t inidisp, obsel, bgmode, mosaic, setini, oamaddl, oamaddh;
    uint8_t bgsc[4];
    uint8_t pad0;
    uint16_t nba; // bg12nba low, bg34nba high
    uint16_t bg_hofs[4], bg_vofs[4];
    uint16_t coldata;
    uint32_t wsel; // w12sel | w34sel << 8 | wobjsel << 16
    uint8_t wh[4];
    uint8_t wbglog, wobjlog;
    uint8_t tm, ts, tmw, tsw;
    uint8_t cgadsub, cgwsel;
    uint8_t vram_slot;
    uint8_t pad1;
    uint16_t cgram[256];
    uint8_t oam_low[512];
    uint8_t oam_high[32];
};
static_assert(offsetof(WideLine, nba) == 12);
static_assert(offsetof(WideLine, wsel) == 32);
static_assert(offsetof(WideLine, vram_slot) == 48);

struct LevelGeometry {
    uint32_t map_stride; // bytes per map row
    uint32_t map_rows;
    uint32_t tile_table; // image offset of the 8-byte block definitions
    const uint8_t* map;  // map_stride * map_rows bytes (null: none)
};

struct WideObject {
    int16_t x, y;
    uint16_t tile; // OAM-style tile and attribute word
    uint16_t id;
    uint8_t size;  // 8 or 16
    uint8_t oam_slot;
    uint8_t on_screen;
    uint8_t anchored;
    int8_t pan;
};

struct WideTrack {
    // Settings.
    uint8_t enabled;
    int32_t enemy_margin;
    const uint8_t* image;
    size_t image_size;

    // Per-line snapshots and the VRAM they drew from.
    WideLine lines[WS_LINES];
    uint16_t vram[WS_SLOTS][WS_VRAM_WORDS];
    uint32_t vram_stamp[WS_SLOTS];
    uint8_t slot0_valid;
    uint8_t current_slot;
    uint8_t next_slot;
    uint8_t wram[WS_WRAM_BYTES]; // work RAM as the replay pass began

    // Level detection.
    LevelGeometry current, fresh, saved;
    uint8_t saved_map[WS_MAP_BYTES];
    uint16_t saved_hi, saved_lo; // camera limits $7E:00D8, $7E:A6EC
    int32_t lines_recorded;
    uint8_t frame_ready;
    uint8_t widen_level;
    uint8_t tracking_valid;
    uint8_t ref_bgsc;
    uint16_t ref_nba;
    uint32_t frame[256 * WS_LINES];

    // Objects: filled during the frame, published at the end of the game's
    // object pass, copied at line 1 for rendering.
    WideObject pending[WS_MAX_OBJECTS], published[WS_MAX_OBJECTS], render[WS_MAX_OBJECTS];
    uint32_t pending_count, published_count, render_count;
    uint32_t hud_slots;
    int32_t camera_shift;
    int32_t picture_extra; // extra columns per side of the last composition

    bool hooks_registered;
    WidescreenStats stats;
};
WideTrack& ws_track();

// --- tracking (widescreen_track.cpp) ----------------------------------------
void widescreen_line_callback(Ppu* ppu, int line, void* user);
void widescreen_probe_level_view(int* matches, int* samples);
// Registers the object hook with the interpreter and the translated code
// (once, or again after a refused row).
void widescreen_register_hooks();

// Sign-extends the low 9 or 8 bits: the scroll registers hold only the low
// bits of the camera.
inline int32_t ws_s9(int32_t v) { return int32_t(uint32_t(v) << 23) >> 23; }
inline int32_t ws_s8(int32_t v) { return int32_t(uint32_t(v) << 24) >> 24; }
inline uint16_t ws_wram16(const uint8_t* wram, uint32_t i) {
    return uint16_t(wram[i & (WS_WRAM_BYTES - 1)] | wram[(i + 1) & (WS_WRAM_BYTES - 1)] << 8);
}
// A line in mode 1 with 8x8 BG1 tiles, no BG1-BG3 mosaic, SETINI bits 0, 1
// and 3 clear and the reference line's BG1 map and character bases.
bool ws_level_line(const WideTrack& t, const WideLine& l);
// VRAM word (15 bits) of the tilemap entry at tile column tx, row ty of
// a layer whose BGnSC byte is sc.
inline uint32_t ws_map_word(uint8_t sc, uint32_t tx, uint32_t ty) {
    uint32_t w = uint32_t(sc >> 2) * 1024 + (ty & 31) * 32 + (tx & 31);
    if ((tx & 32) && (sc & 1)) w += 1024;
    if ((ty & 32) && (sc & 2)) w += (sc & 1) ? 2048 : 1024;
    return w & 0x7FFF;
}
// The block-definition entry at level pixel (x, y), inside the level; false
// when an image or map read falls outside.
bool ws_level_entry(const WideTrack& t, const LevelGeometry& g, int32_t x, int32_t y, uint16_t* entry);

// --- objects (widescreen_objects.cpp) ---------------------------------------
void widescreen_object_hook(CpuRegs* regs, uint32_t pc);
void widescreen_record_object(CpuRegs* regs, int large);
void widescreen_split_margin(int margin, int* left, int* right);
// A 16-bit guest read for the object code; -1 when it cannot be read.
int32_t widescreen_peek16(uint32_t address);
int32_t widescreen_peek8(uint32_t address);
// The pan rule for a run centred at c (native columns): -64..64.
int widescreen_pan(int c);

// --- composition (widescreen_compose.cpp) -----------------------------------
// Per-frame composition state, set by widescreen_compose and read by the
// line renderer.
struct WideCompose {
    int offset;                  // output column of native column 0
    int left_limit, right_limit; // output columns outside the level: < left, >= right
    uint8_t left_ok, right_ok;   // the level map may stand in for BG1 on that side
    uint8_t hud_at_edges;
    uint8_t obj_moved[128];      // per OAM slot: drawn by the moved passes
    int8_t obj_pan[128];
    int width, w;                // row width and extra columns per side
};
WideCompose& ws_compose();

// Level tile entry at level pixel (x, y), reflected at the level's edges;
// the reflected position comes back in x and y. False outside the image.
bool widescreen_level_tile(int32_t* x, int32_t* y, uint16_t* entry);
bool widescreen_edge_matches(const WideLine& l, const uint16_t* vram, int line, int world_x, int world_y,
                             int column);
// Line entry of layer 0-2 (BG1-BG3) at native column `column` of line
// 0-223; 0 = nothing.
uint16_t widescreen_bg_pixel(const WideLine& l, const uint16_t* vram, int layer, int column, int line,
                             bool use_level_map, int world_x, int world_y);
// Target 0-5 (BG1-BG4, OBJ, colour) masked at native column `column`.
bool widescreen_window_mask(const WideLine& l, int target, int column, int offset, int width);
// Row `row` of a sprite at native column x into obj_line (index = column +
// offset), only columns clip_from..clip_to - 1 inside the row; returns the
// pixels written.
int widescreen_draw_sprite_row(uint16_t* obj_line, int width, int offset, uint8_t obsel, const uint16_t* vram,
                               int x, int row, int size, uint16_t tile, int clip_from, int clip_to);
void widescreen_render_line(uint32_t* row, int width, int offset, int line);
