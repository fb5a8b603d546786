// Helpers shared inside launcher/.
#pragma once

#include <cstddef>

// True when `path` is non-empty and names a regular file that opens for
// reading. Never blocks: a FIFO or a device is not a file.
bool launcher_file_present(const char* path);

// Copies `src` (null as "") into `dst`, cut to size - 1 and terminated.
void launcher_copy_text(char* dst, size_t size, const char* src);

struct LauncherModel;
struct LauncherDescriptor;

// The running executable's folder ("/proc/self/exe" cut at its last "/").
// False when it cannot be told or does not fit.
bool launcher_exe_dir(char* out, size_t size);
// Tests point the executable's folder elsewhere; null restores the real one.
void launcher_exe_dir_override(const char* dir);

// The descriptor's set-up group (disc prepare, rebuild, FMV, toolchain and
// BIOS prepare callbacks and texts) is in use only when the port offers the
// build set-up: this is the descriptor then, else null.
const LauncherDescriptor* launcher_setup_group(const LauncherModel* m);
// True for a console that runs from discs.
bool launcher_disc_console(const LauncherModel* m);
// Copies at most `field` bytes of a port's text (terminator or not) into
// `dst` of `size`, cut to size - 1.
void launcher_copy_field(char* dst, size_t size, const char* src, size_t field);
// True when `path` ends in ".sbi" (any case) and is longer than 3.
bool launcher_is_sbi(const char* path);
// The real path of `path`, or the path itself when it does not resolve,
// cut to 511; "" for null.
void launcher_real_or_same(const char* path, char out[512]);
// The file-name part of a path: after its last "/" or "\\".
const char* launcher_base_name(const char* path);

struct LauncherPatchLink;
// The mod system's appliers as a patch link (launcher_patch_appliers.cpp).
const LauncherPatchLink* launcher_patch_default_link();

struct LauncherPlatform;
struct LauncherTheme;
// The pages' run loop that run_window calls; tests give their own. Null
// restores the real one.
using LauncherBackendRun = int (*)(LauncherPlatform* platform, LauncherModel* model, const LauncherTheme& theme);
void launcher_set_backend_run_hook(LauncherBackendRun fn);
