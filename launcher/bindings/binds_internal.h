// Helpers shared by the binding stores and their glue.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct LauncherModel;

// A binding file is a few kilobytes; anything past this is not one.
constexpr uint64_t BINDS_FILE_MAX = 16u << 20;

enum BindsRead : int { BINDS_READ_OK = 0, BINDS_READ_MISSING = 1, BINDS_READ_FAILED = 2 };

// Reads a whole binding file. Only a file that does not exist is MISSING;
// one that exists but cannot be read is FAILED, and callers never write
// over it.
BindsRead binds_file_read(const char* path, std::string* out);
// Replaces the file crash-safely (temporary file, sync, rename, mode kept).
bool binds_file_write(const char* path, const std::string& text);

// The text split at line feeds, one CR before each LF (and at the very end)
// dropped; a final piece without LF is a line when it is not empty.
// `limit` > 0 drops every line longer than it whole, so that the tail of an
// over-long comment never parses as a line of its own.
std::vector<std::string> binds_split_lines(const std::string& text, size_t limit);

// Copies `src` (null as "") cut to size - 1, terminated.
void binds_copy(char* dst, size_t size, const char* src);
// As binds_copy, with every control byte (LF, CR, TAB, ...) made a space
// and blanks trimmed from both ends: names from devices go into
// single-line file values and must read back as they were stored.
void binds_copy_clean(char* dst, size_t size, const char* src);
bool binds_ieq(const char* a, const char* b);            // whole texts, ignoring ASCII case
bool binds_ieq_n(const char* a, const char* b, size_t n);  // first n bytes
void binds_lower(char* s);
bool binds_is_space(char c);  // blank, tab, CR, LF, VT, FF

// The label of a key code: "(unbound)" for 0 (or a code without a name),
// "Mouse1".."Mouse5" for 513..517, else the scancode's name; 31 characters.
void binds_key_label(int32_t code, char out[32]);
// The text key stores write for a scancode: its name, "None" for 0 or none.
const char* binds_scancode_text(int32_t code);

// Fallback display name of a pad without a usable one.
void binds_fallback_pad_name(const char* guid, char* out, size_t size);
// "" and "Gamepad" are no name.
bool binds_is_name(const char* name);

// The model's console id; null when there is none.
const char* binds_console_id(const LauncherModel* m);
// Puts a player (index 0..7, clamped) on an input source; source 2 also
// assigns the pad (instance id, name, GUID), any other clears the pad.
void binds_player_source_set(LauncherModel* m, int index, int source, int32_t instance, const char* name,
                             const char* guid);

// ---- the glue's paths (kept by binds_load_all) ----
// config.ini ("config.ini" when none was given).
const char* binds_config_path();
// The bindings path, or `fallback` when none was given.
const char* binds_bindings_path(const char* fallback);
// "input.ini" beside the PSX keybinds path and beside the N64 input.cfg.
const char* binds_psx_pad_file();
const char* binds_n64_pad_file();

// Calls `fn` for each key line of `section` in config.ini text (section
// and key compared later by the caller); lines over 2,047 characters are
// skipped whole. `semicolons` also skips lines that begin with ";".
struct BindsConfigLine {
    const char* key;
    size_t key_len;
    const char* value;  // to the end of the trimmed line
    size_t value_len;
};
void binds_config_walk(const std::string& text, const char* section, bool semicolons,
                       bool (*fn)(const BindsConfigLine& line, void* user), void* user);

// A pad GUID as SDL writes it: hex digits only, at most 39 of them (the
// stored fields' size; SDL writes 32). Anything else names no
// [Controller.<GUID>] or [mapping.<guid>] section (a "]" or a line break
// would forge one).
bool binds_guid_ok(const char* guid);
