// The nine palettes and the family tag that picks one.
#include <cctype>
#include <cstddef>
#include <cstring>

#include "launcher/launcher_entry.h"
#include "launcher/launcher_theme.h"

namespace {

// One row of colours without alpha, in the order of the first 13 members of LauncherTheme,
// background to text_dim. launcher_theme_for_family copies by position, so a row in another order
// would compile and show the wrong colours.
struct Palette {
    float c[13][3];  // colours 0..12; 13..16 are shared
    // Copied into the theme's flag; set for the default, GE and NES rows.
    int scanlines;
};

// default, PS, GB, GBA, GBC, GE, N64, NDS, NES
const Palette PALETTES[9] = {
    {{{0.039f, 0.051f, 0.086f}, {0.071f, 0.09f, 0.145f}, {0.078f, 0.102f, 0.157f}, {0.125f, 0.165f, 0.243f},
      {0.106f, 0.137f, 0.208f}, {0.145f, 0.188f, 0.278f}, {0.169f, 0.208f, 0.314f}, {0.604f, 0.361f, 1.0f},
      {0.431f, 0.247f, 0.812f}, {1.0f, 1.0f, 1.0f}, {0.604f, 0.361f, 1.0f}, {0.925f, 0.933f, 0.965f},
      {0.529f, 0.565f, 0.659f}},
     1},
    {{{0.039f, 0.047f, 0.078f}, {0.063f, 0.078f, 0.122f}, {0.071f, 0.094f, 0.149f}, {0.11f, 0.153f, 0.251f},
      {0.086f, 0.114f, 0.18f}, {0.129f, 0.176f, 0.271f}, {0.157f, 0.196f, 0.282f}, {0.18f, 0.49f, 1.0f},
      {0.102f, 0.353f, 0.839f}, {1.0f, 1.0f, 1.0f}, {0.18f, 0.49f, 1.0f}, {0.91f, 0.925f, 0.961f},
      {0.494f, 0.541f, 0.639f}},
     0},
    {{{0.043f, 0.055f, 0.031f}, {0.071f, 0.09f, 0.051f}, {0.082f, 0.102f, 0.059f}, {0.122f, 0.153f, 0.086f},
      {0.098f, 0.125f, 0.071f}, {0.141f, 0.176f, 0.098f}, {0.18f, 0.22f, 0.125f}, {0.545f, 0.675f, 0.059f},
      {0.376f, 0.51f, 0.098f}, {0.043f, 0.055f, 0.031f}, {0.604f, 0.361f, 1.0f}, {0.914f, 0.929f, 0.878f},
      {0.545f, 0.573f, 0.475f}},
     0},
    {{{0.047f, 0.043f, 0.09f}, {0.082f, 0.075f, 0.145f}, {0.094f, 0.086f, 0.165f}, {0.145f, 0.133f, 0.247f},
      {0.118f, 0.11f, 0.2f}, {0.161f, 0.149f, 0.271f}, {0.204f, 0.188f, 0.325f}, {0.463f, 0.427f, 0.945f},
      {0.325f, 0.29f, 0.741f}, {1.0f, 1.0f, 1.0f}, {0.463f, 0.427f, 0.945f}, {0.922f, 0.918f, 0.957f},
      {0.525f, 0.51f, 0.647f}},
     0},
    {{{0.055f, 0.039f, 0.063f}, {0.09f, 0.063f, 0.102f}, {0.102f, 0.071f, 0.114f}, {0.157f, 0.106f, 0.176f},
      {0.129f, 0.09f, 0.145f}, {0.18f, 0.125f, 0.204f}, {0.235f, 0.161f, 0.263f}, {0.859f, 0.239f, 0.616f},
      {0.643f, 0.157f, 0.451f}, {1.0f, 1.0f, 1.0f}, {0.604f, 0.361f, 1.0f}, {0.937f, 0.918f, 0.945f},
      {0.596f, 0.541f, 0.62f}},
     0},
    {{{0.035f, 0.047f, 0.075f}, {0.059f, 0.082f, 0.129f}, {0.067f, 0.094f, 0.149f}, {0.106f, 0.153f, 0.235f},
      {0.082f, 0.114f, 0.176f}, {0.122f, 0.173f, 0.263f}, {0.149f, 0.204f, 0.298f}, {0.09f, 0.635f, 0.902f},
      {0.055f, 0.451f, 0.702f}, {1.0f, 1.0f, 1.0f}, {0.09f, 0.635f, 0.902f}, {0.914f, 0.929f, 0.961f},
      {0.498f, 0.545f, 0.643f}},
     1},
    {{{0.075f, 0.078f, 0.086f}, {0.106f, 0.11f, 0.122f}, {0.098f, 0.102f, 0.114f}, {0.145f, 0.153f, 0.169f},
      {0.125f, 0.129f, 0.145f}, {0.176f, 0.184f, 0.204f}, {0.204f, 0.212f, 0.235f}, {0.878f, 0.227f, 0.184f},
      {0.686f, 0.145f, 0.114f}, {1.0f, 1.0f, 1.0f}, {0.204f, 0.451f, 0.878f}, {0.929f, 0.933f, 0.945f},
      {0.541f, 0.557f, 0.596f}},
     0},
    {{{0.035f, 0.043f, 0.055f}, {0.059f, 0.071f, 0.086f}, {0.075f, 0.086f, 0.102f}, {0.114f, 0.133f, 0.157f},
      {0.094f, 0.11f, 0.129f}, {0.133f, 0.165f, 0.192f}, {0.204f, 0.235f, 0.267f}, {0.078f, 0.788f, 0.886f},
      {0.047f, 0.553f, 0.667f}, {0.02f, 0.043f, 0.055f}, {0.329f, 0.573f, 0.929f}, {0.925f, 0.941f, 0.957f},
      {0.557f, 0.596f, 0.639f}},
     0},
    {{{0.051f, 0.055f, 0.063f}, {0.086f, 0.094f, 0.106f}, {0.098f, 0.106f, 0.118f}, {0.149f, 0.161f, 0.18f},
      {0.125f, 0.137f, 0.153f}, {0.173f, 0.188f, 0.212f}, {0.2f, 0.216f, 0.239f}, {0.898f, 0.196f, 0.153f},
      {0.659f, 0.118f, 0.09f}, {1.0f, 1.0f, 1.0f}, {0.898f, 0.196f, 0.153f}, {0.925f, 0.925f, 0.933f},
      {0.541f, 0.557f, 0.588f}},
     1},
};

// These values index PALETTES directly. A new family needs its name here and its row there at the
// same position.
enum { P_DEFAULT, P_PS, P_GB, P_GBA, P_GBC, P_GE, P_N64, P_NDS, P_NES };

// Matches only the start of the tag, ignoring case: "gba" gives P_GBA, "PSX" gives P_PS and "GBX"
// gives P_GB. A null, empty or unknown tag, such as "SNES", gets the default, so the result is
// always a valid row.
int palette_for(const char* tag) {
    if (!tag || !*tag) return P_DEFAULT;
    // toupper is undefined for negative values, so a plain char above 127 has to pass through
    // unsigned char first.
    auto at = [&](int i) { return static_cast<char>(toupper(static_cast<unsigned char>(tag[i]))); };
    const char a = at(0);
    // Each character is read only if the one before it was not the terminator, so a one-letter tag
    // is never read past its end.
    const char b = a ? at(1) : 0;
    const char c = b ? at(2) : 0;
    if (a == 'P' && b == 'S') return P_PS;
    // Any third character other than A or C, including none, means plain GB.
    if (a == 'G' && b == 'B') return c == 'A' ? P_GBA : c == 'C' ? P_GBC : P_GB;
    if (a == 'G' && b == 'E') return P_GE;
    if (a == 'N' && b == 'D' && c == 'S') return P_NDS;
    if (a == 'N' && b == '6' && c == '4') return P_N64;
    if (a == 'N' && b == 'E' && c == 'S') return P_NES;
    return P_DEFAULT;
}

}  // namespace

// Gathers 13 colours from the palette and 4 shared ones in an array, copies it over the front of
// the theme, then sets the metrics, which are the same for every family.
LauncherTheme launcher_theme_for_family(const char* family_tag) {
    const Palette& p = PALETTES[palette_for(family_tag)];
    LauncherTheme t = {};
    LauncherColor c[17];
    // The table holds no alpha; palette colours are all opaque.
    for (int i = 0; i < 13; ++i) c[i] = {p.c[i][0], p.c[i][1], p.c[i][2], 1.0f};
    // Entries 13 to 16 land in good, warn, focus and shade. Shade is black at 18% opacity, the one
    // colour here that is not opaque.
    c[13] = {0.275f, 0.89f, 0.608f, 1.0f};
    c[14] = {0.961f, 0.698f, 0.235f, 1.0f};
    c[15] = {0.22f, 0.882f, 0.902f, 1.0f};
    c[16] = {0.0f, 0.0f, 0.0f, 0.18f};
    // Guards the raw copy below: 17 colours of 16 bytes must end at 272, where space begins. It
    // checks only the two ends, so swapping two colour members would pass unnoticed and exchange
    // their colours.
    static_assert(offsetof(LauncherTheme, background) == 0 && offsetof(LauncherTheme, space) == sizeof c);
    memcpy(&t, c, sizeof c);  // the 17 roles lie in order at the front
    t.space[0] = 4;
    t.space[1] = 8;
    t.space[2] = 16;
    t.space[3] = 24;
    t.metric[0] = 6;
    t.metric[1] = 14;
    t.metric[2] = 44;
    t.metric[3] = 18;
    t.row_height = 34;
    t.label_size = 13;
    t.ring = 2.5f;
    t.scanlines = p.scanlines;
    return t;
}
