// PPU, APU, coprocessor, mod-hook, host and execution fakes.
#include <cstdio>
#include <cstdlib>

#include "apu/apu.h"
#include "apu/apu_host.h"
#include "coproc/cx4.h"
#include "coproc/dsp1.h"
#include "coproc/gsu.h"
#include "coproc/sa1.h"
#include "coproc/sdd1.h"
#include "core/snes.h"
#include "core/cpu_regs.h"
#include "fakes.h"
#include "ppu/ppu_widescreen.h"

// Replaces the chips around the console core with bodies that do almost no work: a call is either
// appended to the shared g_fake, answered with a fixed value, or ignored. A test drives the core,
// then compares the log with what it expected. The few values that must last between calls sit in
// the Ppu and Apu records, in s_sync and in the static chip objects. Creating a coprocessor is
// logged too, so the log has to be cleared before the console is built, as CoreFixture::SetUp
// does.
FakeLog g_fake;
// Assigning a fresh FakeLog empties the logs and also puts the answers a test may choose, such as
// ppu_takes_vram_words, back to their defaults, so set those after this call. The clock-sync words
// below are not touched.
void fake_reset() { g_fake = FakeLog(); }

// Upper-case hex with no prefix or padding: fmt("dsp1_write", 0x12F) gives "dsp1_write 12F", and
// tests must spell expected entries the same way.
static std::string fmt(const char* name, uint32_t v) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%s %X", name, v);
    return buf;
}

// --- PPU ---------------------------------------------------------------------
uint8_t layer_mask = 0xFF;
uint8_t reg_write_source = 0;
// The record comes zeroed from calloc, so ppu_free has to release it with free, not delete.
Ppu* ppu_create() {
    Ppu* p = static_cast<Ppu*>(std::calloc(1, sizeof(Ppu)));
    p->vram_step = 1;
    return p;
}
void ppu_free(Ppu* p) { std::free(p); }
// Interlace comes from g_fake, so a test picks it before the reset. The VRAM address and memory
// arrays keep their contents.
void ppu_reset(Ppu* p) {
    p->regs.setini = g_fake.ppu_interlace;
    p->vram_step = 1;
}
void ppu_set_system_link(const PpuSystemLink*) {}
bool ppu_interlace(const Ppu* p) { return (p->regs.setini & 1) != 0; }
uint16_t ppu_vram_address(const Ppu* p) { return p->vram_addr; }
// The low digit of the answer echoes the register: 0x39 reads as 0xA9. Registers that share a low
// digit give the same value, and only the ppu_reads entry tells them apart.
uint8_t ppu_read_register(Ppu*, uint8_t reg) {
    g_fake.ppu_reads.push_back(reg);
    return uint8_t(0xA0 | (reg & 0x0F));
}
void ppu_write_register(Ppu* p, uint8_t reg, uint8_t value) {
    g_fake.ppu_writes.push_back({reg, value});
    // SETINI is the one register kept live, because ppu_interlace answers from its bit 0; other
    // writes are only logged.
    if (reg == 0x33) p->regs.setini = value;
}
void ppu_replay_finish_frame() { g_fake.replay_finish++; }
void ppu_replay_reset() {}
void ppu_replay_record(uint16_t, uint16_t, uint8_t) {}
void reg_trace_record(uint16_t, uint8_t) {}
void ws_world_vram_write(uint16_t, uint16_t) {}
// A refused word leaves no trace in the log, so an empty ppu_vram_words means either no call or a
// refusal.
bool ppu_vram_write_word(Ppu*, uint16_t value) {
    if (!g_fake.ppu_takes_vram_words) return false;
    g_fake.ppu_vram_words.push_back(value);
    return true;
}

// --- APU ---------------------------------------------------------------------
// The clock-sync words the board sets and carries, kept as the APU keeps them.
uint64_t g_apu_last_sync_master;
static struct {
    uint64_t time_base;
    ApuSyncState st;
} s_sync;
void apu_sync_reset(uint64_t master, uint64_t time_base) {
    s_sync.time_base = time_base;
    // Only frame_start is named, so the other sync words fall back to their initial values here.
    s_sync.st = ApuSyncState{.frame_start = master};
    g_apu_last_sync_master = master;
}
uint64_t apu_sync_time_base() { return s_sync.time_base; }
void apu_sync_frame_start(uint64_t master, uint64_t apu_base) {
    s_sync.st.frame_start = master;
    s_sync.st.frame_apu_base = apu_base;
}
void apu_sync_set_frame_target(uint64_t target, uint64_t clocks) {
    s_sync.st.frame_target = target;
    s_sync.st.frame_clocks = clocks;
}
void apu_sync_add_timing(uint64_t) {}
void apu_sync_save(ApuSyncState* out) {
    *out = s_sync.st;
    // The live value is the global, not the field inside s_sync.st, so it must be filled in after
    // the struct copy, which would otherwise overwrite it with a stale one. The time base is not
    // part of the saved words.
    out->last_sync_master = g_apu_last_sync_master;
}
void apu_sync_load(const ApuSyncState* in) {
    s_sync.st = *in;
    g_apu_last_sync_master = in->last_sync_master;
}
Apu* apu_create() { return static_cast<Apu*>(std::calloc(1, sizeof(Apu))); }
void apu_free(Apu* a) { std::free(a); }
Dsp* apu_dsp(Apu*) { return nullptr; }
uint8_t* apu_aram(Apu*) { return nullptr; }
// The mask keeps the index inside the four ports: port 6 reads entry 2.
uint8_t apu_out_port(const Apu* a, uint8_t port) { return a->out_ports[port & 3]; }
uint64_t apu_spc_clock(const Apu* a) { return a->spc_clock; }
uint64_t apu_guest_base(const Apu*) { return 0; }
uint64_t apu_clock_base(const Apu*) { return 0; }
// No fake APU has an S-DSP (apu_dsp answers null), so these are never reached.
const uint8_t* dsp_regs(const Dsp*) { return nullptr; }
uint32_t dsp_ring_written(const Dsp*) { return 0; }
DspFrame dsp_ring_frame(const Dsp*, uint32_t) { return DspFrame{}; }
void apu_reset(Apu*) {}
void apu_step(Apu*) { g_fake.apu_steps++; }
// Shares its counter with apu_step, so a run of 32 clocks and 32 single steps leave the same
// total.
void apu_run_clocks(Apu*, uint64_t clocks) { g_fake.apu_steps += clocks; }
// Answers 0 while no console is installed, so a recorded call never goes through a null g_snes.
static uint64_t beam_time() { return g_snes ? g_snes->time : 0; }
// Both clocks are stored, so a test can see whether the beam had already been brought up to the
// CPU when the call came.
void apu_catch_up() { g_fake.apu.push_back({'c', g_cpu.master, beam_time(), 0, 0}); }
// Every catch-up is recorded, so none is ever skipped as settled.
bool apu_catch_up_settled() { return false; }
int apu_port_write(uint16_t addr, uint8_t value) {
    // The value goes to the log only; out_ports is unchanged, so a written byte cannot be read
    // back.
    g_fake.apu.push_back({'w', g_cpu.master, beam_time(), addr, value});
    return 0;
}
uint8_t apu_port_read_filter(uint16_t, uint8_t value) { return value; }
int msu1_init() { return 0; }
bool msu1_active() { return false; }
uint8_t msu1_read(uint16_t) { return 0; }
void msu1_write(uint16_t, uint8_t) {}
void clip_mixer_stop_all() {}
void audio_trace_set_producer(uint32_t) {}
void audio_trace_cpu_port_read(uint8_t, uint8_t) {}
void audio_trace_set_port_hook(AudioTracePortHook) {}
void apu_set_host_link(const ApuHostLink*) {}

// --- coprocessors: each chip is a one-byte record; every call is logged ----
struct Dsp1 { uint8_t unused; };
struct Sa1 { uint8_t unused; };
struct Cx4 { uint8_t unused; };
struct Sdd1 { uint8_t unused; };
// Each create call hands out the same static object, which is why the free functions do nothing:
// passing it to std::free would be invalid.
static Gsu s_gsu;
static Sdd1 s_sdd1;
static Dsp1 s_dsp1;
static Sa1 s_sa1;
static Cx4 s_cx4;
// The cast keeps the low 32 bits, so a run to time 0x100000010 is logged as 10.
#define LOG(name, v) g_fake.chips.push_back(fmt(name, uint32_t(v)))

Dsp1* dsp1_create() { LOG("dsp1_create", 0); return &s_dsp1; }
void dsp1_free(Dsp1*) {}
void dsp1_reset(Dsp1*, uint64_t) {}
void dsp1_set_time(Dsp1*, uint64_t) {}
int dsp1_state(Dsp1*, StateStream*) { return 1; }
int dsp1_find_firmware(Dsp1*, const char*) { LOG("dsp1_find_firmware", 0); return 0; }
void dsp1_run(Dsp1*, uint64_t t) { LOG("dsp1_run", t); }
uint8_t dsp1_read(Dsp1*, int reg) { LOG("dsp1_read", reg); return 0xD0 | reg; }
// Register and value share one number: writing 0x2F to register 1 is logged as 12F.
void dsp1_write(Dsp1*, int reg, uint8_t v) { LOG("dsp1_write", reg << 8 | v); }

// Logs the last argument alone and keeps neither pointer, so the fakes never read cartridge
// memory.
Sa1* sa1_create(uint8_t*, uint32_t, uint8_t*, uint32_t n) { LOG("sa1_create", n); return &s_sa1; }
void sa1_free(Sa1*) {}
void sa1_reset(Sa1*, uint64_t) {}
int sa1_state(Sa1*, StateStream*) { return 1; }
void sa1_set_snes_address(Sa1*, uint32_t a) { LOG("sa1_set_snes_address", a); }
void sa1_run(Sa1*, uint64_t t) { LOG("sa1_run", t); }
// Bank and address are joined into 24 bits: bank 0x01, address 0x2300 is logged as 12300.
uint8_t sa1_snes_read(Sa1*, uint8_t b, uint16_t a, uint8_t) { LOG("sa1_snes_read", uint32_t(b) << 16 | a); return 0x5A; }
// The written byte is not logged, so a test can check where a write went but not what it carried.
void sa1_snes_write(Sa1*, uint8_t b, uint16_t a, uint8_t) { LOG("sa1_snes_write", uint32_t(b) << 16 | a); }
uint8_t* sa1_rom_pointer(Sa1*, uint8_t, uint16_t) { return nullptr; }
uint8_t sa1_irq_line(Sa1*) { return 0; }

Sdd1* sdd1_create(uint8_t*, uint32_t, uint8_t*, uint32_t n) { LOG("sdd1_create", n); return &s_sdd1; }
void sdd1_free(Sdd1*) {}
void sdd1_reset(Sdd1*) {}
int sdd1_state(Sdd1*, StateStream*) { return 1; }
void sdd1_run(Sdd1*, uint64_t) {}
uint8_t sdd1_read_register(Sdd1*, uint16_t i) { LOG("sdd1_read_register", i); return 0; }
void sdd1_write_register(Sdd1*, uint16_t a, uint8_t) { LOG("sdd1_write_register", a); }
uint8_t sdd1_mmc_read(Sdd1*, uint32_t a) { LOG("sdd1_mmc_read", a); return 0; }
// All ones for each address, whatever was written to the bank registers.
uint32_t sdd1_mmc_offset(Sdd1*, uint32_t) { return 0xFFFFFFFFu; }
uint32_t sdd1_lorom_offset(Sdd1*, uint8_t, uint16_t) { return 0xFFFFFFFFu; }
// Leaves the output byte unset, so the caller may use it only when the answer is true.
bool sdd1_cpu_read(Sdd1*, uint32_t, uint8_t*) { return false; }
void sdd1_dma_arm(Sdd1*, uint8_t, uint32_t, uint32_t) {}
// Stays false even after sdd1_dma_arm, so a loop that runs while a channel is armed ends at once.
bool sdd1_dma_armed(Sdd1*, uint8_t) { return false; }
uint8_t sdd1_dma_decompress(Sdd1*, uint8_t) { return 0; }
void sdd1_observe_dma_register(Sdd1*, uint16_t a, uint8_t) { LOG("sdd1_observe_dma_register", a); }

Gsu* gsu_create(uint8_t*, uint32_t, uint8_t*, uint32_t n) { LOG("gsu_create", n); return &s_gsu; }
void gsu_free(Gsu*) {}
void gsu_reset(Gsu*, uint64_t) {}
int gsu_state(Gsu*, StateStream*) { return 1; }
void gsu_catch_up(Gsu*, uint64_t t) { LOG("gsu_catch_up", t); }
// This read, the ROM read and the RAM read answer 0x33, 0x44 and 0x55, so the value alone shows
// which path the bus took.
uint8_t gsu_read_register(Gsu*, uint16_t a) { LOG("gsu_read_register", a); return 0x33; }
void gsu_write_register(Gsu*, uint16_t a, uint8_t) { LOG("gsu_write_register", a); }
uint8_t gsu_snes_rom_read(Gsu*, uint32_t o) { LOG("gsu_snes_rom_read", o); return 0x44; }
uint8_t gsu_snes_ram_read(Gsu*, uint32_t o, uint8_t) { LOG("gsu_snes_ram_read", o); return 0x55; }
void gsu_snes_ram_write(Gsu*, uint32_t o, uint8_t) { LOG("gsu_snes_ram_write", o); }

Cx4* cx4_create(uint8_t*, uint32_t, uint8_t*, uint32_t n) { LOG("cx4_create", n); return &s_cx4; }
void cx4_free(Cx4*) {}
void cx4_reset(Cx4*, uint64_t) {}
void cx4_set_time(Cx4*, uint64_t) {}
int cx4_state(Cx4*, StateStream*) { return 1; }
int cx4_load_firmware(Cx4*, const char*) { LOG("cx4_load_firmware", 0); return 0; }
void cx4_run(Cx4*, uint64_t t) { LOG("cx4_run", t); }
uint8_t cx4_snes_read(Cx4*, uint16_t a) { LOG("cx4_snes_read", a); return 0xC4; }
void cx4_snes_write(Cx4*, uint16_t a, uint8_t) { LOG("cx4_snes_write", a); }
// Never busy, so code waiting for the chip to finish does not hang.
bool cx4_busy(const Cx4*) { return false; }
uint8_t cx4_read_vector(Cx4*, uint16_t) { return 0; }
uint8_t* cx4_ram_pointer(Cx4*, uint16_t) { return nullptr; }
uint8_t cx4_irq_line(const Cx4*) { return 0; }
void cx4_state_clock(Cx4*, StateStream*) {}
