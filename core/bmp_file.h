// Uncompressed BMP files (BITMAPINFOHEADER, 54-byte header): the one writer
// of the frame dumps, the state dump and the presenter's screenshots.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

constexpr size_t BMP_HEADER_SIZE = 54;

// The header of a w x h picture of 24 or 32 bits per pixel. A top-down
// picture stores a negative height (first stored row on top); otherwise the
// height is positive and the first stored row is the bottom one. Rows of 24
// bits are not padded: callers use widths whose rows are a multiple of 4.
void bmp_header(uint8_t out[BMP_HEADER_SIZE], int32_t w, int32_t h, int32_t bits, bool top_down);

// Header and w x h 32-bit pixels, rows `pitch` bytes apart, stored in the
// order they lie in memory. False when an argument is unusable or a write
// falls short.
bool bmp_write32(FILE* f, const void* pixels, size_t pitch, int32_t w, int32_t h, bool top_down);
// The same into a file created (or replaced) at path.
bool bmp_write32_file(const char* path, const void* pixels, size_t pitch, int32_t w, int32_t h, bool top_down);
