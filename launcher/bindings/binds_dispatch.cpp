// The glue between the launcher pages and the binding stores: picks the
// store by the model's console id, passes captured bindings on and fills
// the model's label texts.
#include <cstring>

#include "launcher/bindings/binds.h"
#include "launcher/bindings/binds_internal.h"
#include "launcher/bindings/binds_stores.h"
#include "launcher/launcher_model.h"

namespace {

// The value picks the binding store. GB covers both "gb" and "gbc"; C_OTHER has no store of its
// own and falls into the default branches, which use the runtime key table that SNES and GBA
// share.
enum Console { C_OTHER, C_SNES, C_GBA, C_PSX, C_N64, C_NES, C_GENESIS, C_GB };

// The two pointers are borrowed, not copied. The two arrays hold the derived pad file paths, so
// the pointers that binds_psx_pad_file and binds_n64_pad_file return stay valid after the call.
struct BindsPaths {
    const char* config;  // the caller's strings, kept alive by the caller
    const char* bindings;
    char psx_pad[1024];
    char n64_pad[1024];
};
BindsPaths s_paths;

// Looked up again in each entry point rather than cached, so a changed console id takes effect at
// the next call. A missing or unlisted id gives C_OTHER.
Console console_of(const LauncherModel* m) {
    const char* id = binds_console_id(m);
    if (!id) return C_OTHER;
    static const struct {
        const char* id;
        Console c;
    } k_ids[] = {{"snes", C_SNES}, {"gba", C_GBA},         {"psx", C_PSX}, {"n64", C_N64},
                 {"nes", C_NES},   {"genesis", C_GENESIS}, {"gb", C_GB},   {"gbc", C_GB}};
    for (const auto& e : k_ids)
        if (!strcmp(id, e.id)) return e.c;
    return C_OTHER;
}

// The launcher's SNES order (Up Down Left Right A B X Y L R Start Select)
// as rows of the runtime key table; GBA drops X and Y.
const int k_snes_rows[12] = {8, 9, 10, 11, 0, 1, 2, 3, 4, 5, 6, 7};
// Rows 2 and 3, X and Y, are skipped, so the indices shift after B: input 6 is L here and gives
// row 4, while on SNES input 6 is X and gives row 2.
const int k_gba_rows[10] = {8, 9, 10, 11, 0, 1, 4, 5, 6, 7};
// From the launcher's input index to the position in the list binds_snes_padmap_read fills. That
// list has Select at 4 and Start at 5, before the face buttons: A, input 4, is entry 6, and Start,
// input 10, is entry 5.
const int k_list_of_input[12] = {0, 1, 2, 3, 6, 7, 8, 9, 10, 11, 5, 4};

const char* psx_path() { return binds_bindings_path("keybinds.ini"); }
const char* n64_path() { return binds_bindings_path("input.cfg"); }
const char* nes_path() { return binds_bindings_path("keybinds.ini"); }
const char* genesis_path() { return binds_bindings_path("settings.ini"); }
const char* gb_path() { return binds_bindings_path("runtime_prefs.ini"); }

// When set, the NES key and camera labels are not read from the bindings file, and camera changes
// are not written to it.
bool settings_held(const LauncherModel* m) { return m->bindings_in_settings != 0; }

// n counts from 1 and nothing is checked here; callers test player and input first.
char* key_label(LauncherModel* m, int n, int input) { return m->key_labels[n - 1][input]; }

// Slot 0 fills the main label and slot 1 the alternative one. Pad labels are left alone.
void psx_key_labels(LauncherModel* m, int n) {
    for (int i = 0; i < PSX_INPUTS; ++i) {
        binds_key_label(psx_keybinds_get(psx_path(), n - 1, i, 0), m->key_labels[n - 1][i]);
        binds_key_label(psx_keybinds_get(psx_path(), n - 1, i, 1), m->alt_key_labels[n - 1][i]);
    }
}

// Needed after N64 changes: every player's key labels come from the same table there, so one new
// binding alters all eight rows.
void reload_all(LauncherModel* m) {
    for (int n = 1; n <= 8; ++n) binds_load_labels(m, n);
}

}  // namespace

const char* binds_config_path() { return s_paths.config && *s_paths.config ? s_paths.config : "config.ini"; }

const char* binds_bindings_path(const char* fallback) {
    return s_paths.bindings && *s_paths.bindings ? s_paths.bindings : fallback;
}

// Rebuilt on each call, so it follows the path last given to binds_load_all. The text lives in the
// static buffer that the next call overwrites.
const char* binds_psx_pad_file() {
    path_beside(psx_path(), "input.ini", s_paths.psx_pad, sizeof s_paths.psx_pad);
    return s_paths.psx_pad;
}

const char* binds_n64_pad_file() {
    path_beside(n64_path(), "input.ini", s_paths.n64_pad, sizeof s_paths.n64_pad);
    return s_paths.n64_pad;
}

// Loads the store first and the labels last, because the labels are read back out of the store.
void binds_load_all(LauncherModel* m, const char* config_path, const char* bindings_path) {
    // Kept before the null check, so that calls without a model, such as binds_nes_zapper_set,
    // still find the right file.
    s_paths.config = config_path;
    s_paths.bindings = bindings_path;
    if (!m) return;
    switch (console_of(m)) {
    case C_PSX:
        psx_keybinds_load(psx_path());
        psx_pad_reload(binds_psx_pad_file());
        binds_psx_pad_names(m);
        break;
    case C_N64:
        n64_input_cfg_load(n64_path());
        n64_pad_reload(binds_n64_pad_file());
        break;
    case C_NES:
        if (settings_held(m)) {
            // A negative setting means off; 0 and above mean on.
            m->zapper_mouse = m->settings.zapper_mouse >= 0;
            m->zapper_crosshair = m->settings.zapper_crosshair >= 0;
        } else {
            nes_keybinds_load(nes_path());
            // Both options start as on, which is what the model gets if the getter leaves them
            // unset.
            bool mouse = true, crosshair = true;
            nes_zapper_get(nes_path(), &mouse, &crosshair);
            m->zapper_mouse = mouse;
            m->zapper_crosshair = crosshair;
        }
        break;
    case C_GENESIS: genesis_input_load(genesis_path()); break;
    case C_GB: gb_prefs_load(gb_path()); break;
    default: keybinds_load(nullptr); break;
    }
    binds_load_labels_all(m);
    binds_nes_camera_load_labels(m);
    binds_snes_hotkeys_load(m);
}

// Pulls the current bindings into the model's text and changes no store. Players outside 1 to 8
// are ignored; p is the index from 0 that most stores take.
void binds_load_labels(LauncherModel* m, int n) {
    if (!m || n < 1 || n > 8) return;
    const int p = n - 1;
    switch (console_of(m)) {
    case C_PSX:
        psx_key_labels(m, n);
        for (int i = 0; i < PSX_INPUTS; ++i)
            psx_pad_label(binds_psx_pad_file(), m->settings.pad_guid[p], i, m->pad_labels[p][i], 32);
        break;
    case C_NES:
        // The labels already in the model stay as they are.
        if (settings_held(m)) break;
        for (int i = 0; i < 8; ++i) binds_key_label(nes_keys_get(nes_path(), p, i), key_label(m, n, i));
        break;
    case C_GENESIS:
        for (int i = 0; i < 12; ++i) {
            binds_key_label(genesis_key_get(genesis_path(), p, i), key_label(m, n, i));
            int32_t kind = 0, code = 0, dir = 0;
            genesis_pad_get(genesis_path(), p, i, &kind, &code, &dir);
            pad_capture_label(kind, code, dir, m->pad_labels[p][i]);
        }
        break;
    case C_GB:
        // The Game Boy has one player; its store is asked by input and slot, with no player index.
        if (n != 1) break;
        for (int i = 0; i < 8; ++i) {
            binds_key_label(gb_prefs_get(gb_path(), i, 0), m->key_labels[0][i]);
            binds_key_label(gb_prefs_get(gb_path(), i, 1), m->alt_key_labels[0][i]);
        }
        break;
    case C_N64:
        for (int i = 0; i < N64_INPUTS; ++i) {
            int32_t kind = 0, value = -1;
            // Device 0, index 0 is read whatever the player, so all eight get the same key labels.
            // Only the pad labels below differ, as they follow each player's GUID.
            n64_input_cfg_get(n64_path(), 0, i, 0, &kind, &value);
            n64_binding_label(kind, value, key_label(m, n, i), 32);
            n64_pad_label(binds_n64_pad_file(), m->settings.pad_guid[p], i, m->pad_labels[p][i], 32);
        }
        break;
    default: {
        // The runtime key table is used for players 1 and 2 only.
        if (n > 2) break;
        const Console c = console_of(m);
        const int count = c == C_GBA ? 10 : 12;
        const int* rows = c == C_GBA ? k_gba_rows : k_snes_rows;
        for (int k = 0; k < count; ++k) binds_key_label(keybinds_get(n, rows[k]), key_label(m, n, k));
        // Only SNES has pad labels in this branch; GBA and unlisted consoles stop after the keys.
        if (c != C_SNES) break;
        char names[12][48];
        binds_snes_padmap_read(p, names);
        for (int k = 0; k < 12; ++k) {
            // The map is in file order, so the index is translated: k = 11, Select, reads
            // names[4].
            const char* name = names[k_list_of_input[k]];
            if (*name)
                pad_name_canonical(name, m->pad_labels[p][k]);
            else
                binds_copy(m->pad_labels[p][k], 32, "(unbound)");
        }
        break;
    }
    }
}

void binds_load_labels_all(LauncherModel* m) { reload_all(m); }

// The order of the checks matters: N64, PSX and NES accept eight players and must return before
// the limit of two that holds for the rest.
void binds_set_key(LauncherModel* m, int n, int input, int32_t code) {
    if (!m) return;
    const Console c = console_of(m);
    if (c == C_N64) {
        if (n < 1 || n > 8 || input < 0 || input >= N64_INPUTS) return;
        // The player number is only checked, not stored, since the table is shared; hence the
        // reload of all players.
        n64_input_cfg_set(n64_path(), 0, input, 0, 1, code);
        reload_all(m);
        return;
    }
    if (c == C_PSX) {
        // Slot 0 is the main key. The called method checks player and input itself.
        binds_set_key_slot(m, n, input, 0, code);
        return;
    }
    if (c == C_NES) {
        if (n < 1 || n > 8 || input < 0 || input > 7) return;
        nes_keys_set(nes_path(), n - 1, input, code);
        // The label is read back from the store instead of made from code, so it shows what was
        // really kept.
        binds_key_label(nes_keys_get(nes_path(), n - 1, input), key_label(m, n, input));
        return;
    }
    if (n < 1 || n > 2) return;
    if (c == C_GENESIS) {
        if (input < 0 || input > 11) return;
        genesis_key_set(genesis_path(), n - 1, input, code);
        binds_key_label(genesis_key_get(genesis_path(), n - 1, input), key_label(m, n, input));
        return;
    }
    if (c == C_GB) {
        binds_set_key_slot(m, n, input, 0, code);
        return;
    }
    const int count = c == C_GBA ? 10 : 12;
    if (input < 0 || input >= count) return;
    // The launcher's input index becomes a table row here: for GBA, input 8, Start, gives row 6.
    const int row = (c == C_GBA ? k_gba_rows : k_snes_rows)[input];
    keybinds_set(n, row, code);
    // The runtime key table is saved by a call of its own, unlike the stores above, whose setters
    // take the file path.
    keybinds_save();
    binds_key_label(keybinds_get(n, row), key_label(m, n, input));
}

// Only GB and PSX have a second key per input; for other consoles the call does nothing.
void binds_set_key_slot(LauncherModel* m, int n, int input, int slot, int32_t code) {
    if (!m || (slot != 0 && slot != 1)) return;
    const Console c = console_of(m);
    if (c == C_GB) {
        if (n != 1 || input < 0 || input > 7) return;
        gb_prefs_set(gb_path(), input, slot, code);
        binds_load_labels(m, 1);
    } else if (c == C_PSX) {
        if (n < 1 || n > 8 || input < 0 || input >= PSX_INPUTS) return;
        psx_keybinds_set(psx_path(), n - 1, input, slot, code);
        psx_key_labels(m, n);
    }
}

void binds_n64_set(LauncherModel* m, int n, int input, int index, int32_t kind, int32_t value) {
    if (!m || console_of(m) != C_N64 || n < 1 || n > 8 || input < 0 || input >= N64_INPUTS) return;
    // Kind 1 goes to device 0 even for a player on a gamepad. Other kinds go to device 1 if the
    // player's source is 2, else to device 0.
    const int device = kind == 1 ? 0 : (m->settings.input_source[n - 1] == 2 ? 1 : 0);
    n64_input_cfg_set(n64_path(), device, input, index, kind, value);
    reload_all(m);
}

// PSX and N64 pad bindings belong to the pad's GUID, not to the player, so without a GUID there is
// nowhere to store them and the call returns.
void binds_set_pad(LauncherModel* m, int n, int input, int kind, int code, int direction) {
    if (!m || n < 1 || n > 8) return;
    const int p = n - 1;
    const char* guid = m->settings.pad_guid[p];
    switch (console_of(m)) {
    case C_PSX: {
        if (input < 0 || input >= PSX_INPUTS || !guid[0]) return;
        const char* file = binds_psx_pad_file();
        psx_pad_set(file, guid, input, kind, code, direction);
        psx_pad_remember(file, guid, m->pad_name[p], -1);
        psx_pad_label(file, guid, input, m->pad_labels[p][input], 32);
        break;
    }
    case C_N64: {
        if (input < 0 || input >= N64_INPUTS || !guid[0]) return;
        const char* file = binds_n64_pad_file();
        n64_pad_set(file, guid, input, kind, code, direction);
        n64_pad_remember(file, guid, m->pad_name[p], -1);
        // Translates the capture into the input.cfg form: kind 1 becomes {2, code}, kind 2 becomes
        // 3 or 4 by direction. Kind 2, code 1, direction -1 gives {4, 1}. Any other kind leaves
        // {0, -1}, the same value binds_load_labels starts from.
        InputBinding b{0, -1};
        if (kind == 1)
            b = {2, code};
        else if (kind == 2)
            b = {direction >= 0 ? 3 : 4, code};
        // The N64 binding is kept twice, in the GUID's profile and in device 1 of input.cfg. The
        // key labels come from device 0, so only the pad label needs a refresh.
        n64_input_cfg_set(n64_path(), 1, input, 0, b.kind, b.value);
        n64_pad_label(file, guid, input, m->pad_labels[p][input], 32);
        break;
    }
    case C_SNES:
        if (n > 2) return;
        binds_snes_padmap_set(m, p, input, kind, code, direction);
        break;
    case C_GENESIS: {
        if (n > 2 || input < 0 || input > 11) return;
        genesis_pad_set(genesis_path(), p, input, kind, code, direction);
        int32_t k = 0, c = 0, d = 0;
        genesis_pad_get(genesis_path(), p, input, &k, &c, &d);
        pad_capture_label(k, c, d, m->pad_labels[p][input]);
        break;
    }
    // NES, GB, GBA and unlisted consoles take no pad bindings through this call.
    default: break;
    }
}

void binds_reset_player(LauncherModel* m, int n) {
    if (!m || n < 1 || n > 8) return;
    const int p = n - 1;
    const Console c = console_of(m);
    if (!binds_console_id(m)) {
        if (n > 2) return;
        keybinds_reset_player(n);
        keybinds_save();
        binds_load_labels(m, n);
        return;
    }
    switch (c) {
    case C_N64:
        // A gamepad player resets the pad's profile together with device 1, the two places
        // binds_set_pad writes; anyone else resets the keys in device 0. Either table is shared,
        // so all labels are reloaded.
        if (m->settings.input_source[p] == 2 && m->settings.pad_guid[p][0]) {
            n64_pad_reset(binds_n64_pad_file(), m->settings.pad_guid[p]);
            n64_input_cfg_reset(n64_path(), 1);
        } else {
            n64_input_cfg_reset(n64_path(), 0);
        }
        reload_all(m);
        return;
    case C_PSX:
        // Only one side is reset: with a GUID the pad profile, and the player's keys stay; without
        // one the keys.
        if (m->settings.pad_guid[p][0])
            psx_pad_reset(binds_psx_pad_file(), m->settings.pad_guid[p]);
        else
            psx_keybinds_reset_player(psx_path(), p);
        break;
    case C_NES: nes_keys_reset_player(nes_path(), p); break;
    default:
        if (n > 2) return;
        if (c == C_GENESIS) {
            genesis_reset_player(genesis_path(), p);
        } else if (c == C_GB) {
            if (n != 1) return;
            gb_prefs_reset(gb_path());
        } else {
            keybinds_reset_player(n);
            keybinds_save();
            // SNES keeps its pad map apart from the key table, so it needs a second reset, with
            // the player index from 0.
            if (c == C_SNES) binds_snes_padmap_reset(p);
        }
        break;
    }
    binds_load_labels(m, n);
}

void binds_nes_camera_load_labels(LauncherModel* m) {
    if (!m || console_of(m) != C_NES || settings_held(m)) return;
    for (int a = 0; a < 12; ++a) binds_key_label(nes_camera_get(nes_path(), a), m->camera_labels[a]);
}

void binds_nes_camera_set(LauncherModel* m, int action, int32_t code) {
    if (!m || console_of(m) != C_NES || settings_held(m) || action < 0 || action > 11) return;
    nes_camera_set(nes_path(), action, code);
    binds_key_label(nes_camera_get(nes_path(), action), m->camera_labels[action]);
}

void binds_nes_camera_reset(LauncherModel* m) {
    if (!m || console_of(m) != C_NES || settings_held(m)) return;
    nes_camera_reset(nes_path());
    // All twelve labels are read again, since the reset may have changed each of them.
    binds_nes_camera_load_labels(m);
}

void binds_nes_zapper_set(bool mouse, bool crosshair) { nes_zapper_set(nes_path(), mouse, crosshair); }
