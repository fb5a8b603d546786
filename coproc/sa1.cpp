// SA-1: the object, its Super MMC and BW-RAM mapping, the S-CPU's view of the
// cartridge, the state block and the accessors.
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "coproc/sa1_internal.h"

// Decodes addresses for the SA-1 cartridge. sa1_snes_read and sa1_snes_write sort an S-CPU access
// into registers, I-RAM, BW-RAM or ROM; the register block `reg` holds the mapping and write
// enables, and `bus` keeps the last byte moved. sa1_state packs the chip into one block and checks
// a loaded one before committing it. pow2_mask returns n - 1 for a power of two and 0 otherwise,
// which makes sa1_rom_offset use a modulo: 0x200000 gives 0x1FFFFF, 0x300000 gives 0.
static uint32_t pow2_mask(uint32_t n) { return n && !(n & (n - 1)) ? n - 1 : 0; }

// The ROM and BW-RAM stay the caller's: sa1_free releases just the core and the object. A null
// buffer gets size 0 whatever size was passed.
Sa1* sa1_create(uint8_t* rom, uint32_t rom_size, uint8_t* bwram, uint32_t bwram_size) {
    Sa1* c = static_cast<Sa1*>(std::calloc(1, sizeof(Sa1)));
    if (!c) return nullptr;
    c->rom = rom;
    c->rom_size = rom ? rom_size : 0;
    c->bwram = bwram;
    c->bwram_size = bwram ? bwram_size : 0;
    c->rom_mask = pow2_mask(c->rom_size);
    c->bwram_mask = pow2_mask(c->bwram_size);
    c->core = cpu_new(c, sa1_core_read, sa1_core_write);
    if (!c->core) {
        std::free(c);
        return nullptr;
    }
    cpu_set_brk_log(c->core, 0);
    sa1_reset(c, 0);
    return c;
}

void sa1_free(Sa1* c) {
    if (!c) return;
    cpu_free(c->core);
    std::free(c);
}

// Leaves BW-RAM and the installed PC hooks as they are.
void sa1_reset(Sa1* c, uint64_t master_time) {
    if (!c) return;
    std::memset(c->reg, 0, sizeof c->reg);
    std::memset(c->iram, 0, sizeof c->iram);
    c->override = 0;
    c->wait = 0;
    c->snes_address = 0;
    c->bus = 0xFF;
    // The block is set before the core reset so that its vector fetch sees
    // the power-on mapping.
    c->reg[SA1R_HOLD] = 1;
    for (int i = 0; i < 4; ++i) c->reg[SA1R_BLOCK + i] = uint8_t(i);
    // 256 << 15 lies above the largest offset compared, 0x3FFFF, so all BW-RAM starts
    // write-protected.
    c->reg[SA1R_PROTECT] = 15;
    // block_valid accepts lengths 1 to 16, so the cleared 0 would make a state saved after reset
    // unloadable.
    c->reg[SA1R_VBD_LEN] = 16;
    cpu_reset(c->core);
    cpu_set_brk_log(c->core, 0);
    c->h = 0;
    c->v = 0;
    c->conv_line = 0;
    c->type1_active = 0;
    // Set again, so that nothing the vector fetch did to these fields remains.
    c->override = 0;
    c->wait = 0;
    c->snes_address = 0;
    c->bus = 0xFF;
    c->master_time = master_time;
    c->instructions = 0;
}

void sa1_set_snes_address(Sa1* c, uint32_t addr24) {
    if (c) c->snes_address = addr24 & 0xFFFFFF;
}

// Worked out from flag and enable at each call, so a source stops asserting the line once either
// is cleared.
uint8_t sa1_irq_line(Sa1* c) {
    if (!c) return 0;
    return (c->reg[SA1R_SCPU_IRQ_EN] && c->reg[SA1R_F_SCPU_IRQ]) ||
           (c->reg[SA1R_CDMA_IRQ_EN] && c->reg[SA1R_F_CDMA_IRQ]);
}

// --- mapping ----------------------------------------------------------------------------

bool sa1_rom_offset(const Sa1* c, uint32_t addr24, uint32_t* off) {
    // Also keeps the modulo below from dividing by 0. On false `off` is not written.
    if (!c->rom_size) return false;
    const uint32_t bank = (addr24 >> 16) & 0xFF, a = addr24 & 0xFFFF;
    uint32_t o;
    if (bank >= 0xC0) {
        // Bank $D2 uses block 1: with 3 there, $D2:1234 is 0x321234.
        o = uint32_t(c->reg[SA1R_BLOCK + ((bank - 0xC0) >> 4)]) << 20 | (bank & 0x0F) << 16 | a;
    } else if (!(bank & 0x40) && a >= 0x8000) {
        // Banks $00, $20, $80 and $A0 start regions 0 to 3. With its PROJ entry clear, a region
        // shows the MiB of its own number, whatever its block says: $21:8000 is then 0x108000.
        const uint32_t r = (bank >> 7) << 1 | ((bank >> 5) & 1);
        const uint32_t mib = c->reg[SA1R_PROJ + r] ? c->reg[SA1R_BLOCK + r] : r;
        o = mib << 20 | (bank & 0x1F) << 15 | (a & 0x7FFF);
    } else {
        return false;
    }
    *off = c->rom_mask ? o & c->rom_mask : o % c->rom_size;
    return true;
}

// The substituted S-CPU vector byte at `a` in banks $00/$80, or -1.
static int substituted_vector(const Sa1* c, uint32_t addr24) {
    const uint32_t bank = (addr24 >> 16) & 0xFF, a = addr24 & 0xFFFF;
    if ((bank & 0x7F) != 0) return -1;
    // Native-mode vectors; bit 0 of the address picks the low or high byte.
    if ((a & 0xFFFE) == 0xFFEA && c->reg[SA1R_NMI_SUB]) return c->reg[SA1R_SUB_NMI_VEC + (a & 1)];
    if ((a & 0xFFFE) == 0xFFEE && c->reg[SA1R_IRQ_SUB]) return c->reg[SA1R_SUB_IRQ_VEC + (a & 1)];
    return -1;
}

uint8_t sa1_mmc_read(Sa1* c, uint32_t addr24, uint8_t open_bus) {
    const int sub = substituted_vector(c, addr24);
    if (sub >= 0) return uint8_t(sub);
    uint32_t off;
    return sa1_rom_offset(c, addr24, &off) ? c->rom[off] : open_bus;
}

uint8_t sa1_bw_read(const Sa1* c, uint32_t offset) {
    return sa1_has_bwram(c) ? c->bwram[sa1_bw_index(c, offset)] : c->bus;
}

void sa1_bw_protected_write(Sa1* c, uint32_t offset, uint8_t value) {
    if (!sa1_has_bwram(c)) return;
    const uint32_t o = sa1_bw_index(c, offset);
    // Either enable opens all of BW-RAM, whichever processor writes; otherwise the area below the
    // limit is closed. PROTECT 2 gives 1,024 bytes: 0x3FF is dropped, 0x400 is stored.
    if (c->reg[SA1R_SCPU_BW_WE] || c->reg[SA1R_SA1_BW_WE] || (o & 0x3FFFF) >= (256u << c->reg[SA1R_PROTECT]))
        c->bwram[o] = value;
}

// The lowest bits hold the first pixel: pixel 5 is bits 2-3 of byte 1 at two bits per pixel, and
// the high nibble of byte 2 at four.
uint8_t sa1_bitmap_read(const Sa1* c, uint32_t pixel) {
    const bool two = c->reg[SA1R_BITMAP_2BPP];
    const uint32_t byte = two ? pixel >> 2 : pixel >> 1;
    const uint32_t shift = two ? (pixel & 3) * 2 : (pixel & 1) * 4;
    const uint8_t b = sa1_bw_read(c, byte);
    return uint8_t((b >> shift) & (two ? 3 : 15));
}

void sa1_bitmap_write(Sa1* c, uint32_t pixel, uint8_t value) {
    if (!sa1_has_bwram(c)) return;
    const bool two = c->reg[SA1R_BITMAP_2BPP];
    const uint32_t o = sa1_bw_index(c, two ? pixel >> 2 : pixel >> 1);
    const uint32_t shift = two ? (pixel & 3) * 2 : (pixel & 1) * 4;
    const uint32_t mask = uint32_t(two ? 3 : 15) << shift;
    // Same rule as sa1_bw_protected_write, tested on the byte that holds the pixel, before the
    // merge with its neighbours.
    if (!(c->reg[SA1R_SCPU_BW_WE] || c->reg[SA1R_SA1_BW_WE] || (o & 0x3FFFF) >= (256u << c->reg[SA1R_PROTECT])))
        return;
    c->bwram[o] = uint8_t((c->bwram[o] & ~mask) | ((uint32_t(value) << shift) & mask));
}

// Unlike sa1_mmc_read, this reads ROM without vector substitution, and an unmapped address gives
// 0xFF instead of open bus. The $6000 window follows the S-CPU's block register.
uint8_t sa1_bitdata_fetch(const Sa1* c, uint32_t addr24) {
    const uint32_t bank = (addr24 >> 16) & 0xFF, a = addr24 & 0xFFFF;
    uint32_t off;
    if (!(bank & 0x40)) {
        if (a < 0x0800 || (a >= 0x3000 && a < 0x3800)) return c->iram[a & 0x7FF];
        if (a >= 0x6000 && a < 0x8000)
            return sa1_bw_read(c, uint32_t(c->reg[SA1R_SCPU_BW_BLOCK]) * 0x2000 + (a & 0x1FFF));
        if (a >= 0x8000) return sa1_rom_offset(c, addr24, &off) ? c->rom[off] : 0xFF;
        return 0xFF;
    }
    if (bank < 0x50) return sa1_bw_read(c, addr24 - 0x400000);
    if (bank >= 0xC0) return sa1_rom_offset(c, addr24, &off) ? c->rom[off] : 0xFF;
    return 0xFF;
}

// --- the S-CPU's view ---------------------------------------------------------------------

static uint8_t status_byte(const Sa1* c) {
    // The flags are shifted unmasked, so they must be kept at 0 or 1. Message 5 with only the
    // S-CPU IRQ flag set reads 0x85.
    return uint8_t((c->reg[SA1R_MSG_OUT] & 15) | c->reg[SA1R_NMI_SUB] << 4 | c->reg[SA1R_F_CDMA_IRQ] << 5 |
                   c->reg[SA1R_IRQ_SUB] << 6 | c->reg[SA1R_F_SCPU_IRQ] << 7);
}

// BW-RAM as the S-CPU reads it at byte address `e`.
static uint8_t snes_bw_read(Sa1* c, uint32_t e, uint8_t open_bus) {
    // An active type 1 conversion takes over every S-CPU read of BW-RAM, in the $6000 window as
    // well as in banks $40-$4F.
    if (c->type1_active) return sa1_type1_read(c, e, open_bus);
    return sa1_has_bwram(c) ? c->bwram[sa1_bw_index(c, e)] : open_bus;
}

uint8_t sa1_snes_read(Sa1* c, uint8_t bank, uint16_t addr, uint8_t open_bus) {
    if (!c) return open_bus;
    uint8_t v;
    if (!(bank & 0x40) && addr >= 0x2200 && addr < 0x2400) {
        // $2300 is the one register that answers here; the others in the range give open bus.
        v = addr == 0x2300 ? status_byte(c) : open_bus;
    } else if (!(bank & 0x40) && addr >= 0x3000 && addr < 0x3800) {
        v = c->iram[addr & 0x7FF];
    } else if (!(bank & 0x40) && addr >= 0x6000 && addr < 0x8000) {
        v = snes_bw_read(c, uint32_t(c->reg[SA1R_SCPU_BW_BLOCK]) * 0x2000 + (addr & 0x1FFF), open_bus);
    } else if (bank >= 0x40 && bank < 0x50) {
        v = snes_bw_read(c, uint32_t(bank - 0x40) << 16 | addr, open_bus);
    } else {
        v = sa1_mmc_read(c, uint32_t(bank) << 16 | addr, open_bus);
    }
    c->bus = v;
    return v;
}

void sa1_snes_write(Sa1* c, uint8_t bank, uint16_t addr, uint8_t value) {
    if (!c) return;
    // Kept even when no branch below takes the write.
    c->bus = value;
    if (!(bank & 0x40) && addr >= 0x2200 && addr < 0x2400) {
        sa1_scpu_reg_write(c, addr, value);
    } else if (!(bank & 0x40) && addr >= 0x3000 && addr < 0x3800) {
        // One enable bit for each 256-byte page: $3250 needs bit 2.
        if (c->reg[SA1R_SCPU_IRAM_WE] >> ((addr >> 8) & 7) & 1) c->iram[addr & 0x7FF] = value;
    } else if (!(bank & 0x40) && addr >= 0x6000 && addr < 0x8000) {
        sa1_bw_protected_write(c, uint32_t(c->reg[SA1R_SCPU_BW_BLOCK]) * 0x2000 + (addr & 0x1FFF), value);
    } else if (bank >= 0x40 && bank < 0x50) {
        sa1_bw_protected_write(c, uint32_t(bank - 0x40) << 16 | addr, value);
    }
}

// Serves I-RAM and BW-RAM too. The pointer fits the mapping at the time of the call, and the next
// address may map elsewhere. Access through it bypasses write protection, an active type 1
// conversion and the `bus` update.
uint8_t* sa1_rom_pointer(Sa1* c, uint8_t bank, uint16_t addr) {
    if (!c || !c->rom_size) return nullptr;
    if (bank >= 0x40 && bank < 0x50) {
        return sa1_has_bwram(c) ? c->bwram + sa1_bw_index(c, uint32_t(bank - 0x40) << 16 | addr) : nullptr;
    }
    if (!(bank & 0x40)) {
        if (addr >= 0x3000 && addr < 0x3800) return c->iram + (addr & 0x7FF);
        if (addr >= 0x6000 && addr < 0x8000) {
            if (!sa1_has_bwram(c)) return nullptr;
            return c->bwram + sa1_bw_index(c, uint32_t(c->reg[SA1R_SCPU_BW_BLOCK]) * 0x2000 + (addr & 0x1FFF));
        }
    }
    const uint32_t a24 = uint32_t(bank) << 16 | addr;
    // A substituted byte lives in the register block, so a pointer to the ROM byte at this address
    // would show the wrong value.
    if (substituted_vector(c, a24) >= 0) return nullptr;
    uint32_t off;
    return sa1_rom_offset(c, a24, &off) ? c->rom + off : nullptr;
}

// --- state --------------------------------------------------------------------------------

// A block a running chip could hold: every stored code within its range.
static bool block_valid(const uint8_t* reg, uint32_t h, uint16_t v, uint8_t line, uint8_t type1, uint8_t ov,
                        uint32_t snes_address) {
    // Other code uses these values without checks, for instance PROTECT as the shift count in 256u
    // << PROTECT.
    if (reg[SA1R_CONV_WIDTH] > 5 || reg[SA1R_CONV_COLOUR] > 2 || reg[SA1R_VBD_OFFSET] > 7 ||
        reg[SA1R_PROTECT] > 15 || ov > 2 || reg[SA1R_VBD_LEN] < 1 || reg[SA1R_VBD_LEN] > 16 ||
        reg[SA1R_DMA_DEVICE] > 3 || reg[SA1R_SCPU_BW_BLOCK] > 31 || reg[SA1R_SA1_BW_BLOCK] > 127 ||
        reg[SA1R_MSG_IN] > 15 || reg[SA1R_MSG_OUT] > 15)
        return false;
    for (int i = 0; i < 4; ++i)
        if (reg[SA1R_BLOCK + i] > 7) return false;
    uint32_t w;
    // Stored in four bytes but only 24 bits wide, so the top byte must be 0.
    for (int o : {int(SA1R_DMA_SRC), int(SA1R_DMA_DST), int(SA1R_VBD_ADDR)}) {
        std::memcpy(&w, reg + o, 4);
        if (w > 0xFFFFFF) return false;
    }
    uint64_t r;
    std::memcpy(&r, reg + SA1R_MATH_RESULT, 8);
    return r >> 40 == 0 && h <= 2047 && v <= 511 && line <= 15 && type1 <= 1 && snes_address <= 0xFFFFFF;
}

int sa1_state(Sa1* c, StateStream* s) {
    if (!c || !s) return 1;
    // The fields after the core take 2,210 of the 2,238 bytes, which leaves 28 for the core. A new
    // field changes the size and must be read back in the order it was written.
    uint8_t block[SA1_STATE_SIZE];
    uint8_t* p = block;
    // Loading works on this copy; what the stream does not carry keeps its live value when the
    // copy is put back.
    CpuCore core = *c->core;
    StateStream cs;
    state_stream_memory(&cs, p, CPU_CORE_STATE_SIZE, true);
    cpu_state(&core, &cs);
    p += CPU_CORE_STATE_SIZE;
    std::memcpy(p, c->reg, 128), p += 128;
    std::memcpy(p, c->iram, 2048), p += 2048;
    std::memcpy(p, &c->master_time, 8), p += 8;
    std::memcpy(p, &c->instructions, 8), p += 8;
    std::memcpy(p, &c->h, 4), p += 4;
    std::memcpy(p, &c->v, 2), p += 2;
    *p++ = c->conv_line;
    *p++ = c->type1_active;
    *p++ = c->bus;
    *p++ = c->override;
    std::memcpy(p, &c->wait, 4), p += 4;
    std::memcpy(p, &c->snes_address, 4);
    state_bytes(s, block, sizeof block);
    // A save ends here; a load goes on with what state_bytes put in `block`.
    if (s->saving || !state_ok(s)) return state_ok(s);

    state_stream_memory(&cs, block, CPU_CORE_STATE_SIZE, false);
    if (!cpu_state(&core, &cs)) {
        state_stream_fail(s);
        return 0;
    }
    p = block + CPU_CORE_STATE_SIZE;
    const uint8_t* reg = p;
    p += 128 + 2048;
    uint64_t time, count;
    uint32_t h, wait, snes_address;
    uint16_t v;
    std::memcpy(&time, p, 8), p += 8;
    std::memcpy(&count, p, 8), p += 8;
    std::memcpy(&h, p, 4), p += 4;
    std::memcpy(&v, p, 2), p += 2;
    // Declarators are initialised from left to right, matching the order written above.
    const uint8_t line = *p++, type1 = *p++, bus = *p++, ov = *p++;
    std::memcpy(&wait, p, 4), p += 4;
    std::memcpy(&snes_address, p, 4);
    // The last check before the chip is touched; from here on nothing can fail.
    if (!block_valid(reg, h, v, line, type1, ov, snes_address)) {
        state_stream_fail(s);
        return 0;
    }
    *c->core = core;
    std::memcpy(c->reg, reg, 128);
    std::memcpy(c->iram, reg + 128, 2048);
    c->master_time = time;
    c->instructions = count;
    c->h = h;
    c->v = v;
    c->conv_line = line;
    c->type1_active = type1;
    c->bus = bus;
    c->override = ov;
    c->wait = wait;
    c->snes_address = snes_address;
    return 1;
}

// --- accessors and hooks --------------------------------------------------------------------

bool sa1_set_pc_hooks(Sa1* c, const uint32_t* addresses, uint32_t count, Sa1PcHook hook, void* user) {
    if (!c || count > 4) return false;
    if (!hook) {
        c->hook = nullptr;
        c->hook_user = nullptr;
        c->hook_count = 0;
        return true;
    }
    if (!addresses || count == 0) return false;
    // All addresses are checked before the first is stored, so a bad one cannot leave a
    // half-changed list.
    for (uint32_t i = 0; i < count; ++i)
        if (addresses[i] > 0xFFFFFF) return false;
    for (uint32_t i = 0; i < count; ++i) c->hook_pc[i] = addresses[i];
    c->hook = hook;
    c->hook_user = user;
    c->hook_count = count;
    return true;
}

// Restarts at 0 on sa1_reset and is replaced by a loaded state, so a later reading can be smaller
// than an earlier one.
uint64_t sa1_instruction_count(const Sa1* c) { return c ? c->instructions : 0; }
uint64_t sa1_master_time(const Sa1* c) { return c ? c->master_time : 0; }
