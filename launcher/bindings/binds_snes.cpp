// The SNES console's gamepad map, pad profiles and hotkeys, all kept in
// the launcher's config.ini and changed one key at a time through
// ini_set_value. Nothing is cached: every read opens the file again.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "launcher/bindings/binds.h"
#include "launcher/launcher_platform.h"
#include "launcher/bindings/binds_internal.h"
#include "launcher/bindings/binds_names.h"
#include "launcher/launcher_model.h"

namespace {

// Default names in the order the file's list uses: D-pad, Back, Start, the four face buttons,
// shoulders. Every list position in this file refers to this order.
const char* const k_pad_defaults[12] = {"DpadUp", "DpadDown", "DpadLeft", "DpadRight", "Back", "Start",
                                        "B",      "A",        "Y",        "X",         "Lb",   "Rb"};
// Turns a launcher input number into its place in the file's list. The two orders part after the
// D-pad: input 4 sits at place 6 (B), input 10 at 5 (Start) and input 11 at 4 (Back).
const int k_list_of_input[12] = {0, 1, 2, 3, 6, 7, 8, 9, 10, 11, 5, 4};
// Indexed by SDL pad button code, 0 to 14, so the order must not change.
const char* const k_button_names[15] = {"A",  "B",  "X",  "Y",      "Back",     "Guide",    "Start",    "L3",
                                        "R3", "Lb", "Rb", "DpadUp", "DpadDown", "DpadLeft", "DpadRight"};
// The index is the launcher's action number and the text is the key in [KeyMap]. Keep it parallel
// with k_hotkey_defaults and hotkey_labels.
const char* const k_hotkey_names[18] = {"Fullscreen",   "Reset",        "Pause",         "PauseDimmed",
                                        "Turbo",        "WindowBigger", "WindowSmaller", "VolumeUp",
                                        "VolumeDown",   "DisplayPerf",  "ToggleRenderer", "SolarBrighter",
                                        "SolarDimmer",  "SolarLive",    "Rewind",        "SaveStateMenu",
                                        "OpenLauncher", "TurboToggle"};
// An empty entry means the action has no default key; its label then stays blank, not "(unbound)".
const char* const k_hotkey_defaults[18] = {"Alt+Return", "Ctrl+R", "Shift+P", "P",  "Tab", "",   "", "Keypad +", "Keypad -",
                                           "F",          "R",      "",        "",   "",    "F8", "F7", "Ctrl+L", "F9"};

constexpr size_t k_config_line_max = 2047;

// The key is a slice of the file text with no terminator, so the lengths must agree before the
// characters are compared.
bool key_is(const BindsConfigLine& l, const char* want) {
    return l.key_len == strlen(want) && binds_ieq_n(l.key, want, l.key_len);
}

std::string config_text() {
    std::string text;
    binds_file_read(binds_config_path(), &text);  // missing or unreadable: defaults
    return text;
}

std::string join(const char (*names)[48]) {
    std::string v;
    for (int i = 0; i < 12; ++i) {
        if (i) v += ", ";
        v += names[i];
    }
    // Matches the 768-byte buffer that reads the list back. Twelve names of at most 47 characters
    // plus eleven separators come to 586, so terminated names fit uncut.
    if (v.size() > 767) v.resize(767);
    return v;
}

// Drops blanks at both ends and a trailing carriage return; an all-blank item becomes empty.
void trim_item(std::string* s) {
    size_t a = 0, b = s->size();
    while (a < b && ((*s)[a] == ' ' || (*s)[a] == '\t')) ++a;
    while (b > a && ((*s)[b - 1] == ' ' || (*s)[b - 1] == '\t' || (*s)[b - 1] == '\r')) --b;
    *s = s->substr(a, b - a);
}

// Guard for the profile calls: player counts from 1, the console must be SNES and the player's
// GUID must be valid. It does not ask whether the player's source is Gamepad.
bool snes_player(const LauncherModel* m, int player) {
    const char* id = binds_console_id(m);
    return id && !strcmp(id, "snes") && (player == 1 || player == 2) && binds_guid_ok(m->settings.pad_guid[player - 1]);
}

std::string profile_section(const char* guid) {
    char s[96];
    snprintf(s, sizeof s, "Controller.%s", guid);
    return s;
}

// Carries the wanted key into the walk and a copy of its value out.
struct PadmapFind {
    const char* key;
    std::string value;
    bool found;
};

// Returning false ends the walk, so the first matching line wins over later duplicates.
bool padmap_cb(const BindsConfigLine& l, void* user) {
    auto* f = static_cast<PadmapFind*>(user);
    if (!key_is(l, f->key)) return true;
    f->value.assign(l.value, l.value_len);
    f->found = true;
    return false;
}

bool holds(const LauncherModel* m, int index, const char* guid) {
    return m->settings.input_source[index] == 2 && m->settings.pad_guid[index][0] &&
           !strcmp(m->settings.pad_guid[index], guid);
}

}  // namespace

// Calls fn for each key line inside the named section until fn returns false. A section that
// appears twice is visited twice. The pointers in a line point into text and are not terminated,
// so a callback must use the lengths and copy what it wants to keep.
void binds_config_walk(const std::string& text, const char* section, bool semicolons,
                       bool (*fn)(const BindsConfigLine& line, void* user), void* user) {
    const size_t want = strlen(section);
    bool inside = false;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        size_t a = at, b = end;
        at = end + 1;
        // The length is taken before trimming, so indentation counts too; an overlong line is
        // skipped whole instead of being cut.
        if (b - a > k_config_line_max) continue;
        while (a < b && (text[a] == ' ' || text[a] == '\t')) ++a;
        while (b > a && (text[b - 1] == ' ' || text[b - 1] == '\t' || text[b - 1] == '\r')) --b;
        if (a == b || text[a] == '#' || (semicolons && text[a] == ';')) continue;
        if (text[a] == '[') {
            size_t close = a + 1;
            while (close < b && text[close] != ']') ++close;
            const size_t len = close - a - 1;
            // The name between the brackets is compared untrimmed, so "[ KeyMap ]" does not match
            // "KeyMap". Any other header ends the section.
            inside = len == want && binds_ieq_n(text.c_str() + a + 1, section, len);
            continue;
        }
        if (!inside) continue;
        // The first '=' splits the line, so a value may itself contain one. "Controls = A, B"
        // gives the key "Controls" and the value "A, B".
        size_t eq = a;
        while (eq < b && text[eq] != '=') ++eq;
        if (eq == b) continue;
        size_t k = eq;
        while (k > a && (text[k - 1] == ' ' || text[k - 1] == '\t')) --k;
        size_t v = eq + 1;
        while (v < b && (text[v] == ' ' || text[v] == '\t')) ++v;
        const BindsConfigLine line{text.c_str() + a, k - a, text.c_str() + v, b - v};
        if (!fn(line, user)) return;
    }
}

// The defaults go in first and the file's items replace them by place, so a missing key leaves all
// twelve defaults. Index 1 is the second player; other values read the first player's key.
void binds_snes_padmap_parse(const std::string& text, int index, char (*out)[48]) {
    for (int i = 0; i < 12; ++i) binds_copy(out[i], 48, k_pad_defaults[i]);
    PadmapFind f{index == 1 ? "ControlsP2" : "Controls", {}, false};
    binds_config_walk(text, "GamepadMap", false, padmap_cb, &f);
    if (!f.found) return;
    // A trailing comment is cut off before the list is split; without a '#' the whole value is
    // kept.
    std::string v = f.value.substr(0, f.value.find('#'));
    size_t at = 0;
    for (int i = 0; i < 12; ++i) {
        const size_t comma = v.find(',', at);
        std::string item = v.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        trim_item(&item);
        binds_copy_clean(out[i], 48, item.c_str());
        // A short list ends here and the remaining places keep their defaults. An empty item
        // between commas does overwrite its place, leaving it unbound.
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
}

void binds_snes_padmap_read(int index, char (*out)[48]) { binds_snes_padmap_parse(config_text(), index, out); }

void binds_snes_padmap_write(int index, const char (*names)[48]) {
    ini_set_value(binds_config_path(), "GamepadMap", index == 1 ? "ControlsP2" : "Controls", join(names).c_str());
}

void binds_snes_padmap_reset(int index) {
    char names[12][48];
    for (int i = 0; i < 12; ++i) binds_copy(names[i], 48, k_pad_defaults[i]);
    binds_snes_padmap_write(index, names);
}

// Binds one input: kind 0 clears it, 1 takes a button code, 2 a trigger axis. Arguments are
// checked before the file is touched, so a rejected call changes nothing.
void binds_snes_padmap_set(LauncherModel* m, int index, int input, int kind, int code, int direction) {
    if (!m || input < 0 || input > 11 || index < 0 || index > 1) return;
    const char* name = "";
    if (kind == 1) {
        if (code < 0 || code > 14) return;
        name = k_button_names[code];
    } else if (kind == 2) {
        // Only SDL's two trigger axes, 4 and 5, have names in this list; stick axes and negative
        // travel are refused.
        if (direction < 0 || (code != 4 && code != 5)) return;
        name = code == 4 ? "L2" : "R2";
    } else if (kind != 0) {
        return;
    }
    char names[12][48];
    // The map is a single key, so all twelve names are read, one is replaced and the list is
    // written back. Input 10 with button code 0 changes place 5 from "Start" to "A".
    binds_snes_padmap_read(index, names);
    binds_copy(names[k_list_of_input[input]], 48, name);
    binds_snes_padmap_write(index, names);
    // Labels are indexed by input number, not by list place, so k_list_of_input is not applied
    // here.
    char* label = m->pad_labels[index][input];
    if (kind == 0)
        binds_copy(label, 32, "(unbound)");
    else
        pad_name_canonical(name, label);
}

// Returns true only for a key that is present and not blank, which is what makes a forgotten
// profile count as absent. Pass a null out to test for a value without copying it. Unlike the map
// and hotkeys, profile sections also treat lines starting with ';' as comments.
bool binds_snes_profile_parse(const std::string& text, const char* guid, const char* key, char* out, size_t size) {
    if (out && size) out[0] = 0;
    if (!binds_guid_ok(guid)) return false;
    PadmapFind f{key, {}, false};
    binds_config_walk(text, profile_section(guid).c_str(), true, padmap_cb, &f);
    if (!f.found) return false;
    trim_item(&f.value);
    if (out && size) binds_copy_clean(out, size, f.value.c_str());
    return !f.value.empty();
}

// Clears the output and leaves early for a missing GUID, so the file is not opened for nothing.
bool binds_snes_profile_get(const char* guid, const char* key, char* out, size_t size) {
    if (out && size) out[0] = 0;
    if (!guid || !*guid) return false;
    return binds_snes_profile_parse(config_text(), guid, key, out, size);
}

// Copies the player's current map from [GamepadMap], with dead zone and name from the model, into
// the pad's own section. NameCustom is left alone.
void binds_snes_profile_save(LauncherModel* m, int player) {
    if (!snes_player(m, player)) return;
    const std::string section = profile_section(m->settings.pad_guid[player - 1]);
    char names[12][48];
    binds_snes_padmap_read(player - 1, names);
    const char* path = binds_config_path();
    ini_set_value(path, section.c_str(), "Controls", join(names).c_str());
    int dz = m->settings.deadzone[player - 1];
    dz = dz < 0 ? 0 : dz > 100 ? 100 : dz;
    char text[16];
    snprintf(text, sizeof text, "%d", dz);
    ini_set_value(path, section.c_str(), "Deadzone", text);
    // An empty model name must not wipe the name already stored.
    if (m->pad_name[player - 1][0]) {
        char name[64];
        binds_copy_clean(name, sizeof name, m->pad_name[player - 1]);
        ini_set_value(path, section.c_str(), "Name", name);
    }
}

// Stores the cleaned name, marks it as custom, and puts the same cleaned text in the model so that
// screen and file agree.
void binds_snes_profile_rename(LauncherModel* m, int player, const char* name) {
    if (!snes_player(m, player) || !name || !*name) return;
    char clean[64];
    binds_copy_clean(clean, sizeof clean, name);
    const std::string section = profile_section(m->settings.pad_guid[player - 1]);
    ini_set_value(binds_config_path(), section.c_str(), "Name", clean);
    ini_set_value(binds_config_path(), section.c_str(), "NameCustom", "1");
    binds_copy(m->pad_name[player - 1], 64, clean);
}

// Blanks the keys, which binds_snes_profile_parse reports as not found. The live map and the model
// keep their present values.
void binds_snes_profile_forget(LauncherModel* m, int player) {
    if (!snes_player(m, player)) return;
    const std::string section = profile_section(m->settings.pad_guid[player - 1]);
    for (const char* key : {"Controls", "Name", "Deadzone"}) ini_set_value(binds_config_path(), section.c_str(), key, "");
    ini_set_value(binds_config_path(), section.c_str(), "NameCustom", "0");
}

// Makes the pad's stored profile the player's live setup. All three lookups use one snapshot of
// the file. Without stored controls or name the current ones stay, but a missing dead zone goes
// back to 10.
void binds_snes_profile_apply(LauncherModel* m, int player) {
    if (!snes_player(m, player)) return;
    const char* guid = m->settings.pad_guid[player - 1];
    const std::string text = config_text();
    char controls[768], dz[32], name[64];
    if (binds_snes_profile_parse(text, guid, "Controls", controls, sizeof controls))
        ini_set_value(binds_config_path(), "GamepadMap", player == 2 ? "ControlsP2" : "Controls", controls);
    if (binds_snes_profile_parse(text, guid, "Deadzone", dz, sizeof dz)) {
        // Text that is not a number reads as 0, and "150" is held to 100.
        const long v = strtol(dz, nullptr, 10);
        m->settings.deadzone[player - 1] = v < 0 ? 0 : v > 100 ? 100 : int32_t(v);
    } else {
        m->settings.deadzone[player - 1] = 10;
    }
    if (binds_snes_profile_parse(text, guid, "Name", name, sizeof name))
        binds_copy_clean(m->pad_name[player - 1], 64, name);
    // Comes last, once the map in the file has been replaced.
    binds_load_labels(m, player);
}

// Controls or a name make a profile known; a dead zone alone does not.
bool binds_snes_profile_known(const LauncherModel* m, int player) {
    if (!snes_player(m, player)) return false;
    const std::string text = config_text();
    const char* guid = m->settings.pad_guid[player - 1];
    return binds_snes_profile_parse(text, guid, "Controls", nullptr, 0) ||
           binds_snes_profile_parse(text, guid, "Name", nullptr, 0);
}

// Works in two passes: first, Gamepad players without a GUID are given a connected pad and its
// stored profile; then every Gamepad player with a GUID is named.
void binds_snes_assign_pads(LauncherModel* m, const GamepadInfo* pads, int count) {
    const char* id = binds_console_id(m);
    if (!id || strcmp(id, "snes") != 0) return;
    if (pads && count > 0) {
        if (count > 8) count = 8;
        for (int p = 0; p < 2; ++p) {
            // A GUID already set is kept even when that pad is not connected.
            if (m->settings.input_source[p] != 2 || m->settings.pad_guid[p][0]) continue;
            for (int i = 0; i < count; ++i) {
                // Skips pads without a GUID and pads the other player holds, so the first free pad
                // in connected order is taken.
                if (!pads[i].guid[0] || holds(m, 1 - p, pads[i].guid)) continue;
                binds_player_source_set(m, p, 2, pads[i].instance, pads[i].name, pads[i].guid);
                // Players count from 0 here but from 1 in the profile calls.
                binds_snes_profile_apply(m, p + 1);
                break;
            }
        }
    }
    // Runs even with no pads connected, since a name can come from the file alone.
    for (int p = 0; p < 2; ++p) {
        if (m->settings.input_source[p] != 2 || !m->settings.pad_guid[p][0]) continue;
        char name[64];
        // A stored name wins over the pad's reported one. pad_instance is not set on this path;
        // binds_pads_refresh matches it afterwards.
        if (binds_snes_profile_get(m->settings.pad_guid[p], "Name", name, sizeof name)) {
            binds_copy_clean(m->pad_name[p], 64, name);
            continue;
        }
        for (int i = 0; pads && i < count && i < 8; ++i)
            if (!strcmp(pads[i].guid, m->settings.pad_guid[p])) {
                binds_copy_clean(m->pad_name[p], 64, pads[i].name);
                m->pad_instance[p] = pads[i].instance;
                break;
            }
    }
}

struct HotkeyWalk {
    char (*labels)[32];
};

// Returns true on every line because the walk must reach all the actions, so for a repeated key
// the last line wins, the reverse of padmap_cb.
bool hotkey_cb(const BindsConfigLine& l, void* user) {
    auto* w = static_cast<HotkeyWalk*>(user);
    for (int a = 0; a < 18; ++a) {
        if (!key_is(l, k_hotkey_names[a])) continue;
        std::string v(l.value, l.value_len);
        // Cutting a comment can leave blanks behind: "Ctrl+R  # restart" becomes "Ctrl+R".
        v = v.substr(0, v.find('#'));
        while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.pop_back();
        if (v.empty() || binds_ieq(v.c_str(), "None") || binds_ieq(v.c_str(), "(unbound)"))
            binds_copy(w->labels[a], 32, "(unbound)");
        else
            binds_copy_clean(w->labels[a], 32, v.c_str());
    }
    return true;
}

// Defaults first, so an action the file does not mention keeps its default, while one set to
// "None" or left blank shows as unbound.
void binds_snes_hotkeys_parse(const std::string& text, char (*labels)[32]) {
    for (int a = 0; a < 18; ++a) binds_copy(labels[a], 32, k_hotkey_defaults[a]);
    HotkeyWalk w{labels};
    binds_config_walk(text, "KeyMap", false, hotkey_cb, &w);
}

void binds_snes_hotkeys_load(LauncherModel* m) { binds_snes_hotkeys_parse(config_text(), m->hotkey_labels); }

void binds_snes_hotkey_set(LauncherModel* m, int action, uint32_t keycode, uint32_t modifiers) {
    if (!m || action < 0 || action > 17) return;
    char text[96] = "";
    const char* name = keycode ? binds_sdl_key_name(keycode) : "";
    // Key code 0 and keys without a name both clear the action. "None" is written out because a
    // missing key would bring the default back on the next load.
    if (!keycode || !*name) {
        ini_set_value(binds_config_path(), "KeyMap", k_hotkey_names[action], "None");
        binds_copy(m->hotkey_labels[action], 32, "(unbound)");
        return;
    }
    // The masks are SDL's left and right bits for Ctrl, Alt and Shift, so either side counts.
    // Modifiers 0x41 with the S key give "Ctrl+Shift+S".
    snprintf(text, sizeof text, "%s%s%s%s", (modifiers & 0xC0) ? "Ctrl+" : "", (modifiers & 0x300) ? "Alt+" : "",
             (modifiers & 0x3) ? "Shift+" : "", name);
    // Limits the stored text to 63 characters; the label below has room for 31.
    text[63] = 0;
    ini_set_value(binds_config_path(), "KeyMap", k_hotkey_names[action], text);
    binds_copy(m->hotkey_labels[action], 32, text);
}

// Turns a stored name into its display form: "Lb" becomes "L1" and "DpadUp" becomes "D-Pad Up".
// Names not in the table, such as "A", pass through as they are.
void pad_name_canonical(const char* name, char out[32]) {
    if (!out) return;
    static const char* const k_map[][2] = {
        {"L1", "L1"},       {"Lb", "L1"},           {"R1", "R1"},           {"Rb", "R1"},
        {"L2", "L2"},       {"R2", "R2"},           {"L3", "L3"},           {"R3", "R3"},
        {"Back", "Back"},   {"Guide", "Guide"},     {"Start", "Start"},     {"DpadUp", "D-Pad Up"},
        {"DpadDown", "D-Pad Down"}, {"DpadLeft", "D-Pad Left"}, {"DpadRight", "D-Pad Right"}};
    for (const auto& e : k_map)
        if (binds_ieq(name, e[0])) {
            binds_copy(out, 32, e[1]);
            return;
        }
    binds_copy(out, 32, name);
}

// Names a raw capture without checking that the SNES map can store it: any axis gets a label here,
// while binds_snes_padmap_set takes only the triggers.
void pad_capture_label(int kind, int code, int direction, char out[32]) {
    if (!out) return;
    if (kind == 1) {
        const char* n = binds_sdl_pad_button_name(code);
        binds_copy(out, 32, *n ? n : "(unbound)");
    } else if (kind == 2) {
        const char* n = binds_sdl_pad_axis_name(code);
        // The sign shows the direction of travel, with zero shown as '+'; an axis without a name
        // pushed negative reads "axis-".
        snprintf(out, 32, "%s%c", *n ? n : "axis", direction < 0 ? '-' : '+');
    } else {
        binds_copy(out, 32, "(unbound)");
    }
}
