// The widgets that give the launcher its look: backdrop, section headers,
// the verdict glyph, fitted images, front-ellipsized paths and the large
// sidebar button; the published theme and asset paths beside the program.
#include <SDL3/SDL.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "imgui.h"
#include "imgui_internal.h"
#include "launcher/ui/launcher_ui.h"
#include "launcher/ui/ui_internal.h"

namespace {

// Draws the launcher's custom widgets on Dear ImGui and turns relative asset names into full
// paths. Most drawing code reads its colours through launcher_ui_theme(), which returns the
// published theme or the fallback, and packs them with ui_colour(). The widgets paint straight
// into ImGui draw lists, which do not move the layout cursor, so each one laid out in a window
// also submits an item to claim its space. They need a current ImGui context with a frame in
// progress. The theme pointer is the only state kept here between calls.
const LauncherTheme* g_theme = nullptr;

// Used until the run loop publishes the port's theme: dark neutral roles
// with the default metrics, so widgets drawn by tests still have colours.
const LauncherTheme FALLBACK_THEME = {
    {0.06f, 0.07f, 0.09f, 1}, {0.10f, 0.11f, 0.14f, 1}, {0.13f, 0.14f, 0.18f, 1}, {0.16f, 0.17f, 0.21f, 1},
    {0.18f, 0.19f, 0.24f, 1}, {0.24f, 0.25f, 0.31f, 1}, {0.28f, 0.30f, 0.36f, 1}, {0.30f, 0.55f, 0.95f, 1},
    {0.18f, 0.33f, 0.60f, 1}, {1, 1, 1, 1},                {0.45f, 0.70f, 1.00f, 1}, {0.92f, 0.93f, 0.95f, 1},
    {0.60f, 0.63f, 0.70f, 1}, {0.35f, 0.80f, 0.45f, 1},   {0.95f, 0.65f, 0.25f, 1}, {1.00f, 0.85f, 0.30f, 1},
    {0, 0, 0, 0.18f},         {4, 8, 16, 24},              {6, 14, 44, 18},           34,
    13,                       2.5f,                        0,
};

}  // namespace

const LauncherTheme& launcher_ui_theme() { return g_theme ? *g_theme : FALLBACK_THEME; }
// Keeps the pointer and makes no copy, so the theme must stay alive until another is set. Null
// brings the fallback back.
void launcher_ui_set_theme(const LauncherTheme* theme) { g_theme = theme; }

// The alpha argument scales the colour's own alpha. ImGui's global style alpha is not applied
// here, so a widget that must fade when disabled has to pass it in, as draw_sidebar_button does.
ImU32 ui_colour(const LauncherColor& c, float alpha) {
    return ImGui::ColorConvertFloat4ToU32(ImVec4(c.r, c.g, c.b, c.a * alpha));
}

ImVec4 ui_vec(const LauncherColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }

// Absolute paths come back with only their slashes changed; others are joined to the program's
// folder. For example, "art\x.png" with base "/opt/app/" gives "/opt/app/art/x.png". Null or empty
// input gives the folder itself.
std::string launcher_asset_path(const char* relative) {
    std::string rel = relative ? relative : "";
    for (char& ch : rel)
        if (ch == '\\') ch = '/';
    // A drive prefix counts as absolute only with a slash after the colon, tested after
    // backslashes were converted, so "C:\art" matches and "C:art" does not.
    const bool drive = rel.size() >= 3 && ((rel[0] >= 'A' && rel[0] <= 'Z') || (rel[0] >= 'a' && rel[0] <= 'z')) &&
                       rel[1] == ':' && rel[2] == '/';
    if ((!rel.empty() && rel[0] == '/') || drive) return rel;
    // SDL owns this string, so it is not freed. If SDL returns null, the folder stays empty and
    // the path is returned relative.
    const char* base = SDL_GetBasePath();
    std::string folder = base ? base : "";
    for (char& ch : folder)
        if (ch == '\\') ch = '/';
    if (!folder.empty() && !rel.empty() && folder.back() != '/') folder += '/';
    return folder + rel;
}

// True while drawing inside a popup, when this dialog is already open, or when no popup is open at
// all, so a dialog never displaces an unrelated one. The title is hashed against the current ID
// stack, so call this in the same ID scope that opens the popup.
bool ui_dialog_may_open(const char* title) {
    const ImGuiContext* g = ImGui::GetCurrentContext();
    if (!g) return false;
    if (g->BeginPopupStack.Size > 0 || ImGui::IsPopupOpen(title)) return true;
    return g->OpenPopupStack.Size == 0;
}

void draw_backdrop(const ImVec2& pos, const ImVec2& size) {
    const LauncherTheme& t = launcher_ui_theme();
    ImDrawList* bg = ImGui::GetBackgroundDrawList();
    const float x = pos.x, y = pos.y, w = size.x, h = size.y;
    const float mid = y + 0.42f * h;
    const ImU32 top = ui_colour(t.background), centre = ui_colour(t.surface);
    bg->AddRectFilledMultiColor(ImVec2(x, y), ImVec2(x + w, mid), top, top, centre, centre);
    bg->AddRectFilledMultiColor(ImVec2(x, mid), ImVec2(x + w, y + h), centre, centre, top, top);
    // Both ends use the accent colour and differ only in alpha, so the glow fades out without
    // shifting in hue.
    const ImU32 glow_top = ui_colour(t.accent, 0.1f), glow_bottom = ui_colour(t.accent, 0.0f);
    bg->AddRectFilledMultiColor(ImVec2(x, y), ImVec2(x + w, y + 90), glow_top, glow_top, glow_bottom, glow_bottom);
    if (t.scanlines) {
        // The foreground list is drawn after all windows, so the scanlines also cover the widgets.
        ImDrawList* fg = ImGui::GetForegroundDrawList();
        const ImU32 shade = ui_colour(t.shade);
        for (float ly = y; ly < y + h; ly += 3.0f) fg->AddLine(ImVec2(x, ly), ImVec2(x + w, ly), shade, 1.0f);
    }
}

void draw_section_header(const char* text) {
    const LauncherTheme& t = launcher_ui_theme();
    const char* s = text ? text : "";
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float h = ImGui::GetTextLineHeight();
    const ImU32 brand = ui_colour(t.brand);
    dl->AddRectFilled(ImVec2(at.x, at.y + 0.12f * h), ImVec2(at.x + 3, at.y + 0.9f * h), brand, 1.5f);
    // Letter-spaced: each byte, then its own width plus 2.2 pixels.
    float x = at.x + 10;
    for (const char* c = s; *c; ++c) {
        dl->AddText(ImVec2(x, at.y), brand, c, c + 1);
        x += ImGui::CalcTextSize(c, c + 1).x + 2.2f;
    }
    ImGui::Dummy(ImVec2(x - at.x, h));
    ImGui::Spacing();
}

void draw_verdict_glyph(bool ok, const LauncherTheme& t) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float h = ImGui::GetTextLineHeight();
    const float x = at.x, c = at.y + 0.5f * h;
    // The tick's two strokes share their low point. With h = 20 it runs from (3.2, c) to (8, c +
    // 5.2) to (16.8, c - 5.2).
    if (ok) {
        const ImU32 good = ui_colour(t.good);
        dl->AddLine(ImVec2(x + 0.16f * h, c), ImVec2(x + 0.40f * h, c + 0.26f * h), good, 2.0f);
        dl->AddLine(ImVec2(x + 0.40f * h, c + 0.26f * h), ImVec2(x + 0.84f * h, c - 0.26f * h), good, 2.0f);
    } else {
        const ImU32 warn = ui_colour(t.warn);
        dl->AddLine(ImVec2(x + 0.22f * h, c - 0.24f * h), ImVec2(x + 0.78f * h, c + 0.24f * h), warn, 2.0f);
        dl->AddLine(ImVec2(x + 0.78f * h, c - 0.24f * h), ImVec2(x + 0.22f * h, c + 0.24f * h), warn, 2.0f);
    }
    ImGui::Dummy(ImVec2(h, h));
}

// Returns the largest length up to max that ends between characters. For bytes 61 C3 A9 and max 2,
// s[2] is a continuation byte, so the cut moves back to 1. The result is 0 when the first
// character does not fit.
size_t utf8_cut(const char* s, size_t len, size_t max) {
    if (len <= max) return len;
    size_t cut = max;
    // Step back over continuation bytes so a character is never split.
    while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
    return cut;
}

// Drops whole characters from the front until the ellipsis plus the remainder fits the width. The
// output is terminated whenever size is nonzero, and out must not overlap text because memcpy
// fills it.
void ellipsize_front(const char* text, char* out, size_t size, float width) {
    if (!out || size == 0) return;
    static const char DOTS[] = "\xE2\x80\xA6";  // "…"
    const char* s = text ? text : "";
    const size_t len = std::strlen(s);
    if (ImGui::CalcTextSize(s, s + len).x <= width) {
        const size_t n = utf8_cut(s, len, size - 1);
        std::memcpy(out, s, n);
        out[n] = 0;
        return;
    }
    // Holds the 3-byte ellipsis, up to 319 bytes of tail and the terminator.
    char buf[3 + 320];
    for (size_t start = 1; start < len; ++start) {
        if ((static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) continue;  // inside a character
        const size_t tail = utf8_cut(s + start, len - start, 319);
        std::memcpy(buf, DOTS, 3);
        std::memcpy(buf + 3, s + start, tail);
        buf[3 + tail] = 0;
        if (ImGui::CalcTextSize(buf, buf + 3 + tail).x <= width) {
            const size_t n = utf8_cut(buf, 3 + tail, size - 1);
            std::memcpy(out, buf, n);
            out[n] = 0;
            return;
        }
    }
    // Nothing fitted, so the ellipsis stands alone, even if it is wider than the limit. Below 4
    // bytes of output the cut yields 0 and the result is empty.
    const size_t n = utf8_cut(DOTS, 3, size - 1);
    std::memcpy(out, DOTS, n);
    out[n] = 0;
}

void draw_image_fit(unsigned texture, int tw, int th, float bw, float bh) {
    // Reserves the whole box so the layout holds its place without a texture.
    if (tw <= 0 || th <= 0 || texture == 0) {
        ImGui::Dummy(ImVec2(bw, bh));
        return;
    }
    const float sx = bw / float(tw), sy = bh / float(th);
    // The smaller ratio keeps the proportions inside the box: a 200x100 image in a 100x100 box
    // gets 0.5 and takes up 100x50.
    const float s = sx < sy ? sx : sy;
    ImGui::Image(ImTextureRef(ImTextureID(texture)), ImVec2(float(tw) * s, float(th) * s), ImVec2(0, 0),
                 ImVec2(1, 1));
}

bool draw_sidebar_button(const char* id, const char* label, bool enabled, bool triangle, const ImVec2& size) {
    const LauncherTheme& t = launcher_ui_theme();
    if (!enabled) ImGui::BeginDisabled();
    // Supplies only input and layout; the look is painted afterwards over the item's rectangle.
    // EnableNav lets keyboard and gamepad navigation reach it.
    const bool clicked = ImGui::InvisibleButton(id ? id : "##sidebar", size, ImGuiButtonFlags_EnableNav);
    const bool hovered = ImGui::IsItemHovered();
    const bool focused = ImGui::IsItemFocused();
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float r = t.metric[0] > 0 ? t.metric[0] : 6.0f;
    const float g = hovered ? 0.16f : 0.1f;
    // The disabled style's alpha dims everything drawn below.
    const float dim = ImGui::GetStyle().Alpha;
    // Builds the halo from translucent layers, widest first. At g = 0.1 the outermost grows 12
    // pixels at about 0.017 alpha and the innermost 2 pixels at 0.1, so the overlap is strongest
    // at the edge.
    for (int n = 6; n >= 1; --n) {
        const float grow = 2.0f * float(n);
        dl->AddRectFilled(ImVec2(a.x - grow, a.y - grow), ImVec2(b.x + grow, b.y + grow),
                          ui_colour(t.accent, float(7 - n) * g / 6.0f * dim), r + grow);
    }
    dl->AddRectFilled(a, b, ui_colour(t.accent_dim, dim), r);
    dl->PushClipRect(a, b, true);
    dl->AddRectFilledMultiColor(a, b, ui_colour(t.accent, dim), ui_colour(t.accent, dim), ui_colour(t.accent_dim, dim),
                                ui_colour(t.accent_dim, dim));
    dl->PopClipRect();
    dl->AddRect(a, b, ui_colour(t.accent, (hovered ? 0.9f : 0.5f) * dim), r, 0, 1.0f);
    if (focused)
        dl->AddRect(ImVec2(a.x - 2, a.y - 2), ImVec2(b.x + 2, b.y + 2), ui_colour(t.focus, dim), r + 2, 0, t.ring);
    const char* text = label ? label : "";
    // Stops at "##", so an ID suffix in the label is neither measured nor drawn.
    const char* text_end = ImGui::FindRenderedTextEnd(text);
    const ImVec2 ts = ImGui::CalcTextSize(text, text_end);
    const ImU32 on = ui_colour(t.on_accent, dim);
    const float cy = (a.y + b.y) * 0.5f;
    if (triangle) {
        const float tri_w = 11.0f, half = 11.0f * 0.55f;
        // Triangle, 10-pixel gap and text are centred as one group. For 79-pixel text in a button
        // spanning 0 to 200, the group is 100 wide, the triangle starts at 50 and the text at 71.
        const float group = tri_w + 10.0f + ts.x;
        const float x0 = (a.x + b.x - group) * 0.5f;
        dl->AddTriangleFilled(ImVec2(x0, cy - half), ImVec2(x0 + tri_w, cy), ImVec2(x0, cy + half), on);
        dl->AddText(ImVec2(x0 + tri_w + 10.0f, cy - ts.y * 0.5f), on, text, text_end);
    } else {
        dl->AddText(ImVec2((a.x + b.x - ts.x) * 0.5f, cy - ts.y * 0.5f), on, text, text_end);
    }
    if (!enabled) ImGui::EndDisabled();
    return clicked && enabled;
}

// Shrinks the vertical padding when the requested height is below the style's natural one;
// otherwise the label would be pushed low in the frame. With a 16-pixel font and padding 6 the
// natural height is 28, so a 20-pixel button gets padding 2. A height of zero or less keeps
// ImGui's own sizing.
bool ui_button(const char* label, const ImVec2& size) {
    const ImGuiStyle& st = ImGui::GetStyle();
    const float tall = ImGui::GetFontSize() + 2 * st.FramePadding.y;
    if (size.y <= 0 || size.y >= tall) return ImGui::Button(label, size);
    const float pad = (size.y - ImGui::GetFontSize()) * 0.5f;
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(st.FramePadding.x, pad > 0 ? pad : 0));
    const bool hit = ImGui::Button(label, size);
    ImGui::PopStyleVar();
    return hit;
}
