// The launcher's font atlas and style. With the growing atlas the merged
// fonts are asked in order for each glyph, so the Latin font serves what it
// has and the others fill in what it lacks; the display scale reaches the
// atlas through the framebuffer scale, not a rasterizer density.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/util/file_io.h"
#include "imgui.h"
#include "imgui_internal.h"
#include "launcher/launcher_emoji.h"
#include "launcher/netplay/emoji_glyphs.h"
#include "launcher/ui/launcher_ui.h"
#include "launcher/ui/ui_internal.h"

namespace {

constexpr size_t FONT_MAX_BYTES = 64u << 20;

uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint16_t be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

}  // namespace

bool launcher_font_data_valid(const uint8_t* data, size_t size) {
    if (!data || size < 12) return false;
    const uint32_t tag = be32(data);
    if (tag != 0x00010000u && tag != 0x4F54544Fu /* OTTO */ && tag != 0x74727565u /* true */) return false;
    const size_t tables = be16(data + 4);
    if (tables == 0 || 12 + tables * 16 > size) return false;
    for (size_t i = 0; i < tables; ++i) {
        const uint8_t* rec = data + 12 + i * 16;
        const uint64_t off = be32(rec + 8), len = be32(rec + 12);
        if (off + len > size) return false;
    }
    return true;
}

namespace {

// The rasterizer scales a font by its line height (hhea ascender minus
// descender), not its em; fonts drawn together at one size therefore
// come out at different em sizes. A font's line height in ems, 0 when its
// tables are missing or odd.
float line_height_em(const uint8_t* data, size_t size) {
    if (!launcher_font_data_valid(data, size)) return 0;
    const uint8_t* head = nullptr;
    const uint8_t* hhea = nullptr;
    const size_t tables = be16(data + 4);
    for (size_t i = 0; i < tables; ++i) {
        const uint8_t* rec = data + 12 + i * 16;
        const uint32_t tag = be32(rec), off = be32(rec + 8), len = be32(rec + 12);
        if (tag == 0x68656164u /* head */ && len >= 20) head = data + off;
        if (tag == 0x68686561u /* hhea */ && len >= 8) hhea = data + off;
    }
    if (!head || !hhea) return 0;
    const int upm = be16(head + 18);
    const int line = int(int16_t(be16(hhea + 4))) - int(int16_t(be16(hhea + 6)));
    if (upm < 16 || line <= 0) return 0;
    return float(line) / float(upm);
}

// The font file's bytes in an ImGui-owned buffer, or null when it does not
// open or its table directory points outside the file.
void* load_font(const char* path, int* size) {
    if (!path || !*path) return nullptr;
    size_t n = 0;
    char why[128];
    uint8_t* bytes = file_read_all(path, FONT_MAX_BYTES, &n, why, sizeof why);
    if (!bytes) return nullptr;
    void* owned = nullptr;
    if (launcher_font_data_valid(bytes, n)) {
        owned = IM_ALLOC(n);
        std::memcpy(owned, bytes, n);
        *size = int(n);
    }
    std::free(bytes);
    return owned;
}

// Re-renders the cached emoji when the whole-pixel font size changed, then
// reserves one coloured glyph per ready entry at the font's size (the
// atlas grows by size, so the glyph belongs to that size) and copies the
// bitmap into its rectangle.
void place_emoji(ImFontAtlas* atlas, ImFont* font, float size) {
    EmojiGlyphCache& c = emoji_glyph_cache();
    const int s = int(size + 0.5f);
    if (s != c.rendered_size) {
        c.rendered_size = s;
        c.pixel_bytes = 0;
        for (EmojiGlyphEntry& e : c.entries) {
            e.ready = false;
            e.pixels.clear();
            e.width = e.height = 0;
            if (c.pixel_bytes > EMOJI_GLYPH_PIXEL_BUDGET) continue;
            EmojiBitmap bm{};
            if (emoji_render_flag(e.key.data(), e.key.size(), s, &bm) && bm.pixels && bm.width > 0 && bm.height > 0) {
                const size_t bytes = size_t(bm.width) * size_t(bm.height) * 4;
                e.width = bm.width;
                e.height = bm.height;
                e.pixels.assign(bm.pixels, bm.pixels + bytes);
                e.ready = true;
                c.pixel_bytes += bytes;
            }
            emoji_bitmap_free(&bm);
        }
    }
    for (EmojiGlyphEntry& e : c.entries) {
        e.atlas_glyph_id = -1;
        if (!e.ready || !font || e.width <= 0 || e.height <= 0 || e.width > 0xFFFF || e.height > 0xFFFF) continue;
        e.atlas_glyph_id = atlas->AddCustomRectFontGlyphForSize(font, size, ImWchar(e.code_point), e.width, e.height,
                                                                float(e.width + 1),
                                                                ImVec2(0, (size - float(e.height)) * 0.5f));
        ImFontAtlasRect r;
        ImTextureData* tex = atlas->TexData;
        if (e.atlas_glyph_id < 0 || !tex || tex->Format != ImTextureFormat_RGBA32 || !atlas->GetCustomRect(e.atlas_glyph_id, &r))
            continue;
        const int rows = e.height < int(r.h) ? e.height : int(r.h);
        const int cols = e.width < int(r.w) ? e.width : int(r.w);
        for (int y = 0; y < rows; ++y)
            std::memcpy(tex->GetPixelsAt(r.x, r.y + y), e.pixels.data() + size_t(y) * size_t(e.width) * 4,
                        size_t(cols) * 4);
        atlas->TexPixelsUseColors = true;
    }
    c.new_glyphs = false;
}

// One warning per font role for the life of the process (the atlas is
// rebuilt on every scale change): the file, and what draws in its place.
struct {
    bool missing_told[4];  // latin, japanese, symbols, emoji
} s_fonts;

void font_missing_warning(int role, const char* path) {
    if (role < 0 || role > 3 || s_fonts.missing_told[role] || !path || !*path) return;  // none asked for: nothing to say
    s_fonts.missing_told[role] = true;
    static const char* const instead[4] = {
        "using Dear ImGui's built-in font",
        "Japanese text shows as '?'",
        "symbols the other fonts lack show as '?'",
        "emoji the other fonts lack show as '?'",
    };
    std::fprintf(stderr, "[vui] font %s could not be loaded; %s\n", path, instead[role]);
}

void apply_style(const LauncherTheme& t) {
    ImGuiStyle s;
    ImGui::StyleColorsDark(&s);
    s.WindowPadding = ImVec2(t.space[3], t.space[3]);
    s.FramePadding = ImVec2(t.space[2], t.space[1]);
    s.ItemSpacing = ImVec2(t.space[2], t.space[1]);
    s.WindowRounding = s.ChildRounding = t.metric[1];
    s.FrameRounding = s.GrabRounding = t.metric[0];
    s.ChildBorderSize = s.FrameBorderSize = 1;
    ImVec4* c = s.Colors;
    c[ImGuiCol_Text] = ui_vec(t.text);
    c[ImGuiCol_TextDisabled] = ui_vec(t.text_dim);
    c[ImGuiCol_WindowBg] = ui_vec(t.background);
    c[ImGuiCol_ChildBg] = c[ImGuiCol_PopupBg] = c[ImGuiCol_ScrollbarBg] = ui_vec(t.panel);
    c[ImGuiCol_Border] = c[ImGuiCol_ScrollbarGrab] = c[ImGuiCol_Separator] = ui_vec(t.border);
    c[ImGuiCol_FrameBg] = c[ImGuiCol_Button] = ui_vec(t.control);
    c[ImGuiCol_FrameBgHovered] = c[ImGuiCol_FrameBgActive] = c[ImGuiCol_ScrollbarGrabHovered] =
        c[ImGuiCol_ButtonHovered] = c[ImGuiCol_Header] = c[ImGuiCol_HeaderHovered] = ui_vec(t.control_hover);
    c[ImGuiCol_CheckMark] = c[ImGuiCol_ButtonActive] = c[ImGuiCol_HeaderActive] = ui_vec(t.accent);
    c[ImGuiCol_TextLink] = ui_vec(t.brand);
    c[ImGuiCol_NavCursor] = ui_vec(t.focus);
    s.FontSizeBase = t.metric[3] > 0 ? t.metric[3] : 18.0f;
    ImGui::GetStyle() = s;
}

}  // namespace

bool launcher_fonts_build(const LauncherTheme& theme, const char* latin, const char* japanese, const char* symbols,
                          const char* emoji, float display_scale) {
    if (!ImGui::GetCurrentContext()) return false;
    ImGuiIO& io = ImGui::GetIO();
    (void)display_scale;  // the framebuffer scale carries it (set by the run loop)
    const float size = theme.metric[3] > 0 ? theme.metric[3] : 18.0f;
    io.Fonts->Clear();
    ImFontConfig base;
    base.OversampleH = base.OversampleV = 2;
    base.SizePixels = size;
    ImFont* font = nullptr;
    int bytes = 0;
    float latin_line = 0;  // the Latin font's line height in ems
    if (void* data = load_font(latin, &bytes)) {
        latin_line = line_height_em(static_cast<const uint8_t*>(data), size_t(bytes));
        font = io.Fonts->AddFontFromMemoryTTF(data, bytes, size, &base);
        if (!font) latin_line = 0;
    }
    if (!font) {
        font_missing_warning(0, latin);
        ImFontConfig def;
        def.SizePixels = size;
        font = io.Fonts->AddFontDefault(&def);
    }
    const char* extras[3] = {japanese, symbols, emoji};
    for (int i = 0; i < 3; ++i) {
        void* data = load_font(extras[i], &bytes);
        if (!data) {  // missing or damaged: skipped
            font_missing_warning(i + 1, extras[i]);
            continue;
        }
        ImFontConfig merge;
        merge.MergeMode = true;
        merge.OversampleH = merge.OversampleV = 2;
        merge.PixelSnapH = i > 0;
        // Sized so that its em matches the Latin font's: symbols and kana
        // then stand as tall beside the text as their design says.
        const float line = line_height_em(static_cast<const uint8_t*>(data), size_t(bytes));
        const float merged_size = latin_line > 0 && line > 0 ? size * line / latin_line : size;
        if (!io.Fonts->AddFontFromMemoryTTF(data, bytes, merged_size, &merge)) continue;
    }
    place_emoji(io.Fonts, font, size);
    static bool told = false;
    if (!told) {
        told = true;
        std::fprintf(stderr, "[vui] color emoji backend: %s; flags: %s\n", emoji_provider_name(),
                     flag_atlas_loaded() ? "bundled sheet" : "provider");
    }
    apply_style(theme);
    return font != nullptr;
}
