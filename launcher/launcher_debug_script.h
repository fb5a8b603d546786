// HUX_SCRIPT: a ';'-separated list of commands that drives the launcher
// without a user, one command per drawn frame (after drawing, before the
// swap), for automated checks of its pages. UI thread only.
#pragma once

struct LauncherPlatform;
struct LauncherModel;

void load_debug_script();
bool debug_script_active();
void debug_script_tick(LauncherPlatform* platform, LauncherModel* model);
bool debug_script_tick_early(LauncherPlatform* platform);
bool run_script_command(LauncherPlatform* platform, LauncherModel* model);
bool save_window_png(const char* path, int width, int height);
bool debug_save_shot(const char* path, int width, int height);

// What "wait:<event>" (an event name, not a frame count) and
// "signal:<event>" ask of the program hosting the launcher, so that a script
// can wait for work the host does on other threads instead of counting
// frames against it. happened is asked once per frame until it answers
// true; without it such a wait never ends. Both are called on the UI thread.
struct DebugScriptEvents {
    bool (*happened)(void* user, const char* event) = nullptr;
    void (*signal)(void* user, const char* event) = nullptr;
    void* user = nullptr;
};
// Copies the table (null: none).
void debug_script_set_events(const DebugScriptEvents* events);

// Loads a script from a text instead of the environment (null: none).
void debug_script_load_text(const char* text);
// Commands kept, and the index of the next one.
int debug_script_count();
int debug_script_next();
