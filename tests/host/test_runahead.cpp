// Run-ahead's own logic over a fake console: hidden frames, the restore and
// the ring rewind, and every way it switches itself off.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "apu/apu.h"
#include "apu_fake_host.h"
#include "core/snes.h"
#include "host/runahead.h"

// The board's system pointer; this program links run-ahead without the board.
Snes* g_snes = nullptr;

namespace {

// A console whose whole state is a frame counter and a RAM byte.
struct FakeConsole {
    uint32_t frame = 0;
    uint8_t ram = 0;
    uint8_t hidden = 0;
    int32_t ring = 0;
    uint64_t extra = 1;  // extra-state size the port reports
    bool has_extra_hook = false;
    bool fail_restore = false;
    uint64_t bound = 64;
    std::vector<uint8_t> hidden_flags;  // the flag seen by each frame_entry
    std::vector<int> shows;
    int restores = 0;
};
FakeConsole g;

RunaheadCore fake_core() {
    RunaheadCore c{};
    c.frame_entry = [](uint32_t pad) {
        g.hidden_flags.push_back(g.hidden);
        g.frame++;
        g.ram = static_cast<uint8_t>(g.ram + pad);
        g.ring += 534;  // samples of one frame
    };
    c.savestate_size_bound = [] { return g.bound; };
    c.savestate_capture = [](uint8_t* b, uint64_t cap) -> uint64_t {
        if (cap < 5) return 0;
        memcpy(b, &g.frame, 4);
        b[4] = g.ram;
        return 5;
    };
    c.savestate_restore = [](const uint8_t* b, uint64_t len) -> uint8_t {
        g.restores++;
        if (g.fail_restore || len != 5) return 0;
        memcpy(&g.frame, b, 4);
        g.ram = b[4];
        return 1;
    };
    c.audio_ring_write_pos = [] { return g.ring; };
    c.audio_ring_rewind = [](int32_t i) { g.ring = i; };
    c.frame_counter = [] { return g.frame; };
    c.set_frame_counter = [](uint32_t f) { g.frame = f; };
    c.hidden_frame = [] { return g.hidden; };
    c.set_hidden_frame = [](uint8_t h) { g.hidden = h; };
    if (g.has_extra_hook) c.extra_state_size = [] { return g.extra; };
    return c;
}

void capture(void*, int32_t show) { g.shows.push_back(show); }

// Run-ahead asks the board whether a system object exists; any non-null
// pointer will do, it is never followed.
alignas(8) unsigned char s_fake_system[8];

struct RunaheadTest : ::testing::Test {
    void SetUp() override {
        g = FakeConsole{};
        g_fake_host = FakeApuHost{};
        g_snes = reinterpret_cast<Snes*>(s_fake_system);
        runahead_set_frames(0);
        runahead_set_capture_hook(capture, nullptr);
        const RunaheadCore c = fake_core();
        runahead_set_core(&c);
    }
    void TearDown() override {
        runahead_set_frames(0);
        runahead_free();
        g_snes = nullptr;
    }
};

}  // namespace

TEST_F(RunaheadTest, DepthIsClampedAndAnnouncedOnChange) {
    struct DepthCase {
        int32_t set;
        int32_t depth;
        const char* line;  // nullptr: nothing printed
    };
    static const DepthCase k[] = {
        {7, 4, "[runahead] 4 frame(s)\n"},
        {4, 4, nullptr},  // the same depth twice prints once
        {-3, 0, "[runahead] 0 frame(s) (off)\n"},
        {0, 0, nullptr},
        {2, 2, "[runahead] 2 frame(s)\n"},
    };
    for (const DepthCase& c : k) {
        testing::internal::CaptureStderr();
        runahead_set_frames(c.set);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(runahead_frames(), c.depth) << c.set;
        EXPECT_EQ(err, c.line ? c.line : "") << c.set;
    }
}

TEST_F(RunaheadTest, EnvironmentSetsTheDepth) {
    setenv("ORVIK_RUNAHEAD", "7", 1);
    runahead_init_from_env();
    EXPECT_EQ(runahead_frames(), 4);
    setenv("ORVIK_RUNAHEAD", "", 1);
    runahead_init_from_env();  // empty: unchanged
    EXPECT_EQ(runahead_frames(), 4);
    unsetenv("ORVIK_RUNAHEAD");
}

TEST_F(RunaheadTest, ActiveNeedsDepthAndASystem) {
    EXPECT_EQ(runahead_active(), 0);
    runahead_set_frames(1);
    EXPECT_EQ(runahead_active(), 1);
    g_snes = nullptr;
    EXPECT_EQ(runahead_active(), 0);
    EXPECT_EQ(runahead_run_frame(0), 0);
}

TEST_F(RunaheadTest, OffLeavesTheFrameToTheCaller) {
    EXPECT_EQ(runahead_run_frame(1), 0);
    EXPECT_EQ(g.frame, 0u);
}

TEST_F(RunaheadTest, HiddenFramesRunAndTheRealTimelineIsKept) {
    struct Case {
        int32_t depth;
        std::vector<uint8_t> flags;  // real frame first
    };
    const Case k[] = {
        {1, {0, 0}},
        {3, {0, 1, 1, 0}},
    };
    for (const Case& c : k) {
        SCOPED_TRACE(c.depth);
        g = FakeConsole{};
        runahead_set_frames(c.depth);
        EXPECT_EQ(runahead_run_frame(3), 1);
        EXPECT_EQ(g.hidden_flags, c.flags);
        EXPECT_EQ(g.frame, 1u);   // the frame counter after the real frame
        EXPECT_EQ(g.ram, 3);      // the state after the real frame only
        EXPECT_EQ(g.ring, 534);   // the hidden frames' samples are dropped
        EXPECT_EQ(g.hidden, 0);
        EXPECT_EQ(g.shows, (std::vector<int>{0, 1}));
        EXPECT_EQ(apu_frame_sync_suspended(), 0);
        runahead_set_frames(0);
    }
}

TEST_F(RunaheadTest, MissingCaptureHookSwitchesOff) {
    runahead_set_capture_hook(nullptr, nullptr);
    runahead_set_frames(2);
    testing::internal::CaptureStderr();
    EXPECT_EQ(runahead_run_frame(0), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("host provided no frame capture"), std::string::npos);
    EXPECT_EQ(runahead_frames(), 0);
}

TEST_F(RunaheadTest, NoExecutionPositionFor120FramesSwitchesOff) {
    g.has_extra_hook = true;
    g.extra = 0;
    const RunaheadCore c = fake_core();
    runahead_set_core(&c);
    runahead_set_frames(2);
    testing::internal::CaptureStderr();
    for (int i = 0; i < 119; i++) ASSERT_EQ(runahead_run_frame(0), 1);
    EXPECT_EQ(runahead_frames(), 2);
    EXPECT_EQ(runahead_run_frame(0), 1);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(runahead_frames(), 0);
    EXPECT_EQ(g.frame, 120u);  // every frame ran once, shown
    EXPECT_EQ(g.restores, 0);
}

TEST_F(RunaheadTest, FailedRestoreSwitchesOff) {
    g.fail_restore = true;
    runahead_set_frames(2);
    testing::internal::CaptureStderr();
    EXPECT_EQ(runahead_run_frame(0), 1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("rollback load FAILED"), std::string::npos);
    EXPECT_NE(err.find("advanced 2 extra"), std::string::npos);
    EXPECT_EQ(runahead_frames(), 0);
    EXPECT_EQ(g.frame, 1u);  // the frame counter is put back anyway
}

TEST_F(RunaheadTest, NoSnapshotBufferRunsNormally) {
    g.bound = 0;
    runahead_set_frames(1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(runahead_run_frame(0), 1);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(g.frame, 1u);
    EXPECT_EQ(g.shows, (std::vector<int>{1}));
    EXPECT_EQ(runahead_frames(), 1);
}
