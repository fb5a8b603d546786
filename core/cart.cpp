// Board mapping: reads, writes, ROM pointers and coprocessor sync per board.
#include "core/cart.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "coproc/cx4.h"
#include "coproc/dsp1.h"
#include "coproc/gsu.h"
#include "coproc/sa1.h"
#include "coproc/sdd1.h"
#include "core/bus.h"
#include "core/core_internal.h"
#include "core/snes.h"

// Decides what a cartridge board answers at an address, and owns the ROM, battery RAM and
// coprocessor behind it. cart_create makes an empty cartridge, cart_load fills it and builds the
// chip its type calls for, and the read, write and pointer functions then decode through shared
// LoROM and HiROM helpers. Chips run lazily: cart_sync_coprocessors brings them up to a given
// time, which cart_read and cart_write do first for CX4, DSP-1, SA-1 and S-DD1 boards. Super FX
// accesses rely on the caller for that.
static const char* const k_type_names[] = {"unknown", "lorom", "hirom", "superfx", "cx4",
                                           "dsp1",    "dsp1_hirom", "sa1", "sdd1"};

// The bound equals the number of names in the table, which is indexed by the type value, so a new
// board type needs both changed.
const char* cart_type_name(uint32_t type) { return type < 9 ? k_type_names[type] : "unknown"; }

Cartridge* cart_create(Snes* s) {
    Cartridge* c = static_cast<Cartridge*>(core_zalloc(sizeof(Cartridge)));
    c->owner = s;
    // The cartridge borrows a pointer to the console's time instead of a copy, so the chips see it
    // advance. It has to stay valid until cart_set_clock replaces it.
    c->clock = &s->time;
    g_bus_last_address = &c->last_bus_address;  // one cartridge per process
    return c;
}

static void free_chips(Cartridge* c) {
    if (c->gsu) gsu_free(c->gsu);
    if (c->cx4) cx4_free(c->cx4);
    if (c->dsp1) dsp1_free(c->dsp1);
    if (c->sa1) sa1_free(c->sa1);
    if (c->sdd1) sdd1_free(c->sdd1);
    // The pointers are cleared because cart_load carries on with the same cartridge and builds at
    // most one chip; the rest must read as absent.
    c->gsu = nullptr;
    c->cx4 = nullptr;
    c->dsp1 = nullptr;
    c->sa1 = nullptr;
    c->sdd1 = nullptr;
}

void cart_free(Cartridge* c) {
    if (!c) return;
    // Restores the sink before the memory goes, or later bus accesses would store into freed
    // memory. The test leaves the pointer alone if another cartridge has taken it over.
    if (g_bus_last_address == &c->last_bus_address) g_bus_last_address = &g_bus_note_sink;
    free_chips(c);
    std::free(c->rom);
    std::free(c->sram);
    std::free(c);
}

void cart_reset(Cartridge* c) {
    // The chips owe nothing for the time before the reset.
    if (c->gsu) gsu_reset(c->gsu, *c->clock);
    if (c->cx4) cx4_reset(c->cx4, *c->clock);
    if (c->dsp1) dsp1_reset(c->dsp1, *c->clock);
    if (c->sa1) sa1_reset(c->sa1, *c->clock);
    if (c->sdd1) sdd1_reset(c->sdd1);
}

void cart_load(Cartridge* c, uint8_t type, const uint8_t* rom, uint32_t size, int64_t sram_size) {
    // Chips go first, since they were created with pointers to the ROM and battery RAM released
    // below. The image is copied, so the caller keeps its buffer, but rom must not point into the
    // cartridge's present ROM, which is freed before the copy.
    free_chips(c);
    c->type = type;
    std::free(c->rom);
    std::free(c->sram);
    c->rom = static_cast<uint8_t*>(core_zalloc(size));
    if (size) std::memcpy(c->rom, rom, size);
    c->rom_size = size;
    c->image_length = int32_t(size);
    // Zero or a negative size means no battery RAM, and anything above CART_SRAM_MAX is cut to it.
    // The offset helpers mask with size - 1, so sizes should be powers of two.
    uint32_t n = sram_size > 0 ? uint32_t(sram_size > CART_SRAM_MAX ? CART_SRAM_MAX : sram_size) : 0;
    c->sram = n ? static_cast<uint8_t*>(core_zalloc(n)) : nullptr;
    c->sram_size = n;
    switch (type) {
    case CART_SUPERFX:
        c->gsu = gsu_create(c->rom, size, c->sram, n);
        break;
    case CART_CX4:
        c->cx4 = cx4_create(c->rom, size, c->sram, n);
        if (c->cx4) cx4_load_firmware(c->cx4, nullptr);
        break;
    case CART_DSP1:
    case CART_DSP1_HIROM:
        c->dsp1 = dsp1_create();
        if (c->dsp1) dsp1_find_firmware(c->dsp1, nullptr);
        break;
    case CART_SA1:
        c->sa1 = sa1_create(c->rom, size, c->sram, n);
        break;
    case CART_SDD1:
        c->sdd1 = sdd1_create(c->rom, size, c->sram, n);
        break;
    default:
        break;
    }
}

int cart_state(Cartridge* c, StateStream* s, uint32_t version) {
    // The order of these calls is the layout of the saved state, so moving one makes older states
    // unreadable. The RAM size is not stored: it comes from the cartridge already loaded. Super FX
    // data is present from version 9 on.
    if (c->sram_size) state_bytes(s, c->sram, c->sram_size);
    if (c->gsu && version > 8) gsu_state(c->gsu, s);
    if (c->cx4) cx4_state(c->cx4, s);
    if (c->dsp1) dsp1_state(c->dsp1, s);
    if (c->sdd1) sdd1_state(c->sdd1, s);
    if (c->sa1) {
        state_u32(s, &c->last_bus_address);
        sa1_state(c->sa1, s);
    }
    return state_ok(s);
}

void cart_set_clock(Cartridge* c, uint64_t* clock) { c->clock = clock; }

void cart_rebase_coprocessors(Cartridge* c, uint64_t time) {
    if (!c) return;
    if (c->cx4) cx4_set_time(c->cx4, time);
    if (c->dsp1) dsp1_set_time(c->dsp1, time);
}

void cart_sync_coprocessors(Cartridge* c, uint64_t time) {
    if (c->gsu) gsu_catch_up(c->gsu, time);
    if (c->cx4) cx4_run(c->cx4, time);
    if (c->dsp1) dsp1_run(c->dsp1, time);
    if (c->sdd1) sdd1_run(c->sdd1, time);
    if (c->sa1) {
        // The SA-1 is told the last address on the console's bus before it runs, so that its run
        // works with the current one.
        sa1_set_snes_address(c->sa1, c->last_bus_address);
        sa1_run(c->sa1, time);
    }
}

// ---------------------------------------------------------------------------
// Address decoding

static inline bool win6000(uint16_t a) { return a >= 0x6000 && a < 0x8000; }

// The board decodes the DSP-1 where its ROM leaves room: a HiROM board at
// $6000-$7FFF of banks $00-$1F/$80-$9F (address bit 12 selects the
// register); a LoROM board of up to 1 MiB in the upper halves of banks
// $20-$3F/$A0-$BF, which its ROM does not need, and a larger one in the
// lower halves of banks $60-$6F/$E0-$EF (address bit 14 selects there).
int cart_dsp1_port(const Cartridge* c, uint8_t b, uint16_t a) {
    // On the HiROM board $6000 gives 0 and $7000 gives 1. Callers take -1 as not a port, so they
    // test for >= 0 and not for truth.
    if (c->type == CART_DSP1_HIROM) return (b & 0x60) == 0 && win6000(a) ? (a >> 12) & 1 : -1;
    if (c->type != CART_DSP1) return -1;
    // The ROM size picks the window. A small board has $20:8000 as port 0 and $20:C000 as port 1;
    // a larger one has them at $60:0000 and $60:4000.
    const bool in = c->rom_size <= CART_DSP1_LOROM_SMALL ? (b & 0x60) == 0x20 && a >= 0x8000
                                                         : (b & 0x70) == 0x60 && a < 0x8000;
    return in ? (a >> 14) & 1 : -1;
}

static inline bool dsp_sram_window(uint8_t b, uint16_t a) { return (b & 0x60) == 0x20 && win6000(a); }
static inline uint32_t lo_off(const Cartridge* c, uint8_t b, uint16_t a) {
    // Packs 32 KiB per bank and drops bit 7 of the bank, so $01:8000 and $81:8000 are both offset
    // 0x8000 before folding. The remainder needs a nonzero rom_size, which rom_offset checks
    // first.
    return ((uint32_t(b & 0x7F) << 15) | (a & 0x7FFFu)) % c->rom_size;
}
static inline uint32_t hi_off(const Cartridge* c, uint8_t b, uint16_t a) {
    // Uses whole 64 KiB banks: $C1:2345 is offset 0x12345, folded into the ROM size.
    return ((uint32_t(b & 0x3F) << 16) | a) % c->rom_size;
}

static bool lorom_rule(const Cartridge* c, uint8_t b, uint16_t a, bool sram_banks, uint32_t* off) {
    if (sram_banks && lorom_sram_bank(b)) {
        // The lower half of a battery RAM bank reads as ROM only on a cartridge without battery
        // RAM. On false, off is left unset and must not be used.
        if (a >= 0x8000 || c->sram_size == 0) {
            *off = lo_off(c, b, a);
            return true;
        }
        return false;
    }
    if ((b & 0x40) || a >= 0x8000) {
        *off = lo_off(c, b, a);
        return true;
    }
    return false;
}

static bool hirom_rule(const Cartridge* c, uint8_t b, uint16_t a, uint32_t* off) {
    if ((b & 0x40) || a >= 0x8000) {
        *off = hi_off(c, b, a);
        return true;
    }
    return false;
}

// ROM offset of a plain memory read for the board, false where the board
// maps no ROM (SA-1 is answered through its own pointer).
static bool rom_offset(Cartridge* c, uint8_t b, uint16_t a, uint32_t* off) {
    if (!c->rom || c->rom_size == 0 || (b & 0xFE) == 0x7E) return false;
    switch (c->type) {
    case CART_LOROM:
        return lorom_rule(c, b, a, true, off);
    case CART_HIROM:
        return hirom_rule(c, b, a, off);
    case CART_CX4:
        return lorom_rule(c, b, a, false, off);
    case CART_DSP1:
    case CART_DSP1_HIROM:
        // The chip's ports and the RAM window are taken out first, since the layout rules below
        // know nothing of them and could return ROM for a port.
        if (cart_dsp1_port(c, b, a) >= 0 || (dsp_sram_window(b, a) && c->sram_size)) return false;
        return c->type == CART_DSP1 ? lorom_rule(c, b, a, true, off) : hirom_rule(c, b, a, off);
    case CART_SDD1: {
        if (!(b & 0x40) && a >= 0x4800 && a < 0x4808) return false;
        // From bank $C0 up the chip's own mapping decides. Below that it is asked first, and the
        // plain LoROM rule serves where it gives no offset.
        if (b >= 0xC0) {
            uint32_t o = c->sdd1 ? sdd1_mmc_offset(c->sdd1, uint32_t(b) << 16 | a) : 0xFFFFFFFFu;
            if (o == 0xFFFFFFFFu) return false;
            *off = o % c->rom_size;
            return true;
        }
        uint32_t o = c->sdd1 ? sdd1_lorom_offset(c->sdd1, b, a) : 0xFFFFFFFFu;
        if (o != 0xFFFFFFFFu) {
            *off = o % c->rom_size;
            return true;
        }
        return lorom_rule(c, b, a, true, off);
    }
    default:
        return false;
    }
}

static inline uint32_t sram_l(const Cartridge* c, uint8_t b, uint16_t a) {
    // Needs a nonzero sram_size: with 0 the mask would become all ones and let any offset through.
    // The callers test for that.
    return ((uint32_t(b & 0x0F) << 15) | a) & (c->sram_size - 1);
}
static inline uint32_t sram_h(const Cartridge* c, uint8_t b, uint16_t a) {
    return ((uint32_t(b & 0x7F) << 13) | (a & 0x1FFFu)) & (c->sram_size - 1);
}
static inline uint32_t sram_dsp(const Cartridge* c, uint16_t a) { return (a & (c->sram_size - 1)) & 0x1FFFu; }

static uint8_t generic_read(Cartridge* c, uint8_t b, uint16_t a) {
    if (c->type == CART_SA1) {
        uint8_t* p = c->sa1 ? sa1_rom_pointer(c->sa1, b, a) : nullptr;
        return p ? *p : 0;
    }
    uint32_t off;
    return rom_offset(c, b, a, &off) ? c->rom[off] : 0;
}

uint8_t cart_read_lorom(Cartridge* c, uint8_t b, uint16_t a) {
    // Battery RAM is tried before ROM; without it the same addresses fall through and may read
    // ROM.
    if (c->sram_size && lorom_sram_bank(b) && a < 0x8000) return c->sram[sram_l(c, b, a)];
    return generic_read(c, b, a);
}

uint8_t cart_read_hirom(Cartridge* c, uint8_t b, uint16_t a) {
    if (c->sram_size && !(b & 0x40) && win6000(a)) return c->sram[sram_h(c, b, a)];
    return generic_read(c, b, a);
}

uint8_t cart_read(Cartridge* c, uint8_t b, uint16_t a) {
    switch (c->type) {
    case CART_LOROM:
        return cart_read_lorom(c, b, a);
    case CART_HIROM:
        return cart_read_hirom(c, b, a);
    case CART_SUPERFX: {
        Gsu* g = c->gsu;
        if (!g) return 0;
        if (b & 0x40) {
            // Dropping bit 7 makes $F0 and $F1 the same RAM as $70 and $71. Bank bit 0 picks the
            // 64 KiB half, so $71:0000 is RAM offset 0x10000, while $41:0000 is ROM offset
            // 0x10000.
            uint8_t lb = b & 0x7F;
            if (lb == 0x70 || lb == 0x71) return gsu_snes_ram_read(g, uint32_t(b & 1) << 16 | a, 0);
            return gsu_snes_rom_read(g, uint32_t(lb - 0x40) << 16 | a);
        }
        if (a >= 0x3000 && a < 0x3300) return gsu_read_register(g, a);
        if (win6000(a)) return gsu_snes_ram_read(g, a & 0x1FFFu, 0);
        if (a >= 0x8000) return gsu_snes_rom_read(g, uint32_t(b & 0x7F) << 15 | (a & 0x7FFFu));
        return 0;
    }
    case CART_CX4:
        cart_sync_coprocessors(c, *c->clock);
        if (c->cx4) {
            if (!(b & 0x40) && win6000(a)) return cx4_snes_read(c->cx4, a);
            // While the CX4 is busy it answers the top 64 bytes of banks $00 and $80, where the
            // CPU vectors lie, in place of the ROM.
            if ((b == 0x00 || b == 0x80) && a >= 0xFFC0 && cx4_busy(c->cx4)) return cx4_read_vector(c->cx4, a);
        }
        return cart_read_lorom(c, b, a);
    case CART_DSP1:
    case CART_DSP1_HIROM:
        cart_sync_coprocessors(c, *c->clock);
        if (const int port = cart_dsp1_port(c, b, a); port >= 0) return c->dsp1 ? dsp1_read(c->dsp1, port) : 0;
        if (dsp_sram_window(b, a) && c->sram_size) return c->sram[sram_dsp(c, a)];
        return c->type == CART_DSP1 ? cart_read_lorom(c, b, a) : cart_read_hirom(c, b, a);
    case CART_SA1:
        cart_sync_coprocessors(c, *c->clock);
        return c->sa1 ? sa1_snes_read(c->sa1, b, a, 0xFF) : 0;
    case CART_SDD1: {
        cart_sync_coprocessors(c, *c->clock);
        if (!(b & 0x40) && a >= 0x4800 && a < 0x4808) return c->sdd1 ? sdd1_read_register(c->sdd1, a) : 0;
        if (b >= 0xC0) {
            if (!c->sdd1) return 0;
            uint32_t addr = uint32_t(b) << 16 | a;
            uint8_t v;
            // The chip may decline the read; v is used only when it returns true, and otherwise
            // the byte comes from the mapped ROM.
            if (a >= 0x8000 && sdd1_cpu_read(c->sdd1, addr, &v)) return v;
            return sdd1_mmc_read(c->sdd1, addr);
        }
        return cart_read_lorom(c, b, a);
    }
    default:
        return 0;
    }
}

static void lorom_sram_write(Cartridge* c, uint8_t b, uint16_t a, uint8_t v) {
    if (c->sram_size && a < 0x8000 && lorom_sram_bank(b)) c->sram[sram_l(c, b, a)] = v;
}

// Writes follow the same windows as cart_read. An address that matches none is dropped, so the ROM
// image is not changed here.
void cart_write(Cartridge* c, uint8_t b, uint16_t a, uint8_t v) {
    switch (c->type) {
    case CART_LOROM:
        lorom_sram_write(c, b, a, v);
        break;
    case CART_HIROM:
        if (c->sram_size && !(b & 0x40) && win6000(a)) c->sram[sram_h(c, b, a)] = v;
        break;
    case CART_SUPERFX: {
        Gsu* g = c->gsu;
        if (!g) break;
        uint8_t lb = b & 0x7F;
        if (lb == 0x70 || lb == 0x71) gsu_snes_ram_write(g, uint32_t(b & 1) << 16 | a, v);
        else if (!(b & 0x40) && a >= 0x3000 && a < 0x3300) gsu_write_register(g, a, v);
        else if (!(b & 0x40) && win6000(a)) gsu_snes_ram_write(g, a & 0x1FFFu, v);
        break;
    }
    case CART_CX4:
        cart_sync_coprocessors(c, *c->clock);
        if (!(b & 0x40) && win6000(a)) {
            if (c->cx4) cx4_snes_write(c->cx4, a, v);
        } else {
            lorom_sram_write(c, b, a, v);
        }
        break;
    case CART_DSP1:
    case CART_DSP1_HIROM:
        cart_sync_coprocessors(c, *c->clock);
        if (const int port = cart_dsp1_port(c, b, a); port >= 0) {
            if (c->dsp1) dsp1_write(c->dsp1, port, v);
        } else if (dsp_sram_window(b, a) && c->sram_size) {
            c->sram[sram_dsp(c, a)] = v;
        } else if (c->type == CART_DSP1) {
            lorom_sram_write(c, b, a, v);
        }
        break;
    case CART_SA1:
        cart_sync_coprocessors(c, *c->clock);
        if (c->sa1) sa1_snes_write(c->sa1, b, a, v);
        break;
    case CART_SDD1:
        cart_sync_coprocessors(c, *c->clock);
        if (!(b & 0x40) && a >= 0x4800 && a < 0x4808) {
            if (c->sdd1) sdd1_write_register(c->sdd1, a, v);
        } else {
            lorom_sram_write(c, b, a, v);
        }
        break;
    default:
        break;
    }
}

uint8_t* cart_rom_pointer(Cartridge* c, uint8_t b, uint16_t a) {
    // The pointer goes into live storage and is good until the next cart_load or cart_free. It
    // vouches for one byte: the next address may fold or map elsewhere, which is why
    // direct_rom_page checks a whole page.
    if (!c->rom || c->rom_size == 0 || (b & 0xFE) == 0x7E) return nullptr;
    if (c->type == CART_SA1) return c->sa1 ? sa1_rom_pointer(c->sa1, b, a) : nullptr;
    uint32_t off;
    return rom_offset(c, b, a, &off) ? c->rom + off : nullptr;
}
