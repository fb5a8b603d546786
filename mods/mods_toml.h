// The small TOML subset of the mod system's files: a line scanner shared by
// manifest.toml, state.toml and the translation tables, the value readers,
// and the quoting of the state file's writer.
//
// The subset is not TOML: "010" is octal in a number32, a bare quote
// inside a string is an ordinary byte, a repeated key replaces the earlier
// value, and each file decides what a line without "=" means.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

enum TomlLineKind : uint8_t {
    TOML_HEADER,      // "[[name]]": `name` is set
    TOML_KEY_VALUE,   // key = value: `key` and `value` are set
    TOML_BARE,        // anything else; `text` is the trimmed line
};

struct TomlLine {
    int number;   // 1-based, every physical line counted
    TomlLineKind kind;
    std::string_view text;    // the line without its comment, trimmed
    std::string_view name;    // header name, trimmed
    std::string_view key;     // trimmed text before the first "="
    std::string_view value;   // trimmed text after it
};

// Walks a whole file held in memory. Empty and comment-only lines are
// skipped; the views point into the scanned text.
struct TomlScanner {
    std::string_view text;
    size_t pos = 0;
    int line = 0;
};

void toml_scan_begin(TomlScanner* s, std::string_view text);
// False at the end of the text.
bool toml_scan_next(TomlScanner* s, TomlLine* out);
// The line up to the first "#" outside a double-quoted string (a backslash
// inside a string makes the next byte ordinary).
std::string_view toml_cut_comment(std::string_view line);

// Value readers: each trims the value first; false leaves the output as it
// was. A string is "..." with the escapes \" \\ \n \r \t; an integer a whole
// signed base-10 64-bit number; a number32 bare or quoted, unsigned, with
// 0x / 0X hexadecimal and leading-0 octal, below 2^32.
bool toml_read_string(std::string_view value, std::string* out);
bool toml_read_integer(std::string_view value, int64_t* out);
bool toml_read_bool(std::string_view value, bool* out);
bool toml_read_u32(std::string_view value, uint32_t* out);
bool toml_read_string_into(std::string_view value, std::string* field);

// "..." that toml_read_string reads back to exactly `text`.
std::string toml_quote(std::string_view text);
