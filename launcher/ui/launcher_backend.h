// The launcher pages' run loop, as the launcher entry calls it.
#pragma once

#include "launcher/launcher_theme.h"

struct LauncherPlatform;
struct LauncherModel;

// Runs the pages until the model's launch state is set or the window is
// closed; returns the state: 1 play, 2 quit, 3 restart.
int backend_run(LauncherPlatform* platform, LauncherModel* model, const LauncherTheme& theme);

union SDL_Event;
struct LaunchPrepareState;

// HUX_SMOKE_FRAMES's value as a frame limit: its leading decimal number,
// clamped to int; 0 for none or not a number (only a positive one closes).
int backend_smoke_frames(const char* value);
// One event of the loop: mouse coordinates made logical, quit and close
// requests noted (only a close request while the commit job runs), a
// running capture served before ImGui, a pad press enabling pad navigation.
void backend_dispatch_event(LauncherPlatform* p, LauncherModel* m, LaunchPrepareState& s, SDL_Event& e);
// Where the window system reports the mouse in global pixels: the global
// position and the window's, fed to ImGui only when `feed` is set.
struct LogicalMouse {
    bool feed = false;
    float global_x = 0, global_y = 0;
    int window_x = 0, window_y = 0;
};
// The frame's logical-coordinate override, when the platform's coordinate
// scale is not 1 and its logical size is positive: a minimized window shows
// ImGui a 0 x 0 display; otherwise the logical size at `display_scale`, and
// the mouse relative to the window divided by the coordinate scale.
void backend_logical_override(const LauncherPlatform* p, bool minimized, float display_scale, const LogicalMouse& mouse);
// The start-up texture step: the pictures under assets/img beside the
// executable (a 32-bit TGA pad keeps its alpha, others are keyed on their
// corner pixel; the cartridges only for a console with pak slots), and
// their deletion at exit. Needs the window's GL context.
void backend_load_textures(const LauncherModel* m);
void backend_delete_textures();
bool backend_nav_input_seen();
void backend_reset_nav_input();
// Refreshes the open-gamepad table from SDL now and publishes it to the
// pages (launcher_open_gamepads), as the loop does once a frame.
int backend_gamepads_refresh(bool read_gyro);
