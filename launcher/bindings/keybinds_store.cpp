// The runtime keybinds.ini of two players x 16 rows. The file format and
// its reader are the host shell's: this store parses through the host's
// shared reader and alias table, so both always read a file alike.
#include <cstdio>
#include <cstring>

#include "host/keybinds.h"
#include "launcher/bindings/binds_internal.h"
#include "launcher/bindings/binds_stores.h"

namespace {

const char* const k_names[KEYBINDS_ROWS] = {"a",  "b",    "x",    "y",     "l",  "r",  "start", "select",
                                            "up", "down", "left", "right", "l2", "r2", "l3",    "r3"};
const uint32_t k_defaults[KEYBINDS_ROWS] = {27, 29, 22, 4, 6, 25, 40, 229, 82, 81, 80, 79, 20, 8, 0, 0};

struct KeybindsTable {
    uint32_t rows[2][KEYBINDS_ROWS];
    char path[512];
};

KeybindsTable make_table() {
    KeybindsTable t{};
    for (auto& player : t.rows) memcpy(player, k_defaults, sizeof k_defaults);
    return t;
}
KeybindsTable s_kb = make_table();

int pick(int player) { return player == 2 ? 1 : 0; }

std::string file_text() {
    std::string out = host_keybinds_file_header();
    char line[128];
    for (int p = 0; p < 2; ++p) {
        snprintf(line, sizeof line, "[%s]\n", p == 0 ? "player1" : "player2");
        out += line;
        for (int r = 0; r < KEYBINDS_ROWS; ++r) {
            snprintf(line, sizeof line, "%-7s = %s\n", k_names[r], binds_scancode_text(int32_t(s_kb.rows[p][r])));
            out += line;
        }
        out += "\n";
    }
    return out;
}

bool write_file() {
    if (!binds_file_write(keybinds_path(), file_text())) return false;
    printf("[Keybinds] Wrote %s\n", keybinds_path());
    fflush(stdout);
    return true;
}

}  // namespace

const char* keybinds_path() { return s_kb.path[0] ? s_kb.path : "keybinds.ini"; }

void keybinds_trim(char* line) {
    if (!line) return;
    char* start = host_keybinds_trim(line);
    if (start != line) memmove(line, start, strlen(start) + 1);
}

void keybinds_parse(const char* text, size_t size) {
    if (!text) return;
    // Lines longer than the reader's 255 bytes are dropped whole, so that
    // the tail of a long comment never parses as a binding.
    std::string kept;
    kept.reserve(size);
    for (const std::string& line : binds_split_lines(std::string(text, size), HOST_KEYBINDS_LINE - 1)) {
        kept += line;
        kept += '\n';
    }
    host_keybinds_parse(kept.data(), kept.size(), k_names, KEYBINDS_ROWS, s_kb.rows, nullptr);
}

void keybinds_load(const char* base_path) {
    const char* sep = nullptr;
    for (const char* p = base_path; p && *p; ++p)
        if (*p == '/' || *p == '\\') sep = p;
    if (sep && size_t(sep - base_path) + 1 + 12 <= 510) {
        const size_t n = size_t(sep - base_path) + 1;
        memcpy(s_kb.path, base_path, n);
        memcpy(s_kb.path + n, "keybinds.ini", 13);
    } else {
        memcpy(s_kb.path, "keybinds.ini", 13);
    }
    std::string text;
    const BindsRead r = binds_file_read(s_kb.path, &text);
    if (r == BINDS_READ_MISSING) {
        write_file();
        return;
    }
    if (r == BINDS_READ_FAILED) return;  // the user's file stays; defaults in memory
    keybinds_parse(text.data(), text.size());
    printf("[Keybinds] Loaded %s\n", s_kb.path);
    fflush(stdout);
}

void keybinds_save() { write_file(); }

int32_t keybinds_get(int player, int row) {
    if (row < 0 || row >= KEYBINDS_ROWS) return 0;
    return int32_t(s_kb.rows[pick(player)][row]);
}

void keybinds_set(int player, int row, int32_t scancode) {
    if (row < 0 || row >= KEYBINDS_ROWS) return;
    s_kb.rows[pick(player)][row] = uint32_t(scancode);
}

void keybinds_reset_player(int player) { memcpy(s_kb.rows[pick(player)], k_defaults, sizeof k_defaults); }

void keybinds_defaults() {
    keybinds_reset_player(1);
    keybinds_reset_player(2);
}

uint32_t (*keybinds_table())[KEYBINDS_ROWS] { return s_kb.rows; }
int keybinds_input_count() { return KEYBINDS_ROWS; }
const char* keybinds_input_name(int row) { return row >= 0 && row < KEYBINDS_ROWS ? k_names[row] : "?"; }

uint16_t keybinds_pad_state(const uint8_t* keyboard, int player) {
    if (!keyboard) return 0;
    // Bit of each of the first twelve rows (a b x y l r start select up
    // down left right); l2, r2, l3 and r3 add nothing.
    static const uint8_t k_bit[12] = {3, 11, 2, 10, 1, 0, 8, 9, 7, 6, 5, 4};
    const uint32_t* keys = s_kb.rows[pick(player)];
    uint16_t word = 0;
    for (int r = 0; r < 12; ++r)
        if (keys[r] != 0 && keys[r] < 512 && keyboard[keys[r]]) word = uint16_t(word | (1u << k_bit[r]));
    return word;
}
