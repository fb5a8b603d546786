// Lookup textures of shader presets: PNG files only, decoded by libpng with
// the size checked before any pixel memory is allocated. Other formats are
// refused: a preset comes from anywhere, and PNG is the one format its
// textures need.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint64_t LUT_FILE_MAX = 32u << 20;        // bytes of one PNG file
constexpr uint32_t LUT_MAX_SIDE = 8192;             // pixels per side
constexpr uint64_t LUT_MAX_PIXELS = 16u << 20;      // width x height

struct LutImage {
    uint8_t* pixels;  // malloc'd rows top to bottom, no padding; free with lut_image_free
    uint32_t width, height;
    uint8_t channels;  // 3 (RGB) or 4 (RGBA: grey and grey-alpha are expanded)
};

// False with a short reason ("not a PNG file", "8193 x 1 pixels is too large",
// libpng's message...) in `why`; `out` is then empty.
bool lut_png_decode(const uint8_t* data, size_t size, LutImage* out, char* why, size_t why_size);
// The same from a file, read through the regular-file reader (no FIFO, at
// most LUT_FILE_MAX bytes).
bool lut_png_load(const char* path, LutImage* out, char* why, size_t why_size);
void lut_image_free(LutImage* img);
