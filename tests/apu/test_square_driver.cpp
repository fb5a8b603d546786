// The apu_square cartridge's SPC700 driver, uploaded by the test acting as
// the S-CPU: the voice must play a square wave of the expected period, the
// same way on every run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ipl_driver.h"

// The `.byte` and `.res` lines of the cartridge's driver include file.
static std::vector<uint8_t> driver_bytes() {
    std::ifstream f(std::string(ZEP_SOURCE_DIR) + "/tests/carts/apu_square/spc_driver.inc");
    EXPECT_TRUE(f.good());
    std::vector<uint8_t> out;
    std::string line;
    while (std::getline(f, line)) {
        line = line.substr(0, line.find(';'));
        std::istringstream in(line);
        std::string op;
        in >> op;
        std::string rest;
        std::getline(in, rest);
        for (char& c : rest)
            if (c == ',') c = ' ';
        std::istringstream args(rest);
        std::string tok;
        if (op == ".byte") {
            while (args >> tok) out.push_back(static_cast<uint8_t>(std::stoul(tok.substr(1), nullptr, 16)));
        } else if (op == ".res") {
            unsigned n = 0;
            args >> n;
            out.insert(out.end(), n, 0);
        }
    }
    return out;
}

constexpr uint64_t FRAME_CLOCKS = APU_DEFAULT_SPC_HZ / 60;  // about one video frame

struct DriverRun {
    std::vector<DspFrame> tail;  // the last 4096 output frames
    uint8_t port0;
};

static DriverRun run_driver(int frames) {
    TestApu t(false);
    const std::vector<uint8_t> drv = driver_bytes();
    EXPECT_EQ(drv.size(), 0x209u);
    EXPECT_TRUE(ipl_upload_and_run(t, 0x0200, drv, 0x0200));
    t.steps(FRAME_CLOCKS * frames);
    DriverRun r;
    r.port0 = t.apu->out_ports[0];
    const DspState& st = t.apu->dsp->st;
    for (uint32_t i = 0; i < 4096; i++) r.tail.push_back(st.ring[(st.ring_write - 4096 + i) % DSP_RING_FRAMES]);
    return r;
}

TEST(SquareDriver, PlaysASquareWaveWithAThirtyTwoFramePeriod) {
    const DriverRun r = run_driver(20);
    EXPECT_EQ(r.port0, 0xA5);  // the driver reported that it is playing
    int peak = 0;
    std::vector<size_t> rising;
    for (size_t i = 1; i < r.tail.size(); i++) {
        peak = std::max(peak, std::abs(static_cast<int>(r.tail[i].left)));
        if (r.tail[i - 1].left < 0 && r.tail[i].left >= 0) rising.push_back(i);
        EXPECT_EQ(r.tail[i].left, r.tail[i].right);  // equal volumes both sides
    }
    EXPECT_GT(peak, 8000);  // +-7 << 11 at full envelope and volumes
    ASSERT_GT(rising.size(), 100u);
    // 16 samples per block at pitch $0800 (half rate): 32 frames per period.
    for (size_t i = 1; i < rising.size(); i++) EXPECT_EQ(rising[i] - rising[i - 1], 32u) << i;
}

TEST(SquareDriver, TwoRunsGiveIdenticalOutput) {
    const DriverRun a = run_driver(12);
    const DriverRun b = run_driver(12);
    ASSERT_EQ(a.tail.size(), b.tail.size());
    for (size_t i = 0; i < a.tail.size(); i++) {
        ASSERT_EQ(a.tail[i].left, b.tail[i].left) << i;
        ASSERT_EQ(a.tail[i].right, b.tail[i].right) << i;
    }
}
