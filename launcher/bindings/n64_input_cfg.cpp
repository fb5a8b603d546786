// The N64 runtime's input.cfg: keyboard and shared pad bindings, two per
// input, one "<dev>.<input>.<idx>=<field>" line each.
#include <cstdio>
#include <cstring>

#include "launcher/bindings/binds_internal.h"
#include "launcher/bindings/binds_names.h"
#include "launcher/bindings/binds_stores.h"

namespace {

// The position in this array is the input index that get and set take, and both default lists in
// fill_defaults follow the same order, so an entry can't move here alone.
const char* const k_inputs[N64_INPUTS] = {"A",         "B",          "Z",        "START",    "DPAD_UP",
                                          "DPAD_DOWN", "DPAD_LEFT",  "DPAD_RIGHT", "L",      "R",
                                          "C_UP",      "C_DOWN",     "C_LEFT",   "C_RIGHT",  "STICK_UP",
                                          "STICK_DOWN", "STICK_LEFT", "STICK_RIGHT"};
const char* const k_devices[2] = {"kb", "pad"};
// The index is the binding kind stored in the table. The parser searches from 1, because "none"
// carries no colon or value and is matched on its own.
const char* const k_words[8] = {"none", "key", "button", "axis+", "axis-", "joybtn", "joyaxis+", "joyaxis-"};
constexpr size_t k_line_max = 255;

using Table = InputBinding[2][N64_INPUTS][2];

// Table is an array type, so the parameter is a pointer and the caller's own table is filled. A
// binding of {0, -1} means unbound.
void fill_defaults(Table t) {
    static const int32_t k_kb[N64_INPUTS] = {27, 29, 225, 40, 82, 81, 80, 79, 20, 8, 12, 14, 13, 15, 26, 22, 4, 7};
    // Each pair is kind and value. Z's {3, 4} is written as "axis+:4" and labelled LT; C_UP's {4,
    // 3} is "axis-:3", labelled R-Stick Up.
    static const InputBinding k_pad[N64_INPUTS] = {{2, 0},  {2, 1},  {3, 4}, {2, 6}, {2, 11}, {2, 12},
                                                   {2, 13}, {2, 14}, {2, 9}, {2, 10}, {4, 3}, {3, 3},
                                                   {4, 2},  {3, 2},  {4, 1}, {3, 1}, {4, 0},  {3, 0}};
    for (int i = 0; i < N64_INPUTS; ++i) {
        t[0][i][0] = {1, k_kb[i]};
        t[0][i][1] = {0, -1};
        t[1][i][0] = k_pad[i];
        t[1][i][1] = {0, -1};
    }
    // These three second bindings must follow the loop, which clears every index 1.
    t[0][2][1] = {1, 44};
    t[0][3][1] = {1, 88};
    t[1][2][1] = {3, 5};
}

// There is one table for the whole process and the path isn't kept with it. Once loaded is set,
// get and set work on this table whatever path they are given, and the path then matters only for
// writing.
struct N64State {
    Table table;
    bool loaded;
};
N64State s_n64;

const char* path_or_default(const char* path) { return path && *path ? path : "input.cfg"; }

void ensure(const char* path) {
    if (!s_n64.loaded) n64_input_cfg_load(path);
}

// Takes digits up to the end of the string and nothing else: "7" gives 7, while "", "-1" and "7 "
// fail. *out is untouched on failure.
bool parse_number(const char* s, int32_t* out) {
    if (*s < '0' || *s > '9') return false;
    long v = 0;
    for (; *s >= '0' && *s <= '9'; ++s) {
        v = v * 10 + (*s - '0');
        if (v > 0x7fffffff) return false;
    }
    if (*s) return false;
    *out = int32_t(v);
    return true;
}

std::string file_text(const Table t) {
    Table defaults;
    fill_defaults(defaults);
    std::string out =
        "# Tarnwick input bindings - managed by the launcher's\n"
        "# per-controller rebinding menu. Format: <dev>.<input>.<idx>=<field>\n"
        "#   dev:   kb (keyboard) | pad (controller, shared by all gamepads)\n"
        "#   field: key:<scancode> | button:<n> | axis+:<n> | axis-:<n> | none\n";
    char line[96];
    // Index 0 must be written before index 1 of the same input, because the parser clears index 1
    // whenever it reads a line for index 0.
    for (int d = 0; d < 2; ++d)
        for (int i = 0; i < N64_INPUTS; ++i)
            for (int x = 0; x < 2; ++x) {
                const InputBinding& b = t[d][i][x];
                // Only kinds 1 to 7 may reach k_words with a value; a kind outside the list is
                // written as none rather than used as an index.
                if (b.kind == 0 || b.kind < 0 || b.kind > 7) {
                    // An unbinding where a default exists must survive the
                    // next load; without a default, no line is the same.
                    if (defaults[d][i][x].kind == 0 && b.kind == 0) continue;
                    // Clearing Z's second key gives "kb.Z.1=none", since key 44 is its default.
                    // Clearing A's second key writes nothing.
                    snprintf(line, sizeof line, "%s.%s.%d=none\n", k_devices[d], k_inputs[i], x);
                } else {
                    snprintf(line, sizeof line, "%s.%s.%d=%s:%d\n", k_devices[d], k_inputs[i], x, k_words[b.kind],
                             b.value);
                }
                out += line;
            }
    return out;
}

}  // namespace

// Starts again from the defaults, so inputs the text doesn't mention get their default and not
// their earlier binding. Null text leaves pure defaults and still counts as loaded.
void n64_input_cfg_parse(const char* text, size_t size) {
    fill_defaults(s_n64.table);
    s_n64.loaded = true;
    if (!text) return;
    for (std::string& line : binds_split_lines(std::string(text, size), k_line_max)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string lhs = line.substr(0, eq);
        // The first and last dots cut the key in three. In "pad.C_UP.0" they are at 3 and 8,
        // giving "pad", "C_UP" and "0". With fewer than two dots the line is skipped.
        const size_t d1 = lhs.find('.'), d2 = lhs.rfind('.');
        if (d1 == std::string::npos || d1 == d2) continue;
        const std::string dev = lhs.substr(0, d1), input = lhs.substr(d1 + 1, d2 - d1 - 1);
        std::string idx = lhs.substr(d2 + 1);
        int d = -1, in = -1;
        for (int k = 0; k < 2; ++k)
            if (dev == k_devices[k]) d = k;
        for (int k = 0; k < N64_INPUTS; ++k)
            if (input == k_inputs[k]) in = k;
        size_t lead = 0;
        while (lead < idx.size() && (idx[lead] == ' ' || idx[lead] == '\t')) ++lead;
        // Blanks before "=" end up after the number; they do no harm.
        size_t end = idx.size();
        while (end > lead && (idx[end - 1] == ' ' || idx[end - 1] == '\t')) --end;
        idx = idx.substr(lead, end - lead);
        int32_t index = -1;
        // All three table indexes are checked here, before the store below. Device and input names
        // match only in the exact case of the lists.
        if (d < 0 || in < 0 || !parse_number(idx.c_str(), &index) || index > 1) continue;
        const std::string field = line.substr(eq + 1);
        InputBinding b{0, -1};
        if (field != "none") {
            const size_t colon = field.find(':');
            if (colon == std::string::npos) continue;
            const std::string word = field.substr(0, colon);
            int kind = -1;
            for (int k = 1; k < 8; ++k)
                if (word == k_words[k]) kind = k;
            int32_t value = 0;
            if (kind < 0 || !parse_number(field.c_str() + colon + 1, &value)) continue;
            b = {kind, value};
        }
        s_n64.table[d][in][index] = b;
        // A first binding replaces the whole default pair. "kb.Z.0=key:4" alone also removes the
        // default second key 44; a "kb.Z.1" line must come later to set one.
        if (index == 0) s_n64.table[d][in][1] = {0, -1};
    }
}

// Refreshes the table but puts the loaded flag back, as the parser sets it. If nothing was loaded
// before, the next get or set still does a full load.
void n64_input_cfg_read(const char* path) {
    const bool loaded = s_n64.loaded;
    std::string text;
    if (binds_file_read(path_or_default(path), &text) == BINDS_READ_OK)
        n64_input_cfg_parse(text.data(), text.size());
    else
        fill_defaults(s_n64.table);
    s_n64.loaded = loaded;
}

void n64_input_cfg_load(const char* path) {
    n64_input_cfg_read(path);
    s_n64.loaded = true;
}

// The outputs are set to unbound before the range check, so a bad index gives 0 and -1 instead of
// leftover values. Either pointer may be null.
void n64_input_cfg_get(const char* path, int device, int input, int index, int32_t* kind, int32_t* value) {
    if (kind) *kind = 0;
    if (value) *value = -1;
    if (device < 0 || device > 1 || index < 0 || index > 1 || input < 0 || input >= N64_INPUTS) return;
    ensure(path);
    const InputBinding& b = s_n64.table[device][input][index];
    if (kind) *kind = b.kind;
    if (value) *value = b.value;
}

void n64_input_cfg_set(const char* path, int device, int input, int index, int32_t kind, int32_t value) {
    if (device < 0 || device > 1 || index < 0 || index > 1 || input < 0 || input >= N64_INPUTS) return;
    // The load has to come before the change: the write below puts out the whole table, so the
    // other bindings must already be in it.
    ensure(path);
    s_n64.table[device][input][index] = kind == 0 ? InputBinding{0, -1} : InputBinding{kind, value};
    n64_input_cfg_write(path);
}

void n64_input_cfg_reset(const char* path, int device) {
    if (device < 0 || device > 1) return;
    ensure(path);
    Table defaults;
    fill_defaults(defaults);
    // The local array keeps its full type, so sizeof covers all inputs and both indexes of this
    // one device. The other device's bindings stay.
    memcpy(s_n64.table[device], defaults[device], sizeof defaults[device]);
    n64_input_cfg_write(path);
}

// The old text is read only to learn whether the file is readable, then dropped. A file that
// exists but can't be read is left alone; otherwise the whole file is replaced, including lines
// added by hand.
void n64_input_cfg_write(const char* path) {
    std::string existing;
    if (binds_file_read(path_or_default(path), &existing) == BINDS_READ_FAILED) return;
    binds_file_write(path_or_default(path), file_text(s_n64.table));
}

void n64_binding_label(int32_t kind, int32_t value, char* out, size_t cap) {
    if (!out || cap == 0) return;
    static const char* const k_buttons[15] = {"A",  "B",  "X",        "Y",          "Back",       "Guide",
                                              "Start", "L3", "R3",     "LB",         "RB",         "D-Pad Up",
                                              "D-Pad Down", "D-Pad Left", "D-Pad Right"};
    // Indexed by axis number, with k_neg for the other direction: axis 3 is R-Stick Down here and
    // R-Stick Up there. The triggers read the same in both.
    static const char* const k_pos[6] = {"L-Stick Right", "L-Stick Down", "R-Stick Right", "R-Stick Down", "LT", "RT"};
    static const char* const k_neg[6] = {"L-Stick Left", "L-Stick Up", "R-Stick Left", "R-Stick Up", "LT", "RT"};
    // As unsigned, a negative value becomes very large, so the single upper bound in the cases
    // below also catches -1.
    const uint32_t v = uint32_t(value);
    char text[64];
    switch (kind) {
    case 1: {
        const char* name = binds_sdl_scancode_name(value);
        if (*name)
            snprintf(text, sizeof text, "%s", name);
        else
            snprintf(text, sizeof text, "Key %d", value);
        break;
    }
    case 2: snprintf(text, sizeof text, "%s", v < 15 ? k_buttons[v] : "Button"); break;
    case 3: snprintf(text, sizeof text, "%s", v < 6 ? k_pos[v] : "Axis+"); break;
    case 4: snprintf(text, sizeof text, "%s", v < 6 ? k_neg[v] : "Axis-"); break;
    case 5: snprintf(text, sizeof text, "Btn %d", value); break;
    case 6: snprintf(text, sizeof text, "Axis %d+", value); break;
    case 7: snprintf(text, sizeof text, "Axis %d-", value); break;
    default: snprintf(text, sizeof text, "\xE2\x80\x94"); break;
    }
    binds_copy(out, cap, text);
}

// Clears the loaded flag with the table, so the next get or set reads the file again.
void n64_input_cfg_unload() { s_n64 = N64State{}; }
