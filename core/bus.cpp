// Memory map, both bus paths and the I/O dispatchers.
#include "core/bus.h"

#include <cstdio>
#include <cstdlib>

#include "apu/apu.h"
#include "apu/apu_sync-inl.h"
#include "coproc/cx4.h"
#include "coproc/gsu.h"
#include "coproc/sa1.h"
#include "coproc/sdd1.h"
#include "core/util/audio_lock.h"
#include "core/cart.h"
#include "core/core_internal.h"
#include "core/deadline.h"
#include "core/dma.h"
#include "core/exec_link.h"
#include "core/pads.h"
#include "core/guest_helpers.h"
#include "core/shell_link.h"
#include "core/snes.h"
#include "core/cpu_regs.h"
#include "cpu/core65816/cpu_core.h"
#include "ppu/ppu.h"

// Routes memory accesses for two kinds of caller that share one console and cartridge. The general
// path, snes_read and snes_write, decodes an address and goes straight to work RAM, the B-bus, the
// registers or the board. The guest path enters through the bus_read and bus_write functions: for
// I/O it places the access on the CPU clock, runs the console up to it in io_prologue and hands
// over to the bus_io dispatchers, and it keeps the open-bus byte in mdr. Plain ROM reads use a
// page cache, which has to start over when the board or the battery view changes.
static BusJoypadReadHook s_joypad_read_hook = nullptr;
void bus_set_joypad_read_hook(BusJoypadReadHook hook) { s_joypad_read_hook = hook; }

// State shared by the guest path and the dispatchers. sram is a borrowed pointer, neither copied
// nor freed here. battery_ram_offset uses sram_size - 1 as a mask, so the size has to be zero or a
// power of two.
static struct {
    uint8_t* sram;        // battery RAM view (set at boot)
    uint32_t sram_size;
    uint8_t memsel;       // bit 0 of the last guest $420D write
    uint8_t last_hdmaen;
    BusCounters counters;
    BusIoHook io_hook;
    BusWramWatchHook watch;
    // One entry per 4 KiB page, 256 banks of 16. State 2 remembers a refusal, so a page that
    // failed the byte-by-byte test is not scanned again before the next reset.
    uint8_t rom_page_state[4096];  // direct ROM pages: 0 not looked at, 1 direct, 2 decoded per byte
} s_bus;

BusCounters* bus_counters() { return &s_bus.counters; }
// The direct ROM pages start over (for the board now in the console).
static void rom_pages_reset() {
    const Snes* s = g_snes;
    const Cartridge* c = s ? s->cart : nullptr;
    // The five values recorded here are the ones rom_page_for compares on a lookup. A further
    // board property that decides where ROM reads land would have to be added in both places.
    g_bus_rom_pages.snes = s;
    g_bus_rom_pages.cart = c;
    g_bus_rom_pages.rom = c ? c->rom : nullptr;
    g_bus_rom_pages.rom_size = c ? c->rom_size : 0;
    g_bus_rom_pages.type = c ? c->type : 0;
    g_bus_rom_pages.generation++;
    // Pointers and states are cleared together: an entry left at state 1 would go on serving bytes
    // of the former board.
    for (const uint8_t*& p : g_bus_rom_pages.page) p = nullptr;
    for (uint8_t& st : s_bus.rom_page_state) st = 0;
}

// A null pointer forces the size to 0, which battery_ram_offset takes as no battery RAM. The guest
// path uses this view, while cart_read and cart_write use the cartridge's own sram, so both paths
// see the same saves only if the two point at one buffer.
void bus_set_battery_view(uint8_t* sram, uint32_t size) {
    s_bus.sram = sram;
    s_bus.sram_size = sram ? size : 0;
    rom_pages_reset();  // battery RAM may now cover what read as ROM
}
uint8_t bus_memsel() { return s_bus.memsel; }
void bus_set_memsel(uint8_t value) { s_bus.memsel = value & 1; }
uint8_t bus_last_hdmaen() { return s_bus.last_hdmaen; }
void bus_set_last_hdmaen(uint8_t value) { s_bus.last_hdmaen = value; }
void bus_set_io_hook(BusIoHook hook) { s_bus.io_hook = hook; }
void bus_set_wram_watch_hook(BusWramWatchHook hook) { s_bus.watch = hook; }
void routine_entry_hook(const char*) {}

static inline bool is_io(uint8_t b, uint16_t a) { return !(b & 0x40) && a >= 0x2000 && a < 0x6000; }
static inline bool in_window_6000(uint16_t a) { return a >= 0x6000 && a < 0x8000; }

// ---------------------------------------------------------------------------
// General path

static void wram_store(Snes* s, uint32_t off, uint8_t v, const char* op) {
    // The old byte is taken before the store because the observer is given both values. Hook and
    // observer run with the new byte already in memory.
    uint8_t old = s->wram[off];
    s->wram[off] = v;
    if (SnesWramWriteHook hook = snes_wram_write_hook()) hook(off, v, op);
    wram_write_observer(off, old, v);
}

// An APU port as the CPU reads it, with the APU caught up first unless
// the caller knows it is settled at this time already.
static uint8_t apu_port_sample(Snes* s, uint8_t r, bool catch_up) {
    // The lock spans the catch-up, the port read and the trace, so no other holder of it can move
    // the APU in between. Only the two low bits choose the port: $2146 reads port 2, while the
    // filter is still told $2146.
    audio_lock();
    if (catch_up) apu_catch_up();
    uint8_t raw = s->apu ? apu_out_port(s->apu, uint8_t(r & 3)) : 0;
    uint8_t v = apu_port_read_filter(uint16_t(0x2100 | r), raw);
    audio_trace_cpu_port_read(r & 3, v);
    audio_unlock();
    return v;
}

uint8_t snes_bbus_read(Snes* s, uint8_t r) {
    if (r < 0x40) return ppu_read_register(s->ppu, r);
    if (r < 0x80) return apu_port_sample(s, r, true);
    if (r == 0x80) {
        uint32_t p = s->wram_port_addr & 0x1FFFF;  // a loaded state may carry any value
        uint8_t v = s->wram[p];
        // The port address steps on after the access and wraps at 128 KiB: offset 0x1FFFF
        // ($7F:FFFF) is followed by 0 ($7E:0000).
        s->wram_port_addr = (p + 1) & 0x1FFFF;
        return v;
    }
    return 0;
}

void snes_bbus_write(Snes* s, uint8_t r, uint8_t v) {
    if (r < 0x40) {
        ppu_write_register(s->ppu, r, v);
    } else if (r < 0x80) {
        apu_port_write(uint16_t(0x2100 | r), v);
    } else if (r == 0x80) {
        uint32_t p = s->wram_port_addr & 0x1FFFF;
        wram_store(s, p, v, "wmdata");
        s->wram_port_addr = (p + 1) & 0x1FFFF;
    } else if (r == 0x81) {
        // Each address register replaces its own bits and keeps the others. Writing $34, $12 and
        // $01 to $2181, $2182 and $2183 gives 0x11234. Just bit 0 of the last one counts, since
        // work RAM needs 17 address bits.
        s->wram_port_addr = (s->wram_port_addr & 0x1FF00) | v;
    } else if (r == 0x82) {
        s->wram_port_addr = (s->wram_port_addr & 0x100FF) | uint32_t(v) << 8;
    } else if (r == 0x83) {
        s->wram_port_addr = (s->wram_port_addr & 0x0FFFF) | uint32_t(v & 1) << 16;
    }
}

uint8_t snes_read(Snes* s, uint32_t addr24) {
    uint8_t b = uint8_t(addr24 >> 16);
    uint16_t a = uint16_t(addr24);
    // Has to come before the bit 6 test, because $7E and $7F have that bit set and would go to the
    // cartridge. The low 17 bits cover both banks: $7F:1234 is offset 0x11234.
    if ((b & 0xFE) == 0x7E) return s->wram[addr24 & 0x1FFFF];
    if (b & 0x40) return cart_read(s->cart, b, a);
    if (a < 0x2000) return s->wram[a];
    // Above $2180 this path answers 0, where a guest read gets the open-bus byte from
    // bus_io_read8.
    if (a >= 0x2100 && a < 0x2200) return (a & 0xFF) > 0x80 ? 0 : snes_bbus_read(s, uint8_t(a));
    if (a == 0x4016 || a == 0x4017 || (a >= 0x4200 && a < 0x4220)) return snes_read_cpu_io(s, a);
    if (a >= 0x4300 && a < 0x4380) return dma_read_register(s->dma, a);
    return cart_read(s->cart, b, a);
}

void snes_write(Snes* s, uint32_t addr24, uint8_t v) {
    uint8_t b = uint8_t(addr24 >> 16);
    uint16_t a = uint16_t(addr24);
    if ((b & 0xFE) == 0x7E) {
        wram_store(s, addr24 & 0x1FFFF, v, "snes_write");
    } else if (b & 0x40) {
        // cartridge only
    } else if (a < 0x2000) {
        wram_store(s, a, v, "snes_write_mirror");
    } else if (a >= 0x2100 && a < 0x2200) {
        snes_bbus_write(s, uint8_t(a), v);
    } else if (a >= 0x4200 && a < 0x4220) {
        snes_write_cpu_io(s, a, v);
    } else if (a == 0x4016) {
        pads_latch(s, v);
    } else if (a >= 0x4300 && a < 0x4380) {
        dma_write_register(s->dma, a, v);
        if (s->cart->type == CART_SDD1 && s->cart->sdd1) sdd1_observe_dma_register(s->cart->sdd1, a, v);
    }
    // Runs for every address, whichever branch matched above. The Super FX registers at $3000 and
    // the S-DD1 registers at $4800 have no branch of their own and are reached through this call;
    // the board ignores what it does not map.
    cart_write(s->cart, b, a, v);
}

// ---------------------------------------------------------------------------
// Guest path

uint32_t g_bus_note_sink;
// Aims at the sink until cart_create points it at the cartridge's last_bus_address, and again
// after cart_free, so the pointer has a valid target when no cartridge exists.
uint32_t* g_bus_last_address = &g_bus_note_sink;

static inline void note(uint8_t b, uint16_t a) { bus_note_access(b, a); }

void bus_wram_watch(uint16_t a) {
    if (s_bus.watch) s_bus.watch(a, cpu_opcode_pc24, uint32_t(a - 0x1E72));
}

// Runs the console up to the CPU before an I/O access. APU ports are placed
// `k` cycles into the instruction (the caller moves the clock back after).
static void io_prologue(CpuRegs* r, uint16_t a, bool apu_port) {
    // r->master already stands at the moment of the access. The console catches up to it first,
    // then pending APU work is flushed, and the I/O hook runs last, so it sees the machine as the
    // access will find it.
    next_deadline = 0;
    if (g_snes) snes_catch_up(g_snes, r->master);
    if (apu_port) g_exec.apu_flush_pending();
    if (s_bus.io_hook) s_bus.io_hook(a);
    if (apu_port) s_bus.counters.apu_port += 256;
    s_bus.counters.io += 256;
}

// Cycles to add to the clock so that an APU access falls late in its instruction: a bus cost of 30
// with subtract 4 gives 26. A cost smaller than subtract gives 0 instead of wrapping to a huge
// number. While bus timing is active the clock is used as it stands.
static uint32_t apu_port_offset(uint32_t subtract) {
    if (g_exec.bus_timing_active()) return 0;
    return insn_bus_cost >= subtract ? insn_bus_cost - subtract : 0;
}

// Cartridge-space part of a guest read (the caller set the access address).
static uint8_t cart_space_read(CpuRegs* r, uint8_t b, uint16_t a) {
    Snes* s = g_snes;
    if (!s) return r->mdr;
    Cartridge* c = s->cart;
    // Super FX and SA-1 boards leave the whole decoding to cart_read. The CX4, DSP-1 and S-DD1
    // boards divert just their chip's addresses, and the rest falls through to battery RAM and ROM
    // without the coprocessor sync that cart_read would do first.
    switch (c->type) {
    case CART_SUPERFX:
    case CART_SA1:
        return cart_read(c, b, a);
    case CART_CX4:
        if (!(b & 0x40) && in_window_6000(a)) return cart_read(c, b, a);
        break;
    case CART_DSP1:
    case CART_DSP1_HIROM:
        if (cart_dsp1_port(c, b, a) >= 0) return cart_read(c, b, a);
        break;
    case CART_SDD1:
        // Banks $C0 up may answer from a CPU-read window, not the ROM.
        if (b >= 0xC0) return cart_read(c, b, a);
        break;
    default:
        break;
    }
    uint32_t o = battery_ram_offset(b, a);
    if (o != 0xFFFFFFFFu) return s_bus.sram[o];
    // Once battery RAM is ruled out, a LoROM board has nothing at $6000-$7FFF of these banks, so
    // the last byte on the bus is read back.
    if (c->type == CART_LOROM && !(b & 0x40) && in_window_6000(a)) return r->mdr;
    return *snes_rom_pointer(uint32_t(b) << 16 | a);
}

// Whether every byte of the 4 KiB page at (b, page) reads ROM through
// `cart_space_read`, at consecutive host addresses; the page's address then.
static const uint8_t* direct_rom_page(Cartridge* c, uint8_t b, uint16_t page) {
    if ((b & 0xFE) == 0x7E || (!(b & 0x40) && page < 0x8000)) return nullptr;  // not the ROM area
    if (c->type == CART_LOROM && lorom_sram_bank(b) && page < 0x8000) return nullptr;  // battery RAM window
    const uint8_t* base = cart_rom_pointer(c, b, page);
    if (!base) return nullptr;
    // A page can start in ROM and still not be contiguous, because offsets fold at the ROM size.
    // With a ROM of 0x1800 bytes, LoROM page $00:9000 starts at offset 0x1000, but its byte 0x800
    // folds back to offset 0, so the page is refused.
    for (uint32_t i = 0; i < 0x1000; ++i) {
        const uint16_t a = uint16_t(page + i);
        if (battery_ram_offset(b, a) != 0xFFFFFFFFu || cart_rom_pointer(c, b, a) != base + i) return nullptr;
    }
    return base;
}

// The direct page of a cartridge-space read, looked at once per page and
// board; null when the read must be decoded.
static const uint8_t* rom_page_for(uint8_t b, uint16_t a) {
    Snes* s = g_snes;
    if (!s || !s->cart) return nullptr;
    Cartridge* c = s->cart;
    if (c->type != CART_LOROM && c->type != CART_HIROM) return nullptr;
    // A change of console, cartridge, image or board type drops the whole cache before it is
    // indexed; otherwise a pointer into a freed ROM could be returned.
    if (s != g_bus_rom_pages.snes || c != g_bus_rom_pages.cart || c->rom != g_bus_rom_pages.rom ||
        c->rom_size != g_bus_rom_pages.rom_size || c->type != g_bus_rom_pages.type)
        rom_pages_reset();
    // The bank gives the upper eight bits and the top address digit the lower four: $C1:8123 is
    // entry 0xC18, and the caller then reads byte 0x123 of that page.
    const uint32_t i = uint32_t(b) << 4 | a >> 12;
    if (s_bus.rom_page_state[i] == 0) {
        g_bus_rom_pages.page[i] = direct_rom_page(c, b, uint16_t(a & 0xF000));
        s_bus.rom_page_state[i] = g_bus_rom_pages.page[i] ? 1 : 2;
    }
    return g_bus_rom_pages.page[i];
}

uint8_t bus_read_slow(CpuRegs* r, uint8_t b, uint16_t a) {
    uint8_t v;
    if (is_io(b, a)) {
        // The input feed runs before the console is brought up to the access, so that the $4218
        // read below comes after it. bus_read16 makes the same test for a word read.
        if (a == 0x4218 && s_joypad_read_hook && !g_exec.bus_timing_active()) s_joypad_read_hook();
        if (bus_apu_port_offset(a)) {
            // k is worked out once and the same amount is taken off after the access. Subtracting
            // it, rather than restoring a saved clock, keeps any time added in between.
            uint32_t k = apu_port_offset(4);
            r->master += k;
            io_prologue(r, a, true);
            v = bus_io_read8(a, r->mdr);
            r->master -= k;
        } else {
            io_prologue(r, a, false);
            v = bus_io_read8(a, r->mdr);
        }
    } else if ((b & 0xFE) == 0x7E) {
        v = r->ram[uint32_t(b & 1) << 16 | a];
    } else if (a < 0x2000 && !(b & 0x40)) {
        v = r->ram[a];
    } else if (const uint8_t* p = rom_page_for(b, a)) {
        v = p[a & 0xFFF];
    } else {
        v = cart_space_read(r, b, a);
    }
    // Set after the read, so that the open-bus value handed to the dispatcher above is still the
    // byte of the previous access.
    r->mdr = v;
    return v;
}

// bus_read8 of $2140-$217F for a caller that has just flushed the APU to
// the access (its own deferred console work settled first). The console
// is brought to the access as before every I/O read; only if that left
// the APU where a catch-up would move it (nothing owed, the sync's last
// time this one, the APU settled there) do the flush and the B-bus read
// catch it up again, as they always did. With an I/O hook installed the
// read goes the whole way.
uint8_t bus_read8_apu_port(CpuRegs* r, uint8_t b, uint16_t a) {
    if (s_bus.io_hook) [[unlikely]] return bus_read8(r, b, a);
    bus_note_access(b, a);
    const uint32_t k = apu_port_offset(4);
    r->master += k;
    next_deadline = 0;
    Snes* s = g_snes;
    if (s) snes_catch_up(s, r->master);
    // The comparison reads g_cpu.master although k was added through r, so it describes this
    // access only when r is &g_cpu.
    const bool settled =
        apu_owed_cycles == 0 && apu_sync_last_master() == g_cpu.master && apu_catch_up_settled();
    if (!settled) g_exec.apu_flush_pending();
    s_bus.counters.apu_port += 256;
    s_bus.counters.io += 256;
    const uint8_t v = s ? apu_port_sample(s, uint8_t(a), !settled) : r->mdr;
    r->master -= k;
    r->mdr = v;
    return v;
}

uint16_t bus_read16(CpuRegs* r, uint8_t b, uint16_t a) {
    note(b, a);
    uint16_t a2 = uint16_t(a + 1);
    uint8_t lo, hi;
    if ((b & 0xFE) == 0x7E) {
        uint32_t base = uint32_t(b & 1) << 16;
        lo = r->ram[base | a];
        hi = r->ram[base | a2];  // wraps within the bank
    } else if (is_io(b, a)) {
        if (bus_apu_port_offset(a)) {
            // A word is placed 10 cycles before the end of the instruction's bus cost, against 4
            // for a byte, and bus_io_read16 samples both halves at that one moment.
            uint32_t k = apu_port_offset(10);
            r->master += k;
            io_prologue(r, a, true);
            uint16_t w = bus_io_read16(a);
            r->master -= k;
            r->mdr = uint8_t(w >> 8);
            return w;
        }
        if (a == 0x4218 && s_joypad_read_hook && !g_exec.bus_timing_active()) s_joypad_read_hook();
        io_prologue(r, a, false);
        // One prologue serves both bytes. The low byte is passed as the open-bus value of the
        // second read, so a high half that nothing answers repeats it.
        lo = bus_io_read8(a, r->mdr);
        hi = bus_io_read8(a2, lo);
    } else if (a < 0x2000 && !(b & 0x40)) {
        lo = r->ram[a];
        if (a == 0x1FFF) {
            note(b, 0x2000);
            // The high half comes from $2000, an I/O address. mdr must hold the low byte by then,
            // because an unanswered read returns it.
            r->mdr = lo;
            hi = bus_read_slow(r, b, 0x2000);
        } else {
            hi = r->ram[a2];
        }
    } else {
        lo = cart_space_read(r, b, a);
        // The second read may return the open bus, which by now is the low byte. Setting mdr only
        // after both reads would bring back a byte from the previous access.
        r->mdr = lo;
        if (a2 == 0 && !(b & 0x40)) {
            // $xx:FFFF wraps to $xx:0000, the low work-RAM mirror.
            hi = r->ram[0];
        } else {
            if (a == 0x7FFF) note(b, a2);
            hi = cart_space_read(r, b, a2);
        }
    }
    r->mdr = hi;
    return uint16_t(lo | hi << 8);
}

static void cart_space_write(CpuRegs*, uint8_t b, uint16_t a, uint8_t v) {
    Snes* s = g_snes;
    if (!s) return;
    Cartridge* c = s->cart;
    switch (c->type) {
    case CART_SUPERFX:
    case CART_SA1:
        cart_write(c, b, a, v);
        return;
    case CART_CX4:
        // Chip windows need cart_write, which brings the CX4 or DSP-1 up to the console's clock
        // before the byte arrives. Battery RAM has no clock of its own and is stored directly
        // below.
        if (!(b & 0x40) && in_window_6000(a)) {
            cart_write(c, b, a, v);
            return;
        }
        break;
    case CART_DSP1:
    case CART_DSP1_HIROM:
        if (cart_dsp1_port(c, b, a) >= 0) {
            cart_write(c, b, a, v);
            return;
        }
        break;
    default:
        break;
    }
    uint32_t o = battery_ram_offset(b, a);
    if (o != 0xFFFFFFFFu) s_bus.sram[o] = v;  // anything else is ROM: dropped
}

static void io_write8(CpuRegs* r, uint16_t a, uint8_t v, uint32_t apu_subtract, bool whole_cost) {
    uint32_t k = 0;
    if (bus_apu_port_offset(a)) {
        // With whole_cost the write lands at the end of the instruction's full bus cost and
        // apu_subtract is ignored. While bus timing is active neither form adds anything.
        k = whole_cost ? (g_exec.bus_timing_active() ? 0 : insn_bus_cost) : apu_port_offset(apu_subtract);
        r->master += k;
        io_prologue(r, a, true);
    } else {
        io_prologue(r, a, false);
    }
    bus_io_write8(a, v);
    r->master -= k;
}

void bus_write8_slow(CpuRegs* r, uint8_t b, uint16_t a, uint8_t v) {
    if (b == 0x7F) {
        // Bank $7F is the upper 64 KiB of r->ram: $7F:0010 is offset 0x10010.
        uint32_t off = 0x10000u + a;
        uint8_t old = r->ram[off];
        r->ram[off] = v;
        wram_write_observer(off, old, v);
    } else if (is_io(b, a)) {
        io_write8(r, a, v, 0, true);
    } else {
        cart_space_write(r, b, a, v);
    }
}

void bus_write16(CpuRegs* r, uint8_t b, uint16_t a, uint16_t v) {
    uint8_t lo = uint8_t(v), hi = uint8_t(v >> 8);
    // The word is logged once, before any branch. The byte writes further down are the unlogged
    // ones, so a split word does not enter the log again.
    if (g_wlog_active) [[unlikely]] wlog_bus_write(r, b, a, v, 2);
    if (a == 0xFFFF || a == 0x1FFF) {
        // The word leaves its region: two byte writes ($FFFF wraps to $0000).
        bus_write8_unlogged(r, b, a, lo);
        bus_write8_unlogged(r, b, uint16_t(a + 1), hi);
        return;
    }
    note(b, a);
    r->mdr = lo;
    bool low_mirror = a < 0x1FFF && !(b & 0x40);
    if (b == 0x7E || b == 0x7F || low_mirror) {
        uint32_t off = (b == 0x7F) ? 0x10000u + a : a;
        // $FFFF was split off above, so off + 1 stays in the bank and reaches 0x1FFFF at most.
        // Both old bytes are read and both new ones stored before a callback runs, so the observer
        // does not see half a word.
        uint8_t old0 = r->ram[off], old1 = r->ram[off + 1];
        r->ram[off] = lo;
        r->ram[off + 1] = hi;
        if (b != 0x7F && s_bus.watch && a >= 0x1E71 && a <= 0x1E79) {
            // The index is the distance from $1E74 with bit 2 cleared: $1E74 and $1E78 both give 0
            // and are reported with the address one higher.
            uint32_t idx = uint32_t(a - 0x1E74) & ~4u;
            s_bus.watch(idx == 0 ? uint16_t(a + 1) : a, cpu_opcode_pc24, idx);
        }
        wram_write_observer(off, old0, lo);
        wram_write_observer(off + 1, old1, hi);
    } else if (is_io(b, a)) {
        uint32_t k = 0;
        if (bus_apu_port_offset(a)) {
            k = apu_port_offset(6);
            r->master += k;
            io_prologue(r, a, true);
        } else {
            io_prologue(r, a, false);
        }
        bus_io_write16(a, v);
        r->master -= k;
    } else {
        Snes* s = g_snes;
        // Without a console the type is CART_UNKNOWN, which keeps the chip tests from
        // dereferencing s. battery_ram_offset then finds no RAM and the word is dropped.
        uint8_t type = s ? s->cart->type : uint8_t(CART_UNKNOWN);
        bool chip_window = (type == CART_CX4 && !(b & 0x40) && in_window_6000(a)) ||
                           ((type == CART_DSP1 || type == CART_DSP1_HIROM) && cart_dsp1_port(s->cart, b, a) >= 0);
        if (type == CART_SUPERFX || type == CART_SA1) {
            cart_write(s->cart, b, a, lo);
            cart_write(s->cart, b, uint16_t(a + 1), hi);
        } else if (chip_window) {
            cart_write(s->cart, b, a, lo);
            // At $7FFF the next byte lies outside the chip's window, so it is decoded afresh at
            // $8000 as a byte write.
            if (a == 0x7FFF) bus_write8_unlogged(r, b, 0x8000, hi);
            else cart_write(s->cart, b, uint16_t(a + 1), hi);
        } else {
            uint32_t o = battery_ram_offset(b, a);
            if (o == 0xFFFFFFFFu) {
                r->mdr = hi;
                return;  // ROM: the word is dropped
            }
            s_bus.sram[o] = lo;
            // The second offset is looked up rather than taken as o + 1, since it can fold or
            // leave the window. With 2 KiB of LoROM battery RAM, $07FF is offset 0x7FF and $0800
            // is offset 0 again.
            uint32_t o2 = battery_ram_offset(b, uint16_t(a + 1));
            if (o2 != 0xFFFFFFFFu) s_bus.sram[o2] = hi;
            else bus_write8_unlogged(r, b, uint16_t(a + 1), hi);
        }
    }
    r->mdr = hi;
}

uint8_t bus_peek8(CpuRegs* r, uint32_t addr24) {
    uint8_t b = uint8_t(addr24 >> 16);
    uint16_t a = uint16_t(addr24);
    if (!(b & 0x40) && a >= 0x2000 && a < 0x8000) return 0;
    // A look must not move the DSP-1's transfer on (its ports may lie in ROM space).
    if (g_snes && cart_dsp1_port(g_snes->cart, b, a) >= 0) return 0;
    // The slow read path replaces mdr, and a peek must not change what a later unmapped read
    // returns.
    uint8_t saved = r->mdr;
    uint8_t v = bus_read8(r, b, a);
    r->mdr = saved;
    return v;
}

// ---------------------------------------------------------------------------
// I/O dispatchers

static inline bool sa1_board(const Snes* s) { return s->cart->type == CART_SA1 && s->cart->sa1; }
static inline bool sa1_window(uint16_t a) { return (a >= 0x2200 && a < 0x2400) || (a >= 0x3000 && a < 0x3800); }

uint8_t bus_io_read8(uint16_t a, uint8_t open) {
    Snes* s = g_snes;
    if (!s) return open;
    Cartridge* c = s->cart;
    if (sa1_board(s) && sa1_window(a)) {
        // The chip first runs up to the CPU's time; otherwise the read would miss what it has done
        // to its registers and shared RAM since the last sync.
        cart_sync_coprocessors(c, g_cpu.master);
        return sa1_snes_read(c->sa1, 0, a, open);
    }
    if (a < 0x2008) return msu1_active() ? msu1_read(a) : open;
    // Reading $2137 latches the PPU's beam counters, so the console has to stand at the CPU's
    // current time. The catch-up here covers callers that did not come through io_prologue.
    if (a == 0x2137) {
        snes_catch_up(s, g_cpu.master);
        return ppu_read_register(s->ppu, 0x37);
    }
    if (c->type != CART_SA1 && a >= 0x3000 && a < 0x3300) {
        if (c->type != CART_SUPERFX) return open;
        cart_sync_coprocessors(c, g_cpu.master);
        return cart_read(c, 0, a);
    }
    if (a >= 0x2100 && a < 0x2140) {
        // Write-only PPU registers leave the bus as it was.
        return (a & 0xFF) >= 0x34 ? ppu_read_register(s->ppu, uint8_t(a)) : open;
    }
    if (a >= 0x2140 && a < 0x2180) return snes_read(s, a);
    if (a == 0x2180) return snes_bbus_read(s, 0x80);
    if (a == 0x4016 || a == 0x4017) return snes_read_cpu_io(s, a);
    if (a >= 0x4200 && a < 0x4220) return cpu_io_read(a);
    if (a >= 0x4300 && a < 0x4380) return dma_read_register(s->dma, a);
    if (c->type == CART_SDD1 && a >= 0x4800 && a < 0x4808) {
        cart_sync_coprocessors(c, g_cpu.master);
        return cart_read(c, 0, a);
    }
    return open;
}

uint8_t bus_io_read8_mdr(uint16_t a) { return bus_io_read8(a, g_cpu.mdr); }

uint16_t bus_io_read16(uint16_t a) {
    if (!bus_apu_port_offset(a)) {
        // mdr follows each byte, so the low one is the open-bus value while the high one is read.
        uint8_t lo = bus_io_read8(a, g_cpu.mdr);
        g_cpu.mdr = lo;
        uint8_t hi = bus_io_read8(uint16_t(a + 1), lo);
        g_cpu.mdr = hi;
        return uint16_t(lo | hi << 8);
    }
    Snes* s = g_snes;
    uint8_t lo = 0, hi = 0;
    // Both ports are sampled under one lock after a single catch-up, so the APU cannot run between
    // the halves. The port number wraps within two bits: a word at $2143 takes port 3 as its low
    // byte and port 0 as its high one.
    audio_lock();
    apu_catch_up();
    if (s && s->apu) {
        lo = apu_out_port(s->apu, uint8_t(a & 3));
        hi = apu_out_port(s->apu, uint8_t((a + 1) & 3));
    }
    audio_unlock();
    lo = apu_port_read_filter(a, lo);
    hi = apu_port_read_filter(uint16_t(a + 1), hi);
    g_cpu.mdr = hi;
    return uint16_t(lo | hi << 8);
}

void bus_io_write8(uint16_t a, uint8_t v) {
    Snes* s = g_snes;
    if (!s) return;
    // The console runs up to the write before a register changes, so whatever it does until then
    // still works with the old value.
    snes_catch_up(s, g_cpu.master);
    Cartridge* c = s->cart;
    if (sa1_board(s) && sa1_window(a)) {
        cart_sync_coprocessors(c, g_cpu.master);
        cart_write(c, 0, a, v);
        return;
    }
    if (a < 0x2008) {
        if (msu1_active()) msu1_write(a, v);
        return;
    }
    if (c->type != CART_SA1 && a >= 0x3000 && a < 0x3300) {
        if (c->type == CART_SUPERFX) {
            cart_sync_coprocessors(c, g_cpu.master);
            cart_write(c, 0, a, v);
        }
        return;
    }
    if (a >= 0x2100 && a < 0x2140) {
        ppu_write_register(s->ppu, uint8_t(a), v);
    } else if (a >= 0x2140 && a < 0x2180) {
        // A write that is intercepted ends here and does not reach the APU port.
        if (!core_mods_intercept_apu_write(a, v)) apu_port_write(a, v);
    } else if (a >= 0x2180 && a < 0x2184) {
        snes_bbus_write(s, uint8_t(a), v);
    } else if (a == 0x4016) {
        pads_latch(s, v);
    } else if (a >= 0x4200 && a < 0x4220) {
        // Both registers are noted here and still passed on to cpu_io_write. The $420D bit changes
        // the result of snes_access_cycles from its next call on.
        if (a == 0x420C) s_bus.last_hdmaen = v;
        if (a == 0x420D) s_bus.memsel = v & 1;
        cpu_io_write(a, v);
    } else if (a >= 0x4300 && a < 0x4380) {
        dma_write_register(s->dma, a, v);
        // The S-DD1's CPU-read windows follow the channel registers on
        // every write path, this one included.
        if (c->type == CART_SDD1 && c->sdd1) sdd1_observe_dma_register(c->sdd1, a, v);
    } else if (c->type == CART_SDD1 && a >= 0x4800 && a < 0x4808) {
        cart_sync_coprocessors(c, g_cpu.master);
        cart_write(c, 0, a, v);
    }
}

void bus_io_write16(uint16_t a, uint16_t v) {
    Snes* s = g_snes;
    // The one-store VRAM path only where it equals the two byte writes; any
    // other VMAIN setting goes through the PPU's byte ports.
    if (a == 0x2118 && s && s->ppu && ppu_vram_write_word(s->ppu, v)) return;
    // The low port is written last, so an APU program that waits for it to change finds the high
    // byte already in place.
    if (bus_apu_port_offset(a)) {
        bus_io_write8(uint16_t(a + 1), uint8_t(v >> 8));  // high byte first
        bus_io_write8(a, uint8_t(v));
        return;
    }
    bus_io_write8(a, uint8_t(v));
    bus_io_write8(uint16_t(a + 1), uint8_t(v >> 8));
}

// ---------------------------------------------------------------------------
// Tables

uint32_t snes_access_cycles(uint32_t addr24) {
    uint8_t b = uint8_t(addr24 >> 16);
    uint16_t a = uint16_t(addr24);
    if (b >= 0x40 && b < 0x80) return 8;
    // MEMSEL speeds up cartridge space in the upper banks alone: when set, $C0:0000 and $80:8000
    // cost 6 cycles, while $00:8000 stays at 8.
    if (b >= 0xC0) return s_bus.memsel ? 6 : 8;
    if (a >= 0x8000) return (b >= 0x80 && s_bus.memsel) ? 6 : 8;
    if (a < 0x2000) return 8;
    if (a < 0x4000) return 6;
    // $4000-$41FF, where the joypad ports $4016 and $4017 lie, is the slowest range; from $4200 an
    // access costs 6 again.
    if (a < 0x4200) return 12;
    if (a < 0x6000) return 6;
    return 8;
}

uint32_t battery_ram_offset(uint8_t b, uint16_t a) {
    const Snes* s = g_snes;
    uint32_t len = s_bus.sram_size;
    if (!s || !s_bus.sram || len == 0) return 0xFFFFFFFFu;
    switch (s->cart->type) {
    case CART_LOROM:
        if (lorom_sram_bank(b) && a < 0x8000) return ((uint32_t(b & 0x0F) << 15) | a) & (len - 1);
        break;
    case CART_DSP1:
    case CART_DSP1_HIROM:
        // The bank test accepts $20-$3F and $A0-$BF. No bank bits enter the offset, so these banks
        // repeat the same 8 KiB at most.
        if (in_window_6000(a) && (b & 0x60) == 0x20) return (a & 0x1FFFu) & (len - 1);
        break;
    case CART_HIROM:
        // Banks follow one another in 8 KiB steps before the mask folds them into the RAM present.
        // $21:6005 gives 0x42005, which is offset 0x2005 with 32 KiB and offset 5 with 8 KiB.
        if (!(b & 0x40) && in_window_6000(a)) return ((uint32_t(b & 0x3F) << 13) | (a & 0x1FFFu)) & (len - 1);
        break;
    default:
        break;
    }
    return 0xFFFFFFFFu;
}

uint8_t* snes_pointer_at(uint32_t base24, uint16_t offset) {
    // The offset carries into the bank, unlike in bus_read16: $7E:FFFF plus 1 is $7F:0000. Past
    // $FF:FFFF the sum wraps to $00:0000, which is low work RAM.
    uint32_t t = ((base24 & 0xFFFFFF) + offset) & 0xFFFFFF;
    uint8_t b = uint8_t(t >> 16);
    uint16_t a = uint16_t(t);
    if ((b & 0xFE) == 0x7E) return &g_ram[t & 0x1FFFF];
    // Only banks with bit 6 clear mirror low work RAM; odd banks must not
    // land in $7F.
    if (!(b & 0x40) && a < 0x2000) return &g_ram[a];
    return const_cast<uint8_t*>(snes_rom_pointer(t));
}
