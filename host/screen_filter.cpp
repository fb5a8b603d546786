// The screen colour filter's table build and per-pixel apply.
#include "host/screen_filter.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "host/host_internal.h"

namespace {

// Turns a display mode into a lookup table and maps pixels through it. The mode's primaries and a
// standard monitor's each become an RGB-to-XYZ matrix; the inverse of the second times the first
// converts linear display colours to monitor colours. Every 15-bit colour is linearised, sent
// through that matrix, lifted, sRGB encoded and stored. Both ways of switching the filter on clear
// the enabled flag, build the table and set the flag only on success, and screen_filter_apply
// copies pixels unchanged while it is clear.
struct ModeParams {
    double red_x, green_x, gamma, gain, lift;
};

// Indexed by mode; every mode shares the other chromaticities below.
const ModeParams k_modes[4] = {
    {0, 0, 0, 0, 0},
    {0.63, 0.31, 2.4, 0.92, 0.004},    // crt
    {0.63, 0.31, 2.5, 0.9, 0.012},     // composite
    {0.625, 0.28, 2.35, 0.95, 0.002},  // trinitron
};
constexpr double RED_Y = 0.34, GREEN_Y = 0.595, BLUE_X = 0.155, BLUE_Y = 0.07;
constexpr double WHITE_X = 0.3127, WHITE_Y = 0.329;

// Switching the filter off keeps the table and its last contents; the next build overwrites them
// in place.
struct State {
    uint32_t* table = nullptr;
    int32_t enabled = 0;
};
State s_filter;

void mat3_mul(double out[9], const double a[9], const double b[9]) {
    // Collected in a local first, so out may be the same array as a or b.
    double r[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r[i * 3 + j] = a[i * 3] * b[j] + a[i * 3 + 1] * b[3 + j] + a[i * 3 + 2] * b[6 + j];
    memcpy(out, r, sizeof r);
}

double srgb_encode(double v) {
    if (v >= 1.0) return 1.0;
    // The sRGB curve is a straight line near black and a power curve above it; the two meet at
    // about 0.0405.
    if (v <= 0.0031308) return 12.92 * v;
    return 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
}

uint32_t channel_byte(double linear, double lift) {
    double v = linear < 0.0 ? 0.0 : (linear > 1.0 ? 1.0 : linear);
    // Lift raises black and squeezes the rest so that 1.0 stays 1.0. With crt's 0.004, an input of
    // 0 becomes 0.004, encodes to about 0.0507 and ends as byte 13 rather than 0.
    v = v * (1.0 - lift) + lift;
    return uint32_t(int(srgb_encode(v) * 255.0 + 0.5));
}

}  // namespace

void rgb_to_xyz_matrix(double out[9], double rx, double ry, double gx, double gy, double bx, double by, double wx,
                       double wy) {
    // Columns: each primary's XYZ at Y = 1.
    const double p[9] = {
        rx / ry, gx / gy, bx / by,
        1.0, 1.0, 1.0,
        (1.0 - rx - ry) / ry, (1.0 - gx - gy) / gy, (1.0 - bx - by) / by,
    };
    const double w[3] = {wx / wy, 1.0, (1.0 - wx - wy) / wy};
    double inv[9];
    mat3_inverse(inv, p);
    // Solves for how much of each primary is needed for R = G = B = 1 to give the white point.
    // Scaling the columns by these amounts turns the bare chromaticities into a usable matrix.
    double s[3];
    for (int i = 0; i < 3; ++i) s[i] = inv[i * 3] * w[0] + inv[i * 3 + 1] * w[1] + inv[i * 3 + 2] * w[2];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) out[i * 3 + j] = p[i * 3 + j] * s[j];
}

// The inputs are copied to locals and the result is built in r, so out and m may be the same
// array.
void mat3_inverse(double out[9], const double m[9]) {
    const double a = m[0], b = m[1], c = m[2], d = m[3], e = m[4], f = m[5], g = m[6], h = m[7], i = m[8];
    const double c00 = e * i - f * h, c01 = -(d * i - f * g), c02 = d * h - e * g;
    const double c10 = -(b * i - c * h), c11 = a * i - c * g, c12 = -(a * h - b * g);
    const double c20 = b * f - c * e, c21 = -(a * f - c * d), c22 = a * e - b * d;
    const double det = a * c00 + b * c01 + c * c02;
    // The adjugate is the transposed cofactor matrix.
    const double r[9] = {c00 / det, c10 / det, c20 / det, c01 / det, c11 / det, c21 / det, c02 / det, c12 / det, c22 / det};
    memcpy(out, r, sizeof r);
}

int screen_filter_parse(const char* text, ScreenFilterMode* mode) {
    if (!text || !mode) return 0;
    static const char* const k_texts[4] = {"raw", "crt", "composite", "trinitron"};
    // The position in k_texts becomes the mode's value, so the list must stay in the order of the
    // ScreenFilterMode enum.
    for (int32_t m = 0; m < 4; ++m)
        if (!strcmp(text, k_texts[m])) {
            *mode = ScreenFilterMode(m);
            return 1;
        }
    return 0;
}

const char* screen_filter_name(int32_t mode) {
    switch (mode) {
    case SCREEN_FILTER_CRT: return "CRT";
    case SCREEN_FILTER_COMPOSITE: return "Composite";
    case SCREEN_FILTER_TRINITRON: return "Trinitron";
    default: return "Raw";
    }
}

int screen_filter_build(int32_t mode) {
    if (mode < 1 || mode > 3) return 0;
    if (!s_filter.table) {
        s_filter.table = static_cast<uint32_t*>(malloc(SCREEN_FILTER_TABLE_SIZE * sizeof(uint32_t)));
        if (!s_filter.table) {
            s_filter.enabled = 0;
            return 0;
        }
    }
    const ModeParams& p = k_modes[mode];
    double src[9], dst[9], dst_inv[9], c[9];
    // The white point here equals the one given for dst below, so each row of c sums to 1 up to
    // rounding and greys stay neutral.
    rgb_to_xyz_matrix(src, p.red_x, RED_Y, p.green_x, GREEN_Y, BLUE_X, BLUE_Y, WHITE_X, WHITE_Y);
    rgb_to_xyz_matrix(dst, 0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.329);
    mat3_inverse(dst_inv, dst);
    mat3_mul(c, dst_inv, src);
    // Only 32 input levels per channel: linearise each once.
    double lin[32];
    // In crt mode, level 31 becomes 0.92, level 16 about 0.19 and level 0 stays 0.
    for (int v = 0; v < 32; ++v) {
        const double l = std::pow(v / 31.0, p.gamma) * p.gain;
        lin[v] = l < 1.0 ? l : 1.0;
    }
    for (uint32_t i = 0; i < SCREEN_FILTER_TABLE_SIZE; ++i) {
        // Blue needs no mask because i stays below 32768, which leaves five bits after the shift.
        const double r = lin[i & 31], g = lin[(i >> 5) & 31], b = lin[i >> 10];
        // A saturated colour can land below 0 or above 1 here, since the two sets of primaries
        // differ; channel_byte clamps it.
        const double o_r = c[0] * r + c[1] * g + c[2] * b;
        const double o_g = c[3] * r + c[4] * g + c[5] * b;
        const double o_b = c[6] * r + c[7] * g + c[8] * b;
        s_filter.table[i] = channel_byte(o_r, p.lift) << 16 | channel_byte(o_g, p.lift) << 8 | channel_byte(o_b, p.lift);
    }
    return 1;
}

int screen_filter_set(int32_t mode) {
    s_filter.enabled = 0;
    if (mode == 0) return 0;
    if (mode < 0 || mode > 3) return -1;
    if (!screen_filter_build(mode)) return -1;
    s_filter.enabled = 1;
    return 1;
}

int screen_filter_init_from_env() {
    // Read afresh each time: a host may change the variable between runs.
    ScreenFilterMode mode = SCREEN_FILTER_RAW;
    if (!screen_filter_parse(host_env_screen(), &mode) || mode == SCREEN_FILTER_RAW) return 0;
    s_filter.enabled = 0;
    if (!screen_filter_build(mode)) return 0;
    s_filter.enabled = 1;
    return 1;
}

int screen_filter_enabled() { return s_filter.enabled; }

uint32_t screen_filter_table_entry(uint32_t index) {
    return s_filter.table && index < SCREEN_FILTER_TABLE_SIZE ? s_filter.table[index] : 0;
}

void screen_filter_apply(const uint32_t* src, uint32_t* dst, size_t count) {
    if (!src || !dst || count == 0) return;
    const uint32_t* table = s_filter.table;
    if (!s_filter.enabled || !table) {
        if (src != dst) memmove(dst, src, count * sizeof(uint32_t));
        return;
    }
    // The top five bits of red, green and blue, moved straight to their
    // index positions: red 19-23 to 0-4, green 11-15 to 5-9, blue 3-7 to 10-14.
    auto index = [](uint32_t p) { return ((p >> 19) & 0x1Fu) | ((p >> 6) & 0x3E0u) | ((p << 7) & 0x7C00u); };
    // Handles four pixels at a time and leaves up to three for the last loop. Each group is loaded
    // before its first store, so converting in place works. As an index example, 0xFFFF8040 has
    // red 31, green 16 and blue 8, which gives 31 + 512 + 8192 = 8735.
    size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const uint32_t p0 = src[i], p1 = src[i + 1], p2 = src[i + 2], p3 = src[i + 3];
        const uint32_t t0 = table[index(p0)], t1 = table[index(p1)], t2 = table[index(p2)], t3 = table[index(p3)];
        // Table entries have a zero top byte, so OR-ing in the source's top byte keeps it exactly.
        dst[i] = (p0 & 0xFF000000u) | t0;
        dst[i + 1] = (p1 & 0xFF000000u) | t1;
        dst[i + 2] = (p2 & 0xFF000000u) | t2;
        dst[i + 3] = (p3 & 0xFF000000u) | t3;
    }
    for (; i < count; ++i) dst[i] = (src[i] & 0xFF000000u) | table[index(src[i])];
}
