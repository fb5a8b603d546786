// The PPU scene carts (tests/carts/ppu_*): each image carries a table of
// register writes and memory blocks that its program applies through the
// bus at reset. Until the headless runner can boot them, the table is read
// from the built image and applied here through the same ports, and the
// picture is checked against pixels worked out by hand from the scene.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ppu_scene.h"

namespace {

std::vector<uint8_t> read_image(const std::string& name) {
    std::vector<uint8_t> img;
    const std::string path = std::string(ZEP_TEST_CARTS_DIR) + "/" + name + ".sfc";
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return img;
    uint8_t buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) img.insert(img.end(), buf, buf + n);
    std::fclose(f);
    return img;
}

// The start state the carts' set-up leaves (forced blank, colour math off,
// identity Mode 7 matrix), then the scene table through the PPU ports.
bool load_scene(Scene& s, const std::vector<uint8_t>& img) {
    s.regs({{0x00, 0x8F}, {0x30, 0x30}, {0x32, 0xE0}, {0x1B, 0x00}, {0x1B, 0x01}, {0x1E, 0x00},
            {0x1E, 0x01}, {0x15, 0x80}});
    size_t at = 0;
    while (at + 4 <= img.size() && std::memcmp(&img[at], "ZPSC", 4) != 0) at++;
    if (at + 4 > img.size()) return false;
    size_t i = at + 4;
    auto u8 = [&]() { return i < img.size() ? img[i++] : uint8_t(0); };
    auto u16 = [&]() { uint16_t v = u8(); return uint16_t(v | u8() << 8); };
    for (;;) {
        const uint8_t op = u8();
        if (op == 0x01) {
            const uint8_t reg = u8();
            s.reg(reg, u8());
        } else if (op == 0x10 || op == 0x13 || op == 0x14) {
            s.reg(0x15, op == 0x13 ? 0x00 : 0x80);
            const uint16_t word = u16();
            s.reg(0x16, uint8_t(word));
            s.reg(0x17, uint8_t(word >> 8));
            const uint16_t count = u16();
            for (uint16_t k = 0; k < count; k++) {
                const uint8_t port = op == 0x10 ? uint8_t(0x18 + (k & 1)) : op == 0x13 ? 0x18 : 0x19;
                s.reg(port, u8());
            }
        } else if (op == 0x11) {
            s.reg(0x21, u8());
            const uint16_t count = u16();
            for (uint16_t k = 0; k < count; k++) s.reg(0x22, u8());
        } else if (op == 0x12) {
            s.reg(0x02, 0);
            s.reg(0x03, 0);
            const uint16_t count = u16();
            for (uint16_t k = 0; k < count; k++) s.reg(0x04, u8());
        } else {
            return op == 0x00;
        }
    }
}

struct CartFixture : ::testing::TestWithParam<uint32_t> {
    Scene s;
    void load(const char* name) {
        std::vector<uint8_t> img = read_image(name);
        ASSERT_FALSE(img.empty()) << "cart image " << name << " not built";
        ASSERT_TRUE(load_scene(s, img)) << name;
        s.render(GetParam());
    }
};

TEST_P(CartFixture, Mode1Windows) {
    load("ppu_mode1_windows");
    const uint32_t red = scene_rgb(bgr(31, 0, 0)), green = scene_rgb(bgr(0, 31, 0));
    for (int row : {0, 100, 223}) {
        for (int x = 0; x < 256; x++) {
            uint32_t want = red;
            if (x >= 64 && x <= 127) want = green; // BG1 cut out: BG2 shows
            if (x >= 200 && x <= 223) want = 0;     // clipped inside the colour window
            ASSERT_EQ(s.pixel(x, row), want) << x << " " << row;
        }
    }
}

TEST_P(CartFixture, Mode7Checkerboard) {
    load("ppu_mode7");
    const uint32_t blue = scene_rgb(bgr(0, 0, 20)), red = scene_rgb(bgr(31, 0, 0)),
                   green = scene_rgb(bgr(0, 31, 0));
    for (int row : {0, 7, 8, 150, 223}) {
        for (int x = 0; x < 256; x++) {
            // Column x reads texel x - 16; picture row r is line r + 1.
            uint32_t want = blue;
            if (x >= 16) want = ((((x - 16) >> 3) + ((row + 1) >> 3)) & 1) ? green : red;
            ASSERT_EQ(s.pixel(x, row), want) << x << " " << row;
        }
    }
}

TEST_P(CartFixture, Sprites) {
    load("ppu_sprites");
    const uint32_t back = scene_rgb(bgr(0, 0, 10));
    EXPECT_EQ(s.pixel(40, 50), scene_rgb(bgr(31, 0, 0)));  // sprite 0, line 51 = its row 0
    EXPECT_EQ(s.pixel(46, 57), scene_rgb(bgr(31, 0, 0)));  // sprite 0 in front of sprite 1
    EXPECT_EQ(s.pixel(48, 57), scene_rgb(bgr(0, 31, 0)));
    EXPECT_EQ(s.pixel(51, 50), scene_rgb(bgr(0, 31, 0)));
    EXPECT_EQ(s.pixel(52, 50), back);
    EXPECT_EQ(s.pixel(40, 58), back);
    for (int x = 0; x < 4; x++) EXPECT_EQ(s.pixel(x, 100), scene_rgb(bgr(31, 31, 0))) << x;
    EXPECT_EQ(s.pixel(4, 100), back);
    EXPECT_EQ(s.pixel(0, 115), scene_rgb(bgr(31, 31, 0)));
    EXPECT_EQ(s.pixel(0, 116), back);
    EXPECT_EQ(s.pixel(120, 0), scene_rgb(bgr(0, 31, 31)));  // Y = 250: rows 6-15 on lines 1-10
    EXPECT_EQ(s.pixel(135, 9), scene_rgb(bgr(31, 0, 31)));
    EXPECT_EQ(s.pixel(120, 10), back);
}

TEST_P(CartFixture, ColourMath) {
    load("ppu_colour_math");
    EXPECT_EQ(s.pixel(0, 0), scene_rgb(bgr(12, 9, 17)));   // (main + sub) / 2
    EXPECT_EQ(s.pixel(127, 223), scene_rgb(bgr(12, 9, 17)));
    EXPECT_EQ(s.pixel(128, 0), scene_rgb(bgr(2, 4, 15)));  // (backdrop 0 + sub) / 2
    EXPECT_EQ(s.pixel(255, 223), scene_rgb(bgr(2, 4, 15)));
}

INSTANTIATE_TEST_SUITE_P(BothRenderers, CartFixture, ::testing::Values(1u, 0u));

} // namespace
