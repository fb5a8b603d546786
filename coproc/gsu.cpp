// SuperFX object: lifecycle, the state block, catch-up against the master
// clock, the S-CPU's register window, ROM and RAM, and the start-event ring.
#include <cstdlib>
#include <cstring>

#include "coproc/gsu_internal.h"

namespace {

// The bytes the S-CPU sees in ROM while the GSU owns it: its vectors then
// point at $0100, $0104, $0108 and $010C in work RAM.
const uint8_t k_fixed_rom[16] = {0, 1, 0, 1, 4, 1, 0, 1, 0, 1, 8, 1, 0, 1, 12, 1};

// Process-wide: every start of any GSU.
GsuStartEvent s_events[GSU_START_RING];
// Counts all starts and is masked only when indexing, so the newest row is always at count - 1.
uint32_t s_event_count;
const Gsu* s_last_started;

bool power_of_two(uint32_t n) { return n && !(n & (n - 1)); }

// Sets the created values that are not zero, so it must run after the object is cleared. Tag 0
// would name the real pixel group at x 0 to 7, y 0, hence 0xFFFF for empty.
void apply_created_values(Gsu* g) {
    g->st.vcr = 4;
    g->st.pipeline = 0x01;
    g->st.primary.tag = 0xFFFF;
    g->st.secondary.tag = 0xFFFF;
    g->current_address = GSU_STOPPED;
}

void record_start(Gsu* g) {
    GsuStartEvent& e = s_events[s_event_count & (GSU_START_RING - 1)];
    e.start_time = g->st.master_time;
    e.stop_time = 0;
    e.pc24 = uint32_t(g->st.pbr) << 16 | g->st.r[15].value;
    ++s_event_count;
    s_last_started = g;
    g->last_start_pc = g->st.r[15].value;
}

}  // namespace

// Closes the newest row only if this GSU made it; a start by another object in between leaves the
// older row open. Later stops do not overwrite the first.
void gsu_events_note_stop(Gsu* g) {
    if (!s_event_count || s_last_started != g) return;
    GsuStartEvent& e = s_events[(s_event_count - 1) & (GSU_START_RING - 1)];
    if (e.stop_time) return;
    // gsu_catch_up moves master_time to its target before running, so the unpaid debt is how far
    // the chip still lags: time 1000 with debt 40 records 960.
    const int64_t behind = g->st.debt > 0 ? g->st.debt : 0;
    e.stop_time = g->st.master_time - uint64_t(behind);
}

int gsu_start_events(GsuStartEvent* out, int capacity) {
    if (!out || capacity <= 0) return 0;
    uint32_t n = s_event_count < GSU_START_RING ? s_event_count : GSU_START_RING;
    if (uint32_t(capacity) < n) n = uint32_t(capacity);
    // With 5000 starts and room for 100 rows, this copies starts 4900 to 4999, each masked to its
    // slot.
    for (uint32_t i = 0; i < n; ++i) out[i] = s_events[(s_event_count - n + i) & (GSU_START_RING - 1)];
    return int(n);
}

Gsu* gsu_create(uint8_t* rom, uint32_t rom_size, uint8_t* ram, uint32_t ram_size) {
    // The memory map masks with size - 1: anything but a power of two would
    // reach past the buffers.
    if (!rom || !ram || !power_of_two(rom_size) || !power_of_two(ram_size)) return nullptr;
    Gsu* g = static_cast<Gsu*>(std::calloc(1, sizeof(Gsu)));
    if (!g) return nullptr;
    g->rom = rom;
    g->rom_size = rom_size;
    g->rom_mask = rom_size - 1;
    g->ram = ram;
    g->ram_size = ram_size;
    g->ram_mask = ram_size - 1;
    apply_created_values(g);
    return g;
}

void gsu_free(Gsu* g) {
    if (!g) return;
    // A later object may be allocated at the same address and would otherwise pass for the one
    // that started last.
    if (s_last_started == g) s_last_started = nullptr;
    gsu_ext_free(g);
    std::free(g);
}

void gsu_reset(Gsu* g, uint64_t master_time) {
    if (!g) return;
    // The whole object is zeroed and selected fields are copied back from this copy. A new field
    // that owns memory or must survive a reset has to join the list below, or its value is lost.
    Gsu keep;
    std::memcpy(&keep, g, sizeof keep);
    std::memset(g, 0, sizeof *g);
    g->rom = keep.rom;
    g->rom_size = keep.rom_size;
    g->rom_mask = keep.rom_size - 1;
    g->ram = keep.ram;
    g->ram_size = keep.ram_size;
    g->ram_mask = keep.ram_size - 1;
    g->extension_mode = keep.extension_mode;
    g->wide_extra = keep.wide_extra;
    g->wide_colour = keep.wide_colour;
    g->wide_mask = keep.wide_mask;
    g->done_colour = keep.done_colour;
    g->done_mask = keep.done_mask;
    g->snapshot = keep.snapshot;
    g->ram_snapshot = keep.ram_snapshot;
    g->shadow = keep.shadow;
    // The shadow's buffers and callbacks survive, but a run armed before the reset must not fire
    // after it.
    if (g->shadow) g->shadow->armed = g->shadow->pending = 0;
    g->hooks = keep.hooks;
    g->hook_count = keep.hook_count;
    g->hook_capacity = keep.hook_capacity;
    apply_created_values(g);
    // The chip owes nothing for the time before the reset.
    g->st.master_time = master_time;
}

bool gsu_running(const Gsu* g) { return g && (g->st.sfr & GSU_SFR_G); }

int gsu_state(Gsu* g, StateStream* s) {
    if (!g || !s) return 1;
    // Loading goes into a copy, so a failed stream or a bad register index leaves the chip
    // untouched.
    GsuState block = g->st;
    state_bytes(s, &block, sizeof block);
    if (s->saving || !state_ok(s)) return state_ok(s);
    if (block.src > 15 || block.dst > 15) {
        state_stream_fail(s);
        return 0;
    }
    // An identical block returns early and keeps current_address and any pending redirect.
    if (std::memcmp(&block, &g->st, sizeof block) == 0) return 1;
    g->st = block;
    // The address being fetched is one behind R15. The 16-bit cast keeps the step inside the bank:
    // R15 = 0 gives 0xFFFF.
    g->current_address = (g->st.sfr & GSU_SFR_G) ? uint32_t(g->st.pbr) << 16 | uint16_t(g->st.r[15].value - 1)
                                                 : GSU_STOPPED;
    g->redirect = 0;
    return 1;
}

void gsu_catch_up(Gsu* g, uint64_t t) {
    if (!g) return;
    GsuState& s = g->st;
    // Time may go backwards. The chip then adopts the earlier time and drops its debt instead of
    // adding a huge unsigned difference.
    if (t < s.master_time) {
        s.master_time = t;
        s.debt = 0;
        return;
    }
    s.debt += int64_t(t - s.master_time);
    s.master_time = t;
    // Small debts are carried over, not lost: 5 cycles wait, and one more on the next call makes 6
    // and runs.
    if (s.debt <= 5) return;
    gsu_run_owed(g, GSU_CATCH_UP_GUARD);
}

// ---------------------------------------------------------------------------
// The S-CPU's window

uint8_t gsu_read_register(Gsu* g, uint16_t addr) {
    if (!g) return 0;
    GsuState& s = g->st;
    const uint32_t a = addr & 0x3FF;
    // The cache window is relative to CBR and wraps at 512 bytes: with CBR = 0x8010, address $3100
    // reads cache[0x10].
    if (a >= 0x100) return s.cache[((a - 0x100) + s.cbr) & 0x1FF];
    if (a < 0x20) return uint8_t(s.r[(a >> 1) & 15].value >> (8 * (a & 1)));
    switch (a) {
    case 0x30: return uint8_t(s.sfr);
    case 0x31: {
        // Reading the high byte acknowledges the interrupt. The value is taken first, so the
        // reader still sees the IRQ bit that this read clears.
        const uint8_t v = uint8_t(s.sfr >> 8);
        s.sfr &= uint16_t(~GSU_SFR_IRQ);
        s.irq_line = 0;
        return v;
    }
    case 0x34: return s.pbr;
    case 0x36: return s.rombr;
    case 0x3B: return s.vcr;
    case 0x3C: return s.rambr;
    case 0x3E: return uint8_t(s.cbr);
    case 0x3F: return uint8_t(s.cbr >> 8);
    default: return 0;
    }
}

void gsu_write_register(Gsu* g, uint16_t addr, uint8_t v) {
    if (!g) return;
    GsuState& s = g->st;
    const uint32_t a = addr & 0x3FF;
    if (a >= 0x100) {
        const uint32_t i = ((a - 0x100) + s.cbr) & 0x1FF;
        s.cache[i] = v;
        // A line becomes valid when its last byte is written, so the S-CPU should fill each
        // 16-byte line in ascending order.
        if ((i & 15) == 15) s.cache_valid[i >> 4] = 1;
        return;
    }
    if (a < 0x20) {
        GsuReg& r = s.r[(a >> 1) & 15];
        r.value = (a & 1) ? uint16_t((r.value & 0x00FF) | v << 8) : uint16_t((r.value & 0xFF00) | v);
        r.written = 1;
        // Writing either half of R14 restarts the ROM buffer.
        if (((a >> 1) & 15) == 14) gsu_start_rom_buffer(g);
        // Writing R15's high byte starts the chip, so the low byte must be written first. The G
        // flag and R15 are complete before the start is recorded and the extensions see it.
        if (a == 0x1F) {
            s.sfr |= GSU_SFR_G;
            record_start(g);
            gsu_ext_on_start(g);
        }
        return;
    }
    switch (a) {
    case 0x30: {
        const bool was_running = s.sfr & GSU_SFR_G;
        s.sfr = uint16_t((s.sfr & 0xFF00) | v);
        // Only a change from running to stopped drops the cache and CBR; writing 0 to a stopped
        // chip leaves a preloaded cache intact.
        if (was_running && !(s.sfr & GSU_SFR_G)) {
            gsu_invalidate_cache(g);
            s.cbr = 0;
        }
        break;
    }
    case 0x31: s.sfr = uint16_t((s.sfr & 0x00FF) | v << 8); break;
    case 0x33: s.bramr = v & 1; break;
    case 0x34:
        s.pbr = v & 0x7F;
        // Cached bytes came from the previous program bank and would no longer match.
        gsu_invalidate_cache(g);
        break;
    case 0x37: s.cfgr = v & 0xA0; break;
    case 0x38: s.scbr = v; break;
    case 0x39: s.clsr = v & 1; break;
    case 0x3A: s.scmr = v & 0x3F; break;
    default: break;
    }
}

uint8_t gsu_snes_rom_read(Gsu* g, uint32_t offset) {
    if (!g) return 0;
    // Needs both the running flag and SCMR bit 4. An offset ending in 14 reads 12 and the next one
    // 1, forming $010C.
    if ((g->st.sfr & GSU_SFR_G) && (g->st.scmr & 0x10)) return k_fixed_rom[offset & 15];
    return g->rom[offset & g->rom_mask];
}

uint8_t gsu_snes_ram_read(Gsu* g, uint32_t offset, uint8_t open_bus) {
    if (!g) return 0;
    if ((g->st.sfr & GSU_SFR_G) && (g->st.scmr & 0x08)) return open_bus;
    // The mask mirrors the RAM: with 64 KiB, offset 0x10005 reaches byte 5.
    return g->ram[offset & g->ram_mask];
}

void gsu_snes_ram_write(Gsu* g, uint32_t offset, uint8_t value) {
    if (g) g->ram[offset & g->ram_mask] = value;
}
