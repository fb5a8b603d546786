// The per-console binding stores. Each keeps its tables in process-wide
// statics, loads its file lazily on first use (paths are passed on every
// call), and writes a change at once. A file that cannot be written leaves
// the memory copy changed; a file that exists but cannot be read is never
// written over. Every reader also has a buffer entry point (`*_parse`) that
// takes the file's bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// ---- runtime keybinds.ini: two players x 16 rows ----------------------------
constexpr int KEYBINDS_ROWS = 16;
void keybinds_load(const char* base_path);
void keybinds_save();
int32_t keybinds_get(int player, int row);
void keybinds_set(int player, int row, int32_t scancode);
void keybinds_reset_player(int player);
uint32_t (*keybinds_table())[KEYBINDS_ROWS];
int keybinds_input_count();
const char* keybinds_input_name(int row);
// The controller word in this layout (not the console's own register
// order): bit 11 b, y, select, start, up, down, left, right, a, x, l,
// bit 0 r -- the host shell's reversed register form.
uint16_t keybinds_pad_state(const uint8_t* keyboard, int player);
void keybinds_trim(char* line);
const char* keybinds_path();
// Parses bytes over the current table.
void keybinds_parse(const char* text, size_t size);
void keybinds_defaults();  // both players back to the defaults (tests)

// ---- gamepad mapping store (input.ini) ------------------------------------------
constexpr int PAD_BINDS_MAX_INPUTS = 24;
constexpr int PAD_BINDS_MAX_PROFILES = 16;
constexpr int VUI_PAD_MAX_STORES = 4;

struct PadBindsSpec {
    const char* const* input_names;
    const char* const* default_names;  // entries may be null
    int32_t input_count;
    int32_t dedupe_len;
    uint32_t default_deadzone;
    int32_t key_width;
    const char* header_text;
    const char* const* marker_prefixes;  // null-terminated, may be null
    int32_t dedupe_start;
};

struct PadProfile {
    char guid[40];
    char name[64];
    int32_t name_custom;
    int32_t deadzone;
    char values[PAD_BINDS_MAX_INPUTS][48];
    int32_t used;
};

struct PadBindsStore {
    const PadBindsSpec* spec;
    char mapping[PAD_BINDS_MAX_INPUTS][48];
    PadProfile profiles[PAD_BINDS_MAX_PROFILES];
    int32_t loaded;
    char path[1024];
};

extern const PadBindsSpec PAD_SPEC_PSX;
extern const PadBindsSpec PAD_SPEC_SNES;
extern const PadBindsSpec PAD_SPEC_N64;

PadBindsStore* pad_binds_open(const PadBindsSpec* spec, const char* path);
PadBindsStore* pad_binds_reload(const PadBindsSpec* spec, const char* path);
void pad_binds_label(const PadBindsSpec* spec, const char* path, const char* guid, int input, char* out, int cap);
void pad_binds_set(const PadBindsSpec* spec, const char* path, const char* guid, int input, int kind, int code,
                   int direction);
void pad_binds_reset(const PadBindsSpec* spec, const char* path, const char* guid);
void pad_binds_remember(const PadBindsSpec* spec, const char* path, const char* guid, const char* name,
                        int deadzone);
void pad_binds_profile_save(const PadBindsSpec* spec, const char* path, const char* guid, const char* name,
                            int name_custom, int deadzone);
void pad_binds_rename(const PadBindsSpec* spec, const char* path, const char* guid, const char* name);
void pad_binds_forget(const PadBindsSpec* spec, const char* path, const char* guid);
int pad_binds_known_count(const PadBindsSpec* spec, const char* path);
int pad_binds_known_get(const PadBindsSpec* spec, const char* path, int index, char* guid, int guid_cap,
                        char* name, int name_cap);
void pad_binds_name(const PadBindsSpec* spec, const char* path, const char* guid, char* out, int cap);
int pad_binds_name_custom(const PadBindsSpec* spec, const char* path, const char* guid);
int pad_binds_deadzone(const PadBindsSpec* spec, const char* path, const char* guid);
void path_beside(const char* base, const char* file, char* out, int cap);
// Parses bytes into a store (the [mapping] profile reset first).
void pad_binds_parse(PadBindsStore* s, const char* text, size_t size);
// D-pad repair over one value array; true when a value changed.
bool pad_binds_dedupe(const PadBindsSpec* spec, char (*values)[48]);
// The file a store would write over `existing` (the previous file's bytes).
std::string pad_binds_render(const PadBindsStore* s, const std::string& existing);
void pad_binds_forget_all_stores();  // unbinds every store (tests)

// PSX and SNES wrappers of the mapping store.
#define BINDS_PAD_WRAPPERS(prefix)                                                                        \
    void prefix##_pad_reload(const char* path);                                                           \
    void prefix##_pad_label(const char* path, const char* guid, int input, char* out, int cap);           \
    void prefix##_pad_set(const char* path, const char* guid, int input, int kind, int code, int dir);    \
    void prefix##_pad_reset(const char* path, const char* guid);                                          \
    void prefix##_pad_remember(const char* path, const char* guid, const char* name, int deadzone);       \
    void prefix##_pad_profile_save(const char* path, const char* guid, const char* name, int name_custom, \
                                   int deadzone);                                                         \
    void prefix##_pad_rename(const char* path, const char* guid, const char* name);                       \
    void prefix##_pad_forget(const char* path, const char* guid);                                         \
    int prefix##_pad_known_count(const char* path);                                                       \
    int prefix##_pad_known_get(const char* path, int index, char* guid, int guid_cap, char* name,         \
                               int name_cap);                                                             \
    void prefix##_pad_name(const char* path, const char* guid, char* out, int cap);                       \
    int prefix##_pad_name_custom(const char* path, const char* guid);                                     \
    int prefix##_pad_deadzone(const char* path, const char* guid);
BINDS_PAD_WRAPPERS(psx)
BINDS_PAD_WRAPPERS(snes)
BINDS_PAD_WRAPPERS(n64)
const char* snes_pad_alias(const char* name);
int snes_pad_slot_index(int slot);

// ---- PSX keybinds.ini: 5 players x 24 inputs, two slots --------------------------
constexpr int PSX_PLAYERS = 5;
constexpr int PSX_INPUTS = 24;
void psx_keybinds_load(const char* path);
int32_t psx_keybinds_get(const char* path, int player, int input, int slot);
void psx_keybinds_set(const char* path, int player, int input, int slot, int32_t code);
void psx_keybinds_save(const char* path);
void psx_keybinds_reset_player(const char* path, int player);
int32_t psx_keybinds_get_primary(const char* path, int player, int input);
void psx_keybinds_set_primary(const char* path, int player, int input, int32_t code);
void psx_keybinds_write(const char* path);
int32_t psx_key_from_name(const char* name);
// Parses bytes over defaults; returns the count of marker lines seen.
int psx_keybinds_parse(const char* text, size_t size);  // marks the store loaded
void psx_keybinds_unload();  // tests

// ---- N64 input.cfg ---------------------------------------------------------------
struct InputBinding {
    int32_t kind;
    int32_t value;
};
constexpr int N64_INPUTS = 18;
void n64_input_cfg_load(const char* path);
void n64_input_cfg_read(const char* path);
void n64_input_cfg_get(const char* path, int device, int input, int index, int32_t* kind, int32_t* value);
void n64_input_cfg_set(const char* path, int device, int input, int index, int32_t kind, int32_t value);
void n64_input_cfg_reset(const char* path, int device);
void n64_input_cfg_write(const char* path);
void n64_binding_label(int32_t kind, int32_t value, char* out, size_t cap);
void n64_pad_path(const char* base, char* out, int cap);
void n64_input_cfg_parse(const char* text, size_t size);  // over the defaults; marks it loaded
void n64_input_cfg_unload();                               // tests

// ---- NES keybinds.ini -------------------------------------------------------------
void nes_keybinds_load(const char* path);
void nes_keybinds_read(const char* path);
int32_t nes_keys_get(const char* path, int player, int input);
void nes_keys_set(const char* path, int player, int input, int32_t code);
void nes_keys_reset_player(const char* path, int player);
void nes_zapper_get(const char* path, bool* mouse, bool* crosshair);
void nes_zapper_set(const char* path, bool mouse, bool crosshair);
int32_t nes_camera_get(const char* path, int action);
void nes_camera_set(const char* path, int action, int32_t code);
void nes_camera_reset(const char* path);
int32_t nes_key_from_name(const char* name);
void nes_keybinds_parse(const char* text, size_t size);  // over the current tables
void nes_keybinds_unload();                              // tests

// ---- Genesis settings.ini [input.pN] -----------------------------------------------
void genesis_input_load(const char* path);
void genesis_input_read(const char* path);
int32_t genesis_key_get(const char* path, int player, int input);
void genesis_pad_get(const char* path, int player, int input, int32_t* kind, int32_t* code, int32_t* direction);
void genesis_key_set(const char* path, int player, int input, int32_t code);
void genesis_pad_set(const char* path, int player, int input, int32_t kind, int32_t code, int32_t direction);
void genesis_reset_player(const char* path, int player);
void genesis_input_write_player(const char* path, int player);
void genesis_input_parse(const char* text, size_t size);  // over the current tables
// The file after writing `player`'s section over `existing`.
std::string genesis_input_render(int player, const std::string& existing);
void genesis_input_unload();  // tests

// ---- GB/GBC runtime_prefs.ini --------------------------------------------------------
void gb_prefs_load(const char* path);
void gb_prefs_read(const char* path);
int32_t gb_prefs_get(const char* path, int input, int player);
int32_t gb_prefs_get_primary(const char* path, int input);
void gb_prefs_set(const char* path, int input, int player, int32_t code);
void gb_prefs_set_primary(const char* path, int input, int32_t code);
void gb_prefs_reset(const char* path);
void gb_prefs_write(const char* path);
void gb_prefs_parse(const char* text, size_t size);  // over the current table
void gb_prefs_repair();                              // the duplicate repair
std::string gb_prefs_render(const std::string& existing);
void gb_prefs_unload();  // tests
