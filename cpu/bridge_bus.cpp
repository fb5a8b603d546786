// The interpreter core's bus callbacks: per-bus-cycle timing, APU ports
// placed inside the instruction, the progress counters of the idle
// detectors, and the flush that turns owed master cycles into APU clocks.
#include <cstdio>
#include <cstdlib>

#include "apu/apu.h"
#include "apu/apu_sync-inl.h"
#include "core/util/audio_lock.h"
#include "core/bus.h"
#include "core/cart.h"
#include "core/deadline.h"
#include "core/snes.h"
#include "cpu/bridge_internal.h"
#include "cpu/core65816/cpu_core.h"
#include "cpu/bridge_diag.h"

BridgeBus g_bridge_bus;
BridgeCatchUp g_bridge_catch_up = {0, 0, 0};
BridgeBoard g_bridge_board = {8, 0, 0, 0, nullptr, nullptr, 0, {}};
BridgeFetch g_bridge_fetch = {};

namespace {

// 1,025,280 APU clocks (32,040 samples x 32) per 21,442,080 master cycles
// (357,368 x 60): the fixed conversion of owed time into APU clocks.
constexpr uint64_t k_master_per_second = 21442080;
constexpr uint32_t k_port_diag_writes = 131072;
constexpr uint32_t k_port_diag_reads = 256;

struct BusSwitches {
    int64_t threshold = -1;  // resolved flush threshold
    int noapu = -1;
    int port_diag = -1;
    int regwrite_diag = -1;
};

BusSwitches s_sw;
BridgeBoard& s_fast = g_bridge_board;
uint32_t s_port_diag_writes;
uint32_t s_port_diag_reads;
uint16_t s_port_diag_last = 0xFFFF;

inline bool noapu() { return bridge_env_interp_noapu(&s_sw.noapu); }

// The FastROM cost, for the callbacks and the core's direct fetches alike.
inline void set_fast_rom() {
    s_fast.fast_rom = bus_memsel() ? 6 : 8;
    g_bridge_fetch.map.cost[1] = s_fast.fast_rom;
}

void refresh_board() {
    const Cartridge* c = g_snes ? g_snes->cart : nullptr;
    set_fast_rom();
    const uint8_t type = c ? c->type : 0;
    s_fast.sdd1 = type == CART_SDD1;
    s_fast.sa1 = type == CART_SA1 && c->sa1;
    s_fast.coproc = c && (c->gsu || c->cx4 || c->dsp1 || c->sdd1 || c->sa1);
    if (c != s_fast.cart || (c && (c->rom != s_fast.rom || type != s_fast.cart_type))) {
        s_fast.cart = c;
        s_fast.rom = c ? c->rom : nullptr;
        s_fast.cart_type = type;
        for (int8_t& p : s_fast.rom_page) p = -1;
    }
}

inline uint32_t access_cost(uint8_t bank, uint16_t off) {
    if (bank & 0x40) return (bank & 0x80) ? s_fast.fast_rom : 8;
    if (off & 0x8000) return (bank & 0x80) ? s_fast.fast_rom : 8;
    if (off < 0x2000) return 8;
    if (off < 0x4000) return 6;
    if (off < 0x4200) return 12;
    if (off < 0x6000) return 6;
    return 8;
}

// Whether a ROM-area address reads cartridge ROM. Boards whose mapping
// moves at run time (SA-1, S-DD1 banks) ask the cartridge every time.
bool rom_mapped(uint8_t bank, uint16_t off) {
    Snes* s = g_snes;
    if (!s || !s->cart) return false;
    if (s_fast.cart_type == CART_SA1 || s_fast.cart_type == CART_SDD1 || s_fast.cart != s->cart)
        return cart_rom_pointer(s->cart, bank, off) != nullptr;
    int8_t& p = s_fast.rom_page[uint32_t(bank) << 4 | off >> 12];
    if (p < 0) p = cart_rom_pointer(s->cart, bank, off) != nullptr;
    return p != 0;
}

inline bool watched_io(uint16_t off) {
    return (off >= 0x2134 && off <= 0x217F) || (off >= 0x3000 && off <= 0x32FF) || off == 0x4016 || off == 0x4017 ||
           off == 0x4212;
}

inline bool watched(uint8_t bank, uint16_t off) {
    if (bank & 0x40) return s_fast.sdd1;
    if (off <= 0x1FFF) return true;
    return off < 0x8000 && watched_io(off);
}

inline void note_change(uint32_t addr, uint8_t v) {
    ReadChangeEntry& e = g_bridge_bus.read_change_table[(addr ^ (addr >> 8) ^ (addr >> 16)) & 63];
    if (e.valid && e.addr == addr && e.value == v) return;
    g_bridge_bus.watched_change_count++;
    e.addr = addr;
    e.value = v;
    e.valid = 1;
}

inline void time_access(uint8_t bank, uint16_t off) {
    if (g_bridge_bus.bus_timing_active) {
        g_bridge_bus.bus_timing_transfers++;
        g_bridge_bus.bus_timing_master += access_cost(bank, off);
    }
}

// An access beyond work RAM and ROM: the console is brought to where the
// last instruction left it before the access can look at it, and caught up
// again after this instruction, whose access may have moved its events.
inline void io_touch(CpuRegs* r) {
    bridge_catch_up_settle(r);
    g_bridge_catch_up.quiet_until = 0;
}

inline bool apu_sync_started() { return g_snes && g_snes->apu && apu_sync_started(g_snes->apu); }

// Settles the APU before a port access (owed cycles or a running sync).
inline void settle_apu(CpuRegs* r) {
    if (noapu()) apu_owed_cycles = 0;
    else if (apu_owed_cycles || apu_sync_started()) lle_apu_flush(r);
}

// Moves the CPU clock to the access's place inside the instruction.
inline uint64_t port_advance(uint32_t margin) {
    if (!g_bridge_bus.bus_timing_active || g_bridge_bus.bus_timing_master <= margin) return 0;
    return g_bridge_bus.bus_timing_master - margin;
}

void apu_catch_up_locked() {
    audio_lock();
    apu_catch_up();
    audio_unlock();
}

uint8_t read_watched(CpuRegs* r, uint8_t bank, uint16_t off, uint32_t addr) {
    g_bridge_bus.watched_read_count++;
    uint8_t v;
    if (bus_is_apu_port(bank, off)) {
        const uint64_t k = port_advance(4);
        r->master += k;
        settle_apu(r);
        // The flush above is the read's catch-up: the bus catches the APU
        // up again only if bringing the console to the access moved it.
        v = bus_read8_apu_port(r, bank, off);
        r->master -= k;
    } else {
        v = bus_read8(r, bank, off);
    }
    note_change(addr, v);
    return v;
}

}  // namespace

BridgeBus* bridge_bus() { return &g_bridge_bus; }
void bridge_bus_refresh() { refresh_board(); }

// bridge_fetch8 for a page not yet in the map (or any fetch the map cannot
// answer): the page is entered when it reads directly.
uint8_t bridge_fetch8_filling(CpuRegs* r, uint32_t pc) {
    const uint8_t bank = uint8_t(pc >> 16);
    const uint16_t off = uint16_t(pc);
    if (!g_bridge_bus.bus_timing_active) [[likely]] {
        if ((bank & 0xFE) == 0x7E && !g_bridge_board.sdd1) {
            if (r == g_bridge_fetch.regs)
                g_bridge_fetch.map.page[pc >> 12 & 0xFFF] = r->ram + (uint32_t(bank & 1) << 16 | (off & 0xF000));
            return bus_read8(r, bank, off);
        }
        if (const uint8_t* p = bus_rom_page(bank, off)) {
            if (r == g_bridge_fetch.regs) g_bridge_fetch.map.page[pc >> 12 & 0xFFF] = p;
            return bus_read8_rom_page(r, p, bank, off);
        }
    }
    return interp_bus_read8(r, pc);
}

void bridge_fetch_sync(CpuRegs* r) {
    BridgeFetch& f = g_bridge_fetch;
    const Snes* s = g_snes;
    const Cartridge* c = s ? s->cart : nullptr;
    const uint8_t* rom = c ? c->rom : nullptr;
    const uint32_t rom_size = c ? c->rom_size : 0;
    const uint8_t type = c ? c->type : 0;
    if (f.regs == r && f.ram == r->ram && f.snes == s && f.cart == c && f.rom == rom && f.rom_size == rom_size &&
        f.type == type && f.sdd1 == s_fast.sdd1 && f.generation == g_bus_rom_pages.generation) [[likely]]
        return;
    for (const uint8_t*& p : f.map.page) p = nullptr;
    f.regs = r;
    f.ram = r->ram;
    f.snes = s;
    f.cart = c;
    f.rom = rom;
    f.rom_size = rom_size;
    f.type = type;
    f.sdd1 = s_fast.sdd1;
    f.generation = g_bus_rom_pages.generation;
    f.map.cost[0] = 8;
    f.map.cost[1] = s_fast.fast_rom;
    f.map.last_byte = &r->mdr;
    f.map.last_address = &g_bus_last_address;
    f.map.cost_sum = &g_bridge_bus.bus_timing_master;
    f.map.count = &g_bridge_bus.bus_timing_transfers;
}
int32_t interp_bus_timing_active() { return int32_t(g_bridge_bus.bus_timing_active); }
uint64_t bridge_watched_change_count() { return g_bridge_bus.watched_change_count; }
uint64_t lle_apu_owed_cycles() { return apu_owed_cycles; }

void bridge_read_tracking_reset() {
    for (ReadChangeEntry& e : g_bridge_bus.read_change_table) e = ReadChangeEntry{};
    g_bridge_bus.watched_read_count = 0;
    g_bridge_bus.watched_change_count = 0;
    g_bridge_bus.io_read_count = 0;
    g_bridge_bus.bus_write_count = 0;
}

// Everything of interp_bus_read8 beyond plain work RAM and mapped ROM; the
// access is timed already.
[[gnu::noinline]] static uint8_t read_beyond(CpuRegs* r, uint8_t bank, uint16_t off, uint32_t addr) {
    if ((bank & 0xFE) == 0x7E) return read_watched(r, bank, off, addr & 0xFFFFFF);  // S-DD1 board
    if (!(bank & 0x40)) {
        if (off < 0x2000) return read_watched(r, bank, off, addr & 0xFFFFFF);
        if (off < 0x8000) {
            // An APU port read is settled like any I/O access, but it moves
            // no beam event: the window of deferred catch-ups stays valid
            // after it (the beam it moved to the access only runs ahead).
            if (bus_is_apu_port(bank, off)) bridge_catch_up_settle(r);
            else io_touch(r);
            g_bridge_bus.io_read_count++;
            if (watched_io(off)) return read_watched(r, bank, off, addr & 0xFFFFFF);
            return bus_read8(r, bank, off);
        }
    }
    // ROM area.
    if (!rom_mapped(bank, off)) {
        io_touch(r);
        g_bridge_bus.io_read_count++;
    } else if (s_fast.sdd1 && bank >= 0xC0) {
        g_bridge_bus.io_read_count++;
    }
    if (s_fast.sdd1 && (bank & 0x40)) return read_watched(r, bank, off, addr & 0xFFFFFF);
    return bus_read8(r, bank, off);
}

// Any other read: timed by address, then counted and watched.
[[gnu::noinline]] static uint8_t read_other(CpuRegs* r, uint8_t bank, uint16_t off, uint32_t addr) {
    time_access(bank, off);
    return read_beyond(r, bank, off, addr);
}

uint8_t interp_bus_read8(void* user, uint32_t addr) {
    CpuRegs* r = static_cast<CpuRegs*>(user);
    const uint8_t bank = uint8_t(addr >> 16);
    const uint16_t off = uint16_t(addr);
    // Work RAM and ROM first, as the inline bus reads them.
    if ((bank & 0xFE) == 0x7E && !s_fast.sdd1) [[likely]] {
        if (g_bridge_bus.bus_timing_active) {
            g_bridge_bus.bus_timing_transfers++;
            g_bridge_bus.bus_timing_master += 8;
        }
        return bus_read8(r, bank, off);
    }
    // ROM the bus reads directly: mapped, so neither counted nor watched.
    if (const uint8_t* p = bus_rom_page(bank, off)) {
        if (g_bridge_bus.bus_timing_active) {
            g_bridge_bus.bus_timing_transfers++;
            g_bridge_bus.bus_timing_master += (bank & 0x80) ? s_fast.fast_rom : 8;
        }
        return bus_read8_rom_page(r, p, bank, off);
    }
    // Low work RAM through a system bank: watched, as read_watched does it,
    // without the calls.
    if (!(bank & 0x40) && off < 0x2000) [[likely]] {
        if (g_bridge_bus.bus_timing_active) {
            g_bridge_bus.bus_timing_transfers++;
            g_bridge_bus.bus_timing_master += 8;
        }
        g_bridge_bus.watched_read_count++;
        const uint8_t v = bus_read8(r, bank, off);
        note_change(addr & 0xFFFFFF, v);
        return v;
    }
    return read_other(r, bank, off, addr);
}

void interp_bus_write8(void* user, uint32_t addr, uint8_t value) {
    CpuRegs* r = static_cast<CpuRegs*>(user);
    const uint8_t bank = uint8_t(addr >> 16);
    const uint16_t off = uint16_t(addr);
    time_access(bank, off);
    g_bridge_bus.bus_write_count++;
    if (bank & 0x40 || off < 0x2000) [[likely]] {
        bus_write8(r, bank, off, value);
        return;
    }
    io_touch(r);
    const bool diag = off >= 0x2100 && off <= 0x43FF && bridge_env_regwrite_diag(&s_sw.regwrite_diag);
    if (diag) std::fprintf(stderr, "[regwrite] -> $%04X = %02X\n", off, value);
    if (bus_is_apu_port(bank, off)) {
        if (bridge_env_apu_port_diag(&s_sw.port_diag) && s_port_diag_writes < k_port_diag_writes) {
            s_port_diag_writes++;
            std::fprintf(stderr, "[apu_port] write $%04X=%02X master=%llu\n", off, value,
                         (unsigned long long)r->master);
        }
        const uint64_t k = port_advance(0);
        r->master += k;
        settle_apu(r);
        bus_write8(r, bank, off, value);
        if (g_snes && g_snes->apu) apu_catch_up_locked();
        r->master -= k;
    } else {
        bus_write8(r, bank, off, value);
        if (off == 0x420D) set_fast_rom();
    }
    if (diag) std::fprintf(stderr, "[regwrite]    $%04X done\n", off);
}

int interp_bus_read16(void* user, uint32_t addr, uint32_t addr_hi, uint16_t* out) {
    const uint8_t bank = uint8_t(addr >> 16);
    const uint16_t off = uint16_t(addr);
    if (addr_hi != addr + 1 || (bank & 0x40) || off < 0x2000 || off > 0x5FFE) return 0;
    CpuRegs* r = static_cast<CpuRegs*>(user);
    io_touch(r);
    time_access(bank, off);
    time_access(bank, uint16_t(off + 1));
    g_bridge_bus.io_read_count++;
    if (watched(bank, off) || watched(bank, uint16_t(off + 1))) {
        g_bridge_bus.watched_read_count++;
        uint16_t v;
        if (bus_is_apu_port(bank, off)) {
            const uint64_t k = port_advance(10);
            r->master += k;
            settle_apu(r);
            v = bus_read16(r, bank, off);
            r->master -= k;
            if (off == 0x2140 && bridge_env_apu_port_diag(&s_sw.port_diag) && v != s_port_diag_last &&
                s_port_diag_reads < k_port_diag_reads) {
                s_port_diag_reads++;
                s_port_diag_last = v;
                std::fprintf(stderr, "[apu_port] read $2140=%04X pc-master=%llu pending=%llu\n", v,
                             (unsigned long long)r->master, (unsigned long long)apu_owed_cycles);
            }
        } else {
            v = bus_read16(r, bank, off);
        }
        note_change(addr & 0xFFFFFF, uint8_t(v));
        note_change(addr_hi & 0xFFFFFF, uint8_t(v >> 8));
        *out = v;
        return 1;
    }
    *out = bus_read16(r, bank, off);
    return 1;
}

int interp_bus_write16(void* user, uint32_t addr, uint32_t addr_hi, uint16_t value, int high_first) {
    const uint8_t bank = uint8_t(addr >> 16);
    const uint16_t off = uint16_t(addr);
    if (high_first || addr_hi != addr + 1 || (bank & 0x40) || off < 0x2000 || off > 0x5FFE) return 0;
    CpuRegs* r = static_cast<CpuRegs*>(user);
    io_touch(r);
    time_access(bank, off);
    time_access(bank, uint16_t(off + 1));
    g_bridge_bus.bus_write_count++;
    if (bus_is_apu_port(bank, off)) {
        if (bridge_env_apu_port_diag(&s_sw.port_diag) && s_port_diag_writes < k_port_diag_writes) {
            s_port_diag_writes++;
            std::fprintf(stderr, "[apu_port] writew $%04X=%04X master=%llu\n", off, value,
                         (unsigned long long)r->master);
        }
        const uint64_t k = port_advance(6);
        r->master += k;
        settle_apu(r);
        bus_write16(r, bank, off, value);
        if (g_snes && g_snes->apu) apu_catch_up_locked();
        r->master -= k;
        return 1;
    }
    bus_write16(r, bank, off, value);
    if (off == 0x420C || off == 0x420D) set_fast_rom();
    return 1;
}

uint8_t bridge_bus_read8(CpuRegs* r, uint32_t addr) { return interp_bus_read8(r, addr); }
void bridge_bus_write8(CpuRegs* r, uint32_t addr, uint8_t value) { interp_bus_write8(r, addr, value); }

uint16_t bridge_bus_read16(CpuRegs* r, uint32_t addr, uint32_t addr_hi) {
    uint16_t v;
    if (interp_bus_read16(r, addr, addr_hi, &v)) return v;
    const uint8_t lo = interp_bus_read8(r, addr);
    return uint16_t(lo | interp_bus_read8(r, addr_hi) << 8);
}

void bridge_bus_write16(CpuRegs* r, uint32_t addr, uint32_t addr_hi, uint16_t value, int high_first) {
    if (high_first) {
        interp_bus_write8(r, addr_hi, uint8_t(value >> 8));
        interp_bus_write8(r, addr, uint8_t(value));
        return;
    }
    if (interp_bus_write16(r, addr, addr_hi, value, 0)) return;
    interp_bus_write8(r, addr, uint8_t(value));
    interp_bus_write8(r, addr_hi, uint8_t(value >> 8));
}

// --- instruction timing -------------------------------------------------------

void interp_bus_timing_begin(CpuRegs* r) {
    g_bridge_bus.bus_timing_master = 0;
    g_bridge_bus.bus_timing_transfers = 0;
    g_bridge_bus.bus_timing_active = 1;
    r->sync = r->master;
}

// What a console catch-up after an instruction does: refresh stalls, the
// beam and the coprocessors brought to the CPU clock.
static void catch_up_now(CpuRegs* r) {
    dram_refresh_catch_up();
    r->sync = r->master;
    if (Snes* s = g_snes) {
        snes_catch_up(s, r->master);
        // A board without a coprocessor has nothing to sync (the board
        // facts are those of this cartridge unless it changed unseen).
        if (s_fast.coproc || s_fast.cart != s->cart) cart_sync_coprocessors(s->cart, r->master);
    }
}

// A timer IRQ point the beam has already passed on this line: every later
// stretch of the line records the miss unless it is recorded already.
static bool miss_recorded(const Snes* s, uint32_t point) {
    return s->irq_fired_this_frame || s->irq_missed_key == (uint32_t(s->vline) << 16 | point);
}

// Master time up to which a catch-up can only move the dot (and the refresh
// mark), given a beam just caught up; 0 when the next instruction must
// catch up again. Conservative: an event guessed too early costs one
// catch-up, never a different result.
static uint64_t quiet_until(const CpuRegs* r) {
    const Snes* s = g_snes;
    if (!s || s_fast.coproc || s->time != r->master || r->master == 0) return 0;
    const uint32_t h = s->hpos;
    // At a line start the next stretch may fire a V-IRQ or the auto-joypad read.
    if (h == 0) return 0;
    // Line 240 is short in an odd field without interlace; take it as short.
    const uint32_t len = s->vline == SNES_SHORT_LINE ? SNES_SHORT_LINE_CYCLES : SNES_LINE_CYCLES;
    if (h + 1 >= len) return 0;
    uint32_t next = len;
    if (h < REFRESH_DOT) next = REFRESH_DOT;  // a stall is due once the clock reaches the point
    if (!s->hdma_deferred && s->vline < SNES_VBLANK_LINE && h < SNES_HDMA_DOT && SNES_HDMA_DOT < next)
        next = SNES_HDMA_DOT;
    if (s->hirq_enable && (!s->virq_enable || s->vline == s->vtime)) {
        const uint32_t point = uint32_t(s->htime) * 4;
        if (point < SNES_LINE_CYCLES) {
            if (point >= h) {
                if (point + 1 < next) next = point + 1;  // fires once the beam is past the point
            } else if (!miss_recorded(s, point)) {
                return 0;
            }
        }
    } else if (s->virq_enable && !s->hirq_enable && s->vline == s->vtime && !miss_recorded(s, 0)) {
        return 0;
    }
    return r->master + (next - h);
}

void bridge_catch_up_deferred(CpuRegs* r) {
    g_bridge_catch_up.deferred = 0;
    catch_up_now(r);
    g_bridge_catch_up.quiet_until = quiet_until(r);
    g_bridge_catch_up.mark = r->master;
}

void bridge_catch_up_due(CpuRegs* r) {
    g_bridge_catch_up.deferred = 0;
    catch_up_now(r);
    g_bridge_catch_up.quiet_until = quiet_until(r);
}

// On an SA-1 board under guest-clock sync the flush only catches up, so
// nothing is owed there unless the fixed-ratio clock is on.
bool bridge_sa1_owes_nothing() { return !apu_fixed_ratio_enabled() && apu_clock_sync_active(); }

void bridge_charge_instruction(CpuRegs* r, int32_t cycles) { bridge_charge(r, cycles); }

void interp_bus_timing_end(CpuRegs* r, int32_t cycles, uint64_t* last_writes, uint64_t* last_changes) {
    g_bridge_bus.bus_timing_active = 0;
    bridge_charge_instruction(r, cycles);
    // Hooks and fast paths look at the console between their instructions.
    bridge_catch_up_settle(r);
    if (!last_writes || !last_changes || !interp_hook_from_scheduler()) return;
    if (*last_writes != g_bridge_bus.bus_write_count || *last_changes != g_bridge_bus.watched_change_count) {
        *last_writes = g_bridge_bus.bus_write_count;
        *last_changes = g_bridge_bus.watched_change_count;
        lle_apu_flush_pending(r);
    }
}

// --- registers ---------------------------------------------------------------

void interp_store_regs(const CpuCore* c, CpuRegs* r) { bridge_store_regs(c, r); }
void interp_load_core(CpuCore* c, const CpuRegs* r) { bridge_load_core(c, r); }

void interp_regs_out(CpuRegs* r, const CpuCore* core, uint32_t pc, int32_t yield_mode, uint8_t reason) {
    if (yield_mode) resume_log_set(pc, reason, core->sp);
    else resume_log_arm_unwind(pc, g_bridge.run_depth - 1, 0, reason, core->sp);
    interp_store_regs(core, r);
    lle_apu_flush_pending(r);
}

// --- APU ---------------------------------------------------------------------

int64_t g_bridge_flush_threshold = -1;

int64_t lle_apu_flush_threshold() {
    if (s_sw.threshold < 0) {
        const char* v = bridge_env_lle_apu_flush_thresh();
        int64_t t = 1024;
        if (v && *v) {
            t = std::strtoll(v, nullptr, 0);
            if (t < 0) t = 0;
        }
        s_sw.threshold = t;
        g_bridge_flush_threshold = t;
    }
    return s_sw.threshold;
}

// Every exit and hand-over settles the APU; the skipped console catch-ups
// are made first, in the order an instruction end makes them.
void lle_apu_flush_pending(CpuRegs* r) {
    // Nothing owed, nothing deferred, and the APU settled where the last
    // flush left it: the flush would only repeat that catch-up (an APU port
    // read comes here from the bus after the bridge has flushed).
    if (apu_owed_cycles == 0 && !g_bridge_catch_up.deferred && apu_sync_last_master() == r->master &&
        apu_catch_up_settled())
        return;
    bridge_catch_up_settle(r);
    settle_apu(r);
}
void lle_apu_flush_pending() { lle_apu_flush_pending(&g_cpu); }

void lle_apu_flush(CpuRegs* r) {
    Snes* s = g_snes;
    const bool sa1 = s && s->cart && s->cart->type == CART_SA1 && s->cart->sa1;
    if (s && (apu_sync_started() || sa1) && apu_clock_sync_active()) {
        audio_lock();
        apu_sync_set_last_master(r->master);
        apu_catch_up();
        apu_owed_cycles = 0;
        audio_unlock();
        return;
    }
    audio_lock();
    if (HwlogFlushHook hook = hwlog_flush_hook()) hook(apu_owed_cycles);
    const uint64_t x = apu_owed_cycles * APU_DEFAULT_SPC_HZ + g_bridge_bus.apu_owed_remainder;
    if (s) s->apu_owed += double(x / k_master_per_second);
    g_bridge_bus.apu_owed_remainder = x % k_master_per_second;
    apu_sync_set_last_master(r->master);
    if (s) snes_apu_run_owed(s);
    apu_catch_up();
    apu_owed_cycles = 0;
    audio_unlock();
}
