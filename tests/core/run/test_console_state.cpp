// The complete-state pair: what a resumed run needs besides the blob comes
// back from both forms, and the bridge's owed-clock fraction travels only in
// the in-memory snapshot (a file load keeps the live value).
#include "core/run/console_state.h"
#include "core/run/frame_runner.h"
#include "cpu/bridge.h"
#include "test_savestate_util.h"

using ConsoleState = StateFixture;

namespace {

// The frame runner holds the first two values and the console module the other two; none of them
// goes through the blob here.
void set_resume(const ConsoleResume& r) {
    frame_set_resume_pc(r.main_loop_pc);
    frame_set_wai(r.main_loop_wait);
    snes_set_field_parity(r.field_parity);
    snes_set_nmi_pending(r.nmi_pending);
}

// Uses EXPECT rather than ASSERT, so one run reports each value that differs.
void expect_resume(const ConsoleResume& r) {
    EXPECT_EQ(frame_resume_pc(), r.main_loop_pc);
    EXPECT_EQ(frame_wai(), r.main_loop_wait);
    EXPECT_EQ(snes_field_parity(), r.field_parity);
    EXPECT_EQ(snes_nmi_pending(), r.nmi_pending);
}

// The two sets differ in each field, so a value that a restore forgot, or wrongly applied, shows
// up.
const ConsoleResume k_saved = {0xC0ABCD, 1, 1, 1};
const ConsoleResume k_other = {0x808000, 0, 0, 0};

}  // namespace

TEST_F(ConsoleState, FileFormRestoresTheResumeValuesButKeepsTheLiveFraction) {
    scribble(3);
    set_resume(k_saved);
    bridge_bus()->apu_owed_remainder = 111;
    std::vector<uint8_t> blob(static_cast<size_t>(console_state_bound()));
    ConsoleResume got{};
    const uint64_t n = console_state_capture(blob.data(), blob.size(), &got);
    ASSERT_GT(n, 0u);
    EXPECT_EQ(got.main_loop_pc, k_saved.main_loop_pc);
    EXPECT_EQ(got.main_loop_wait, 1);
    EXPECT_EQ(got.field_parity, 1);
    EXPECT_EQ(got.nmi_pending, 1);

    // Everything is changed after the capture; otherwise a restore that did nothing would pass.
    scribble(9);
    set_resume(k_other);
    bridge_bus()->apu_owed_remainder = 222;
    // Restores from the values the capture returned in got, not from k_saved directly, so both
    // directions are tested.
    ASSERT_EQ(console_state_restore(blob.data(), n, &got), 1);
    expect_resume(k_saved);
    EXPECT_EQ(g_ram[0], uint8_t(3)) << "the blob itself came back";
    EXPECT_EQ(bridge_bus()->apu_owed_remainder, 222u) << "a file never carries the fraction";
}

TEST_F(ConsoleState, SnapshotFormAlsoBringsBackTheFraction) {
    scribble(5);
    set_resume(k_saved);
    // Fills all eight bytes with different values, so a fraction cut to 32 bits or stored in the
    // wrong order would not match.
    bridge_bus()->apu_owed_remainder = 0x0123456789ABCDEFull;
    std::vector<uint8_t> snap(static_cast<size_t>(console_snapshot_bound()));
    const uint64_t n = console_snapshot_capture(snap.data(), snap.size());
    // Longer than the tail alone, so the snapshot holds state besides the tail.
    ASSERT_GT(n, CONSOLE_SNAPSHOT_TAIL);

    scribble(7);
    set_resume(k_other);
    bridge_bus()->apu_owed_remainder = 1;
    ASSERT_EQ(console_snapshot_restore(snap.data(), n), 1);
    expect_resume(k_saved);
    EXPECT_EQ(g_ram[0], uint8_t(5));
    EXPECT_EQ(bridge_bus()->apu_owed_remainder, 0x0123456789ABCDEFull);
}

TEST_F(ConsoleState, RefusedBlobLeavesResumeValuesAndFraction) {
    set_resume(k_other);
    bridge_bus()->apu_owed_remainder = 77;
    std::vector<uint8_t> junk(64, 0xAB);
    // Offers k_saved while k_other is live: if a refused blob still applied its resume values,
    // expect_resume below would fail.
    EXPECT_EQ(console_state_restore(junk.data(), junk.size(), &k_saved), 0);
    EXPECT_EQ(console_snapshot_restore(junk.data(), junk.size()), 0);
    // With unsigned sizes, taking the tail from a shorter length would wrap to a huge blob size,
    // so this length must be refused first.
    EXPECT_EQ(console_snapshot_restore(junk.data(), CONSOLE_SNAPSHOT_TAIL - 1), 0) << "shorter than its tail";
    expect_resume(k_other);
    EXPECT_EQ(bridge_bus()->apu_owed_remainder, 77u);
}
