// The firmware-free DSP-1's arithmetic, against values worked out by hand
// from the fixed-point steps (each case shows its steps).
#include <gtest/gtest.h>

#include "coproc/dsp1.h"

namespace {

struct Cmd {
    const char* what;
    uint8_t command;
    std::vector<int16_t> in;
    std::vector<int16_t> out;
};

std::vector<int16_t> eval(uint8_t command, const std::vector<int16_t>& in) {
    int16_t out[4] = {};
    uint8_t n = 0;
    EXPECT_TRUE(dsp1_hle_evaluate(command, in.data(), uint8_t(in.size()), out, 4, &n));
    return std::vector<int16_t>(out, out + n);
}

TEST(Dsp1Model, SineAndCosine) {
    // sin(45 deg) * 32768 = 23170.47: the table value at $2000, no fraction.
    EXPECT_EQ(dsp1_sin(0x2000), 23170);
    EXPECT_EQ(dsp1_sin(int16_t(0x8000)), 0);
    EXPECT_EQ(dsp1_cos(int16_t(0x8000)), -32768);
    EXPECT_EQ(dsp1_sin(0x4000), 32767);
    EXPECT_EQ(dsp1_sin(-0x2000), -23170);
    EXPECT_EQ(dsp1_cos(0), 32767);
    // cos(135 deg): the raw value at $6000, 23170.47, is not the 32767 limit.
    EXPECT_EQ(dsp1_cos(0x2000), 23170);
}

TEST(Dsp1Model, Inverse) {
    const struct { int16_t c, e, rc, re; } k[] = {
        {0, 5, 32767, 47},
        {0x4000, 0, 32767, 1},
        {-0x4000, 0, -16384, 2},
        {-32768, 3, -16384, -2},
        // 32767: N = 8128 + $20002000, D = 16256 + $4000, N/D = 16448; the two
        // refinements give 16384 and 16384 again: 1/0.99997 = 0.5 * 2^1.
        {32767, 0, 16384, 1},
    };
    for (const auto& c : k) {
        int16_t rc = 0, re = 0;
        dsp1_inverse(c.c, c.e, &rc, &re);
        EXPECT_EQ(rc, c.rc) << c.c;
        EXPECT_EQ(re, c.re) << c.c;
    }
}

TEST(Dsp1Model, PlainCommands) {
    const Cmd k[] = {
        {"multiply", 0x00, {0x4000, 0x2000}, {0x1000}},
        {"multiply, low bit", 0x20, {0, 0}, {1}},
        {"inverse", 0x10, {0x4000, 0}, {32767, 1}},
        // sin = cos = 23170 at $2000; 16384 * 23170 >> 15 = 11585.
        {"triangle", 0x04, {0x2000, 0x4000}, {11585, 11585}},
        {"radius", 0x08, {1, 2, 3}, {28, 0}},
        {"radius, high word", 0x08, {0x4000, 0, 0}, {0, 0x2000}},
        // (65536 - 16384) >> 15 = 1.
        {"range", 0x18, {0x100, 0, 0, 0x80}, {1}},
        // Angle 0: sin 0, cos 32767; 100 * 32767 >> 15 = 99, 200 -> 199.
        {"rotate", 0x0C, {0, 100, 200}, {99, 199}},
        // r = 2^28: i = 1 (odd) gives C = 16384 >> 1 = 8192, pos 16; nodes
        // isqrt(16 * $3FFF0005 >> 6) = 16383 and 16887; fraction 0.
        {"distance", 0x28, {0x4000, 0, 0}, {16383}},
        {"distance of zero", 0x28, {0, 0, 0}, {0}},
    };
    for (const Cmd& c : k) EXPECT_EQ(eval(c.command, c.in), c.out) << c.what;
}

TEST(Dsp1Model, ProjectionBlock) {
    Dsp1Projection p{};
    int16_t out[4] = {};
    uint8_t n = 0;
    // Fx Fy Fz = 0, 0, 256; Lfe 256; Les 512; Aas = Azs = 0.
    // sin 0, cos 32767; N = (0, 0, 32766). CZ = 256 + 255 = 511, G = (0, 0, 0).
    // Les 512 normalises to 16384 e-5, CZ to 32704 e-6. 1/cos = (16384, 1):
    // P = 16352 -> 32704 s1, T = 32704 >> 6 = 511, Z = 0. VOffset = 511.
    // 1/sin 0 = (32767, 47): Q = 32703, Vva = Truncate(-32703, 41) = -32767.
    const int16_t param[7] = {0, 0, 256, 256, 512, 0, 0};
    ASSERT_TRUE(dsp1_hle_command(&p, 0x02, param, 7, out, 4, &n));
    EXPECT_EQ(n, 4);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], -32767);
    EXPECT_EQ(out[2], 0);
    EXPECT_EQ(out[3], 0);
    EXPECT_EQ(p.valid, 1);
    EXPECT_EQ(p.voffset, 511);
    EXPECT_EQ(p.vplane_c, 32704);
    EXPECT_EQ(p.vplane_e, -6);
    EXPECT_EQ(p.c_les, 16384);
    EXPECT_EQ(p.e_les, -5);
    EXPECT_EQ(p.sec_c, 16384);
    EXPECT_EQ(p.sec_e, 1);

    // Project (0, 256, 0): differences 0, 256, 0 -> counts 29, 20, 29,
    // refE 20; P = (0, 8191, 0). C12 = 0, aux = 512 -> C10 16384, nE2 5;
    // 1/C10 = (32767, 1), C2 = 16383. h = 0 -> H 0. v = 32766 * 8191 >> 15
    // = 8190, p = 4094 -> 32752 s3, E = -5 - 4 + 5 - 3 = -7: V = 255.
    // M: 16383 -> 32766 s1, E = 1 - 5 + 5 - 7 - 1 = -7: M = 255.
    const int16_t proj[3] = {0, 256, 0};
    ASSERT_TRUE(dsp1_hle_command(&p, 0x06, proj, 3, out, 4, &n));
    EXPECT_EQ(n, 3);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 255);
    EXPECT_EQ(out[2], 255);

    // Raster line 0: 1/(511, 7) -> m 32704 e1, (16416, 0); E = -6, E1 = -5.
    // C1 = 16383 -> 32766 s1, T = 255: An = 254, Cn = 0. C2 = 8191 ->
    // 32764 s2, T2 = 255: Bn = 0, Dn = 254.
    const int16_t line[1] = {0};
    ASSERT_TRUE(dsp1_hle_command(&p, 0x0A, line, 1, out, 4, &n));
    EXPECT_EQ(n, 4);
    EXPECT_EQ(out[0], 254);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[2], 0);
    EXPECT_EQ(out[3], 254);
}

TEST(Dsp1Model, Refusals) {
    Dsp1Projection p{};
    int16_t out[4];
    uint8_t n;
    const int16_t steep[7] = {0, 0, 256, 256, 512, 0, 0x3801};
    EXPECT_FALSE(dsp1_hle_command(&p, 0x02, steep, 7, out, 4, &n));
    EXPECT_EQ(p.valid, 0);
    const int16_t xyz[3] = {1, 2, 3};
    EXPECT_FALSE(dsp1_hle_command(&p, 0x06, xyz, 3, out, 4, &n)) << "no valid projection";
    EXPECT_FALSE(dsp1_hle_command(&p, 0x0A, xyz, 1, out, 4, &n));
    EXPECT_FALSE(dsp1_hle_evaluate(0x02, steep, 7, out, 4, &n)) << "needs a projection block";
    EXPECT_FALSE(dsp1_hle_evaluate(0x01, xyz, 3, out, 4, &n)) << "not a command";
    // 3 * 2^30 wraps negative: bit 29 of r ^ (r >> 31) is set, C = r >> 15
    // = $18000 cut to -32768, pos -64: outside the table.
    const int16_t far[3] = {-32768, -32768, -32768};
    EXPECT_FALSE(dsp1_hle_evaluate(0x28, far, 3, out, 4, &n));
    uint8_t np = 9, nr = 9;
    EXPECT_TRUE(dsp1_hle_command_shape(0x80, &np, &nr));
    EXPECT_EQ(np, 0);
    EXPECT_EQ(nr, 0);
    EXPECT_FALSE(dsp1_hle_command_shape(0x81, nullptr, nullptr));
}

}  // namespace
