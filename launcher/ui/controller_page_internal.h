// What the Controller page's sources share inside launcher/ui: the Auto
// Map state, the console tests and the pad a player's capture listens to.
#pragma once

#include <cstdint>

#include "launcher/launcher_theme.h"

struct LauncherModel;
struct ImVec2;

// Auto Map: step -1 idle, else the captures started so far; player -1 or
// the player it serves. Process-wide, as the page keeps it across frames.
struct AutoMapState {
    int step = -1;
    int player = -1;
};
AutoMapState& controller_auto_map();

bool controller_console_is(const LauncherModel* m, const char* id);
// The configured player, clamped into 0..7.
int controller_player(const LauncherModel* m);
// The pad a player's capture listens to: the assigned pad, else (a pad
// player with a GUID) the first open pad with that GUID; 0 unidentified.
uint32_t controller_player_pad(const LauncherModel* m, int player);
// Player 1's open pad for the shortcut tables and the gyro meter.
int controller_open_pad_index(const LauncherModel* m, int player);

// The host shortcut table the Controller page and the Assist Tools page
// share; they differ only in these parameters.
struct ShortcutTableStyle {
    // The Assist Tools page's form: "assist_binds" with fixed 150/180/180
    // columns and 170-wide buttons, its own heading and help line, longer
    // capture texts and a Reset button. Otherwise the Controller page's
    // "controller_assist_binds", stretched, with the title on one line.
    bool assist_page;
};
void draw_shortcut_table(LauncherModel* m, const LauncherTheme& theme, const ShortcutTableStyle& style);
// The 3D camera table condition (a mod feature with camera input enabled).
bool controller_camera_condition(const LauncherModel* m);
void draw_camera_section(LauncherModel* m, const LauncherTheme& theme);
void draw_binding_tables(LauncherModel* m, const LauncherTheme& theme);
// Goes on the line so that an item `width` wide ends at the content
// region's right edge, when that lies right of where the line would go on.
void controller_same_line_right(float width);
// A button drawn on the accent colour: the cell being captured.
bool controller_accent_button(const LauncherTheme& theme, const char* label, const ImVec2& size);
