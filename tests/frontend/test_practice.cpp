// Practice mode over the fake console: the time text, the phase machine
// driven by scripted work-RAM words, checkpoints and bests, the run total,
// the best-times file, the level-select pre-roll and the restarts.
#include <gtest/gtest.h>

#include <filesystem>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/snes.h"
#include "frontend/frame_loop.h"
#include "frontend/frontend_fixture.h"
#include "frontend/menu_items.h"
#include "frontend/practice.h"
#include "frontend/settings.h"
#include "frontend/state_files.h"
#include "frontend/tape.h"
#include "frontend/window_compose.h"

namespace {
// Maps a console address in banks $7E and $7F to an index into g_ram and stores the word low byte
// first, as the 65816 does. $7E0056 gives index 0x56 and $7F0000 gives 0x10000. Any other bank
// yields an index outside the array, since nothing checks it here.
void set16(uint32_t address, uint16_t v) {
    const uint32_t i = ((address >> 16) - 0x7E) * 0x10000u + (address & 0xFFFF);
    g_ram[i] = static_cast<uint8_t>(v);
    g_ram[i + 1] = static_cast<uint8_t>(v >> 8);
}
// Same mapping as set16 for a single byte, so the byte after it keeps its value.
void set8(uint32_t address, uint8_t v) { g_ram[((address >> 16) - 0x7E) * 0x10000u + (address & 0xFFFF)] = v; }

// Returning a std::string makes EXPECT_EQ compare the text itself and not two pointers.
std::string notice() { return loop_state()->notice.text; }

// The state under test lives in globals, so each test starts from the known values set here and
// drives the practice code frame by frame through g_ram. Its files land in a scratch directory
// named after the test.
class Practice : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override {
        dir = scratch_dir(::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The tests find the practice files beside this settings path, so it has to be set before
        // practice_start.
        settings_set_path((dir + "/zep_sdl.ini").c_str());
        memset(g_ram, 0, SNES_WRAM_SIZE);
        *practice_state() = {};
        loop_state()->preroll = {};
        loop_state()->notice = {};
        // A start above zero lets a test tell a saved frame count from a value that was never
        // written.
        loop_state()->frame = 100;
        poll_count_reset();
        unsetenv("ZEP_FAKE_REFUSE_RESTORE");
        // Between runs, timer held, no difficulty.
        set16(PRACTICE_ADDR_LEVEL, 14);
        // Bit 0 set holds the timer. Level and flags are in place before practice_start, so the
        // first frame() does not see them change.
        set8(PRACTICE_ADDR_FLAGS, 1);
        practice_start();
    }
    // A failed ASSERT leaves the test body early, but TearDown still runs, so the refusal cannot
    // leak into the next test.
    void TearDown() override { unsetenv("ZEP_FAKE_REFUSE_RESTORE"); }

    // One frame: `polls` joypad reads during it, then the update.
    void frame(int polls = 1) {
        // The polls come before the update because the update judges lag by them, and the count is
        // cleared afterwards so that they do not carry into the next frame.
        for (int k = 0; k < polls; ++k) pad_poll_hook();
        ++loop_state()->frame;
        practice_update(0);
        poll_count_reset();
    }
    // The level-start word's edge: 0, then 4.
    void level_start() {
        // Each value gets its own frame, because the update can only see an edge between two
        // frames. A start therefore costs two frames, which also go into a running total.
        set16(PRACTICE_ADDR_START, 0);
        frame();
        set16(PRACTICE_ADDR_START, 4);
        frame();
    }
    // Enter `level` from elsewhere, start it and let the timer run `n` frames.
    void run_level(uint16_t level, int n) {
        // The level change gets a frame of its own before the start, which is what makes the
        // attempt count. The level must differ from the current one. The timer is held until the
        // start is over, so the attempt stands at exactly `n` frames on return. With `n` of 0 it
        // is still armed.
        set16(PRACTICE_ADDR_LEVEL, level);
        set8(PRACTICE_ADDR_FLAGS, 1);
        frame();
        level_start();
        set8(PRACTICE_ADDR_FLAGS, 0);
        for (int k = 0; k < n; ++k) frame();
    }
    // The frame that sees the completion adds nothing to the time: 60 running frames followed by
    // this call report 0:01.00. The word is cleared without a frame, so the next update already
    // sees 0. The level stays at `next`, which lets run_level enter the old level again as a
    // change.
    void complete_to(uint16_t next) {
        set16(PRACTICE_ADDR_COMPLETED, 1);
        set16(PRACTICE_ADDR_LEVEL, next);
        frame();
        set16(PRACTICE_ADDR_COMPLETED, 0);
    }
    std::string times() { return read_text(dir + "/zep_practice_times.txt"); }
};

// A saved file starts with exactly these two lines, so the tests can compare whole files.
const char* const k_header =
    "; zep_sdl practice best times: level difficulty frames (60.0988 per second)\n"
    "; checkpoints: cp level difficulty x y frames\n";
}  // namespace

TEST(PracticeText, TimesAndDifferences) {
    struct Row { int64_t frames; const char* text; };
    // Frames are divided by about 60.0988 and rounded to hundredths: 1390 frames are 23.1286 s,
    // shown as 23.13, and 1 frame is 0.0166 s, shown as 0.02. Minutes run on past 59 with no hours
    // field.
    const Row k_rows[] = {{0, "0:00.00"}, {60, "0:01.00"}, {1390, "0:23.13"}, {216356, "60:00.00"}, {1, "0:00.02"}};
    char out[40];
    for (const Row& r : k_rows) {
        practice_time_text(r.frames, out, sizeof out);
        EXPECT_STREQ(out, r.text) << r.frames;
    }
    // The sign is that of the first count minus the second, so minus means faster. Equal counts
    // get a plus.
    practice_diff_text(100, 160, out, sizeof out);
    EXPECT_STREQ(out, "-0:01.00");
    practice_diff_text(160, 100, out, sizeof out);
    EXPECT_STREQ(out, "+0:01.00");
    practice_diff_text(100, 100, out, sizeof out);
    EXPECT_STREQ(out, "+0:00.00");
    practice_time_text(INT64_MAX, out, sizeof out);  // no overflow on a hand-edited count
    EXPECT_NE(out[0], '-');
}

TEST_F(Practice, PhasesFromIdleToFinished) {
    // The fixture left the level at 14, so this is a level change, and the attempt armed after it
    // counts.
    set16(PRACTICE_ADDR_LEVEL, 0);
    frame();
    EXPECT_EQ(practice_state()->phase, PRACTICE_IDLE);
    level_start();
    EXPECT_EQ(practice_state()->phase, PRACTICE_ARMED);
    EXPECT_EQ(practice_state()->counts, 1);  // after a level change
    for (int k = 0; k < 5; ++k) frame();
    EXPECT_EQ(practice_state()->phase, PRACTICE_ARMED) << "bit 0 of $0056 holds the armed timer";
    EXPECT_EQ(practice_state()->frames, 0);
    set8(PRACTICE_ADDR_FLAGS, 0);
    frame();
    EXPECT_EQ(practice_state()->phase, PRACTICE_RUNNING);
    EXPECT_EQ(practice_state()->frames, 1) << "the first running frame counts";
    set16(PRACTICE_ADDR_PAUSE, 1);
    frame();
    frame();
    EXPECT_EQ(practice_state()->frames, 1) << "$0A89 holds the timer";
    set16(PRACTICE_ADDR_PAUSE, 0);
    frame(0);  // lag: no joypad read
    frame(3);
    frame(0);
    // 1 frame before the pause plus these 3 make 4. Lag frames still cost time, and three polls in
    // one frame count no more than one.
    EXPECT_EQ(practice_state()->frames, 4);
    EXPECT_EQ(practice_state()->lag, 2);
    // 4 + 56 = 60 frames, which is the 0:01.00 below.
    for (int k = 0; k < 56; ++k) frame();
    complete_to(1);
    EXPECT_EQ(practice_state()->phase, PRACTICE_FINISHED);
    EXPECT_EQ(notice(), "Level 1 0:01.00 best");
    EXPECT_EQ(practice_state()->best[0][0], 60);
    // The file holds the level index from 0, while the notice shows it plus one.
    EXPECT_EQ(times(), std::string(k_header) + "0 0 60\n");
}

TEST_F(Practice, FailedLeftAndUncountedAttempts) {
    run_level(2, 10);
    ASSERT_EQ(practice_state()->phase, PRACTICE_RUNNING);
    // Only a fall of this word means failure. It goes from 0 to 3 without effect, then from 3 to
    // 2.
    set16(PRACTICE_ADDR_ATTEMPT, 3);
    frame();
    ASSERT_EQ(practice_state()->phase, PRACTICE_RUNNING) << "a rise is no failure";
    set16(PRACTICE_ADDR_ATTEMPT, 2);
    frame();
    EXPECT_EQ(practice_state()->phase, PRACTICE_FAILED);
    EXPECT_EQ(practice_state()->clean, 0);
    // The level is entered again without a level change: it does not count.
    set8(PRACTICE_ADDR_FLAGS, 1);
    level_start();
    EXPECT_EQ(practice_state()->phase, PRACTICE_ARMED);
    EXPECT_EQ(practice_state()->counts, 0);
    set8(PRACTICE_ADDR_FLAGS, 0);
    for (int k = 0; k < 60; ++k) frame();
    complete_to(3);
    // The time is reported without "best", and neither the table nor the file takes it, because
    // the attempt did not count.
    EXPECT_EQ(notice(), "Level 3 0:01.00");
    EXPECT_EQ(practice_state()->best[2][0], 0);
    EXPECT_FALSE(file_exists(dir + "/zep_practice_times.txt"));
    // Left without completion: idle.
    run_level(4, 5);
    set16(PRACTICE_ADDR_LEVEL, 5);
    frame();
    EXPECT_EQ(practice_state()->phase, PRACTICE_IDLE);
    // Armed when the level changes: idle.
    set8(PRACTICE_ADDR_FLAGS, 1);
    // The timer has to be held here, or the start would go on to running and the armed case would
    // not be reached.
    level_start();
    ASSERT_EQ(practice_state()->phase, PRACTICE_ARMED);
    set16(PRACTICE_ADDR_LEVEL, 6);
    frame();
    EXPECT_EQ(practice_state()->phase, PRACTICE_IDLE);
    // A negative $1E03 blocks arming; level 14 never arms.
    set16(PRACTICE_ADDR_BLOCK, 0x8000);
    // 0x8000 is -32768 as a signed word.
    level_start();
    EXPECT_EQ(practice_state()->phase, PRACTICE_IDLE);
    set16(PRACTICE_ADDR_BLOCK, 0);
    set16(PRACTICE_ADDR_LEVEL, 14);
    // This frame lets the change to 14 pass on its own, so the start that follows is tested with
    // 14 already the current level.
    frame();
    level_start();
    EXPECT_EQ(practice_state()->phase, PRACTICE_IDLE);
}

TEST_F(Practice, BestTimesFasterAndSlower) {
    run_level(0, 120);
    complete_to(1);
    EXPECT_EQ(notice(), "Level 1 0:02.00 best");
    run_level(0, 60);
    complete_to(1);
    // The new best is 60 frames against the old 120, and the difference of -60 frames is shown as
    // -0:01.00.
    EXPECT_EQ(notice(), "Level 1 0:01.00 best -0:01.00");
    EXPECT_EQ(practice_state()->best[0][0], 60);
    run_level(0, 90);
    complete_to(1);
    // 90 frames are 1.4975 s, shown as 1.50, and lie 30 frames above the best of 60. The slower
    // time leaves the table alone.
    EXPECT_EQ(notice(), "Level 1 0:01.50 +0:00.50");
    EXPECT_EQ(practice_state()->best[0][0], 60);
    // Difficulty 4 has no best; bonus stages report "Bonus".
    set16(PRACTICE_ADDR_DIFFICULTY, 4);
    run_level(0, 30);
    complete_to(1);
    EXPECT_EQ(notice(), "Level 1 0:00.50");
    set16(PRACTICE_ADDR_DIFFICULTY, 0);
    run_level(12, 60);
    complete_to(0);
    EXPECT_EQ(notice(), "Bonus 0:01.00");
    // Any level index, even 65535, is timed as a bonus stage.
    run_level(65535, 6);
    complete_to(0);
    EXPECT_EQ(notice(), "Bonus 0:00.10");
}

TEST_F(Practice, Checkpoints) {
    run_level(1, 10);
    // A change of this position word during a running attempt makes the checkpoint. 10 frames have
    // run by then, and the frame itself brings the timer to 11.
    set16(PRACTICE_ADDR_X, 0x0100);
    frame();
    EXPECT_EQ(notice(), "CP 0:00.17") << "the checkpoint comes before the frame's tick";
    ASSERT_EQ(practice_state()->checkpoint_count, 1);
    EXPECT_EQ(times(), std::string(k_header) + "cp 1 0 0100 0000 10\n");
    // The reference position reports against the reference time.
    for (int k = 0; k < 49; ++k) frame();
    set16(PRACTICE_ADDR_X, 0x1270);
    set16(PRACTICE_ADDR_Y, 0x01E0);
    frame();
    char ref[40];
    // The reference time for this position is 4562 frames. 60 - 4562 = -4502 frames, or 74.91 s,
    // gives -1:14.91.
    practice_diff_text(60, 4562, ref, sizeof ref);
    EXPECT_EQ(ref, std::string("-1:14.91"));
    EXPECT_EQ(notice(), "CP 0:01.00 TAS -1:14.91");
    EXPECT_EQ(practice_state()->checkpoint_count, 2);

    // The same positions on a later run: faster is stored, slower reported.
    set16(PRACTICE_ADDR_X, 0);
    set16(PRACTICE_ADDR_Y, 0);
    // Passing through level 2 makes the entry into level 1 a level change again. With no running
    // frames it adds no checkpoint.
    run_level(2, 0);
    run_level(1, 5);
    set16(PRACTICE_ADDR_X, 0x0100);
    frame();
    // 5 frames against the stored 10 are a gain of 0.083 s, and the stored entry is replaced in
    // place.
    EXPECT_EQ(notice(), "CP 0:00.08 best -0:00.08");
    EXPECT_EQ(practice_state()->checkpoints[0].frames, 5);
    for (int k = 0; k < 99; ++k) frame();
    set16(PRACTICE_ADDR_X, 0x1270);
    set16(PRACTICE_ADDR_Y, 0x01E0);
    frame();
    // 6 + 99 = 105 frames, 45 more than the stored 60. Once a position has a stored time the
    // notice compares with that and no longer with the reference.
    EXPECT_EQ(notice(), "CP 0:01.75 +0:00.75");
    EXPECT_EQ(practice_state()->checkpoints[1].frames, 60);
    EXPECT_NE(times().find("cp 1 0 0100 0000 5\n"), std::string::npos) << times();

    // The same position from another start level is a new checkpoint.
    set16(PRACTICE_ADDR_X, 0);
    set16(PRACTICE_ADDR_Y, 0);
    // The start level is part of what identifies a checkpoint, so the 5 frames stored for level 1
    // are not compared here.
    run_level(3, 2);
    set16(PRACTICE_ADDR_X, 0x0100);
    frame();
    EXPECT_EQ(notice(), "CP 0:00.03");
    EXPECT_EQ(practice_state()->checkpoint_count, 3);
}

TEST_F(Practice, SixtyFifthCheckpointIsComparedNotStored) {
    run_level(6, 1);
    // Each x is a new position, so the loop adds one checkpoint per frame and fills the list to
    // its limit of 64.
    for (uint16_t x = 1; x <= 64; ++x) {
        set16(PRACTICE_ADDR_X, x);
        frame();
    }
    ASSERT_EQ(practice_state()->checkpoint_count, 64);
    // This position has a reference time for level 6. The list is full, yet the comparison is
    // still made and the count stays at 64.
    set16(PRACTICE_ADDR_X, 0x08C0);
    set16(PRACTICE_ADDR_Y, 0x0270);
    frame();
    EXPECT_NE(notice().find(" TAS -"), std::string::npos) << notice();
    EXPECT_EQ(practice_state()->checkpoint_count, 64);
}

TEST_F(Practice, LevelNineAndTheRunTotal) {
    // Leaving 14 for level 0 starts an unmarked total.
    set16(PRACTICE_ADDR_LEVEL, 0);
    frame();
    EXPECT_EQ(practice_state()->total_active, 1);
    EXPECT_EQ(practice_state()->total_marked, 0);
    // The frame that sees the change already counts, so 9 more make 10.
    EXPECT_EQ(practice_state()->total_frames, 1);
    for (int k = 0; k < 9; ++k) frame();
    EXPECT_EQ(practice_state()->total_frames, 10);
    run_level(9, 30);
    // Level 9 finishes through this word; PRACTICE_ADDR_COMPLETED stays 0. As with complete_to,
    // the finishing frame is not added to the 30.
    set16(PRACTICE_ADDR_LAST_DONE, 5);
    frame();
    EXPECT_EQ(practice_state()->phase, PRACTICE_FINISHED);
    EXPECT_EQ(notice(), "Level 10 0:00.50 best");
    EXPECT_EQ(practice_state()->total_done, 1);
    const int64_t total = practice_state()->total_frames;
    frame();
    EXPECT_EQ(practice_state()->total_frames, total) << "the total stops at level 9's completion";
    PracticePanel panel = {};
    practice_panel_fill(&panel, true);
    EXPECT_TRUE(panel.second_set);
    // second_star follows the mark on the total. Going from level 0 straight to 9 did not set it.
    EXPECT_FALSE(panel.second_star);
    EXPECT_EQ(panel.level, 9);
    EXPECT_EQ(panel.timer_state, PRACTICE_FINISHED);
    // Returning to 14 drops the total, so the next departure begins a new one.
    set16(PRACTICE_ADDR_LEVEL, 14);
    frame();
    EXPECT_EQ(practice_state()->total_active, 0);
    EXPECT_EQ(practice_state()->total_frames, 0);
    // From 14 to another level: marked; a negative $1E03 starts none.
    set16(PRACTICE_ADDR_LEVEL, 3);
    frame();
    practice_panel_fill(&panel, true);
    EXPECT_TRUE(panel.second_set);
    EXPECT_TRUE(panel.second_star);
    set16(PRACTICE_ADDR_LEVEL, 14);
    frame();
    // 0xFFFF is -1 as a signed word, so leaving for level 0, which normally starts a total, starts
    // none.
    set16(PRACTICE_ADDR_BLOCK, 0xFFFF);
    set16(PRACTICE_ADDR_LEVEL, 0);
    frame();
    EXPECT_EQ(practice_state()->total_active, 0);
}

TEST_F(Practice, LevelStartSavesTheRestartState) {
    run_level(0, 3);
    EXPECT_TRUE(file_exists(dir + "/zep_practice_restart.state"));
    int32_t value = 0;
    // Changed after the state was saved, so reading 0 after the load shows that the file holds the
    // memory of the level start.
    g_ram[0x100] = 0x5A;
    ASSERT_TRUE(state_file_load((dir + "/zep_practice_restart.state").c_str(), &value));
    EXPECT_EQ(g_ram[0x100], 0);
    EXPECT_GT(value, 100);
}

TEST_F(Practice, RestartAndArm) {
    // No start has been seen, so there is no state to go back to and only a notice is posted.
    practice_restart();
    EXPECT_EQ(notice(), "No level start yet");
    run_level(0, 3);
    const std::string restart = dir + "/zep_practice_restart.state";
    ASSERT_TRUE(file_exists(restart));
    // A refused restore keeps the old machine playing and only posts.
    g_ram[0x200] = 0x77;
    for (int k = 0; k < 10; ++k) frame();
    const int64_t frames = practice_state()->frames;
    setenv("ZEP_FAKE_REFUSE_RESTORE", "1", 1);
    practice_restart();
    EXPECT_EQ(notice(), "No level start yet");
    EXPECT_EQ(g_ram[0x200], 0x77);
    EXPECT_EQ(practice_state()->frames, frames);
    unsetenv("ZEP_FAKE_REFUSE_RESTORE");
    // After a failure F9 still counts.
    set16(PRACTICE_ADDR_ATTEMPT, 1);
    frame();
    set16(PRACTICE_ADDR_ATTEMPT, 0);
    frame();
    ASSERT_EQ(practice_state()->phase, PRACTICE_FAILED);
    practice_restart();
    EXPECT_EQ(notice(), "Restart level");
    EXPECT_EQ(g_ram[0x200], 0);
    // Entering a level again after a failure does not count, but a restart goes back to the state
    // of a counted start and does.
    EXPECT_EQ(practice_state()->counts, 1);
    EXPECT_EQ(practice_state()->frames, 0);
    EXPECT_EQ(practice_state()->phase, PRACTICE_ARMED) << "the saved state had the timer held";
    // Arming after a slot load does not count; a clear bit 0 runs at once.
    set8(PRACTICE_ADDR_FLAGS, 0);
    // The 0 passed in becomes `counts`. The timer bit is clear, so the phase skips armed, and no
    // frame is needed for it to run.
    practice_arm(0);
    EXPECT_EQ(practice_state()->phase, PRACTICE_RUNNING);
    EXPECT_EQ(practice_state()->counts, 0);
    EXPECT_EQ(practice_state()->total_marked, 1);
}

TEST_F(Practice, PrerollScript) {
    static PrerollScript s;
    struct Press { uint32_t at; uint16_t word; };
    EXPECT_EQ(practice_preroll_build(&s, 0, 0), 1116u);
    EXPECT_EQ(s.position, 0u);
    // Each press is held for two frames with zeros in between. The words are joypad bits.
    const Press k_presses[] = {{700, 32}, {716, 8}, {802, 1}, {828, 256}, {854, 2048}, {880, 2048},
                               {906, 2}, {972, 32}, {1018, 8}, {1084, 16}, {1110, 8}};
    uint32_t next = 0;
    for (uint32_t i = 0; i < s.count; ++i) {
        uint16_t want = 0;
        for (const Press& p : k_presses)
            if (i == p.at || i == p.at + 1) want = p.word;
        ASSERT_EQ(s.words[i], want) << "frame " << i;
        // Counts the presses that the script really reaches. Without it a script that ended early
        // would pass the loop, as missing frames are not compared.
        if (next < 11 && i == k_presses[next].at) ++next;
    }
    EXPECT_EQ(next, 11u);
    // Invulnerability and the level add their presses; 1532 at most.
    EXPECT_EQ(practice_preroll_build(&s, 13, 2), 1532u);
    EXPECT_EQ(practice_preroll_build(&s, 3, 0), 1116u + 3 * 26);
    // The added presses go in one step of 26 after Down at frame 972, so the first is at 998.
    EXPECT_EQ(s.words[998], 256) << "the first A after Down";
    EXPECT_EQ(practice_preroll_build(&s, 0, 1), 1116u + 26 + 26);
    EXPECT_EQ(s.words[972], 16) << "Up to the invulnerability option";
}

TEST_F(Practice, LevelSelect) {
    // Without a power-on state nothing is queued, so the running game gets no scripted input.
    level_select(3);
    EXPECT_EQ(notice(), "Level select: no power-on state");
    EXPECT_EQ(loop_state()->preroll.count, 0u);
    // Saved while memory is still zero. The 9 written next tells a restored machine from one left
    // alone.
    ASSERT_TRUE(state_file_save((dir + "/zep_practice_boot.state").c_str(), 0));
    g_ram[0x300] = 9;
    setenv("ZEP_FAKE_REFUSE_RESTORE", "1", 1);
    level_select(3);
    EXPECT_EQ(notice(), "Level select: no power-on state");
    EXPECT_EQ(g_ram[0x300], 9) << "a refused load keeps the old machine";
    EXPECT_EQ(loop_state()->preroll.count, 0u);
    unsetenv("ZEP_FAKE_REFUSE_RESTORE");
    // A running attempt and a total give the level select something to clear, which the last
    // checks look at.
    run_level(2, 5);
    level_select(3);
    EXPECT_EQ(notice(), "Loading Level 4");
    EXPECT_EQ(g_ram[0x300], 0);
    EXPECT_EQ(loop_state()->preroll.count, 1116u + 3 * 26);
    EXPECT_EQ(loop_state()->preroll.position, 0u);
    EXPECT_EQ(menu_port()->level_choice, 3);
    EXPECT_EQ(practice_state()->phase, PRACTICE_IDLE);
    EXPECT_EQ(practice_state()->frames, 0);
    EXPECT_EQ(practice_state()->total_active, 0);
    loop_state()->preroll = {};
}

// Level select works in a run without practice mode, which writes no file:
// the power-on state kept in memory is enough. practice_start writes it.
TEST_F(Practice, LevelSelectFromThePowerOnStateKeptInMemory) {
    const std::string boot = dir + "/zep_practice_boot.state";
    g_ram[0x300] = 0;
    // With false the state stays in memory only. It is taken while 0x300 holds 0, so the 9 written
    // below must vanish on the restore.
    practice_keep_boot_state(false);
    EXPECT_FALSE(std::filesystem::exists(boot)) << "kept, not written";
    g_ram[0x300] = 9;
    level_select(1);
    EXPECT_EQ(notice(), "Loading Level 2");
    EXPECT_EQ(g_ram[0x300], 0) << "the machine went back to the power-on state";
    EXPECT_FALSE(std::filesystem::exists(boot));
    practice_start();
    EXPECT_TRUE(std::filesystem::exists(boot)) << "practice mode keeps its files";
    // Drops the copy in memory as well as the file, so the next call has to keep and write a state
    // of its own.
    practice_forget_boot_state();
    std::filesystem::remove(boot);
    practice_keep_boot_state(true);
    EXPECT_TRUE(std::filesystem::exists(boot)) << "written at once when asked";
    // SetUp does not drop the kept state. Left behind, it would let LevelSelect find a power-on
    // state where that test expects none.
    practice_forget_boot_state();
    loop_state()->preroll = {};
}

TEST_F(Practice, TimesFileRoundTripAndBadLines) {
    const std::string long_line = "; " + std::string(58, 'x') + " 2 3 99";  // 67 characters
    const std::string text = std::string("; header\n") +
        "cp 1 0 1270 1e0 4000\n"
        "3 1 500\n"
        "3 1 400\n"                   // the later line wins
        "10 0 5\n"                    // level out of range
        "2 4 5\n"                     // difficulty out of range
        "1 1 0\n"                     // frames must be above 0
        "1 1 9223372036854775808\n"   // beyond i64
        "cp 1 0 10000 0 5\n"          // x beyond 16 bits
        "cp 7 2 0x10 -5 5\n"          // a negative y
        "cp -3 9 00ff 0x0010 7\n"     // any level and difficulty
        + long_line + "\n"
        "  4 0 77\r\n";
    write_text(dir + "/zep_practice_times.txt", text);
    practice_times_load();
    EXPECT_EQ(practice_state()->best[3][1], 400);
    EXPECT_EQ(practice_state()->best[4][0], 77);
    EXPECT_EQ(practice_state()->best[1][1], 0);
    EXPECT_EQ(practice_state()->best[2][3], 0);
    // Of the four cp lines two survive: x and y must fit 16 bits, while level and difficulty are
    // not checked.
    ASSERT_EQ(practice_state()->checkpoint_count, 2);
    const PracticeCheckpoint& c = practice_state()->checkpoints[0];
    EXPECT_EQ(c.level, 1);
    EXPECT_EQ(c.difficulty, 0);
    EXPECT_EQ(c.x, 0x1270);
    EXPECT_EQ(c.y, 0x01E0);
    EXPECT_EQ(c.frames, 4000);
    EXPECT_EQ(practice_state()->checkpoints[1].level, -3);
    ASSERT_TRUE(practice_times_save());
    // Bests come first, then checkpoints with x and y as four upper-case hex digits. The file is
    // written anew from memory, so comments and rejected lines are gone.
    EXPECT_EQ(times(), std::string(k_header) + "3 1 400\n4 0 77\ncp 1 0 1270 01E0 4000\ncp -3 9 00FF 0010 7\n");
    EXPECT_FALSE(file_exists(dir + "/zep_practice_times.txt.tmp"));
    // The tail of an over-long line is no record of its own.
    write_text(dir + "/zep_practice_times.txt", "; " + std::string(70, 'y') + "\n5 0 12 \n");
    practice_times_load();
    EXPECT_EQ(practice_state()->best[5][0], 12);
    // The text before the record is 63 characters, just what fgets reads into a 64-byte buffer, so
    // a reader that took each piece for a line would accept "5 1 12".
    write_text(dir + "/zep_practice_times.txt", "; " + std::string(61, 'y') + " 5 1 12\n");
    practice_times_load();
    EXPECT_EQ(practice_state()->best[5][1], 0);
}

TEST_F(Practice, FailedWriteKeepsTheOldFile) {
    const std::string path = dir + "/zep_practice_times.txt";
    write_text(path, "0 0 100\n");
    practice_times_load();
    practice_state()->best[0][0] = 50;
    // A full disk: writes beyond a few bytes fail.
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // The default action of SIGXFSZ ends the process. Ignored, it lets the write fail with an
    // error that the save can report.
    auto* prev = signal(SIGXFSZ, SIG_IGN);
    struct rlimit tiny = old;
    // Only the soft limit is lowered, so the process may raise it again. 16 bytes are less than
    // the header alone.
    tiny.rlim_cur = 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
    // stderr goes to a pipe, which the file size limit does not bind.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // Text already buffered goes to the real stderr and not into the pipe.
    fflush(stderr);
    const int saved = dup(2);
    dup2(fds[1], 2);
    const bool ok = practice_times_save();
    // The message must be in the pipe before descriptor 2 points back to the old stderr.
    fflush(stderr);
    dup2(saved, 2);
    close(saved);
    // This is the last write end, since dup2 has already replaced the one on descriptor 2. With it
    // closed, the read returns 0 when nothing was printed and does not block.
    close(fds[1]);
    // The limit holds for the whole process, so it is lifted before the checks below, which may
    // print.
    setrlimit(RLIMIT_FSIZE, &old);
    char buf[512];
    const ssize_t got = read(fds[0], buf, sizeof buf);
    close(fds[0]);
    const std::string err(buf, got > 0 ? static_cast<size_t>(got) : 0);
    signal(SIGXFSZ, prev);
    EXPECT_FALSE(ok);
    EXPECT_EQ(err, "cannot write " + path + "\n");
    EXPECT_EQ(read_text(path), "0 0 100\n");
    EXPECT_FALSE(file_exists(path + ".tmp"));
    EXPECT_EQ(practice_state()->best[0][0], 50) << "the bests stay in memory";

    // Root is not bound by directory permissions, so the save would succeed there. For others mode
    // 0500 forbids creating files in the directory, and the save fails though the old file itself
    // is still writable.
    if (geteuid() != 0) {
        ASSERT_EQ(chmod(dir.c_str(), 0500), 0);
        EXPECT_FALSE(practice_times_save());
        // Write permission comes back before the checks, so the scratch directory can be cleaned
        // up whatever they find.
        chmod(dir.c_str(), 0700);
        EXPECT_EQ(read_text(path), "0 0 100\n");
        EXPECT_FALSE(file_exists(path + ".tmp"));
    }
}
