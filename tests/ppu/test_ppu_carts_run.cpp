// The PPU scene carts booted by zep_cart_run: the cart's own 65816 code
// loads its scene through the real bus (register ports and DMA) on the
// interpreter, with the console's timing, and the runner's last frame is
// checked two ways: at chosen pixels against colours worked out by hand from
// the scene's palette, tiles and registers, and as a whole against the scene
// fixture's rendering of the very same scene table read from the image. A
// cart whose set-up code goes wrong (a mis-sized immediate, a DMA with the
// wrong count or port) shows up here, where reading the table alone cannot
// see it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/util/checksum.h"
#include "ppu_scene_carts.h"
#include "tools/png_frame.h"

namespace {

constexpr int k_width = 256, k_height = 224;
// The carts clear 128 KiB of work RAM and 64 KiB of VRAM by DMA before the
// scene goes up (about five frames); twelve leave the picture long steady.
constexpr int k_frames = 12;

std::string temp_path(const std::string& name) {
    return std::string(::testing::TempDir()) + "zep_ppu_carts_run_" + std::to_string(getpid()) + "_" + name;
}

std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

std::string cart_path(const std::string& name) { return std::string(ZEP_TEST_CARTS_DIR) + "/" + name + ".sfc"; }

// The value of `key=` on the first line that starts with it, or "".
std::string field(const std::string& out, const std::string& key) {
    size_t at = 0;
    while (at < out.size()) {
        size_t nl = out.find('\n', at);
        if (nl == std::string::npos) nl = out.size();
        if (out.compare(at, key.size() + 1, key + "=") == 0) return out.substr(at + key.size() + 1, nl - at - key.size() - 1);
        at = nl + 1;
    }
    return "";
}

std::string sha_hex(const void* data, size_t size) {
    uint8_t d[32];
    char hex[65];
    sha256(data, size, d);
    digest_hex(d, 32, hex);
    return hex;
}

// What one run of the cart through the runner gave.
struct CartRun {
    int status = -1;
    std::string out, err;
    std::vector<uint32_t> frame;  // 256x224 XRGB8888 from the PNG, empty if unreadable
    uint32_t pixel(int x, int row) const { return frame[size_t(row) * k_width + size_t(x)]; }
};

CartRun run_cart(const std::string& name) {
    CartRun r;
    const std::string png = temp_path(name + ".png"), out = temp_path(name + ".out"), err = temp_path(name + ".err");
    const std::string cmd = std::string(ZEP_CART_RUN) + " '" + cart_path(name) + "' --frames " +
                            std::to_string(k_frames) + " --hash-at " + std::to_string(k_frames - 1) +
                            " --dump-png '" + png + "' >'" + out + "' 2>'" + err + "'";
    const int st = std::system(cmd.c_str());
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.out = slurp(out);
    r.err = slurp(err);
    r.frame = png_frame_read(png, k_width, k_height);
    std::remove(png.c_str());
    std::remove(out.c_str());
    std::remove(err.c_str());
    return r;
}

// The carts' set-up parks every sprite at X 480, Y 224, small, before the
// scene table runs; the fixture's own start parks them elsewhere.
void park_sprites_like_cart(Scene& s) {
    for (int k = 0; k < 128; k++) s.sprite(k, 480, 224, 0, 0, false);
}

struct Pixel {
    int x, row;
    uint16_t bgr555;  // expected CGRAM colour at full brightness
    const char* why;
};

// Rows are output rows: row r is scan line r + 1.
struct CartCase {
    const char* name;
    std::vector<Pixel> pixels;
};

const uint16_t k_red = bgr(31, 0, 0), k_green = bgr(0, 31, 0), k_black = 0;

const CartCase k_cases[] = {
    {"ppu_mode1_windows",
     {
         {0, 0, k_red, "BG1 tile 1 colour 1, priority 1 over BG2"},
         {63, 100, k_red, "one column left of window 1 (WH0 64): BG1 shows"},
         {64, 100, k_green, "window 1's left edge: BG1 masked on the main screen, BG2 palette 1 colour 2 (18)"},
         {127, 223, k_green, "window 1's right edge is inclusive (WH1 127)"},
         {128, 223, k_red, "first column past window 1"},
         {199, 50, k_red, "one column left of colour window 2 (WH2 200)"},
         {200, 50, k_black, "colour window 2: CGWSEL $80 clips the main screen to black inside"},
         {223, 0, k_black, "colour window 2's inclusive right edge (WH3 223)"},
         {224, 0, k_red, "first column past the colour window"},
         {255, 223, k_red, "last pixel of the picture"},
     }},
    {"ppu_mode7",
     {
         {15, 0, bgr(0, 0, 20), "X = 15 - 16 < 0: outside the plane, M7SEL $80 makes it transparent: backdrop"},
         {16, 0, k_red, "X 0, Y 1 (line 1): map cell (0,0) is tile 1, texel 1 = red"},
         {23, 0, k_red, "X 7: still cell (0,0)"},
         {24, 0, k_green, "X 8: cell (1,0) is tile 2, texel 2 = green"},
         {16, 6, k_red, "line 7 reads plane row 7: cell row 0"},
         {16, 7, k_green, "line 8 reads plane row 8: cell (0,1) = tile 2"},
         {255, 223, k_green, "X 239, Y 224: cell (29,28), 29 + 28 odd = tile 2"},
     }},
    {"ppu_sprites",
     {
         {40, 50, k_red, "sprite 0 (Y 50) starts on line 51; palette 0 colour 1 = CGRAM 129"},
         {46, 57, k_red, "sprites 0 and 1 overlap at columns 44-47: the lower OAM index is in front"},
         {48, 57, k_green, "past sprite 0: sprite 1, palette 1 colour 2 = CGRAM 146"},
         {51, 50, k_green, "sprite 1's last column (X 44 + 7)"},
         {52, 50, bgr(0, 0, 10), "right of both sprites: backdrop"},
         {40, 58, bgr(0, 0, 10), "line 59: below sprite 0's eight rows"},
         {0, 100, bgr(31, 31, 0), "sprite 2 at X 500 = -12, 16 wide: columns 12-15 (character 2, colour 2) at 0-3"},
         {3, 115, bgr(31, 31, 0), "sprite 2's last row (line 116, character 18)"},
         {4, 100, bgr(0, 0, 10), "column 4: past sprite 2's right edge"},
         {0, 116, bgr(0, 0, 10), "line 117: below sprite 2"},
         {120, 0, bgr(0, 31, 31), "sprite 3 at Y 250 wraps: line 1 shows its row 6 (character 1, colour 1 = 177)"},
         {127, 9, bgr(0, 31, 31), "line 10 = its row 15, left half (character 17)"},
         {128, 0, bgr(31, 0, 31), "right half: character 2, colour 2 = 178"},
         {135, 9, bgr(31, 0, 31), "row 15, last column (character 18)"},
         {120, 10, bgr(0, 0, 10), "line 11 would be row 16: past the sprite"},
     }},
    {"ppu_mode5",
     {
         {0, 0, k_red, "hi-res column 1 (main screen): BG1 tile 2's left character, colour 1"},
         {4, 0, k_green, "hi-res 9: the same tile's right character 3, colour 2 (16-column tiles)"},
         {8, 110, k_red, "hi-res 17, line 111: the next tile"},
         {0, 111, bgr(31, 31, 0), "line 112, BG1 empty: BG2 at hi-res 1 + 2 x 4, right character, colour 6"},
         {4, 111, bgr(0, 0, 31), "BG2 hi-res 17: the next tile's left character, colour 5"},
     }},
    {"ppu_mode4",
     {
         {8, 0, k_green, "tile 1: BG3 row 0 entry 0 off (row 31's decoys unread), map column 1"},
         {40, 0, bgr(31, 31, 0), "tile 5: entry 4 scrolls BG1 by 16, map column 7, colour 4"},
         {72, 0, k_green, "tile 9: entry 8 vertical 126: line 1 reads y 127, map row 15"},
         {72, 1, bgr(31, 0, 31), "line 2 reads y 128: map row 16, colour 6"},
         {0, 127, bgr(0, 31, 31), "line 128 without an entry: map row 16, colour 5"},
     }},
    {"ppu_mode6",
     {
         {4, 0, k_red, "hi-res 2 x 4 + 1 + 2 x 3 = 15: map column 0"},
         {5, 0, k_green, "hi-res 17: map column 1"},
         {13, 0, bgr(0, 0, 31), "hi-res 33: map column 2"},
         {0, 127, bgr(0, 31, 31), "line 128: map row 16, colour 5"},
     }},
    {"ppu_colour_math",
     {
         {0, 0, bgr(12, 9, 17), "BG1 (20,10,5) + sub BG2 (4,8,30), halved, truncated"},
         {127, 223, bgr(12, 9, 17), "last BG1 column (map tiles 0-15)"},
         {128, 0, bgr(2, 4, 15), "backdrop black + sub BG2, halved (the sub pixel is not the sub backdrop)"},
         {255, 223, bgr(2, 4, 15), "last pixel"},
     }},
};

class CartRunTest : public ::testing::TestWithParam<CartCase> {};

TEST_P(CartRunTest, PictureThroughTheBus) {
    const CartCase& c = GetParam();
    const CartRun r = run_cart(c.name);
    ASSERT_EQ(r.status, 0) << c.name << "\n" << r.out << r.err;
    ASSERT_EQ(r.frame.size(), size_t(k_width) * k_height) << c.name << ": no readable --dump-png picture";

    // The PNG carries exactly the frame the runner hashed, and the picture is
    // steady: a frame earlier it was already the same.
    const std::string digest = field(r.out, "frame_sha256");
    EXPECT_EQ(sha_hex(r.frame.data(), r.frame.size() * 4), digest) << c.name << ": PNG differs from the frame";
    const std::string hash_at = field(r.out, "hash_at");
    EXPECT_NE(hash_at.find("frame_sha256=" + digest), std::string::npos)
        << c.name << ": the picture still changes between frames " << (k_frames - 1) << " and " << k_frames;

    for (const Pixel& p : c.pixels)
        EXPECT_EQ(r.pixel(p.x, p.row), scene_rgb(p.bgr555))
            << c.name << " (" << p.x << ", " << p.row << "): " << p.why;

    // The same scene loaded by the fixture through the ports, drawn by the
    // line renderer the runner uses: every pixel must agree.
    Scene s;
    park_sprites_like_cart(s);
    ASSERT_TRUE(scene_cart_load(s, scene_cart_image(c.name))) << c.name << ": no scene table in the image";
    s.render(1);
    int bad = 0;
    for (int row = 0; row < k_height; row++) {
        for (int x = 0; x < k_width; x++) {
            if (r.pixel(x, row) == s.pixel(x, row)) continue;
            if (++bad <= 8)
                ADD_FAILURE() << c.name << " (" << x << ", " << row << "): bus path " << std::hex << r.pixel(x, row)
                              << ", fixture " << s.pixel(x, row);
        }
    }
    EXPECT_EQ(bad, 0) << c.name << ": pixels differ from the fixture's rendering of the same scene";
}

INSTANTIATE_TEST_SUITE_P(SceneCarts, CartRunTest, ::testing::ValuesIn(k_cases),
                         [](const ::testing::TestParamInfo<CartCase>& i) { return std::string(i.param.name); });

} // namespace
