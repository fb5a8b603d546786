// What the Dashboard and Settings pages share among their own sources: the
// page-wide values one panel sets and another reads, the open-gamepad
// table, the labelled-row layout and the shader preset list. UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "imgui.h"
#include "launcher/launcher_theme.h"

struct LauncherModel;
struct GamepadInfo;

// ---- values one draw sets and its panels read ----
struct DashboardState {
    float window_height = 0;    // the current window's height, rewritten by every Dashboard draw
    bool game_column = false;   // the game panel fills the left column's height
    bool compact_saves = false; // the saves panel sits in the crowded right column
    int controller_tab = 0;     // selected player tab, survives frames
};
DashboardState& dashboard_state();
// True when the last Settings draw used two columns.
bool settings_two_columns();

// ---- the gamepads the run loop keeps open ----
// The run loop publishes its table once a frame; tests install their own.
void launcher_open_gamepads_set(const GamepadInfo* pads, int count);
const GamepadInfo* launcher_open_gamepads(int* count);

// ---- shared drawing helpers ----
// The label of a labelled row in the dim colour, aligned with framed
// controls, then the cursor pushed right so a control `w` wide ends at the
// region's right edge.
void row_label(const char* label, float w, const LauncherTheme& theme);
// Text in a theme colour (outside text drawn as it is).
void text_in(const LauncherColor& c, const char* text);
// A tooltip over the last item: after the normal hover delay unless `at_once`,
// also over a disabled item when `disabled` is set.
void item_tooltip(const char* text, bool at_once = false, bool disabled = false);
// Button colours of a selected choice, or of an ordinary one.
void push_choice_colours(const LauncherTheme& theme, bool selected, bool text_dim = false);
void pop_choice_colours();
// A selectable with an id-only label and `text` drawn over it as it is, so
// outside text never acts as an id and a "##" in it shows.
bool id_selectable(const char* id, const char* text, bool selected);
// A bordered panel region filling its Settings column: growing with its
// contents, or fixed to the column without scrolling.
void begin_column_panel(const char* id, bool grow);
// A tooltip of `text` wrapped at `wrap` pixels (call while hovered).
void wrapped_tooltip(const char* text, float wrap);
// A folder in the dim colour, cut from the front to leave room for a
// "Browse" button 78 x 30 at the right edge (under `id`); true on a click.
bool folder_and_browse(const char* folder, const char* id, const LauncherTheme& theme);
// File-name part of a path (after the last "/" or "\\").
const char* path_file_name(const char* path);

// ---- the game panel with its column flag ----
void draw_game_panel(LauncherModel* m, const LauncherTheme& theme, bool column);
// The built-in file browser is forced by VARN_UI_BUILTIN_FILE_PICKER.
bool builtin_picker_forced();

// ---- shader presets ----
struct ShaderPreset {
    std::string name;  // display name
    std::string path;  // full path, "/" separated
};
void scan_shader_presets();
const std::vector<ShaderPreset>& shader_presets();
const std::string& shader_presets_root();
bool shader_path_matches(const std::string& preset_path, const char* stored);
void draw_shader_row(LauncherModel* m, const LauncherTheme& theme);

// ---- Settings rows reused by other pages ----
void draw_display_controls(LauncherModel* m, const LauncherTheme& theme);
void draw_fullscreen_combo(LauncherModel* m, const LauncherTheme& theme);
void draw_window_scale_combo(LauncherModel* m, const LauncherTheme& theme);
void draw_run_ahead_combo(LauncherModel* m, const LauncherTheme& theme);
void draw_aspect_ratio_row(LauncherModel* m, const LauncherTheme& theme);
void draw_audio_controls(LauncherModel* m, const LauncherTheme& theme);
bool video_panel_long(const LauncherModel* m);
bool audio_panel_long(const LauncherModel* m);

// ---- controller cards ----
void draw_controller_tab(LauncherModel* m, const LauncherTheme& theme, int player, float width);
void draw_pak_slot_panel(LauncherModel* m, const LauncherTheme& theme, int player, float width);
// The header's player number of player 0 in netplay (1-based).
int netplay_local_seat_number(LauncherModel* m);
void draw_memcard_slot(LauncherModel* m, const LauncherTheme& theme, int slot);
// The save file name cut to `width` pixels on a character boundary, "…"
// appended; "…" alone when nothing fits.
void save_name_prefix(const char* name, float width, char* out, size_t size);
// The battery save exists: a regular file that opens without blocking.
bool battery_save_exists(const char* path);

// ---- hotkeys ----
// The offered hotkey actions: the console's mask plus the solar and Open
// launcher bits the port adds.
uint32_t launcher_hotkey_mask(const LauncherModel* m);
// Hotkey table columns for an available width: width / 280, 1..3.
int hotkey_columns(float available);

// The port keeps a game password (a password file or a record in a save).
bool save_password_present(const LauncherModel* m);

// ---- the gamepad items of an input source list ----
struct InputSourceItem {
    char guid[40];
    char name[64];
    char label[96];  // the name, with "(disconnected)" for a pad not open
    int32_t instance;
    bool connected;
    bool taken;     // another player has it: listed disabled
    bool selected;  // the player's own pad
};
// The pads `player` may choose from, in list order: the open pads for a NES
// console; else the remembered PS1 pads, the player's own and the open pads,
// each GUID once, at most 32.
int input_source_items(LauncherModel* m, int player, InputSourceItem* out, int max);
