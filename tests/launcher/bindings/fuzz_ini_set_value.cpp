// ini_set_value over any file, section, key and value: the key reads back
// with its value through an independent reader, and every other line of
// the file is what it was (line ends apart); refused texts leave the file
// byte for byte.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/util/file_io.h"
#include "fuzz/fuzz_entry.h"
#include "launcher/bindings/binds.h"
#include "launcher/fuzz_dir.h"
#include "launcher/launcher_test_util.h"

namespace {

using Lines = std::vector<std::string>;

Lines split(const std::string& s) {
    Lines out;
    size_t start = 0;
    while (start < s.size()) {
        size_t lf = s.find('\n', start);
        std::string line = s.substr(start, lf == std::string::npos ? std::string::npos : lf - start);
        while (!line.empty() && line.back() == '\r') line.pop_back();
        if (lf == std::string::npos) {
            if (!line.empty()) out.push_back(line);
            break;
        }
        out.push_back(line);
        start = lf + 1;
    }
    return out;
}

char low(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }
bool ieq(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (low(a[i]) != low(b[i])) return false;
    return true;
}
std::string lstrip(const std::string& s) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    return s.substr(i);
}
bool section_of(const std::string& line, std::string* name) {
    const std::string t = lstrip(line);
    if (t.empty() || t[0] != '[') return false;
    const size_t close = t.find(']');
    *name = t.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    return true;
}

// The value of the first active line of `key` in the first `[section]`.
bool read_back(const Lines& lines, const std::string& section, const std::string& key, std::string* line_out) {
    size_t i = 0;
    std::string name;
    for (; i < lines.size(); ++i)
        if (section_of(lines[i], &name) && ieq(name, section)) break;
    if (i == lines.size()) return false;
    for (++i; i < lines.size() && !section_of(lines[i], &name); ++i) {
        const std::string t = lstrip(lines[i]);
        if (t.empty() || t[0] == '#' || t.size() < key.size() || !ieq(t.substr(0, key.size()), key)) continue;
        const std::string rest = lstrip(t.substr(key.size()));
        if (!rest.empty() && rest[0] == '=') {
            *line_out = lines[i];
            return true;
        }
    }
    return false;
}

// `after` is `before` with one line replaced by, or one line inserted as,
// `key_line`, or with the section and key appended.
// `last_empty`: the file's last line, as read, was empty (a lone CR is not).
bool one_change(const Lines& before, const Lines& after, const std::string& key_line, const std::string& sec_line,
                bool last_empty) {
    if (after.size() == before.size()) {
        int diffs = 0;
        for (size_t i = 0; i < after.size(); ++i)
            if (after[i] != before[i]) {
                if (after[i] != key_line) return false;
                ++diffs;
            }
        return diffs <= 1;
    }
    if (after.size() == before.size() + 1) {
        for (size_t i = 0; i < after.size(); ++i) {
            if (after[i] != key_line) continue;
            Lines copy = after;
            copy.erase(copy.begin() + long(i));
            if (copy == before) return true;
        }
        return false;
    }
    Lines tail(after.begin() + long(std::min(after.size(), before.size())), after.end());
    if (!std::equal(before.begin(), before.end(), after.begin())) return false;
    if (before.empty()) return tail == Lines{sec_line, key_line};
    if (!last_empty) return tail == Lines{"", sec_line, key_line};
    return tail == Lines{sec_line, key_line};
}

// Line ends apart: a line that ended in CR CR LF is read back without its
// last CR once its end is a plain LF.
Lines strip_cr(Lines lines) {
    for (std::string& l : lines)
        while (!l.empty() && l.back() == '\r') l.pop_back();
    return lines;
}

std::string take(const uint8_t*& p, const uint8_t* end, size_t max) {
    std::string out;
    while (p < end && *p != 0 && out.size() < max) out.push_back(char(*p++));
    if (p < end) ++p;
    return out;
}

}  // namespace

int zep_fuzz_one(const uint8_t* data, size_t size) {
    static const std::string path = fuzz_scratch_dir() + "/set.ini";
    static FileIoSeam seam = [] {
        FileIoSeam s{};
        s.skip_sync = 1;  // tmpfs: the syncs only cost time here
        return s;
    }();
    file_io_set_seam(&seam);
    if (size < 1) return 0;
    // Byte 0: whether the texts may keep line breaks; then NUL-separated
    // section, key and value; the rest is the file.
    const bool keep_breaks = data[0] & 1;
    const uint8_t* p = data + 1;
    const uint8_t* end = data + size;
    std::string section = take(p, end, 120);
    std::string key = take(p, end, 800);
    std::string value = take(p, end, 800);
    const std::string file(reinterpret_cast<const char*>(p), size_t(end - p));
    // Names the reader can find: a key is non-empty, has no blanks, '=' or
    // leading '#'/'['; a section has no ']'.
    for (char& c : section)
        if (c == ']' || (!keep_breaks && (c == '\r' || c == '\n'))) c = 's';
    if (key.empty()) key.push_back('k');
    for (char& c : key)
        if (c == ' ' || c == '\t' || c == '=' || (!keep_breaks && (c == '\r' || c == '\n'))) c = 'k';
    if (key[0] == '#' || key[0] == '[') key[0] = 'k';
    if (!keep_breaks)
        for (char& c : value)
            if (c == '\r' || c == '\n') c = 'v';
    fuzz_write_file(path, file.data(), file.size());
    ini_set_value(path.c_str(), section.c_str(), key.c_str(), value.c_str());
    const std::string written = slurp(path);

    // Appended piecewise: g++ 12 warns falsely on chained operator+ here.
    std::string key_line = key;
    key_line.append(" = ").append(value);
    std::string sec_line = "[";
    sec_line.append(section).append("]");
    const bool refused = key_line.find_first_of("\r\n") != std::string::npos ||
                         sec_line.find_first_of("\r\n") != std::string::npos || key_line.size() > 767 ||
                         sec_line.size() > 95;
    if (refused) {
        if (written != file) std::abort();
        return 0;
    }
    std::string got;
    const Lines after = split(written);
    if (!read_back(after, section, key, &got) || got != key_line) std::abort();
    const Lines before = split(file);
    const bool last_empty = !before.empty() && before.back().empty();
    if (!one_change(strip_cr(before), strip_cr(after), key_line, sec_line, last_empty)) std::abort();
    if (written.empty() || written.back() != '\n') std::abort();
    return 0;
}
