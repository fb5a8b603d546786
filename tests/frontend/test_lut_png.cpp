// Lookup textures: only PNG is decoded, and a PNG's size is judged from its
// header before any pixel memory is taken.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <zlib.h>

#include "frontend/lut_png.h"

namespace {

void put_be32(std::vector<uint8_t>& b, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(v >> s));
}

void chunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data) {
    put_be32(png, uint32_t(data.size()));
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    png.insert(png.end(), body.begin(), body.end());
    put_be32(png, uint32_t(crc32(0, body.data(), uInt(body.size()))));
}

// A PNG of `w` x `h` pixels of colour type `type` (0 grey, 2 RGB, 4 grey +
// alpha, 6 RGBA) whose rows are all `fill`; `rows` false writes a one-byte
// IDAT instead, enough for the size check, which comes before the rows.
std::vector<uint8_t> make_png(uint32_t w, uint32_t h, uint8_t type, uint8_t fill, bool rows = true) {
    std::vector<uint8_t> png = {137, 80, 78, 71, 13, 10, 26, 10};
    std::vector<uint8_t> ihdr;
    put_be32(ihdr, w);
    put_be32(ihdr, h);
    ihdr.insert(ihdr.end(), {8, type, 0, 0, 0});
    chunk(png, "IHDR", ihdr);
    if (rows) {
        const int comps = type == 0 ? 1 : type == 2 ? 3 : type == 4 ? 2 : 4;
        std::vector<uint8_t> raw;
        for (uint32_t y = 0; y < h; ++y) {
            raw.push_back(0);  // filter: none
            raw.insert(raw.end(), size_t(w) * comps, fill);
        }
        uLongf n = compressBound(uLong(raw.size()));
        std::vector<uint8_t> z(n);
        compress(z.data(), &n, raw.data(), uLong(raw.size()));
        z.resize(n);
        chunk(png, "IDAT", z);
    } else {
        chunk(png, "IDAT", {0x78});
    }
    chunk(png, "IEND", {});
    return png;
}

}  // namespace

TEST(LutPng, DecodesPngAndExpandsGreyToRgba) {
    struct Case {
        uint8_t type;
        uint8_t channels;
        std::vector<uint8_t> first_pixel;
    } k_cases[] = {
        {2, 3, {0x40, 0x40, 0x40}},        // RGB stays RGB
        {6, 4, {0x40, 0x40, 0x40, 0x40}},  // RGBA
        {0, 4, {0x40, 0x40, 0x40, 0xFF}},  // grey: opaque RGBA
        {4, 4, {0x40, 0x40, 0x40, 0x40}},  // grey + alpha
    };
    for (const Case& c : k_cases) {
        const std::vector<uint8_t> png = make_png(3, 2, c.type, 0x40);
        LutImage img;
        char why[128] = {};
        ASSERT_TRUE(lut_png_decode(png.data(), png.size(), &img, why, sizeof why)) << int(c.type) << ": " << why;
        EXPECT_EQ(img.width, 3u);
        EXPECT_EQ(img.height, 2u);
        EXPECT_EQ(img.channels, c.channels);
        EXPECT_EQ(std::vector<uint8_t>(img.pixels, img.pixels + c.channels), c.first_pixel);
        lut_image_free(&img);
        EXPECT_EQ(img.pixels, nullptr);
    }
}

TEST(LutPng, RefusesOtherFormatsAndHugeImagesBeforeDecoding) {
    const std::vector<uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0};
    const std::vector<uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0, 0};
    std::vector<uint8_t> cut = make_png(4, 4, 2, 1);
    cut.resize(cut.size() - 20);  // IDAT cut short
    std::vector<uint8_t> bad_crc = make_png(2, 2, 2, 1);
    bad_crc[29] ^= 1;  // IHDR's CRC
    struct Case {
        const char* why;
        std::vector<uint8_t> bytes;
        const char* reason;  // null: any reason
    } k_cases[] = {
        {"JPEG", jpeg, "not a PNG file"},
        {"GIF whose header asks for 4 GB", gif, "not a PNG file"},
        {"empty", {}, "not a PNG file"},
        {"past the side limit", make_png(LUT_MAX_SIDE + 1, 1, 2, 0, false), "8193 x 1 pixels is too large"},
        {"past the pixel limit", make_png(8192, 8192, 6, 0, false), "8192 x 8192 pixels is too large"},
        {"2^31 rows", make_png(1, 0x7FFFFFFF, 2, 0, false), nullptr},
        {"IDAT cut short", cut, nullptr},
        {"IHDR checksum wrong", bad_crc, nullptr},
    };
    for (const Case& c : k_cases) {
        LutImage img;
        char why[128] = {};
        EXPECT_FALSE(lut_png_decode(c.bytes.data(), c.bytes.size(), &img, why, sizeof why)) << c.why;
        EXPECT_EQ(img.pixels, nullptr) << c.why;
        EXPECT_NE(why[0], 0) << c.why;
        if (c.reason) {
            EXPECT_STREQ(why, c.reason) << c.why;
        }
    }
}
