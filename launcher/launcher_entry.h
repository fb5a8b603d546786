// The shared launcher's one entry point and the few process-wide texts
// around it. UI thread only.
#pragma once

#include <cstddef>
#include <string>

#include "launcher/launcher_theme.h"

struct LauncherSettings;
struct LauncherDescriptor;

// What run_window returns.
enum LauncherResult : int {
    LAUNCHER_PLAY = 0,      // the out path holds the path to start
    LAUNCHER_QUIT = 1,      // nothing to start (also a failed hand-off)
    LAUNCHER_NO_WINDOW = 2, // the picker self-test ran, or no window opened
    LAUNCHER_RESTART = 3,   // a job rebuilt the game; see launcher_resume_path
};

int run_window(const char* title, LauncherSettings* settings, const LauncherDescriptor* descriptor,
               const char* initial_path, char* out_path, size_t out_size);
bool launcher_resume_path(char* buffer, size_t size);
void launcher_set_host_sdl(bool host_keeps_sdl);
// Every launcher label passes through here before it is drawn.
const char* launcher_text(const char* text);
const char* launcher_default_language();

// ---- the theme ----
// The palette the family tag picks.
LauncherTheme launcher_theme_for_family(const char* family_tag);

// ---- launcher-window.ini ----
// The file's path beside the descriptor's config path; false when there is
// none (no descriptor or config path, or a folder too long).
bool launcher_window_ini_path(const LauncherDescriptor* d, char out[1100]);
// Width and height from the file's text; both fall back to 1100 x 880
// unless both keys carried a value in 200..16384.
void launcher_window_ini_parse(const char* text, size_t size, int* width, int* height);
// The file's text for a size.
std::string launcher_window_ini_text(int width, int height);

// ---- the launch-record hand-off ----
// The status file's text for a success (why null) or a failure.
std::string launcher_status_text(const char* why);
// VARN_NETPLAY_LAUNCH is set: settles the match; 0 played, 1 failed.
int launcher_netplay_handoff(const char* record_path, LauncherSettings* settings, const LauncherDescriptor* d,
                             const char* initial_path, char* out_path, size_t out_size);
