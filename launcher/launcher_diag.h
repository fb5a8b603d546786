// The launcher's environment switches, declared with their forms, defaults
// and meanings in launcher_diag.cpp. The launcher runs once per visit and
// reads each when the visit (or the request) needs it; none is cached here.
#pragma once

const char* launcher_env_netplay_launch();
// The hand-off record is removed once read, so a child never sees it.
void launcher_env_netplay_launch_clear();
const char* launcher_env_picker_selftest();
const char* launcher_env_builtin_file_picker();
const char* launcher_env_disc_hint();
const char* launcher_env_appimage_path();
const char* launcher_env_host_ld_library_path();
// The debug script as the process started with it (SDL's copy of the
// environment, which the script runner has always read).
const char* launcher_env_script_sdl();
const char* launcher_env_script();
// Cached in *cache as a flag; on only when the value begins with "1".
bool launcher_env_nav_always(int* cache);
const char* launcher_env_smoke_frames();
bool launcher_env_test_hidden();
const char* launcher_env_force_usable_bounds();
const char* launcher_env_force_scale();
const char* launcher_env_boot_timing_psx();
const char* launcher_env_boot_timing();
