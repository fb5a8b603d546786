// What the board offers translated guest code beyond the bus: the CPU I/O
// forwarders, the direct ROM pointers, the program helpers and the DMA time
// charge.
#include "core/guest_helpers.h"

#include <cstdio>
#include <cstring>

#include "coproc/cx4.h"
#include "core/cart.h"
#include "core/core_internal.h"
#include "core/exec_link.h"
#include "core/snes.h"
#include "core/cpu_regs.h"

static struct {
    bool offrails_reported;
    uint8_t zero_page[0x10000];  // answers when no ROM is loaded at all
} s_rom;

void cpu_io_write(uint16_t addr, uint8_t value) {
    if (g_snes) snes_write_cpu_io(g_snes, addr, value);
}

uint8_t cpu_io_read(uint16_t addr) { return g_snes ? snes_read_cpu_io(g_snes, addr) : 0; }

const uint8_t* snes_rom_pointer(uint32_t addr24) {
    uint8_t b = uint8_t(addr24 >> 16);
    uint16_t a = uint16_t(addr24);
    const uint8_t* p = nullptr;
    Cartridge* c = g_snes ? g_snes->cart : nullptr;
    if (c) {
        if (c->type == CART_CX4 && c->cx4 && !(b & 0x40) && a >= 0x6000 && a < 0x8000) p = cx4_ram_pointer(c->cx4, a);
        if (!p) p = cart_rom_pointer(c, b, a);
    }
    if (p) return p;
    // Off the rails: answer the start of ROM and say so once per process.
    if (!s_rom.offrails_reported && core_env_offrails_stderr()) {
        s_rom.offrails_reported = true;
        std::fprintf(stderr, "[off-rails-romptr] addr=$%06X PB=$%02X DB=$%02X S=$%04X func=%s interp=$%06X\n",
                     addr24 & 0xFFFFFF, g_cpu.PB, g_cpu.DB, g_cpu.S,
                     g_exec.routine_name(), g_exec.interp_pc());
    }
    if (c && c->rom && c->rom_size) return c->rom;
    return s_rom.zero_page;
}

const uint8_t* rom_pointer(uint32_t addr24) { return snes_rom_pointer(addr24); }

const uint8_t* dp_indirect_rom_pointer(uint16_t dp, uint16_t index) {
    // The pointer word sits in bank 0's direct page, which is the low 8 KiB
    // of work RAM.
    uint16_t lo = g_ram[dp & 0x1FFF], hi = g_ram[(dp + 1) & 0x1FFF];
    uint32_t addr = ((uint32_t(g_cpu.DB) << 16) + (uint32_t(hi) << 8 | lo) + index) & 0xFFFFFF;
    uint8_t bank = uint8_t(addr >> 16);
    if (bank == 0x7E || bank == 0x7F) return &g_ram[addr & 0x1FFFF];
    // Below $2000 every bank mirrors the first 8 KiB, not the bank's own
    // 64 KiB window of work RAM.
    if ((addr & 0xFFFF) < 0x2000) return &g_ram[addr & 0x1FFF];
    return snes_rom_pointer(addr);
}

void copy_bytes(void* dst, const void* src, size_t len) {
    if (len) std::memmove(dst, src, len);
}

int unreachable_stop() {
    std::fputs("Unreachable!\n", stdout);
    g_ram[0x1FFFF] = 1;
    return 0;
}

void dma_time_charge(Snes* s, uint64_t cycles) {
    g_cpu.master += cycles;
    snes_catch_up(s, g_cpu.master);
}
