// PLAY's launch road, the background prepare and the mod commit job.
#include "launcher/ui/launch_prepare.h"

#include <cstdio>
#include <cstring>
#include <exception>

#include "launcher/launcher_internal.h"
#include "launcher/launcher_mod_provider.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_ops.h"

namespace {

// Decides how a launch gets past the mod provider: at once, through a commit on the calling
// thread, or through a commit on a worker. PLAY and the background prepare share one
// LaunchPrepareState, which records the last prepare and holds the single job. arm fills the job,
// start creates the worker, commit_job_run does the work and raises done, and commit_job_poll
// joins it and applies the result. commit_job_run itself writes only to the job, never to the
// model.
constexpr const char* FAILED = "The mod operation failed.";
constexpr int PAGE_MODS = 4;

LaunchPrepareState* g_state = nullptr;

// Provider texts are copied as data, cut at the field.
void put(char* out, size_t size, const char* text) { launcher_copy_text(out, size, text ? text : ""); }

const char* provider_error(const char* (*last_error)(void*), void* user) {
    const char* e = last_error ? last_error(user) : nullptr;
    return e && *e ? e : FAILED;
}

// A failed prepare or synchronous commit: the text goes to the status line
// and the user to the Mods page.
void report(LauncherModel* m, LaunchPrepareState* s) {
    const char* text = s && s->prepare_error[0] ? s->prepare_error : (s ? s->job.error : FAILED);
    put(m->mod_status, sizeof m->mod_status, text && *text ? text : FAILED);
    launcher_set_page(m, PAGE_MODS);
}

void launch_now(LauncherModel* m) {
    m->mod_status[0] = 0;
    m->launch_state = 1;
}

// Only fills the job; no thread exists until start(). done has to be cleared, or commit_job_poll
// would take the previous job's flag as the end of this one. A relaxed store is enough because
// creating the thread orders it before the worker.
void arm(LaunchPrepareState& s, const LauncherModProvider* p, const char* path) {
    LauncherModCommitJob& j = s.job;
    j.media_path = path ? path : "";
    j.commit = p->commit;
    j.last_error = p->last_error;
    j.user_data = p->user;
    j.error[0] = 0;
    j.ok = false;
    j.done.store(false, std::memory_order_relaxed);
    j.active = true;
    j.start_requested = true;
}

// Runs prepare for `path` and records it; answers its result, or -1 after
// an exception (with prepare_failed and prepare_error set).
int record_and_prepare(LaunchPrepareState& s, const LauncherModProvider* p, const char* path) {
    try {
        const char* token = p->plan_token(p->user);
        // The record is written before prepare is called, so a prepare that throws still counts as
        // done for this path and the background prepare does not repeat it every frame.
        s.provider = p;
        s.last_media_path = path;
        s.last_plan_token = token ? token : "";
        s.prepare_done = true;
        s.prepare_failed = false;
        s.prepare_error[0] = 0;
        return p->prepare(p->user, path);
    } catch (const std::exception& e) {
        s.prepare_failed = true;
        put(s.prepare_error, sizeof s.prepare_error, e.what() && *e.what() ? e.what() : FAILED);
    } catch (...) {
        s.prepare_failed = true;
        put(s.prepare_error, sizeof s.prepare_error, "The mod preparation callback raised an exception.");
    }
    return -1;
}

}  // namespace

LaunchPrepareState* launch_prepare_state() { return g_state; }
void launch_prepare_publish(LaunchPrepareState* state) { g_state = state; }
bool launch_prepare_job_active() { return g_state && g_state->job.active; }

// A nonzero commit result is success. last_error is called inside the try too, so a throw from it
// also ends as a failed job. The release store of done pairs with the poll's acquire and makes ok
// and error visible to the UI thread.
void commit_job_run(LauncherModCommitJob* job) {
    try {
        job->ok = job->commit && job->commit(job->user_data, job->media_path.c_str()) != 0;
        if (!job->ok) put(job->error, sizeof job->error, provider_error(job->last_error, job->user_data));
    } catch (const std::exception& e) {
        job->ok = false;
        put(job->error, sizeof job->error, e.what() && *e.what() ? e.what() : FAILED);
    } catch (...) {
        job->ok = false;
        put(job->error, sizeof job->error, "The mod operation raised an exception.");
    }
    job->done.store(true, std::memory_order_release);
}

void LauncherModCommitJob::start() {
    start_requested = false;
    try {
        thread = std::thread(commit_job_run, this);
    } catch (const std::exception& e) {
        // std::thread throws when the system cannot create a thread. done is then set by hand, so
        // the poll ends the job as an ordinary failure instead of waiting for a worker that never
        // ran.
        put(error, sizeof error, e.what() && *e.what() ? e.what() : FAILED);
        ok = false;
        done.store(true, std::memory_order_release);
    }
}

// Without a provider commit this launches at once; in game or with mods off it commits on this
// thread. Otherwise prepare decides: 1 launches now, 0 arms a commit job that the run loop starts,
// and any other answer is an error shown on the Mods page.
void launch_road(LauncherModel* m) {
    if (!m) return;
    const LauncherModProvider* p = m->mod_provider;
    const char* path = launcher_launch_path(m);
    LaunchPrepareState* s = g_state;
    if (!s) {
        // Drawn outside the run loop: commit right here.
        if (p && p->commit) {
            int ok = 0;
            try {
                ok = p->commit(p->user, path);
            } catch (...) {
                ok = 0;
            }
            if (!ok) {
                put(m->mod_status, sizeof m->mod_status, provider_error(p->last_error, p->user));
                return;
            }
        }
        launch_now(m);
        return;
    }
    // A second PLAY during a job is ignored, as arming again would overwrite fields the worker is
    // reading.
    if (s->job.active) return;
    // An explicit PLAY forgets an earlier failure, which the background prepare would not retry
    // for the same media.
    s->prepare_failed = false;
    s->prepare_error[0] = 0;
    if (!p || !p->commit) {
        launch_now(m);
        return;
    }
    if (m->in_game || p->mods_enabled == 0) {
        int ok = 0;
        try {
            ok = p->commit(p->user, path ? path : "");
        } catch (const std::exception& e) {
            put(s->prepare_error, sizeof s->prepare_error, e.what() && *e.what() ? e.what() : FAILED);
        } catch (...) {
            put(s->prepare_error, sizeof s->prepare_error, "The mod operation raised an exception.");
        }
        if (ok) {
            launch_now(m);
            return;
        }
        if (!s->prepare_error[0]) put(s->prepare_error, sizeof s->prepare_error, provider_error(p->last_error, p->user));
        report(m, s);
        return;
    }
    if (!p->prepare || !p->plan_token) {
        s->launch_after_commit = true;
        arm(*s, p, path);
        return;
    }
    const int r = record_and_prepare(*s, p, path);
    if (r == 1) {
        launch_now(m);
    } else if (r == 0) {
        s->launch_after_commit = true;
        arm(*s, p, path);
    } else {
        if (!s->prepare_failed) put(s->prepare_error, sizeof s->prepare_error, provider_error(p->last_error, p->user));
        report(m, s);
    }
}

void launch_background_prepare(LauncherModel* m, LaunchPrepareState& s) {
    if (!m || m->in_game || s.job.active) return;
    const LauncherModProvider* p = m->mod_provider;
    if (!p || !p->mods_enabled || !p->commit || !p->prepare || !p->plan_token) return;
    const char* path = launcher_launch_path(m);
    if (!path || !*path) return;
    const bool same = s.prepare_done && s.provider == p && s.last_media_path == path;
    if (same && s.prepare_failed) return;  // not retried until the media changes
    std::string token;
    try {
        const char* t = p->plan_token(p->user);
        token = t ? t : "";
    } catch (const std::exception& e) {
        // Provider and path are recorded although prepare never ran, so the next frame stops at
        // the prepare_failed test instead of raising the same error again.
        s.prepare_failed = true;
        s.prepare_done = true;
        s.provider = p;
        s.last_media_path = path;
        put(s.prepare_error, sizeof s.prepare_error, e.what() && *e.what() ? e.what() : FAILED);
        report(m, &s);
        return;
    } catch (...) {
        s.prepare_failed = true;
        s.prepare_done = true;
        s.provider = p;
        s.last_media_path = path;
        put(s.prepare_error, sizeof s.prepare_error, "The mod preparation callback raised an exception.");
        report(m, &s);
        return;
    }
    // Once a path is prepared with token A, later frames return here while the token stays A; when
    // it becomes B, the same path is prepared again.
    if (same && token == s.last_plan_token) return;
    const int r = record_and_prepare(s, p, path);
    if (r == 1) {
        m->mod_status[0] = 0;
    } else if (r == 0) {
        s.launch_after_commit = false;
        arm(s, p, path);
        s.job.start();
    } else {
        if (!s.prepare_failed) put(s.prepare_error, sizeof s.prepare_error, provider_error(p->last_error, p->user));
        report(m, &s);
    }
}

bool commit_job_poll(LauncherModel* m, LaunchPrepareState& s, bool quit) {
    LauncherModCommitJob& j = s.job;
    if (!j.active || !j.done.load(std::memory_order_acquire)) return false;
    // The worker may still be returning after it raised done. Joining also frees thread for the
    // next job, since assigning to a joinable std::thread ends the process.
    if (j.thread.joinable()) j.thread.join();
    j.active = false;
    // Closing drops the result, good or bad: neither the status line nor launch_state is touched.
    if (s.close_requested || quit) return true;
    if (j.ok) {
        m->mod_status[0] = 0;
        if (s.launch_after_commit) m->launch_state = 1;
    } else {
        put(m->mod_status, sizeof m->mod_status, j.error[0] ? j.error : FAILED);
        launcher_set_page(m, PAGE_MODS);
    }
    return false;
}
