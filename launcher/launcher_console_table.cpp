// The console families the launcher knows, one static row each.
#include "launcher/launcher_descriptor.h"

namespace {

// The vb, smsgg, nds and snes rows share this list, so a change here reaches all four consoles.
// Each index equals the entry's position, and k_snes_layout refers to those indexes.
const ConsoleInput k_snes_inputs[] = {
    {"Up", 0}, {"Down", 1}, {"Left", 2}, {"Right", 3}, {"A", 4},      {"B", 5},
    {"X", 6},  {"Y", 7},    {"L", 8},    {"R", 9},     {"Start", 10}, {"Select", 11},
};
// Shared by the gb, gbc and nes rows. Start is 6 here but 10 in the SNES list, so an index only
// means something together with its own console's list.
const ConsoleInput k_gb_inputs[] = {
    {"Up", 0}, {"Down", 1}, {"Left", 2}, {"Right", 3}, {"A", 4}, {"B", 5}, {"Start", 6}, {"Select", 7},
};
const ConsoleInput k_gba_inputs[] = {
    {"Up", 0}, {"Down", 1}, {"Left", 2}, {"Right", 3}, {"A", 4},
    {"B", 5},  {"L", 6},    {"R", 7},    {"Start", 8}, {"Select", 9},
};
// Up to Start are the eight inputs of the 3-button pad; X, Y, Z and Mode follow them so that the
// count of 8 in k_genesis_pads covers a leading part of this list. An input inserted before X
// would shift that boundary.
const ConsoleInput k_genesis_inputs[] = {
    {"Up", 0},    {"Down", 1}, {"Left", 2}, {"Right", 3}, {"A", 4},  {"B", 5},
    {"C", 6},     {"Start", 7}, {"X", 8},   {"Y", 9},     {"Z", 10}, {"Mode", 11},
};
// The buttons come before the D-pad here, which is not the order of the binding table;
// k_n64_layout rearranges these indexes for it.
const ConsoleInput k_n64_inputs[] = {
    {"A", 0},           {"B", 1},          {"Z", 2},           {"Start", 3},         {"D-Pad Up", 4},
    {"D-Pad Down", 5},  {"D-Pad Left", 6}, {"D-Pad Right", 7}, {"L", 8},             {"R", 9},
    {"C-Up", 10},       {"C-Down", 11},    {"C-Left", 12},     {"C-Right", 13},      {"Stick Up", 14},
    {"Stick Down", 15}, {"Stick Left", 16}, {"Stick Right", 17},
};
// With 24 entries this list is at the descriptor's limit of binding rows per player, so it has no
// room to grow. Each stick direction is an input of its own, from 16 up.
const ConsoleInput k_psx_inputs[] = {
    {"Up", 0},             {"Down", 1},           {"Left", 2},            {"Right", 3},
    {"Triangle", 4},       {"Circle", 5},         {"Cross", 6},           {"Square", 7},
    {"L1", 8},             {"L2", 9},             {"R1", 10},             {"R2", 11},
    {"L3", 12},            {"R3", 13},            {"Start", 14},          {"Select", 15},
    {"L-Stick Up", 16},    {"L-Stick Down", 17},  {"L-Stick Left", 18},   {"L-Stick Right", 19},
    {"R-Stick Up", 20},    {"R-Stick Down", 21},  {"R-Stick Left", 22},   {"R-Stick Right", 23},
};

// The counts are written by hand: 12 is the whole of k_genesis_inputs and must change along with
// it.
const ConsoleDeviceKind k_genesis_pads[] = {{0, "3-Button", 8}, {1, "6-Button", 12}};

const char* const k_gb_screens[] = {
    "DMG", "Game Boy Pocket", "Game Boy Light", "Black & White", "Amber (Phosphor)", "Super Game Boy",
    "Super Game Boy (No Border)",
};
const char* const k_gba_screens[] = {"Raw", "Unlit", "Frontlit", "Backlit", "Classic"};
// The descriptor holds no count beside renderer_labels and speaks of two labels, so this array has
// to keep two entries.
const char* const k_nes_renderers[] = {"Accelerated", "Software"};

// Panel lists have no count in the descriptor, so the closing nullptr is what ends them; without
// it a reader would run past the array. N does not suit them, as it would count the nullptr too.
const char* const k_dash_plain[] = {"game", "controller", nullptr};
const char* const k_dash_nds[] = {"game", "controller", "identity", nullptr};
const char* const k_dash_n64[] = {"game", "controller", "tpak", nullptr};
const char* const k_dash_psx[] = {"game", "controller", "save", nullptr};
const char* const k_set_hotkeys[] = {"video", "audio", "hotkeys", nullptr};
const char* const k_set_nds[] = {"video", "audio", "input", nullptr};
const char* const k_set_plain[] = {"video", "audio", nullptr};
const char* const k_set_nes[] = {"video", "audio", "system", nullptr};
const char* const k_set_gba[] = {"video", "audio", "system", "solar", "hotkeys", nullptr};
const char* const k_set_psx[] = {"video", "audio", "input", "system", "hotkeys", nullptr};
// All eleven rows point at this one list, so a panel added here appears for every console.
const char* const k_controller[] = {"controller_config", nullptr};

// Unlike the panel lists, pattern lists have no closing nullptr, because each row passes N of the
// array next to it. A nullptr added here would be counted as a pattern.
const char* const k_pat_nds[] = {"*.nds", "*.srl"};
const char* const k_pat_gb[] = {"*.gb", "*.gbc", "*.sgb"};
const char* const k_pat_genesis[] = {"*.bin", "*.md", "*.gen", "*.smd"};
const char* const k_pat_nes[] = {"*.nes"};
const char* const k_pat_n64[] = {"*.z64", "*.n64", "*.v64"};
const char* const k_pat_gba[] = {"*.gba", "*.agb", "*.bin"};
// "*.bin" is also in the Genesis and GBA lists, so the extension alone does not tell which console
// a file belongs to.
const char* const k_pat_psx[] = {"*.cue", "*.bin", "*.car", "*.sbi", "*.chd"};
const char* const k_pat_snes[] = {"*.sfc", "*.smc", "*.fig", "*.swc"};

// Column-major binding tables: SNES 3 columns of 4, N64 3 of 6.
const int32_t k_snes_layout[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
// Read in runs of six, one per column: 4 to 7, 0, 1 gives the D-pad, A and B; 2, 3, 14 to 17 gives
// Z, Start and the stick; 10 to 13, 8, 9 gives the C buttons, L and R. Each index from 0 to 17
// must appear exactly once, or an input would be missing or doubled.
const int32_t k_n64_layout[] = {4, 5, 6, 7, 0, 1, 2, 3, 14, 15, 16, 17, 10, 11, 12, 13, 8, 9};

// Works on true arrays only; on a pointer it would divide the pointer's size and give a wrong
// count without an error.
#define N(a) int32_t(sizeof(a) / sizeof((a)[0]))

// Fields in declaration order; see ConsoleDescriptor.
const ConsoleDescriptor k_consoles[] = {
    {"vb", k_snes_inputs, N(k_snes_inputs), "pad.tga", nullptr, 0, nullptr, 0, 0, 0, nullptr, 0, 0, nullptr, 2047,
     k_dash_plain, k_set_hotkeys, k_controller, nullptr, 0, nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr,
     "VIRTUAL BOY", 0, nullptr, 0, 0, 0, 0, nullptr},
    {"smsgg", k_snes_inputs, N(k_snes_inputs), "pad.tga", nullptr, 0, nullptr, 0, 0, 0, nullptr, 0, 0, nullptr, 2047,
     k_dash_plain, k_set_hotkeys, k_controller, nullptr, 0, nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr,
     "MASTER SYSTEM", 0, nullptr, 0, 0, 0, 0, nullptr},
    {"nds", k_snes_inputs, N(k_snes_inputs), "pad_nds.tga", nullptr, 0, nullptr, 0, 0, 0, nullptr, 0, 0, nullptr, 0,
     k_dash_nds, k_set_nds, k_controller, nullptr, 0, k_pat_nds, N(k_pat_nds), "Nintendo DS ROM (.nds .srl)", nullptr,
     1, "brand_nds.tga", nullptr, "NINTENDO DS", 0, nullptr, 0, 0, 0, 0, nullptr},
    {"gbc", k_gb_inputs, N(k_gb_inputs), "pad_gbc.tga", nullptr, 2, nullptr, 0, 0, 1, nullptr, 0, 0, nullptr, 0,
     k_dash_plain, k_set_plain, k_controller, k_gb_screens, N(k_gb_screens), k_pat_gb, N(k_pat_gb),
     "Game Boy Color ROM (.gbc/.gb)", nullptr, 0, "brand_gbc.tga", nullptr, "GAME BOY COLOR", 0, nullptr, 0, 0, 0,
     0, nullptr},
    {"gb", k_gb_inputs, N(k_gb_inputs), "pad_gb.tga", nullptr, 2, nullptr, 0, 0, 1, nullptr, 0, 0, nullptr, 0,
     k_dash_plain, k_set_plain, k_controller, k_gb_screens, N(k_gb_screens), k_pat_gb, N(k_pat_gb),
     "Game Boy ROM (.gb/.gbc)", nullptr, 0, "brand_gb.tga", nullptr, "GAME BOY", 0, nullptr, 0, 0, 0, 0, nullptr},
    {"genesis", k_genesis_inputs, N(k_genesis_inputs), "pad_genesis.tga", nullptr, 1, k_genesis_pads,
     N(k_genesis_pads), 0, 1, nullptr, 1, 0, nullptr, 0, k_dash_plain, k_set_plain, k_controller, nullptr, 0,
     k_pat_genesis, N(k_pat_genesis), "Sega Genesis ROM (.bin/.md/.gen/.smd)", nullptr, 0, "brand_genesis.tga",
     nullptr, "SEGA GENESIS", 1, nullptr, 0, 0, 0, 0, nullptr},
    {"nes", k_gb_inputs, N(k_gb_inputs), "pad_nes.tga", nullptr, 0, nullptr, 0, 0, 1, nullptr, 0, 0, nullptr, 0,
     k_dash_plain, k_set_nes, k_controller, nullptr, 0, k_pat_nes, N(k_pat_nes), "NES ROM (.nes)", k_nes_renderers, 1,
     "brand_nes.tga", nullptr, "NINTENDO ENTERTAINMENT SYSTEM", 0, nullptr, 0, 0, 0, 0, nullptr},
    {"n64", k_n64_inputs, N(k_n64_inputs), "pad_n64.tga", nullptr, 1, nullptr, 0, 1, 1, nullptr, 0, 0, nullptr, 0,
     k_dash_n64, k_set_plain, k_controller, nullptr, 0, k_pat_n64, N(k_pat_n64), "N64 ROM (.z64 .n64 .v64)", nullptr,
     0, "", "wordmark_n64.tga", "NINTENDO 64", 1, k_n64_layout, 3, 6, 0, 0, nullptr},
    {"gba", k_gba_inputs, N(k_gba_inputs), "pad_gba.tga", nullptr, 0, nullptr, 0, 0, 1, nullptr, 0, 0, nullptr, 1013,
     k_dash_plain, k_set_gba, k_controller, k_gba_screens, N(k_gba_screens), k_pat_gba, N(k_pat_gba),
     "Game Boy Advance ROM (.gba)", nullptr, 0, nullptr, nullptr, "GAME BOY ADVANCE", 0, nullptr, 0, 0, 0, 0,
     nullptr},
    {"psx", k_psx_inputs, N(k_psx_inputs), "pad.tga", "pad_analog.tga", 2, nullptr, 0, 0, 2, nullptr, 0, 1, nullptr,
     181137, k_dash_psx, k_set_psx, k_controller, nullptr, 0, k_pat_psx, N(k_pat_psx),
     "PlayStation disc / SBI (.cue/.bin/.car/.sbi/.chd)", nullptr, 0, "brand_psx.tga", nullptr, "PLAYSTATION", 0,
     nullptr, 0, 0, 2, 1, "pad_digital.tga"},
    {"snes", k_snes_inputs, N(k_snes_inputs), "pad.tga", nullptr, 1, nullptr, 0, 0, 1, nullptr, 0, 0, nullptr, 51199,
     k_dash_plain, k_set_hotkeys, k_controller, nullptr, 0, k_pat_snes, N(k_pat_snes), "SNES ROM (.sfc .smc .fig .swc)",
     nullptr, 0, nullptr, nullptr, "SUPER NINTENDO", 1, k_snes_layout, 3, 4, 0, 0, nullptr},
};

}  // namespace

// The count comes from the array itself, so a new row needs no change here. The rows are static
// and constant, so the pointer stays valid for the whole run and is not freed.
const ConsoleDescriptor* launcher_consoles(int* count) {
    if (count) *count = N(k_consoles);
    return k_consoles;
}

// Only kind 2 gives two slots, as in the gb, gbc and psx rows; kinds 0 and 1 both give one.
int console_keyboard_slots(const ConsoleDescriptor* c) { return c && c->keyboard_binding_kind == 2 ? 2 : 1; }

// The fallback 0x7FF sets bits 0 to 10, the same as the 2047 in the vb and smsgg rows. It is for a
// null console only: a row whose mask is 0, such as nds, returns 0 and offers no hotkeys.
uint32_t console_hotkey_mask(const ConsoleDescriptor* c) { return c ? c->hotkey_mask : 0x7FFu; }
