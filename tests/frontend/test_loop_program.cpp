// The real zep_sdl under SDL's dummy drivers: batch digests of the demo cart
// stable across runs, a state saved mid-run reproducing the straight run,
// the PNG dump and the WAV length; and a test build of it that accepts the
// echo cart, whose picture shows each frame's pad word, replaying a tape
// frame by frame and reproducing a recorded run.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "frontend/frontend_fixture.h"
#include "test_loop_expect.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>

namespace fs = std::filesystem;

namespace {
const std::string k_exe = ZEP_PROGRAM;
const std::string k_echo_exe = ZEP_ECHO_PROGRAM;
const std::string k_demo = std::string(ZEP_TEST_CARTS_DIR) + "/demo.sfc";
const std::string k_echo = std::string(ZEP_TEST_CARTS_DIR) + "/echo.sfc";

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
std::vector<uint8_t> read_bytes(const std::string& path) {
    std::string s = read_text(path);
    return std::vector<uint8_t>(s.begin(), s.end());
}

std::string demo_dir(const char* name) {
    std::string dir = scratch_dir(name);
    write_file(dir + "/demo.sfc", read_bytes(k_demo));
    return dir;
}
std::string echo_dir(const char* name) {
    std::string dir = scratch_dir(name);
    write_file(dir + "/echo.sfc", read_bytes(k_echo));
    return dir;
}
}  // namespace

TEST(LoopProgram, DemoDigestsAreStableAcrossRuns) {
    if (!fs::exists(k_demo)) GTEST_SKIP() << "demo cart not built";
    std::string dir = demo_dir("program_stable");
    const std::vector<std::string> args = {"--frames", "120", "--no-pace", "--no-audio", "--hash-at", "1,60,120"};
    ProcessResult a = run_program(k_exe, args, {}, dir);
    ProcessResult b = run_program(k_exe, args, {}, dir);
    ASSERT_EQ(a.exit_code, 0) << a.err;
    ASSERT_EQ(b.exit_code, 0) << b.err;
    auto ga = parse_hash_lines(a.out), gb = parse_hash_lines(b.out);
    ASSERT_EQ(ga.size(), 3u) << a.out;
    for (long n : {1L, 60L, 120L}) {
        EXPECT_EQ(ga[n].frame, gb[n].frame) << n;
        EXPECT_EQ(ga[n].wram, gb[n].wram) << n;
    }
    EXPECT_NE(ga[60].frame, ga[120].frame) << "the ground scrolls";
    EXPECT_EQ(ga[120].frame, out_value(a.out, "frame_sha256"));
}

TEST(LoopProgram, DemoStateSavedMidRunReproducesTheStraightRun) {
    if (!fs::exists(k_demo)) GTEST_SKIP() << "demo cart not built";
    std::string dir = demo_dir("program_state");
    const std::string list = "301,330,360,400";
    ProcessResult straight = run_program(
        k_exe, {"--frames", "400", "--no-pace", "--no-audio", "--hash-at", list, "--save-at", "300", "s.state"}, {},
        dir);
    ASSERT_EQ(straight.exit_code, 0) << straight.err;
    ASSERT_TRUE(has(straight.out, "saved_state=s.state at_frame=300\n")) << straight.out;
    auto want = parse_hash_lines(straight.out);
    ASSERT_EQ(want.size(), 4u);

    ProcessResult loaded =
        run_program(k_exe, {"--frames", "400", "--no-pace", "--no-audio", "--hash-at", list, "--load", "s.state"}, {}, dir);
    ASSERT_EQ(loaded.exit_code, 0) << loaded.err;
    EXPECT_TRUE(has(loaded.out, "loaded_state=s.state at_frame=300\n")) << loaded.out;
    auto got = parse_hash_lines(loaded.out);
    for (auto& [n, d] : want) {
        EXPECT_EQ(got[n].frame, d.frame) << n;
        EXPECT_EQ(got[n].wram, d.wram) << n;
    }

    ProcessResult later = run_program(
        k_exe, {"--frames", "400", "--no-pace", "--no-audio", "--hash-at", list, "--load-at", "350", "s.state"}, {},
        dir);
    ASSERT_EQ(later.exit_code, 0) << later.err;
    EXPECT_TRUE(has(later.out, "loaded_state=s.state at_frame=350 -> 300\n")) << later.out;
    got = parse_hash_lines(later.out);
    for (auto& [n, d] : want) EXPECT_EQ(got[n].frame, d.frame) << n;
}

TEST(LoopProgram, DemoPngAndWav) {
    if (!fs::exists(k_demo)) GTEST_SKIP() << "demo cart not built";
    std::string dir = demo_dir("program_dumps");
    ProcessResult r = run_program(
        k_exe, {"--frames", "60", "--no-pace", "--dump-png", "f.png", "--wav", "w.wav", "--wav-seconds", "0.5"}, {},
        dir);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The PNG decodes to the frame whose digest the summary printed.
    int w = 0, h = 0, n = 0;
    unsigned char* px = stbi_load((dir + "/f.png").c_str(), &w, &h, &n, 3);
    ASSERT_NE(px, nullptr);
    ASSERT_EQ(w * h, 256 * 224);
    std::vector<uint32_t> frame(256 * 224);
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<uint32_t>(px[3 * i]) << 16 | px[3 * i + 1] << 8 | px[3 * i + 2];
    stbi_image_free(px);
    EXPECT_EQ(sha_hex(frame.data(), frame.size() * 4), out_value(r.out, "frame_sha256"));
    // Half a second at 48 kHz is reached within 60 frames (one second).
    EXPECT_TRUE(has(r.out, "wav=w.wav frames=24000 rate=48000\n")) << r.out;
    EXPECT_EQ(fs::file_size(dir + "/w.wav"), 44u + 24000 * 4);
}

TEST(LoopProgram, EchoCartShowsEachFramesTapeWord) {
    if (!fs::exists(k_echo)) GTEST_SKIP() << "echo cart not built";
    std::string dir = echo_dir("program_echo_tape");
    // Register order (B in bit 15). The cart's start-up (clearing VRAM and
    // work RAM by DMA) takes the first frames, so the tape holds nothing
    // there: with no button the backdrop is black either way. Then B, Y,
    // Start, Up+Down (cancelled), Left, A+X+L+R, and 0 after the tape's end.
    const std::vector<uint16_t> reg = {0, 0, 0, 0, 0x8000, 0x4000, 0x1000, 0x0C00, 0x0200, 0x00F0};
    write_file(dir + "/t.tape", words_le(reg));
    const int frames = 12;
    ProcessResult r = run_program(k_echo_exe,
                                  {"--input", "t.tape", "--frames", std::to_string(frames), "--no-pace", "--no-audio",
                                   "--hash-at", frame_list(frames)},
                                  {}, dir);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    auto got = parse_hash_lines(r.out);
    ASSERT_EQ(got.size(), static_cast<size_t>(frames)) << r.out;
    // The NMI handler shows the word that frame was given.
    for (int f = 1; f <= frames; ++f) {
        uint16_t reg_word = f - 1 < static_cast<int>(reg.size()) ? reg[f - 1] : 0;
        EXPECT_EQ(got[f].frame, echo_frame_sha(reverse16(reg_word) & 0x0FFF)) << "frame " << f;
    }
}

TEST(LoopProgram, EchoRecordingReplaysWithInputRaw) {
    if (!fs::exists(k_echo)) GTEST_SKIP() << "echo cart not built";
    std::string dir = echo_dir("program_echo_record");
    write_file(dir + "/t.tape", words_le({0x8000, 0x0800, 0x0100, 0x0080, 0x0000, 0x0040}));
    const std::vector<std::string> common = {"--frames", "8", "--no-pace", "--no-audio", "--hash-at", frame_list(8)};
    std::vector<std::string> a_args = {"--input", "t.tape", "--record", "r.rec"};
    a_args.insert(a_args.end(), common.begin(), common.end());
    ProcessResult a = run_program(k_echo_exe, a_args, {}, dir);
    ASSERT_EQ(a.exit_code, 0) << a.err;
    std::vector<std::string> b_args = {"--input-raw", "r.rec"};
    b_args.insert(b_args.end(), common.begin(), common.end());
    ProcessResult b = run_program(k_echo_exe, b_args, {}, dir);
    ASSERT_EQ(b.exit_code, 0) << b.err;
    auto ga = parse_hash_lines(a.out), gb = parse_hash_lines(b.out);
    ASSERT_EQ(ga.size(), 8u);
    for (long n = 1; n <= 8; ++n) {
        EXPECT_EQ(ga[n].frame, gb[n].frame) << n;
        EXPECT_EQ(ga[n].wram, gb[n].wram) << n;
    }
}

TEST(LoopProgram, DefaultBuildRefusesTheEchoCart) {
    if (!fs::exists(k_echo)) GTEST_SKIP() << "echo cart not built";
    std::string dir = echo_dir("program_echo_refused");
    ProcessResult r = run_program(k_exe, {"--frames", "1", "--rom", "echo.sfc"}, {}, dir);
    EXPECT_EQ(r.exit_code, 2) << r.err;
}
