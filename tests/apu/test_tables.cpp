// The constant tables against the published data they were taken from.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "apu/apu_internal.h"
#include "apu/dsp.h"

// The Gaussian table is kept in tests/data/. The boot ROM's bytes sit beside
// the checkout, not in it (no firmware goes in the tree); a checkout without
// them checks the ROM's documented vector only.
static std::vector<unsigned> read_numbers(const std::string& path, int base) {
    std::ifstream f(path);
    std::vector<unsigned> out;
    std::string tok;
    while (f >> tok) out.push_back(static_cast<unsigned>(std::stoul(tok, nullptr, base)));
    return out;
}

TEST(ApuTables, IplRomMatchesThePublishedBytes) {
    // The reset vector points at the ROM's first byte.
    EXPECT_EQ(APU_IPL_ROM[62] | APU_IPL_ROM[63] << 8, 0xFFC0);
    const std::vector<unsigned> ipl = read_numbers(std::string(ZEP_APU_DATA_DIR) + "/ipl_rom.hex", 16);
    if (ipl.empty()) GTEST_SKIP() << "no published table in " << ZEP_APU_DATA_DIR;
    ASSERT_EQ(ipl.size(), 64u);
    for (size_t i = 0; i < 64; i++) EXPECT_EQ(APU_IPL_ROM[i], ipl[i]) << "offset " << i;
}

TEST(ApuTables, GaussTableMatchesAndHasItsProperties) {
    EXPECT_EQ(DSP_GAUSS_TABLE[0], 0);
    EXPECT_EQ(DSP_GAUSS_TABLE[511], 1305);
    for (size_t i = 1; i < 512; i++) EXPECT_LE(DSP_GAUSS_TABLE[i - 1], DSP_GAUSS_TABLE[i]) << i;
    // The four taps of every phase add up to unity gain (2048) within one.
    for (unsigned f = 0; f < 256; f++) {
        const unsigned sum = DSP_GAUSS_TABLE[255 - f] + DSP_GAUSS_TABLE[511 - f] + DSP_GAUSS_TABLE[256 + f] +
                             DSP_GAUSS_TABLE[f];
        EXPECT_GE(sum, 2047u) << f;
        EXPECT_LE(sum, 2049u) << f;
    }
    const std::vector<unsigned> g = read_numbers(std::string(ZEP_SOURCE_DIR) + "/tests/data/gauss_table.txt", 10);
    ASSERT_EQ(g.size(), 512u) << "tests/data/gauss_table.txt";
    for (size_t i = 0; i < 512; i++) EXPECT_EQ(DSP_GAUSS_TABLE[i], g[i]) << "entry " << i;
}

TEST(ApuTables, InterpolatingAConstantGivesTheConstant) {
    // A flat signal passes the filter unchanged (the taps sum to ~2048 and the
    // result is halved back), whatever the phase.
    const int16_t flat[4] = {1000, 1000, 1000, 1000};
    for (unsigned f : {0u, 1u, 128u, 255u}) {
        const int32_t s = dsp_gauss_interpolate(flat, f);
        EXPECT_NEAR(s, 1000, 2) << f;
    }
    // Phase 0 weighs the second-newest samples most: an impulse in b[1]
    // comes through at almost full height.
    const int16_t imp[4] = {0, 10000, 0, 0};
    EXPECT_GT(dsp_gauss_interpolate(imp, 0), 4500);
    EXPECT_EQ(dsp_gauss_interpolate(imp, 255) < dsp_gauss_interpolate(imp, 0), true);
}
