// The overlay view's colour themes. Each console family key takes the six
// colours of the software view's theme for the same key (accent, panel, selection,
// separator, dim and bright text); the four colours the software view has
// no use for are derived from them the way the default set's own relate:
//   window background = panel x 0.5
//   hovered row       = panel + (selection - panel) x 0.7
//   button            = panel + (selection - panel) x 0.42
//   pressed           = panel + (accent - panel) x 0.67
// The default set keeps its own tuned values.
#include <cstdint>

#include "frontend/menu_host.h"
#include "frontend/settings_menu.h"

namespace {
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
    uint32_t c[6];  // accent, separator, selection, panel, dim, bright
    if (!settings_menu_theme_colours(platform, c)) return out;
    const OverlayColor accent = rgb(c[0]), selection = rgb(c[2]), panel = rgb(c[3]);
    out->panel_bg = panel;
    out->header = selection;
    out->border = rgb(c[1]);
    out->accent = accent;
    out->text = rgb(c[5]);
    out->text_dim = rgb(c[4]);
    out->window_bg = scaled(panel, 0.5f);
    out->header_hovered = mix(panel, selection, 0.7f);
    out->button = mix(panel, selection, 0.42f);
    out->active = mix(panel, accent, 0.67f);
    return out;
}
