// --selftest-remap: zep_sdl checks its own input and menu path end to end.
// Synthetic key and gamepad events go through the frame loop's real event
// dispatch, a virtual gamepad is plugged in and out, and every save goes to
// a settings file of its own in a private temporary directory. Each check
// prints one line on standard output.
#pragma once

#include <cstddef>

// Runs the whole sequence from the loaded settings (its checks assume the
// default bindings); 0 when every check passed, else 1. Needs SDL, the
// window, the settings menu and the gamepad set up, and the runtime not
// booted.
int remap_selftest();
// Prints "remap_selftest: ok   <name>" or "... FAIL <name>"; a failure counts.
void selftest_check(int ok, const char* name);
// "<dir>/zep_sdl_selftest.XXXXXX" for TMPDIR (when set and not empty) or
// /tmp; false when it does not fit `cap` bytes.
bool selftest_dir_template(const char* tmpdir, char* out, size_t cap);
