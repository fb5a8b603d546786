// The 8x8 overlay font shared by the frontend's window composition and the
// host shell's drawing: 95 glyphs for the codes 0x20 to 0x7E, eight row bytes
// each, top row first, bit 0 of a row byte the leftmost pixel.
#pragma once

#include <cstdint>

constexpr unsigned HOST_FONT_FIRST = 0x20;
constexpr unsigned HOST_FONT_LAST = 0x7E;
constexpr unsigned HOST_FONT_GLYPHS = HOST_FONT_LAST - HOST_FONT_FIRST + 1;

extern const uint8_t HOST_FONT_8X8[HOST_FONT_GLYPHS][8];

// The eight rows of a code's glyph; codes outside 0x20..0x7E get "?".
inline const uint8_t* host_font_glyph(unsigned code) {
    if (code < HOST_FONT_FIRST || code > HOST_FONT_LAST) code = '?';
    return HOST_FONT_8X8[code - HOST_FONT_FIRST];
}
