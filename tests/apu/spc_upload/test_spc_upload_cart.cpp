// The host-side upload in a booted console: the stream in the spc_stream
// cart's ROM at $01:8000 lands in audio RAM and the program starts, so the
// console sees the SPC700's port writes; an address without ROM is refused.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "apu/spc_upload/spc_upload.h"
#include "core/bus.h"
#include "core/cpu_regs.h"
#include "core/run/frame_runner.h"
#include "core/run/runtime.h"
#include "core/snes.h"
#include "tools/headless_runner.h"

namespace {

std::vector<uint8_t> slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

}  // namespace

TEST(SpcUploadBoot, TheStreamIsReadFromTheLoadedCartsRom) {
    static PortDescriptor port = headless_port("spc_stream");
    set_port_descriptor(&port);
    const std::vector<uint8_t> image = slurp(std::string(ZEP_TEST_CARTS_DIR) + "/spc_stream.sfc");
    ASSERT_FALSE(image.empty());
    Snes* s = runtime_boot(image.data(), uint32_t(image.size()));
    ASSERT_NE(s, nullptr);
    frame_entry(0);
    // The stream's 24-bit address at the direct page, as the game's routine
    // would leave it.
    const uint16_t d = g_cpu.D;
    s->wram[d] = 0x00;
    s->wram[uint16_t(d + 1)] = 0x80;
    s->wram[uint16_t(d + 2)] = 0x01;
    ASSERT_EQ(spc_upload(&g_cpu), 1);
    frame_entry(0);
    EXPECT_EQ(snes_read(s, 0x002140), 0x77);
    EXPECT_EQ(snes_read(s, 0x002141), 0x5A);

    // An address without ROM behind it is refused (work RAM here).
    s->wram[uint16_t(d + 2)] = 0x7E;
    EXPECT_EQ(spc_upload(&g_cpu), 0);
}
