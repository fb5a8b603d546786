// A CX4 over a small fake LoROM image: programs are hand-encoded words
// placed at a ROM address and started through $7F4F.
#pragma once

#include <cstdint>
#include <vector>

#include "coproc/cx4_internal.h"

namespace cx4t {

// Instruction words by group (bits 10-15), variant bits and operand.
inline uint16_t w(uint32_t group, uint32_t low10) { return uint16_t(group << 10 | (low10 & 0x3FF)); }
inline uint16_t ld_a_imm(uint8_t v) { return uint16_t(0x6400 | v); }
inline uint16_t ld_mdr_imm(uint8_t v) { return uint16_t(0x6500 | v); }
inline uint16_t ld_mar_imm(uint8_t v) { return uint16_t(0x6600 | v); }
inline uint16_t ld_p_imm(uint8_t v) { return uint16_t(0x6700 | v); }
inline uint16_t ld_a_reg(uint8_t r) { return uint16_t(0x6000 | r); }
inline uint16_t st_a(uint8_t r) { return uint16_t(0xE000 | r); }   // register r = A
inline uint16_t st_mdr(uint8_t r) { return uint16_t(0xE100 | r); }
// ALU with X = A << {0, 1, 8, 16}[shift]: group g (reg form) / g + 1 (imm).
inline uint16_t alu_reg(uint32_t group, uint8_t r, uint32_t shift = 0) { return uint16_t(group << 10 | shift << 8 | r); }
inline uint16_t alu_imm(uint32_t group, uint8_t v, uint32_t shift = 0) {
    return uint16_t((group + 1) << 10 | shift << 8 | v);
}
constexpr uint16_t HALT = 0xFC00;
constexpr uint16_t WAIT = 0x1C00;
constexpr uint16_t RET = 0x3C00;
constexpr uint16_t INC_MAR = 0x4000;
constexpr uint16_t CLEAR = 0xF800;
inline uint16_t jmp(uint8_t pc, bool page_from_p = false) { return uint16_t(0x0800 | (page_from_p ? 0x200 : 0) | pc); }
inline uint16_t call(uint8_t pc) { return uint16_t(0x2800 | pc); }
constexpr uint8_t R0 = 0x60;

struct Board {
    std::vector<uint8_t> rom = std::vector<uint8_t>(0x40000, 0);
    std::vector<uint8_t> ram;
    Cx4* c = nullptr;
    uint64_t t = 0;
    explicit Board(uint32_t ram_size = 0x2000) : ram(ram_size, 0) {
        c = cx4_create(rom.data(), uint32_t(rom.size()), ram_size ? ram.data() : nullptr, ram_size);
        cx4_synthesize_data_rom(c);
    }
    ~Board() { cx4_free(c); }
    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;

    // Bank $01:8000 upward holds ROM offset $8000 upward.
    void put(uint32_t rom_offset, const std::vector<uint16_t>& words) {
        for (size_t i = 0; i < words.size(); ++i) {
            rom[rom_offset + 2 * i] = uint8_t(words[i]);
            rom[rom_offset + 2 * i + 1] = uint8_t(words[i] >> 8);
        }
    }
    void wr(uint16_t a, uint8_t v) {
        cx4_run(c, t);
        cx4_snes_write(c, a, v);
    }
    uint8_t rd(uint16_t a) {
        cx4_run(c, t);
        return cx4_snes_read(c, a);
    }
    // Program base $018000 (ROM offset $8000), page 0, start at pc.
    void start(const std::vector<uint16_t>& words, uint8_t pc = 0, uint32_t base = 0x018000) {
        put(((base >> 1) & 0x1F8000) | (base & 0x7FFF), words);
        wr(0x7F49, uint8_t(base));
        wr(0x7F4A, uint8_t(base >> 8));
        wr(0x7F4B, uint8_t(base >> 16));
        wr(0x7F4D, 0);
        wr(0x7F4E, 0);
        wr(0x7F4F, pc);
    }
    // Runs for `cycles` CX4 cycles' worth of master time.
    void run_cycles(uint64_t cycles) {
        t += (cycles * 21477272 + 19999999) / 20000000;
        cx4_run(c, t);
    }
    void run_until_halt(uint64_t limit = 100000) {
        for (uint64_t i = 0; i < limit && !c->k.halted; ++i) run_cycles(16);
    }
};

}  // namespace cx4t
