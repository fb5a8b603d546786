// Where the APU's clock starts against the CPU's: the booted console, with
// guest-clock sync on, caught up at chosen master times.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "apu/apu.h"
#include "core/cpu_regs.h"
#include "core/frame_marks.h"
#include "core/run/frame_runner.h"
#include "core/run/runtime.h"
#include "core/snes.h"

namespace {

std::vector<uint8_t> slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

}  // namespace

// The APU's clock 0 is the console's reset; the CPU fetches its first opcode
// 186 master cycles later. The IPL ROM writes $AA to port 0 on SPC700 clock
// 2,398, so a catch-up shows it once the CPU's clock is d master cycles past
// its first fetch with floor(1,025,280 * (d + 186) / 21,477,272) >= 2,399:
// from d = 50,068 on (from 50,254 if the APU started with the CPU). The same
// after a hard reset.
TEST(ApuBootClock, TheApuRunsFromTheResetBeforeTheCpusFirstFetch) {
    const std::vector<uint8_t> image = slurp(std::string(ZEP_TEST_CARTS_DIR) + "/lorom_min.sfc");
    ASSERT_FALSE(image.empty());
    testing::internal::CaptureStdout();
    Snes* s = runtime_boot(image.data(), uint32_t(image.size()));
    testing::internal::GetCapturedStdout();
    ASSERT_NE(s, nullptr);
    for (int hard = 0; hard < 2; hard++) {
        SCOPED_TRACE(hard ? "after a hard reset" : "after boot");
        if (hard) {
            g_cpu.master += 1000000;
            runtime_hard_reset(0);
        }
        const uint64_t first_fetch = g_cpu.master;
        EXPECT_EQ(apu_guest_time_truncated(first_fetch), 8u) << "8.88 clocks have run";
        EXPECT_EQ(apu_guest_time_nearest(first_fetch), 9u);
        frame_marks_set(0, 1);  // guest-clock sync, as from the first frame on
        g_cpu.master = first_fetch + 50067;
        apu_catch_up();
        EXPECT_EQ(apu_out_port(s->apu, 0), 0);
        g_cpu.master = first_fetch + 50068;
        apu_catch_up();
        EXPECT_EQ(apu_out_port(s->apu, 0), 0xAA);
        frame_marks_set(0, 0);
    }
}
