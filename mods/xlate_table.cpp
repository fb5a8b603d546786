// The translation table reader: a line-based TOML subset of top-level keys,
// "[[section]]" headers and key = value lines. Every value form is checked
// exactly; a value that does not read in the form its key needs leaves the
// key to the later rules. One pass over the file, linear in its length.
#include <cstring>
#include <string>

#include "mods/mods_internal.h"
#include "mods/xlate_internal.h"

namespace {

// Carriage return counts as space, so lines ending in CR LF trim to the same text as lines ending
// in LF.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool starts_with(std::string_view s, std::string_view p) { return s.size() >= p.size() && s.substr(0, p.size()) == p; }
bool ends_with(std::string_view s, std::string_view p) {
    return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Cuts the line at a "#" that lies outside a string.
std::string_view cut_comment(std::string_view line) {
    bool in_string = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (in_string) {
            // Skipping the character after a backslash keeps an escaped quote from ending the
            // string: in "a\"#b" the "#" is still inside it.
            if (c == '\\') ++i;
            else if (c == '"') in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '#') {
            return line.substr(0, i);
        }
    }
    // A string left open hides every later "#", so such a line comes back whole.
    return line;
}

// SEC_OTHER covers unknown headers: their keys are dropped until the next header.
enum Section : uint8_t { SEC_TOP, SEC_GLYPH, SEC_ROM, SEC_RAM, SEC_VRAM, SEC_OTHER };

// The state of one pass over the table. The header last seen decides where a key goes, and entries
// are filled in place in the shared state. `text` and `bytes` are overwritten by the next str() or
// hex() call, so a result must be copied out at once.
struct Reader {
    XlateState* st;
    Section section = SEC_TOP;
    std::string text;      // scratch for string values
    XlateBytes bytes;      // scratch for hex values

    bool str(std::string_view v) { return xlate_parse_string(v.data(), v.size(), &text); }
    bool hex(std::string_view v) { return xlate_parse_hex_bytes(v, &bytes); }

    // Each known header appends an empty entry before any of its keys arrive; key() relies on that
    // when it takes back() of the list. An empty name, "[[ ]]", returns to the top-level keys.
    void header(std::string_view name) {
        if (name.empty()) section = SEC_TOP;
        else if (name == "glyph") section = SEC_GLYPH, st->glyphs.emplace_back();
        else if (name == "rom_patch") section = SEC_ROM, st->rom_patches.emplace_back().kind = name;
        else if (name == "ram_patch" || name == "entry" || name == "glyph_label")
            section = SEC_RAM, st->ram_patches.emplace_back().kind = name;
        else if (name == "vram_patch") section = SEC_VRAM, st->vram_patches.emplace_back().kind = name;
        else section = SEC_OTHER;
    }

    // Both spellings give the same entry: fallback_de = "en" and de_fallback = "en" each store
    // "en" under "de". A later line for the same language replaces the earlier one.
    void top_key(std::string_view key, std::string_view value) {
        if (key == "default_lang" && str(value)) {
            st->default_lang = text;
        } else if (starts_with(key, "fallback_") && str(value)) {
            st->fallbacks[std::string(key.substr(9))] = text;
        } else if (key.size() > 9 && ends_with(key, "_fallback") && str(value)) {
            st->fallbacks[std::string(key.substr(0, key.size() - 9))] = text;
        }
    }

    void glyph_key(std::string_view key, std::string_view value) {
        XlateGlyph& g = st->glyphs.back();
        if ((key == "char" || key == "utf8") && str(value)) g.text = text;
        else if ((key == "hex" || key == "bytes_hex") && hex(value)) g.bytes = bytes;
    }

    // The order of the tests matters: the fixed names must come before the general "_hex" suffix,
    // or source_hex would be stored as the bytes of a language "source". A value that fails its
    // form falls through, so a quoted address ends up as a text under the key "address".
    void patch_key(XlatePatch& p, std::string_view key, std::string_view value) {
        uint32_t a = 0;
        if ((key == "address" || key == "addr") && xlate_parse_address(value.data(), value.size(), &a)) {
            p.address = a;
        } else if ((key == "source_hex" || key == "src_hex") && hex(value)) {
            p.source = bytes;
        } else if (key == "guard_address" && xlate_parse_address(value.data(), value.size(), &a)) {
            p.guard_address = a;
        } else if (key == "guard_hex" && hex(value)) {
            p.guard = bytes;
        } else if (key.size() >= 5 && ends_with(key, "_hex") && hex(value)) {
            // de_hex is stored under "de"; the length test above requires at least one character
            // before the suffix.
            p.lang_bytes[std::string(key.substr(0, key.size() - 4))] = bytes;
        } else if (str(value)) {
            p.lang_texts[std::string(key)] = text;
        }
    }

    void key(std::string_view key, std::string_view value) {
        switch (section) {
        case SEC_TOP: top_key(key, value); break;
        case SEC_GLYPH: glyph_key(key, value); break;
        case SEC_ROM: patch_key(st->rom_patches.back(), key, value); break;
        case SEC_RAM: patch_key(st->ram_patches.back(), key, value); break;
        case SEC_VRAM: patch_key(st->vram_patches.back(), key, value); break;
        case SEC_OTHER: break;
        }
    }
};

}  // namespace

// The result is a view into the caller's bytes and lives no longer than they do; text of spaces
// alone gives an empty view.
std::string_view xlate_trim(std::string_view text) {
    size_t b = 0, e = text.size();
    while (b < e && is_space(text[b])) ++b;
    while (e > b && is_space(text[e - 1])) --e;
    return text.substr(b, e - b);
}

// Returns 0 for a missing quote or an unknown escape. `out` is untouched when the quotes are
// missing, but may hold the first part of the text when an escape fails.
int xlate_parse_string(const char* bytes, size_t length, std::string* out) {
    if (!bytes) return 0;
    const std::string_view v = xlate_trim(std::string_view(bytes, length));
    if (v.size() < 2 || v.front() != '"' || v.back() != '"') return 0;
    out->clear();
    const size_t last = v.size() - 1;   // the closing quote
    for (size_t i = 1; i < last; ++i) {
        char c = v[i];
        if (c == '\\') {
            // For "ab\" the closing quote is at 4 and the backslash at 3, so nothing is left to
            // escape and the value is refused.
            if (i + 1 >= last) return 0;   // it would escape the closing quote
            switch (v[++i]) {
            case '"': c = '"'; break;
            case '\\': c = '\\'; break;
            case 'n': c = '\n'; break;
            case 'r': c = '\r'; break;
            case 't': c = '\t'; break;
            default: return 0;
            }
        }
        out->push_back(c);
    }
    return 1;
}

// Reads decimal, or hex after 0x, and writes `out` only on success. The sign is looked for after
// the prefix, and a minus is accepted only for zero: -0 gives 0, -5 fails.
int xlate_parse_address(const char* bytes, size_t length, uint32_t* out) {
    if (!bytes) return 0;
    std::string_view v = xlate_trim(std::string_view(bytes, length));
    uint32_t base = 10;
    if (v.size() >= 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X')) {
        base = 16;
        v.remove_prefix(2);
    }
    bool negative = false;
    if (!v.empty() && (v[0] == '+' || v[0] == '-')) {
        negative = v[0] == '-';
        v.remove_prefix(1);
    }
    // Catches a prefix or sign with no digits after it, such as "0x" or "+".
    if (v.empty()) return 0;
    uint64_t value = 0;
    for (const char c : v) {
        const int d = hex_digit(c);
        if (d < 0 || uint32_t(d) >= base) return 0;
        value = value * base + uint32_t(d);
        // Checking after each digit keeps the value within 32 bits before the next multiplication,
        // so the 64-bit sum cannot wrap however many digits follow.
        if (value > UINT32_MAX) return 0;
    }
    if (negative && value != 0) return 0;
    *out = uint32_t(value);
    return 1;
}

// The hex digits must stand in a quoted string. On failure `out` may hold the bytes read so far,
// so callers use it only after a 1.
int xlate_parse_hex_bytes(std::string_view value, XlateBytes* out) {
    std::string s;
    if (!xlate_parse_string(value.data(), value.size(), &s)) return 0;
    out->clear();
    // The first digit of a pair waits here, -1 meaning none: "1F" stores 1, then pushes 1 << 4 |
    // 15 = 31. Separators are skipped even between the two digits.
    int high = -1;
    for (const char c : s) {
        if (is_space(c) || c == '-' || c == ':' || c == '_') continue;
        const int d = hex_digit(c);
        if (d < 0) return 0;
        if (high < 0) {
            high = d;
        } else {
            out->push_back(char(high << 4 | d));
            high = -1;
        }
    }
    // An odd number of digits fails; an empty string succeeds with no bytes.
    return high < 0;
}

// Entries go straight into the shared state, so a bad line stops the read but leaves what earlier
// lines added.
int xlate_parse_table(const char* path, std::string* error) {
    const std::string p = path ? path : "";
    ModBytes file;
    switch (mods_read_bounded(p, XLATE_TABLE_MAX_BYTES, &file)) {
    case MOD_READ_OK: break;
    case MOD_READ_TOO_LARGE:
        if (error) *error = "translation table is too large: " + p;
        return 0;
    default:
        if (error) *error = "cannot open translation table: " + p;
        return 0;
    }
    Reader r{xlate_state()};
    const std::string_view all = file.view();
    uint64_t line_no = 0;
    size_t pos = 0;
    while (pos < all.size()) {
        const size_t nl = all.find('\n', pos);
        const size_t end = nl == std::string_view::npos ? all.size() : nl;
        const std::string_view raw = all.substr(pos, end - pos);
        // Without a final newline `end` is the file size, so this steps past it and ends the loop.
        pos = end + 1;
        // Blank and comment lines count too, so the number in the error matches the file.
        ++line_no;
        const std::string_view line = xlate_trim(cut_comment(raw));
        if (line.empty()) continue;
        if (line.size() >= 4 && starts_with(line, "[[") && ends_with(line, "]]")) {
            r.header(xlate_trim(line.substr(2, line.size() - 4)));
            continue;
        }
        // Only the first "=" splits the line; later ones belong to the value. A line without any,
        // such as "[name]", fails the whole table.
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos) {
            if (error) *error = "invalid translation line " + std::to_string(line_no);
            return 0;
        }
        r.key(xlate_trim(line.substr(0, eq)), xlate_trim(line.substr(eq + 1)));
    }
    // A glyph's keys may come in either order, so completeness is known only after the last line.
    // The glyphs that stay keep their table order, which decides the first match for a character.
    std::erase_if(r.st->glyphs, [](const XlateGlyph& g) { return g.text.empty() || g.bytes.empty(); });
    return 1;
}

// Starts from a fresh state, so nothing from an earlier table survives. After a failed read the
// path and language stay set, and last_error holds the reason.
int xlate_init(const char* table_path, const char* language) {
    xlate_shutdown();
    XlateState* st = xlate_state();
    if (!table_path || !*table_path) {
        st->last_error = "missing translation table path";
        return 0;
    }
    st->table_path = table_path;
    st->language = language && *language ? language : "off";
    std::string error;
    if (!xlate_parse_table(table_path, &error)) {
        st->last_error = error;
        return 0;
    }
    // Reached only once the whole table has been read. xlate_mark_vram_dirty records nothing while
    // this is 0, so the dirty flag is raised here by hand.
    st->enabled = 1;
    st->vram_dirty = 1;
    return 1;
}
