// The host shell's diagnostics: a printf-style log that also keeps the last
// 160 messages as breadcrumbs, and the crash report built from them, the
// build, the operating system, SDL and the loaded modules.
//
// Any thread may log. The breadcrumb ring, its index, the time base and the
// fatal text are guarded by one mutex; everything else here takes no lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

constexpr uint32_t HOST_LOG_RING_SIZE = 160;
constexpr size_t HOST_LOG_MESSAGE_SIZE = 192;  // bytes with the NUL; longer messages are cut

// Formats one message (cut to 191 characters), stores it as a breadcrumb
// stamped with the milliseconds since the first message ever logged, and
// prints "[host +S.mmms] message" on standard error.
void host_log(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Stores the game name and version shown in the report (each cut to 63
// characters; a null one keeps the stored value) and logs them.
void host_report(const char* game, const char* version);
// Records the text of a fatal failure (cut to 511 characters; null is
// recorded as "(null)") and logs it. Does not end the process.
void host_fatal(const char* text);
// The program's fatal-error exit, which the crash drill's "die" mode takes;
// the frontend installs its own. Unset (or null): prints "fatal: <message>"
// on standard error and exits with status 1.
void host_set_fatal_exit_hook(void (*exit_fn)(const char* message));
bool host_report_has_fatal();
// Directory that receives copied reports (cut to 511 characters); null or
// empty keeps the current one (default ".").
void host_report_set_dir(const char* dir);

// Writes the report's members (build, os, sdl, modules, breadcrumbs and, once
// a fatal text was recorded, fatal) one per line, each line indented by two
// spaces and ending with a comma. The caller writes the object's braces.
void host_report_write(FILE* out);
// Writes the members of the debug probes, which exist only disabled.
void host_report_write_probes(FILE* out);
// Copies an existing report file into the report directory as
// "crash_report_<UTC stamp>.json" ("_<n>" added when that name is taken; an
// earlier report is never replaced). The copy is complete under its final
// name or absent: it is written to a "crash_report_*.tmp" file first, and
// such files left by a copy that was killed are removed by the next copy.
// Returns the destination path, valid until the next call, or null when
// the copy could not be made.
const char* host_report_copy(const char* report_path);

// Crash drill: while ORVIK_CRASH_TEST is set and non-empty, the 120th and
// every later call ends the process, through the fatal exit for the value
// "die" and with SIGSEGV for any other value.
void host_crash_test_tick();

// JSON string escape: always NUL-terminated when capacity > 0, cut between
// characters (never inside an escape) so that the result fits.
void json_escape(const char* source, char* dest, size_t capacity);
