// The launcher's colour roles and metrics, built from the port's family tag
// by the launcher entry and passed by const reference to every page.
#pragma once

#include <cstdint>

struct LauncherColor {
    float r, g, b, a;
};

struct LauncherTheme {
    LauncherColor background;
    LauncherColor surface;
    LauncherColor panel;
    LauncherColor panel_alt;
    LauncherColor control;
    LauncherColor control_hover;
    LauncherColor border;
    LauncherColor accent;
    LauncherColor accent_dim;
    LauncherColor on_accent;
    LauncherColor brand;
    LauncherColor text;
    LauncherColor text_dim;
    LauncherColor good;
    LauncherColor warn;
    LauncherColor focus;
    LauncherColor shade;
    float space[4];   // 4, 8, 16, 24 pixels
    float metric[4];  // frame and grab rounding 6, window and child rounding 14, 44, font size 18
    float row_height;   // 34
    float label_size;   // 13
    float ring;         // focus ring thickness, 2.5
    int32_t scanlines;  // non-zero draws the scan-line overlay
};
static_assert(sizeof(LauncherTheme) == 17 * 16 + 11 * 4 + 4, "17 colours, 11 metrics, a flag");
