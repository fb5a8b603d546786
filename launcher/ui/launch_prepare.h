// The mod plan's road to a launch: the commit job that runs the provider's
// commit on a worker thread, and the record of the last prepare that keeps
// an unchanged plan from being prepared twice. The run loop owns one
// LaunchPrepareState for its whole run and publishes it; the sidebar's
// PLAY and the background prepare work on it from the UI thread.
#pragma once

#include <atomic>
#include <string>
#include <thread>

struct LauncherModel;
struct LauncherModProvider;

struct LauncherModCommitJob {
    std::thread thread;
    // Set by the worker as its very last write; the UI thread reads it once
    // a frame and joins before it looks at ok or error.
    std::atomic<bool> done{false};
    bool active = false;           // armed or running
    bool start_requested = false;  // started at the end of this frame
    bool ok = false;
    int (*commit)(void* user, const char* plan) = nullptr;
    const char* (*last_error)(void* user) = nullptr;
    void* user_data = nullptr;
    std::string media_path;
    char error[1024] = {};

    // Creates the worker (the run loop calls it when start_requested is set).
    void start();
};

struct LaunchPrepareState {
    LauncherModCommitJob job;
    const LauncherModProvider* provider = nullptr;
    std::string last_media_path;
    // A copy of the plan token's text: a provider may hand out a fresh
    // pointer for the same plan every call.
    std::string last_plan_token;
    bool prepare_done = false;
    bool launch_after_commit = false;
    bool prepare_failed = false;
    char prepare_error[1024] = {};
    bool close_requested = false;
};

// The state of the running backend_run, or null outside it.
LaunchPrepareState* launch_prepare_state();
void launch_prepare_publish(LaunchPrepareState* state);
bool launch_prepare_job_active();

// The worker's body: commit, then error text, then done.
void commit_job_run(LauncherModCommitJob* job);

// PLAY accepted: commit, prepare or arm the job for the model's launch path.
void launch_road(LauncherModel* m);
// One background prepare attempt (the caller checks the frame's gates:
// no job, no launch, media verified, no back-end job, not a netplay page,
// no active item, no popup).
void launch_background_prepare(LauncherModel* m, LaunchPrepareState& s);
// The run loop's completion poll at the top of a frame. True when the job
// just ended and the launcher should close (a close was requested or
// `quit` is set); otherwise applies the result to the model.
bool commit_job_poll(LauncherModel* m, LaunchPrepareState& s, bool quit);
