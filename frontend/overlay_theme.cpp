// The overlay view's colour themes. Each console family key has the six
// colours of the software view's theme table (accent, panel, selection,
// separator, dim and bright text); the four colours the software view has
// no use for are derived from them the way the default set's own relate:
//   window background = panel x 0.5
//   hovered row       = panel + (selection - panel) x 0.7
//   button            = panel + (selection - panel) x 0.42
//   pressed           = panel + (accent - panel) x 0.67
// The default set keeps its own tuned values.
#include <cstdint>

#include "frontend/menu_host.h"

namespace {
struct FamilyColours {
    uint32_t accent, separator, selection, panel, dim, bright;
};

// PS, GBA, GBC, GB*, GE, N64, NES, NDS.
constexpr FamilyColours k_families[8] = {
    {0x2d7cff, 0x283147, 0x202c45, 0x121725, 0x7d89a2, 0xe8ebf5},
    {0x766cf0, 0x342f52, 0x292545, 0x17152a, 0x8582a4, 0xebeaf4},
    {0x9a5cff, 0x3b2943, 0x2d1f34, 0x1a121d, 0x97899e, 0xeeeaf0},
    {0x9a5cff, 0x2d381f, 0x232c18, 0x141a0f, 0x8a9279, 0xe9ecdf},
    {0x16a1e6, 0x25344b, 0x1f2c43, 0x111725, 0x7e8aa3, 0xe9ecf5},
    {0x3473df, 0x34363b, 0x2c2e34, 0x181a1d, 0x898e97, 0xecedf0},
    {0xe43127, 0x33373c, 0x2c2f36, 0x181b1e, 0x898e95, 0xebebed},
    {0x5392ec, 0x343b44, 0x212a30, 0x13151a, 0x8e97a2, 0xebeff4},
};

char fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Index into k_families, or -1 for the default set.
int family_of(const char* p) {
    if (!p || !p[0]) return -1;
    const char a = fold(p[0]);
    const char b = fold(p[1]);
    const char c = b ? fold(p[2]) : '\0';
    if (a == 'P' && b == 'S') return 0;
    if (a == 'G' && b == 'B') {
        if (c == 'A') return 1;
        if (c == 'C') return 2;
        return 3;
    }
    if (a == 'G' && b == 'E') return 4;
    if (a == 'N' && b == '6' && c == '4') return 5;
    if (a == 'N' && b == 'E' && c == 'S') return 6;
    if (a == 'N' && b == 'D' && c == 'S') return 7;
    return -1;
}

OverlayColor rgb(uint32_t v) {
    return {static_cast<float>((v >> 16) & 255) / 255.0f, static_cast<float>((v >> 8) & 255) / 255.0f,
            static_cast<float>(v & 255) / 255.0f, 1.0f};
}

OverlayColor mix(OverlayColor a, OverlayColor b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, 1.0f};
}

OverlayColor scaled(OverlayColor a, float k) { return {a.r * k, a.g * k, a.b * k, 1.0f}; }
}  // namespace

OverlayTheme* runtime_overlay_theme(OverlayTheme* out, const char* platform) {
    if (!out) return nullptr;
    *out = OverlayTheme{
        .window_bg = {0.039f, 0.051f, 0.086f, 1.0f},
        .panel_bg = {0.078f, 0.102f, 0.157f, 1.0f},
        .header_hovered = {0.125f, 0.165f, 0.243f, 1.0f},
        .button = {0.106f, 0.137f, 0.208f, 1.0f},
        .header = {0.145f, 0.188f, 0.278f, 1.0f},
        .border = {0.169f, 0.208f, 0.314f, 1.0f},
        .active = {0.431f, 0.247f, 0.812f, 1.0f},
        .accent = {0.604f, 0.361f, 1.0f, 1.0f},
        .text = {0.925f, 0.933f, 0.965f, 1.0f},
        .text_dim = {0.529f, 0.565f, 0.659f, 1.0f},
        .gap = 8.0f,
        .pad_small = 16.0f,
        .pad = 24.0f,
        .rounding_small = 6.0f,
        .rounding = 14.0f,
        .row_height = 44.0f,
    };
    const int f = family_of(platform);
    if (f < 0) return out;
    const FamilyColours& c = k_families[f];
    const OverlayColor panel = rgb(c.panel), selection = rgb(c.selection), accent = rgb(c.accent);
    out->panel_bg = panel;
    out->header = selection;
    out->border = rgb(c.separator);
    out->accent = accent;
    out->text = rgb(c.bright);
    out->text_dim = rgb(c.dim);
    out->window_bg = scaled(panel, 0.5f);
    out->header_hovered = mix(panel, selection, 0.7f);
    out->button = mix(panel, selection, 0.42f);
    out->active = mix(panel, accent, 0.67f);
    return out;
}
