// The input bindings' entry points: the glue that picks a console's binding
// store by the model's console id, writes captured bindings to it and fills
// the model's binding labels. Players are numbered from 1 here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct LauncherModel;
struct GamepadInfo;

// The connected gamepads come from the launcher's open-gamepad table
// (`gamepads_open_all`).

// The run loop's pad refresh, once a frame: the SNES and PSX pad rules
// (binds_snes_assign_pads, binds_psx_assign_pads), then for every console
// each Gamepad player with a GUID gets the connected pad's device id (0
// when it is not connected) and, while it has no display name, the name
// the console's pad store keeps or else the connected pad's name.
void binds_pads_refresh(LauncherModel* m, const GamepadInfo* pads, int count);

// Keeps both paths for later binding calls (null config path: "config.ini"),
// loads the binding store of the model's console and fills the model's
// binding labels. Never fails; missing files leave defaults. The caller
// keeps both strings alive while the launcher runs.
void binds_load_all(LauncherModel* m, const char* config_path, const char* bindings_path);
void binds_load_labels(LauncherModel* m, int player);
void binds_load_labels_all(LauncherModel* m);
void binds_set_key(LauncherModel* m, int player, int input, int32_t code);
void binds_set_key_slot(LauncherModel* m, int player, int input, int slot, int32_t code);
void binds_n64_set(LauncherModel* m, int player, int input, int index, int32_t kind, int32_t value);
void binds_set_pad(LauncherModel* m, int player, int input, int kind, int code, int direction);
void binds_reset_player(LauncherModel* m, int player);
void binds_nes_camera_load_labels(LauncherModel* m);
void binds_nes_camera_set(LauncherModel* m, int action, int32_t code);
void binds_nes_camera_reset(LauncherModel* m);
// Stores the NES Zapper options in [zapper] of the bindings file that
// binds_load_all kept ("keybinds.ini" when none).
void binds_nes_zapper_set(bool mouse, bool crosshair);

// ---- SNES: config.ini [GamepadMap], [Controller.<GUID>], [KeyMap] ----
void binds_snes_padmap_read(int index, char (*out)[48]);
void binds_snes_padmap_write(int index, const char (*names)[48]);
void binds_snes_padmap_reset(int index);
void binds_snes_padmap_set(LauncherModel* m, int index, int input, int kind, int code, int direction);
bool binds_snes_profile_get(const char* guid, const char* key, char* out, size_t size);
void binds_snes_profile_save(LauncherModel* m, int player);
void binds_snes_profile_rename(LauncherModel* m, int player, const char* name);
void binds_snes_profile_forget(LauncherModel* m, int player);
void binds_snes_profile_apply(LauncherModel* m, int player);
bool binds_snes_profile_known(const LauncherModel* m, int player);
void binds_snes_assign_pads(LauncherModel* m, const GamepadInfo* pads, int count);
void binds_snes_hotkey_set(LauncherModel* m, int action, uint32_t keycode, uint32_t modifiers);
// The 18 hotkey labels: defaults, then config.ini [KeyMap].
void binds_snes_hotkeys_load(LauncherModel* m);
void pad_name_canonical(const char* name, char out[32]);
void pad_capture_label(int kind, int code, int direction, char out[32]);
// The three config.ini reads over bytes already in memory.
void binds_snes_padmap_parse(const std::string& text, int index, char (*out)[48]);
bool binds_snes_profile_parse(const std::string& text, const char* guid, const char* key, char* out, size_t size);
void binds_snes_hotkeys_parse(const std::string& text, char (*labels)[32]);

// ---- PSX and N64 pad profiles ----
void binds_psx_pad_names(LauncherModel* m);
void binds_psx_assign_pads(LauncherModel* m, const GamepadInfo* pads, int count);
void binds_psx_profile_apply(LauncherModel* m, int index);
void binds_psx_profile_rename(LauncherModel* m, int player, const char* name);
void binds_psx_profile_save(LauncherModel* m, int player);
void binds_psx_keys_save(LauncherModel* m, int player);
void binds_psx_profile_forget(LauncherModel* m, int player);
void binds_psx_profiles_remember(LauncherModel* m, const GamepadInfo* pads, int count);
int binds_psx_known_pad_count();
bool binds_psx_known_pad_get(int i, char* guid, int guid_size, char* name, int name_size);
bool binds_psx_pad_name_custom(const char* guid);
void binds_n64_profile_save(LauncherModel* m, int player);
void binds_n64_profile_rename(LauncherModel* m, int player, const char* name);
void binds_n64_profile_forget(LauncherModel* m, int player);

// Sets `key` = `value` in `[section]` of an INI file that other programs and
// people also edit, rewriting the whole file crash-safely with every other
// line kept (line ends become line feeds). Section and key match without
// regard to case; a commented-out line of the key is revived before a new
// line is added at the end of the section. A missing file is created. The
// file is left untouched when it exists but cannot be read whole, or when
// a section, key or value holds a line break or does not fit its line
// (section line 95, key line 767 characters). A null value writes "".
void ini_set_value(const char* path, const char* section, const char* key, const char* value);
