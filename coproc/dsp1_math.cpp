// The firmware-free model's arithmetic: the fixed-point primitives and the
// twelve commands. Every intermediate is cut to 16 bits exactly where the
// chip's firmware cuts it, so results match it bit for bit.
#include <cmath>
#include <cstring>

#include "coproc/dsp1_internal.h"

namespace {

// Keeps the low 16 bits and reads them as signed, so an overflowing sum wraps instead of
// saturating: 40000 becomes -25536.
inline int16_t i16(int32_t v) { return int16_t(uint16_t(uint32_t(v))); }
// The shift rounds toward minus infinity, so mul15(-1, 1) is -1. Two full negatives give 2^30 >>
// 15 = 32768, which the caller's i16 then wraps to -32768.
inline int32_t mul15(int32_t a, int32_t b) { return (a * b) >> 15; }

// Turns the low byte of an angle into radians scaled by 32768. One angle step is pi/32768, so this
// multiplies by pi: 255 gives 801.
inline int32_t mul_table(int32_t n) { return (n * 102944) >> 15; }

// The cast to int16_t wraps the angle by a full turn, so callers may add 0x4000 for a cosine
// without a range check. The result is cut toward zero, and a sine of 1 becomes 32767.
int32_t sin_raw(int32_t h) {
    const double s = std::sin(double(int16_t(uint16_t(h))) * 9.587379924285257e-05) * 32768.0;
    if (s >= 32767.0) return 32767;
    if (s <= -32768.0) return -32768;
    return int32_t(s);
}

struct Norm {
    int16_t c;
    int16_t s;  // the shift; the exponent contribution is -s
};

// Shifts v left until its highest significant bit sits in bit 14, so v equals c * 2^-s. For 1 this
// gives c = 0x4000 and s = 14. 0 and -1 have no significant bit and take s = 15, giving c = 0 and
// c = -32768.
Norm normalize(int16_t v) {
    // Inverts negative values, so the search finds the first bit that differs from the sign.
    const uint16_t w = uint16_t(v ^ (v >> 15)) & 0x7FFF;
    int s = 15;
    if (w) {
        int top = 14;
        while (!(w & (1u << top))) --top;
        s = 14 - top;
    }
    return {i16(int32_t(uint32_t(uint16_t(v)) << s)), int16_t(s)};
}

// Turns mantissa and exponent back into a plain integer: c = 16384 with e = -14 gives 1. A
// positive exponent saturates to plus or minus 32767 whatever c's size, so callers should pass a
// normalized c.
int16_t truncate(int16_t c, int32_t e) {
    if (e > 0) return c > 0 ? 32767 : c < 0 ? -32767 : 0;
    if (e == 0) return c;
    if (e >= -15) return int16_t(c >> -e);
    return 0;
}

struct Norm32 {
    int16_t c;
    int n;
    bool found;
};

// Same idea for a 32-bit value: d is about c * 2^(15 - n), so d = 1 gives c = 16384 and n = 29.
// The search starts at bit 28, so a caller whose value can reach bit 29 must handle that case
// first, as cmd_project does.
Norm32 normalize32(int32_t d) {
    const uint32_t w = uint32_t(d ^ (d >> 31));
    for (int i = 1; i <= 29; ++i) {
        if (w & (1u << (29 - i))) {
            int32_t c = int32_t(uint32_t(d) << i) >> 15;
            // Only a shift of 4 takes this correction, which lowers c by bits 11 to 14 of d, a
            // value from 0 to 15.
            if (i == 4) c -= (d & 0x7FFF) >> 11;
            return {i16(c), i, true};
        }
    }
    // Reached for 0 and -1, which give c = 0 and c = -32768. `found` tells the caller to use a
    // fixed exponent.
    return {i16((d & 3) << 15), 30, false};
}

int16_t shift_r(int16_t c, int k) {
    // A zero shift still costs a multiplication by 32767/32768, which takes one off a positive
    // value: 100 becomes 99, while -100 stays -100.
    if (k < 1) return i16(mul15(c, 32767));
    if (k <= 15) return int16_t(c >> k);
    return 0;
}

bool cmd_parameter(Dsp1Projection* p, const int16_t* in, int16_t* out) {
    // Cleared before the range check, so a rejected angle also disables Project and Raster until a
    // later Parameter succeeds.
    p->valid = 0;
    const int16_t fx = in[0], fy = in[1], fz = in[2], lfe = in[3], les = in[4], aas = in[5], azs = in[6];
    // 0x3800 is 78.75 degrees on a scale where 0x8000 is half a turn. The limit keeps the cosine,
    // which is inverted below, well away from zero.
    if (azs < -0x3800 || azs > 0x3800) return false;
    p->sin_aas = dsp1_sin(aas);
    p->cos_aas = dsp1_cos(aas);
    p->sin_azs = dsp1_sin(azs);
    p->cos_azs = dsp1_cos(azs);
    // (nx, ny, nz) is the viewing axis as a unit vector, with 32768 standing for 1.
    p->nx = i16(mul15(p->sin_azs, -p->sin_aas));
    p->ny = i16(mul15(p->sin_azs, p->cos_aas));
    p->nz = i16(mul15(p->cos_azs, 32767));
    // Steps lfe along the axis from the given point; gx, gy and gz then step les back from there.
    // cmd_project measures its points from g.
    int16_t cx = i16(fx + mul15(lfe, p->nx));
    int16_t cy = i16(fy + mul15(lfe, p->ny));
    const int16_t cz = i16(fz + mul15(lfe, p->nz));
    p->gx = i16(cx - mul15(les, p->nx));
    p->gy = i16(cy - mul15(les, p->ny));
    p->gz = i16(cz - mul15(les, p->nz));
    p->g_les = les;
    Norm nl = normalize(les);
    p->c_les = nl.c;
    // Stored negated, so that value = c * 2^e, the form dsp1_inverse and truncate work with.
    p->e_les = int16_t(-nl.s);
    Norm nz = normalize(cz);
    p->vplane_c = nz.c;
    p->vplane_e = int16_t(-nz.s);
    int16_t sc, se;
    // Computes cz / cos(azs), then times sin(azs). Moving cx and cy by that amount along the
    // heading gives the point where the axis through c meets height 0.
    dsp1_inverse(p->cos_azs, 0, &sc, &se);
    const int16_t pp = i16(mul15(sc, p->vplane_c));
    Norm np = normalize(pp);
    const int16_t t = truncate(np.c, se + p->vplane_e - np.s);
    const int16_t z = i16(mul15(t, p->sin_azs));
    cx = i16(cx + mul15(p->sin_aas, z));
    cy = i16(cy - mul15(p->cos_aas, z));
    p->voffset = i16(mul15(les, p->cos_azs));
    int16_t cc, ce;
    // vva = -voffset / sin(azs), the row at which cmd_raster's divisor reaches zero. With azs = 0
    // the inverse returns exponent 47, so a positive voffset saturates to -32767 instead of
    // dividing by zero.
    dsp1_inverse(p->sin_azs, 0, &cc, &ce);
    Norm n1 = normalize(p->voffset);
    const int16_t q = i16(mul15(n1.c, cc));
    Norm n2 = normalize(q);
    const int16_t vva = truncate(i16(-n2.c), ce - n1.s - n2.s);
    out[0] = 0;
    out[1] = vva;
    out[2] = cx;
    out[3] = cy;
    // Kept for cmd_raster, which needs 1 / cos(azs) on each row.
    dsp1_inverse(p->cos_azs, 0, &p->sec_c, &p->sec_e);
    p->valid = 1;
    return true;
}

bool cmd_project(const Dsp1Projection* p, const int16_t* in, int16_t* out) {
    if (!p->valid) return false;
    // Subtracts in 32 bits because the difference of two 16-bit coordinates can need 17.
    const Norm32 nx = normalize32(int32_t(in[0]) - p->gx);
    const Norm32 ny = normalize32(int32_t(in[1]) - p->gy);
    const Norm32 nz = normalize32(int32_t(in[2]) - p->gz);
    const int cnt_x = nx.n - 1, cnt_y = ny.n - 1, cnt_z = nz.n - 1;
    // The smallest shift belongs to the largest difference. All three are brought to that scale,
    // after halving for headroom, so they can be summed directly.
    int ref = cnt_x < cnt_y ? cnt_x : cnt_y;
    if (cnt_z < ref) ref = cnt_z;
    const int16_t px = shift_r(int16_t(nx.c >> 1), cnt_x - ref);
    const int16_t py = shift_r(int16_t(ny.c >> 1), cnt_y - ref);
    const int16_t pz = shift_r(int16_t(nz.c >> 1), cnt_z - ref);
    const int16_t c12 = i16(-(mul15(p->nx, px) + mul15(p->ny, py) + mul15(p->nz, pz)));
    // Undoes the shared scaling. With a largest difference of 1000, ref is 19 and sh is -3. The
    // left shift is written as a multiplication because c12 may be negative.
    const int sh = 16 - ref;
    const int64_t aux4 = sh >= 0 ? int64_t(c12) * (int64_t(1) << sh) : int64_t(c12) >> -sh;
    // aux becomes the distance from g along the axis: les plus the projected offset. An offset of
    // exactly -1 is skipped, since halving it would still leave -1.
    int64_t aux = int64_t(uint16_t(p->g_les));
    if (aux4 != -1) aux += aux4 >> 1;
    int16_t c10;
    int ne2;
    const int32_t aux32 = int32_t(uint32_t(uint64_t(aux)));
    // normalize32 starts at bit 28, so a value reaching bit 29 is scaled here with the exponent a
    // shift of 0 would give.
    if (aux4 != -1 && (uint32_t(aux32 ^ (aux32 >> 31)) & (1u << 29))) {
        c10 = i16(aux32 >> 15);
        ne2 = -15;
    } else {
        const Norm32 na = normalize32(aux32);
        c10 = na.c;
        ne2 = na.found ? na.n - 15 : 15;
    }
    int16_t c4, e4;
    dsp1_inverse(c10, 0, &c4, &e4);
    // c2 is the mantissa of les / distance, the perspective scale applied to both screen
    // coordinates.
    const int16_t c2 = i16(mul15(c4, p->c_les));
    const int e_base = p->e_les + (16 - ref) + ne2;
    // The horizontal coordinate is the offset turned by aas. Factors of 32767 are not no-ops: they
    // take one off positive values, and removing them changes low bits.
    const int16_t h = i16(mul15(i16(mul15(p->cos_aas, 32767)), px) + mul15(i16(mul15(p->sin_aas, 32767)), py));
    Norm nh = normalize(i16(mul15(h, c2)));
    out[0] = truncate(nh.c, e_base - nh.s);
    const int16_t t1 = i16(mul15(i16(mul15(i16(-p->sin_aas), p->cos_azs)), px));
    const int16_t t2 = i16(mul15(i16(mul15(p->cos_azs, p->cos_aas)), py));
    const int16_t t3 = i16(mul15(i16(mul15(i16(-p->sin_azs), 32767)), pz));
    const int16_t v = i16(t1 + t2 + t3);
    Norm nv = normalize(i16(mul15(v, c2)));
    out[1] = truncate(nv.c, e_base - nv.s);
    Norm nm = normalize(c2);
    // The -7 expresses the scale in units of 1/256, so a ratio near 1 gives about 256.
    out[2] = truncate(nm.c, e4 + p->e_les + ne2 - 7 - nm.s);
    return true;
}

bool cmd_raster(const Dsp1Projection* p, const int16_t* in, int16_t* out) {
    if (!p->valid) return false;
    int16_t c, e;
    // Passing exponent 7 divides the reciprocal by 128, which puts the four matrix entries in
    // units of 1/256. The divisor depends on the row in in[0], so each row needs its own call.
    dsp1_inverse(i16(mul15(in[0], p->sin_azs) + p->voffset), 7, &c, &e);
    const int32_t ee = e + p->vplane_e;
    // t2 carries the extra factor 1 / cos(azs) that t lacks; it scales out[1] and out[3].
    const int32_t e1 = ee + p->sec_e;
    const int16_t c1 = i16(mul15(c, p->vplane_c));
    Norm n1 = normalize(c1);
    const int16_t t = truncate(n1.c, ee - n1.s);
    const int16_t c2 = i16(mul15(p->sec_c, c1));
    Norm n2 = normalize(c2);
    const int16_t t2 = truncate(n2.c, e1 - n2.s);
    out[0] = i16(mul15(p->cos_aas, t));
    out[1] = i16(mul15(i16(-p->sin_aas), t2));
    out[2] = i16(mul15(p->sin_aas, t));
    out[3] = i16(mul15(p->cos_aas, t2));
    return true;
}

uint64_t isqrt64(uint64_t v) {
    // The floating-point root is only a first guess; the two loops settle it on the exact floor.
    uint64_t r = uint64_t(std::sqrt(double(v)));
    while (r * r > v) --r;
    while ((r + 1) * (r + 1) <= v) ++r;
    return r;
}

bool cmd_distance(const int16_t* in, int16_t* out) {
    // The sum of three squares wraps in 32 bits as the chip's does.
    const int32_t r = int32_t(uint32_t(int32_t(in[0]) * in[0]) + uint32_t(int32_t(in[1]) * in[1]) +
                              uint32_t(int32_t(in[2]) * in[2]));
    if (r == 0) {
        out[0] = 0;
        return true;
    }
    const uint32_t w = uint32_t(r ^ (r >> 31));
    int16_t c;
    int n;
    // w has the sign folded away. Three inputs of -32768 wrap to a negative sum, whose negative c
    // fails the range check on pos below.
    if (w & (1u << 29)) {
        c = i16(int32_t(uint32_t(r) >> 15));
        n = 0;
    } else {
        int i = 1;
        while (i <= 29 && !(w & (1u << (29 - i)))) ++i;
        if (i > 29) return false;
        c = i16(int32_t((uint32_t(r) << i) >> 15));
        n = i;
        if (i == 4) c = i16(c - ((r & 0x7FFF) >> 11));
        else if (i & 1) c = int16_t(c >> 1);
    }
    const int pos = c >> 9;
    if (pos < 16 || pos > 63) return false;
    const int64_t node1 = int64_t(isqrt64((uint64_t(pos) * 0x3FFF0005ull) >> 6));
    const int64_t node2 = int64_t(isqrt64((uint64_t(pos + 1) * 0x3FFF0005ull) >> 6));
    const int64_t dd = node2 - node1;
    // Interpolates between two square-root nodes with the low nine bits of c. Input (0, 0, 256)
    // gives r = 65536, n = 13, c = 8192, pos = 16 and node 16383; shifted by 6 the result is 255.
    const int64_t res = ((((c & 0x1FF) * dd) >> 9) + node1 - ((pos & 1) ? dd : 0)) >> (n >> 1);
    out[0] = i16(int32_t(res));
    return true;
}

}  // namespace

// Uses sin(hi + lo) = sin(hi) + lo * cos(hi), with the cosine read a quarter turn on. For 0x2010
// that is 23170 + 35 = 23205.
int16_t dsp1_sin(int16_t a) {
    if (a == -32768) return 0;
    const bool neg = a < 0;
    const int32_t v = neg ? -a : a;
    const int32_t hi = v & 0xFF00, lo = v & 0xFF;
    int32_t r = sin_raw(hi) + ((mul_table(lo) * sin_raw(hi + 0x4000)) >> 15);
    if (r > 32767) r = 32767;
    return i16(neg ? -r : r);
}

int16_t dsp1_cos(int16_t a) {
    if (a == -32768) return -32768;
    const int32_t v = a < 0 ? -a : a;
    const int32_t hi = v & 0xFF00, lo = v & 0xFF;
    const int32_t t = (mul_table(lo) * sin_raw(hi)) >> 15;
    const int32_t c = sin_raw(hi + 0x4000);
    if (c == 32767) return i16(32767 - t);
    int32_t r = c - t;
    // Catches overshoot near half a turn: 32767 gives -32758 - 19 = -32777, which becomes -32767.
    if (r < -32768) r = -32767;
    return i16(r);
}

// Returns the reciprocal of c * 2^e, with c read as a fraction of 32768. Zero gives 32767 with
// exponent 47 whatever e is, so truncate saturates later. Either output pointer may be null.
void dsp1_inverse(int16_t c, int16_t e, int16_t* oc, int16_t* oe) {
    int16_t rc, re;
    if (c == 0) {
        rc = 32767;
        re = 47;
    } else if (c == -32768) {
        rc = -16384;
        re = i16(1 - e);
    } else {
        const int sign = c < 0 ? -1 : 1;
        int32_t m = c < 0 ? -c : c;
        int32_t ee = e;
        while (m < 0x4000) {
            m <<= 1;
            --ee;
        }
        // 0.5 has the reciprocal 2. The positive mantissa cannot hold 1.0, so it uses 32767; the
        // negative one is exact as -16384 with one more exponent step.
        if (m == 0x4000) {
            rc = sign > 0 ? 32767 : -16384;
            re = i16(sign > 0 ? 1 - ee : 2 - ee);
        } else {
            // The seed depends only on m in steps of 128; the two Newton steps then refine it with
            // the full m. For m = 24576 (0.75) the seed is 21845 and the result 21846, with
            // exponent 1: about 1.3334.
            const uint32_t num = ((uint32_t(m >> 1) - 0x2000) & ~63u) + 0x20002000u;
            const uint32_t den = ((uint32_t(m) - 0x4000) & ~127u) + 0x4000u;
            uint32_t g = num / den;
            int32_t i = int32_t(g > 32767 ? 32767 : g);
            for (int step = 0; step < 2; ++step) i = i16(2 * (i + ((((m * i) >> 15) * -i) >> 15)));
            rc = i16(sign * i);
            re = i16(1 - ee);
        }
    }
    if (oc) *oc = rc;
    if (oe) *oe = re;
}

// Zeroing also clears `valid`, so Project and Raster fail until Parameter runs.
void dsp1_hle_clear_projection(Dsp1Projection* p) {
    if (p) std::memset(p, 0, sizeof *p);
}

bool dsp1_hle_command_shape(uint8_t command, uint8_t* params, uint8_t* results) {
    uint8_t np, nr;
    switch (command) {
    case 0x00: case 0x20: np = 2, nr = 1; break;
    case 0x10: np = 2, nr = 2; break;
    case 0x04: np = 2, nr = 2; break;
    case 0x08: np = 3, nr = 2; break;
    case 0x18: np = 4, nr = 1; break;
    case 0x28: np = 3, nr = 1; break;
    case 0x0C: np = 3, nr = 2; break;
    case 0x02: np = 7, nr = 4; break;
    case 0x06: np = 3, nr = 3; break;
    case 0x0A: np = 1, nr = 4; break;
    case 0x80: np = 0, nr = 0; break;
    default: return false;
    }
    if (params) *params = np;
    if (results) *results = nr;
    return true;
}

// Checks the shape and buffers before computing, and writes results only on success. Working in
// `out` lets `results` overlap `in`. A failed Parameter still changes proj, because it clears
// `valid`.
bool dsp1_hle_command(Dsp1Projection* proj, uint8_t command, const int16_t* in, uint8_t param_count,
                      int16_t* results, uint8_t capacity, uint8_t* result_count) {
    uint8_t np = 0, nr = 0;
    if (!dsp1_hle_command_shape(command, &np, &nr) || param_count < np || (nr && (!results || capacity < nr)) ||
        (np && !in))
        return false;
    int16_t out[4] = {};
    bool ok = true;
    switch (command) {
    case 0x00:
    case 0x20: {
        int16_t v = i16(mul15(in[0], in[1]));
        // Command 0x20 differs from 0x00 only by forcing the low bit: 16384 * 16384 gives 8192 or
        // 8193.
        if (command == 0x20) v = int16_t(v | 1);
        out[0] = v;
        break;
    }
    case 0x10: dsp1_inverse(in[0], in[1], &out[0], &out[1]); break;
    case 0x04: {
        const int16_t s = dsp1_sin(in[0]), c = dsp1_cos(in[0]);
        out[0] = i16(mul15(in[1], s));
        out[1] = i16(mul15(in[1], c));
        break;
    }
    case 0x08: {
        const uint32_t sum = uint32_t(int32_t(in[0]) * in[0]) + uint32_t(int32_t(in[1]) * in[1]) +
                             uint32_t(int32_t(in[2]) * in[2]);
        // The doubled sum goes out low word first: (3, 4, 0) gives 50, then 0.
        const uint32_t v = sum << 1;
        out[0] = int16_t(uint16_t(v));
        out[1] = int16_t(uint16_t(v >> 16));
        break;
    }
    case 0x18: {
        // Needs 64 bits, since three squares of 2^30 already exceed a signed 32-bit sum.
        const int64_t s = int64_t(in[0]) * in[0] + int64_t(in[1]) * in[1] + int64_t(in[2]) * in[2] - int64_t(in[3]) * in[3];
        out[0] = int16_t(uint16_t(uint64_t(s >> 15)));
        break;
    }
    case 0x28: ok = cmd_distance(in, out); break;
    case 0x0C: {
        const int16_t s = dsp1_sin(in[0]), c = dsp1_cos(in[0]);
        out[0] = i16(mul15(in[2], s) + mul15(in[1], c));
        out[1] = i16(mul15(in[2], c) - mul15(in[1], s));
        break;
    }
    case 0x02: ok = proj && cmd_parameter(proj, in, out); break;
    case 0x06: ok = proj && cmd_project(proj, in, out); break;
    case 0x0A: ok = proj && cmd_raster(proj, in, out); break;
    default: break;
    }
    if (!ok) return false;
    for (uint8_t i = 0; i < nr; ++i) results[i] = out[i];
    if (result_count) *result_count = nr;
    return true;
}

// Passes no projection, so commands 0x02, 0x06 and 0x0A always fail here.
bool dsp1_hle_evaluate(uint8_t command, const int16_t* params, uint8_t param_count, int16_t* results,
                       uint8_t capacity, uint8_t* result_count) {
    return dsp1_hle_command(nullptr, command, params, param_count, results, capacity, result_count);
}
