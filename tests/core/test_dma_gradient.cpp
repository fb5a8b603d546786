// The HDMA gradient cart through the headless runner: each picture line must
// show the table entry a hand computation gives it (see the cart's source).
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "core/util/checksum.h"

namespace {

std::string run(const std::string& args) {
    std::string cmd = std::string(ZEP_CART_RUN) + " " + args + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return {};
    std::string out;
    std::array<char, 512> buf{};
    while (fgets(buf.data(), int(buf.size()), p)) out += buf.data();
    EXPECT_EQ(pclose(p), 0) << out;
    return out;
}

uint32_t expand5(uint32_t c) { return (c << 3) | (c >> 2); }

// Picture line j (1-224) shows entry j - 1: red (j - 1) & 31, green
// (j - 1) >> 5, and the blue 31 left by the NMI handler's V-blank write.
std::string expected_frame_sha() {
    std::vector<uint32_t> frame(256 * 224);
    for (int j = 1; j <= 224; ++j) {
        const uint32_t e = uint32_t(j - 1);
        const uint32_t px = expand5(e & 31) << 16 | expand5(e >> 5) << 8 | expand5(31);
        for (int x = 0; x < 256; ++x) frame[size_t(j - 1) * 256 + size_t(x)] = px;
    }
    uint8_t d[32];
    sha256(frame.data(), frame.size() * 4, d);
    char hex[65];
    digest_hex(d, 32, hex);
    return hex;
}

}  // namespace

// The cart's set-up (clearing work RAM and VRAM by DMA) takes the first few
// frames in forced blank; from frame 8 on the picture is the gradient.
TEST(HdmaGradientCart, EveryLineShowsItsOwnTableEntry) {
    const std::string image = std::string(ZEP_TEST_CARTS_DIR) + "/hdma_gradient.sfc";
    const std::string out = run(image + " --frames 12 --hash-at 8,12");
    const std::string want = expected_frame_sha();
    EXPECT_NE(out.find("hash_at=8 frame_sha256=" + want), std::string::npos) << out;
    EXPECT_NE(out.find("hash_at=12 frame_sha256=" + want), std::string::npos) << out;
}
