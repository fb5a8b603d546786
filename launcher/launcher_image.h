// Image bytes in and out for the launcher: decoding to 8-bit RGBA (sides up
// to 16384) and writing 8-bit RGB PNG files crash-safely.
#pragma once

#include <cstddef>
#include <cstdint>

// RGBA pixels, rows top to bottom, freed with image_free; null on failure.
uint8_t* launcher_image_decode(const uint8_t* bytes, size_t size, int* width, int* height);
// 3 bytes a pixel, rows top to bottom.
bool launcher_png_write(const char* path, const uint8_t* rgb, int width, int height);
