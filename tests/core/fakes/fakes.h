// Recording fakes of the subsystems around the console core, for the core's
// own tests. Each records what the core asked of it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ppu/ppu.h"

// The fake PPU's record: the PPU's own is private to ppu/, and the board
// only holds the pointer and asks the accessors.
struct Ppu {
    PpuRegs regs;
    uint16_t vram_addr;
    uint8_t vram_step;
    uint32_t vram_changes;
    uint16_t cgram[256];
    uint16_t vram[32768];
};

// The fake APU's record (the real one is private to apu/).
struct Apu {
    uint8_t out_ports[4];
    uint64_t spc_clock;
};

struct FakeApuCall {
    char kind;          // 'c' catch-up, 'w' port write
    uint64_t master;    // CPU master clock at the call
    uint64_t beam_time; // Snes::time at the call
    uint16_t addr;
    uint8_t value;
};

struct FakeLog {
    std::vector<FakeApuCall> apu;
    uint64_t apu_steps = 0;
    std::vector<std::pair<uint8_t, uint8_t>> ppu_writes;  // (reg, value)
    std::vector<uint8_t> ppu_reads;
    int replay_finish = 0;
    // Coprocessor calls, e.g. "gsu_read_register 3000".
    std::vector<std::string> chips;
    uint8_t ppu_interlace = 0;
    uint32_t mods_sram = 0;
    int32_t bus_timing_active = 0;
    bool ppu_takes_vram_words = false;        // what ppu_vram_write_word answers
    std::vector<uint16_t> ppu_vram_words;     // words it took
};
extern FakeLog g_fake;
void fake_reset();
