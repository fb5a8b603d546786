/*
 * Holds the key bindings of two players, reads and writes them as an ini-style text file, and
 * turns a keyboard state into a controller word. host_keybinds_load picks the path, restores
 * defaults, then either creates a missing file or parses the existing one into s_kb.rows and
 * copies the first twelve rows to s_kb.table. From then on the table is what lookups, edits and
 * saving use for those twelve, while rows serves the four extra ones. Edits stay in memory until
 * host_keybinds_save. The trim, value and parse functions touch no shared state, so other stores
 * can use them with their own arrays.
 */
#include "host/keybinds.h"

#include <SDL3/SDL.h>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "core/util/file_io.h"
#include "core/pads.h"

namespace {

// The order is shared by k_defaults, the table's columns and k_bit in host_keys_to_pad; the first
// twelve must stay the common buttons and the last four the extras.
const char* const k_row_names[HOST_KEYBINDS_ROWS] = {"a",  "b",    "x",    "y",     "l",  "r",  "start", "select",
                                                     "up", "down", "left", "right", "l2", "r2", "l3",    "r3"};
// SDL scancodes in row order: start is 40 (Return) and select is 229 (Right Shift). The 0 for l3
// and r3 means unbound.
const uint32_t k_defaults[HOST_KEYBINDS_ROWS] = {27, 29, 22, 4, 6, 25, 40, 229, 82, 81, 80, 79, 20, 8, 0, 0};

// A keybinds file is a few hundred bytes; this is far beyond any real one.
constexpr uint64_t k_file_max = 1 << 20;

const char k_header[] =
    "# SNES Controller Keybinds\n"
    "# Edit values to customize. Restart the game to apply.\n"
    "# Use SDL key names. Common: A B C ... Z, 0-9, F1-F12, Up Down Left Right,\n"
    "# Return, Tab, Space, Left Shift, Right Shift, Left Ctrl, Right Ctrl,\n"
    "# Backspace, Escape, Backslash. Use \"None\" to leave a button unbound.\n"
    "#\n";
const char k_header_16[] =
    "# Controller Keybinds\n"
    "# Edit values to customize. Restart the game to apply.\n"
    "# Use SDL key names. Common: A B C ... Z, 0-9, F1-F12, Up Down Left Right,\n"
    "# Return, Tab, Space, Left Shift, Right Shift, Left Ctrl, Right Ctrl,\n"
    "# Backspace, Escape, Backslash. Use \"None\" to leave a button unbound.\n"
    "#\n"
    "# l2/r2/l3/r3 are only used by systems with a deeper button set than\n"
    "# SNES (e.g. PSX L2/R2 shoulders, L3/R3 stick clicks); harmless if unused.\n"
    "#\n";
// Follows either header. Its lines begin with # or are empty, so the parser skips them when the
// file is read back.
const char k_header_tail[] =
    "# Both players default to the same keys. Only a player whose Input\n"
    "# source is Keyboard reads them, so this is not a conflict unless you\n"
    "# put BOTH players on the keyboard -- rebind one if you do.\n"
    "\n";

struct Alias {
    const char* name;
    uint32_t scancode;
};
const Alias k_aliases[] = {{"enter", 40},  {"return", 40},    {"tab", 43},    {"space", 44},
                           {"lshift", 225}, {"rshift", 229},   {"lctrl", 224}, {"rctrl", 228},
                           {"backslash", 49}, {"escape", 41},  {"esc", 41},    {"backspace", 42}};

struct KeybindsState {
    // All sixteen rows per player; the host's table is the first twelve.
    uint32_t rows[2][HOST_KEYBINDS_ROWS];
    HostKeybinds table;
    char path[HOST_KEYBINDS_PATH_SIZE];
    // Chooses the 16-row form when the file is written; load sets it if any extra row was named,
    // for either player.
    bool extended;
};

KeybindsState make_state() {
    KeybindsState s{};
    for (int p = 0; p < 2; ++p)
        for (int r = 0; r < HOST_KEYBINDS_ROWS; ++r) s.rows[p][r] = k_defaults[r];
    for (int p = 0; p < 2; ++p)
        for (int r = 0; r < HOST_KEYBINDS_BUTTONS; ++r) s.table.key[p][r] = k_defaults[r];
    return s;
}
KeybindsState s_kb = make_state();

// 2 is the second player; any other number counts as the first.
int player_index(int player) { return player == 2 ? 1 : 0; }

// A scancode without an SDL name is also written as "None", which reads back as unbound.
const char* key_text(uint32_t scancode) {
    if (scancode == 0) return "None";
    const char* name = SDL_GetScancodeName(static_cast<SDL_Scancode>(scancode));
    return name && *name ? name : "None";
}

std::string file_text() {
    const int rows = s_kb.extended ? HOST_KEYBINDS_ROWS : HOST_KEYBINDS_BUTTONS;
    std::string out = s_kb.extended ? k_header_16 : k_header;
    out += k_header_tail;
    char line[128];
    for (int p = 0; p < 2; ++p) {
        snprintf(line, sizeof line, "[%s]\n", p == 0 ? "player1" : "player2");
        out += line;
        for (int r = 0; r < rows; ++r) {
            // The first twelve rows come from the table, where edits land; the extra rows exist in
            // rows alone.
            const uint32_t sc = r < HOST_KEYBINDS_BUTTONS ? s_kb.table.key[p][r] : s_kb.rows[p][r];
            snprintf(line, sizeof line, "%-7s = %s\n", k_row_names[r], key_text(sc));
            out += line;
        }
        out += "\n";
    }
    return out;
}

bool write_file() {
    const std::string text = file_text();
    // The message below appears after a successful write; on failure nothing is printed here and
    // the caller gets false.
    if (!file_write_atomic(host_keybinds_path(), text.data(), text.size(), nullptr, 0)) return false;
    printf("[Keybinds] Wrote %s\n", host_keybinds_path());
    fflush(stdout);
    return true;
}

// Puts keybinds.ini beside the anchor file, accepting both kinds of slash: "bin/game" gives
// "bin/keybinds.ini". A null anchor, one without a separator or one too long gives the bare name.
void choose_path(const char* anchor) {
    const char* sep = nullptr;
    for (const char* p = anchor; p && *p; ++p)
        if (*p == '/' || *p == '\\') sep = p;
    // The folder with its separator takes sep - anchor + 1 bytes and "keybinds.ini" with its NUL
    // takes 13, hence 14 in the bound.
    if (sep && size_t(sep - anchor) + 14 < HOST_KEYBINDS_PATH_SIZE) {
        const size_t n = size_t(sep - anchor) + 1;
        memcpy(s_kb.path, anchor, n);
        memcpy(s_kb.path + n, "keybinds.ini", 13);
    } else {
        memcpy(s_kb.path, "keybinds.ini", 13);
    }
}

// One piece of a line as a C reader with a 256-byte buffer would see it.
void parse_piece(char* piece, const char* const* names, int count, int* section,
                 uint32_t (*rows)[HOST_KEYBINDS_ROWS], uint32_t* seen) {
    char* line = host_keybinds_trim(piece);
    if (!*line || *line == '#' || *line == ';') return;
    if (*line == '[') {
        char* name = line + 1;
        char* close = strchr(name, ']');
        if (close) *close = 0;
        *section = !strcmp(name, "player1") ? 0 : !strcmp(name, "player2") ? 1 : -1;
        return;
    }
    // Splits at the first equals sign. Lines before a known section, or under an unknown one, are
    // dropped.
    char* eq = strchr(line, '=');
    if (!eq || *section < 0) return;
    *eq = 0;
    char* key = host_keybinds_trim(line);
    for (char* c = key; *c; ++c) *c = char(tolower(static_cast<unsigned char>(*c)));
    const char* value = host_keybinds_trim(eq + 1);
    for (int r = 0; r < count; ++r) {
        if (strcmp(key, names[r]) != 0) continue;
        // Stored even when the value names no key, which unbinds the row. If a row is named twice
        // in a section, the later line wins.
        rows[*section][r] = host_keybinds_value_scancode(value);
        if (seen) *seen |= 1u << r;
        return;
    }
}

}  // namespace

const char* host_keybinds_file_header() {
    // Built on the first call and kept for the life of the program, so the returned pointer stays
    // valid.
    static const std::string text = std::string(k_header_16) + k_header_tail;
    return text.c_str();
}

// The result points into the caller's buffer, past any leading space, so it is not the pointer to
// free. The buffer must be writable because the trailing space is cut with NULs.
char* host_keybinds_trim(char* line) {
    if (!line) return line;
    while (*line && isspace(static_cast<unsigned char>(*line))) ++line;
    size_t n = strlen(line);
    while (n > 0 && isspace(static_cast<unsigned char>(line[n - 1]))) line[--n] = 0;
    return line;
}

// SDL's own names are tried first and the aliases after: "esc" is no SDL name and gives 41. "None"
// needs no case of its own, as it matches neither and falls through to 0.
uint32_t host_keybinds_value_scancode(const char* value) {
    if (!value || !*value) return 0;
    const SDL_Scancode sc = SDL_GetScancodeFromName(value);
    if (sc != SDL_SCANCODE_UNKNOWN) return uint32_t(sc);
    // Longer values are cut to 31 characters, which cannot create a false match because the
    // longest alias has nine.
    char lower[32];
    size_t n = 0;
    for (; value[n] && n < sizeof lower - 1; ++n) lower[n] = char(tolower(static_cast<unsigned char>(value[n])));
    lower[n] = 0;
    for (const Alias& a : k_aliases)
        if (!strcmp(lower, a.name)) return a.scancode;
    return 0;
}

void host_keybinds_parse(const char* text, size_t length, const char* const* names, int count,
                         uint32_t (*rows)[HOST_KEYBINDS_ROWS], uint32_t* seen) {
    if (!text || !names || !rows) return;
    // Keeps r within the row array and within the bits of seen.
    if (count > HOST_KEYBINDS_ROWS) count = HOST_KEYBINDS_ROWS;
    // Lives outside the loop so that a section header applies to all the pieces after it.
    int section = -1;
    char piece[HOST_KEYBINDS_LINE + 1];
    size_t at = 0;
    while (at < length) {
        // A line of 300 bytes comes out as pieces of 255 and 45, and the second is parsed as a
        // line of its own.
        size_t n = 0;
        // Up to 255 bytes, through the first newline; a NUL ends the text
        // of the piece as it would for a C string.
        while (at < length && n < HOST_KEYBINDS_LINE) {
            const char c = text[at++];
            piece[n++] = c;
            if (c == '\n') break;
        }
        piece[n] = 0;
        parse_piece(piece, names, count, &section, rows, seen);
    }
}

void host_keybinds_load(const char* anchor) {
    choose_path(anchor);
    // Defaults go in before the file is touched, so a missing or unreadable file leaves a usable
    // table, and a newly created file contains them.
    for (int p = 1; p <= 2; ++p) host_keybinds_reset(p);
    s_kb.extended = false;
    struct stat st;
    // lstat does not follow links, so a link whose target is missing counts as existing and is not
    // replaced.
    if (lstat(s_kb.path, &st) != 0) {
        // Only a missing file is created; one that exists but cannot be
        // read is the user's and stays as it is.
        if (errno == ENOENT) write_file();
        return;
    }
    size_t length = 0;
    char* text = reinterpret_cast<char*>(file_read_all(s_kb.path, k_file_max, &length, nullptr, 0));
    if (!text) return;
    uint32_t seen = 0;
    host_keybinds_parse(text, length, k_row_names, HOST_KEYBINDS_ROWS, s_kb.rows, &seen);
    free(text);
    // Bits 12 to 15 of seen stand for l2, r2, l3 and r3.
    s_kb.extended = (seen >> HOST_KEYBINDS_BUTTONS) != 0;
    for (int p = 0; p < 2; ++p)
        for (int r = 0; r < HOST_KEYBINDS_BUTTONS; ++r) s_kb.table.key[p][r] = s_kb.rows[p][r];
    printf("[Keybinds] Loaded %s\n", s_kb.path);
    fflush(stdout);
}

void host_keybinds_save() {
    // Rows set through the table since the load are written as they stand.
    write_file();
}

// Hands out the live table: writes through the pointer take effect at once in host_keys_to_pad and
// the next save.
HostKeybinds* host_keybinds_table() { return &s_kb.table; }
int host_keybinds_count() { return HOST_KEYBINDS_BUTTONS; }

const char* host_keybinds_button_name(int index) {
    return index >= 0 && index < HOST_KEYBINDS_BUTTONS ? k_row_names[index] : "?";
}

uint32_t host_keybinds_get(int player, int index) {
    if (index < 0 || index >= HOST_KEYBINDS_BUTTONS) return 0;
    return s_kb.table.key[player_index(player)][index];
}

void host_keybinds_set(int player, int index, uint32_t scancode) {
    if (index < 0 || index >= HOST_KEYBINDS_BUTTONS) return;
    s_kb.table.key[player_index(player)][index] = scancode;
}

// Covers both stores, the table for the twelve buttons and rows for the extras. The file stays as
// it is until a save.
void host_keybinds_reset(int player) {
    const int p = player_index(player);
    for (int r = 0; r < HOST_KEYBINDS_BUTTONS; ++r) s_kb.table.key[p][r] = k_defaults[r];
    for (int r = HOST_KEYBINDS_BUTTONS; r < HOST_KEYBINDS_ROWS; ++r) s_kb.rows[p][r] = k_defaults[r];
}

const char* host_keybinds_path() { return s_kb.path[0] ? s_kb.path : "keybinds.ini"; }
int host_keybinds_extended() { return s_kb.extended ? 1 : 0; }

uint32_t host_keybinds_get_extra(int player, int row) {
    if (row < HOST_KEYBINDS_BUTTONS || row >= HOST_KEYBINDS_ROWS) return 0;
    return s_kb.rows[player_index(player)][row];
}

// The keyboard array is indexed by scancode and must cover SDL_SCANCODE_COUNT entries. Holding the
// keys for a (bit 8) and start (bit 3) gives 0x0108.
uint16_t host_keys_to_pad(const uint8_t* keyboard, int player) {
    if (!keyboard) return 0;
    // Serial bit of each button, in table order (a b x y l r start select up
    // down left right).
    static const uint8_t k_bit[HOST_KEYBINDS_BUTTONS] = {8, 0, 9, 1, 10, 11, 3, 2, 4, 5, 6, 7};
    const uint32_t* keys = s_kb.table.key[player_index(player)];
    uint16_t word = 0;
    for (int r = 0; r < HOST_KEYBINDS_BUTTONS; ++r) {
        const uint32_t sc = keys[r];
        // Scancodes are stored without a range check, so this bound keeps the read inside the
        // array; 0 is an unbound row.
        if (sc != 0 && sc < SDL_SCANCODE_COUNT && keyboard[sc]) word |= uint16_t(1u << k_bit[r]);
    }
    return word;
}

// B, bit 0 of the serial word, moves to bit 15 in the reversal and ends at bit 11 after the shift.
uint16_t host_keys_to_pad_reversed(const uint8_t* keyboard, int player) {
    // The auto-joypad register order shifted right by four: each bit in the
    // mirrored position of the serial word.
    return uint16_t(pad_bit_reverse(host_keys_to_pad(keyboard, player)) >> 4);
}
