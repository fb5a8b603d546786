// The host shell's software drawing into 32-bit ARGB surfaces in memory:
// rectangles, discs, the 8x8 font at integer scales, button badges and
// scaled or alpha-blended copies of one surface into another.
//
// The primitives take the surface's row stride in pixels as `width` (a caller
// holding a byte pitch passes pitch / 4) and its height; every pixel outside
// the surface is skipped, and all edges are worked out in 64 bits before any
// loop, so no argument can overflow or make the work exceed the surface.
// The blits take the destination's row pitch in bytes. Colours are stored
// unchanged by the primitives; only `host_blit_alpha` blends.
#pragma once

#include <cstdint>

void host_fill_rect(uint32_t* pixels, int32_t width, int32_t height, int32_t x, int32_t y, int32_t w, int32_t h,
                    uint32_t colour);
// One-pixel border; nothing when w or h is not positive.
void host_outline_rect(uint32_t* pixels, int32_t width, int32_t height, int32_t x, int32_t y, int32_t w,
                       int32_t h, uint32_t colour);
// Every pixel within distance r of the centre; nothing when r < 0.
void host_fill_disc(uint32_t* pixels, int32_t width, int32_t height, int32_t cx, int32_t cy, int32_t r,
                    uint32_t colour);
// Lower-case letters use the capitals' glyphs, codes outside 0x20..0x5A
// after that use "?". Each font pixel is a scale x scale block.
void host_draw_glyph(uint32_t* pixels, int32_t width, int32_t height, int32_t x, int32_t y, int32_t character,
                     uint32_t colour, int32_t scale);
void host_draw_text(uint32_t* pixels, int32_t width, int32_t height, int32_t x, int32_t y, const char* text,
                    uint32_t colour, int32_t scale);
// A 19 x 19 ring in the colour around a dark disc, the letter inside.
void host_draw_badge(uint32_t* pixels, int32_t width, int32_t height, int32_t x, int32_t y, int32_t letter,
                     uint32_t colour);

constexpr uint32_t HOST_BADGE_FILL = 0xFF171B25;

// The whole source onto the whole destination, nearest pixel.
void host_blit_scaled(uint32_t* dst, int32_t dst_pitch, int32_t dst_w, int32_t dst_h, const uint32_t* src,
                      int32_t src_pitch, int32_t src_w, int32_t src_h);
// The source (rows src_w pixels apart) scaled to out_w x out_h at (x, y),
// blended by its alpha; written pixels are opaque.
void host_blit_alpha(uint32_t* dst, int32_t dst_pitch, int32_t dst_w, int32_t dst_h, const uint32_t* src,
                     int32_t src_w, int32_t src_h, int32_t x, int32_t y, int32_t out_w, int32_t out_h);
// The source at the largest size of its shape that fits, centred.
void host_blit_fit(uint32_t* dst, int32_t dst_pitch, int32_t dst_w, int32_t dst_h, const uint32_t* src,
                   int32_t src_w, int32_t src_h);
