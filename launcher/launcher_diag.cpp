// The launcher's environment switches. XDG_SESSION_DESKTOP and
// XDG_CURRENT_DESKTOP (launcher_pickers.cpp), HOME and PATH are the
// desktop's, not switches of ours.
#include "launcher/launcher_diag.h"

#include <cstdlib>

#include <SDL3/SDL.h>

#include "core/util/env_switch.h"

namespace {

// Each entry gives a variable's name, its kind, a default and a description, so the functions
// below take the name from one place. The defaults and descriptions are text for a reader: nothing
// here parses them, and the limits they state are left to whoever reads the value.
const struct {
    // Designated initialisers must follow the order of declaration in C++, so a new switch goes at
    // the same place in both lists.
    EnvSwitch netplay_launch, picker_selftest, builtin_file_picker, disc_hint, appimage_path, host_ld_library_path;
    EnvSwitch script, nav_always, smoke_frames, test_hidden, force_usable_bounds, force_scale;
    EnvSwitch boot_timing_psx, boot_timing;
} k_sw = {
    .netplay_launch = {"VARN_NETPLAY_LAUNCH", EnvKind::value, "unset", "path: a lobby's launch record to settle"},
    .picker_selftest = {"VARN_UI_PICKER_SELFTEST", EnvKind::value, "off",
                        "run the desktop picker once and report; off when unset, empty, \"0\" or \"false\""},
    .builtin_file_picker = {"VARN_UI_BUILTIN_FILE_PICKER", EnvKind::value, "off",
                            "the built-in browser always; off when unset, empty, \"0\", \"false\" or \"FALSE\""},
    .disc_hint = {"VARN_DISC_HINT", EnvKind::value, "unset",
                  "path: a game-file picker starts at it when it names a regular file and no game is chosen"},
    .appimage_path = {"VARN_APPIMAGE_PATH", EnvKind::value, "unset", "path: the browser may start beside it"},
    .host_ld_library_path = {"VARN_HOST_LD_LIBRARY_PATH", EnvKind::value, "unset",
                             "LD_LIBRARY_PATH of a picker child"},
    .script = {"HUX_SCRIPT", EnvKind::value, "unset", "the debug script: commands separated by \";\", one a frame"},
    .nav_always = {"HUX_NAV_ALWAYS", EnvKind::flag, "off", "\"1...\": the navigation cursor always shows"},
    .smoke_frames = {"HUX_SMOKE_FRAMES", EnvKind::value, "never",
                     "the launcher closes itself after that many frames; 0, negative or not a number: never"},
    .test_hidden = {"HUX_TEST_HIDDEN", EnvKind::present, "off", "with HUX_SCRIPT: the window is hidden"},
    .force_usable_bounds = {"HUX_FORCE_USABLE_BOUNDS", EnvKind::value, "unset", "\"WxH\": the usable area to fit into"},
    .force_scale = {"HUX_FORCE_SCALE", EnvKind::value, "unset", "UI scale, used above 1.0 and up to 4.0"},
    .boot_timing_psx = {"PSX_LAUNCHER_BOOT_TIMING", EnvKind::value, "off",
                        "non-empty, not \"0...\": \"[boot-timing]\" lines; decides before HUX_BOOT_TIMING"},
    .boot_timing = {"HUX_BOOT_TIMING", EnvKind::value, "off",
                    "as PSX_LAUNCHER_BOOT_TIMING when that is unset or empty; once per process"},
};

}  // namespace

const char* launcher_env_netplay_launch() { return env_text(&k_sw.netplay_launch); }
// Changes the process's own environment, so it must run after the record's path has been read.
void launcher_env_netplay_launch_clear() { unsetenv(k_sw.netplay_launch.name); }
// Hands over the text as it is; the words that mean off are listed in the table but have to be
// compared by the caller.
const char* launcher_env_picker_selftest() { return env_text(&k_sw.picker_selftest); }
const char* launcher_env_builtin_file_picker() { return env_text(&k_sw.builtin_file_picker); }
const char* launcher_env_disc_hint() { return env_text(&k_sw.disc_hint); }
const char* launcher_env_appimage_path() { return env_text(&k_sw.appimage_path); }
const char* launcher_env_host_ld_library_path() { return env_text(&k_sw.host_ld_library_path); }
// Uses the same name as launcher_env_script but asks SDL, so a change made to the process
// environment after SDL took its copy doesn't show here.
const char* launcher_env_script_sdl() { return SDL_getenv(k_sw.script.name); }
const char* launcher_env_script() { return env_text(&k_sw.script); }
// The cache holds the flag alone; the text is read again on each call that finds the flag on. The
// flag is tested first, so the first character is looked at only for a switch that is on. "1" and
// "10" pass that second test, "true" doesn't.
bool launcher_env_nav_always(int* cache) {
    return env_on_cached(&k_sw.nav_always, cache) && env_text(&k_sw.nav_always)[0] == '1';
}
const char* launcher_env_smoke_frames() { return env_text(&k_sw.smoke_frames); }
// Tells only about its own variable; the condition that HUX_SCRIPT is set too has to be tested by
// the caller.
bool launcher_env_test_hidden() { return env_now(&k_sw.test_hidden); }
const char* launcher_env_force_usable_bounds() { return env_text(&k_sw.force_usable_bounds); }
// The bounds of 1.0 and 4.0 are not applied here, as the result is still text.
const char* launcher_env_force_scale() { return env_text(&k_sw.force_scale); }
// The precedence over HUX_BOOT_TIMING isn't settled here: a caller asks this one first and turns
// to launcher_env_boot_timing when it is unset or empty.
const char* launcher_env_boot_timing_psx() { return env_text(&k_sw.boot_timing_psx); }
const char* launcher_env_boot_timing() { return env_text(&k_sw.boot_timing); }
