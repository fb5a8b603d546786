// A state file written by an earlier build of zep_sdl (the demo cart saved at
// frame 60 by --save-at) must still load and continue to the very frames an
// unbroken run reaches: the file's byte layout and every value a resumed run
// needs survive changes to how the console is put together.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "frontend/frontend_fixture.h"

namespace fs = std::filesystem;

namespace {
const std::string k_exe = ZEP_PROGRAM;
const std::string k_demo = std::string(ZEP_TEST_CARTS_DIR) + "/demo.sfc";
const std::string k_fixture = std::string(ZEP_SOURCE_DIR) + "/tests/frontend/fixtures/demo_frame60.zepstate";

// The per-frame digest lines of a batch run ("frame=N frame_sha256=..").
std::vector<std::string> frame_lines(const std::string& out) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < out.size()) {
        size_t end = out.find('\n', at);
        if (end == std::string::npos) end = out.size();
        std::string l = out.substr(at, end - at);
        if (l.rfind("frame=", 0) == 0) lines.push_back(l);
        at = end + 1;
    }
    return lines;
}
}  // namespace

TEST(StateFixture, OldStateLoadsAndContinuesLikeAnUnbrokenRun) {
    if (!fs::exists(k_demo)) GTEST_SKIP() << "demo cart not built: " << k_demo;
    const std::string dir = scratch_dir("state_fixture");
    const std::vector<std::string> common = {"--rom", k_demo, "--no-audio", "--no-pace", "--no-record",
                                             "--frames", "120", "--hash-at", "61,90,120"};
    for (const char* fiber : {"1", "0"}) {
        SCOPED_TRACE(std::string("ZEP_FIBER=") + fiber);
        ProcessResult whole = run_program(k_exe, common, {{"ZEP_FIBER", fiber}}, dir);
        ASSERT_EQ(whole.exit_code, 0) << whole.err;
        std::vector<std::string> args = common;
        args.insert(args.end(), {"--load", k_fixture});
        ProcessResult resumed = run_program(k_exe, args, {{"ZEP_FIBER", fiber}}, dir);
        ASSERT_EQ(resumed.exit_code, 0) << resumed.err;
        EXPECT_NE(resumed.out.find("loaded_state=" + k_fixture + " at_frame=60\n"), std::string::npos) << resumed.out;
        const std::vector<std::string> want = frame_lines(whole.out), got = frame_lines(resumed.out);
        ASSERT_EQ(want.size(), 3u) << whole.out;
        EXPECT_EQ(got, want);
    }
}

// A state saved by this build carries the port's 4-byte block (the pending
// widescreen spawn shift, 0 here) just before the runtime block, and loads.
TEST(StateFixture, NewStatesCarryThePortBlock) {
    if (!fs::exists(k_demo)) GTEST_SKIP() << "demo cart not built: " << k_demo;
    const std::string dir = scratch_dir("state_port_block");
    const std::string path = dir + "/s.state";
    const std::vector<std::string> common = {"--rom", k_demo, "--no-audio", "--no-pace", "--no-record"};
    std::vector<std::string> save = common;
    save.insert(save.end(), {"--frames", "30", "--save-at", "20", path});
    ProcessResult saved = run_program(k_exe, save, {}, dir);
    ASSERT_EQ(saved.exit_code, 0) << saved.err;
    const std::string bytes = read_text(path);
    constexpr size_t k_runtime_block = 18568;
    ASSERT_GT(bytes.size(), 32 + k_runtime_block + 8);
    const size_t d_at = bytes.size() - k_runtime_block - 4;
    auto le32 = [&](size_t at) {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= uint32_t(uint8_t(bytes[at + size_t(i)])) << (8 * i);
        return v;
    };
    EXPECT_EQ(le32(d_at), 4u);
    EXPECT_EQ(le32(d_at - 4), 0u);
    EXPECT_EQ(bytes.compare(bytes.size() - k_runtime_block, 4, "QWKT"), 0);

    std::vector<std::string> load = common;
    load.insert(load.end(), {"--frames", "25", "--load", path});
    ProcessResult loaded = run_program(k_exe, load, {}, dir);
    ASSERT_EQ(loaded.exit_code, 0) << loaded.err;
    EXPECT_NE(loaded.out.find("loaded_state=" + path), std::string::npos) << loaded.out;
}
