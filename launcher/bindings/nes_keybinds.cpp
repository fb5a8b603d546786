// The NES runtime's keybinds.ini: four players' keys, the Zapper options
// and the 3D camera keys. The file is written whole only when it is
// created; every change after that replaces one line through
// ini_set_value, so the gamepad sections the runtime keeps survive.
#include <cstdio>
#include <cstring>

#include "host/keybinds.h"
#include "launcher/bindings/binds.h"
#include "launcher/bindings/binds_internal.h"
#include "launcher/bindings/binds_stores.h"

namespace {

// This order is the input index used by get, set and k_keys. The template prints the inputs in
// another order through k_order, which doesn't affect the indexes.
const char* const k_inputs[8] = {"up", "down", "left", "right", "a", "b", "start", "select"};
const char* const k_actions[12] = {"look_up",  "look_down",  "look_left",      "look_right",    "roll_left", "roll_right",
                                   "zoom_in",  "zoom_out",   "sprite_smaller", "sprite_larger", "reset",     "toggle"};
const int32_t k_keys[2][8] = {{82, 81, 80, 79, 29, 27, 40, 49}, {26, 22, 4, 7, 14, 15, 49, 229}};
// Follows the order of k_actions; the two lists must change together.
const int32_t k_camera[12] = {96, 90, 92, 94, 95, 97, 87, 86, 89, 91, 93, 98};
constexpr size_t k_line_max = 255;

// The keys are scancodes, with 0 where a player has no default. camera_seen records which camera
// lines the parser met, so that a load can tell which are absent from the file.
struct NesState {
    int32_t keys[4][8];
    bool mouse, crosshair;
    int32_t camera[12];
    bool camera_seen[12];
    bool loaded;
};
NesState s_nes;

// Changes memory only. Players 3 and 4 have no default keys and get 0 throughout.
void default_keys(int p) {
    for (int i = 0; i < 8; ++i) s_nes.keys[p][i] = p < 2 ? k_keys[p][i] : 0;
}

void ensure(const char* path) {
    if (!s_nes.loaded) nes_keybinds_load(path);
}

// Prints the current state, so the defaults must be in s_nes before the call. Sections are written
// for players 1 and 2 only; a line for player 3 or 4 comes from nes_keys_set or a reset.
std::string template_text() {
    std::string out =
        "# NES Controller Keybinds\n"
        "# Edit key names to customize. Use SDL key names.\n"
        "# Common keys: Z, X, Tab, Return, Up, Down, Left, Right\n"
        "# A, B, C, ..., W, S, D, K, L, Space, Left Shift, Right Shift\n"
        "\n";
    static const int k_order[8] = {4, 5, 7, 6, 0, 1, 2, 3};  // a b select start up down left right
    char line[128];
    for (int p = 0; p < 2; ++p) {
        snprintf(line, sizeof line, "[player%d]\n", p + 1);
        out += line;
        for (int i : k_order) {
            snprintf(line, sizeof line, "%s = %s\n", k_inputs[i], binds_scancode_text(s_nes.keys[p][i]));
            out += line;
        }
        out += "\n";
    }
    out += "[zapper]\n"
           "# Mouse as the Zapper light gun (default on for Zapper games):\n"
           "# left click = trigger, mouse position = aim.  Set false to disable.\n";
    out += std::string("mouse = ") + (s_nes.mouse ? "true" : "false") + "\n";
    out += "# Show a crosshair at the aim point (and hide the OS cursor).\n";
    out += std::string("crosshair = ") + (s_nes.crosshair ? "true" : "false") + "\n\n";
    out += "[camera]\n"
           "# Optional Voxel/3D camera keys. Gamepad look defaults to the right stick.\n";
    for (int a = 0; a < 12; ++a) {
        snprintf(line, sizeof line, "%s = %s\n", k_actions[a], binds_scancode_text(s_nes.camera[a]));
        out += line;
    }
    out += "\n"
           "# Gamepad bindings (SDL game-controller button names).\n"
           "# Values may list multiple buttons separated by commas, e.g. \"a, b\".\n"
           "# Valid names: a b x y back start guide leftshoulder rightshoulder\n"
           "#   leftstick rightstick dpup dpdown dpleft dpright (use \"none\" to unbind).\n"
           "# deadzone: left-stick threshold 0-32767.  analog: stick also moves the d-pad.\n"
           "# Names are positional (a=bottom, b=right, x=left, y=top on an Xbox pad).\n"
           "\n";
    // The gamepad sections are fixed text. The parser here treats them as unknown sections and
    // skips their lines.
    for (int g = 1; g <= 2; ++g) {
        snprintf(line, sizeof line, "[gamepad%d]\n", g);
        out += line;
        out += "a = a,b\nb = x,y\nselect = back\nstart = start\nup = dpup\ndown = dpdown\n"
               "left = dpleft\nright = dpright\ndeadzone = 16000\nanalog = true\n\n";
    }
    return out;
}

void set_line(const char* path, const char* section, const char* key, int32_t code) {
    ini_set_value(path, section, key, binds_scancode_text(code));
}

}  // namespace

int32_t nes_key_from_name(const char* name) { return int32_t(host_keybinds_value_scancode(name)); }

// Lays the text over the present state: a key that isn't mentioned keeps its value. The caller
// sets defaults first if it wants them, as nes_keybinds_load does.
void nes_keybinds_parse(const char* text, size_t size) {
    if (!text) return;
    enum { NONE, PLAYER, ZAPPER, CAMERA } kind = NONE;
    int player = 0;
    for (std::string& line : binds_split_lines(std::string(text, size), k_line_max)) {
        while (!line.empty() && binds_is_space(line.back())) line.pop_back();
        size_t a = 0;
        while (a < line.size() && (line[a] == ' ' || line[a] == '\t')) ++a;
        const char* c = line.c_str() + a;
        if (!*c || *c == '#' || *c == ';') continue;
        if (*c == '[') {
            std::string name(c + 1);
            const size_t close = name.find(']');
            if (close != std::string::npos) name.resize(close);
            // Cleared for each header, so lines under an unknown section are ignored instead of
            // landing in the section before it.
            kind = NONE;
            // "[player3]" leaves the seven characters "player3", and the last one gives player
            // index 2. Section names must be in lower case, while the keys below are lowered
            // before matching.
            if (name.size() == 7 && !name.compare(0, 6, "player") && name[6] >= '1' && name[6] <= '4') {
                kind = PLAYER;
                player = name[6] - '1';
            } else if (name == "zapper") {
                kind = ZAPPER;
            } else if (name == "camera") {
                kind = CAMERA;
            }
            continue;
        }
        const char* eq = strchr(c, '=');
        if (kind == NONE || !eq) continue;
        std::string key(c, size_t(eq - c));
        while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.pop_back();
        for (char& k : key) k = (k >= 'A' && k <= 'Z') ? char(k - 'A' + 'a') : k;
        const char* value = eq + 1;
        while (*value == ' ' || *value == '\t') ++value;
        if (kind == PLAYER) {
            for (int i = 0; i < 8; ++i)
                if (key == k_inputs[i]) s_nes.keys[player][i] = nes_key_from_name(value);
        } else if (kind == ZAPPER) {
            char v[16];
            binds_copy(v, sizeof v, value);
            binds_lower(v);
            // Anything but these three words, in any case, turns the option off; "on" does too.
            const bool on = !strcmp(v, "true") || !strcmp(v, "1") || !strcmp(v, "yes");
            if (key == "mouse") s_nes.mouse = on;
            if (key == "crosshair") s_nes.crosshair = on;
        } else {
            for (int i = 0; i < 12; ++i)
                if (key == k_actions[i]) {
                    s_nes.camera[i] = nes_key_from_name(value);
                    // Marked even if the value names no known key, so nes_keybinds_load won't
                    // replace a line the user has written.
                    s_nes.camera_seen[i] = true;
                }
        }
    }
}

// Merges the file into memory without setting defaults, writing anything or touching the loaded
// flag. If the read doesn't succeed, the state stays as it was.
void nes_keybinds_read(const char* path) {
    std::string text;
    if (binds_file_read(path, &text) == BINDS_READ_OK) nes_keybinds_parse(text.data(), text.size());
}

// Defaults go in first, so whatever the file leaves out already has its value when the parser has
// run.
void nes_keybinds_load(const char* path) {
    for (int p = 0; p < 4; ++p) default_keys(p);
    s_nes.mouse = s_nes.crosshair = true;
    memcpy(s_nes.camera, k_camera, sizeof k_camera);
    memset(s_nes.camera_seen, 0, sizeof s_nes.camera_seen);
    // Set before the read, so a failed read isn't tried again on every get; the defaults serve
    // until a new load or an unload.
    s_nes.loaded = true;
    std::string text;
    const BindsRead r = binds_file_read(path, &text);
    if (r == BINDS_READ_MISSING) {
        // The template is made from the defaults just set, so memory and file agree and there is
        // nothing to parse.
        binds_file_write(path, template_text());
        return;
    }
    if (r == BINDS_READ_FAILED) return;  // defaults in memory; the file stays as it is
    nes_keybinds_parse(text.data(), text.size());
    // Camera keys absent from the file are added with their defaults, which memory already holds.
    // This must follow the parse, which fills camera_seen.
    for (int a = 0; a < 12; ++a)
        if (!s_nes.camera_seen[a]) set_line(path, "camera", k_actions[a], k_camera[a]);
}

// A player or input out of range gives 0, the same value as a key with no default.
int32_t nes_keys_get(const char* path, int player, int input) {
    ensure(path);
    return player >= 0 && player < 4 && input >= 0 && input < 8 ? s_nes.keys[player][input] : 0;
}

// Updates memory, then one line of the file. Player index 2 is written under "player3", as the
// file counts from 1.
void nes_keys_set(const char* path, int player, int input, int32_t code) {
    ensure(path);
    if (player < 0 || player >= 4 || input < 0 || input >= 8) return;
    s_nes.keys[player][input] = code;
    char section[16];
    snprintf(section, sizeof section, "player%d", player + 1);
    set_line(path, section, k_inputs[input], code);
}

// Resets the keys of one player and writes them as eight separate line updates. For players 3 and
// 4 this stores code 0 for each input.
void nes_keys_reset_player(const char* path, int player) {
    ensure(path);
    if (player < 0 || player >= 4) return;
    default_keys(player);
    char section[16];
    snprintf(section, sizeof section, "player%d", player + 1);
    for (int i = 0; i < 8; ++i) set_line(path, section, k_inputs[i], s_nes.keys[player][i]);
}

// Either pointer may be null when the caller wants just one of the options.
void nes_zapper_get(const char* path, bool* mouse, bool* crosshair) {
    ensure(path);
    if (mouse) *mouse = s_nes.mouse;
    if (crosshair) *crosshair = s_nes.crosshair;
}

// Both options are passed together, so a caller changing one must hand back the other's current
// value. The words written are ones the parser accepts.
void nes_zapper_set(const char* path, bool mouse, bool crosshair) {
    s_nes.mouse = mouse;
    s_nes.crosshair = crosshair;
    ini_set_value(path, "zapper", "mouse", mouse ? "true" : "false");
    ini_set_value(path, "zapper", "crosshair", crosshair ? "true" : "false");
}

int32_t nes_camera_get(const char* path, int action) {
    ensure(path);
    return action >= 0 && action < 12 ? s_nes.camera[action] : 0;
}

// An action out of range changes neither memory nor the file.
void nes_camera_set(const char* path, int action, int32_t code) {
    ensure(path);
    if (action < 0 || action >= 12) return;
    s_nes.camera[action] = code;
    set_line(path, "camera", k_actions[action], code);
}

// Writes all twelve lines, also for keys that already had their default.
void nes_camera_reset(const char* path) {
    ensure(path);
    memcpy(s_nes.camera, k_camera, sizeof k_camera);
    for (int a = 0; a < 12; ++a) set_line(path, "camera", k_actions[a], k_camera[a]);
}

// Clearing the state also clears loaded, so the next call that goes through ensure loads the file
// afresh.
void nes_keybinds_unload() { s_nes = NesState{}; }
