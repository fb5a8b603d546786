// The CX4's own bus (ROM, cartridge RAM and its window, with wait states
// and delayed accesses), the program cache, DMA, and the 20 MHz run loop.
#include <cstdio>

#include "coproc/cx4_internal.h"

static inline bool is_rom(uint32_t a) { return (a & 0x408000) == 0x008000 || (a & 0xC00000) == 0xC00000; }
static inline bool is_ram(uint32_t a) { return (a & 0xF88000) == 0x700000; }

uint8_t cx4_bus_read(Cx4* c, uint32_t a) {
    a &= 0xFFFFFF;
    if (is_rom(a)) {
        if (!c->rom_size) return 0;
        return c->rom[(((a >> 1) & 0x1F8000) | (a & 0x7FFF)) % c->rom_size];
    }
    if (is_ram(a)) {
        // A board without cartridge RAM: reads give 0.
        if (!c->ram_size) return 0;
        return c->ram[(((a >> 1) & 0x38000) | (a & 0x7FFF)) % c->ram_size];
    }
    if (!(a & 0x400000) && (a & 0xFFFF) >= 0x6000 && (a & 0xFFFF) < 0x8000) return cx4_snes_read(c, uint16_t(a));
    return 0;
}

void cx4_bus_write(Cx4* c, uint32_t a, uint8_t v) {
    a &= 0xFFFFFF;
    if (is_rom(a)) return;
    if (is_ram(a)) {
        if (c->ram_size) c->ram[(((a >> 1) & 0x38000) | (a & 0x7FFF)) % c->ram_size] = v;
        return;
    }
    if (!(a & 0x400000) && (a & 0xFFFF) >= 0x6000 && (a & 0xFFFF) < 0x8000) cx4_snes_write(c, uint16_t(a), v);
}

uint32_t cx4_bus_wait(const Cx4* c, uint32_t a) {
    a &= 0xFFFFFF;
    if (is_rom(a)) return c->k.rom_wait + 1u;
    if (is_ram(a)) return c->k.ram_wait + 1u;
    return 1;
}

void cx4_bus_advance(Cx4* c, uint32_t n) {
    Cx4Control& k = c->k;
    if (!k.bus_enable) return;
    if (k.bus_pending > n) {
        k.bus_pending = uint8_t(k.bus_pending - n);
        return;
    }
    k.bus_enable = 0;
    k.bus_pending = 0;
    if (k.bus_reading) c->g.mdr = (c->g.mdr & 0xFFFF00) | cx4_bus_read(c, k.bus_address);
    else if (k.bus_writing) cx4_bus_write(c, k.bus_address, uint8_t(c->g.mdr));
    k.bus_reading = k.bus_writing = 0;
}

void cx4_halt(Cx4* c) {
    c->k.halted = 1;
    if (!c->k.irq_disable) {
        c->g.irq_flag = 1;
        c->irq_line = 1;
    }
}

bool cx4_cache_load(Cx4* c) {
    Cx4Control& k = c->k;
    k.cache_load_pending = 0;
    const uint32_t addr = (uint32_t(c->g.page) * 512 + k.program_base) & 0xFFFFFF;
    const uint8_t cur = k.cache_page & 1;
    if (k.cached_address[cur] == addr) return true;
    if (k.cached_address[cur ^ 1] == addr) {
        k.cache_page = cur ^ 1;
        return true;
    }
    uint8_t pick = cur ^ 1;
    if (k.page_lock[pick]) {
        pick = cur;
        if (k.page_lock[pick]) return false;
    }
    k.cache_page = pick;
    k.cached_address[pick] = addr;
    uint16_t* dst = c->cache[pick];
    for (uint32_t i = 0; i < 256; ++i) {
        const uint32_t a0 = (addr + 2 * i) & 0xFFFFFF, a1 = (addr + 2 * i + 1) & 0xFFFFFF;
        cx4_spend(c, cx4_bus_wait(c, a0));
        const uint8_t lo = cx4_bus_read(c, a0);
        cx4_spend(c, cx4_bus_wait(c, a1));
        const uint8_t hi = cx4_bus_read(c, a1);
        dst[i] = uint16_t(lo | hi << 8);
    }
    return true;
}

void cx4_advance_page(Cx4* c) {
    Cx4Control& k = c->k;
    if (k.cache_page == 1) {
        cx4_halt(c);
        return;
    }
    k.cache_page = 1;
    if (k.page_lock[1]) {
        cx4_halt(c);
        return;
    }
    c->g.page = c->g.p & 0x7FFF;
    if (!cx4_cache_load(c)) cx4_halt(c);
}

static void run_dma(Cx4* c) {
    Cx4Control& k = c->k;
    for (uint32_t i = 0; i < k.dma_length; ++i) {
        const uint32_t s = (k.dma_source + i) & 0xFFFFFF, t = (k.dma_target + i) & 0xFFFFFF;
        if ((is_rom(s) && is_rom(t)) || (is_ram(s) && is_ram(t))) {
            k.lock = 1;
            return;
        }
        cx4_spend(c, cx4_bus_wait(c, s));
        const uint8_t v = cx4_bus_read(c, s);
        cx4_spend(c, cx4_bus_wait(c, t));
        cx4_bus_write(c, t, v);
    }
    k.dma_pending = 0;
}

// Every owed cycle spent at once on a step that repeats until the S-CPU
// steps in; the delayed access advances with them when `bus` is set.
static void idle_all(Cx4* c, bool bus) {
    const int64_t n = c->owed;
    c->owed = 0;
    if (bus && c->k.bus_enable) cx4_bus_advance(c, n > 255 ? 255u : uint32_t(n));
}

void cx4_run(Cx4* c, uint64_t t) {
    if (!c || c->running) return;
    if (t <= c->last_time) {
        c->last_time = t;
        return;
    }
    const unsigned __int128 x = (unsigned __int128)(t - c->last_time) * CX4_HZ + c->remainder;
    c->last_time = t;
    c->remainder = uint32_t(x % CX4_MASTER_HZ);
    const unsigned __int128 whole = x / CX4_MASTER_HZ;
    const int64_t add = whole > (unsigned __int128)(INT64_MAX / 2) ? INT64_MAX / 2 : int64_t(whole);
    c->owed = c->owed > INT64_MAX / 2 - add ? INT64_MAX / 2 : c->owed + add;
    if (c->owed < 1) return;
    Cx4Control& k = c->k;
    if (!cx4_busy(c) && k.halted && !k.lock && !k.suspend) {
        c->owed = 0;
        return;
    }
    c->running = 1;
    int64_t guard = c->owed + 4096;
    while (c->owed >= 1) {
        if (--guard < 0) {
            static bool said;
            if (!said) {
                said = true;
                std::fprintf(stderr, "[cx4] sync guard tripped \xE2\x80\x94 DSP is not converging\n");
            }
            c->owed = 0;
            break;
        }
        // The steps in their order: a lock, then a suspend (before the
        // halted state, so that a timed suspend written while the chip is
        // halted still runs out), then cache load, DMA, halted, a program.
        if (k.lock) {
            // Nothing can change until the S-CPU steps in: the time passes
            // at once (the same as one cycle per step).
            idle_all(c, true);
            break;
        }
        if (k.suspend) {
            if (!k.suspend_duration) {
                // Until resumed: time passes and a delayed access waits.
                idle_all(c, false);
                break;
            }
            const uint32_t n = k.suspend_duration;
            k.suspend = 0;
            k.suspend_duration = 0;
            cx4_spend(c, n);
            continue;
        }
        if (k.halted && !k.cache_load_pending && !k.dma_pending) {
            idle_all(c, true);
            break;
        }
        if (k.cache_load_pending) {
            cx4_cache_load(c);
            continue;
        }
        if (k.dma_pending) {
            run_dma(c);
            continue;
        }
        ++guard;  // the program loop counts its own steps
        cx4_run_program(c, &guard);
    }
    c->running = 0;
}
