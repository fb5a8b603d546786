// A booted console (no cartridge image) shared by the save-state tests.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "apu/apu.h"
#include "core/util/checksum.h"
#include "core/dma.h"
#include "core/run/runtime.h"
#include "core/run/savestate.h"
#include "core/snes.h"
#include "core/cpu_regs.h"
#include "ppu/ppu.h"

struct StateFixture : ::testing::Test {
    Snes* s = nullptr;

    void SetUp() override {
        static Snes* booted = runtime_boot(nullptr, 0);
        s = booted;
        ASSERT_NE(s, nullptr);
        g_snes = s;
        snes_reset(s, true);
        g_cpu.master = 1000;
        s->time = g_cpu.master;
    }

    // Puts recognisable values into most components.
    void scribble(uint8_t seed) {
        for (uint32_t i = 0; i < SNES_WRAM_SIZE; ++i) g_ram[i] = uint8_t(i * 13 + seed);
        for (uint32_t i = 0; i < APU_ARAM_SIZE; ++i) apu_aram(s->apu)[i] = uint8_t(i * 3 + seed);
        ppu_regs(s->ppu)->bgmode = uint8_t(seed & 7);
        ppu_regs(s->ppu)->bg_hofs[1] = uint16_t(0x100 + seed);
        ppu_vram(s->ppu)[0x1234] = uint16_t(0xBEEF + seed);
        ppu_cgram(s->ppu)[7] = uint16_t(0x1F + seed);
        s->dma->channel[2].a_addr = uint16_t(0x4000 + seed);
        s->dma->channel[2].mode = uint8_t(seed & 7);
        s->dma->countdown = 40u + seed;
        s->vline = uint16_t(100 + seed);
        s->hpos = uint16_t(200 + seed);
        s->irq_count = 5u + seed;
        s->rdmpy = uint16_t(0x4242 + seed);
        s->wram_port_addr = 0x1000u + seed;
        s->joypad_latch = seed & 1;
        s->nmi_flag = 1;
        s->cpu->a = uint16_t(0xA000 + seed);
        s->cpu->e = 0;  // as boot leaves it; every transfer clears it
        g_cpu.A = uint16_t(0x1111 + seed);
        g_cpu.master = 500000u + seed;
        s->time = g_cpu.master;
    }

    static std::vector<uint8_t> capture() {
        std::vector<uint8_t> buf(size_t(savestate_size_bound()), 0);
        uint64_t n = savestate_capture(buf.data(), buf.size());
        EXPECT_GT(n, uint64_t(SAVESTATE_TAIL));
        buf.resize(size_t(n));
        return buf;
    }

    // The runtime block keeps the host's work-RAM pointer, which carries no
    // state and is never compared.
    static std::vector<uint8_t> masked(std::vector<uint8_t> state) {
        if (state.size() >= RUNTIME_BLOCK_SIZE) {
            size_t rtb = state.size() - RUNTIME_BLOCK_SIZE;
            std::memset(&state[rtb + RTB_CPU_RAM_PTR], 0, 8);
        }
        return state;
    }

    static std::string digest(const std::vector<uint8_t>& bytes) {
        uint8_t d[32];
        sha256(bytes.data(), bytes.size(), d);
        char hex[65];
        digest_hex(d, 32, hex);
        return hex;
    }

    // Digest of the whole machine as a state would carry it.
    static std::string machine_digest() { return digest(masked(capture())); }
};
