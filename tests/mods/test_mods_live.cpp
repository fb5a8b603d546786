// The plugin hooks where the console calls them: the bus's APU-port write
// and the cartridge loader's battery-RAM size.
#include <gtest/gtest.h>

#include <vector>

#include "apu/apu.h"
#include "core/bus.h"
#include "core/cart.h"
#include "core/run/runtime.h"
#include "core/snes.h"
#include "mods/mods_plugin.h"

namespace {

// Filled by apu_spy in call order. Both this list and g_offered are process globals that outlive a
// test, so SetUp empties them before each one.
std::vector<std::pair<uint16_t, uint8_t>> g_apu_saw;
int apu_spy(uint16_t addr, uint8_t v) {
    g_apu_saw.emplace_back(addr, v);
    return 0;   // let the APU have it too
}
int g_offered = 0;
// Counts before it decides, so g_offered rises for consumed and passed-on bytes alike; a return of
// 1 (address 0x2140) consumes the byte and 0 passes it on.
int take_2140(uint16_t addr, uint8_t) {
    ++g_offered;
    return addr == 0x2140;
}

struct Live : ::testing::Test {
    Snes* s = nullptr;
    void SetUp() override {
        // The static boots one console for the whole process; later tests reuse it, with whatever
        // cartridge an earlier test loaded.
        static Snes* booted = runtime_boot(nullptr, 0);
        s = booted;
        ASSERT_NE(s, nullptr);
        g_snes = s;
        mods_runtime().initialised = true;
        mods_activate_plugins();   // a clean set of hooks
        apu_add_port_write_hook(apu_spy);
        g_apu_saw.clear();
        g_offered = 0;
    }
    void TearDown() override {
        apu_remove_port_write_hook(apu_spy);
        mods_activate_plugins();
        mods_runtime() = ModRuntime{};
    }
};

// A chip-less LoROM image of 64 KiB with a plausible header.
std::vector<uint8_t> lorom_image() {
    std::vector<uint8_t> img(0x10000, 0);
    // LoROM maps file offsets 0 to 0x7FFF at $00:8000-$FFFF, so the header at $FFC0 sits at
    // 0x7FC0.
    const uint32_t h = 0x7FC0;
    const char name[] = "MODS LIVE TEST       ";
    for (int i = 0; i < 21; ++i) img[h + i] = uint8_t(name[i]);
    img[h + 0x15] = 0x20;   // LoROM
    img[h + 0x16] = 0x00;   // ROM only
    img[h + 0x17] = 0x06;
    img[h + 0x18] = 0x00;   // no RAM
    img[h + 0x1A] = 0x01;
    // Complement 0xEDCB and checksum 0x1234, low byte first: together they add up to 0xFFFF, as a
    // header's pair must.
    img[h + 0x1C] = 0xCB; img[h + 0x1D] = 0xED;
    img[h + 0x1E] = 0x34; img[h + 0x1F] = 0x12;
    // The reset vector at $FFFC holds 0x8000, which maps back to file offset 0.
    img[h + 0x3C] = 0x00; img[h + 0x3D] = 0x80;
    img[0] = 0x78;   // SEI at the reset vector
    return img;
}

}  // namespace

TEST_F(Live, InterceptorKeepsAConsumedByteFromTheApu) {
    bus_io_write8(0x2141, 0x11);
    ASSERT_EQ(g_apu_saw.size(), 1u) << "no interceptor: the APU port gets the write";
    ASSERT_EQ(mods_register_apu_write_interceptor(take_2140), 1);
    g_apu_saw.clear();
    bus_io_write8(0x2140, 0x22);
    EXPECT_EQ(g_offered, 1);
    EXPECT_TRUE(g_apu_saw.empty()) << "consumed: the APU never sees it";
    bus_io_write8(0x2141, 0x33);
    EXPECT_EQ(g_offered, 2);
    ASSERT_EQ(g_apu_saw.size(), 1u) << "not consumed: passed on";
    EXPECT_EQ(g_apu_saw[0], std::make_pair(uint16_t(0x2141), uint8_t(0x33)));
    // 0x2100 is a write outside the port range, so the count must stay at 2.
    bus_io_write8(0x2100, 0x80);
    EXPECT_EQ(g_offered, 2) << "only $2140-$217F is offered";
}

TEST_F(Live, RequestedSizeBecomesBatteryRam) {
    const std::vector<uint8_t> img = lorom_image();
    testing::internal::CaptureStdout();
    ASSERT_TRUE(snes_load(s, img.data(), int32_t(img.size())));
    EXPECT_EQ(s->cart->sram_size, 0u) << "no request, no header RAM: none";
    // The image is the same for both loads, so the 8192 bytes after the second can come only from
    // this request, which has to precede the load.
    ASSERT_EQ(mods_request_sram_size(8192), 1);
    ASSERT_TRUE(snes_load(s, img.data(), int32_t(img.size())));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(s->cart->type, CART_LOROM);
    EXPECT_EQ(s->cart->sram_size, 8192u) << "the plugin's 8 KiB";
}
