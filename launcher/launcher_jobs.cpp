// The job record, its worker and the per-frame poller.
#include <cmath>
#include <cstring>
#include <mutex>

#include <pthread.h>

#include "launcher/launcher_internal.h"
#include "launcher/launcher_jobs.h"
#include "launcher/launcher_media.h"

namespace {

// Runs the port's callbacks on a worker thread and turns their outcomes into model flags and
// texts. A starter checks its conditions, start_job claims s_job and creates the thread,
// job_thread_main calls the callback and sets done, and job_poll later hands copies of the result
// to apply_result. A BIOS swap spans that path: launcher_bios_switch_accept saves the old path,
// and apply_result keeps the swap or undoes it. s_mutex covers the claim, the progress fields and
// done; it is not recursive, so neither a callback nor apply_result may run while it is held.
std::mutex s_mutex;
LauncherJob s_job;

void set_text(char* dst, size_t size, const char* text) { launcher_copy_text(dst, size, text); }
// An empty text falls back just as null does, so a port can leave a text blank to get the default.
const char* text_or(const char* text, const char* fallback) { return text && *text ? text : fallback; }

// The argument is the static s_job, so it stays valid after the starter returns and after the
// model's visit ends.
void* worker_entry(void* arg) {
    job_thread_main(static_cast<LauncherJob*>(arg));
    return nullptr;
}

// Restores the BIOS in use before a pending one was adopted for a job.
void restore_previous_bios(LauncherModel* m) {
    // The flag, not the text, tells whether a backup exists, because the BIOS path in use before
    // the swap may itself have been empty.
    if (!m->bios_previous_saved) return;
    launcher_copy_text(m->settings.bios_path, 512, m->bios_previous);
    m->bios_pending[0] = 0;
    m->bios_previous_saved = 0;
    // The path is put back first, so that both the check and the path files work from the restored
    // BIOS.
    bios_verify(m);
    media_paths_write(m);
}

// Makes an adopted BIOS permanent by forgetting the backup; a later restore_previous_bios then
// does nothing. The path files are rewritten here only if there was a backup.
void drop_previous_bios(LauncherModel* m) {
    if (!m->bios_previous_saved) return;
    m->bios_pending[0] = 0;
    m->bios_previous_saved = 0;
    media_paths_write(m);
}

// Reopens the wizard at step 1 after a job when the user came from it or the port requires
// generation. return_to_setup is used up here, so it affects one job outcome.
void setup_tail(LauncherModel* m) {
    if (m->return_to_setup || (m->descriptor && m->descriptor->generate_required)) {
        m->setup_wizard = 1;
        m->toolchain_step = 1;
    }
    m->return_to_setup = 0;
}

// The common start: false (nothing changed) while another worker has not
// ended. `fill` sets the kind's callback and inputs under the mutex.
template <typename Fill>
bool start_job(LauncherModel* m, int kind, const char* input, const char* title, const char* text, Fill fill) {
    {
        // The test and the claim share one lock, so the record cannot change state between them.
        std::lock_guard<std::mutex> lock(s_mutex);
        // Looks at the record rather than the model's job_running: an orphaned worker still writes
        // to s_job after its model has let go, and clearing the record under it would corrupt the
        // run. A finished worker's record may be reused.
        if (s_job.started && !s_job.done) return false;
        std::memset(&s_job, 0, sizeof s_job);
        s_job.model = m;
        s_job.kind = kind;
        // Zero from the memset would mean 0 percent. With -1, a first report that has text but a
        // NaN fraction leaves the bar indeterminate, because job_poll copies only fractions of 0
        // or more.
        s_job.progress = -1.0f;
        s_job.started = 1;
        set_text(s_job.input_path, sizeof s_job.input_path, input);
        // Runs before the thread exists and before start_job returns, so a fill may capture
        // pointers into the model as long as it copies what they point to.
        fill(s_job);
    }
    m->job_running = 1;
    m->job_spinner = 0.0f;
    m->job_progress = -1.0f;
    m->job_display_progress = -1.0f;
    m->status_line[0] = 0;
    // A null title leaves the old one standing, so starters that pass null clear job_title
    // themselves where a stale title would show.
    if (title) set_text(m->job_title, sizeof m->job_title, title);
    set_text(m->job_message, sizeof m->job_message, text);
    pthread_attr_t attr;
    pthread_t thread;
    bool made = pthread_attr_init(&attr) == 0;
    if (made) {
        // Nobody joins the worker, so it is created detached and its resources are released when
        // it ends.
        pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
        made = pthread_create(&thread, &attr, worker_entry, &s_job) == 0;
        pthread_attr_destroy(&attr);
    }
    if (!made) {
        {
            std::lock_guard<std::mutex> lock(s_mutex);
            // Gives the claim back. With started left at 1 and no worker to set done, later starts
            // would be refused and launcher_job_busy would stay true.
            s_job.started = 0;
            s_job.model = nullptr;
        }
        m->job_running = 0;
        m->job_message[0] = 0;
        set_text(m->status_line, sizeof m->status_line, "Failed to start prepare thread.");
        return false;
    }
    return true;
}

// The restart wording takes precedence over the port's own text; the port's text is used only
// without a restart, and the built-in one when that is null or empty.
const char* kind_done_text(const LauncherDescriptor* d, int kind, bool restart) {
    if (kind == LAUNCHER_JOB_FMV_OPTIMIZE)
        return restart ? "FMV optimize complete \u2014 restarting\u2026"
                       : text_or(d ? d->fmv_optimize_done_text : nullptr, "FMV optimize complete.");
    if (kind == LAUNCHER_JOB_FMV_TIMING)
        return restart ? "FMV timing applied \u2014 restarting\u2026"
                       : text_or(d ? d->fmv_timing_done_text : nullptr, "FMV timing applied.");
    return restart ? "Build complete \u2014 restarting\u2026" : text_or(d ? d->rebuild_done_text : nullptr, "Build complete.");
}

const char* kind_fail_text(int kind) {
    if (kind == LAUNCHER_JOB_FMV_OPTIMIZE) return "FMV optimize failed.";
    if (kind == LAUNCHER_JOB_FMV_TIMING) return "FMV timing apply failed.";
    return "Rebuild failed.";
}

// The input is the model's current media_path, copied into the record by start_job, so a later
// change of selection does not reach the running job.
bool path_job_start(LauncherModel* m, int kind, LauncherJobPathFn fn, const char* title, const char* text) {
    return start_job(m, kind, m->media_path, title, text, [fn](LauncherJob& j) { j.path_fn = fn; });
}

// Runs on the polling thread with s_mutex released and job_running already 0, which lets the disc
// branch start a follow-up job from here.
void apply_result(LauncherModel* m, int kind, bool ok, const char* result, const char* message) {
    const LauncherDescriptor* d = m->descriptor;
    const LauncherDescriptor* g = launcher_setup_group(m);
    switch (kind) {
    case LAUNCHER_JOB_REBUILD:
    case LAUNCHER_JOB_FMV_OPTIMIZE:
    case LAUNCHER_JOB_FMV_TIMING:
        // Success needs a result path too: a callback that returns nonzero but leaves the path
        // empty is treated as a failure.
        if (ok && result[0]) {
            // Stored before the path files are written, since media_paths_write also writes beside
            // the last rebuilt program.
            set_text(m->job_result_path, sizeof m->job_result_path, result);
            drop_previous_bios(m);
            m->return_to_setup = 0;
            // Needed although drop_previous_bios also writes the files, because that call returns
            // early when no BIOS backup exists.
            media_paths_write(m);
            m->setup_done = 1;
            const bool restart = d && d->restart_after_rebuild;
            set_text(m->job_message, sizeof m->job_message, kind_done_text(d, kind, false));
            m->status_line[0] = 0;
            if (restart) {
                set_text(m->job_message, sizeof m->job_message, kind_done_text(d, kind, true));
                m->launch_state = 3;
            }
            return;
        }
        // A failed build also takes back a BIOS adopted for it, so the settings return to the BIOS
        // used before.
        restore_previous_bios(m);
        m->job_message[0] = 0;
        set_text(m->status_line, sizeof m->status_line, text_or(message, kind_fail_text(kind)));
        setup_tail(m);
        return;
    case LAUNCHER_JOB_TOOLCHAIN:
        m->job_title[0] = 0;
        if (ok) {
            m->status_line[0] = 0;
            set_text(m->job_message, sizeof m->job_message, "Build tools ready \u2014 continue with BIOS and disc.");
            // The install settles any update question: with the update and kept flags cleared,
            // job_start_toolchain no longer sees a pending update. A failure leaves these flags as
            // they were.
            m->toolchain_present = 1;
            m->toolchain_update_available = 0;
            m->toolchain_kept = 0;
            m->toolchain_step = 1;
        } else {
            m->job_message[0] = 0;
            set_text(m->status_line, sizeof m->status_line, text_or(message, "Toolchain install failed."));
        }
        return;
    case LAUNCHER_JOB_BIOS_PREPARE:
        m->job_title[0] = 0;
        if (ok) {
            // The swap is made final before bios_verify, so the check describes the BIOS that
            // stays in the settings.
            drop_previous_bios(m);
            bios_verify(m);
            m->status_line[0] = 0;
            set_text(m->job_message, sizeof m->job_message,
                     text_or(g ? g->bios_prepare_done_text : nullptr, "BIOS ready."));
        } else {
            restore_previous_bios(m);
            m->job_message[0] = 0;
            set_text(m->status_line, sizeof m->status_line, text_or(message, "BIOS prepare failed."));
        }
        setup_tail(m);
        return;
    default:
        if (ok && result[0]) {
            // Makes the prepared image the selected media, which is where a chained rebuild takes
            // its input from.
            rom_select(m, result);
            m->status_line[0] = 0;
            // When a rebuild follows, the BIOS backup and return_to_setup are left untouched, so
            // the rebuild's own outcome decides whether the swap is kept and whether the wizard
            // reopens.
            if (g && g->rebuild_after_prepare && g->rebuild) {
                job_start_rebuild(m);
                return;
            }
            drop_previous_bios(m);
            m->return_to_setup = 0;
            m->setup_done = 1;
            set_text(m->job_message, sizeof m->job_message,
                     text_or(g ? g->disc_prepare_done_text : nullptr, "Disc ready."));
            return;
        }
        restore_previous_bios(m);
        m->job_message[0] = 0;
        set_text(m->status_line, sizeof m->status_line, text_or(message, "Disc prepare failed."));
        setup_tail(m);
        return;
    }
}

}  // namespace

// Called by the port's callback on the worker thread. Reports that arrive between two polls
// overwrite each other, so the UI sees the latest state and not each step.
void job_report_progress(LauncherJob* job, const char* text, float fraction) {
    if (!job) return;
    std::lock_guard<std::mutex> lock(s_mutex);
    // NaN keeps the last fraction, which lets a callback change the text alone; likewise, null or
    // empty text keeps the last message.
    if (!std::isnan(fraction)) job->progress = fraction;
    if (text && *text) launcher_copy_field(job->progress_message, sizeof job->progress_message, text, 255);
    job->progress_updated = 1;
}

// Calls the one callback that matches the kind and publishes its outcome. A missing callback
// becomes an ordinary failure with its own message, so the UI still gets an end to the job.
void job_thread_main(LauncherJob* job) {
    if (!job) return;
    job->result_path[0] = 0;
    job->message[0] = 0;
    job->ok = 0;
    static const char* const k_missing[] = {"No prepare callback.",      "No rebuild callback.",
                                            "No toolchain ensure callback.", "No PGO optimize callback.",
                                            "No FMV timing optimize callback.", "No BIOS prepare callback."};
    int kind = job->kind;
    // Keeps the index into k_missing within its six entries; job_poll applies the same mapping, so
    // both sides treat an unknown kind as a disc prepare.
    if (kind < 0 || kind > 5) kind = 0;
    bool called = true;
    int r = 0;
    char* res = job->result_path;
    char* msg = job->message;
    // The callbacks run without the mutex: they call job_report_progress, which takes it, and
    // job_poll must be able to read progress meanwhile.
    switch (kind) {
    case LAUNCHER_JOB_TOOLCHAIN:
        if (job->toolchain_fn)
            r = job->toolchain_fn(job->toolchain_mode, job->toolchain_zip[0] ? job->toolchain_zip : nullptr, msg, 256,
                                  job_report_progress, job);
        else
            called = false;
        break;
    case LAUNCHER_JOB_BIOS_PREPARE:
        if (job->bios_fn)
            r = job->bios_fn(job->input_path, msg, 256, job_report_progress, job);
        else
            called = false;
        break;
    default:
        // The callback with progress reporting wins when both are set; the plain one is a fallback
        // and shows just the spinner and the busy text.
        if (job->path_fn)
            r = job->path_fn(job->input_path, res, 512, msg, 256, job_report_progress, job);
        else if (job->plain_fn)
            r = job->plain_fn(job->input_path, res, 512, msg, 256);
        else
            called = false;
        break;
    }
    // Terminates both buffers in case a callback filled them to the last byte, since they are read
    // as strings afterwards.
    res[511] = 0;
    msg[255] = 0;
    if (!called) set_text(msg, 256, k_missing[kind]);
    const int ok = called && r != 0 ? 1 : 0;
    // These two callbacks get no result buffer, so a marker is stored; apply_result judges both
    // kinds by ok alone.
    if (ok && (kind == LAUNCHER_JOB_TOOLCHAIN || kind == LAUNCHER_JOB_BIOS_PREPARE)) set_text(res, 512, "ok");
    // The result and message were written unlocked, which works because job_poll reads them only
    // after seeing done under this same mutex.
    std::lock_guard<std::mutex> lock(s_mutex);
    job->ok = ok;
    job->done = 1;
}

void job_start_disc_prepare(LauncherModel* m, const char* path) {
    const LauncherDescriptor* g = launcher_setup_group(m);
    if (!m || m->job_running || !g || (!g->disc_prepare_progress && !g->disc_prepare) || !path || !*path) return;
    // Refuses a path that would not fit instead of cutting it, since a cut path would name another
    // file: 511 characters pass, 512 do not.
    if (std::strlen(path) > 511) return;
    char input[512];
    // The caller's path may point into the model, which rom_select is about to change, so the job
    // works from a local copy.
    set_text(input, sizeof input, path);
    if (!m->media_path[0] || std::strcmp(m->media_path, input) != 0) rom_select(m, input);
    media_paths_write(m);
    auto pfn = g->disc_prepare_progress;
    auto plain = g->disc_prepare;
    m->job_title[0] = 0;
    start_job(m, LAUNCHER_JOB_DISC_PREPARE, input, nullptr,
              text_or(g->disc_prepare_busy_text, "Preparing disc image\u2026"), [pfn, plain](LauncherJob& j) {
                  j.path_fn = pfn;
                  j.plain_fn = plain;
              });
}

// Makes no check of job_running or of the callback. With a null rebuild callback the worker still
// starts and ends with the missing-callback message.
void job_start_rebuild(LauncherModel* m) {
    const LauncherDescriptor* g = launcher_setup_group(m);
    if (!m) return;
    path_job_start(m, LAUNCHER_JOB_REBUILD, g ? g->rebuild : nullptr, nullptr,
                   text_or(g ? g->rebuild_busy_text : nullptr, "Building game\u2026"));
}

void launcher_rebuild_request(LauncherModel* m) {
    const LauncherDescriptor* g = launcher_setup_group(m);
    if (!m || m->job_running || !g || !g->rebuild) return;
    if (m->media_path[0]) {
        m->job_title[0] = 0;
        job_start_rebuild(m);
    } else {
        set_text(m->status_line, sizeof m->status_line, "Select a ROM before rebuilding.");
    }
}

// Only opens the confirmation; the job starts when job_start_fmv_optimize is called, which checks
// the conditions again.
void launcher_fmv_optimize_request(LauncherModel* m) {
    const LauncherDescriptor* g = launcher_setup_group(m);
    if (m && !m->job_running && g && g->fmv_optimize) m->fmv_optimize_confirm = 1;
}
void launcher_fmv_optimize_cancel(LauncherModel* m) {
    if (m) m->fmv_optimize_confirm = 0;
}
void launcher_fmv_timing_request(LauncherModel* m) {
    const LauncherDescriptor* g = launcher_setup_group(m);
    if (m && !m->job_running && g && g->fmv_timing) m->fmv_timing_confirm = 1;
}
void launcher_fmv_timing_cancel(LauncherModel* m) {
    if (m) m->fmv_timing_confirm = 0;
}

namespace {

// The two FMV jobs differ only in their callback and texts.
void start_fmv(LauncherModel* m, bool timing) {
    const LauncherDescriptor* g = launcher_setup_group(m);
    // A non-null fn implies a non-null g, so the texts below can be read from g without another
    // test.
    const LauncherJobPathFn fn = g ? (timing ? g->fmv_timing : g->fmv_optimize) : nullptr;
    if (!m || m->job_running || !fn) return;
    (timing ? m->fmv_timing_confirm : m->fmv_optimize_confirm) = 0;
    // Tested after the confirmation is closed, so the message does not appear behind an open
    // dialog.
    if (!m->media_path[0]) {
        set_text(m->status_line, sizeof m->status_line,
                 timing ? "Select a disc image before applying FMV timing."
                        : "Select a disc image before optimizing FMV.");
        return;
    }
    if (timing)
        path_job_start(m, LAUNCHER_JOB_FMV_TIMING, fn, "Apply FMV Timing Opt",
                       text_or(g->fmv_timing_busy_text, "Regenerating sources and rebuilding\u2026"));
    else
        path_job_start(m, LAUNCHER_JOB_FMV_OPTIMIZE, fn, "Optimize FMV Playback",
                       text_or(g->fmv_optimize_busy_text,
                               "Optimizing FMV (instrument \u2192 train \u2192 rebuild)\u2026"));
}

}  // namespace

void job_start_fmv_optimize(LauncherModel* m) { start_fmv(m, false); }

void job_start_fmv_timing(LauncherModel* m) { start_fmv(m, true); }

void job_start_bios_prepare(LauncherModel* m) {
    const LauncherDescriptor* g = launcher_setup_group(m);
    // The input is the BIOS path in the live settings, so after a switch this prepares the newly
    // adopted BIOS, not the backed-up one.
    if (!m || m->job_running || !g || !g->bios_prepare || !m->settings.bios_path[0]) return;
    auto fn = g->bios_prepare;
    start_job(m, LAUNCHER_JOB_BIOS_PREPARE, m->settings.bios_path, text_or(g->bios_prepare_title, "Prepare this BIOS"),
              text_or(g->bios_prepare_busy_text, "Compiling your BIOS for this build\u2026"),
              [fn](LauncherJob& j) { j.bios_fn = fn; });
}

// Settles without a job when a usable toolchain exists and no update is pending. Otherwise it
// picks the source: automatic download first, then the chosen zip, and a message when there is
// neither.
void job_start_toolchain(LauncherModel* m) {
    if (!m || m->job_running) return;
    const LauncherDescriptor* g = launcher_setup_group(m);
    if (!g || !g->toolchain_required) {
        m->toolchain_present = 1;
        m->toolchain_step = 1;
        return;
    }
    // An update the user chose to keep out does not count as pending.
    const bool pending = m->toolchain_update_available && !m->toolchain_kept;
    auto settle = [m] {
        set_text(m->job_message, sizeof m->job_message, "Using existing portable toolchain.");
        m->status_line[0] = 0;
        m->toolchain_present = 1;
        m->toolchain_step = 1;
    };
    if (!pending && m->toolchain_present) return settle();
    // The model's flag may be behind, so the port is asked before anything is installed.
    if (!m->toolchain_present && g->toolchain_present && g->toolchain_present() && !pending) return settle();
    if (!g->toolchain_install) {
        set_text(m->status_line, sizeof m->status_line, "Toolchain install is not available in this build.");
        return;
    }
    int mode;
    const char* text;
    if (m->toolchain_auto_download) {
        // Example: with automatic download on and an update pending the mode is 2; with nothing
        // installed and no update it is 1. A chosen zip is ignored in both cases.
        mode = pending ? 2 : 1;
        text = pending ? "Downloading toolchain update\u2026" : "Downloading portable cmake/clang\u2026";
    } else if (m->toolchain_zip[0]) {
        mode = 0;
        text = "Installing toolchain from zip\u2026";
    } else {
        set_text(m->status_line, sizeof m->status_line,
                 "Select a cmake-clang-v1 toolchain zip, or enable automatic download.");
        return;
    }
    auto fn = g->toolchain_install;
    // Stays empty for downloads, and job_thread_main turns an empty zip path into null for the
    // callback.
    const char* zip = mode == 0 ? m->toolchain_zip : "";
    start_job(m, LAUNCHER_JOB_TOOLCHAIN, "", pending ? "Updating build tools\u2026" : "Installing build tools\u2026",
              text, [fn, mode, zip](LauncherJob& j) {
                  j.toolchain_fn = fn;
                  j.toolchain_mode = mode;
                  set_text(j.toolchain_zip, sizeof j.toolchain_zip, zip);
              });
}

// True means the toolchain step can go ahead, not that the tools are installed: a missing
// toolchain counts as ready when automatic download is on or a zip is chosen. A port without a
// toolchain requirement, or a null model, is ready too.
bool launcher_toolchain_ready(const LauncherModel* m) {
    const LauncherDescriptor* g = launcher_setup_group(m);
    if (!m || !g || !g->toolchain_required) return true;
    if (m->job_running) return false;
    if (m->toolchain_present && !(m->toolchain_update_available && !m->toolchain_kept)) return true;
    return m->toolchain_auto_download || m->toolchain_zip[0];
}

void launcher_toolchain_keep(LauncherModel* m) {
    const LauncherDescriptor* g = launcher_setup_group(m);
    if (!m || !g || !g->toolchain_required || !m->toolchain_present || !m->toolchain_update_available) return;
    // Setting this stops the update from counting as pending, so the present toolchain satisfies
    // both launcher_toolchain_ready and job_start_toolchain.
    m->toolchain_kept = 1;
    m->toolchain_step = 1;
    set_text(m->job_message, sizeof m->job_message, "Keeping current toolchain \u2014 continue with BIOS and disc.");
    m->status_line[0] = 0;
}

// Starts the first step that applies: BIOS prepare, then the toolchain check, then disc prepare,
// and otherwise goes back to the wizard. Callers test job_running first, because the wizard and
// prompts are closed here before a starter could refuse.
void launcher_generate_sequence(LauncherModel* m) {
    if (!m) return;
    const LauncherDescriptor* g = launcher_setup_group(m);
    m->setup_wizard = 0;
    m->bios_switch_open = 0;
    m->bios_prompt_open = 0;
    // BIOS prepare ends the sequence here; its completion goes through setup_tail and does not
    // continue with the disc.
    if (g && g->bios_prepare && m->settings.bios_path[0]) {
        job_start_bios_prepare(m);
        return;
    }
    // Read before the branches below clear return_to_setup.
    const bool forced = m->return_to_setup || (m->descriptor && m->descriptor->generate_required);
    if (g && g->toolchain_required) {
        // The port's answer can raise the flag but does not lower it, so a toolchain the model
        // already counts as present stays so.
        if (g->toolchain_present && g->toolchain_present()) m->toolchain_present = 1;
        if (!m->toolchain_present) {
            if (forced) {
                m->setup_wizard = 1;
                m->toolchain_step = 0;
                m->return_to_setup = 0;
            } else if (!m->setup_wizard) {
                restore_previous_bios(m);
            }
            return;
        }
    }
    if (m->media_selected && m->media_path[0] && g && (g->disc_prepare_progress || g->disc_prepare)) {
        media_paths_write(m);
        char path[512];
        set_text(path, sizeof path, m->media_path);
        job_start_disc_prepare(m, path);
        return;
    }
    // No job was started, so nothing would later settle an adopted BIOS; the swap is undone here.
    restore_previous_bios(m);
    if (forced) {
        m->setup_wizard = 1;
        m->toolchain_step = 1;
        m->return_to_setup = 0;
    } else if (!m->setup_wizard) {
        m->setup_wizard = 1;
        m->toolchain_step = 1;
    }
}

void launcher_bios_switch_accept(LauncherModel* m) {
    if (!m || m->job_running) return;
    m->bios_switch_open = 0;
    // The old path must be saved before the next line overwrites it; bios_previous_saved then lets
    // restore_previous_bios bring it back.
    launcher_copy_text(m->bios_previous, sizeof m->bios_previous, m->settings.bios_path);
    launcher_copy_text(m->settings.bios_path, 512, m->bios_pending);
    m->bios_previous_saved = 1;
    bios_verify(m);
    // Without the build set-up no job follows that could confirm the new BIOS, so the swap is
    // reversed at once.
    if (!m->descriptor || !m->descriptor->toolchain_setup) {
        restore_previous_bios(m);
        m->return_to_setup = 0;
        return;
    }
    launcher_generate_sequence(m);
}

// Unlike the switch prompt, this adopts no new path; it goes on with the BIOS already in the
// settings.
void launcher_bios_prompt_accept(LauncherModel* m) {
    if (!m || m->job_running) return;
    m->bios_prompt_open = 0;
    if (!m->descriptor || !m->descriptor->toolchain_setup) {
        restore_previous_bios(m);
        m->return_to_setup = 0;
        return;
    }
    launcher_generate_sequence(m);
}

void launcher_setup_generate(LauncherModel* m) {
    // launcher_generate_blocker returns a text when something stands in the way, so non-null means
    // stop.
    if (!m || m->job_running || !launcher_setup_bios_needs_prepare(m) || launcher_generate_blocker(m)) return;
    // Remembered now because launcher_generate_sequence closes the wizard; setup_tail uses the
    // flag to reopen it after a failure.
    if (m->setup_wizard) m->return_to_setup = 1;
    launcher_generate_sequence(m);
}

void job_poll(LauncherModel* m) {
    if (!m || !m->job_running) return;
    m->job_spinner += 0.02f;
    // At 0.02 a poll the spinner wraps after about 50 polls, so its speed follows the frame rate.
    if (m->job_spinner > 1.0f) m->job_spinner = 0.0f;
    int kind, ok;
    char result[512], message[256];
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        if (s_job.model != m) return;
        if (s_job.progress_updated) {
            // A negative fraction leaves the shown progress alone: after a report of 0.4, one of
            // -1 keeps the bar at 0.4 while its text is still taken.
            if (s_job.progress >= 0.0f) {
                m->job_progress = s_job.progress;
                m->job_display_progress = s_job.progress;
            }
            if (s_job.progress_message[0]) set_text(m->job_message, sizeof m->job_message, s_job.progress_message);
            s_job.progress_updated = 0;
        }
        if (!s_job.done) return;
        kind = s_job.kind;
        ok = s_job.ok;
        // Copied out so that apply_result can run after the lock is released; it may start a
        // rebuild, and start_job locks the same mutex.
        set_text(result, sizeof result, s_job.result_path);
        set_text(message, sizeof message, s_job.message);
        s_job.model = nullptr;
    }
    if (kind < 0 || kind > 5) kind = 0;
    // Must come before apply_result: a chained rebuild sets job_running to 1 again, and clearing
    // it afterwards would stop that job from being polled.
    m->job_running = 0;
    m->job_progress = -1.0f;
    m->job_display_progress = -1.0f;
    apply_result(m, kind, ok != 0, result, message);
}

// Drops the claim without stopping the worker. The record stays busy until the worker sets done,
// so a new visit cannot start a job before then.
void launcher_jobs_orphan(LauncherModel* m) {
    if (!m) return;
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        // Compared first, so that ending one model's visit does not drop a job that belongs to
        // another.
        if (s_job.model == m) s_job.model = nullptr;
    }
    m->job_running = 0;
}

bool launcher_job_busy() {
    std::lock_guard<std::mutex> lock(s_mutex);
    return s_job.started && !s_job.done;
}
