// The settings menu's software view: the menu, its notice and the overlay
// box painted straight into a 32-bit picture with a built-in 5x7 font, for
// windows without the Dear ImGui overlay. Metrics scale by an integer factor
// taken from the picture height; colours come from a theme picked by the
// descriptor's platform word.
#include <cstdio>
#include <cstring>

#include "frontend/settings_menu.h"

namespace {

// The rows of k_themes fill these fields by position, so reordering them swaps colours in every
// theme. The values carry no alpha byte; the drawing primitives supply it.
struct MenuTheme {
    uint32_t accent, separator, selection, panel, dim_text, bright_text;
};

// Rows in the order they are matched; the last is the fallback ("snes").
enum ThemeRow { THEME_PS, THEME_GBA, THEME_GBC, THEME_GB, THEME_GE, THEME_NDS, THEME_N64, THEME_NES, THEME_DEFAULT };
// Indexed by ThemeRow: a row added or moved here needs the same change in the enum, or platforms
// get each other's colours.
constexpr MenuTheme k_themes[] = {
    {0x2d7cff, 0x283147, 0x202c45, 0x121725, 0x7d89a2, 0xe8ebf5},
    {0x766cf0, 0x342f52, 0x292545, 0x17152a, 0x8582a4, 0xebeaf4},
    {0x9a5cff, 0x3b2943, 0x2d1f34, 0x1a121d, 0x97899e, 0xeeeaf0},
    {0x9a5cff, 0x2d381f, 0x232c18, 0x141a0f, 0x8a9279, 0xe9ecdf},
    {0x16a1e6, 0x25344b, 0x1f2c43, 0x111725, 0x7e8aa3, 0xe9ecf5},
    {0x5392ec, 0x343b44, 0x212a30, 0x13151a, 0x8e97a2, 0xebeff4},
    {0x3473df, 0x34363b, 0x2c2e34, 0x181a1d, 0x898e97, 0xecedf0},
    {0xe43127, 0x33373c, 0x2c2f36, 0x181b1e, 0x898e95, 0xebebed},
    {0x9a5cff, 0x2b3550, 0x242f46, 0x131a28, 0x8690a8, 0xebedf6},
};

// Folds ASCII letters only, so matching does not depend on the C locale.
char up(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Matches on at most the first three characters, ignoring case. Each one is read only when the one
// before it is nonzero, so "", "G" and null never lead to a read past the terminator. The result
// refers into k_themes, which lets a caller tell the fallback row by its address.
const MenuTheme& theme_for(const char* platform) {
    const char* p = platform ? platform : "";
    char a = up(p[0]);
    char b = a ? up(p[1]) : 0;
    char c = b ? up(p[2]) : 0;
    ThemeRow row = THEME_DEFAULT;
    // The tests for PS, GB and GE look at two letters and accept anything after them; the others
    // need all three. "gba" and "gbc" get their own rows while "gb" and "gbx" share THEME_GB.
    // "snes" starts with S, matches nothing and keeps the default.
    if (a == 'P' && b == 'S') row = THEME_PS;
    else if (a == 'G' && b == 'B') row = c == 'A' ? THEME_GBA : c == 'C' ? THEME_GBC : THEME_GB;
    else if (a == 'G' && b == 'E') row = THEME_GE;
    else if (a == 'N' && b == 'D' && c == 'S') row = THEME_NDS;
    else if (a == 'N' && b == '6' && c == '4') row = THEME_N64;
    else if (a == 'N' && b == 'E' && c == 'S') row = THEME_NES;
    return k_themes[row];
}

// Characters 32..95. Row r of a glyph is bits 5r..5r+4 (row 0 at the top),
// bit 4 of a row is its leftmost pixel.
constexpr uint64_t GLYPH_UNDRAWN = 0x100420a2eull;  // a question mark stands in
// Indexed by character code minus 32. Seven rows of five bits make 35 bits, which is why a glyph
// needs a 64-bit word.
constexpr uint64_t k_font[64] = {
    0x0,         0x100421084, GLYPH_UNDRAWN, 0x15f52bea,  GLYPH_UNDRAWN, 0x460821051, GLYPH_UNDRAWN, 0x884,
    0x88842082,  0x208210888, GLYPH_UNDRAWN, 0x84f9080,   0x10c600000,   0xf8000,     0x18c000000,   0x410820841,
    0x3a39ace2e, 0x388421184, 0x7d041062e,   0x78217043e, 0x85f928c2,    0x7821f421f, 0x3a31f420e,   0x21082083f,
    0x3a317462e, 0x38217c62e, 0x8401080,     GLYPH_UNDRAWN, 0x88882082,  0x1f07c00,   0x208208888,   0x10041062e,
    GLYPH_UNDRAWN, 0x4631fc62e, 0x7a31f463e, 0x3a308422e, 0x7a318c63e,  0x7e10f421f, 0x4210f421f,   0x3e31bc22e,
    0x4631fc631, 0x38842108e, 0x325210847,   0x4654c5251, 0x7e1084210,   0x4631ad771, 0x46319d731,   0x3a318c62e,
    0x4210f463e, 0x36558c62e, 0x4654f463e,   0x78217420f, 0x10842109f,   0x3a318c631, 0x11518c631,   0x2ab5ac631,
    0x462a22a31, 0x108422a31, 0x7e082083f,   0x39084210e, GLYPH_UNDRAWN, 0x38421084e, GLYPH_UNDRAWN, 0x7c0000000,
};

uint64_t glyph_for(unsigned char c) {
    if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
    if (c < 32 || c > 95) return GLYPH_UNDRAWN;
    return k_font[c - 32];
}

// 36 glyphs: the 228-pixel text line of a 256-wide picture holds 38.
constexpr const char* HINT_DEFAULT = "UP/DOWN SELECT  L/R CHANGE  ENTER OK";
constexpr const char* HINT_FOLDER = "ENTER OPEN  ESC BACK";

// The gate the drawing functions pass before touching memory. The row size is compared in 64 bits
// so that a huge width cannot overflow, and a negative pitch fails too, which the later conversion
// to size_t relies on.
bool picture_ok(const uint32_t* pixels, int width, int height, int pitch_bytes) {
    return pixels && width > 0 && height > 0 && static_cast<int64_t>(pitch_bytes) >= 4 * static_cast<int64_t>(width);
}

// Skips codes of 128 and above exactly as menu_draw_text does, so the measured and the drawn
// advance agree. The blank column after the last glyph is counted: "AB" at scale 2 measures 24,
// and right-aligned text ends one scale unit short of the edge.
int text_width(const char* text, int s) {
    if (!text) return 0;
    int n = 0;
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; c++)
        if (*c < 128) n++;
    return n * 6 * s;
}

// The range is settled before the cast, because converting a float that does not fit an int is
// undefined. Fractions are dropped: 129.9 becomes 129.
int clamp_alpha(float a) {
    if (!(a >= 0.0f)) return 0;  // NaN too
    if (a >= 255.0f) return 255;
    return static_cast<int>(a);
}

// Everything a frame's steps share.
struct View {
    // Borrowed for the length of one draw call, like the theme pointer, which refers to the static
    // table.
    uint32_t* px;
    int w, h, pitch;
    int s;
    const MenuTheme* t;
    int panel_x, panel_w;
    int text_left, text_right;
};

void fill(const View& v, int x, int y, int w, int h, uint32_t colour) {
    menu_blend_rect(v.px, v.w, v.h, v.pitch, x, y, w, h, colour, 255);
}
void text(const View& v, int x, int y, uint32_t colour, const char* str, int right) {
    menu_draw_text(v.px, v.w, v.h, v.pitch, x, y, v.s, colour, str, right);
}

// The hint under the rows: one line when it fits, else broken at the last
// space that fits onto a second line 7 rows lower (between the hint and the
// notice), so that a row's help is read whole rather than cut mid-word.
void draw_hint(const View& v, int y, const char* hint) {
    // The last glyph needs no gap after it, hence the added v.s: a 228-pixel line at scale 1 gives
    // 229 / 6 = 38 characters. The panel is never wider than 244 * s, so 38 is also the most this
    // yields at larger scales.
    const size_t per_line = static_cast<size_t>((v.text_right - v.text_left + v.s) / (6 * v.s));
    const size_t n = strlen(hint);
    if (per_line == 0 || n <= per_line) {
        text(v, v.text_left, y, v.t->dim_text, hint, v.text_right);
        return;
    }
    // Starts at per_line itself, not one before it: when that character is the space, the words
    // ahead of it fill the line exactly and all stay. The index is inside the string because n is
    // greater than per_line here.
    size_t cut = per_line;
    while (cut > 0 && hint[cut] != ' ') --cut;
    if (cut == 0) cut = per_line;  // one long word: cut it where the line ends
    char first[128];
    snprintf(first, sizeof first, "%.*s", static_cast<int>(cut < sizeof first ? cut : sizeof first - 1), hint);
    text(v, v.text_left, y, v.t->dim_text, first, v.text_right);
    // Dropping the spaces at the break makes the second line start flush with the first. There is
    // no third line; what does not fit is cut at text_right.
    const char* rest = hint + cut;
    while (*rest == ' ') ++rest;
    text(v, v.text_left, y + 7 * v.s, v.t->dim_text, rest, v.text_right);
}

// The value column of an item row.
void item_value_text(const SettingsMenu* m, const SettingsMenuItem* it, char* out, size_t cap) {
    // Written first so that every way out without a result shows "?": a value that cannot be read,
    // a choice value that matches no label, or a null label.
    snprintf(out, cap, "?");
    if (it->kind == SETTINGS_ITEM_ACTION) {
        snprintf(out, cap, ">");
        return;
    }
    int value = 0;
    if (!settings_menu_item_value(m, it, &value)) return;
    if (it->kind == SETTINGS_ITEM_TOGGLE) {
        snprintf(out, cap, "%s", value ? "On" : "Off");
    } else if (it->kind == SETTINGS_ITEM_CHOICE && it->choices) {
        // The count is worked out in 64 bits because max - min + 1 can exceed an int. With min 2
        // and max 5 there are 4 labels, and value 4 picks index 2.
        int64_t n = it->choice_count ? static_cast<int64_t>(it->choice_count)
                                     : static_cast<int64_t>(it->max) - it->min + 1;
        int64_t index = -1;
        // With an explicit value table the position has to be searched for, and the first match
        // wins when a value is listed twice. Without one the position is the distance from min,
        // checked against both ends before it is used as an index.
        if (it->choice_values) {
            for (int64_t k = 0; k < n && index < 0; k++)
                if (it->choice_values[k] == value) index = k;
        } else if (value >= it->min && static_cast<int64_t>(value) - it->min < n) {
            index = static_cast<int64_t>(value) - it->min;
        }
        if (index >= 0 && it->choices[index]) snprintf(out, cap, "%s", it->choices[index]);
    } else {
        snprintf(out, cap, "%d", value);
    }
}

// A category or folder row: the name and an arrow.
void draw_named_row(const View& v, int y, const char* name, bool selected) {
    uint32_t c = selected ? v.t->bright_text : v.t->dim_text;
    // The name stops 12 units before the edge and the arrow's cell takes the last 5, so a long
    // name is cut with a gap of at least 7 units and never runs into the arrow.
    text(v, v.text_left, y, c, name, v.text_right - 12 * v.s);
    text(v, v.text_right - 5 * v.s, y, selected ? v.t->accent : v.t->dim_text, ">", v.text_right);
}

// The value is measured first and set against the right edge; the label gets what is left, less a
// gap of 8 units, so a long label is cut rather than the value. A disabled row keeps its dim
// colours under the cursor and only the selection band marks it.
void draw_item_row(const View& v, const SettingsMenu* m, const SettingsMenuItem* it, int y, bool selected) {
    char value[64];
    item_value_text(m, it, value, sizeof value);
    bool bright = selected && settings_menu_item_enabled(m, it);
    int vx = v.text_right - text_width(value, v.s);
    text(v, v.text_left, y, bright ? v.t->bright_text : v.t->dim_text, it->label, vx - 8 * v.s);
    text(v, vx, y, bright ? v.t->accent : v.t->dim_text, value, v.text_right);
}

// Header, returning how far the two-line header moves what follows.
int draw_header(const View& v, const SettingsMenu* m) {
    const int s = v.s;
    const char* title = m->desc.title ? m->desc.title : "Settings";
    text(v, v.text_left, 14 * s, v.t->accent, title, v.text_right);
    char crumb[256];
    const char* second = m->desc.root ? m->desc.root : "";
    // The breadcrumb replaces the root heading only inside a sub-folder; the category list and a
    // category's top page both show the root.
    if (m->in_category && m->path[0]) {
        settings_menu_breadcrumb(m, crumb, sizeof crumb);
        second = crumb;
    }
    if (!second[0]) return 0;
    int sw = text_width(second, s);
    int x = v.text_right - sw;
    if (x < v.text_left) x = v.text_left;
    // Both headings share a line only if 4 units stay free between them. At scale 1 with a
    // 244-wide panel, "Settings" takes 48 of 228 pixels, so a second heading of 29 characters fits
    // (48 + 174 + 4 = 226), while one of 30 needs 232 and moves to the next line.
    if (text_width(title, s) + sw + 4 * s <= v.panel_w - 16 * s) {
        text(v, x, 14 * s, v.t->dim_text, second, v.text_right);
        return 0;
    }
    text(v, x, 24 * s, v.t->dim_text, second, v.text_right);
    return 10 * s;
}

void draw_rows(const View& v, const SettingsMenu* m, int first_row_y) {
    const int s = v.s;
    const int pitch = 15 * s;
    const int list_bottom = v.h - 34 * s;
    size_t count = m->in_category ? settings_menu_row_count(m) : m->category_count;
    size_t selected = m->in_category ? m->cursor : m->category;
    // A picture too low for a row can make this zero or negative; the next line then still keeps
    // one row, so the selected one is shown.
    int fit = (list_bottom - first_row_y) / pitch;
    size_t visible = fit < 1 ? 1 : static_cast<size_t>(fit);
    // The scroll position is not stored but derived from the cursor each frame. At height 224 with
    // a one-line header, (190 - 38) / 15 gives 10 rows; with row 12 selected the list starts at 3
    // and the selected row is the last one visible.
    size_t first = selected < visible ? 0 : selected - visible + 1;
    for (size_t r = first; r < count && r - first < visible; r++) {
        int y = first_row_y + static_cast<int>(r - first) * pitch;
        bool sel = r == selected;
        if (sel) {
            int hx = v.panel_x + 4 * s;
            if (hx < 0) hx = 0;
            // Must come before the row's text, which it would otherwise cover. Starting 3 units
            // above the text and being one row pitch high, the bands of neighbouring rows meet
            // without overlapping.
            fill(v, hx, y - 3 * s, v.panel_w - 8 * s, pitch, v.t->selection);
        }
        if (!m->in_category) {
            draw_named_row(v, y, m->categories[r], sel);
            continue;
        }
        char name[SETTINGS_MENU_PATH_CAP];
        // A null result here means a folder, since r is below the row count, and name then holds
        // what to draw.
        const SettingsMenuItem* it = settings_menu_row(m, r, name, sizeof name);
        if (it) draw_item_row(v, m, it, y, sel);
        else draw_named_row(v, y, name, sel);
    }
}

// An item's own help comes first. A null item with a name is a folder and gets the open/back hint;
// everything else falls back to the general one.
const char* hint_text(const SettingsMenu* m) {
    if (!m->in_category) return HINT_DEFAULT;
    char name[SETTINGS_MENU_PATH_CAP];
    const SettingsMenuItem* it = settings_menu_row(m, m->cursor, name, sizeof name);
    if (it && it->help && it->help[0]) return it->help;
    if (!it && name[0]) return HINT_FOLDER;
    return HINT_DEFAULT;
}

}  // namespace

int settings_menu_theme_colours(const char* platform, uint32_t out[6]) {
    const MenuTheme& t = theme_for(platform);
    out[0] = t.accent;
    out[1] = t.separator;
    out[2] = t.selection;
    out[3] = t.panel;
    out[4] = t.dim_text;
    out[5] = t.bright_text;
    // The row's address decides, not its colours, as the fallback shares its accent with other
    // rows.
    return &t != &k_themes[THEME_DEFAULT] ? 1 : 0;
}

// --- primitives ------------------------------------------------------------------------

void menu_blend_rect(uint32_t* pixels, int width, int height, int pitch_bytes, int x, int y, int w, int h,
                     uint32_t colour, int alpha) {
    if (!picture_ok(pixels, width, height, pitch_bytes) || w <= 0 || h <= 0) return;
    int64_t x0 = x < 0 ? 0 : x, y0 = y < 0 ? 0 : y;
    // Summed in 64 bits so that a rectangle reaching past the int range is clipped instead of
    // wrapping round to a negative edge.
    int64_t x1 = static_cast<int64_t>(x) + w, y1 = static_cast<int64_t>(y) + h;
    if (x1 > width) x1 = width;
    if (y1 > height) y1 = height;
    if (x0 >= x1 || y0 >= y1) return;
    if (alpha < 0) alpha = 0;
    if (alpha > 255) alpha = 255;
    // The pitch is in bytes but rows are stepped in pixels; a pitch that is no multiple of 4 is
    // rounded down.
    const size_t stride = static_cast<size_t>(pitch_bytes) / 4;
    const uint32_t solid = 0xff000000u | (colour & 0xffffffu);
    const uint32_t a = static_cast<uint32_t>(alpha), na = 255u - a;
    const uint32_t cr = (colour >> 16) & 0xff, cg = (colour >> 8) & 0xff, cb = colour & 0xff;
    for (int64_t row = y0; row < y1; row++) {
        uint32_t* p = pixels + static_cast<size_t>(row) * stride;
        for (int64_t col = x0; col < x1; col++) {
            if (a == 255) {
                p[col] = solid;
                continue;
            }
            uint32_t o = p[col];
            // The weights add up to 255, so a channel cannot spill into its neighbour. Colour 200
            // at alpha 128 over 100 gives (25600 + 12700) / 255 = 150, rounded down. Even alpha 0
            // rewrites the pixel, setting its alpha byte to 0xFF.
            uint32_t r = (cr * a + ((o >> 16) & 0xff) * na) / 255;
            uint32_t g = (cg * a + ((o >> 8) & 0xff) * na) / 255;
            uint32_t b = (cb * a + (o & 0xff) * na) / 255;
            p[col] = 0xff000000u | (r << 16) | (g << 8) | b;
        }
    }
}

void menu_draw_border(uint32_t* pixels, int width, int height, int pitch_bytes, int x, int y, int w, int h,
                      int thickness, uint32_t colour) {
    if (thickness <= 0 || w <= 0 || h <= 0) return;
    const int t = thickness;
    auto band = [&](int64_t bx, int64_t by, int64_t bw, int64_t bh) {
        // Bands of a rectangle far outside the int range cannot touch the picture.
        if (bx < INT32_MIN || by < INT32_MIN || bx > INT32_MAX || by > INT32_MAX || bw > INT32_MAX || bh > INT32_MAX)
            return;
        menu_blend_rect(pixels, width, height, pitch_bytes, static_cast<int>(bx), static_cast<int>(by),
                        static_cast<int>(bw), static_cast<int>(bh), colour, 255);
    };
    const int64_t X = x, Y = y, W = w, H = h, T = t;
    // Top and bottom run the full width and the sides fill only the height between them, so the
    // corners belong to the horizontal bands. For a low rectangle the side height drops to zero or
    // below and menu_blend_rect draws nothing.
    band(X, Y, W, T);
    band(X, Y + H - T, W, T);
    band(X, Y + T, T, H - 2 * T);
    band(X + W - T, Y + T, T, H - 2 * T);
}

void menu_draw_text(uint32_t* pixels, int width, int height, int pitch_bytes, int x, int y, int scale,
                    uint32_t colour, const char* text, int right) {
    if (!text || !picture_ok(pixels, width, height, pitch_bytes)) return;
    if (scale < 1) scale = 1;
    const int64_t s = scale;
    int64_t cx = x;
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; c++) {
        if (*c >= 128) continue;
        // Only the 5 columns of the glyph have to fit, not the gap after it, so a glyph may end
        // exactly at `right`.
        if (cx + 5 * s > right) break;
        if (cx >= width) break;  // everything further lies right of the picture
        uint64_t g = glyph_for(*c);
        // A zero glyph, the space, skips the loop but still advances the cursor below.
        for (int r = 0; r < 7 && g; r++) {
            unsigned bits = static_cast<unsigned>(g >> (5 * r)) & 0x1f;
            for (int col = 0; col < 5; col++) {
                if (!(bits & (0x10u >> col))) continue;
                int64_t px = cx + col * s, py = static_cast<int64_t>(y) + r * s;
                // Dots wholly outside are dropped before the narrowing casts, which keeps the
                // coordinates within int; dots partly outside are trimmed by menu_blend_rect.
                if (px >= width || py >= height || px + s <= 0 || py + s <= 0) continue;
                menu_blend_rect(pixels, width, height, pitch_bytes, static_cast<int>(px), static_cast<int>(py),
                                scale, scale, colour, 255);
            }
        }
        cx += 6 * s;
    }
}

// --- overlay box ---------------------------------------------------------------------------

void settings_menu_draw_overlay(const SettingsMenu* menu, uint32_t* pixels, int width, int height,
                                int pitch_bytes, int scale) {
    if (!menu || !settings_menu_has_overlay(menu) || !picture_ok(pixels, width, height, pitch_bytes)) return;
    const int a = scale < 1 ? 1 : scale;
    constexpr int MAX_LINES = 8;
    // Lines are drawn from copies so that each ends at its line feed.
    char lines[MAX_LINES][SETTINGS_MENU_OVERLAY_BODY_CAP];
    int count = 0;
    const bool has_title = menu->overlay_title[0] != 0;
    if (has_title) snprintf(lines[count++], sizeof lines[0], "%s", menu->overlay_title);
    const char* b = menu->overlay_body;
    // The title counts towards the 8 lines, leaving 7 for the body, and further lines are dropped.
    // An empty line between two line feeds keeps its place. Each copy has room for the whole body,
    // so any single line fits.
    while (*b && count < MAX_LINES) {
        const char* e = strchr(b, '\n');
        size_t len = e ? static_cast<size_t>(e - b) : strlen(b);
        memcpy(lines[count], b, len);
        lines[count][len] = 0;
        count++;
        if (!e) break;
        b = e + 1;  // a line feed at the very end starts no line
    }
    if (!count) return;
    const MenuTheme& t = theme_for(menu->desc.platform);
    int widest = 0;
    for (int i = 0; i < count; i++) {
        int w = text_width(lines[i], a);
        if (w > widest) widest = w;
    }
    int64_t box_w = static_cast<int64_t>(widest) + 8 * a;
    // The box keeps one scale unit free at each side of the picture; longer lines are cut by the
    // right limit passed when the text is drawn.
    if (box_w > static_cast<int64_t>(width) - 2 * a) box_w = static_cast<int64_t>(width) - 2 * a;
    const int bw = static_cast<int>(box_w);
    const int bx = (width - bw) / 2;
    const int by = 4 * a;
    // Nine units per line plus 6 for the margins: two lines at scale 1 make a box 24 pixels high.
    const int bh = 9 * a * count + 6 * a;
    menu_blend_rect(pixels, width, height, pitch_bytes, bx, by, bw, bh, t.panel, clamp_alpha(230.0f * menu->opacity));
    // Half of scale 1 would round to 0, and menu_draw_border draws nothing for that thickness.
    menu_draw_border(pixels, width, height, pitch_bytes, bx, by, bw, bh, a == 1 ? 1 : a / 2, t.accent);
    for (int i = 0; i < count; i++) {
        uint32_t c = has_title && i == 0 ? t.accent : t.bright_text;
        menu_draw_text(pixels, width, height, pitch_bytes, bx + 4 * a, 8 * a + 9 * a * i, a, c, lines[i],
                       bx + bw - 4 * a);
    }
}

// --- the menu frame ---------------------------------------------------------------------

void settings_menu_draw(SettingsMenu* menu, uint32_t* pixels, int width, int height, int pitch_bytes) {
    if (!menu || !picture_ok(pixels, width, height, pitch_bytes)) return;
    // Whole steps only, to keep font pixels square: 224 to 447 rows give 1, 448 gives 2, 720 gives
    // 3. Lower pictures also use 1.
    const int s = height >= 224 ? height / 224 : 1;
    if (!menu->open) {
        // This path leaves before the notice code, so a notice does not age while the menu is
        // closed.
        if (settings_menu_has_overlay(menu)) settings_menu_draw_overlay(menu, pixels, width, height, pitch_bytes, s);
        return;
    }
    View v{};
    v.px = pixels;
    v.w = width;
    v.h = height;
    v.pitch = pitch_bytes;
    v.s = s;
    v.t = &theme_for(menu->desc.platform);
    // At least 6 units stay free on each side. A 256-wide picture at scale 1 gets 244 with the
    // panel at x 6 and text from 14 to 242; a 240-wide one gets 228.
    v.panel_w = 244 * s < width - 12 * s ? 244 * s : width - 12 * s;
    v.panel_x = (width - v.panel_w) / 2;
    v.text_left = v.panel_x + 8 * s;
    v.text_right = v.panel_x + v.panel_w - 8 * s;

    // 130 at the default dim of 150/255, reached in single precision.
    menu_blend_rect(pixels, width, height, pitch_bytes, 0, 0, width, height, 0x000000,
                    clamp_alpha(130.0f * menu->dim / 0.5882353f));
    // Painted over the already darkened picture. Full opacity gives 238, not 255, so a little of
    // the game still shows through; the border that follows is solid whatever the opacity.
    menu_blend_rect(pixels, width, height, pitch_bytes, v.panel_x, 6 * s, v.panel_w, height - 12 * s, v.t->panel,
                    clamp_alpha(238.0f * menu->opacity));
    menu_draw_border(pixels, width, height, pitch_bytes, v.panel_x, 6 * s, v.panel_w, height - 12 * s, s, v.t->accent);

    // The shift moves the upper separator and the rows together, while the lower separator, hint
    // and notice are placed from the bottom edge. A two-line header therefore costs list space: 9
    // rows instead of 10 at height 224.
    const int shift = draw_header(v, menu);
    fill(v, v.text_left, 30 * s + shift, v.text_right - v.text_left, s, v.t->separator);
    draw_rows(v, menu, 38 * s + shift);
    fill(v, v.text_left, height - 38 * s, v.text_right - v.text_left, s, v.t->separator);
    draw_hint(v, height - 31 * s, hint_text(menu));

    if (menu->notice_frames > 0) {
        text(v, v.text_right - text_width(menu->notice, s), height - 18 * s, v.t->accent, menu->notice, v.text_right);
        // Time is counted in calls that draw the open menu, so drawing the same frame twice
        // shortens the notice.
        menu->notice_frames--;
    } else if (menu->notice_frames < 0) {
        menu->notice_frames = 0;  // a count below zero means nothing to show
    }
    // Last, so that the box covers the menu where they overlap.
    if (settings_menu_has_overlay(menu)) settings_menu_draw_overlay(menu, pixels, width, height, pitch_bytes, s);
}
