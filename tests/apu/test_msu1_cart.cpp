// The audio extras end to end. MSU-1: a cart of ours reads the identification and data bytes
// of a pack and starts a track, first through the headless runner with
// ORVIK_MSU1 naming the pack, then booted in this process, where the host
// output at the track's own 44,100 Hz must carry the track's samples.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "apu/audio_output.h"
#include "core/bus.h"
#include "core/run/frame_runner.h"
#include "core/run/runtime.h"
#include "core/snes.h"
#include "tools/headless_runner.h"

namespace {

std::string pack_dir() {
    static const std::string dir = [] {
        std::string d = std::string(::testing::TempDir()) + "zep_msu1_cart_" + std::to_string(getpid());
        std::system(("mkdir -p '" + d + "'").c_str());
        std::ofstream(d + "/pack.msu", std::ios::binary) << "0123ABCDxyz";
        // Track 1: the "MSU1" header with loop point 0, then frames whose
        // left and right samples are (1000 + i) and -(1000 + i).
        std::ofstream t(d + "/pack-1.pcm", std::ios::binary);
        t.write("MSU1\0\0\0\0", 8);
        for (int i = 0; i < 44100; ++i) {
            const int16_t l = int16_t(1000 + i % 20000), r = int16_t(-(1000 + i % 20000));
            const char b[4] = {char(l & 0xFF), char(l >> 8), char(r & 0xFF), char(r >> 8)};
            t.write(b, 4);
        }
        return d;
    }();
    return dir;
}

std::vector<uint8_t> slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

const std::string k_cart = std::string(ZEP_TEST_CARTS_DIR) + "/msu1_probe.sfc";

void expect_probe_results(const uint8_t* ram) {
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(ram + 0x100), 6), "S-MSU1");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(ram + 0x110), 4), "ABCD");
    EXPECT_EQ(ram[0x120] & 0x08, 0) << "track 1 is present";
    EXPECT_EQ(ram[0x121] & 0x10, 0x10) << "track 1 plays";
    EXPECT_EQ(ram[0x130], 0xA5);
}

}  // namespace

TEST(Msu1Cart, TheRunnerReadsThePackNamedByTheEnvironment) {
    const std::string wram = pack_dir() + "/wram.bin";
    const std::string cmd = "env ORVIK_MSU1='" + pack_dir() + "/pack' " + std::string(ZEP_CART_RUN) + " " + k_cart +
                            " --frames 12 --wram-dump " + wram + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    const std::vector<uint8_t> ram = slurp(wram);
    ASSERT_EQ(ram.size(), 131072u);
    expect_probe_results(ram.data());

    // Without the variable there is no MSU-1: the registers are open bus,
    // never the identification.
    const std::string off = std::string(ZEP_CART_RUN) + " " + k_cart + " --frames 12 --wram-dump " + wram +
                            " >/dev/null 2>&1";
    ASSERT_EQ(std::system(off.c_str()), 0);
    EXPECT_NE(std::string(reinterpret_cast<const char*>(slurp(wram).data() + 0x100), 6), "S-MSU1");
}

TEST(Msu1Cart, BootedInProcessTheTrackPlaysAt44100) {
    setenv("ORVIK_MSU1", (pack_dir() + "/pack").c_str(), 1);
    static PortDescriptor port = headless_port("msu1_cart");
    set_port_descriptor(&port);  // reads ORVIK_MSU1 again
    const std::vector<uint8_t> image = slurp(k_cart);
    ASSERT_FALSE(image.empty());
    Snes* s = runtime_boot(image.data(), uint32_t(image.size()));
    ASSERT_NE(s, nullptr);
    for (int f = 0; f < 12; ++f) frame_entry(0);
    expect_probe_results(s->wram);

    // The cart never starts the S-DSP, so at the track's own rate the output
    // is the track itself, at full volume, from its first frame.
    audio_set_output_rate(44100);
    std::vector<int16_t> out(2 * 735);
    audio_render(out.data(), 735, 2);
    int off = 0;
    for (int i = 0; i < 735; ++i) {
        if (out[2 * i] != 1000 + i || out[2 * i + 1] != -(1000 + i)) ++off;
    }
    EXPECT_EQ(off, 0) << "first frames: " << out[0] << "," << out[1] << " " << out[2] << "," << out[3];
    unsetenv("ORVIK_MSU1");
}
