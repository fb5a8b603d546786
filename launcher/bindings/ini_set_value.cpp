#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>

#include "core/util/file_io.h"
#include "launcher/bindings/binds.h"

namespace {

// Configuration files are small; anything larger is not one and is left alone.
constexpr uint64_t INI_MAX_BYTES = 64ull << 20;
constexpr size_t KEY_LINE_MAX = 767;
constexpr size_t SECTION_LINE_MAX = 95;

bool is_blank_char(char c) { return c == ' ' || c == '\t'; }

std::string_view skip_blanks(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && is_blank_char(s[i])) ++i;
    return s.substr(i);
}

bool is_blank_line(std::string_view s) { return skip_blanks(s).empty(); }

char fold(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool ieq_prefix(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (fold(s[i]) != fold(prefix[i])) return false;
    return true;
}

bool is_section_line(std::string_view line) {
    const std::string_view t = skip_blanks(line);
    return !t.empty() && t[0] == '[';
}

std::string_view section_name(std::string_view line) {
    std::string_view t = skip_blanks(line).substr(1);
    const size_t close = t.find(']');
    return close == std::string_view::npos ? t : t.substr(0, close);
}

// `text` (from its first character) starts with the key, then optional
// blanks, then '='.
bool key_matches(std::string_view text, std::string_view key) {
    if (!ieq_prefix(text, key)) return false;
    const std::string_view rest = skip_blanks(text.substr(key.size()));
    return !rest.empty() && rest[0] == '=';
}

bool has_line_break(const char* s) { return s && std::strpbrk(s, "\r\n") != nullptr; }

// Lines without their ends: the CRs before each LF and at the very end are
// dropped (all of them, so that a CR CR LF line does not come back as a
// different line once its end is a plain LF); text after the last LF is a
// line when not empty.
void split_lines(const char* data, size_t size, std::vector<std::string_view>* lines) {
    lines->clear();
    const std::string_view all(data, size);
    size_t start = 0;
    while (start < all.size()) {
        const size_t lf = all.find('\n', start);
        if (lf == std::string_view::npos) {
            std::string_view last = all.substr(start);
            while (!last.empty() && last.back() == '\r') last.remove_suffix(1);
            if (!last.empty()) lines->push_back(last);
            break;
        }
        std::string_view line = all.substr(start, lf - start);
        while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines->push_back(line);
        start = lf + 1;
    }
}

}  // namespace

void ini_set_value(const char* path, const char* section, const char* key, const char* value) {
    if (!path || !*path || !section || !key) return;
    if (!value) value = "";
    // A line break would split the new line and corrupt the neighbours;
    // pad names and other outside texts can carry one.
    if (has_line_break(section) || has_line_break(key) || has_line_break(value)) return;
    std::string key_line = std::string(key) + " = " + value;
    std::string section_line = std::string("[") + section + "]";
    if (key_line.size() > KEY_LINE_MAX || section_line.size() > SECTION_LINE_MAX) return;

    size_t size = 0;
    char why[128];
    uint8_t* data = file_read_all(path, INI_MAX_BYTES, &size, why, sizeof why);
    if (!data) {
        // Only a file that is not there starts from nothing; one that exists
        // but cannot be read (rights, no descriptors, not a regular file)
        // is someone's data and stays as it is.
        // A dangling link reads as missing: the file it names is created.
        struct stat st;
        if (stat(path, &st) == 0 || errno != ENOENT) return;
    }
    std::vector<std::string_view> lines;
    lines.reserve(64);
    if (data) split_lines(reinterpret_cast<const char*>(data), size, &lines);

    const std::string_view want_section(section);
    const std::string_view want_key(key);
    if (lines.empty()) {
        lines.push_back(section_line);
        lines.push_back(key_line);
    } else {
        size_t sec = lines.size();
        for (size_t i = 0; i < lines.size(); ++i) {
            if (!is_section_line(lines[i])) continue;
            const std::string_view name = section_name(lines[i]);
            if (name.size() == want_section.size() && ieq_prefix(name, want_section)) {
                sec = i;
                break;
            }
        }
        if (sec == lines.size()) {
            if (!lines.back().empty()) lines.push_back(std::string_view());
            lines.push_back(section_line);
            lines.push_back(key_line);
        } else {
            size_t end = sec + 1;
            while (end < lines.size() && !is_section_line(lines[end])) ++end;
            size_t found = end;
            for (size_t i = sec + 1; i < end && found == end; ++i) {
                const std::string_view t = skip_blanks(lines[i]);
                if ((t.empty() || t[0] != '#') && key_matches(t, want_key)) found = i;
            }
            for (size_t i = sec + 1; i < end && found == end; ++i) {
                std::string_view t = skip_blanks(lines[i]);
                if (t.empty() || t[0] != '#') continue;
                if (key_matches(skip_blanks(t.substr(1)), want_key)) found = i;
            }
            if (found != end) {
                lines[found] = key_line;
            } else {
                size_t at = sec + 1;
                for (size_t i = sec + 1; i < end; ++i)
                    if (!is_blank_line(lines[i])) at = i + 1;
                lines.insert(lines.begin() + ptrdiff_t(at), std::string_view(key_line));
            }
        }
    }

    std::string out;
    size_t total = 0;
    for (const std::string_view& l : lines) total += l.size() + 1;
    out.reserve(total);
    for (const std::string_view& l : lines) {
        out.append(l);
        out.push_back('\n');
    }
    std::free(data);
    file_write_atomic(path, out.data(), out.size(), why, sizeof why);
}
