/*
 * Reads a text file into one heap buffer and takes such text apart in place. The splitting
 * routines write NULs into the caller's buffer and return pointers into it, so their results live
 * only as long as that buffer. INI text goes through ini_next_line until it returns null, and each
 * line can then go to ini_split_key_value. The reason for a failed read stays in one static buffer
 * until the next read.
 */
#include "frontend/text_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/util/file_io.h"
#include "frontend/port_hooks.h"

namespace {
struct {
    char why[128];
} s_text;
}  // namespace

char* read_whole_file(const char* path, size_t* out_len) {
    s_text.why[0] = 0;
    if (!path) return nullptr;
    size_t len = 0;
    uint8_t* buf = file_read_all(path, TEXT_FILE_MAX, &len, s_text.why, sizeof s_text.why);
    if (!buf) {
        // errno may be left over from an earlier call, so the message must name ENOMEM too before
        // the program is ended.
        if (errno == ENOMEM && std::strcmp(s_text.why, std::strerror(ENOMEM)) == 0) fatal("malloc failed");
        return nullptr;
    }
    if (out_len) *out_len = len;
    return reinterpret_cast<char*>(buf);
}

const char* read_whole_file_error() { return s_text.why; }

static bool is_blank(char c) { return c == ' ' || c == '\t'; }

char* text_split_next(char** cursor, int delimiter) {
    if (!cursor || !*cursor) return nullptr;
    char* s = *cursor;
    while (is_blank(*s)) ++s;
    char* d = strchr(s, delimiter);
    // With a NUL delimiter strchr finds the terminator, and stepping past it would leave the text.
    // With ';', "a; b;" gives "a", "b", a last "" and then null.
    if (d && delimiter != '\0') {
        *d = '\0';
        *cursor = d + 1;
    } else {
        *cursor = nullptr;
    }
    return s;
}

char* ini_next_line(char** cursor) {
    if (!cursor || !*cursor) return nullptr;
    char* line = *cursor;
    char* nl = strchr(line, '\n');
    if (nl) {
        *nl = '\0';
        *cursor = nl + 1;
    } else {
        *cursor = nullptr;
    }
    // Cut before trimming, so blanks ahead of the '#' go too: "a = 1 # x" becomes "a = 1". An
    // emptied line is returned as "", not null.
    if (char* hash = strchr(line, '#')) *hash = '\0';
    size_t n = strlen(line);
    while (n > 0 && (line[n - 1] == ' ' || line[n - 1] == '\t' || line[n - 1] == '\r')) line[--n] = '\0';
    while (is_blank(*line)) ++line;
    return line;
}

char* ini_split_key_value(char* line) {
    if (!line) return nullptr;
    char* eq = strchr(line, '=');
    if (!eq) return nullptr;
    // "size = 4" leaves the key "size" and returns "4"; a leading '=' leaves an empty key.
    char* end = eq;
    while (end > line && is_blank(end[-1])) --end;
    *end = '\0';
    *eq = '\0';  // covers the case of no blank before '='
    char* value = eq + 1;
    while (is_blank(*value)) ++value;
    return value;
}

// The cursor must not be null and never becomes null: after the last word it rests on the final
// NUL. Test that for the end, since a quoted "" also returns an empty word.
char* text_next_word(char** cursor) {
    char* s = *cursor;
    while (is_blank(*s)) ++s;
    if (*s == '\0') {
        *cursor = s;
        return s;
    }
    char* word;
    char* term;
    if (*s == '"') {
        word = s + 1;
        term = strchr(word, '"');
    } else {
        word = s;
        term = word;
        while (*term && !is_blank(*term)) ++term;
        if (*term == '\0') term = nullptr;
    }
    if (!term) {
        *cursor = word + strlen(word);
        return word;
    }
    *term = '\0';
    char* next = term + 1;
    while (is_blank(*next)) ++next;
    *cursor = next;
    return word;
}

char* path_join_dir(const char* base, const char* name) {
    size_t dir_len = 0;
    for (size_t i = 0; base && base[i]; ++i)
        if (base[i] == '/' || base[i] == '\\') dir_len = i + 1;
    size_t name_len = strlen(name);
    char* out = static_cast<char*>(malloc(dir_len + name_len + 1));
    if (!out) return nullptr;
    if (dir_len) memcpy(out, base, dir_len);
    memcpy(out + dir_len, name, name_len + 1);
    return out;
}

const char* text_skip_prefix(const char* text, const char* prefix) {
    size_t n = strlen(prefix);
    return strncmp(text, prefix, n) == 0 ? text + n : nullptr;
}

void text_replace_dup(char** slot, const char* text) {
    // Copied before the old string is freed, so `text` may point into *slot.
    char* copy = nullptr;
    if (text) {
        size_t n = strlen(text);
        copy = static_cast<char*>(malloc(n + 1));
        if (!copy) fatal("malloc failed");
        memcpy(copy, text, n + 1);
    }
    free(*slot);
    *slot = copy;
}

static char fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

bool text_equal_nocase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        if (fold(*a) != fold(*b)) return false;
        if (*a == '\0') return true;
    }
}

const char* text_prefix_nocase(const char* text, const char* prefix) {
    for (; *prefix; ++text, ++prefix)
        if (fold(*text) != fold(*prefix)) return nullptr;
    return text;
}

int parse_bool(const char* text, bool* out) {
    int value = -1;
    if (text && text[0]) {
        const char* rest = text + 1;
        // Setting bit 0x20 lowers letters but also turns byte 0x10 into '0', so the digit cases
        // check the raw byte again.
        switch (text[0] | 0x20) {
        case '0': if (text[0] == '0' && *rest == '\0') value = 0; break;
        case '1': if (text[0] == '1' && *rest == '\0') value = 1; break;
        case 'f': if (text_equal_nocase(rest, "alse")) value = 0; break;
        case 'n': if (text_equal_nocase(rest, "o")) value = 0; break;
        case 't': if (text_equal_nocase(rest, "rue")) value = 1; break;
        case 'y': if (text_equal_nocase(rest, "es")) value = 1; break;
        case 'o':
            if ((*rest | 0x20) == 'n') {
                if (rest[1] == '\0') value = 1;
            } else if (text_equal_nocase(rest, "ff")) {
                value = 0;
            }
            break;
        default: break;
        }
    }
    if (!out) return value == 1 ? 1 : 0;
    // An unknown or empty word leaves *out unchanged, so a default stored there survives.
    if (value < 0) return 0;
    *out = value == 1;
    return 1;
}

static void byte_buffer_grow(ByteBuffer* b, size_t need) {
    if (need <= b->capacity) return;
    // Growing by half keeps repeated appends cheap: capacity 0 becomes 8, then 20, unless `need`
    // is larger.
    size_t cap = b->capacity + b->capacity / 2 + 8;
    if (cap < need) cap = need;
    void* p = realloc(b->data, cap);
    if (!p) fatal("memory allocation failed");
    b->data = static_cast<uint8_t*>(p);
    b->capacity = cap;
}

void byte_buffer_append(ByteBuffer* b, const void* bytes, size_t n) {
    if (n > SIZE_MAX - b->length) fatal("memory allocation failed");
    // Growth may move the data, so `bytes` must not point into this buffer.
    byte_buffer_grow(b, b->length + n);
    if (n) memcpy(b->data + b->length, bytes, n);
    b->length += n;
}

void byte_buffer_reserve(ByteBuffer* b, size_t n) {
    byte_buffer_grow(b, n);
    // Sets the length as well as the room: added bytes are uninitialised, and a smaller n
    // truncates.
    b->length = n;
}

void byte_buffer_free(ByteBuffer* b) {
    free(b->data);
    b->data = nullptr;
    b->length = 0;
    b->capacity = 0;
}
