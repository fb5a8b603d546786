// PSX and N64 pad profiles: gives Gamepad players a pad, picks display
// names, applies deadzones, and saves, renames and forgets profiles in the
// console's input.ini.
#include <cstring>

#include "launcher/launcher_console_ops.h"
#include "launcher/bindings/binds.h"
#include "launcher/launcher_platform.h"
#include "launcher/bindings/binds_internal.h"
#include "launcher/bindings/binds_stores.h"
#include "launcher/launcher_model.h"

namespace {

bool console_is(const LauncherModel* m, const char* id) {
    const char* c = binds_console_id(m);
    return c && !strcmp(c, id);
}

bool on_pad(const LauncherModel* m, int i) { return m->settings.input_source[i] == 2; }
const char* guid_of(const LauncherModel* m, int i) { return m->settings.pad_guid[i]; }

// Looks at the first `players` players only, and counts a GUID as held only while its player is on
// a gamepad.
bool held_by_other(const LauncherModel* m, int self, const char* guid, int players) {
    for (int j = 0; j < players; ++j)
        if (j != self && on_pad(m, j) && guid_of(m, j)[0] && !strcmp(guid_of(m, j), guid)) return true;
    return false;
}

int clamp100(int v) { return v < 0 ? 0 : v > 100 ? 100 : v; }

// Device names may hold control bytes, so each name set through here is cleaned and cut to 63
// characters.
void set_name(LauncherModel* m, int i, const char* name) { binds_copy_clean(m->pad_name[i], 64, name); }

// The display name to save: the current one when it is a name, else the
// fallback of the GUID.
void save_name(const LauncherModel* m, int i, char out[64]) {
    if (binds_is_name(m->pad_name[i]))
        binds_copy(out, 64, m->pad_name[i]);
    else
        binds_fallback_pad_name(guid_of(m, i), out, 64);
}

// The calls in which the PSX and N64 pad stores differ, so that save, rename and forget are
// written once. Each call takes the pad file first and the GUID second.
struct ProfileOps {
    const char* console;
    const char* (*file)();
    int (*name_custom)(const char*, const char*);
    void (*profile_save)(const char*, const char*, const char*, int, int);
    void (*rename)(const char*, const char*, const char*);
    void (*forget)(const char*, const char*);
};
const ProfileOps k_psx = {"psx", binds_psx_pad_file, psx_pad_name_custom, psx_pad_profile_save, psx_pad_rename,
                          psx_pad_forget};
const ProfileOps k_n64 = {"n64", binds_n64_pad_file, n64_pad_name_custom, n64_pad_profile_save, n64_pad_rename,
                          n64_pad_forget};

// Saves only for a player who is on a gamepad and has a GUID, as the GUID names the profile.
void profile_save(const ProfileOps& ops, LauncherModel* m, int player) {
    if (!console_is(m, ops.console) || player < 1 || player > 8) return;
    const int i = player - 1;
    if (!on_pad(m, i) || !guid_of(m, i)[0]) return;
    char name[64];
    save_name(m, i, name);
    // Read before saving and handed back, so that the save keeps the mark of a name the user
    // chose.
    const int custom = ops.name_custom(ops.file(), guid_of(m, i));
    ops.profile_save(ops.file(), guid_of(m, i), name, custom, clamp100(m->settings.deadzone[i]));
    // The saved name may be the fallback, so the model takes it over and shows what the file
    // holds.
    set_name(m, i, name);
    // Tells PSX from N64 by the first letter of the id; another console beginning with "p" would
    // take this branch too. N64 reloads every player.
    if (ops.console[0] == 'p')
        binds_load_labels(m, player);
    else
        binds_load_labels_all(m);
}

// Unlike saving, this needs only a GUID, not the gamepad source. An empty name is ignored.
void profile_rename(const ProfileOps& ops, LauncherModel* m, int player, const char* name) {
    if (!console_is(m, ops.console) || player < 1 || player > 8 || !name || !*name) return;
    const int i = player - 1;
    if (!guid_of(m, i)[0]) return;
    ops.rename(ops.file(), guid_of(m, i), name);
    set_name(m, i, name);
}

void profile_forget(const ProfileOps& ops, LauncherModel* m, int player) {
    if (!console_is(m, ops.console) || player < 1 || player > 8) return;
    char guid[40];
    // A copy is needed because binds_player_source_set clears the player's own GUID. If players 1
    // and 3 share a pad, clearing player 1 would otherwise leave nothing to compare player 3 with.
    binds_copy(guid, sizeof guid, guid_of(m, player - 1));
    if (!guid[0]) return;
    ops.forget(ops.file(), guid);
    for (int j = 0; j < 8; ++j)
        if (on_pad(m, j) && !strcmp(guid_of(m, j), guid)) binds_player_source_set(m, j, 1, 0, nullptr, nullptr);
    // Several players may have lost the pad in the loop, so all labels are read again.
    binds_load_labels_all(m);
}

}  // namespace

// Fills in only missing names, first from the pad file, then from the GUID. binds_load_all calls
// it after reloading the pad file, so stored names are current.
void binds_psx_pad_names(LauncherModel* m) {
    if (!console_is(m, "psx")) return;
    for (int i = 0; i < 8; ++i) {
        if (!on_pad(m, i) || !guid_of(m, i)[0] || binds_is_name(m->pad_name[i])) continue;
        char name[64];
        psx_pad_name(binds_psx_pad_file(), guid_of(m, i), name, sizeof name);
        if (binds_is_name(name))
            set_name(m, i, name);
        else
            binds_fallback_pad_name(guid_of(m, i), m->pad_name[i], 64);
    }
}

// Works in two steps for each Gamepad player: a player without a GUID is given a pad, then the
// GUID is looked up among the connected pads to refresh instance id and name. It runs every frame,
// so a settled player must cause no further store calls that change anything.
void binds_psx_assign_pads(LauncherModel* m, const GamepadInfo* pads, int count) {
    if (!console_is(m, "psx")) return;
    if (count > 8) count = 8;
    const bool connected = pads && count >= 1;
    const int players = launcher_player_count(m);
    const char* file = binds_psx_pad_file();
    for (int i = 0; i < players; ++i) {
        if (!on_pad(m, i)) continue;
        if (!guid_of(m, i)[0]) {
            if (connected) {
                // Entry 0 stands when no pad is free: with two pads held by players 1 and 2,
                // player 3 shares the first. The search covers all eight players, even those
                // beyond the console's player count.
                int pick = 0;
                for (int k = 0; k < count; ++k)
                    if (pads[k].guid[0] && !held_by_other(m, i, pads[k].guid, 8)) {
                        pick = k;
                        break;
                    }
                binds_player_source_set(m, i, 2, pads[pick].instance, pads[pick].name, pads[pick].guid);
            } else {
                // With nothing connected, the first remembered pad that no other player holds is
                // taken, with instance id 0. Its bindings can then be shown before it is plugged
                // in.
                bool found = false;
                const int known = psx_pad_known_count(file);
                for (int k = 0; k < known && !found; ++k) {
                    char guid[40], name[64];
                    if (!psx_pad_known_get(file, k, guid, sizeof guid, name, sizeof name)) continue;
                    if (held_by_other(m, i, guid, 8)) continue;
                    char stored[64];
                    psx_pad_name(file, guid, stored, sizeof stored);
                    if (!binds_is_name(stored)) binds_fallback_pad_name(guid, name, sizeof name);
                    binds_player_source_set(m, i, 2, 0, name, guid);
                    found = true;
                }
                // Without a GUID there is nothing to match below, so the player is tried again at
                // the next call.
                if (!found) continue;
            }
        }
        const GamepadInfo* match = nullptr;
        for (int k = 0; connected && k < count && !match; ++k)
            if (!strcmp(pads[k].guid, guid_of(m, i))) match = &pads[k];
        if (match) {
            // Renewed at each call, as a pad that is plugged in again can return under another
            // instance id.
            m->pad_instance[i] = match->instance;
            char name[64];
            // A name the user chose wins over the one the device reports.
            if (psx_pad_name_custom(file, guid_of(m, i))) {
                psx_pad_name(file, guid_of(m, i), name, sizeof name);
                if (name[0]) set_name(m, i, name);
            } else if (match->name[0]) {
                char clean[64];
                binds_copy_clean(clean, sizeof clean, match->name);
                // Compares the cleaned text, because that is what the model holds. A device name
                // with a trailing blank would otherwise differ each frame and be remembered again
                // each time.
                if (strcmp(clean, m->pad_name[i]) != 0) {
                    set_name(m, i, clean);
                    psx_pad_remember(file, guid_of(m, i), clean, -1);
                }
            }
        } else {
            // The pad is absent: the stored name comes first, then the name already shown, then
            // the fallback. The GUID stays, so the player gets the pad back when it returns.
            char name[64];
            psx_pad_name(file, guid_of(m, i), name, sizeof name);
            if (binds_is_name(name))
                set_name(m, i, name);
            else if (!binds_is_name(m->pad_name[i]))
                binds_fallback_pad_name(guid_of(m, i), m->pad_name[i], 64);
            m->pad_instance[i] = 0;
        }
    }
}

// Takes an index from 0, clamped to 0 to 7, while the save, rename and forget calls take a player
// from 1; hence the + 1 for the labels.
void binds_psx_profile_apply(LauncherModel* m, int index) {
    if (!console_is(m, "psx")) return;
    index = index < 0 ? 0 : index > 7 ? 7 : index;
    if (!on_pad(m, index) || !guid_of(m, index)[0]) return;
    char name[64];
    psx_pad_name(binds_psx_pad_file(), guid_of(m, index), name, sizeof name);
    if (binds_is_name(name)) set_name(m, index, name);
    m->settings.deadzone[index] = psx_pad_deadzone(binds_psx_pad_file(), guid_of(m, index));
    binds_load_labels(m, index + 1);
}

void binds_psx_profile_rename(LauncherModel* m, int player, const char* name) { profile_rename(k_psx, m, player, name); }
void binds_psx_profile_save(LauncherModel* m, int player) { profile_save(k_psx, m, player); }
void binds_psx_profile_forget(LauncherModel* m, int player) { profile_forget(k_psx, m, player); }
void binds_n64_profile_save(LauncherModel* m, int player) { profile_save(k_n64, m, player); }
void binds_n64_profile_rename(LauncherModel* m, int player, const char* name) { profile_rename(k_n64, m, player, name); }
void binds_n64_profile_forget(LauncherModel* m, int player) { profile_forget(k_n64, m, player); }

void binds_psx_keys_save(LauncherModel* m, int player) {
    if (!console_is(m, "psx") || player < 1 || player > 8) return;
    psx_keybinds_save(binds_bindings_path("keybinds.ini"));
    binds_load_labels(m, player);
}

// Writes a profile for each of the eight players that is on a gamepad, after giving pads to those
// without one.
void binds_psx_profiles_remember(LauncherModel* m, const GamepadInfo* pads, int count) {
    if (!console_is(m, "psx")) return;
    if (count > 8) count = 8;
    const bool connected = pads && count > 0;
    const char* file = binds_psx_pad_file();
    for (int i = 0; i < 8; ++i) {
        if (!on_pad(m, i)) continue;
        if (!guid_of(m, i)[0] && connected) {
            int pick = 0;
            // Player 1 takes the first pad without a search. Later players are checked only
            // against those before them, as i is also the player limit: with pads A and B, and no
            // GUIDs yet, players 1, 2 and 3 get A, B and A.
            for (int k = 0; i > 0 && k < count; ++k) {
                if (!held_by_other(m, i, pads[k].guid, i)) {
                    pick = k;
                    break;
                }
            }
            binds_player_source_set(m, i, 2, pads[pick].instance, pads[pick].name, pads[pick].guid);
        }
        if (!guid_of(m, i)[0]) continue;
        char name[64];
        const int custom = psx_pad_name_custom(file, guid_of(m, i));
        // A chosen name is written back unchanged, and the connected pad's own name is not
        // consulted.
        if (custom) {
            psx_pad_name(file, guid_of(m, i), name, sizeof name);
            if (!name[0]) binds_fallback_pad_name(guid_of(m, i), name, sizeof name);
        } else {
            // Starts from the shown name or the fallback; a connected pad with the same GUID and a
            // name of its own then replaces it, in the model as well.
            save_name(m, i, name);
            for (int k = 0; connected && k < count; ++k)
                if (!strcmp(pads[k].guid, guid_of(m, i)) && pads[k].name[0]) {
                    binds_copy_clean(name, sizeof name, pads[k].name);
                    set_name(m, i, name);
                    m->pad_instance[i] = pads[k].instance;
                    break;
                }
        }
        psx_pad_profile_save(file, guid_of(m, i), name, custom, clamp100(m->settings.deadzone[i]));
    }
}

int binds_psx_known_pad_count() { return psx_pad_known_count(binds_psx_pad_file()); }

bool binds_psx_known_pad_get(int i, char* guid, int guid_size, char* name, int name_size) {
    return psx_pad_known_get(binds_psx_pad_file(), i, guid, guid_size, name, name_size) != 0;
}

bool binds_psx_pad_name_custom(const char* guid) {
    if (!guid || !*guid) return false;
    return psx_pad_name_custom(binds_psx_pad_file(), guid) != 0;
}
