// Whole-console differential check: every test cartridge, run headless with
// a fixed input tape for 240 frames with fibers on and off, must print the
// same digests (frame and work RAM at several frames, the S-DSP output, the
// master clock) as the recorded run in differential_golden.txt.
//
// The digests were recorded from the tree before the console's libraries
// were reshaped; work that means to change no observable result (layering,
// speed-ups) must leave this test passing untouched. A change that moves a
// digest on purpose re-records the file and says why in its commit:
//   ZEP_DIFF_RECORD=1 ctest -R Differential   (writes the file in the source tree)
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char* const k_carts[] = {
    "apu_square", "counter", "demo", "echo", "hdma_gradient", "insn_test",
    "lorom_min", "ppu_colour_math", "ppu_mode1_windows", "ppu_mode7", "ppu_sprites",
};
const char* const k_golden = ZEP_SOURCE_DIR "/tests/tools/differential_golden.txt";

std::string temp_path(const std::string& name) {
    return std::string(::testing::TempDir()) + "zep_diff_" + std::to_string(getpid()) + "_" + name;
}

std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// A tape that presses every button in turn and some pairs, so carts that
// read the pads see changing words.
std::string write_tape() {
    const std::string path = temp_path("tape.bin");
    FILE* f = std::fopen(path.c_str(), "wb");
    for (int frame = 0; frame < 240; ++frame) {
        uint16_t w = uint16_t(1u << ((frame / 7) % 12));
        if (frame % 13 == 0) w |= 0x0101;
        const uint8_t le[2] = {uint8_t(w), uint8_t(w >> 8)};
        std::fwrite(le, 1, 2, f);
    }
    std::fclose(f);
    return path;
}

// The runner's key=value lines (the loader's bracketed lines and anything
// else on standard output are not digests).
std::vector<std::string> digests(const std::string& cart, int fiber, const std::string& tape) {
    const std::string out = temp_path("out"), wav = temp_path("out.wav");
    const std::string cmd = "env ZEP_FIBER=" + std::to_string(fiber) + " " + std::string(ZEP_CART_RUN) + " " +
                            std::string(ZEP_TEST_CARTS_DIR) + "/" + cart + ".sfc --frames 240 --hash-at 1,10,60,120" +
                            " --input " + tape + " --wav " + wav + " >" + out + " 2>/dev/null";
    const int st = std::system(cmd.c_str());
    std::vector<std::string> lines;
    if (!WIFEXITED(st) || WEXITSTATUS(st) != 0) {
        lines.push_back("exit=" + std::to_string(WIFEXITED(st) ? WEXITSTATUS(st) : -1));
    }
    std::istringstream in(slurp(out));
    for (std::string l; std::getline(in, l);) {
        if (l.rfind("hash_at=", 0) == 0 || l.rfind("frames=", 0) == 0 || l.rfind("frame_sha256=", 0) == 0 ||
            l.rfind("wram_sha256=", 0) == 0 || l.rfind("master=", 0) == 0 || l.rfind("audio_sha256=", 0) == 0)
            lines.push_back(cart + " fiber=" + std::to_string(fiber) + " " + l);
    }
    std::remove(out.c_str());
    std::remove(wav.c_str());
    return lines;
}

}  // namespace

TEST(Differential, EveryCartMatchesTheRecordedDigests) {
    const std::string tape = write_tape();
    std::vector<std::string> got;
    for (const char* cart : k_carts)
        for (int fiber : {1, 0})
            for (std::string& l : digests(cart, fiber, tape)) got.push_back(std::move(l));
    std::remove(tape.c_str());

    const char* record = std::getenv("ZEP_DIFF_RECORD");
    if (record && record[0] == '1') {
        std::ofstream f(k_golden, std::ios::binary);
        f << "# cart fibers digest; recorded by tests/tools/test_differential.cpp\n";
        for (const std::string& l : got) f << l << "\n";
        GTEST_SKIP() << "recorded " << got.size() << " lines into " << k_golden;
    }

    std::istringstream in(slurp(k_golden));
    std::vector<std::string> want;
    for (std::string l; std::getline(in, l);)
        if (!l.empty() && l[0] != '#') want.push_back(l);
    ASSERT_FALSE(want.empty()) << "no recorded digests in " << k_golden;
    // Line by line, so a failure names the cart, the mode and the frame.
    for (size_t i = 0; i < std::max(want.size(), got.size()); ++i) {
        EXPECT_EQ(i < got.size() ? got[i] : "<missing>", i < want.size() ? want[i] : "<extra>") << "line " << i;
    }
}
