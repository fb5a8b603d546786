// The Genesis runtime's settings.ini sections [input.p1]..[input.p4]. A
// change rewrites one player's lines in place; every other line of the
// file (the runtime's own sections) is carried over byte for byte.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "launcher/bindings/binds_internal.h"
#include "launcher/bindings/binds_stores.h"

namespace {

// Holds the keyboard and pad bindings of four players for twelve inputs in one static table,
// loaded on first use and saved one player at a time. Loading fills in the defaults, then the
// parser follows the section headers and stores the lines found under a player's header. Getters
// answer from the table, so their path matters only for that first load. A setter changes the
// table, then the file is read again, that player's lines are replaced or inserted in its text,
// and the whole text is written back.
const char* const k_inputs[12] = {"Up", "Down", "Left", "Right", "A", "B", "C", "Start", "X", "Y", "Z", "Mode"};
// The rows are players 0 and 1. Players 2 and 3 start without keys, while the pad buttons below
// are the default for all four.
const int32_t k_keys[2][12] = {{82, 81, 80, 79, 29, 27, 6, 40, 4, 22, 7, 42},
                               {12, 14, 13, 15, 17, 16, 54, 229, 24, 18, 19, 56}};
const int32_t k_pad_buttons[12] = {11, 12, 13, 14, 1, 0, 2, 6, 3, 9, 10, 4};
constexpr size_t k_line_max = 511;

struct PadBind {
    // Kind 1 is a button and kind 2 an axis, with code as its number; other kinds are written as
    // "none". Direction is -1 or 1 for an axis and 0 otherwise.
    int32_t kind, code, direction;
};
struct GenesisState {
    int32_t keys[4][12];
    PadBind pads[4][12];
    bool loaded;
};
GenesisState s_gen;

void default_player(int p) {
    for (int i = 0; i < 12; ++i) {
        s_gen.keys[p][i] = p < 2 ? k_keys[p][i] : 0;
        s_gen.pads[p][i] = {1, k_pad_buttons[i], 0};
    }
}

void ensure(const char* path) {
    if (!s_gen.loaded) genesis_input_load(path);
}

bool ok(int player, int input) { return player >= 0 && player < 4 && input >= 0 && input < 12; }

// Numbers 0 to 11 are the key lines and 12 to 23 the pad lines in the same input order. With the
// defaults, n = 16 is input 4 of the pad half and gives "pad.A = button:1".
std::string player_line(int p, int n) {
    char line[96];
    if (n < 12) {
        snprintf(line, sizeof line, "key.%s = %d", k_inputs[n], s_gen.keys[p][n]);
    } else {
        const PadBind& b = s_gen.pads[p][n - 12];
        char field[48];
        if (b.kind == 1)
            snprintf(field, sizeof field, "button:%d", b.code);
        else if (b.kind == 2)
            snprintf(field, sizeof field, "axis:%d:%c", b.code, b.direction < 0 ? '-' : '+');
        else
            snprintf(field, sizeof field, "none");
        snprintf(line, sizeof line, "pad.%s = %s", k_inputs[n - 12], field);
    }
    return line;
}

size_t skip_blanks(const std::string& s) {
    size_t a = 0;
    while (a < s.size() && (s[a] == ' ' || s[a] == '\t')) ++a;
    return a;
}

// The "=" after the name is required, so a longer key that merely starts with this one does not
// match.
bool line_is_key(const std::string& line, const std::string& key) {
    size_t a = skip_blanks(line);
    if (line.compare(a, key.size(), key) != 0) return false;
    a += key.size();
    while (a < line.size() && (line[a] == ' ' || line[a] == '\t')) ++a;
    return a < line.size() && line[a] == '=';
}

bool blank(const std::string& s) { return skip_blanks(s) == s.size(); }

}  // namespace

void genesis_input_parse(const char* text, size_t size) {
    if (!text) return;
    int player = -1;
    for (std::string& line : binds_split_lines(std::string(text, size), k_line_max)) {
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.pop_back();
        const char* c = line.c_str() + skip_blanks(line);
        if (!*c || *c == '#' || *c == ';') continue;
        if (*c == '[') {
            const char* close = strchr(c, ']');
            // A "[" line without "]" is no header, and the current section goes on.
            if (!close) continue;
            const std::string name(c + 1, size_t(close - c - 1));
            // Any header ends the player's section; if no name matches, the lines below it are
            // ignored until the next player header.
            player = -1;
            for (int p = 0; p < 4; ++p) {
                char want[16];
                snprintf(want, sizeof want, "input.p%d", p + 1);
                if (name == want) player = p;
            }
            continue;
        }
        const char* eq = strchr(c, '=');
        if (player < 0 || !eq) continue;
        std::string key(c, size_t(eq - c));
        while (!key.empty() && binds_is_space(key.back())) key.pop_back();
        const char* value = eq + 1;
        while (*value == ' ' || *value == '\t') ++value;
        for (int i = 0; i < 12; ++i) {
            if (key == std::string("key.") + k_inputs[i]) {
                s_gen.keys[player][i] = int32_t(strtol(value, nullptr, 10));
            } else if (key == std::string("pad.") + k_inputs[i]) {
                // A value in neither known form leaves this as it is, so the input becomes unbound
                // instead of keeping its default.
                PadBind b{0, 0, 0};
                if (!strncmp(value, "button:", 7)) {
                    b = {1, int32_t(strtol(value + 7, nullptr, 10)), 0};
                } else if (!strncmp(value, "axis:", 5)) {
                    // The last colon stands before the sign: "axis:2:-" gives axis 2 with
                    // direction -1. Without a sign, as in "axis:2", the direction is 1.
                    const char* last = strrchr(value, ':');
                    b = {2, int32_t(strtol(value + 5, nullptr, 10)), last && last[1] == '-' ? -1 : 1};
                }
                s_gen.pads[player][i] = b;
            }
        }
    }
}

void genesis_input_read(const char* path) {
    std::string text;
    if (binds_file_read(path, &text) == BINDS_READ_OK) genesis_input_parse(text.data(), text.size());
}

void genesis_input_load(const char* path) {
    // The defaults go in first, so inputs missing from the file, or a file that cannot be read,
    // still have bindings.
    for (int p = 0; p < 4; ++p) default_player(p);
    genesis_input_read(path);
    s_gen.loaded = true;
}

int32_t genesis_key_get(const char* path, int player, int input) {
    ensure(path);
    return ok(player, input) ? s_gen.keys[player][input] : 0;
}

void genesis_pad_get(const char* path, int player, int input, int32_t* kind, int32_t* code, int32_t* direction) {
    ensure(path);
    const PadBind b = ok(player, input) ? s_gen.pads[player][input] : PadBind{0, 0, 0};
    if (kind) *kind = b.kind;
    if (code) *code = b.code;
    if (direction) *direction = b.direction;
}

// The same code may stay on other inputs and players; no other entry is cleared here.
void genesis_key_set(const char* path, int player, int input, int32_t code) {
    ensure(path);
    if (!ok(player, input)) return;
    s_gen.keys[player][input] = code;
    genesis_input_write_player(path, player);
}

void genesis_pad_set(const char* path, int player, int input, int32_t kind, int32_t code, int32_t direction) {
    ensure(path);
    if (!ok(player, input)) return;
    // Any size of direction is reduced to its sign, with 0 counted as positive, so the table holds
    // what the parser would read back.
    s_gen.pads[player][input] = {kind, code, kind == 2 ? (direction < 0 ? -1 : 1) : 0};
    genesis_input_write_player(path, player);
}

void genesis_reset_player(const char* path, int player) {
    ensure(path);
    if (player < 0 || player >= 4) return;
    default_player(player);
    genesis_input_write_player(path, player);
}

namespace {

// A section line as the reader sees one: "[" first, a "]" after it, and
// short enough to be read at all.
bool is_header(const std::string& line) {
    const size_t a = skip_blanks(line);
    return line.size() <= k_line_max && a < line.size() && line[a] == '[' && line.find(']', a) != std::string::npos;
}

}  // namespace

std::string genesis_input_render(int player, const std::string& existing) {
    // Lines are kept whole at any length; only the player's own are replaced.
    std::vector<std::string> lines = binds_split_lines(existing, 0);
    char header[24];
    snprintf(header, sizeof header, "[input.p%d]", player + 1);
    const size_t header_len = strlen(header);
    // Every section with the player's header: the reader takes the last
    // value of a key, so a key is replaced wherever it stands, and missing
    // keys go into the first section.
    std::vector<std::pair<size_t, size_t>> bodies;
    for (size_t i = 0; i < lines.size(); ++i) {
        // The compared header includes its "]", so a section such as "[input.p10]" is not taken
        // for player 1.
        if (!is_header(lines[i]) || lines[i].compare(skip_blanks(lines[i]), header_len, header) != 0) continue;
        size_t end = i + 1;
        while (end < lines.size() && !is_header(lines[end])) ++end;
        bodies.emplace_back(i + 1, end);
        // The loop's own increment then lands on the header that ended this section, which may be
        // the player's again.
        i = end - 1;
    }
    if (bodies.empty()) {
        if (!lines.empty() && !lines.back().empty()) lines.emplace_back();
        lines.emplace_back(header);
        for (int n = 0; n < 24; ++n) lines.push_back(player_line(player, n));
    } else {
        for (int n = 0; n < 24; ++n) {
            const std::string key = std::string(n < 12 ? "key." : "pad.") + k_inputs[n % 12];
            const std::string text = player_line(player, n);
            bool replaced = false;
            for (const auto& body : bodies)
                for (size_t i = body.first; i < body.second; ++i)
                    if (lines[i].size() <= k_line_max && line_is_key(lines[i], key)) {
                        lines[i] = text;
                        replaced = true;
                    }
            if (replaced) continue;
            // New lines go after the last line with text in the first section, so blank lines
            // before the next header stay where they are.
            size_t at = bodies[0].second;
            while (at > bodies[0].first && blank(lines[at - 1])) --at;
            lines.insert(lines.begin() + long(at), text);
            for (auto& body : bodies) {
                // Keeps the ranges true after the insert. For a header at 0, a key at 1 and a
                // blank at 2, the range is 1 to 3 and the new line goes in at 2, making it 1 to 4.
                // In an empty section the insert is at the start itself, which must not move, or
                // the new line would fall outside.
                if (body.first > at) ++body.first;
                if (body.second >= at) ++body.second;
            }
        }
    }
    std::string out;
    for (const std::string& l : lines) {
        out += l;
        out += '\n';
    }
    return out;
}

// Needs a loaded table, as an unloaded one would be written out as zeros and "none"; the setters
// and the reset call ensure() first.
void genesis_input_write_player(const char* path, int player) {
    if (player < 0 || player >= 4) return;
    std::string existing;
    // A file that exists but cannot be read holds the runtime's other
    // settings: never replaced by one of only our lines.
    if (binds_file_read(path, &existing) == BINDS_READ_FAILED) return;
    binds_file_write(path, genesis_input_render(player, existing));
}

// Drops the bindings in memory without saving; the next getter or setter loads them again from the
// path it is given.
void genesis_input_unload() { s_gen = GenesisState{}; }
