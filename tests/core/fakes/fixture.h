// A console built on the recording fakes, with an optional test image.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/bus.h"
#include "core/cart.h"
#include "core/run/runtime.h"
#include "core/snes.h"
#include "core/cpu_regs.h"
#include "fakes.h"
#include "ppu/ppu.h"

struct CoreFixture : ::testing::Test {
    Snes* s = nullptr;

    void SetUp() override {
        fake_reset();
        s = snes_create(g_ram);
        g_snes = s;
        cpu_regs_init(&g_cpu, g_ram);
        g_cpu.master = 0;
        snes_reset(s, true);
        snes_set_field_parity(0);
        snes_set_irq_timing(true);
        snes_take_nmi_pending();
        snes_set_dma_time_hook(nullptr);
        bus_set_memsel(0);
        s->hdma_deferred = 1;
        interrupt_depth = 0;
    }
    void TearDown() override {
        bus_set_battery_view(nullptr, 0);
        snes_free(s);
        s = nullptr;
        g_snes = nullptr;
    }
    // Maps a ROM of `size` bytes whose byte i is (i * 7 + i / 65536) & 0xFF.
    void load(uint8_t type, uint32_t size, uint32_t sram) {
        std::vector<uint8_t> rom(size);
        for (uint32_t i = 0; i < size; ++i) rom[i] = rom_byte(i);
        cart_load(s->cart, type, rom.data(), size, sram);
        bus_set_battery_view(s->cart->sram, s->cart->sram_size);
    }
    static uint8_t rom_byte(uint32_t i) { return uint8_t(i * 7 + i / 65536); }
};
