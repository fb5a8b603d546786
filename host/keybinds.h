// The host shell's keyboard bindings for two controllers: twelve SDL
// scancodes per player (0 unbound), kept in "keybinds.ini" (written with the
// defaults when it is missing), and the keyboard state turned into a 12-bit
// controller word in serial or register order.
//
// The same file may carry four more rows (l2, r2, l3, r3) for consoles with
// a deeper button set; a file that holds any of them keeps them, and is
// written back in that 16-row form.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int HOST_KEYBINDS_BUTTONS = 12;
constexpr int HOST_KEYBINDS_ROWS = 16;  // with l2, r2, l3, r3
constexpr size_t HOST_KEYBINDS_PATH_SIZE = 512;
constexpr size_t HOST_KEYBINDS_LINE = 255;  // longer lines are read in pieces

// Player 1's twelve scancodes, then player 2's.
struct HostKeybinds {
    uint32_t key[2][HOST_KEYBINDS_BUTTONS];
};

void host_keybinds_load(const char* anchor);
void host_keybinds_save();
HostKeybinds* host_keybinds_table();
int host_keybinds_count();
const char* host_keybinds_button_name(int index);
uint32_t host_keybinds_get(int player, int index);
void host_keybinds_set(int player, int index, uint32_t scancode);
void host_keybinds_reset(int player);
// The path load chose ("keybinds.ini" until then).
const char* host_keybinds_path();
// 1 once a loaded file held one of the four extra rows.
int host_keybinds_extended();
uint32_t host_keybinds_get_extra(int player, int row);  // row 12..15, else 0

// Bits 0-11: B, Y, Select, Start, Up, Down, Left, Right, A, X, L, R.
uint16_t host_keys_to_pad(const uint8_t* keyboard, int player);
// The same bits mirrored: R, L, X, A, Right, Left, Down, Up, Start, Select, Y, B.
uint16_t host_keys_to_pad_reversed(const uint8_t* keyboard, int player);

// --- the file's reader, shared with other keybinds stores ----------------------
// The comment block of the 16-row file, through its empty line.
const char* host_keybinds_file_header();
// Trims white space (isspace) from both ends, in place; returns the start.
char* host_keybinds_trim(char* line);
// The scancode a value names: 0 for empty, SDL's name lookup, else the
// alias table ("enter", "esc", "lshift", ...), else 0.
uint32_t host_keybinds_value_scancode(const char* value);
// Parses a file's bytes into rows[player][row] for the `count` row names
// given; rows the text does not name keep their values. `seen` (may be null)
// gets bit r set for each row r named under a player section.
void host_keybinds_parse(const char* text, size_t length, const char* const* names, int count,
                         uint32_t (*rows)[HOST_KEYBINDS_ROWS], uint32_t* seen);
