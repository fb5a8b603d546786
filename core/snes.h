// The console: one `Snes` record that owns the devices and keeps the beam
// (scan line and master-cycle position inside it). Everything that happens at
// a fixed beam position (HDMA points, V-blank, NMI flag, timer IRQs, the
// auto-joypad read) is performed by `snes_advance`; the rest of the runtime
// only asks `snes_catch_up` to bring the beam to the CPU's master clock.
//
// Time is master cycles (21,477,272 Hz): 1364 per line, 262 lines, 357,368
// per frame (357,364 in an odd field without interlace, where line 240 is
// 1360 cycles).
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/util/state_stream.h"

struct Apu;
struct Ppu;
struct DmaUnit;
struct Cartridge;

constexpr uint32_t SNES_LINE_CYCLES = 1364;
// The one short line: line SNES_SHORT_LINE of an odd field is four cycles
// short unless the PPU interlaces (snes_line_length applies the rule).
constexpr uint32_t SNES_SHORT_LINE = 240;
constexpr uint32_t SNES_SHORT_LINE_CYCLES = 1360;
constexpr uint32_t snes_line_cycles(uint32_t line, bool odd_field, bool interlace) {
    return line == SNES_SHORT_LINE && odd_field && !interlace ? SNES_SHORT_LINE_CYCLES : SNES_LINE_CYCLES;
}
constexpr uint32_t SNES_LINES = 262;
constexpr uint32_t SNES_FRAME_CYCLES = SNES_LINE_CYCLES * SNES_LINES;  // 357,368
constexpr uint32_t SNES_HDMA_DOT = 1024;
constexpr uint32_t SNES_VBLANK_LINE = 225;
constexpr uint16_t SNES_AUTO_JOYPAD_CYCLES = 4224;
// Master cycles from the console's reset to the CPU's first opcode fetch
// (the CPU's reset sequence): the APU's clock 0 falls that long before the
// CPU's first instruction, so by then the SPC700 has run 8.9 clocks. Found
// with a program of our own run on an accurate reference: polling port 0
// from its first instruction, after start delays of 0-10 NOPs (14 cycles
// each), it counts the same polls until the IPL ROM's $AA (written on
// SPC700 clock 2,398) for every delay with 178-186 here (174 and 190 miss
// one, 0 misses nearly all); with the beam started at the reset as well,
// its handshake round trips agree too, only at 186; and the H/V counters
// its second instruction latches read dot 60 (13.5 dots after a fetch on
// dot 46.5). The beam is not moved here (see runtime_reset).
constexpr uint32_t SNES_CPU_RESET_CYCLES = 186;
constexpr uint32_t SNES_WRAM_SIZE = 131072;

// Stale copy of the 65816 registers that heads the system stream (the live
// ones are `CpuRegs`). One byte per flag.
struct CpuRegisterFile {
    uint16_t a, x, y, s, pc, d;
    uint8_t pb, db;
    uint8_t c, z, v, n, i, d_flag, xf, mf, e;
    uint8_t zero;
};
static_assert(sizeof(CpuRegisterFile) == 24);
static_assert(offsetof(CpuRegisterFile, pb) == 12);
static_assert(offsetof(CpuRegisterFile, c) == 14);
static_assert(offsetof(CpuRegisterFile, e) == 22);

struct Snes {
    CpuRegisterFile* cpu;
    Apu* apu;
    Ppu* ppu;
    DmaUnit* dma;
    Cartridge* cart;
    uint16_t pad[2];           // 12-bit controller words of ports 1 and 2
    uint8_t joypad_latch;      // bit 0 of the last $4016 write
    uint8_t serial_count[2];
    uint16_t serial_word[2];
    uint32_t wram_port_addr;   // $2181-$2183, 17 bits (masked wherever used)
    uint8_t* wram;             // 128 KiB, not owned
    uint8_t nmi_flag;          // RDNMI bit 7
    uint64_t time;             // master time the beam has reached

    // Timing block: saved as it lies in memory, 96 bytes from `hpos`.
    uint16_t hpos;             // master cycles into the line, 0..1363
    uint16_t vline;            // 0..261
    uint32_t zero0;
    double apu_owed;           // SPC700 clocks owed, fractional
    uint8_t hirq_enable, virq_enable, nmi_enable;
    uint8_t zero1;
    uint16_t htime, vtime;     // 9 bits, 0x1FF after reset
    uint8_t in_nmi;            // 1 while an NMI handler runs
    uint8_t irq_flag;          // TIMEUP
    uint16_t zero2;
    uint32_t irq_count;
    uint32_t irq_idle_frames;
    uint16_t irq_idle_vtime;
    uint8_t irq_fired_this_frame;
    uint8_t zero3;
    uint32_t irq_missed;
    uint32_t irq_missed_key;   // (line << 16) | dot
    uint16_t irq_missed_line;
    uint16_t irq_missed_late;  // dots
    uint32_t vtime_late_writes;
    uint16_t vtime_late_value, vtime_late_line;
    uint8_t zero4[20];
    uint8_t vblank;
    uint8_t hdma_deferred;     // 1: the replay pass runs HDMA, not the engine
    uint8_t auto_joypad_enable;
    uint8_t zero5;
    uint16_t auto_joypad_busy; // master cycles left (HVBJOY bit 0)
    uint8_t wrio_latch;
    uint8_t wrmpya;
    uint16_t rdmpy;
    uint16_t wrdiv;
    uint16_t rddiv;
    uint16_t zero6;

    // Outside the saved block.
    uint8_t hidden_frame;      // run-ahead marks frames that are not shown
};
constexpr size_t SNES_TIMING_BLOCK = 96;
static_assert(offsetof(Snes, apu_owed) - offsetof(Snes, hpos) == 8);
static_assert(offsetof(Snes, hirq_enable) - offsetof(Snes, hpos) == 16);
static_assert(offsetof(Snes, htime) - offsetof(Snes, hpos) == 20);
static_assert(offsetof(Snes, in_nmi) - offsetof(Snes, hpos) == 24);
static_assert(offsetof(Snes, irq_count) - offsetof(Snes, hpos) == 28);
static_assert(offsetof(Snes, irq_idle_frames) - offsetof(Snes, hpos) == 32);
static_assert(offsetof(Snes, irq_idle_vtime) - offsetof(Snes, hpos) == 36);
static_assert(offsetof(Snes, irq_fired_this_frame) - offsetof(Snes, hpos) == 38);
static_assert(offsetof(Snes, irq_missed) - offsetof(Snes, hpos) == 40);
static_assert(offsetof(Snes, irq_missed_key) - offsetof(Snes, hpos) == 44);
static_assert(offsetof(Snes, irq_missed_line) - offsetof(Snes, hpos) == 48);
static_assert(offsetof(Snes, vtime_late_writes) - offsetof(Snes, hpos) == 52);
static_assert(offsetof(Snes, vtime_late_value) - offsetof(Snes, hpos) == 56);
static_assert(offsetof(Snes, zero4) - offsetof(Snes, hpos) == 60);
static_assert(offsetof(Snes, vblank) - offsetof(Snes, hpos) == 80);
static_assert(offsetof(Snes, auto_joypad_busy) - offsetof(Snes, hpos) == 84);
static_assert(offsetof(Snes, wrio_latch) - offsetof(Snes, hpos) == 86);
static_assert(offsetof(Snes, rdmpy) - offsetof(Snes, hpos) == 88);
static_assert(offsetof(Snes, wrdiv) - offsetof(Snes, hpos) == 90);
static_assert(offsetof(Snes, rddiv) - offsetof(Snes, hpos) == 92);
static_assert(offsetof(Snes, hidden_frame) - offsetof(Snes, hpos) == SNES_TIMING_BLOCK);

// The one console of the process (set by boot) and its work RAM.
extern Snes* g_snes;
extern uint8_t g_ram[SNES_WRAM_SIZE];

// --- lifecycle ---------------------------------------------------------------
Snes* snes_create(uint8_t* wram);
void snes_free(Snes* s);
void snes_reset(Snes* s, bool hard);

// --- beam --------------------------------------------------------------------
// Moves the beam by at most n cycles; fewer only when a timer IRQ fired (the
// returned count then ends at the IRQ dot). Does not change `time`.
uint32_t snes_advance(Snes* s, uint32_t n);
void snes_advance_time(Snes* s, uint32_t n);
// Brings the beam to master time `target`; a target behind `time` only lowers
// `time` (the beam never moves back).
void snes_catch_up(Snes* s, uint64_t target);
uint32_t snes_line_length(const Snes* s, uint32_t line);
// Dot (cycles into its line) at master time t as seen from the beam, with the
// length of that line.
uint64_t snes_dot_at(uint64_t t, uint32_t* line_length);
// Distance to the start of `line` / to the next timer IRQ point; 0 means
// "here" or "none". Results are capped at 2^32-1.
uint32_t snes_cycles_to_line(const Snes* s, uint32_t line);
uint32_t snes_cycles_to_irq(const Snes* s);
// The beam stands exactly on the timer IRQ point: the IRQ fires one cycle
// on, while snes_cycles_to_irq measures to the next point after this one.
bool snes_on_irq_point(const Snes* s);
bool snes_next_irq_time(const Snes* s, uint64_t now, uint64_t* out_time);
void beam_position(uint16_t* line, uint16_t* dot);

// --- engine flags ------------------------------------------------------------
uint8_t snes_take_nmi_pending();
uint8_t snes_nmi_pending();
void snes_set_nmi_pending(uint8_t flag);
uint8_t snes_field_parity();
void snes_set_field_parity(uint8_t flag);
void snes_set_hdma_in_engine(Snes* s, bool on);
void snes_set_irq_timing(bool on);
bool snes_irq_timing_enabled();
void snes_set_catch_up_hold(uint32_t value);

using SnesDmaTimeHook = void (*)(Snes* s, uint64_t cycles);
using SnesWramWriteHook = void (*)(uint32_t offset, uint8_t value, const char* op);
void snes_set_dma_time_hook(SnesDmaTimeHook hook);
SnesDmaTimeHook snes_dma_time_hook();
void snes_set_wram_write_hook(SnesWramWriteHook hook);
SnesWramWriteHook snes_wram_write_hook();

// --- APU debt ----------------------------------------------------------------
void snes_apu_run_owed(Snes* s);
void snes_apu_run_stats(uint64_t* calls, uint64_t* clocks);

// --- CPU I/O registers ($4016/$4017, $4200-$421F) ----------------------------
uint8_t snes_read_cpu_io(Snes* s, uint16_t addr);
void snes_write_cpu_io(Snes* s, uint16_t addr, uint8_t value);
uint16_t snes_pad_reverse(uint16_t word);

// --- CPU register file -------------------------------------------------------
CpuRegisterFile* cpu_regfile_create();
void cpu_regfile_free(CpuRegisterFile* f);
void cpu_regfile_reset(CpuRegisterFile* f);
// Native mode, 16-bit A and index, stack at $01FF, D 0, I set: what boot and
// a hard reset leave in the copy.
void cpu_regfile_native_start(CpuRegisterFile* f);
int cpu_regfile_state(CpuRegisterFile* f, StateStream* s);
uint8_t cpu_regfile_get_p(const CpuRegisterFile* f);
void cpu_regfile_set_p(CpuRegisterFile* f, uint8_t p);
