/*
 * Takes the place of the console, APU, coprocessors and host around the bridge, so that a test can
 * run it against plain memory and look at what it called. Work RAM is g_ram, the ROM image is a
 * separate buffer, and other addresses are cells of one flat array. The fakes read their settings
 * from g_bf and record calls there. That pointer is null until bridge_fakes_reset runs, so a test
 * resets first, then sets its options, places code with poke, runs the bridge and reads the
 * records.
 */
#include "tests/cpu/test_bridge_fakes.h"

#include <cstring>

#include "apu/apu.h"
#include "core/bus.h"
#include "core/deadline.h"
#include "cpu/bridge_internal.h"
#include "cpu/coverage_internal.h"
#include "cpu/dispatch.h"

BridgeFakes* g_bf = nullptr;
Snes g_fake_snes;
Cartridge g_fake_cart;

// --- console core -----------------------------------------------------------
Snes* g_snes = nullptr;
uint8_t g_ram[SNES_WRAM_SIZE];
uint64_t next_deadline = ~0ull;
uint64_t apu_flush_threshold = ~0ull;
uint32_t frame_counter = 0;
uint32_t g_bus_note_sink;
// Points at a real variable so that a store through it is valid without any console set up.
uint32_t* g_bus_last_address = &g_bus_note_sink;
static uint8_t s_memsel;
uint8_t bus_memsel() { return s_memsel; }
void bus_wram_watch(uint16_t) {}
void routine_entry_hook(const char*) {}

// The full 24-bit address is the index, so mirrors are not folded: $00:2141 and $80:2141 are two
// different cells.
static uint8_t* cell(uint8_t bank, uint16_t addr) { return &g_bf->flat[uint32_t(bank) << 16 | addr]; }

// Bit 6 of the bank must be clear, which leaves $00-$3F and $80-$BF.
static bool is_port(uint8_t bank, uint16_t addr) { return !(bank & 0x40) && addr >= 0x2140 && addr < 0x2180; }

// The address is recorded before it is decoded, so RAM reads that come this way are listed too.
// Work RAM takes bank bit 0 as index bit 16: $7F:0010 reads index 0x10010.
uint8_t bus_read_slow(CpuRegs* r, uint8_t bank, uint16_t addr) {
    g_bf->slow_reads.push_back(uint32_t(bank) << 16 | addr);
    if (is_port(bank, addr)) apu_catch_up();  // the port is current before it is read
    uint8_t v;
    if ((bank & 0xFE) == 0x7E) v = r->ram[uint32_t(bank & 1) << 16 | addr];
    else if (!(bank & 0x40) && addr < 0x2000) v = r->ram[addr];
    else v = *cell(bank, addr);
    r->mdr = v;
    return v;
}

// The port read the bridge makes after its flush: what bus_read8 makes of
// a port here (the fake catch-up is recorded every time).
uint8_t bus_read8_apu_port(CpuRegs* r, uint8_t bank, uint16_t addr) {
    bus_note_access(bank, addr);
    return bus_read_slow(r, bank, addr);
}

void bus_write8_slow(CpuRegs* r, uint8_t bank, uint16_t addr, uint8_t value) {
    r->mdr = value;
    if (bank == 0x7F) r->ram[0x10000u + addr] = value;
    else *cell(bank, addr) = value;
}

uint16_t bus_read16(CpuRegs* r, uint8_t bank, uint16_t addr) {
    if (is_port(bank, addr)) {
        // One access to the port pair, as the console's bus makes it.
        apu_catch_up();
        // Taken straight from the cells, because two passes through bus_read_slow would record two
        // more catch-ups and two slow reads for one paired access.
        const uint8_t lo = *cell(bank, addr), hi = *cell(bank, uint16_t(addr + 1));
        r->mdr = hi;
        return uint16_t(lo | hi << 8);
    }
    const uint8_t lo = bus_read8(r, bank, addr);
    // The high byte's address wraps inside the bank: a read at $FFFF takes its second byte from
    // $0000 of the same bank.
    return uint16_t(lo | bus_read8(r, bank, uint16_t(addr + 1)) << 8);
}

void bus_write16(CpuRegs* r, uint8_t bank, uint16_t addr, uint16_t value) {
    bus_write8(r, bank, addr, uint8_t(value));
    bus_write8(r, bank, uint16_t(addr + 1), uint8_t(value >> 8));
}

// Decodes like bus_read_slow but records nothing, catches nothing up and leaves mdr alone.
uint8_t bus_peek8(CpuRegs* r, uint32_t addr24) {
    const uint8_t bank = uint8_t(addr24 >> 16);
    const uint16_t addr = uint16_t(addr24);
    if ((bank & 0xFE) == 0x7E) return r->ram[addr24 & 0x1FFFF];
    if (!(bank & 0x40) && addr < 0x2000) return r->ram[addr];
    return *cell(bank, addr);
}

void snes_catch_up(Snes* s, uint64_t t) {
    g_bf->catch_up_calls++;
    // An irq_at of zero means no interrupt. The flag goes up before the test's callback runs, so
    // the callback already sees it.
    if (g_bf->irq_at && t >= g_bf->irq_at) s->irq_flag = 1;
    if (g_bf->on_catch_up) g_bf->on_catch_up(t);
}
void cart_sync_coprocessors(Cartridge*, uint64_t) {}
void dram_refresh_catch_up() {}
void dram_refresh_rebase() {}
// Every line full length: the fakes keep no field parity.
uint32_t snes_cycles_to_line(const Snes* s, uint32_t line) {
    const int64_t here = int64_t(s->vline) * 1364 + s->hpos, there = int64_t(line) * 1364;
    const int64_t d = there >= here ? there - here : there + 262 * 1364 - here;
    return uint32_t(d);
}
void snes_apu_run_owed(Snes* s) {
    g_bf->apu_owed_runs.push_back(s->apu_owed);
    s->apu_owed = 0;
}

uint8_t* cart_rom_pointer(Cartridge*, uint8_t bank, uint16_t offset) {
    if (!(bank & 0x40) && offset < 0x8000) return nullptr;
    // Each bank supplies 32 KB, so $C1:8000 is index 0x8000, and bank numbers repeat after 32.
    const uint32_t index = (uint32_t(bank & 0x1F) << 15 | (offset & 0x7FFF)) & 0xFFFFF;
    if (g_bf->rom_split && bank >= 0x80) return &g_bf->rom_hi[index];
    return &g_bf->rom[index];
}

uint32_t deadline_check(CpuRegs*) {
    // Disarms the deadline, so one set by a test is not met again until it is set anew.
    next_deadline = ~0ull;
    return 0;
}
void deadline_check_sync(CpuRegs*) {}

HwlogYieldHook hwlog_yield_hook() { return nullptr; }
HwlogFlushHook hwlog_flush_hook() { return nullptr; }

// --- coprocessors, APU, host ------------------------------------------------
uint8_t cx4_irq_line(const Cx4*) { return 0; }
uint8_t sa1_irq_line(Sa1*) { return 0; }
uint8_t sdd1_read_register(Sdd1*, uint16_t) { return 0; }
uint64_t g_apu_last_sync_master;
// Records the master time at the moment of the call, which is how tests see where inside an
// instruction an access was placed.
void apu_catch_up() { g_bf->apu_catch_ups.push_back(g_cpu.master); }
bool apu_catch_up_settled() { return false; }  // every catch-up is recorded
bool apu_clock_sync_active() { return g_bf->clock_sync; }
bool apu_fixed_ratio_enabled() { return false; }
void audio_lock() {}
void audio_unlock() {}
void trace_hook_interp(uint8_t) {}

// --- neighbours of the contract ---------------------------------------------
void WatchdogCheck() {}
void watchdog_arm() {}
uint32_t fiber_suspend(CpuRegs*, uint32_t) { return 1; }
int32_t fiber_poll_point(CpuRegs*, uint32_t) { return -1; }
// The write logs stay off: their real unit would pull in the whole bus.
uint8_t g_wlog_active = 0;
void wlog_bus_write(CpuRegs*, uint8_t, uint16_t, uint32_t, int) {}
bool wlog_wants_call() { return false; }
void wlog_call_begin(const char*) {}
void wlog_call_end() {}

// --- coverage: recorded -------------------------------------------------------
int32_t coverage_enabled() { return 1; }
int32_t coverage_observe_site(uint32_t site, uint32_t target, uint8_t mode, uint8_t kind, int32_t pending) {
    g_bf->coverage.push_back({"observe", site, target, mode, kind, pending});
    return 0;
}
void coverage_site_outcome(uint32_t site, uint32_t target, uint8_t mode, uint8_t kind, int32_t outcome) {
    g_bf->coverage.push_back({"outcome", site, target, mode, kind, outcome});
}
void coverage_count_tier_hit() {}
void coverage_record_cpu_cost(uint32_t, uint8_t, uint8_t, uint32_t) {}
// The loop's inline cost path reads the capture record: no table, so every
// cost goes to the (empty) full path.
CoverageCapture g_cov;
void coverage_record_cost(uint8_t, uint32_t, uint8_t, uint8_t, uint32_t) {}
void coverage_checkpoint_tick_interp() {}

// --- set-up -------------------------------------------------------------------

void bridge_fakes_reset(bool with_snes) {
    static BridgeFakes storage;
    // Replaces every record and option of the previous test, while the address in g_bf stays the
    // same.
    storage = BridgeFakes{};
    g_bf = &storage;
    std::memset(g_ram, 0, sizeof g_ram);
    next_deadline = ~0ull;
    // With the highest threshold, owed APU time is not flushed for its size and waits for a port
    // access or the run's exit.
    apu_flush_threshold = ~0ull;
    apu_owed_cycles = 0;
    frame_counter = 0;
    tail_return_pc = 0xFFFFFFFFu;
    *bridge_state() = BridgeState{};
    // Must follow the assignment above, which overwrites the whole state.
    bridge_state()->bounce_owner_level = -1;
    BridgeBus* b = bridge_bus();
    *b = BridgeBus{};
    cpu_regs_init(&g_cpu, g_ram);
    g_cpu.S = 0x01F0;
    g_cpu.PB = 0xC0;
    g_cpu.e = 0;
    VarnCallStackSnapshot clean{};
    clean.current_name = "(none)";
    clean.wlog_scope_level = -1;
    varn_stack_restore(&clean);
    g_cpu.hrv = 0;
    std::memset(&g_fake_cart, 0, sizeof g_fake_cart);
    // Also clears the apu pointer, so a test attaches its APU record after the reset.
    std::memset(&g_fake_snes, 0, sizeof g_fake_snes);
    g_fake_cart.rom = g_bf->rom.data();
    g_fake_cart.rom_size = uint32_t(g_bf->rom.size());
    g_fake_cart.type = CART_LOROM;
    g_fake_snes.cart = &g_fake_cart;
    g_fake_snes.wram = g_ram;
    g_snes = with_snes ? &g_fake_snes : nullptr;
    dispatch_install_tables(nullptr, 0, nullptr, 0);
}

// Uses the same address decoding as the reads. Bytes for ROM addresses go to the flat array, not
// to the image cart_rom_pointer serves.
void poke(uint32_t addr, std::initializer_list<uint8_t> bytes) {
    for (uint8_t v : bytes) {
        const uint8_t bank = uint8_t(addr >> 16);
        const uint16_t off = uint16_t(addr);
        if ((bank & 0xFE) == 0x7E) g_ram[addr & 0x1FFFF] = v;
        else if (!(bank & 0x40) && off < 0x2000) g_ram[off] = v;
        else g_bf->flat[addr & 0xFFFFFF] = v;
        addr = (addr & 0xFF0000) | uint16_t(off + 1);
    }
}

// Stores the address as given, and RTS and RTL add one to it. With S at $01F0, size 3 and $C08022,
// $C0 goes to $01F0, $80 to $01EF, $22 to $01EE, and S ends at $01ED. Other sizes push two bytes.
void push_return(uint32_t ret24, int size) {
    if (size == 3) {
        g_ram[g_cpu.S] = uint8_t(ret24 >> 16);
        g_cpu.S = uint16_t(g_cpu.S - 1);
    }
    g_ram[g_cpu.S] = uint8_t(ret24 >> 8);
    g_ram[uint16_t(g_cpu.S - 1)] = uint8_t(ret24);
    g_cpu.S = uint16_t(g_cpu.S - 2);
}

// The main-loop fiber is not linked here: a nested deadline never suspends.
uint32_t fiber_suspend_interp(CpuRegs* r, uint32_t pc) {
    g_bf->suspends++;
    // Without a callback from the test the answer is 1, but the attempt is counted either way.
    return g_bf->suspend ? g_bf->suspend(r, pc) : 1;
}
uint64_t fiber_resume_count() { return 0; }
