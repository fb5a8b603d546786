// The job worker with fakes that report from the worker thread: texts of
// every kind, the setup tail, the BIOS rollback, the restart, a visit
// ended mid-job and a new model at the same address. Also built under
// ThreadSanitizer.
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "launcher/launcher_jobs.h"
#include "media_fixture.h"

namespace {

// A gate the fakes wait on, so a test can hold a job in the middle.
struct Gate {
    // Guards open, which the test thread changes while the worker thread waits on it.
    std::mutex mu;
    std::condition_variable cv;
    bool open = true;
    // Needs no notify: waiters sleep until the gate opens, and closing it gives them nothing to
    // do.
    void close() {
        std::lock_guard<std::mutex> l(mu);
        open = false;
    }
    void release() {
        {
            std::lock_guard<std::mutex> l(mu);
            open = true;
        }
        // Notified after the lock is dropped, so a woken worker does not run straight into a held
        // mutex.
        cv.notify_all();
    }
    void wait() {
        std::unique_lock<std::mutex> l(mu);
        // The predicate lets an open gate pass at once and sends a spurious wakeup back to sleep.
        cv.wait(l, [this] { return open; });
    }
};
Gate g_gate;
// Atomic because the test thread and the worker thread both use them. The two text pointers below
// are plain, so they may change only while no worker runs.
std::atomic<int> g_ret{1};
std::atomic<int> g_calls{0};
const char* g_result = "out/prepared.cue";
const char* g_message = "";

// Stands in for the disc, rebuild and both FMV jobs. It sends its reports before the gate, so a
// test with the gate closed can see progress while the result is still held back.
int path_fake(const char* input, char* result, int result_size, char* message, int message_size,
              LauncherJobReport report, LauncherJob* job) {
    (void)input;
    g_calls++;
    report(job, "half way", 0.5f);
    // A null text with a NaN fraction must leave the last text and progress alone; it follows
    // "half way" so that a wrong overwrite would show.
    report(job, nullptr, std::nanf(""));
    g_gate.wait();
    std::snprintf(result, size_t(result_size), "%s", g_result);
    std::snprintf(message, size_t(message_size), "%s", g_message);
    return g_ret;
}
int bios_fake(const char*, char* message, int message_size, LauncherJobReport report, LauncherJob* job) {
    g_calls++;
    report(job, "compiling", -1.0f);
    g_gate.wait();
    std::snprintf(message, size_t(message_size), "%s", g_message);
    return g_ret;
}
int tool_fake(int mode, const char* zip, char* message, int message_size, LauncherJobReport, LauncherJob*) {
    g_calls++;
    // Echoes its arguments in the message, which lets a test read the chosen mode and zip from the
    // status line. This fake does not wait on the gate.
    std::snprintf(message, size_t(message_size), "mode %d zip %s", mode, zip ? zip : "(none)");
    return g_ret;
}

// Runs jobs against the fakes above. Their settings are globals, so a test must not begin or end
// while a worker is still running; SetUp and TearDown both wait for that.
class Jobs : public MediaTest {
protected:
    void SetUp() override {
        MediaTest::SetUp();
        // Comes before the resets below, since a worker still running could read g_result and
        // g_message while they change.
        wait_idle();
        g_gate.release();
        g_ret = 1;
        g_calls = 0;
        g_result = "out/prepared.cue";
        g_message = "";
        d_.toolchain_setup = 1;
        d_.disc_prepare_progress = path_fake;
        d_.rebuild = path_fake;
        d_.fmv_optimize = path_fake;
        d_.fmv_timing = path_fake;
        d_.bios_prepare = bios_fake;
        d_.toolchain_install = tool_fake;
        spit("game.cue", "g");
        ASSERT_EQ(mkdir("out", 0755), 0);
        spit("out/prepared.cue", "p");
    }
    void TearDown() override {
        // Opened before the wait: a worker held at a closed gate would never become idle.
        g_gate.release();
        wait_idle();
        MediaTest::TearDown();
    }
    static void wait_idle() {
        // Needs no job_poll: the worker goes idle by itself, whether or not a model has taken its
        // result.
        poll_until([] { return !launcher_job_busy(); }, [] {});
    }
    // Polls until the job is applied.
    static void finish(LauncherModel* m) {
        // The result reaches the model through job_poll on the test thread. job_running going
        // false is not the same as the worker being idle, which is why tests call wait_idle before
        // they start another job or change the globals.
        poll_until([m] { return !m->job_running; }, [m] { job_poll(m); });
        ASSERT_FALSE(m->job_running);
    }
};

TEST_F(Jobs, DiscPrepareSuccessSelectsTheResult) {
    LauncherModel* m = init("game.cue");
    // Closed before the start, or the job could finish before the test sees it running.
    g_gate.close();
    job_start_disc_prepare(m, "game.cue");
    ASSERT_TRUE(m->job_running);
    EXPECT_STREQ(m->job_message, "Preparing disc image\u2026");
    EXPECT_EQ(slurp("rom.cfg"), "game.cue\n");  // committed before the job
    // Progress reaches the model; the NaN report changes nothing.
    poll_until([m] { return std::strcmp(m->job_message, "half way") == 0; }, [m] { job_poll(m); });
    EXPECT_STREQ(m->job_message, "half way");
    EXPECT_FLOAT_EQ(m->job_progress, 0.5f);
    // Every starter refuses while it runs.
    job_start_bios_prepare(m);
    job_start_fmv_optimize(m);
    launcher_rebuild_request(m);
    job_start_toolchain(m);
    g_gate.release();
    finish(m);
    // One call in total shows that the four starters above were refused while the job ran, not
    // queued for later.
    EXPECT_EQ(g_calls.load(), 1);
    EXPECT_STREQ(m->media_path, "out/prepared.cue");
    EXPECT_STREQ(m->job_message, "Disc ready.");
    EXPECT_TRUE(m->setup_done);
    EXPECT_FLOAT_EQ(m->job_progress, -1.0f);
}

// The port's own message wins; with an empty one the status line gets the fixed text of the job's
// kind. Each row also checks the setup tail: return_to_setup reopens the wizard at step 1 and is
// then cleared.
TEST_F(Jobs, FailuresUseThePortsMessageOrTheKindsText) {
    struct Case {
        // A plain function pointer: the starters that need no extra argument fit as they are, and
        // the disc starter is wrapped in a lambda without captures.
        void (*start)(LauncherModel*);
        const char* result;
        const char* message;
        const char* status;
    } cases[] = {
        {[](LauncherModel* m) { job_start_disc_prepare(m, "game.cue"); }, "", "", "Disc prepare failed."},
        {[](LauncherModel* m) { job_start_disc_prepare(m, "game.cue"); }, "", "port says no", "port says no"},
        {launcher_rebuild_request, "", "", "Rebuild failed."},
        {job_start_fmv_optimize, "", "", "FMV optimize failed."},
        {job_start_fmv_timing, "", "", "FMV timing apply failed."},
        {job_start_bios_prepare, "", "", "BIOS prepare failed."},
    };
    for (const Case& c : cases) {
        g_ret = 0;
        g_result = c.result;
        g_message = c.message;
        LauncherModel* m = init("game.cue");
        // Gives the BIOS row a path to prepare.
        std::strcpy(m->settings.bios_path, "/b.bin");
        m->return_to_setup = 1;
        c.start(m);
        ASSERT_TRUE(m->job_running) << c.status;
        finish(m);
        EXPECT_STREQ(m->status_line, c.status);
        EXPECT_STREQ(m->job_message, "");
        EXPECT_TRUE(m->setup_wizard) << c.status;  // the setup tail
        EXPECT_EQ(m->toolchain_step, 1);
        EXPECT_FALSE(m->return_to_setup);
        // The next row changes g_result and g_message, so the worker has to be done with them
        // first.
        wait_idle();
    }
    // A success with an empty result path is a failure.
    g_ret = 1;
    g_result = "";
    LauncherModel* m = init("game.cue");
    job_start_disc_prepare(m, "game.cue");
    finish(m);
    EXPECT_STREQ(m->status_line, "Disc prepare failed.");
}

TEST_F(Jobs, RebuildTextsAndRestart) {
    // The folder of this result decides where the second rom.cfg goes: "out/game" leads to
    // "out/rom.cfg".
    g_result = "out/game";
    LauncherModel* m = init("game.cue");
    m->launch_state = 0;
    launcher_rebuild_request(m);
    EXPECT_STREQ(m->job_message, "Building game\u2026");
    finish(m);
    EXPECT_STREQ(m->job_message, "Build complete.");
    // Without restart_after_rebuild a finished build leaves the launch state alone. With the flag
    // set, further down, the same fake result leads to state 3 and a text that announces the
    // restart.
    EXPECT_EQ(m->launch_state, 0);
    EXPECT_STREQ(m->job_result_path, "out/game");
    EXPECT_EQ(slurp("out/rom.cfg"), "game.cue\n");  // written beside the rebuilt program
    wait_idle();
    d_.restart_after_rebuild = 1;
    m = init("game.cue");
    job_start_fmv_timing(m);
    EXPECT_STREQ(m->job_title, "Apply FMV Timing Opt");
    finish(m);
    EXPECT_STREQ(m->job_message, "FMV timing applied \u2014 restarting\u2026");
    EXPECT_EQ(m->launch_state, 3);
    m = init();
    rom_select(m, nullptr);  // rom.cfg would bring the game back
    launcher_rebuild_request(m);
    EXPECT_STREQ(m->status_line, "Select a ROM before rebuilding.");
    job_start_fmv_optimize(m);
    EXPECT_STREQ(m->status_line, "Select a disc image before optimizing FMV.");
}

TEST_F(Jobs, BiosPrepareRollsBackToThePreviousBios) {
    d_.bios_required = 1;
    LauncherModel* m = init("game.cue");
    std::strcpy(m->settings.bios_path, "/old.bin");
    std::strcpy(m->bios_pending, "/new.bin");
    m->bios_switch_open = 1;
    // Makes the job fail, so the path adopted at its start has to be undone: "/new.bin" goes back
    // to "/old.bin" and the saved copy is released.
    g_ret = 0;
    launcher_bios_switch_accept(m);  // adopts the pending BIOS, then the BIOS job
    EXPECT_FALSE(m->bios_switch_open);
    EXPECT_STREQ(m->settings.bios_path, "/new.bin");
    EXPECT_STREQ(m->job_title, "Prepare this BIOS");
    finish(m);
    EXPECT_STREQ(m->settings.bios_path, "/old.bin");
    EXPECT_FALSE(m->bios_previous_saved);
    EXPECT_STREQ(m->status_line, "BIOS prepare failed.");
    wait_idle();
    // Same switch with a job that succeeds: the new path stays and nothing is rolled back.
    g_ret = 1;
    std::strcpy(m->bios_pending, "/new.bin");
    launcher_bios_switch_accept(m);
    finish(m);
    EXPECT_STREQ(m->settings.bios_path, "/new.bin");
    EXPECT_STREQ(m->job_message, "BIOS ready.");
}

TEST_F(Jobs, Toolchain) {
    d_.toolchain_required = 1;
    LauncherModel* m = init();
    // With no zip chosen and downloads off there is no source to install from, so the start is
    // refused with a hint and no job runs.
    m->toolchain_auto_download = 0;
    job_start_toolchain(m);
    EXPECT_STREQ(m->status_line, "Select a cmake-clang-v1 toolchain zip, or enable automatic download.");
    EXPECT_FALSE(m->job_running);
    std::strcpy(m->toolchain_zip, "/t.zip");
    // Closes the wizard first, so the check below can show that a finished install does not reopen
    // it.
    m->setup_wizard = 0;
    job_start_toolchain(m);
    EXPECT_STREQ(m->job_message, "Installing toolchain from zip\u2026");
    finish(m);
    EXPECT_STREQ(m->job_message, "Build tools ready \u2014 continue with BIOS and disc.");
    EXPECT_EQ(m->toolchain_step, 1);
    EXPECT_FALSE(m->setup_wizard);  // a closed wizard stays closed
    EXPECT_TRUE(m->toolchain_present);
    wait_idle();
    m->toolchain_update_available = 1;
    m->toolchain_auto_download = 1;
    // A failure puts the fake's message on the status line, where it shows that an update with
    // automatic download runs as mode 2 and without a zip.
    g_ret = 0;
    job_start_toolchain(m);
    EXPECT_STREQ(m->job_title, "Updating build tools\u2026");
    finish(m);
    EXPECT_STREQ(m->status_line, "mode 2 zip (none)");
}

TEST_F(Jobs, SpinnerWrapsAfterPassingOne) {
    LauncherModel* m = init("game.cue");
    // Holds the job open, so the spinner is polled 60 times without the job ending.
    g_gate.close();
    job_start_disc_prepare(m, "game.cue");
    float last = 0;
    bool wrapped = false;
    for (int i = 0; i < 60; ++i) {
        job_poll(m);
        // A fall in the value can only be the wrap. It must land on exactly 0 and come from near
        // 1, not restart early; 60 polls are enough to see it at least once.
        if (m->job_spinner < last) {
            EXPECT_EQ(m->job_spinner, 0.0f);
            EXPECT_GT(last, 0.98f);
            wrapped = true;
        }
        last = m->job_spinner;
    }
    EXPECT_TRUE(wrapped);
    g_gate.release();
    finish(m);
}

// The model's address cannot tell one visit from the next, because the new model sits where the
// old one did. The orphan call has to cut the tie to the running job before the model is set up
// again.
TEST_F(Jobs, VisitEndedMidJobDropsTheResult) {
    LauncherModel* m = init("game.cue");
    g_gate.close();
    job_start_disc_prepare(m, "game.cue");
    ASSERT_TRUE(m->job_running);
    launcher_jobs_orphan(m);  // run_window returns mid-job
    // A new visit at the same address: it gets nothing, and its starters
    // refuse until the old worker has ended.
    launcher_model_init(m, nullptr, &d_, "game.cue");
    job_start_disc_prepare(m, "game.cue");
    // The refusal rests on the worker still being busy, since the new model has no job of its own.
    EXPECT_FALSE(m->job_running);
    g_gate.release();
    wait_idle();
    EXPECT_FALSE(launcher_job_busy());
    // Gives a wrongly kept result its chance to arrive; media_path must still be the file the new
    // visit began with.
    job_poll(m);
    EXPECT_STREQ(m->media_path, "game.cue");  // the old result was dropped
    // Once the old worker has ended, the same model can start a job and receive its result as
    // usual.
    job_start_disc_prepare(m, "game.cue");
    EXPECT_TRUE(m->job_running);
    finish(m);
    EXPECT_STREQ(m->media_path, "out/prepared.cue");
}

}  // namespace
