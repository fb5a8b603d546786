// Small in-place text routines and a growable byte array, used by the shader
// preset reader and by content patching (read_whole_file).
//
// Every routine works on writable NUL-terminated text and allocates only where
// its comment says so. A cursor is a char* that a routine reads and advances;
// null means the text is used up.
#pragma once

#include <cstddef>
#include <cstdint>

struct ByteBuffer {
    uint8_t* data;    // heap, not NUL-terminated
    size_t length;    // bytes in use
    size_t capacity;  // bytes allocated
};

// Largest text file read whole (presets, shader sources, tables).
constexpr uint64_t TEXT_FILE_MAX = 16u << 20;

// Whole file plus a NUL after it (heap; free()). Null when the file cannot be
// opened, is not a regular readable file, is larger than TEXT_FILE_MAX, or a
// read comes up short; the open never blocks (a FIFO is refused). Ends the
// program through fatal() only when the buffer cannot be allocated.
char* read_whole_file(const char* path, size_t* out_len);
// Why the last read_whole_file failed ("not a regular file", the text of
// errno, ...); empty after a success.
const char* read_whole_file_error();

// Field up to `delimiter` (replaced by NUL); leading spaces and tabs skipped.
char* text_split_next(char** cursor, int delimiter);
// Next line without its '#' comment and surrounding blanks.
char* ini_next_line(char** cursor);
// Cuts `line` at its first '=': returns the value (leading blanks skipped) and
// leaves the key, trailing blanks removed, at `line`. Null without an '='.
char* ini_split_key_value(char* line);
// Next blank-separated or double-quoted word; "" at the end of the text.
char* text_next_word(char** cursor);
// Directory part of `base` (through its last '/' or '\') followed by `name`,
// on the heap; null only when the allocation fails.
char* path_join_dir(const char* base, const char* name);
const char* text_skip_prefix(const char* text, const char* prefix);
void text_replace_dup(char** slot, const char* text);
// ASCII-only case folding ('A'..'Z').
bool text_equal_nocase(const char* a, const char* b);
const char* text_prefix_nocase(const char* text, const char* prefix);
// 1/true/yes/on and 0/false/no/off, any case. With `out` null: the value (0
// for an unknown word). With `out`: 1 and *out set when recognised, else 0.
int parse_bool(const char* text, bool* out);

void byte_buffer_append(ByteBuffer* b, const void* bytes, size_t n);
void byte_buffer_reserve(ByteBuffer* b, size_t n);
void byte_buffer_free(ByteBuffer* b);
