// The Controller page's operations: input source per player, deadzones,
// mouse and gyro, the skip-launcher option, binding capture and the short
// texts the pages show. Players are 0-based and clamped into 0..7. Every
// operation does nothing for a null model. UI thread only.
#pragma once

#include <cstdint>

struct LauncherModel;

// One gamepad binding: 0 unbound; 1..99 button + 1; 100..999 100 + axis * 2
// (+1 positive); 1000 and above 1000 + a mask of buttons pressed together.
using BindingCode = int32_t;

int launcher_player_input_count(const LauncherModel* m, int player);
void launcher_player_source_cycle(LauncherModel* m, int player);
void launcher_player_source_set(LauncherModel* m, int player, int source, int32_t pad_id, const char* pad_name,
                                const char* pad_guid);
void launcher_player1_keyboard_set(LauncherModel* m, bool with_mouse);
void launcher_deadzone_set(LauncherModel* m, int player, int value);
void launcher_deadzone_adjust(LauncherModel* m, int player, int delta);
float launcher_mouse_sensitivity_set(LauncherModel* m, float value);
void launcher_mouse_invert_x_toggle(LauncherModel* m);
void launcher_mouse_invert_y_toggle(LauncherModel* m);
void launcher_mouse_button_set(LauncherModel* m, int button, int input);
float launcher_gyro_sensitivity_set(LauncherModel* m, float value);
void launcher_skip_launcher_toggle(LauncherModel* m);
void launcher_skip_launcher_confirm(LauncherModel* m);
void launcher_skip_launcher_cancel(LauncherModel* m);

// ---- capture ----
void launcher_capture_key_start(LauncherModel* m, int input);
void launcher_capture_start(LauncherModel* m, int input, int slot);
void launcher_capture_pad_start(LauncherModel* m, int input);
void launcher_capture_map_all(LauncherModel* m);
void launcher_capture_walk_next(LauncherModel* m);
void launcher_capture_shortcut_start(LauncherModel* m, int shortcut, bool pad);
void launcher_capture_store_key(LauncherModel* m, int32_t key_code);
void launcher_capture_store_pad(LauncherModel* m, BindingCode code);
void launcher_capture_cancel(LauncherModel* m);
void launcher_hotkey_capture_start(LauncherModel* m, int action);
void launcher_hotkey_capture_cancel(LauncherModel* m);
void launcher_camera_capture_start(LauncherModel* m, int action);
void launcher_camera_capture_cancel(LauncherModel* m);
// The pages' names for the shortcut operations.
inline void launcher_capture_hotkey_start(LauncherModel* m, int index, bool pad) {
    launcher_capture_shortcut_start(m, index, pad);
}
BindingCode launcher_binding_code(const LauncherModel* m, int shortcut, int button);
void launcher_bindings_reset_player(LauncherModel* m, int player);
void launcher_shortcuts_reset(LauncherModel* m);
inline void launcher_hotkeys_reset(LauncherModel* m) { launcher_shortcuts_reset(m); }

// The input captured at each step of the Map All walk.
extern const int32_t launcher_map_all_order[24];

// ---- texts ----
const char* launcher_window_scale_text(const LauncherModel* m);
// "None", "Keyboard" ("Keyboard + Mouse"), or the pad's display name; a
// pad without one reads "Gamepad", or "Gamepad (not connected)" when it is
// known by its GUID only and no device id is assigned.
const char* launcher_player_source_name(const LauncherModel* m, int player);
const char* launcher_input_name(int index);
const char* launcher_hotkey_name(int index);
const char* launcher_view_name(int index);
