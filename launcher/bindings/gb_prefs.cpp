// The GB/GBC keyboard lines of the runtime's runtime_prefs.ini: two
// players x eight inputs, each key held by one entry only. Only the
// sixteen lines of this store are rewritten; every other line is carried
// over byte for byte.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "launcher/bindings/binds_internal.h"
#include "launcher/bindings/binds_stores.h"

namespace {

// Keeps one table of key codes for eight inputs and two players, and syncs it with lines of a
// shared preferences file. The first get, set or reset loads the table: defaults go in, the file's
// lines are laid over them, and a repair step settles keys held twice. From then on the table
// answers, and the path serves only for writing until an unload. A set or reset reads the file
// afresh and replaces the store's lines in its text, so that changes made to other lines meanwhile
// survive.
const char* const k_inputs[8] = {"up", "down", "left", "right", "a", "b", "start", "select"};
// Indexed [input][player] like the live table; 0 means no key, as for start of player 1. The
// repair step compares against these to tell a custom binding from a default.
const int32_t k_defaults[8][2] = {{82, 26}, {81, 22}, {80, 4}, {79, 7}, {29, 13}, {27, 14}, {40, 0}, {42, 229}};
constexpr size_t k_line_max = 255;

struct GbState {
    int32_t keys[8][2];
    bool loaded;
};
GbState s_gb;

void ensure(const char* path) {
    if (!s_gb.loaded) gb_prefs_load(path);
}

std::string key_of(int input, int player) {
    char k[32];
    snprintf(k, sizeof k, "keyboard.%s.%d", k_inputs[input], player);
    return k;
}

size_t skip_blanks(const std::string& s) {
    size_t a = 0;
    while (a < s.size() && (s[a] == ' ' || s[a] == '\t')) ++a;
    return a;
}

}  // namespace

// Works on top of what the table holds: an entry not named in the text, or whose value has neither
// form, keeps its key.
void gb_prefs_parse(const char* text, size_t size) {
    if (!text) return;
    for (std::string& line : binds_split_lines(std::string(text, size), k_line_max)) {
        const char* c = line.c_str() + skip_blanks(line);
        if (*c == '#' || *c == ';') continue;
        const char* eq = strchr(c, '=');
        if (!eq) continue;
        std::string key(c, size_t(eq - c));
        while (!key.empty() && binds_is_space(key.back())) key.pop_back();
        std::string value(eq + 1);
        value.erase(0, skip_blanks(value));
        while (!value.empty() && binds_is_space(value.back())) value.pop_back();
        for (int i = 0; i < 8; ++i)
            for (int p = 0; p < 2; ++p) {
                if (key != key_of(i, p)) continue;
                if (!value.compare(0, 4, "key:"))
                    s_gb.keys[i][p] = int32_t(strtol(value.c_str() + 4, nullptr, 10));
                else if (value == "none")
                    s_gb.keys[i][p] = 0;
            }
    }
}

// Settles keys held by several entries. If the file binds a of player 0 to 26, the default of up
// for player 1, the custom a keeps it and up of player 1 becomes 0.
void gb_prefs_repair() {
    for (int i = 0; i < 8; ++i)
        for (int p = 0; p < 2; ++p) {
            const int32_t key = s_gb.keys[i][p];
            if (!key) continue;
            // The holder: a custom binding beats a default one; then player
            // 0 before 1, then the lower input.
            int best_i = -1, best_p = -1;
            bool best_custom = false;
            for (int p2 = 0; p2 < 2; ++p2)
                for (int i2 = 0; i2 < 8; ++i2) {
                    if (s_gb.keys[i2][p2] != key) continue;
                    const bool custom = k_defaults[i2][p2] != key;
                    // The first match stands unless it is a default and a custom one follows; a
                    // second custom one does not displace it.
                    if (best_i < 0 || (custom && !best_custom)) {
                        best_i = i2;
                        best_p = p2;
                        best_custom = custom;
                    }
                }
            for (int p2 = 0; p2 < 2; ++p2)
                for (int i2 = 0; i2 < 8; ++i2)
                    if (s_gb.keys[i2][p2] == key && !(i2 == best_i && p2 == best_p)) s_gb.keys[i2][p2] = 0;
        }
}

void gb_prefs_read(const char* path) {
    std::string text;
    if (path && binds_file_read(path, &text) == BINDS_READ_OK) gb_prefs_parse(text.data(), text.size());
}

void gb_prefs_load(const char* path) {
    memcpy(s_gb.keys, k_defaults, sizeof k_defaults);
    gb_prefs_read(path);
    // Has to follow the read: a key from the file may equal the default of an input the file does
    // not mention.
    gb_prefs_repair();
    s_gb.loaded = true;
}

int32_t gb_prefs_get(const char* path, int input, int player) {
    ensure(path);
    return input >= 0 && input < 8 && player >= 0 && player < 2 ? s_gb.keys[input][player] : 0;
}

int32_t gb_prefs_get_primary(const char* path, int input) { return gb_prefs_get(path, input, 0); }

void gb_prefs_set(const char* path, int input, int player, int32_t code) {
    ensure(path);
    if (input < 0 || input >= 8 || player < 0 || player > 1 || code < 0 || code >= 512) return;
    // The key is taken from its old holder before it is stored, or the new entry would be wiped
    // too. Code 0 skips this, since several entries may be unbound at once.
    if (code)
        for (auto& entry : s_gb.keys)
            for (int32_t& k : entry)
                if (k == code) k = 0;
    s_gb.keys[input][player] = code;
    if (path) gb_prefs_write(path);
}

void gb_prefs_set_primary(const char* path, int input, int32_t code) { gb_prefs_set(path, input, 0, code); }

void gb_prefs_reset(const char* path) {
    ensure(path);
    memcpy(s_gb.keys, k_defaults, sizeof k_defaults);
    if (path) gb_prefs_write(path);
}

std::string gb_prefs_render(const std::string& existing) {
    std::vector<std::string> lines = binds_split_lines(existing, 0);
    for (int i = 0; i < 8; ++i)
        for (int p = 0; p < 2; ++p) {
            const std::string key = key_of(i, p);
            char line[64];
            if (s_gb.keys[i][p])
                snprintf(line, sizeof line, "%s=key:%d", key.c_str(), s_gb.keys[i][p]);
            else
                snprintf(line, sizeof line, "%s=none", key.c_str());
            bool replaced = false;
            for (std::string& l : lines) {
                size_t a = skip_blanks(l);
                if (l.compare(a, key.size(), key) != 0) continue;
                a += key.size();
                while (a < l.size() && (l[a] == ' ' || l[a] == '\t')) ++a;
                // Every line of the key: the reader takes the last one.
                if (a < l.size() && l[a] == '=') {
                    l = line;
                    replaced = true;
                }
            }
            if (!replaced) lines.emplace_back(line);
        }
    std::string out;
    for (const std::string& l : lines) {
        out += l;
        out += '\n';
    }
    return out;
}

void gb_prefs_write(const char* path) {
    if (!path) return;
    std::string existing;
    // The file holds the runtime's other preferences: one that cannot be
    // read is never replaced by our sixteen lines alone.
    if (binds_file_read(path, &existing) == BINDS_READ_FAILED) return;
    binds_file_write(path, gb_prefs_render(existing));
}

// Clears the loaded flag along with the keys, so the next get reads the file again.
void gb_prefs_unload() { s_gb = GbState{}; }
