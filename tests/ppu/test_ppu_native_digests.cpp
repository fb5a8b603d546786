// The scene carts, the HDMA cart and the demo cart through the headless
// runner must draw exactly the frames they drew before the widescreen
// paths were filled in: with every width left at 0 (nothing in start-up
// sets one) the extra-column code runs with zero values and must change no
// pixel. The digests below were taken from the runner before that change;
// a change that moves one on purpose says why in its commit.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

struct DigestCase {
    const char* cart;
    const char* at12;  // frame_sha256 of frame 12
    const char* at30;  // frame 30
    const char* last;  // frame 60, the last one run
};

// Frame 1 is the blank start-up frame of every cart (one shared digest);
// frame 12 is each cart's scene drawn; the demo cart moves on after it.
const char* const k_blank = "d2a23a7de3af6bf70d164a0ce45201371aca7624e30079d30cccab1cb6cf52e3";
const DigestCase k_cases[] = {
    {"ppu_colour_math", "9228c2ec562bed22d995026a857c64ce9a46802a888d9acfa0e095e0b5dbcbeb",
     "9228c2ec562bed22d995026a857c64ce9a46802a888d9acfa0e095e0b5dbcbeb",
     "9228c2ec562bed22d995026a857c64ce9a46802a888d9acfa0e095e0b5dbcbeb"},
    {"ppu_mode1_windows", "efe07b01ea1e3c6ba8fe37acc7f96231ec1b81dc3fa9ee3edf9130786777b4cb",
     "efe07b01ea1e3c6ba8fe37acc7f96231ec1b81dc3fa9ee3edf9130786777b4cb",
     "efe07b01ea1e3c6ba8fe37acc7f96231ec1b81dc3fa9ee3edf9130786777b4cb"},
    {"ppu_mode7", "01a9f445c960e55a7e1a429ff7f4ec3068a0f8092ff1010e194fc43440a1bdb1",
     "01a9f445c960e55a7e1a429ff7f4ec3068a0f8092ff1010e194fc43440a1bdb1",
     "01a9f445c960e55a7e1a429ff7f4ec3068a0f8092ff1010e194fc43440a1bdb1"},
    {"ppu_sprites", "8787e824d2bc421b83fa482bdbec1ec747eb261665e646bebf50d86f6ef1bf88",
     "8787e824d2bc421b83fa482bdbec1ec747eb261665e646bebf50d86f6ef1bf88",
     "8787e824d2bc421b83fa482bdbec1ec747eb261665e646bebf50d86f6ef1bf88"},
    {"hdma_gradient", "ec691f4851295ede052820dce1e4998a68c7cc674fdeded489920907f0642dd0",
     "ec691f4851295ede052820dce1e4998a68c7cc674fdeded489920907f0642dd0",
     "ec691f4851295ede052820dce1e4998a68c7cc674fdeded489920907f0642dd0"},
    {"demo", "145fe832710e03c6b45ad9aeecaab1bbbc6cafdcea7c1b453f75d5cb2525c448",
     "ba62f82a94d78a2b3f8534f325ba8790223fe401765ee74eb0b3b59ec42a0b5c",
     "145fe832710e03c6b45ad9aeecaab1bbbc6cafdcea7c1b453f75d5cb2525c448"},
};

std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// frame_sha256 on the runner's line that starts with `prefix`, or "".
std::string frame_digest(const std::string& out, const std::string& prefix) {
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        const size_t k = line.find("frame_sha256=");
        if (line.rfind(prefix, 0) == 0 && k != std::string::npos) return line.substr(k + 13, 64);
    }
    return "";
}

class NativeDigests : public ::testing::TestWithParam<DigestCase> {};

TEST_P(NativeDigests, ZeroWidescreenSettingsChangeNoPixel) {
    const DigestCase& c = GetParam();
    const std::string out = std::string(::testing::TempDir()) + "zep_ppu_native_" + std::to_string(getpid()) +
                            "_" + c.cart + ".out";
    const std::string cmd = std::string(ZEP_CART_RUN) + " '" + ZEP_TEST_CARTS_DIR + "/" + c.cart +
                            ".sfc' --frames 60 --hash-at 1,12,30 >'" + out + "' 2>/dev/null";
    const int st = std::system(cmd.c_str());
    const std::string text = slurp(out);
    std::remove(out.c_str());
    ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << c.cart << "\n" << text;
    EXPECT_EQ(frame_digest(text, "hash_at=1 "), k_blank) << c.cart;
    EXPECT_EQ(frame_digest(text, "hash_at=12 "), c.at12) << c.cart;
    EXPECT_EQ(frame_digest(text, "hash_at=30 "), c.at30) << c.cart;
    EXPECT_EQ(frame_digest(text, "frame_sha256="), c.last) << c.cart;
}

INSTANTIATE_TEST_SUITE_P(Carts, NativeDigests, ::testing::ValuesIn(k_cases),
                         [](const ::testing::TestParamInfo<DigestCase>& i) { return std::string(i.param.cart); });

} // namespace
