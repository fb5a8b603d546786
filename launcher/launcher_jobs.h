// The port's long jobs (disc prepare, rebuild, toolchain install, FMV
// optimise, FMV timing, BIOS prepare) on one detached worker thread.
//
// One process-wide `LauncherJob` record, guarded by one mutex, holds the
// running job. The starter copies the port's callback and every input into
// it; the worker reads only the record, calls the callback and publishes
// `done`; the UI thread's `job_poll` copies progress and applies the
// result. The worker is never waited for: a visit that ends mid-job
// orphans it (`launcher_jobs_orphan`) and its result is dropped, and every
// starter refuses until that worker has ended.
#pragma once

#include <cstdint>

#include "launcher/launcher_model.h"

enum LauncherJobKind : int32_t {
    LAUNCHER_JOB_DISC_PREPARE = 0,
    LAUNCHER_JOB_REBUILD = 1,
    LAUNCHER_JOB_TOOLCHAIN = 2,
    LAUNCHER_JOB_FMV_OPTIMIZE = 3,
    LAUNCHER_JOB_FMV_TIMING = 4,
    LAUNCHER_JOB_BIOS_PREPARE = 5,
};

typedef int (*LauncherJobPathFn)(const char* input, char* result, int result_size, char* message, int message_size,
                                 LauncherJobReport report, LauncherJob* job);
typedef int (*LauncherJobPlainFn)(const char* input, char* result, int result_size, char* message,
                                  int message_size);
typedef int (*LauncherJobToolchainFn)(int mode, const char* zip_path, char* message, int message_size,
                                      LauncherJobReport report, LauncherJob* job);
typedef int (*LauncherJobBiosFn)(const char* bios_path, char* message, int message_size, LauncherJobReport report,
                                 LauncherJob* job);

struct LauncherJob {
    LauncherModel* model;  // null when no model waits for the result
    char input_path[512];
    char result_path[512];
    char message[256];
    char progress_message[256];
    char toolchain_zip[512];
    float progress;  // 0..1, -1 indeterminate
    int32_t kind;    // LauncherJobKind; others run as a disc prepare
    int32_t toolchain_mode;  // 0 from the zip, 1 download, 2 download an update
    int32_t ok;
    int32_t done;
    int32_t progress_updated;
    // Copied in by the starter, so the worker never reads the model.
    int32_t started;
    LauncherJobPathFn path_fn;
    LauncherJobPlainFn plain_fn;
    LauncherJobToolchainFn toolchain_fn;
    LauncherJobBiosFn bios_fn;
};

// Worker side: a progress report (text may be null; a NaN fraction is
// ignored). Null job: nothing.
void job_report_progress(LauncherJob* job, const char* text, float fraction);
void job_thread_main(LauncherJob* job);

void job_start_disc_prepare(LauncherModel* m, const char* path);
void job_start_rebuild(LauncherModel* m);
void launcher_rebuild_request(LauncherModel* m);
void job_start_toolchain(LauncherModel* m);
void launcher_fmv_optimize_request(LauncherModel* m);
void launcher_fmv_optimize_cancel(LauncherModel* m);
void job_start_fmv_optimize(LauncherModel* m);
void launcher_fmv_timing_request(LauncherModel* m);
void launcher_fmv_timing_cancel(LauncherModel* m);
void job_start_fmv_timing(LauncherModel* m);
void job_start_bios_prepare(LauncherModel* m);
bool launcher_toolchain_ready(const LauncherModel* m);
void launcher_toolchain_keep(LauncherModel* m);
void launcher_bios_switch_accept(LauncherModel* m);
void launcher_bios_prompt_accept(LauncherModel* m);
void launcher_setup_generate(LauncherModel* m);
void launcher_generate_sequence(LauncherModel* m);
// Every frame: publishes progress and applies a finished job.
void job_poll(LauncherModel* m);
// Ends the visit's claim on a running job: its result will be dropped.
void launcher_jobs_orphan(LauncherModel* m);
// True while a worker has not ended (for tests and shutdown).
bool launcher_job_busy();
