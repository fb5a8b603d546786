// The screen colour filter: table values worked out from the display
// model, the pixel mapping, mode setting and the environment variable.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "host/screen_filter.h"

namespace {

struct ModeCase {
    int32_t mode;
    double gamma, gain, lift, red_x, green_x;
    int black, white;  // the grey each channel byte takes
};
const ModeCase k_modes[] = {
    {SCREEN_FILTER_CRT, 2.4, 0.92, 0.004, 0.63, 0.31, 13, 246},
    {SCREEN_FILTER_COMPOSITE, 2.5, 0.9, 0.012, 0.63, 0.31, 29, 244},
    {SCREEN_FILTER_TRINITRON, 2.35, 0.95, 0.002, 0.625, 0.28, 7, 249},
};

double srgb(double v) {
    if (v >= 1) return 1;
    return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
}
int to_byte(double linear, double lift) {
    const double v = std::fmin(std::fmax(linear, 0.0), 1.0) * (1 - lift) + lift;
    return int(srgb(v) * 255 + 0.5);
}
int channel(uint32_t entry, int shift) { return int(entry >> shift) & 0xFF; }

TEST(ScreenFilterColour, Rec709MatrixIsTheKnownSrgbOne) {
    double m[9];
    rgb_to_xyz_matrix(m, 0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.329);
    // The widely published sRGB (D65) RGB-to-XYZ matrix.
    const double known[9] = {0.4124, 0.3576, 0.1805, 0.2126, 0.7152, 0.0722, 0.0193, 0.1192, 0.9505};
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(m[i], known[i], 6e-4) << i;
    // White (1, 1, 1) lands on the white point at Y = 1.
    EXPECT_NEAR(m[3] + m[4] + m[5], 1.0, 1e-12);

    double inv[9];
    mat3_inverse(inv, m);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const double p = inv[i * 3] * m[j] + inv[i * 3 + 1] * m[3 + j] + inv[i * 3 + 2] * m[6 + j];
            EXPECT_NEAR(p, i == j ? 1.0 : 0.0, 1e-12);
        }
}

TEST(ScreenFilterColour, BlackAndWhitePerMode) {
    for (const ModeCase& c : k_modes) {
        SCOPED_TRACE(screen_filter_name(c.mode));
        ASSERT_EQ(screen_filter_set(c.mode), 1);
        // Black: every linear channel is 0, so only the lift shows.
        const int black = to_byte(0.0, c.lift);
        EXPECT_EQ(black, c.black);
        // White: each channel is the gain, carried from the mode's primaries
        // to Rec. 709 ones; same white point, so the grey stays a grey.
        double s[9], d[9], di[9];
        rgb_to_xyz_matrix(s, c.red_x, 0.34, c.green_x, 0.595, 0.155, 0.07, 0.3127, 0.329);
        rgb_to_xyz_matrix(d, 0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.329);
        mat3_inverse(di, d);
        const double g = std::fmin(std::pow(1.0, c.gamma) * c.gain, 1.0);
        for (int row = 0; row < 3; ++row) {
            double v = 0;
            for (int k = 0; k < 3; ++k) v += di[row * 3 + k] * (s[k * 3] + s[k * 3 + 1] + s[k * 3 + 2]) * g;
            EXPECT_EQ(to_byte(v, c.lift), c.white) << "row " << row;
        }
        const uint32_t e0 = screen_filter_table_entry(0), e1 = screen_filter_table_entry(32767);
        for (int shift : {16, 8, 0}) {
            EXPECT_EQ(channel(e0, shift), c.black);
            EXPECT_EQ(channel(e1, shift), c.white);
        }
        EXPECT_EQ(e0 >> 24, 0u);
        // A pure red input changes red most: the channel order is not swapped.
        const uint32_t red = screen_filter_table_entry(31);
        EXPECT_GT(channel(red, 16), channel(red, 8));
        EXPECT_GT(channel(red, 16), channel(red, 0));
        const uint32_t blue = screen_filter_table_entry(31u << 10);
        EXPECT_GT(channel(blue, 0), channel(blue, 16));
    }
    screen_filter_set(SCREEN_FILTER_RAW);
}

TEST(ScreenFilterApply, UsesTheTopFiveBitsAndKeepsTheTopByte) {
    ASSERT_EQ(screen_filter_set(SCREEN_FILTER_COMPOSITE), 1);
    // Differ only in the low three bits of each channel.
    const uint32_t src[4] = {0x12A0C8F0u, 0x34A7CFF7u, 0x00000000u, 0xFFFFFFFFu};
    uint32_t dst[4];
    screen_filter_apply(src, dst, 4);
    EXPECT_EQ(dst[0] & 0xFFFFFF, dst[1] & 0xFFFFFF);
    EXPECT_EQ(dst[0] >> 24, 0x12u);
    EXPECT_EQ(dst[1] >> 24, 0x34u);
    // Index: red's top five bits low, blue's high.
    const uint32_t index0 = (0xA0 >> 3) | (0xC8 >> 3) << 5 | (0xF0 >> 3) << 10;
    EXPECT_EQ(dst[0] & 0xFFFFFF, screen_filter_table_entry(index0));
    EXPECT_EQ(dst[2], screen_filter_table_entry(0));
    EXPECT_EQ(dst[3], 0xFF000000u | screen_filter_table_entry(32767));
    // In place gives the same as copying.
    uint32_t same[4] = {src[0], src[1], src[2], src[3]};
    screen_filter_apply(same, same, 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(same[i], dst[i]);
    screen_filter_set(SCREEN_FILTER_RAW);
}

TEST(ScreenFilterApply, OffCopiesOrLeavesInPlace) {
    ASSERT_EQ(screen_filter_set(SCREEN_FILTER_CRT), 1);
    EXPECT_EQ(screen_filter_set(SCREEN_FILTER_RAW), 0);
    EXPECT_EQ(screen_filter_enabled(), 0);
    uint32_t buf[3] = {0x01020304u, 0xDEADBEEFu, 0x00FFFFFFu};
    screen_filter_apply(buf, buf, 3);
    EXPECT_EQ(buf[0], 0x01020304u);
    EXPECT_EQ(buf[1], 0xDEADBEEFu);
    EXPECT_EQ(buf[2], 0x00FFFFFFu);
    uint32_t out[3] = {};
    screen_filter_apply(buf, out, 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(out[i], buf[i]);
}

TEST(ScreenFilterMode, ParseNameAndSet) {
    struct ParseCase {
        const char* text;
        int ok;
        ScreenFilterMode mode;
    };
    const ParseCase k_parse[] = {
        {"raw", 1, SCREEN_FILTER_RAW},       {"crt", 1, SCREEN_FILTER_CRT},
        {"composite", 1, SCREEN_FILTER_COMPOSITE}, {"trinitron", 1, SCREEN_FILTER_TRINITRON},
        {"CRT", 0, SCREEN_FILTER_TRINITRON},  // case-sensitive: the mode is left alone
        {"crt ", 0, SCREEN_FILTER_TRINITRON}, {"", 0, SCREEN_FILTER_TRINITRON},
    };
    for (const ParseCase& c : k_parse) {
        ScreenFilterMode m = SCREEN_FILTER_TRINITRON;
        EXPECT_EQ(screen_filter_parse(c.text, &m), c.ok) << c.text;
        EXPECT_EQ(m, c.mode) << c.text;
    }
    ScreenFilterMode m = SCREEN_FILTER_CRT;
    EXPECT_EQ(screen_filter_parse(nullptr, &m), 0);
    EXPECT_EQ(screen_filter_parse("crt", nullptr), 0);

    struct NameCase {
        int32_t mode;
        const char* name;
    };
    const NameCase k_names[] = {{0, "Raw"}, {1, "CRT"}, {2, "Composite"}, {3, "Trinitron"}, {4, "Raw"}, {-1, "Raw"}};
    for (const NameCase& c : k_names) EXPECT_STREQ(screen_filter_name(c.mode), c.name);

    // Out-of-range modes switch an enabled filter off and report -1.
    for (int32_t bad : {4, -1, 1000}) {
        ASSERT_EQ(screen_filter_set(SCREEN_FILTER_CRT), 1);
        EXPECT_EQ(screen_filter_set(bad), -1) << bad;
        EXPECT_EQ(screen_filter_enabled(), 0) << bad;
    }
    // A build for a mode outside 1..3 changes nothing.
    ASSERT_EQ(screen_filter_build(SCREEN_FILTER_TRINITRON), 1);
    const uint32_t before = screen_filter_table_entry(0);
    EXPECT_EQ(screen_filter_build(0), 0);
    EXPECT_EQ(screen_filter_build(4), 0);
    EXPECT_EQ(screen_filter_table_entry(0), before);
}

// Each row runs in a child so that the variable and the process-wide
// filter start clean; the child reports what it saw in its exit status.
struct EnvCase {
    const char* value;  // null: unset
    int on_before;      // filter set to crt before the call
    int result;
    int enabled_after;
    int black;  // table entry 0's channel afterwards, -1 not checked
};
const EnvCase k_env[] = {
    {"crt", 0, 1, 1, 13},
    {"composite", 0, 1, 1, 29},
    {"trinitron", 1, 1, 1, 7},  // rebuilt for the new mode while on
    {"raw", 0, 0, 0, -1},
    {"raw", 1, 0, 1, 13},  // "raw" changes nothing, even when on
    {"CRT", 0, 0, 0, -1},  // upper case is not a mode
    {"CRT", 1, 0, 1, 13},
    {"", 0, 0, 0, -1},
    {nullptr, 0, 0, 0, -1},
    {"ntsc", 1, 0, 1, 13},
};

int run_env_case(const EnvCase& c) {
    fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (c.value)
            setenv("ORVIK_SCREEN", c.value, 1);
        else
            unsetenv("ORVIK_SCREEN");
        if (c.on_before && screen_filter_set(SCREEN_FILTER_CRT) != 1) _exit(100);
        const int rc = screen_filter_init_from_env();
        int bad = 0;
        if (rc != c.result) bad |= 1;
        if (screen_filter_enabled() != c.enabled_after) bad |= 2;
        if (c.black >= 0 && channel(screen_filter_table_entry(0), 8) != c.black) bad |= 4;
        _exit(bad);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

TEST(ScreenFilterEnv, VariableInChildProcesses) {
    for (const EnvCase& c : k_env)
        EXPECT_EQ(run_env_case(c), 0) << (c.value ? c.value : "(unset)") << " on_before=" << c.on_before;
}

TEST(ScreenFilterEnv, ReadAgainOnEveryCall) {
    fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("ORVIK_SCREEN", "crt", 1);
        if (screen_filter_init_from_env() != 1) _exit(1);
        setenv("ORVIK_SCREEN", "trinitron", 1);
        if (screen_filter_init_from_env() != 1) _exit(2);
        if (channel(screen_filter_table_entry(0), 0) != 7) _exit(3);
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
