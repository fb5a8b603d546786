// Screen colour filter: a model of a cathode-ray display's gamma, gain,
// phosphor primaries and black level, baked into one table from a 15-bit
// colour to the 24-bit colour a standard monitor (sRGB curve, Rec. 709
// primaries, D65 white) should show. Applying costs one lookup per pixel.
//
// The table (32,768 entries, 128 KiB, allocated on first build and kept)
// and the enabled flag are process-wide; no operation takes a lock, so
// mode changes and applying stay on one thread.
#pragma once

#include <cstddef>
#include <cstdint>

enum ScreenFilterMode : int32_t {
    SCREEN_FILTER_RAW = 0,  // off
    SCREEN_FILTER_CRT = 1,
    SCREEN_FILTER_COMPOSITE = 2,
    SCREEN_FILTER_TRINITRON = 3,
};

constexpr uint32_t SCREEN_FILTER_TABLE_SIZE = 32768;

// 1 and the mode for "raw", "crt", "composite" or "trinitron" (exact,
// case-sensitive); 0 for anything else or a null argument, *mode unchanged.
int screen_filter_parse(const char* text, ScreenFilterMode* mode);
// "Raw", "CRT", "Composite" or "Trinitron"; "Raw" for any other value.
const char* screen_filter_name(int32_t mode);
// Disables the filter first. 0 for mode 0 (stays off); -1 for a mode
// outside 0..3 (stays off); for 1..3 builds the table and returns 1 with
// the filter on, or -1 (still off) when the table cannot be allocated.
int screen_filter_set(int32_t mode);
// Reads ORVIK_SCREEN afresh on every call. "crt", "composite" or
// "trinitron" disable the filter, build the table and enable it, returning
// the build's result (1, or 0 on failure); unset, empty, "raw" or any other
// text return 0 and change nothing.
int screen_filter_init_from_env();
int screen_filter_enabled();
// Converts count pixels 0xAARRGGBB through the table when the filter is on
// (the top byte is kept, the low three bits of each channel are ignored);
// otherwise copies them, or does nothing when src == dst. The two buffers
// may be the same; partial overlap is not supported.
void screen_filter_apply(const uint32_t* src, uint32_t* dst, size_t count);
// Fills the table for mode 1..3 and returns 1; 0 for another mode (nothing
// changed) or when the table cannot be allocated (the filter is then off).
// Does not change the enabled flag otherwise.
int screen_filter_build(int32_t mode);
// The table entry 0x00RRGGBB for a 15-bit index (red bits 0-4, green 5-9,
// blue 10-14); 0 before the first build.
uint32_t screen_filter_table_entry(uint32_t index);

// The RGB-to-XYZ matrix (row-major) of three primaries and a white point
// given as chromaticities.
void rgb_to_xyz_matrix(double out[9], double rx, double ry, double gx, double gy, double bx, double by, double wx,
                       double wy);
// The inverse as the adjugate over the determinant; a singular input gives
// non-finite values (no check).
void mat3_inverse(double out[9], const double in[9]);
