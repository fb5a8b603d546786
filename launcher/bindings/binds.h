// The input bindings' entry points that the launcher back end calls.
#pragma once

struct LauncherModel;

// Keeps both paths for later binding calls (null config path: "config.ini"),
// loads the binding store of the model's console and fills the model's
// binding labels. Never fails; missing files leave defaults.
void binds_load_all(LauncherModel* m, const char* config_path, const char* bindings_path);
// Stores the NES Zapper options in [zapper] of the bindings file that
// binds_load_all kept ("keybinds.ini" when none).
void binds_nes_zapper_set(bool mouse, bool crosshair);

// Sets `key` = `value` in `[section]` of an INI file that other programs and
// people also edit, rewriting the whole file crash-safely with every other
// line kept (line ends become line feeds). Section and key match without
// regard to case; a commented-out line of the key is revived before a new
// line is added at the end of the section. A missing file is created. The
// file is left untouched when it exists but cannot be read whole, or when
// a section, key or value holds a line break or does not fit its line
// (section line 95, key line 767 characters). A null value writes "".
void ini_set_value(const char* path, const char* section, const char* key, const char* value);
