// Line scanner and value readers of the mod system's TOML subset.
#include "mods/mods_toml.h"

#include "mods/mods.h"

// Cuts a text into trimmed lines without comments, sorts them into headers, key/value pairs and
// bare lines, and converts single values. A caller runs toml_scan_begin once, then toml_scan_next
// until it returns false; the position and line number live in the scanner between calls. The
// lines handed out are views, so the scanned text has to outlive them. The value readers know
// nothing of the scanner and take any view, and toml_quote writes the form that toml_read_string
// undoes.
void toml_scan_begin(TomlScanner* s, std::string_view text) {
    s->text = text;
    s->pos = 0;
    s->line = 0;
}

// In `a = "x\"#y" # z` the escaped quote leaves the string open, so the first "#" stays and the
// second one cuts. A string that is never closed runs to the end of the line and hides every later
// "#".
std::string_view toml_cut_comment(std::string_view line) {
    bool in_string = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char ch = line[i];
        if (in_string && ch == '\\') {
            ++i;   // the escaped byte never toggles or cuts
        } else if (ch == '"') {
            in_string = !in_string;
        } else if (ch == '#' && !in_string) {
            return line.substr(0, i);
        }
    }
    return line;
}

bool toml_scan_next(TomlScanner* s, TomlLine* out) {
    while (s->pos < s->text.size()) {
        const size_t end = s->text.find('\n', s->pos);
        const size_t stop = end == std::string_view::npos ? s->text.size() : end;
        const std::string_view raw = s->text.substr(s->pos, stop - s->pos);
        // A last line without "\n" is still delivered; the position then rests at the end and the
        // next call returns false.
        s->pos = end == std::string_view::npos ? s->text.size() : end + 1;
        ++s->line;
        const std::string_view line = mods_trim_view(toml_cut_comment(raw));
        if (line.empty()) continue;
        *out = TomlLine{s->line, TOML_BARE, line, {}, {}, {}};
        // The size test keeps `size() - 4` from wrapping. "[[]]" passes with an empty name, while
        // "[x]" goes on to the test for "=" and stays bare.
        if (line.size() > 3 && line.starts_with("[[") && line.ends_with("]]")) {
            out->kind = TOML_HEADER;
            out->name = mods_trim_view(line.substr(2, line.size() - 4));
            return true;
        }
        // The first "=" splits the line, so `a = "b=c"` keeps `"b=c"` as its value. Nothing before
        // it gives an empty key, still of the key/value kind.
        const size_t eq = line.find('=');
        if (eq != std::string_view::npos) {
            out->kind = TOML_KEY_VALUE;
            out->key = mods_trim_view(line.substr(0, eq));
            out->value = mods_trim_view(line.substr(eq + 1));
        }
        return true;
    }
    return false;
}

bool toml_read_string(std::string_view value, std::string* out) {
    value = mods_trim_view(value);
    // A lone quote is both front and back, so the length has to be tested too.
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') return false;
    const std::string_view body = value.substr(1, value.size() - 2);
    std::string text;
    text.reserve(body.size());
    for (size_t i = 0; i < body.size(); ++i) {
        const char ch = body[i];
        if (ch != '\\') {
            text.push_back(ch);
            continue;
        }
        if (++i == body.size()) return false;   // a backslash before the closing quote
        switch (body[i]) {
        case '"': text.push_back('"'); break;
        case '\\': text.push_back('\\'); break;
        case 'n': text.push_back('\n'); break;
        case 'r': text.push_back('\r'); break;
        case 't': text.push_back('\t'); break;
        default: return false;
        }
    }
    *out = std::move(text);
    return true;
}

bool toml_read_integer(std::string_view value, int64_t* out) {
    value = mods_trim_view(value);
    size_t i = 0;
    bool negative = false;
    if (i < value.size() && (value[i] == '+' || value[i] == '-')) negative = value[i++] == '-';
    if (i == value.size()) return false;
    // Accumulated as a magnitude so that INT64_MIN is reachable.
    const uint64_t limit = negative ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX);
    uint64_t mag = 0;
    for (; i < value.size(); ++i) {
        const char ch = value[i];
        if (ch < '0' || ch > '9') return false;
        const uint64_t d = uint64_t(ch - '0');
        // Tested before the multiplication, so `mag` cannot wrap. At 922337203685477580 a positive
        // number may still take the digit 7, giving INT64_MAX, but 8 is refused.
        if (mag > (limit - d) / 10) return false;
        mag = mag * 10 + d;
    }
    *out = negative ? int64_t(0 - mag) : int64_t(mag);
    return true;
}

bool toml_read_bool(std::string_view value, bool* out) {
    value = mods_trim_view(value);
    if (value == "true") *out = true;
    else if (value == "false") *out = false;
    else return false;
    return true;
}

bool toml_read_u32(std::string_view value, uint32_t* out) {
    value = mods_trim_view(value);
    std::string quoted;
    // A quoted number is unescaped and trimmed again, so `" 0x10 "` reads as 16.
    if (!value.empty() && value.front() == '"') {
        if (!toml_read_string(value, &quoted)) return false;
        value = mods_trim_view(quoted);
    }
    if (value.empty()) return false;
    unsigned base = 10;
    size_t i = 0;
    if (value.size() >= 2 && value[0] == '0' && (value[1] == 'x' || value[1] == 'X')) {
        base = 16;
        i = 2;
        if (i == value.size()) return false;
    } else if (value[0] == '0') {
        base = 8;   // "0" itself reads as octal zero
    }
    uint64_t n = 0;
    for (; i < value.size(); ++i) {
        const char ch = value[i];
        unsigned d;
        if (ch >= '0' && ch <= '9') d = unsigned(ch - '0');
        else if (ch >= 'a' && ch <= 'f') d = unsigned(ch - 'a' + 10);
        else if (ch >= 'A' && ch <= 'F') d = unsigned(ch - 'A' + 10);
        else return false;
        // Refuses 8 and 9 in octal and letters outside hexadecimal: "09" and "1f" both fail.
        if (d >= base) return false;
        n = n * base + d;
        // Checked after each digit: `n` enters the next step below 2^32, so the 64-bit product
        // cannot overflow.
        if (n > 0xFFFFFFFFull) return false;
    }
    *out = uint32_t(n);
    return true;
}

bool toml_read_string_into(std::string_view value, std::string* field) { return toml_read_string(value, field); }

std::string toml_quote(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out.push_back('"');
    // A raw newline would end the line for the scanner, and a raw quote would upset its search for
    // "#". Bytes not listed here pass unchanged, as they do in the reader.
    for (char ch : text) {
        switch (ch) {
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        default: out.push_back(ch); break;
        }
    }
    out.push_back('"');
    return out;
}
