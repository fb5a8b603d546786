// config.ini: the SNES port's settings block as INI keys.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "core/util/file_io.h"
#include "launcher/bindings/binds.h"
#include "launcher/launcher_descriptor.h"
#include "launcher/launcher_settings.h"

namespace {

// 64 MiB, or 67,108,864 bytes, handed to file_read_all as the size limit.
constexpr uint64_t CONFIG_MAX_BYTES = 64ull << 20;
// A longer line is skipped whole by config_ini_load, not cut, so half a path can't end up in a
// setting.
constexpr size_t LINE_MAX_CHARS = 2047;
// The section buffer in config_ini_load is one byte larger, for the terminator.
constexpr size_t SECTION_MAX_CHARS = 63;

// Expands to two initialisers, offset and size, which fill two neighbouring columns of a schema
// row.
#define S_FIELD(f) uint32_t(offsetof(LauncherSettings, f)), uint32_t(sizeof(LauncherSettings::f))
// The same pair for one array element: S_ELEM(deadzone, 1) gives the offset of deadzone plus 4,
// and size 4.
#define S_ELEM(f, i) uint32_t(offsetof(LauncherSettings, f) + (i) * sizeof(LauncherSettings::f[0])), \
                     uint32_t(sizeof(LauncherSettings::f[0]))
// Byte offset of a descriptor flag, which gate_open reads back as a 32-bit integer.
#define D_GATE(f) int32_t(offsetof(LauncherDescriptor, f))

// Loading and saving both walk this table, so a row added here is handled in both directions. Row
// order is fixed by k_widths and by the asserts on rows 0, 20, 23 and 25. The last two columns are
// the inclusive range of the stored number; text rows leave them at 0 because they are not
// consulted.
constexpr ConfigIniSchema k_schema[CONFIG_INI_ROWS] = {
    {"Graphics", "WindowScale", S_FIELD(window_scale), CONFIG_NO_GATE, CONFIG_INT, 1, 8},
    {"Graphics", "Fullscreen", S_FIELD(fullscreen), CONFIG_NO_GATE, CONFIG_INT, 0, 2},
    {"Graphics", "IgnoreAspectRatio", S_FIELD(ignore_aspect_ratio), CONFIG_NO_GATE, CONFIG_BOOL, 0, 1},
    {"Graphics", "LinearFiltering", S_FIELD(linear_filtering), CONFIG_NO_GATE, CONFIG_BOOL, 0, 1},
    {"Graphics", "OutputMethod", S_FIELD(output_method), CONFIG_NO_GATE, CONFIG_OUTPUT_METHOD, 0, 2},
    {"Graphics", "Shader", S_FIELD(shader_path), D_GATE(shader), CONFIG_TEXT, 0, 0},
    {"Graphics", "DisplayAspect", S_FIELD(display_aspect), D_GATE(display_aspect), CONFIG_DISPLAY_ASPECT, 0, 2},
    {"Graphics", "FrameBlend", S_FIELD(frame_blend), D_GATE(frame_blending), CONFIG_BOOL, 0, 1},
    {"Graphics", "VSync", S_FIELD(vsync_mode), D_GATE(vsync), CONFIG_VSYNC, 1, 3},
    {"Graphics", "Renderer", S_FIELD(renderer), D_GATE(renderer_choice), CONFIG_TEXT, 0, 0},
    {"Sound", "EnableAudio", S_FIELD(enable_audio), CONFIG_NO_GATE, CONFIG_BOOL, 0, 1},
    {"Sound", "AudioFreq", S_FIELD(audio_freq), CONFIG_NO_GATE, CONFIG_INT, 8000, 96000},
    {"Sound", "Volume", S_FIELD(volume), CONFIG_NO_GATE, CONFIG_INT, 0, 100},
    {"Sound", "Msu1Enabled", S_FIELD(msu1_enabled), D_GATE(msu1), CONFIG_BOOL, 0, 1},
    {"Sound", "Msu1Dir", S_FIELD(msu1_dir), D_GATE(msu1), CONFIG_TEXT, 0, 0},
    {"General", "SkipLauncher", S_FIELD(skip_launcher), CONFIG_NO_GATE, CONFIG_BOOL, 0, 1},
    {"General", "RunAhead", S_FIELD(run_ahead), D_GATE(run_ahead), CONFIG_INT, 0, 4},
    {"Rewind", "Enabled", S_FIELD(rewind_enabled), D_GATE(rewind), CONFIG_BOOL, 0, 1},
    {"Rewind", "Depth", S_FIELD(rewind_depth), D_GATE(rewind), CONFIG_INT, 1, 600},
    {"Rewind", "Interval", S_FIELD(rewind_interval), D_GATE(rewind), CONFIG_INT, 1, 60},
    {"Controller", "SourceP1", S_ELEM(input_source, 0), CONFIG_NO_GATE, CONFIG_INT, 0, 2},
    {"Controller", "SourceP2", S_ELEM(input_source, 1), CONFIG_NO_GATE, CONFIG_INT, 0, 2},
    {"GamepadMap", "Deadzone", S_ELEM(deadzone, 0), CONFIG_NO_GATE, CONFIG_INT, 0, 100},
    {"GamepadMap", "DeadzoneP2", S_ELEM(deadzone, 1), CONFIG_NO_GATE, CONFIG_INT, 0, 100},
    {"Controller", "GuidP1", S_ELEM(pad_guid, 0), CONFIG_NO_GATE, CONFIG_TEXT, 0, 0},
    {"Controller", "GuidP2", S_ELEM(pad_guid, 1), CONFIG_NO_GATE, CONFIG_TEXT, 0, 0},
};

// Each row's field has the width the file format gives it, and every gate
// is a 32-bit flag of the descriptor.
constexpr uint32_t k_widths[CONFIG_INI_ROWS] = {4, 4, 4, 4, 4, 512, 4, 4, 4, 64, 4, 4, 4,
                                                4, 512, 4, 4, 4, 4, 4, 4, 4, 4, 4, 40, 40};
// Numeric rows are copied as 4 raw bytes and text rows up to their stated size, so a field that
// changed its width would corrupt its neighbours. A missing row also fails: it would be
// zero-filled with size 0, which matches no width.
constexpr bool widths_hold() {
    for (int i = 0; i < CONFIG_INI_ROWS; ++i)
        if (k_schema[i].size != k_widths[i] || k_schema[i].offset + k_schema[i].size > sizeof(LauncherSettings))
            return false;
    return true;
}
static_assert(widths_hold());
// The asserts on single rows catch a reordering that the widths miss, since most rows are 4 bytes
// wide.
static_assert(k_schema[0].offset == offsetof(LauncherSettings, window_scale));
static_assert(k_schema[20].offset == offsetof(LauncherSettings, input_source));
// Row 23 is the second player's dead zone, one 4-byte element into the array.
static_assert(k_schema[23].offset == offsetof(LauncherSettings, deadzone) + 4);
static_assert(k_schema[25].offset == offsetof(LauncherSettings, pad_guid) + 40);
// gate_open copies 4 bytes from the flag, so each descriptor field used with D_GATE must be that
// wide.
static_assert(sizeof(LauncherDescriptor::shader) == 4 && sizeof(LauncherDescriptor::display_aspect) == 4 &&
              sizeof(LauncherDescriptor::frame_blending) == 4 && sizeof(LauncherDescriptor::vsync) == 4 &&
              sizeof(LauncherDescriptor::renderer_choice) == 4 && sizeof(LauncherDescriptor::msu1) == 4 &&
              sizeof(LauncherDescriptor::run_ahead) == 4 && sizeof(LauncherDescriptor::rewind) == 4);

// Folds ASCII letters only and does not depend on the locale.
char fold(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// Lengths are compared first, so a prefix does not match and the views need no terminator.
bool ieq(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i])) return false;
    return true;
}

// Counting '\r' as space is what lets files with CRLF line ends load: trim drops it from the end
// of the line.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// Returns a narrower view of the same characters, so the result lives only as long as the buffer
// behind it. Text made up of spaces gives an empty view.
std::string_view trim(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

// A row without a gate applies always; otherwise the descriptor's flag decides, for loading and
// saving alike.
bool gate_open(const ConfigIniSchema& row, const LauncherDescriptor* d) {
    if (row.gate == CONFIG_NO_GATE) return true;
    int32_t flag;
    std::memcpy(&flag, reinterpret_cast<const char*>(d) + row.gate, sizeof flag);
    return flag != 0;
}

// A null or empty path falls back to the default name. The descriptor itself must not be null,
// which both callers check first.
const char* config_path(const LauncherDescriptor* d) {
    return d->config_path && *d->config_path ? d->config_path : "config.ini";
}

// Optional sign and decimal digits, every character used, no overflow.
bool parse_decimal(std::string_view s, int64_t* out) {
    if (s.empty()) return false;
    bool neg = false;
    if (s[0] == '+' || s[0] == '-') {
        neg = s[0] == '-';
        s.remove_prefix(1);
    }
    // A sign alone, such as "-", is not a number.
    if (s.empty()) return false;
    int64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
        // The limit is 2147483648, one above INT32_MAX, so that "-2147483648" passes. The positive
        // value passes too and is left to the range test in convert. Testing after each digit
        // keeps the 64-bit sum from overflowing however long the text is.
        if (v > int64_t(INT32_MAX) + 1) return false;
    }
    *out = neg ? -v : v;
    return true;
}

// Turns the file's word into the stored number. On failure *out is left alone and apply keeps the
// setting as it was.
bool convert(const ConfigIniSchema& row, std::string_view v, int32_t* out) {
    int64_t n = 0;
    switch (row.type) {
    case CONFIG_BOOL:
        // Digits are accepted as well as words; the row's range of 0 to 1 then refuses "2".
        if (ieq(v, "true")) n = 1;
        else if (ieq(v, "false")) n = 0;
        else if (!parse_decimal(v, &n)) return false;
        break;
    case CONFIG_OUTPUT_METHOD:
        // The numbers index k_methods in format_value, so both lists must change together. Only
        // names are accepted here, no digits.
        if (ieq(v, "SDL")) n = 0;
        else if (ieq(v, "SDL-Software")) n = 1;
        else if (ieq(v, "OpenGL")) n = 2;
        else return false;
        break;
    case CONFIG_VSYNC:
        // The stored number is not the digit in the file: "1" is stored as 1, "0" as 2 and
        // "adaptive" as 3. format_value reverses this when saving.
        if (v == "1" || ieq(v, "true")) n = 1;
        else if (v == "0" || ieq(v, "false")) n = 2;
        else if (ieq(v, "adaptive")) n = 3;
        else return false;
        break;
    case CONFIG_DISPLAY_ASPECT:
        // Each ratio has aliases and a digit, but saving writes back the ratio form, so "CRT" is
        // read as 0 and 0 is written as "4:3".
        if (ieq(v, "4:3") || ieq(v, "CRT") || v == "0") n = 0;
        else if (ieq(v, "8:7") || ieq(v, "SquarePixels") || v == "1") n = 1;
        else if (ieq(v, "1:1") || ieq(v, "SquareFrame") || v == "2") n = 2;
        else return false;
        break;
    default:
        if (!parse_decimal(v, &n)) return false;
        break;
    }
    // Values out of range are refused, not clamped: AudioFreq = 7999 leaves the previous rate in
    // place.
    if (n < row.min || n > row.max) return false;
    *out = int32_t(n);
    return true;
}

void apply(const ConfigIniSchema& row, std::string_view value, LauncherSettings* s) {
    char* field = reinterpret_cast<char*>(s) + row.offset;
    if (row.type == CONFIG_TEXT) {
        // Kept whole, comment signs included: paths may hold them. A NUL
        // would cut the text short of what the file says.
        if (value.size() >= row.size || value.find('\0') != std::string_view::npos) return;
        // The size test above leaves room for the terminator, so a 512-byte field takes at most
        // 511 characters. An empty value clears the field.
        std::memcpy(field, value.data(), value.size());
        field[value.size()] = 0;
        return;
    }
    // Values other than text may carry a trailing comment: "3 ; windowed" is cut at the sign and
    // trimmed to "3".
    const size_t cut = value.find_first_of("#;");
    if (cut != std::string_view::npos) value = trim(value.substr(0, cut));
    int32_t n;
    if (convert(row, value, &n)) std::memcpy(field, &n, sizeof n);
}

// Handles one line; section and in_section carry the current heading from call to call. Each
// accepted value goes straight into the settings, so when a key is repeated the last valid line
// wins.
void load_line(std::string_view line, char* section, bool* in_section, LauncherSettings* s,
               const LauncherDescriptor* d) {
    line = trim(line);
    if (line.empty() || line[0] == '#' || line[0] == ';') return;
    if (line[0] == '[') {
        const size_t close = line.find(']');
        // A heading without its bracket closes the current section, so the keys below it are not
        // credited to the wrong one.
        if (close == std::string_view::npos) {
            *in_section = false;
            return;
        }
        std::string_view name = trim(line.substr(1, close - 1));
        // An overlong name is cut to fit the buffer.
        if (name.size() > SECTION_MAX_CHARS) name = name.substr(0, SECTION_MAX_CHARS);
        std::memcpy(section, name.data(), name.size());
        section[name.size()] = 0;
        *in_section = true;
        return;
    }
    const size_t eq = line.find('=');
    // Lines without '=' and keys before the first heading are ignored. The split is at the first
    // '=', so a value may contain more of them.
    if (eq == std::string_view::npos || !*in_section) return;
    const std::string_view key = trim(line.substr(0, eq));
    const std::string_view value = trim(line.substr(eq + 1));
    const std::string_view sec(section);
    for (const ConfigIniSchema& row : k_schema) {
        if (!ieq(sec, row.section) || !ieq(key, row.key)) continue;
        if (!gate_open(row, d)) continue;  // a later row of the same key may apply
        apply(row, value, s);
        // The search ends at the first open row that matches, even if apply refused the value.
        return;
    }
}

// Inverse of convert. The value indexes the name tables directly, so it must already lie in the
// row's range; config_ini_save checks that before calling.
void format_value(const ConfigIniSchema& row, int32_t v, char* out, size_t size) {
    static const char* const k_methods[] = {"SDL", "SDL-Software", "OpenGL"};
    static const char* const k_aspects[] = {"4:3", "8:7", "1:1"};
    switch (row.type) {
    case CONFIG_OUTPUT_METHOD: std::snprintf(out, size, "%s", k_methods[v]); break;
    case CONFIG_DISPLAY_ASPECT: std::snprintf(out, size, "%s", k_aspects[v]); break;
    case CONFIG_VSYNC: std::snprintf(out, size, "%s", v == 1 ? "1" : v == 2 ? "0" : "adaptive"); break;
    // Booleans come through here too and are written as 0 or 1.
    default: std::snprintf(out, size, "%d", v); break;
    }
}

}  // namespace

// Points to the static table of CONFIG_INI_ROWS rows, which the caller must not free.
const ConfigIniSchema* config_ini_schema() { return k_schema; }

// Overlays the file on the settings already in *s: keys that are absent, invalid or gated off keep
// their value, and without a readable file nothing changes.
void config_ini_load(LauncherSettings* s, const LauncherDescriptor* d) {
    if (!s || !d || !descriptor_is_snes(d)) return;
    size_t size = 0;
    uint8_t* data = file_read_all(config_path(d), CONFIG_MAX_BYTES, &size, nullptr, 0);
    if (!data) return;
    // The lines are views into data, so the buffer is freed only after the loop; apply copies what
    // it keeps.
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    char section[SECTION_MAX_CHARS + 1] = {0};
    bool in_section = false;
    size_t start = 0;
    while (start < all.size()) {
        size_t lf = all.find('\n', start);
        // The last line may lack a newline, in which case it runs to the end of the data.
        if (lf == std::string_view::npos) lf = all.size();
        const std::string_view line = all.substr(start, lf - start);
        if (line.size() <= LINE_MAX_CHARS) load_line(line, section, &in_section, s, d);
        start = lf + 1;
    }
    std::free(data);
}

// Writes only settings that differ between live and snapshot, one key at a time, so a value the
// user did not change is not rewritten.
void config_ini_save(const LauncherSettings* live, const LauncherSettings* snapshot, const LauncherDescriptor* d) {
    if (!live || !snapshot || !d || !descriptor_is_snes(d)) return;
    const char* path = config_path(d);
    for (const ConfigIniSchema& row : k_schema) {
        if (!gate_open(row, d)) continue;
        const char* a = reinterpret_cast<const char*>(live) + row.offset;
        const char* b = reinterpret_cast<const char*>(snapshot) + row.offset;
        if (row.type == CONFIG_TEXT) {
            // Both fields need a terminator within their size before strcmp may read them.
            if (!std::memchr(a, 0, row.size) || !std::memchr(b, 0, row.size)) continue;
            // A line break in the text would split the entry and turn its tail into a separate INI
            // line.
            if (std::strcmp(a, b) == 0 || std::strpbrk(a, "\r\n")) continue;
            ini_set_value(path, row.section, row.key, a);
            continue;
        }
        int32_t va, vb;
        std::memcpy(&va, a, sizeof va);
        std::memcpy(&vb, b, sizeof vb);
        // A number outside the row's range would be refused on the next load, and would index past
        // the name tables in format_value.
        if (va == vb || va < row.min || va > row.max) continue;
        // The longest word, "SDL-Software", takes 13 bytes with its terminator.
        char word[16];
        format_value(row, va, word, sizeof word);
        ini_set_value(path, row.section, row.key, word);
    }
    // These two keys have no row in k_schema, so they are written here but not read by
    // config_ini_load.
    static const char* const k_switch[2] = {"EnableGamepad1", "EnableGamepad2"};
    for (int p = 0; p < 2; ++p) {
        if (live->input_source[p] == snapshot->input_source[p]) continue;
        // Only source 2 counts as a gamepad: a change from 0 to 1 writes "false", a change from 1
        // to 2 writes "true".
        ini_set_value(path, "GamepadMap", k_switch[p], live->input_source[p] == 2 ? "true" : "false");
    }
}
