// The picture processing unit: registers $2100-$213F, VRAM, CGRAM and OAM,
// the register trace, and the scan-line renderer that draws a finished frame
// into a 32-bit picture (pixel = red << 16 | green << 8 | blue, top byte 0).
// One `Ppu` per process, owned by the system object; main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/util/state_stream.h"

// Line buffers cover columns -272..527: entry index = column + LINE_ORIGIN.
constexpr int PPU_LINE_WIDTH = 800;
constexpr int PPU_LINE_ORIGIN = 272;
constexpr int PPU_WS_MAX = 272;
constexpr uint16_t PPU_BACKDROP_ENTRY = 0x0500;

// Register file, in the byte order of the "PPU0" save block (a format).
struct PpuRegs {
    uint8_t inidisp;     // $2100: bit 7 forced blank, bits 0-3 brightness
    uint8_t obsel;       // $2101
    uint8_t oamaddl;     // $2102
    uint8_t oamaddh;     // $2103: bit 0 table, bit 7 priority rotation
    uint8_t bgmode;      // $2105
    uint8_t mosaic;      // $2106: bits 0-3 enables, bits 4-7 size - 1
    uint8_t bgsc[4];     // $2107-$210A
    uint8_t bg12nba;     // $210B
    uint8_t bg34nba;     // $210C
    uint8_t m7sel;       // $211A
    uint8_t setini;      // $2133
    uint16_t bg_hofs[4]; // 10 bits used
    uint16_t bg_vofs[4];
    int16_t m7a, m7b, m7c, m7d;
    uint16_t m7x, m7y;       // 13 bits, signed
    uint16_t m7hofs, m7vofs; // 13 bits, signed
    uint16_t coldata;        // BGR555
    uint8_t w12sel;
    uint8_t w34sel;
    uint8_t wobjsel;
    uint8_t wsel_zero;       // never written: bytes 48-51 form one 32-bit word
    uint8_t wh[4];           // $2126-$2129
    uint8_t wbglog;          // bytes 56-57 form one 16-bit word
    uint8_t wobjlog;
    uint8_t tm, ts, tmw, tsw;
    uint8_t cgadsub;         // $2131 (before cgwsel in this layout)
    uint8_t cgwsel;          // $2130
};
static_assert(sizeof(PpuRegs) == 64);
static_assert(offsetof(PpuRegs, setini) == 13);
static_assert(offsetof(PpuRegs, bg_hofs) == 14);
static_assert(offsetof(PpuRegs, bg_vofs) == 22);
static_assert(offsetof(PpuRegs, m7a) == 30);
static_assert(offsetof(PpuRegs, m7x) == 38);
static_assert(offsetof(PpuRegs, m7hofs) == 42);
static_assert(offsetof(PpuRegs, coldata) == 46);
static_assert(offsetof(PpuRegs, w12sel) == 48);
static_assert(offsetof(PpuRegs, wh) == 52);
static_assert(offsetof(PpuRegs, wbglog) == 56);
static_assert(offsetof(PpuRegs, tm) == 58);
static_assert(offsetof(PpuRegs, cgadsub) == 62);
static_assert(offsetof(PpuRegs, cgwsel) == 63);

struct PpuPlaneRect {
    int16_t x0, x1, y0, y1;
    uint8_t flags;      // bit 0: the layer's pixels go to the plane only
    uint8_t obj_first;
    uint8_t obj_count;
};

// A caller-owned picture patch drawn into the sprite line (HUD overlays).
struct PpuHudRegion {
    int32_t x;          // left column, -272..527
    int32_t y;          // top picture row, 0-based
    uint16_t width;
    uint16_t height;
    uint16_t stride;    // pixels per row, >= width
    uint8_t priority;   // 0-3
    uint8_t color_math; // 1: the pixels take part in colour math
    int8_t depth;       // 0-127
    uint32_t id;        // non-zero
    const uint16_t* pixels; // bit 15 opaque, bits 0-14 BGR555
};

struct Ppu;
using PpuWideLineHook = void (*)(Ppu* ppu, int line, int screen, void* user);
using PpuVramWriteHook = void (*)(uint16_t byte_address, uint8_t value, uint16_t word_index);

// brightness_lut layout
constexpr int PPU_LUT_FULL = 0;     // 63 entries: 5-bit (sum) -> 8-bit, saturating
constexpr int PPU_LUT_HALF = 63;    // 64 entries: entry j = full[j >> 1]
constexpr int PPU_LUT_MOSAIC = 127; // 256 entries: x - x mod size

// The PPU record itself is the picture unit's own (ppu_internal.h); other
// folders hold a pointer and use the accessors below.

// Part of the runtime state block; byte layout pinned.
struct PpuExtraState {
    uint8_t oam_addr;
    uint8_t oam_high_table;
    uint8_t oam_phase;
    uint8_t oam_latch;
    int16_t obj_track_line;
    int16_t obj_track_x[128];
    uint16_t zero;
    uint32_t obj_track_attr[128];
    uint8_t obj_track_seen[16];
    uint8_t obj_track_stable[128];
};
static_assert(sizeof(PpuExtraState) == 920);
static_assert(offsetof(PpuExtraState, obj_track_line) == 4);
static_assert(offsetof(PpuExtraState, obj_track_x) == 6);
static_assert(offsetof(PpuExtraState, obj_track_attr) == 264);
static_assert(offsetof(PpuExtraState, obj_track_seen) == 776);
static_assert(offsetof(PpuExtraState, obj_track_stable) == 792);

// What the PPU reads of the console. The console core links it once at boot
// (pointers into its system object and frame runner); a null pointer reads
// as 0. Only writes to `ppu` are offered to the register-write log.
struct PpuSystemLink {
    const Ppu* ppu;          // the system object's PPU
    const uint16_t* vline;   // current scan line, 0..261
    const uint16_t* hpos;    // master cycles into the line
    const int32_t* frame;    // the runtime's frame counter
};
void ppu_set_system_link(const PpuSystemLink* link);  // copied; null: unset

// --- accessors for other folders ------------------------------------------
PpuRegs* ppu_regs(Ppu* ppu);
const PpuRegs* ppu_regs(const Ppu* ppu);
bool ppu_interlace(const Ppu* ppu);        // SETINI bit 0
uint16_t* ppu_vram(Ppu* ppu);              // 32,768 words
const uint16_t* ppu_vram(const Ppu* ppu);
uint16_t* ppu_cgram(Ppu* ppu);             // 256 BGR555 words
const uint16_t* ppu_cgram(const Ppu* ppu);
constexpr uint32_t PPU_OAM_BYTES = 544;
// OAM as the console holds it: the 512-byte table, then the 32-byte high table.
void ppu_copy_oam(const Ppu* ppu, uint8_t out[PPU_OAM_BYTES]);
uint16_t ppu_vram_address(const Ppu* ppu); // the VMADD word address
uint32_t ppu_vram_changes(const Ppu* ppu); // grows on every VRAM change

// --- lifecycle -------------------------------------------------------------
Ppu* ppu_create();                 // zero-filled; null when out of memory
void ppu_free(Ppu* ppu);
void ppu_reset(Ppu* ppu);          // keeps the output, HD and plane bindings
// Saves or loads the "PPU0" block (66,664 bytes, fixed) followed by a
// versioned port-state tail; returns 1 when the stream is still good.
int ppu_state(Ppu* ppu, StateStream* s);
void ppu_reset_tracking(Ppu* ppu);
void ppu_extra_state_get(const Ppu* ppu, PpuExtraState* out);
void ppu_extra_state_set(Ppu* ppu, const PpuExtraState* in);
void ppu_vblank_reload(Ppu* ppu);  // OAM address reload at the frame run's start

// --- outputs ---------------------------------------------------------------
// flags bit 0: draw with the line-buffer renderer. Reads ORVIK_LAYER_MASK on
// the first call in the process.
void ppu_set_output(Ppu* ppu, uint32_t* pixels, uint32_t pitch_bytes, uint32_t flags);
bool ppu_bind_hd_surface(Ppu* ppu, uint32_t* pixels, uint64_t size_bytes, uint64_t pitch_bytes,
                         uint32_t width, uint32_t height, uint32_t factor);
void ppu_set_wide_line_hook(Ppu* ppu, PpuWideLineHook hook, void* user);
void ppu_set_vram_write_hook(PpuVramWriteHook hook);
// Called once after every VRAM store through the data ports (the mod system
// installs its translation patcher's mark here); null: nothing.
void ppu_set_vram_mark_hook(void (*mark)());
void ppu_set_hud_regions(Ppu* ppu, const PpuHudRegion* regions, uint32_t count);

// Process-wide layer enable mask (bits 0-3 BG1-BG4, bit 4 OBJ), $FF unless
// ORVIK_LAYER_MASK says otherwise.
extern uint8_t layer_mask;

// --- ports -----------------------------------------------------------------
// A write to $2100 | reg. Never fails.
void ppu_write_register(Ppu* ppu, uint8_t reg, uint8_t value);
// A read of $2100 | reg; registers other than $34-$3F give 0 (the bus
// supplies open bus). Reading $37 latches the H/V counters from the linked
// beam; the CPU's WRIO latch uses the same entry.
uint8_t ppu_read_register(Ppu* ppu, uint8_t reg);
// A 16-bit store to $2118/$2119 in one step. Only when VMAIN neither remaps
// the address nor steps after the low byte does it equal the two byte writes
// (low then high); otherwise it returns false, stores nothing, and the caller
// writes the two bytes through the ports.
bool ppu_vram_write_word(Ppu* ppu, uint16_t value);

// --- rendering -------------------------------------------------------------
// Line 0 starts the frame and draws nothing; lines 1-224 draw row line - 1.
void ppu_render_line(Ppu* ppu, int line);
void ppu_render_line_slow(Ppu* ppu, int line); // per-pixel reference renderer
void ppu_render_hd_mode7(Ppu* ppu, int line);
// Layer supplying a pixel: 0-3 BG1-BG4, 4 OBJ (math), 5 backdrop,
// 6 OBJ exempt from colour math. r, g, b are 5-bit components.
int ppu_pixel_layer(Ppu* ppu, int x, int line, int screen, int* r, int* g, int* b);
int ppu_window_test(const Ppu* ppu, int target, int x); // 1 = masked
uint16_t ppu_bg3_tilemap_entry(const Ppu* ppu, int tile_col, int tile_row);
int ppu_hud_regions_line(const PpuHudRegion* regions, uint32_t count, int y, int origin,
                         int width, int first_sprite, uint16_t* obj_line,
                         uint16_t* hud_line, uint64_t* hud_key);

// --- register trace --------------------------------------------------------
struct RegTraceEntry {
    uint32_t frame;
    int16_t line;
    uint16_t addr;   // $2100-$2133 or $420C
    uint8_t value;
    uint8_t source;  // 0 CPU, 1 DMA, 2 HDMA, 3 replay
};
constexpr uint32_t REG_TRACE_CAPACITY = 131072;
enum : uint8_t { REG_SRC_CPU = 0, REG_SRC_DMA = 1, REG_SRC_HDMA = 2, REG_SRC_REPLAY = 3 };

// Source of the register write under way; DMA/HDMA and the replay set it
// for the duration of their writes and put 0 back.
extern uint8_t reg_write_source;

void reg_trace_record(uint16_t addr, uint8_t value);
void reg_trace_position(uint32_t* frame, int16_t* line);
uint32_t reg_trace_read_frame(uint32_t frame, RegTraceEntry* out, int capacity, int32_t* truncated);
uint32_t reg_trace_count();

// --- register-write log and replay pass ------------------------------------
void ppu_replay_arm(Ppu* ppu);
void ppu_replay_finish_frame();
void ppu_replay_reset();
void ppu_replay_record(uint16_t addr, uint16_t scan_line, uint8_t value);
void ppu_replay_begin(Ppu* ppu);
void ppu_replay_to_line(Ppu* ppu, int line);
int ppu_replay_take_hdmaen(uint8_t* value);
void ppu_replay_end(Ppu* ppu);
// After a state load: both log buffers start again from the loaded registers
// and HDMA enable mask.
void ppu_replay_rebase(Ppu* ppu, uint8_t hdmaen);
int ppu_replay_dump_json(char* buf, size_t size);
