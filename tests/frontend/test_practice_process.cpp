// Practice mode wired into zep_sdl's real entry over the echo-like fake
// console: --practice-level plays the level-select script from the power-on
// state, F9 restarts only with practice mode on.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <vector>

#include "frontend/frontend_fixture.h"
#include "test_loop_expect.h"

namespace {
const std::string k_exe = ZEP_LOOP_FAKE_PROGRAM;

// The level-select walk to the first level without invulnerability: after
// 700 idle frames, each press is held 2 frames and released for 4, then the
// given wait follows.
std::vector<uint16_t> first_level_script() {
    const std::pair<uint16_t, int> k_steps[] = {{32, 10}, {8, 80}, {1, 20}, {256, 20}, {2048, 20}, {2048, 20},
                                                {2, 60}, {32, 40}, {8, 60}, {16, 20}, {8, 0}};
    std::vector<uint16_t> w(700, 0);
    for (auto [word, wait] : k_steps) {
        w.insert(w.end(), 2, word);
        w.insert(w.end(), 4 + wait, 0);
    }
    return w;
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string run_dir(const char* name) {
    std::string dir = scratch_dir(name);
    write_file(dir + "/game.sfc", test_image());
    write_text(dir + "/zep_sdl.ini", "audio = 0\n");
    return dir;
}
}  // namespace

TEST(PracticeProcess, PracticeLevelFeedsTheScriptFromThePowerOnState) {
    const std::string dir = run_dir("practice_level");
    ProcessResult r = run_program(k_exe,
                                  {"--config", "zep_sdl.ini", "--practice-level", "14", "--frames", "1200",
                                   "--no-pace", "--no-audio", "--hash-at", frame_list(1200)},
                                  {}, dir);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(has(r.err, "Loading Level 1\n")) << "14 mod 14 is the first level\n" << r.err;
    // The power-on state was written before frame 1: its header's value is
    // 0 and the fake machine inside it had run no frame.
    const std::string boot = read_text(dir + "/zep_practice_boot.state");
    ASSERT_GE(boot.size(), 40u);
    int32_t value = -1;
    uint32_t fake_frames = 99;
    memcpy(&value, boot.data() + 12, 4);
    memcpy(&fake_frames, boot.data() + 36, 4);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(fake_frames, 0u);

    const std::vector<uint16_t> script = first_level_script();
    ASSERT_EQ(script.size(), 1116u);
    const auto digests = parse_hash_lines(r.out);
    ASSERT_EQ(digests.size(), 1200u);
    for (uint32_t n = 1; n <= 1200; ++n) {
        const uint16_t word = n <= script.size() ? script[n - 1] : 0;
        ASSERT_EQ(digests.at(n).frame, fake_frame_sha(n, word)) << "frame " << n;
    }
}

TEST(PracticeProcess, NegativePracticeLevelSelectsNothing) {
    const std::string dir = run_dir("practice_none");
    ProcessResult r = run_program(k_exe, {"--config", "zep_sdl.ini", "--practice-level", "-3", "--frames", "3",
                                          "--no-pace", "--no-audio"}, {}, dir);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_FALSE(has(r.err, "Loading")) << r.err;
}

TEST(PracticeProcess, F9RestartsOnlyInPracticeMode) {
    const std::string dir = run_dir("practice_f9");
    ProcessResult on = run_program(k_exe, {"--config", "zep_sdl.ini", "--speedrun", "practice", "--frames", "5",
                                           "--no-pace", "--no-audio"}, {{"ZEP_FAKE_EVENTS", "2:F9"}}, dir);
    ASSERT_EQ(on.exit_code, 0) << on.err;
    EXPECT_TRUE(has(on.err, "No level start yet\n")) << on.err;
    ProcessResult off = run_program(k_exe, {"--config", "zep_sdl.ini", "--frames", "5", "--no-pace", "--no-audio"},
                                    {{"ZEP_FAKE_EVENTS", "2:F9"}}, dir);
    ASSERT_EQ(off.exit_code, 0) << off.err;
    EXPECT_FALSE(has(off.err, "level start")) << off.err;
}
