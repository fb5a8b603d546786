// The translation patcher: runs of bytes in the cartridge image, work RAM
// and VRAM swapped for the bytes of a chosen language, as a translation
// table says. One process-wide state; every entry point runs on the thread
// that runs the console and takes no lock (only the state's creation is
// safe against a racing first call).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// Byte strings are held in std::string: any byte value, length kept.
using XlateBytes = std::string;

struct XlateGlyph {
    std::string text;    // one UTF-8 character as the table spells it
    XlateBytes bytes;    // what stands for it in the game's text encoding
};

struct XlatePatch {
    std::string kind;    // the table section that made it; kept, not read
    uint32_t address = 0;   // image offset, work RAM address or VRAM byte address
    XlateBytes source;      // the game's own bytes; every replacement has its length
    std::map<std::string, XlateBytes> lang_bytes;   // raw replacement per language
    std::map<std::string, std::string> lang_texts;  // text per language, encoded when used
    uint32_t guard_address = 0;   // VRAM byte address
    XlateBytes guard;             // empty: no guard
};

struct XlateState {
    std::string table_path;
    std::string default_lang = "en";
    std::string language = "off";
    std::map<std::string, std::string> fallbacks;   // language -> its fallback
    std::string last_error;
    std::vector<XlateGlyph> glyphs;
    std::vector<XlatePatch> rom_patches;
    std::vector<XlatePatch> ram_patches;
    std::vector<XlatePatch> vram_patches;
    uint8_t enabled = 0;       // nothing is applied while 0
    uint8_t rom_pending = 1;   // the next apply runs the ROM pass
    uint8_t vram_dirty = 1;    // the next apply runs the VRAM pass
    uint64_t ram_applies = 0;  // records written, not bytes
    uint64_t rom_applies = 0;
    uint64_t vram_applies = 0;
};

// A table larger than this is refused before it is read.
constexpr uint64_t XLATE_TABLE_MAX_BYTES = 64ull << 20;
// The fallback chain never holds more languages than this.
constexpr size_t XLATE_CHAIN_MAX = 8;

// --- state and languages -------------------------------------------------------
// Created with the defaults on the first call; lives until exit.
XlateState* xlate_state();
// Resets, then loads the table; 1 and enabled on success, 0 with the reason
// in xlate_last_error(). A null or empty language means "off".
int xlate_init(const char* table_path, const char* language);
// Back to the defaults: table unloaded, disabled.
void xlate_shutdown();
// The language when enabled and set, else "off"; cut to size - 1 bytes and
// terminated. Nothing for a null buffer or size <= 0.
void xlate_get_language(char* buffer, int32_t size);
// Null or empty means "off". Takes effect at the next apply; loads nothing.
void xlate_set_language(const char* language);
// Valid until the state changes.
const char* xlate_last_error();
// Called by the picture unit after every byte written through the VRAM data
// ports: flags VRAM as changed while enabled. One byte test, no allocation.
void xlate_mark_vram_dirty();
// The language (or the default when empty), then its fallbacks: at most
// XLATE_CHAIN_MAX, never "off", never one twice.
std::vector<std::string> xlate_language_chain(const std::string& language);
// One line of JSON answering "stats" (a null command counts as it); any
// other command gets the 48-byte error answer. Writes at most size - 1 bytes
// and a NUL; returns the answer's full length; 0 and nothing written for a
// null buffer or size <= 0.
int32_t xlate_command(const char* command, char* buffer, int32_t size);

// --- the table reader ----------------------------------------------------------
// Reads the file into the state; 0 with the message in *error on failure
// (what was read before the failing line stays).
int xlate_parse_table(const char* path, std::string* error);
std::string_view xlate_trim(std::string_view text);
// Value forms of a table line; each trims its input first.
int xlate_parse_string(const char* bytes, size_t length, std::string* out);
int xlate_parse_address(const char* bytes, size_t length, uint32_t* out);
int xlate_parse_hex_bytes(std::string_view value, XlateBytes* out);

// --- applying --------------------------------------------------------------------
// Encodes text through the glyphs; ASCII without a glyph passes as itself.
// 0 with "missing glyph mapping for '<c>'" in *error (may be null).
int xlate_encode_utf8(std::string_view text, XlateBytes* out, std::string* error);
// The replacement for the language's chain: a stored byte string of the
// patch or *scratch holding an encoded text; null when there is none.
const XlateBytes* xlate_patch_bytes(const XlatePatch& patch, const std::string& language, XlateBytes* scratch);
// 1 when the bytes are the patch's source, one of its raw translations, or
// one of its texts as encoded now.
int xlate_patch_accepts(const XlatePatch& patch, const uint8_t* bytes, size_t length);
// The RAM pass every call; the ROM and VRAM passes when their flag is set.
// Works on the console that runtime_boot made current.
void xlate_apply_patches();
