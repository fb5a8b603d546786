// SuperFX (GSU): the cartridge's 16-bit RISC graphics processor with its
// instruction cache, one-byte ROM and RAM buffers and a pixel plotter that
// writes the console's planar character format into cartridge RAM.
//
// The cartridge owns the object over its ROM and RAM buffers, runs it up to
// the console's master time at its sync points (`gsu_catch_up`), and routes
// the S-CPU's accesses of $3000-$32FF, cartridge ROM and cartridge RAM here;
// while the GSU runs it may own the ROM and RAM buses (SCMR bits 4 and 3).
// Every entry point takes a null object (reads then return 0).
//
// The record is visible because the frame runner and the bridge read the
// chip's IRQ line directly (`gsu_irq_line`, a byte of the state block).
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/util/state_stream.h"

struct Gsu;

// One register of the state block: the value and whether anything wrote it
// since the step last looked (only R14's and R15's flags are consumed).
struct GsuReg {
    uint16_t value;
    uint8_t written;
    uint8_t reserved;
};

// A pixel cache: eight pixels of one character row. Slot i holds the pixel
// with x & 7 = 7 - i; bit i of `mask` says slot i was plotted.
struct GsuPixelCache {
    uint16_t tag;  // y << 5 | ((x >> 3) & 31); 0xFFFF when empty
    uint8_t mask;
    uint8_t pixel[8];
    uint8_t reserved;
};

// SFR bits.
constexpr uint16_t GSU_SFR_Z = 1u << 1, GSU_SFR_CY = 1u << 2, GSU_SFR_S = 1u << 3, GSU_SFR_OV = 1u << 4,
                   GSU_SFR_G = 1u << 5, GSU_SFR_R = 1u << 6, GSU_SFR_ALT1 = 1u << 8, GSU_SFR_ALT2 = 1u << 9,
                   GSU_SFR_IL = 1u << 10, GSU_SFR_IH = 1u << 11, GSU_SFR_B = 1u << 12, GSU_SFR_IRQ = 1u << 15;

// The state block, saved byte for byte (little-endian host). Reserved bytes
// stay 0.
struct GsuState {
    GsuReg r[16];
    uint16_t sfr;
    uint8_t pbr, rombr, rambr, reserved69;
    uint16_t cbr;
    uint8_t scbr, scmr, colr, por, bramr, vcr, cfgr, clsr;
    uint8_t pipeline, reserved81;
    uint16_t ram_latch;  // last RAM word address of a load or store (SBK)
    uint8_t src, dst;    // FROM / TO register indexes
    uint8_t reserved86[2];
    uint32_t rom_countdown;  // master cycles until the ROM buffer holds its byte
    uint8_t rom_byte, reserved93[3];
    uint32_t ram_countdown;  // master cycles until the pending RAM byte lands
    uint16_t ram_address;
    uint8_t ram_byte;
    uint8_t cache[512];
    uint8_t cache_valid[32];  // one per 16-byte line
    GsuPixelCache primary, secondary;
    uint64_t master_time;  // reached so far
    int64_t debt;          // master cycles still owed
    uint8_t irq_line;      // to the S-CPU
    uint8_t reserved689[7];
};
constexpr size_t GSU_STATE_SIZE = 696;
static_assert(sizeof(GsuState) == GSU_STATE_SIZE);
static_assert(offsetof(GsuState, sfr) == 64 && offsetof(GsuState, cbr) == 70 && offsetof(GsuState, pipeline) == 80 &&
              offsetof(GsuState, ram_latch) == 82 && offsetof(GsuState, rom_countdown) == 88 &&
              offsetof(GsuState, ram_countdown) == 96 && offsetof(GsuState, cache) == 103 &&
              offsetof(GsuState, cache_valid) == 615 && offsetof(GsuState, primary) == 648 &&
              offsetof(GsuState, master_time) == 672 && offsetof(GsuState, irq_line) == 688);

struct GsuTraceEntry {
    uint64_t step;
    uint16_t r15, sfr;
    uint8_t pbr, opcode;
};

// Called with (the GSU, 24-bit address, user pointer, SFR) before the
// instruction at that address executes.
using GsuHookFn = void (*)(Gsu*, uint32_t address, void* user, uint16_t sfr);
struct GsuPcHook {
    uint32_t address;  // 24 bits
    GsuHookFn callback;
    void* user;
};

struct GsuShadow;

// Widescreen buffers: 800 columns by 192 rows.
constexpr uint32_t GSU_WIDE_MAX_WIDTH = 800, GSU_WIDE_MAX_HEIGHT = 192;
constexpr uint32_t GSU_WIDE_BUFFER_SIZE = GSU_WIDE_MAX_WIDTH * GSU_WIDE_MAX_HEIGHT;
constexpr uint32_t GSU_WIDE_MAX_EXTRA = 288;

struct Gsu {
    uint8_t* rom;
    uint32_t rom_size, rom_mask;
    uint8_t* ram;
    uint32_t ram_size, ram_mask;
    GsuState st;
    uint64_t steps;
    GsuTraceEntry trace[256];
    uint32_t current_address;  // PBR << 16 | R15 being fetched; 0xFFFFFFFF while stopped
    uint32_t last_charge;      // cycles of the latest charge, for gsu_step's result
    // Extensions.
    GsuPcHook* hooks;
    uint16_t hook_count, hook_capacity;
    uint8_t redirect;
    uint16_t redirect_pc;
    uint32_t extension_mode;  // 0 off, 1 widescreen replay, 2 shadow and private runs
    uint8_t* wide_colour;     // drawing pair
    uint8_t* wide_mask;
    uint8_t* done_colour;     // finished pair
    uint8_t* done_mask;
    Gsu* snapshot;
    uint8_t* ram_snapshot;
    uint16_t wide_width, wide_extra;
    uint8_t wide_height;
    uint8_t replay_armed, replay_requested, replaying, frame_ready, last_replay_result;
    uint8_t replay_clear_count;
    uint16_t replay_clears[8];
    uint16_t left_value, right_value;
    uint16_t last_start_pc, trigger_pc;
    uint16_t left_offset, right_offset;
    uint8_t trigger_bank;
    GsuShadow* shadow;
};

// The shadow: a copy of the GSU taken at a chosen start, run again on its
// own RAM copy after the live job stops.
using GsuShadowStartFn = uint8_t (*)(void* user, Gsu* live);
using GsuShadowDoneFn = void (*)(void* user, Gsu* image);  // image null: the run did not stop
struct GsuShadow {
    Gsu image;
    uint8_t* ram;
    uint8_t trigger_bank;
    uint16_t trigger_pc;
    uint8_t armed, pending;
    GsuShadowStartFn on_start;
    GsuShadowDoneFn on_done;
    void* user;
};

// A start of the GSU by the S-CPU ($301F), kept in one process-wide ring.
struct GsuStartEvent {
    uint64_t start_time;
    uint64_t stop_time;  // 0 until the STOP
    uint32_t pc24;       // PBR << 16 | R15
};
constexpr uint32_t GSU_START_RING = 4096;

inline uint8_t gsu_irq_line(const Gsu* g) { return g ? g->st.irq_line : 0; }

// Null for a failed allocation or a ROM or RAM size that is 0 or not a
// power of two.
Gsu* gsu_create(uint8_t* rom, uint32_t rom_size, uint8_t* ram, uint32_t ram_size);
void gsu_free(Gsu* g);
// Back to the created state; `master_time` is the console's current time,
// so the chip owes nothing for the time before the reset.
void gsu_reset(Gsu* g, uint64_t master_time);
// Saves or loads the 696-byte block; a loaded block with a register index
// past 15 fails the stream and leaves the chip as it was.
int gsu_state(Gsu* g, StateStream* s);
void gsu_catch_up(Gsu* g, uint64_t master_time);
uint8_t gsu_read_register(Gsu* g, uint16_t addr);  // $3000-$32FF
void gsu_write_register(Gsu* g, uint16_t addr, uint8_t value);
uint8_t gsu_snes_rom_read(Gsu* g, uint32_t offset);
uint8_t gsu_snes_ram_read(Gsu* g, uint32_t offset, uint8_t open_bus);
void gsu_snes_ram_write(Gsu* g, uint32_t offset, uint8_t value);
bool gsu_running(const Gsu* g);

// Core.
uint32_t gsu_step(Gsu* g);
void gsu_execute(Gsu* g, uint8_t opcode);
// The 24-bit character-row address of pixel (x, y) for a screen setup.
uint32_t gsu_plot_address(uint8_t scbr, uint8_t scmr, uint8_t por, uint32_t x, uint32_t y);

// The start-event ring: copies the newest min(count, ring, capacity) rows,
// oldest first; returns the number copied.
int gsu_start_events(GsuStartEvent* out, int capacity);

// PC hooks.
bool gsu_set_pc_hook(Gsu* g, uint32_t address, GsuHookFn callback, void* user);
void gsu_clear_pc_hooks(Gsu* g);
uint16_t gsu_hook_get_register(const Gsu* g, uint32_t n);
void gsu_hook_set_register(Gsu* g, uint32_t n, uint16_t value);
uint8_t gsu_hook_ram_read(const Gsu* g, uint16_t address);
void gsu_hook_redirect(Gsu* g, uint16_t pc);

// Private runs of a copy on another RAM (extension mode 2).
bool gsu_run_private(Gsu* g, uint8_t* ram, Gsu* copy);
bool gsu_run_private_hooked(Gsu* g, uint8_t* ram, Gsu* copy, const GsuPcHook* hooks, int count);
bool gsu_set_shadow(Gsu* g, uint8_t trigger_bank, uint16_t trigger_pc, GsuShadowStartFn on_start,
                    GsuShadowDoneFn on_done, void* user);

// Widescreen replay (extension mode 1).
void gsu_set_extension_mode(Gsu* g, uint32_t mode);
uint32_t gsu_extension_mode(const Gsu* g);
void gsu_configure_widescreen(Gsu* g, uint32_t extra, uint8_t trigger_bank, uint16_t trigger_pc,
                              uint16_t left_offset, uint16_t right_offset, uint32_t height);
void gsu_set_replay_clears(Gsu* g, const uint16_t* offsets, uint32_t count);
bool gsu_widescreen_replay(Gsu* g);
void gsu_widescreen_flip(Gsu* g);
uint8_t gsu_widescreen_frame(Gsu* g, const uint8_t** colour, const uint8_t** mask, uint16_t* width,
                             uint8_t* height);
