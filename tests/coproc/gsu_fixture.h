// A GSU over 128 KiB of ROM and 128 KiB of RAM, with programs assembled by
// the test encoder placed in ROM bank 0 (GSU address $00:8000 is ROM offset
// 0) and started through the S-CPU's register window.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "coproc/gsu_internal.h"
#include "gsu_encoder.h"

struct GsuRig {
    std::vector<uint8_t> rom = std::vector<uint8_t>(0x20000, 0);
    std::vector<uint8_t> ram = std::vector<uint8_t>(0x20000, 0);
    Gsu* g = nullptr;

    GsuRig() { g = gsu_create(rom.data(), uint32_t(rom.size()), ram.data(), uint32_t(ram.size())); }
    ~GsuRig() { gsu_free(g); }
    GsuRig(const GsuRig&) = delete;
    GsuRig& operator=(const GsuRig&) = delete;

    // Code for $00:8000 on.
    void load(const std::vector<uint8_t>& code, uint32_t rom_offset = 0) {
        std::memcpy(rom.data() + rom_offset, code.data(), code.size());
    }
    void reg(uint32_t n, uint16_t v) { g->st.r[n].value = v; }
    uint16_t reg(uint32_t n) const { return g->st.r[n].value; }
    // The S-CPU's start: PBR, then R15 low and high byte.
    void start(uint16_t pc = 0x8000, uint8_t pbr = 0) {
        gsu_write_register(g, 0x3034, pbr);
        gsu_write_register(g, 0x301E, uint8_t(pc));
        gsu_write_register(g, 0x301F, uint8_t(pc >> 8));
    }
    // Steps until STOP; the number of steps, or -1 past the limit.
    int run(int limit = 1000000) {
        for (int i = 0; i < limit; ++i) {
            if (!(g->st.sfr & GSU_SFR_G)) return i;
            gsu_step(g);
        }
        return -1;
    }
    // Loads, starts at $00:8000 and runs to the STOP.
    int exec(const std::vector<uint8_t>& code) {
        load(code);
        start();
        return run();
    }
    // Master cycles charged by `fn`.
    template <class F>
    int64_t cost(F fn) {
        const int64_t before = g->st.debt;
        fn();
        return before - g->st.debt;
    }
    uint16_t flags() const { return g->st.sfr & (GSU_SFR_Z | GSU_SFR_CY | GSU_SFR_S | GSU_SFR_OV); }
};
