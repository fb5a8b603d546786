// PLAY's launch road, the background prepare and the mod commit job,
// against the fake mod provider. Built alone so that it also runs under
// ThreadSanitizer (the commit runs on a worker thread).
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "launcher/host_table_fakes.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_test_util.h"
#include "launcher/ui/launch_prepare.h"

namespace {

// The tests drive launch_road and launch_background_prepare against a fake provider, then check
// launch state, page, status text and call counts. A prepare that needs a commit arms a job in the
// published LaunchPrepareState; finish_job starts it if asked to and polls it until it ends or
// reports a close. Only that poll may turn a finished commit into a launch, so job tests check the
// launch state after finish_job. The constant is the text expected whenever a failure brings no
// message of its own.
constexpr const char* FAILED = "The mod operation failed.";

// A model over the fake provider with a published prepare state, as the
// run loop has it.
struct Rig {
    // Members are destroyed in reverse order, so the provider outlives the state and its job
    // thread, and the model outlives both.
    std::unique_ptr<LauncherModel> m{new LauncherModel()};
    FakeModProvider fake;
    LaunchPrepareState state;

    // Publishing the state is what lets launch_road hand a commit to a job; with nothing published
    // it commits within the call. The provider slots must be filled before the model points at the
    // table for a launch.
    Rig() {
        fake.with_launch_slots();
        m->mod_provider = &fake.table;
        std::snprintf(m->media_path, sizeof m->media_path, "%s", "/games/a.sfc");
        m->media_selected = 1;
        launch_prepare_publish(&state);
    }
    // A test that stops early on a failed ASSERT can leave the worker running. Joining first keeps
    // the worker from using a destroyed provider, and destroying a joinable std::thread would end
    // the process. The state is then unpublished so that no later call reaches a dead object.
    ~Rig() {
        if (state.job.thread.joinable()) state.job.thread.join();
        launch_prepare_publish(nullptr);
    }
    // What the run loop does with an armed job: start it at the frame's
    // end, then poll at the top of later frames until it is joined.
    bool finish_job(bool quit = false) {
        // A background prepare has already started its job, so its flag is clear and only the
        // polling below runs.
        if (state.job.start_requested) state.job.start();
        bool closed = false;
        // The first lambda is the stop condition, the second the step. A poll that returns true
        // means the launcher should close, which ends the wait as well and becomes the result.
        poll_until([&] { return closed || !state.job.active; },
                   [&] { closed = commit_job_poll(m.get(), state, quit); });
        return closed;
    }
};

// Rig is a base here so that each TEST_F body reaches the model, provider and state directly, with
// a new set for every test.
class LaunchRoad : public ::testing::Test, protected Rig {};

// The fake's prepare answer picks the road: 1 launches with no commit, 0 arms a commit job, and
// another value such as 7 is a failure. With mods off or in resume mode prepare is not asked and
// the commit runs inside launch_road. A failure leaves the launch state at 0 and opens page 4 with
// the provider's text, or the fallback when that text is empty.
TEST(LaunchRoadTable, PlayOutcomesOverTheProvider) {
    struct Case {
        const char* what;
        int mods_enabled;
        bool in_game;
        std::vector<int> prepare;
        FakeThrow prepare_throws;
        int commit;
        FakeThrow commit_throws;
        std::string last_error;
        // expected
        int launch;
        int page;
        const char* status;
        int prepares, commits;
        // True where the commit must go through the job, false where it ran inside the call or was
        // not needed.
        bool job;
    } cases[] = {
        {"mods off: commit here, launch", 0, false, {1}, FakeThrow::none, 1, FakeThrow::none, "", 1, 0, "", 0, 1, false},
        {"mods off, commit fails", 0, false, {1}, FakeThrow::none, 0, FakeThrow::none, "disk full", 0, 4, "disk full", 0, 1, false},
        {"mods off, commit throws", 0, false, {1}, FakeThrow::none, 1, FakeThrow::integer, "", 0, 4,
         "The mod operation raised an exception.", 0, 1, false},
        {"resume commits even with prepare", 1, true, {0}, FakeThrow::none, 1, FakeThrow::none, "", 1, 0, "", 0, 1, false},
        {"prepare ready", 1, false, {1}, FakeThrow::none, 1, FakeThrow::none, "", 1, 0, "", 1, 0, false},
        {"prepare needs commit, commit ok", 1, false, {0}, FakeThrow::none, 1, FakeThrow::none, "", 1, 0, "", 1, 1, true},
        {"prepare needs commit, commit fails", 1, false, {0}, FakeThrow::none, 0, FakeThrow::none, "bad manifest", 0, 4,
         "bad manifest", 1, 1, true},
        {"commit fails without text", 1, false, {0}, FakeThrow::none, 0, FakeThrow::none, "", 0, 4, FAILED, 1, 1, true},
        {"commit throws empty", 1, false, {0}, FakeThrow::none, 1, FakeThrow::empty_message, "", 0, 4, FAILED, 1, 1, true},
        {"commit throws message", 1, false, {0}, FakeThrow::none, 1, FakeThrow::message, "", 0, 4, "fake provider failure", 1, 1, true},
        {"commit throws int", 1, false, {0}, FakeThrow::none, 1, FakeThrow::integer, "", 0, 4,
         "The mod operation raised an exception.", 1, 1, true},
        {"prepare answers 7", 1, false, {7}, FakeThrow::none, 1, FakeThrow::none, "", 0, 4, FAILED, 1, 0, false},
        {"prepare answers 7 with text", 1, false, {7}, FakeThrow::none, 1, FakeThrow::none, "conflict", 0, 4, "conflict", 1, 0, false},
        {"prepare throws", 1, false, {1}, FakeThrow::message, 1, FakeThrow::none, "", 0, 4, "fake provider failure", 1, 0, false},
        {"prepare throws empty", 1, false, {1}, FakeThrow::empty_message, 1, FakeThrow::none, "", 0, 4, FAILED, 1, 0, false},
        {"prepare throws int", 1, false, {1}, FakeThrow::integer, 1, FakeThrow::none, "", 0, 4,
         "The mod preparation callback raised an exception.", 1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new Rig per row keeps call counts, page and launch state from carrying over.
        Rig rig;
        auto& m = rig.m;
        auto& fake = rig.fake;
        auto& state = rig.state;
        fake.table.mods_enabled = c.mods_enabled;
        m->in_game = c.in_game;
        fake.prepare_answers = c.prepare;
        fake.prepare_throws = c.prepare_throws;
        fake.commit_answer = c.commit;
        fake.commit_throws = c.commit_throws;
        fake.last_error = c.last_error;
        // Successful rows expect an empty status, so this leftover text shows that a launch clears
        // it.
        std::snprintf(m->mod_status, sizeof m->mod_status, "%s", "old status");

        launch_road(m.get());
        EXPECT_EQ(state.job.active, c.job);
        if (c.job) {
            EXPECT_EQ(m->launch_state, 0);  // not before the commit ends
            EXPECT_TRUE(state.launch_after_commit);
            // False means the job ended without a close, whether or not the commit succeeded.
            EXPECT_FALSE(rig.finish_job());
            EXPECT_FALSE(state.job.active);
        }
        EXPECT_EQ(m->launch_state, c.launch);
        EXPECT_EQ(m->page, c.page);
        EXPECT_STREQ(m->mod_status, c.status);
        EXPECT_EQ(fake.prepare_calls, c.prepares);
        EXPECT_EQ(fake.commit_calls, c.commits);
        if (c.commits) {
            EXPECT_EQ(fake.calls_copy().back(), "commit:/games/a.sfc");
        }
    }
}

// A missing commit slot is enough to skip prepare too, although the fake still offers it: the
// prepare count stays at 0.
TEST_F(LaunchRoad, NoProviderOrNoCommitLaunchesAtOnce) {
    m->mod_provider = nullptr;
    launch_road(m.get());
    EXPECT_EQ(m->launch_state, 1);
    m->launch_state = 0;
    m->mod_provider = &fake.table;
    fake.table.commit = nullptr;
    launch_road(m.get());
    EXPECT_EQ(m->launch_state, 1);
    EXPECT_EQ(fake.prepare_calls, 0);
}

TEST_F(LaunchRoad, WithoutPrepareTheJobCommits) {
    fake.table.prepare = nullptr;
    launch_road(m.get());
    ASSERT_TRUE(state.job.active);
    // The commit count of 1 below depends on this call neither arming a second job nor committing
    // by itself.
    launch_road(m.get());  // a second PLAY while the job is armed does nothing
    EXPECT_FALSE(finish_job());
    EXPECT_EQ(fake.commit_calls, 1);
    EXPECT_EQ(m->launch_state, 1);
}

// With no published state a failed commit still sets the status but leaves the page at 1, where
// the run loop's road would go to 4. The second PLAY succeeds and clears the failure text.
TEST_F(LaunchRoad, OutsideTheRunLoopPlayCommitsAndKeepsThePage) {
    launch_prepare_publish(nullptr);
    m->page = 1;
    fake.commit_answer = 0;
    fake.last_error = "";
    launch_road(m.get());
    EXPECT_EQ(m->launch_state, 0);
    EXPECT_EQ(m->page, 1);
    EXPECT_STREQ(m->mod_status, FAILED);
    fake.commit_answer = 1;
    launch_road(m.get());
    EXPECT_EQ(m->launch_state, 1);
    EXPECT_STREQ(m->mod_status, "");
}

TEST_F(LaunchRoad, LongProviderTextsAreCutAtTheirField) {
    fake.prepare_answers = {7};
    // The text is far longer than either field, and its tail would be read as conversions if it
    // were passed as a format string. The status keeps 255 characters plus the terminator.
    fake.last_error = std::string(2000, 'e') + "%s%n";
    launch_road(m.get());
    EXPECT_EQ(std::strlen(m->mod_status), sizeof m->mod_status - 1);
    EXPECT_EQ(std::strlen(state.prepare_error), sizeof state.prepare_error - 1);
    EXPECT_EQ(std::string(m->mod_status), std::string(255, 'e'));
}

// The count rises only when the key changes: 1 after two calls with equal token text, 2 after
// "plan-2", 3 after the new path. Comparing token pointers instead would prepare again on the
// second call.
TEST_F(LaunchRoad, BackgroundPrepareOncePerProviderPathAndTokenText) {
    launch_background_prepare(m.get(), state);
    launch_background_prepare(m.get(), state);  // fresh token pointer, same text
    EXPECT_EQ(fake.prepare_calls, 1);
    fake.token = "plan-2";
    launch_background_prepare(m.get(), state);
    EXPECT_EQ(fake.prepare_calls, 2);
    std::snprintf(m->media_path, sizeof m->media_path, "%s", "/games/b.sfc");
    launch_background_prepare(m.get(), state);
    EXPECT_EQ(fake.prepare_calls, 3);
    EXPECT_EQ(fake.calls_copy().back(), "prepare:/games/b.sfc");
    EXPECT_EQ(m->launch_state, 0);  // a background prepare never launches
}

// Each row starts from a setup that would prepare and takes away one condition, so a call counted
// here names the missing check.
TEST_F(LaunchRoad, BackgroundPrepareSkips) {
    struct Case {
        const char* what;
        void (*set)(LauncherModel&, FakeModProvider&);
    } cases[] = {
        {"resume mode", [](LauncherModel& mm, FakeModProvider&) { mm.in_game = 1; }},
        {"mods off", [](LauncherModel&, FakeModProvider& f) { f.table.mods_enabled = 0; }},
        {"no commit", [](LauncherModel&, FakeModProvider& f) { f.table.commit = nullptr; }},
        {"no prepare", [](LauncherModel&, FakeModProvider& f) { f.table.prepare = nullptr; }},
        {"no token", [](LauncherModel&, FakeModProvider& f) { f.table.plan_token = nullptr; }},
        {"no launch path", [](LauncherModel& mm, FakeModProvider&) { mm.media_path[0] = 0; }},
        {"no provider", [](LauncherModel& mm, FakeModProvider&) { mm.mod_provider = nullptr; }},
    };
    for (const Case& c : cases) {
        FakeModProvider f;
        f.with_launch_slots();
        std::unique_ptr<LauncherModel> mm(new LauncherModel());
        mm->mod_provider = &f.table;
        std::snprintf(mm->media_path, sizeof mm->media_path, "%s", "/games/a.sfc");
        // Runs after the defaults are in place, so the row's change is not overwritten.
        c.set(*mm, f);
        LaunchPrepareState s;
        launch_background_prepare(mm.get(), s);
        EXPECT_EQ(f.prepare_calls, 0) << c.what;
        EXPECT_FALSE(s.job.active) << c.what;
    }
}

// A failure blocks background retries until the path changes, which keeps a failing provider from
// being called again on each pass. PLAY ignores that block: the count goes from 1 to 2 and the
// launch goes ahead.
TEST_F(LaunchRoad, AFailedPrepareWaitsForANewPathButPlayRetries) {
    fake.prepare_throws = FakeThrow::message;
    launch_background_prepare(m.get(), state);
    EXPECT_TRUE(state.prepare_failed);
    EXPECT_EQ(m->page, 4);
    EXPECT_STREQ(m->mod_status, "fake provider failure");
    fake.token = "plan-9";
    launch_background_prepare(m.get(), state);
    EXPECT_EQ(fake.prepare_calls, 1);  // a new plan alone does not retry
    fake.prepare_throws = FakeThrow::none;
    launch_road(m.get());  // PLAY does
    EXPECT_EQ(fake.prepare_calls, 2);
    EXPECT_EQ(m->launch_state, 1);
    m->launch_state = 0;
    fake.prepare_throws = FakeThrow::integer;
    std::snprintf(m->media_path, sizeof m->media_path, "%s", "/games/c.sfc");
    launch_background_prepare(m.get(), state);
    EXPECT_EQ(fake.prepare_calls, 3);
    std::snprintf(m->media_path, sizeof m->media_path, "%s", "/games/d.sfc");
    launch_background_prepare(m.get(), state);
    EXPECT_EQ(fake.prepare_calls, 4);  // the path changed: tried again
}

// Unlike PLAY, which leaves the start to the end of the frame, the background road starts the
// worker itself. With launch_after_commit false, the poll that ends the job leaves the launch
// state at 0.
TEST_F(LaunchRoad, BackgroundCommitStartsAtOnceAndNeverLaunches) {
    fake.prepare_answers = {0};
    launch_background_prepare(m.get(), state);
    ASSERT_TRUE(state.job.active);
    EXPECT_FALSE(state.job.start_requested);  // already running
    EXPECT_FALSE(state.launch_after_commit);
    EXPECT_FALSE(finish_job());
    EXPECT_EQ(fake.commit_calls, 1);
    EXPECT_EQ(m->launch_state, 0);
    EXPECT_STREQ(m->mod_status, "");
}

TEST_F(LaunchRoad, ACloseDuringTheJobWinsOverTheLaunch) {
    fake.prepare_answers = {0};
    launch_road(m.get());
    ASSERT_TRUE(state.job.active);
    // Set after PLAY armed the job, so a launch and a close are both pending when the commit ends.
    // The poll reports the close and drops the launch, with the job already inactive by then.
    state.close_requested = true;
    EXPECT_TRUE(finish_job());
    EXPECT_EQ(m->launch_state, 0);
    EXPECT_FALSE(state.job.active);
    // And with the platform's quit flag instead of a close request.
    state.close_requested = false;
    // The same state takes a new job once the earlier one is inactive.
    launch_road(m.get());
    ASSERT_TRUE(state.job.active);
    EXPECT_TRUE(finish_job(true));
}

}  // namespace
