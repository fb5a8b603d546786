// SA-1 internals shared by coproc/sa1*.cpp and the SA-1 tests.
#pragma once

#include <cstdint>
#include <cstring>

#include "coproc/sa1.h"
#include "cpu/core65816/cpu_core.h"

// Offsets inside the 128-byte register block (multi-byte values little
// endian). The block is saved as it stands, so these never move.
enum Sa1Reg : uint8_t {
    SA1R_IRQ_BIT = 0,        // $2200 bit 7 as written
    SA1R_WAIT = 1,           // $2200 bit 6
    SA1R_HOLD = 2,           // $2200 bit 5
    SA1R_NMI_BIT = 3,        // $2200 bit 4 as written
    SA1R_MSG_IN = 4,         // $2200 bits 0-3
    SA1R_SCPU_IRQ_EN = 5,    // $2201 bit 7
    SA1R_CDMA_IRQ_EN = 6,    // $2201 bit 5
    SA1R_RESET_VEC = 8,      // u16
    SA1R_NMI_VEC = 10,       // u16
    SA1R_IRQ_VEC = 12,       // u16
    SA1R_TO_SCPU_BIT = 14,   // $2209 bit 7 as written
    SA1R_IRQ_SUB = 15,       // $2209 bit 6
    SA1R_NMI_SUB = 16,       // $2209 bit 4
    SA1R_MSG_OUT = 17,       // $2209 bits 0-3
    SA1R_IRQ_EN = 18,        // $220A bit 7
    SA1R_TIMER_EN = 19,      // $220A bit 6
    SA1R_DMA_EN_IRQ = 20,    // $220A bit 5
    SA1R_NMI_EN = 21,        // $220A bit 4
    SA1R_SUB_NMI_VEC = 22,   // u16
    SA1R_SUB_IRQ_VEC = 24,   // u16
    SA1R_LINEAR = 26,        // $2210 bit 7
    SA1R_V_EN = 27,          // $2210 bit 1
    SA1R_H_EN = 28,          // $2210 bit 0
    SA1R_HCMP = 30,          // u16, dots
    SA1R_VCMP = 32,          // u16
    SA1R_PROJ = 34,          // u8[4]
    SA1R_BLOCK = 38,         // u8[4]
    SA1R_SCPU_BW_BLOCK = 42,
    SA1R_BITMAP_WIN = 43,
    SA1R_SA1_BW_BLOCK = 44,
    SA1R_SCPU_BW_WE = 45,
    SA1R_SA1_BW_WE = 46,
    SA1R_PROTECT = 47,
    SA1R_SCPU_IRAM_WE = 48,
    SA1R_SA1_IRAM_WE = 49,
    SA1R_DMA_ON = 50,
    SA1R_DMA_PRIO = 51,
    SA1R_DMA_CONV = 52,
    SA1R_DMA_TYPE1 = 53,
    SA1R_DMA_TO_BW = 54,
    SA1R_DMA_DEVICE = 55,
    SA1R_CONV_END = 56,
    SA1R_CONV_WIDTH = 57,
    SA1R_CONV_COLOUR = 58,
    SA1R_DMA_SRC = 60,       // u32
    SA1R_DMA_DST = 64,       // u32
    SA1R_DMA_COUNT = 68,     // u16
    SA1R_BITMAP_2BPP = 70,
    SA1R_BRF = 71,           // u8[16]
    SA1R_MATH_CUMUL = 87,
    SA1R_MATH_DIV = 88,
    SA1R_MATH_A = 90,        // u16
    SA1R_MATH_B = 92,        // u16
    SA1R_MATH_RESULT = 96,   // u64, 40 bits used
    SA1R_MATH_OVER = 104,
    SA1R_VBD_AUTO = 105,
    SA1R_VBD_LEN = 106,
    SA1R_VBD_OFFSET = 107,
    SA1R_VBD_ADDR = 108,     // u32
    SA1R_F_SCPU_IRQ = 112,
    SA1R_F_CDMA_IRQ = 113,
    SA1R_F_SA1_IRQ = 114,
    SA1R_F_TIMER = 115,
    SA1R_F_DMA = 116,
    SA1R_F_NMI = 117,
    SA1R_LATCH_H = 118,      // u16
    SA1R_LATCH_V = 120,      // u16
};

struct Sa1 {
    uint8_t* rom;
    uint32_t rom_size;
    uint8_t* bwram;
    uint32_t bwram_size;
    uint8_t iram[SA1_IRAM_SIZE];
    CpuCore* core;
    uint8_t reg[SA1_REG_BLOCK_SIZE];
    uint64_t master_time;
    uint64_t instructions;
    uint32_t h;
    uint16_t v;
    uint8_t conv_line;
    uint8_t type1_active;
    uint8_t bus;
    uint8_t override;  // 0 none, 1 NMI, 2 IRQ
    uint32_t wait;
    uint32_t snes_address;
    Sa1PcHook hook;
    void* hook_user;
    uint32_t hook_pc[4];
    uint64_t hook_count;
    // Derived at create: masks for power-of-two sizes (0 when not one).
    uint32_t rom_mask;
    uint32_t bwram_mask;
};

inline uint16_t sa1_r16(const Sa1* c, int o) { return uint16_t(c->reg[o] | c->reg[o + 1] << 8); }
inline void sa1_w16(Sa1* c, int o, uint16_t v) {
    c->reg[o] = uint8_t(v);
    c->reg[o + 1] = uint8_t(v >> 8);
}
inline uint32_t sa1_r32(const Sa1* c, int o) {
    uint32_t v;
    std::memcpy(&v, c->reg + o, 4);
    return v;
}
inline void sa1_w32(Sa1* c, int o, uint32_t v) { std::memcpy(c->reg + o, &v, 4); }
inline uint64_t sa1_r64(const Sa1* c, int o) {
    uint64_t v;
    std::memcpy(&v, c->reg + o, 8);
    return v;
}
inline void sa1_w64(Sa1* c, int o, uint64_t v) { std::memcpy(c->reg + o, &v, 8); }
// Sets bits [shift, shift + 8) of the 24-bit field at `o`.
inline void sa1_set_byte24(Sa1* c, int o, int shift, uint8_t v) {
    uint32_t x = sa1_r32(c, o) & ~(0xFFu << shift);
    sa1_w32(c, o, (x | uint32_t(v) << shift) & 0xFFFFFF);
}

inline uint32_t sa1_bw_index(const Sa1* c, uint32_t o) {
    return c->bwram_mask ? o & c->bwram_mask : o % c->bwram_size;
}
inline bool sa1_has_bwram(const Sa1* c) { return c->bwram && c->bwram_size; }
// The S-CPU's last access was to ROM: the SA-1 then waits for the bus.
inline bool sa1_snes_on_rom(const Sa1* c) {
    const uint32_t b = c->snes_address >> 16;
    return b >= 0xC0 || (!(b & 0x40) && (c->snes_address & 0x8000));
}

// Mapping (sa1.cpp).
bool sa1_rom_offset(const Sa1* c, uint32_t addr24, uint32_t* off);
uint8_t sa1_mmc_read(Sa1* c, uint32_t addr24, uint8_t open_bus);
uint8_t sa1_bitmap_read(const Sa1* c, uint32_t pixel);
void sa1_bitmap_write(Sa1* c, uint32_t pixel, uint8_t value);
uint8_t sa1_bw_read(const Sa1* c, uint32_t offset);
void sa1_bw_protected_write(Sa1* c, uint32_t offset, uint8_t value);
uint8_t sa1_bitdata_fetch(const Sa1* c, uint32_t addr24);

// The SA-1's own bus and the two register files (sa1_bus.cpp).
uint8_t sa1_core_read(void* user, uint32_t addr24);
void sa1_core_write(void* user, uint32_t addr24, uint8_t value);
uint8_t sa1_reg_read(Sa1* c, uint16_t addr);
void sa1_reg_write(Sa1* c, uint16_t addr, uint8_t value);
void sa1_scpu_reg_write(Sa1* c, uint16_t addr, uint8_t value);

// Timer (sa1_run.cpp): advances H/V by `n` master cycles and raises the
// timer flag exactly as `n` single ticks would.
void sa1_timer_advance(Sa1* c, uint64_t n);
void sa1_timer_tick(Sa1* c);

// Data units (sa1_units.cpp).
void sa1_write_dma_register(Sa1* c, uint16_t addr, uint8_t value);
void sa1_dma_transfer(Sa1* c);
void sa1_type2_write(Sa1* c, uint16_t addr, uint8_t value);
uint8_t sa1_type1_read(Sa1* c, uint32_t e, uint8_t open_bus);
void sa1_math_write(Sa1* c, uint16_t addr, uint8_t value);
void sa1_vbd_write(Sa1* c, uint16_t addr, uint8_t value);
uint8_t sa1_vbd_read(Sa1* c, uint16_t addr);
