// File access, line splitting and the label texts shared by the stores.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "core/util/file_io.h"
#include "launcher/bindings/binds_internal.h"
#include "launcher/launcher_input_ops.h"
#include "launcher/bindings/binds_names.h"
#include "launcher/launcher_model.h"

// Gives the binding stores their common file and text helpers, so that they agree on what a line,
// a name and a missing file are. A store reads a file whole, splits the text into lines, and later
// writes the full text back in one atomic step. Reading tells a missing file from a failed one,
// because a store may create the first but has to leave the second alone. The other helpers
// compare without regard to ASCII case, turn key codes into labels, clean pad names and check
// GUIDs.
BindsRead binds_file_read(const char* path, std::string* out) {
    out->clear();
    struct stat st;
    if (!path || !*path) return BINDS_READ_MISSING;
    // Only ENOENT counts as missing. Any other stat error is a failure, so that no store starts a
    // new file over one that may exist.
    if (stat(path, &st) != 0) return errno == ENOENT ? BINDS_READ_MISSING : BINDS_READ_FAILED;
    size_t size = 0;
    uint8_t* data = file_read_all(path, BINDS_FILE_MAX, &size, nullptr, 0);
    if (!data) return BINDS_READ_FAILED;
    out->assign(reinterpret_cast<const char*>(data), size);
    free(data);
    return BINDS_READ_OK;
}

bool binds_file_write(const char* path, const std::string& text) {
    if (!path || !*path) return false;
    return file_write_atomic(path, text.data(), text.size(), nullptr, 0);
}

// A limit of 0 keeps lines of any length; otherwise a longer line is dropped whole, not cut. One
// CR before the LF is removed before the length is measured. "a\r\n\nb" gives "a", an empty line
// and "b".
std::vector<std::string> binds_split_lines(const std::string& text, size_t limit) {
    std::vector<std::string> lines;
    size_t at = 0;
    const size_t n = text.size();
    while (at < n) {
        size_t end = text.find('\n', at);
        const bool has_lf = end != std::string::npos;
        if (!has_lf) end = n;
        size_t stop = end;
        if (stop > at && text[stop - 1] == '\r') --stop;
        if (has_lf || stop > at) {
            if (limit == 0 || stop - at <= limit) lines.emplace_back(text, at, stop - at);
        }
        at = has_lf ? end + 1 : n;
    }
    return lines;
}

void binds_copy(char* dst, size_t size, const char* src) {
    if (!dst || size == 0) return;
    if (!src) src = "";
    size_t n = strlen(src);
    if (n > size - 1) n = size - 1;
    memmove(dst, src, n);
    dst[n] = 0;
}

// Trimming comes after control characters have become spaces, so a trailing newline goes too. A
// text of blanks alone ends up empty.
void binds_copy_clean(char* dst, size_t size, const char* src) {
    binds_copy(dst, size, src);
    if (!dst || size == 0) return;
    for (char* c = dst; *c; ++c)
        if (static_cast<unsigned char>(*c) < 0x20 || *c == 0x7f) *c = ' ';
    // Blanks at either end would not read back from a "key = value" line.
    size_t n = strlen(dst), a = 0;
    while (n > 0 && dst[n - 1] == ' ') dst[--n] = 0;
    while (dst[a] == ' ') ++a;
    if (a) memmove(dst, dst + a, n - a + 1);
}

static char lower_c(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool binds_ieq(const char* a, const char* b) {
    if (!a || !b) return false;
    for (; *a && *b; ++a, ++b)
        if (lower_c(*a) != lower_c(*b)) return false;
    return *a == *b;
}

bool binds_ieq_n(const char* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        if (lower_c(a[i]) != lower_c(b[i])) return false;
        // Both strings end here together: they are equal, and reading on would pass their
        // terminators.
        if (!a[i]) return true;
    }
    return true;
}

void binds_lower(char* s) {
    for (; s && *s; ++s) *s = lower_c(*s);
}

bool binds_is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

void binds_key_label(int32_t code, char out[32]) {
    static const char* const k_mouse[5] = {"Mouse1", "Mouse2", "Mouse3", "Mouse4", "Mouse5"};
    if (code >= 513 && code <= 517) {
        binds_copy(out, 32, k_mouse[code - 513]);
        return;
    }
    // Code 0 and a code without a name both give an empty string here, and so become "(unbound)".
    const char* name = code == 0 ? "" : binds_sdl_scancode_name(code);
    binds_copy(out, 32, *name ? name : "(unbound)");
}

const char* binds_scancode_text(int32_t code) {
    const char* name = binds_sdl_scancode_name(code);
    return *name ? name : "None";
}

void binds_fallback_pad_name(const char* guid, char* out, size_t size) {
    if (!guid) guid = "";
    // A GUID of eight or more characters shows only its last eight, which keeps the text well
    // within its 64 bytes.
    const size_t n = strlen(guid);
    char text[64];
    if (n == 0)
        snprintf(text, sizeof text, "Controller");
    else if (n < 8)
        snprintf(text, sizeof text, "Controller %s", guid);
    else
        snprintf(text, sizeof text, "Controller \xE2\x80\xA6%s", guid + n - 8);
    binds_copy(out, size, text);
}

bool binds_is_name(const char* name) { return name && *name && strcmp(name, "Gamepad") != 0; }

const char* binds_console_id(const LauncherModel* m) {
    if (!m || !m->console || !m->console->id) return nullptr;
    return m->console->id;
}

void binds_player_source_set(LauncherModel* m, int index, int source, int32_t instance, const char* name,
                             const char* guid) {
    if (!m) return;
    // Has to run before the test below, which looks at the source held in the settings and not at
    // the argument.
    launcher_player_source_set(m, index, source, instance, name, guid);
    // The name is written into "key = value" lines of the binding files.
    index = index < 0 ? 0 : index > 7 ? 7 : index;
    if (m->settings.input_source[index] == 2)
        binds_copy_clean(m->pad_name[index], sizeof m->pad_name[index], name ? name : "Gamepad");
}

bool binds_guid_ok(const char* guid) {
    if (!guid || !*guid) return false;
    // Every store keeps a GUID in 40 bytes; a longer one cut to fit could
    // name another pad's section.
    if (strnlen(guid, 40) > 39) return false;
    for (const char* c = guid; *c; ++c)
        if (!((*c >= '0' && *c <= '9') || (*c >= 'a' && *c <= 'f') || (*c >= 'A' && *c <= 'F'))) return false;
    return true;
}
