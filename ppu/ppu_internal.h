// Helpers shared by the files of ppu/; nothing outside ppu/ includes this.
#pragma once

#include <cstdint>

#include "core/util/env_switch.h"
#include "ppu/ppu.h"
#include "ppu/ppu_widescreen.h"

// The PPU record: registers, port state, widescreen configuration, line
// buffers and the memories. Only ppu/ sees it.
struct Ppu {
    PpuRegs regs;

    // Port state.
    uint16_t vram_addr;
    uint8_t vram_inc_on_high;
    uint8_t vram_remap;
    uint8_t vram_step;      // 1, 32 or 128
    uint16_t vram_prefetch;
    uint8_t cgram_addr, cgram_phase, cgram_latch;
    uint8_t oam_addr, oam_high_table, oam_phase, oam_latch;
    uint8_t time_over, range_over;
    uint8_t bgofs_latch, hofs_latch;
    uint8_t mosaic_start;
    uint8_t m7_latch;
    int32_t m7_origin_x, m7_origin_y;
    uint8_t field;
    uint16_t hcounter_latch, vcounter_latch;
    uint8_t hcounter_phase, vcounter_phase;
    uint8_t counters_latched;

    // Widescreen and layer configuration (set by the widescreen setters;
    // all zero unless configured).
    uint16_t ws_left, ws_right, ws_extra;
    uint8_t hud_obj_line, hud_obj_left_x, hud_obj_right_x, hud_obj_flags;
    uint8_t obj_range_a_first, obj_range_a_count, obj_range_b_first, obj_range_b_count;
    uint8_t obj_set_a[16], obj_set_b[16];
    uint8_t obj_set_a_on, obj_set_b_on;
    uint8_t bg3_wide_line;
    uint8_t ws_bg_mask;
    uint8_t ws_bg_native_mask, ws_bg_mirror_mask, ws_bg_wrap_mask;
    uint8_t ws_window_stretch_mask, ws_window_stretch_which;
    uint8_t pixel_plane_mode;
    uint8_t pixel_plane_a[224 * 256];
    uint8_t pixel_plane_b[224 * 256];
    uint16_t ws_rows_native[4][2], ws_rows_wrap[4][2], ws_rows_stretch[4][2]; // top, bottom
    uint8_t ws_edge_shift[4][2];
    uint8_t ws_hook_clip[4][2];
    uint16_t ws_strip_top[2][4], ws_strip_bottom[2][4];
    uint8_t ws_strip_left[2][4], ws_strip_right[2][4];
    uint16_t ws_mirror_top[2][4], ws_mirror_bottom[2][4];
    uint16_t ws_mirror_x0[2][4], ws_mirror_x1[2][4];
    uint16_t ws_stretch_top[6][4], ws_stretch_bottom[6][4];
    uint8_t ws_stretch_count[6][4];
    int16_t ws_stretch_rects[6][4][8][4]; // src x0, src x1, dst x0, dst x1

    // Sprite tracking caches.
    int16_t obj_track_line;        // -1 = none
    int16_t obj_track_x[128];
    uint32_t obj_track_attr[128];
    uint8_t obj_track_seen[16];    // bit i of byte i/8 = sprite i
    uint8_t obj_track_stable[128]; // countdowns
    uint8_t mosaic_size_cache;
    uint8_t brightness_cache;
    uint8_t line_has_obj;

    uint32_t output_flags; // bit 0 line-buffer renderer; bit 3 no sprite limits

    // Per-line working buffers (entry = key << 8 | CGRAM index).
    uint16_t main_line[PPU_LINE_WIDTH];
    uint16_t sub_line[PPU_LINE_WIDTH];
    uint16_t obj_line[PPU_LINE_WIDTH];
    const PpuHudRegion* hud_regions;
    uint32_t hud_region_count;
    uint16_t hud_line[PPU_LINE_WIDTH];
    uint64_t hud_key[PPU_LINE_WIDTH];
    uint16_t plane_line[5][PPU_LINE_WIDTH];

    // Extension planes (0-3 BG1-BG4, 4 OBJ); the pixels are caller-owned.
    PpuPlaneRect plane_rect[5];
    uint32_t plane_stride[5];
    uint32_t* plane_pixels[5];

    // Output frame (caller-owned).
    uint32_t out_pitch; // bytes per row
    uint32_t* out_pixels;

    // HD Mode 7 surface (caller-owned).
    uint32_t* hd_pixels;
    uint64_t hd_pitch;
    uint32_t hd_width, hd_height, hd_factor;

    uint8_t brightness_lut[384];

    PpuWideLineHook wide_line_hook;
    void* wide_line_hook_user;

    uint32_t vram_changes; // grows on every VRAM change; compare, never reset

    // The memories, together in this order (saved as one run).
    uint16_t cgram[256];
    uint16_t oam_low[256];
    uint8_t oam_high[32];
    uint16_t vram[32768];
};
static_assert(offsetof(Ppu, oam_low) == offsetof(Ppu, cgram) + 512);
static_assert(offsetof(Ppu, oam_high) == offsetof(Ppu, oam_low) + 512);
static_assert(offsetof(Ppu, vram) == offsetof(Ppu, oam_high) + 32);

// --- console link (ppu_regs.cpp) --------------------------------------------
const PpuSystemLink& ppu_link();
inline uint16_t ppu_link_vline() { return ppu_link().vline ? *ppu_link().vline : 0; }
inline uint16_t ppu_link_hpos() { return ppu_link().hpos ? *ppu_link().hpos : 0; }
inline int32_t ppu_link_frame() { return ppu_link().frame ? *ppu_link().frame : 0; }

// --- register trace (ppu_trace.cpp) -----------------------------------------
// The render position the trace stamps writes with.
void reg_trace_set_render_position(uint32_t frame, int16_t line);

// --- small shared rules -----------------------------------------------------
// 5-bit colour component to 8 bits: 0, 8, 16, ..., 247, 255.
constexpr uint32_t ppu_expand5(uint32_t c) { return (c << 3) | (c >> 2); }

inline int ppu_mosaic_size(const Ppu* p) { return (p->regs.mosaic >> 4) + 1; }
inline int ppu_bg_mode(const Ppu* p) { return p->regs.bgmode & 7; }
// Modes 4-6 (8bpp with one offset-per-tile entry, and the two hi-res
// modes) are drawn only by the per-pixel renderer.
inline bool ppu_mode_per_pixel(const Ppu* p) { return unsigned(ppu_bg_mode(p) - 4) < 3u; }
inline int ppu_ws_extra(const Ppu* p) { return p->ws_extra > PPU_WS_MAX ? PPU_WS_MAX : p->ws_extra; }

// Layer enable of a screen (0 main, 1 sub) after the process layer mask.
inline uint8_t ppu_screen_layers(const Ppu* p, int screen) {
    return (screen ? p->regs.ts : p->regs.tm) & layer_mask;
}
inline uint8_t ppu_screen_windows(const Ppu* p, int screen) {
    return screen ? p->regs.tsw : p->regs.tmw;
}

// Window select nibble and logic pair of a target (0-3 BG1-BG4, 4 OBJ,
// 5 colour window).
inline uint32_t ppu_window_select(const Ppu* p, int target) {
    uint32_t word = uint32_t(p->regs.w12sel) | uint32_t(p->regs.w34sel) << 8 |
                    uint32_t(p->regs.wobjsel) << 16;
    return (word >> (4 * target)) & 15;
}
inline uint32_t ppu_window_logic(const Ppu* p, int target) {
    uint32_t word = uint32_t(p->regs.wbglog) | uint32_t(p->regs.wobjlog) << 8;
    return (word >> (2 * target)) & 3;
}

// Sign-extend a 13-bit value; clip a difference to a signed 10-bit offset.
inline int32_t ppu_sext13(uint16_t v) { return int32_t(uint32_t(v) << 19) >> 19; }
inline int32_t ppu_m7_clip10(int32_t n) { return (n & 0x2000) ? (n | ~1023) : (n & 1023); }

// Sprite side for OBSEL bits 5-7 and the size bit (sprites are square).
inline int ppu_obj_size(uint8_t obsel, int large) {
    static constexpr uint8_t k_size[8][2] = {
        {8, 16}, {8, 32}, {8, 64}, {16, 32}, {16, 64}, {32, 64}, {16, 32}, {16, 32},
    };
    return k_size[obsel >> 5][large ? 1 : 0];
}

// VRAM address remapping by VMAIN bits 2-3; the result is a word index.
inline uint16_t ppu_vram_remap(uint16_t a, uint8_t remap) {
    switch (remap & 3) {
    case 1: a = uint16_t((a & 0xFF00) | ((a & 0x1F) << 3) | ((a >> 5) & 7)); break;
    case 2: a = uint16_t((a & 0xFE00) | ((a & 0x3F) << 3) | ((a >> 6) & 7)); break;
    case 3: a = uint16_t((a & 0xFC00) | ((a & 0x7F) << 3) | ((a >> 7) & 7)); break;
    default: break;
    }
    return a & 0x7FFF;
}

// --- line composition (ppu_line.cpp) ----------------------------------------
struct LineSpans {
    int16_t edges[8];
    uint8_t count; // spans, 1-7
    uint8_t mask;  // bit i: span i is covered by the target's window
    int16_t offsets[8];
};

void ppu_window_spans(LineSpans* spans, const Ppu* ppu, int target, int line, int left, int right);
void ppu_layer_extent(LineSpans* spans, const Ppu* ppu, int layer, int line);
void span_list_split(LineSpans* spans, int x);
void ppu_compose_line(Ppu* ppu, int line, int screen);
void ppu_obj_merge(Ppu* ppu, int line, int screen, int copy);
void ppu_plane_write_line(Ppu* ppu, int plane, int line);
void ppu_output_line(Ppu* ppu, int line);
// Writes `count` output pixels from main and sub line entries (sub entries
// are read only when colour math adds the sub screen). `math`: colour math
// is allowed in the span; `keep_main`: the main colour is not clipped to
// black. Without HUD colours (ppu_output_fast.cpp).
void ppu_output_span(const Ppu* ppu, const uint16_t* main_entries, const uint16_t* sub_entries,
                     uint32_t* out, int count, bool math, bool keep_main);
// The same sixteen pixels at a time on processors with AVX2
// (ppu_output_fast_avx2.cpp); returns how many pixels it wrote, a multiple
// of 16, leaving the rest of the span to the caller.
int ppu_output_span_avx2(const Ppu* ppu, const uint16_t* main_entries, const uint16_t* sub_entries,
                         uint32_t* out, int count, bool math, bool keep_main);
// Clears a line buffer over the used column range to `entry`.
void ppu_clear_line(const Ppu* ppu, uint16_t* buf, uint16_t entry);
// The spans a layer draws on a screen (window spans or its extent).
void ppu_layer_spans(LineSpans* spans, const Ppu* ppu, int layer, int line, int screen);

// --- background layers (ppu_bg.cpp) -----------------------------------------
// Keys are passed shifted into the high byte with the colour base added.
void ppu_bg_layer_2bpp(Ppu* ppu, uint16_t* dst, int line, int screen, int layer, uint16_t hi_key,
                       uint16_t lo_key, int mosaic);
void ppu_bg_layer_4bpp(Ppu* ppu, uint16_t* dst, int line, int screen, int layer, uint16_t hi_key,
                       uint16_t lo_key, int mosaic);
void ppu_bg_opt_line(Ppu* ppu, uint16_t* dst, int line, int screen, int layer, uint16_t hi_key,
                     uint16_t lo_key);
void ppu_bg_mode3_bg1(Ppu* ppu, uint16_t* dst, int line, int screen, uint16_t hi_key,
                      uint16_t lo_key);
void ppu_bg_mode7_line(Ppu* ppu, uint16_t* dst, int line, int screen);
// Mode 1 and 2 pixel capture into pixel_plane_a (layer 0 or 1) and _b (BG1).
void ppu_bg_capture_line(Ppu* ppu, int line, int screen, int layer);

// --- sprites (ppu_obj.cpp) --------------------------------------------------
// Evaluates and draws the sprites of picture line `line` (1-224) into
// obj_line; returns the number of tiles counted.
int ppu_obj_line(Ppu* ppu, int line);

// --- mosaic start table shared by the BG routines ---------------------------
inline const uint8_t* ppu_mosaic_table(const Ppu* p) { return p->brightness_lut + PPU_LUT_MOSAIC; }
void ppu_rebuild_mosaic_table(Ppu* ppu);
void ppu_rebuild_brightness(Ppu* ppu);

// --- extra columns (ppu_line.cpp, ppu_wide_fill.cpp, ppu_wide_output.cpp) ---
// A row band counts only when top < bottom.
bool ppu_ws_in_band(const uint16_t band[2], int line);
// A BG layer kept to columns 0-255 on this line; bg3_rule false leaves out
// BG3's bg3_wide_line test.
bool ppu_bg_native_only(const Ppu* ppu, int layer, int line, bool bg3_rule = true);
// Copies from a scratch line (cleared to the backdrop over the used range)
// into a line buffer, writing an entry only where the scratch one is
// greater. Edge fill: the native columns plus their wrap or mirror over the
// sides (wrap_band: over ws_extra on both sides).
void ppu_wide_edge_fill(const Ppu* ppu, uint16_t* dst, const uint16_t* scratch, bool wrap, bool wrap_band);
// Level-edge reflection at world columns x0 and x1 less the scroll.
void ppu_wide_range_mirror(const Ppu* ppu, uint16_t* dst, const uint16_t* scratch, int x0, int x1, int hofs);
void ppu_wide_rect_stretch(const Ppu* ppu, uint16_t* dst, const uint16_t* scratch, const int16_t (*rects)[4],
                           int count);
// The native line stretched over all 256 + 2 * ws_extra columns.
void ppu_wide_line_stretch(const Ppu* ppu, uint16_t* dst, const uint16_t* scratch);
// Edge shifts: spans left of column 0 and right of 255 scroll by the
// layer's shifts.
void ppu_span_edge_offsets(const Ppu* ppu, int layer, LineSpans* spans);
// Strip set (0 or 1) of a layer covering the line with 0 < left < right, or -1.
int ppu_ws_strip_set(const Ppu* ppu, int layer, int line);
// The side-strip and BG3 top-strip span rules; true when they rewrote the list.
bool ppu_side_strips(const Ppu* ppu, int layer, int line, LineSpans* spans);
bool ppu_bg3_top_strips(const Ppu* ppu, int line, LineSpans* spans);
// The first stretch set (0-5) with a count covering the line, or -1; the
// first mirror set (0-1) covering it with x0 < x1, or -1.
int ppu_ws_stretch_set(const Ppu* ppu, int layer, int line);
int ppu_ws_mirror_set(const Ppu* ppu, int layer, int line);
// Extra columns configured and the layer allowed to extend on the line, as
// the stretch rectangles and the level-edge reflection need.
bool ppu_ws_layer_may_widen(const Ppu* ppu, int layer, int line, bool bg3_rule);

// The output row of a line when the bound pitch holds 256 + 2 * ws_extra
// pixels; otherwise the row's pitch / 4 pixels are cleared, a message is
// printed once per process and the result is null.
uint32_t* ppu_output_row(Ppu* ppu, int line);
// How the output stage writes a line with extra columns.
struct PpuWidePlan {
    bool widened;     // written from the row's start over -ws_extra..255 + ws_extra
    int8_t keep_bg;   // layer shown in every column (-1 none)
    bool keep_obj;    // OBJ shown in every column (HUD line)
    bool keep_bg3;    // BG3 shown in every column (top line)
};
// The colour window's spans for the line and the plan that goes with them.
void ppu_wide_output_spans(const Ppu* ppu, int line, LineSpans* win, PpuWidePlan* plan);
// Blacks the widened row's pixels outside -ws_left..255 + ws_right that the
// plan does not keep.
void ppu_wide_output_finish(const Ppu* ppu, const PpuWidePlan& plan, uint32_t* row);

// --- widescreen world map (ppu_world_map.cpp) --------------------------------
// Mutable records for the capture and the tile fetch (null above layer 1).
WsWorldLayer* ws_world_rec(int layer);
WsWorldHits* ws_world_hit_rec(int layer);
inline uint32_t ws_world_index(uint32_t column, uint32_t row) { return row * WS_WORLD_COLUMNS + column; }
inline bool ws_world_bit(const uint8_t* bits, uint32_t i) { return (bits[i >> 3] >> (i & 7)) & 1; }
inline void ws_world_bit_set(uint8_t* bits, uint32_t i) { bits[i >> 3] = uint8_t(bits[i >> 3] | (1u << (i & 7))); }
inline void ws_world_bit_clear(uint8_t* bits, uint32_t i) { bits[i >> 3] = uint8_t(bits[i >> 3] & ~(1u << (i & 7))); }
inline int ws_world_shift(const WsWorldLayer* l) { return l->tile_shift ? l->tile_shift : 3; }
// Stores a confirmed entry: known set, stale cleared.
void ws_world_store(WsWorldLayer* l, uint32_t column, uint32_t row, uint16_t entry);
// ORVIK_WS_YLOG: read once, on when it begins with "1" (ppu_diag.cpp).
bool ws_ylog_enabled();
// The picture unit's switches, declared with their forms, defaults and
// meanings in ppu_diag.cpp; the on/off one keeps its cache with its reader.
struct PpuSwitches {
    EnvSwitch layer_mask, ws_obj_edge_clip, ws_extra, ws_ylog, wide_objlog;
};
extern const PpuSwitches g_ppu_sw;
inline bool ppu_env_ws_obj_edge_clip(int* cache) { return env_on_cached(&g_ppu_sw.ws_obj_edge_clip, cache); }
const char* ppu_env_layer_mask();
const char* ppu_env_wide_objlog();

// --- HD Mode 7 surface (ppu_hd_mode7.cpp) -------------------------------------
// A line's plane position in texels: X = x0 + dxx * u + dxy * j / f for the
// sample at native column u (fractional) and sub-row j; Y likewise.
struct PpuHdM7Params {
    double x0, y0;
    double dxx, dyx; // per native column
    double dxy, dyy; // per native line
};
void ppu_hd_m7_params(const Ppu* ppu, int line, PpuHdM7Params* out);
// The BG1 texels (0 transparent) of sub-row j, f samples per native column
// for columns x_first..x_end - 1: texels[(x - x_first) * f + k].
void ppu_hd_m7_sample_row(const Ppu* ppu, const PpuHdM7Params& m, int f, int j, int x_first, int x_end,
                          uint8_t* texels);
// The same with the vector loop allowed or not (the tests run both).
void ppu_hd_m7_sample_row_with(const Ppu* ppu, const PpuHdM7Params& m, int f, int j, int x_first, int x_end,
                               uint8_t* texels, bool vector);
// The in-range sampling of whole groups of columns on processors with AVX2
// (ppu_hd_mode7_avx2.cpp), tx and ty the sub-row's offsets: returns how
// many columns from x_first it sampled, leaving the rest to the caller.
int ppu_hd_m7_sample_avx2(const Ppu* ppu, const PpuHdM7Params& m, int f, double tx, double ty, int x_first,
                          int x_end, uint8_t* texels);
