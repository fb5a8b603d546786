// A test build of zep_sdl that accepts the ws_level cart: with widescreen
// on, the window dump shows the wide picture fitted into the window, the
// level continuing into the extra columns on both sides of the native ones.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "frontend/frontend_fixture.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>

namespace fs = std::filesystem;

namespace {
const std::string k_exe = ZEP_WS_LEVEL_PROGRAM;
const std::string k_cart = std::string(ZEP_TEST_CARTS_DIR) + "/ws_level.sfc";

std::vector<uint8_t> read_bytes(const std::string& path) {
    std::string s = read_text(path);
    return std::vector<uint8_t>(s.begin(), s.end());
}

// The cart's colour of level column x: block column x / 16 has palette
// bx / 15 and colour bx % 15 + 1, taken from the palette table the cart
// loads into CGRAM (image offset $6E80).
uint32_t level_rgb(const std::vector<uint8_t>& image, int x) {
    const int bx = x / 16;
    const int index = (bx / 15) * 16 + bx % 15 + 1;
    const uint32_t c = uint32_t(image[0x6E80 + 2 * index] | image[0x6E80 + 2 * index + 1] << 8);
    auto e = [](uint32_t v) { return (v << 3) | (v >> 2); };
    return e(c & 31) << 16 | e((c >> 5) & 31) << 8 | e((c >> 10) & 31);
}
}  // namespace

TEST(WidescreenProgram, WindowDumpShowsTheWidePicture) {
    if (!fs::exists(k_cart)) GTEST_SKIP() << "ws_level cart not built";
    const std::vector<uint8_t> image = read_bytes(k_cart);
    std::string dir = scratch_dir("ws_level_window");
    write_file(dir + "/ws_level.sfc", image);
    // 16:9 at scale 1: a 398 x 224 window; at 8:7 the wide picture is 398
    // columns (71 extra per side), shown pixel for pixel.
    write_text(dir + "/zep_sdl.ini", "scale = 1\naspect = 8:7\nopengl = 0\nwidescreen = 16:9\n");
    ProcessResult r = run_program(k_exe, {"--frames", "60", "--no-pace", "--no-audio", "--dump-window", "win.png"},
                                  {}, dir);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    int w = 0, h = 0, n = 0;
    unsigned char* px = stbi_load((dir + "/win.png").c_str(), &w, &h, &n, 3);
    ASSERT_NE(px, nullptr) << stbi_failure_reason();
    EXPECT_EQ(w, 398);
    EXPECT_EQ(h, 224);
    if (w == 398 && h == 224) {
        // Row 80 shows level row 81 with the camera at x = 384: output column
        // o is level column 384 + o - 71, on both sides of the native picture.
        for (int o : {0, 20, 70, 71, 200, 326, 327, 397}) {
            const uint32_t want = level_rgb(image, 384 + o - 71);
            const unsigned char* p = px + 3 * (80 * w + o);
            EXPECT_EQ(uint32_t(p[0] << 16 | p[1] << 8 | p[2]), want) << o;
        }
        // The status bar is the native row, black beside it.
        const unsigned char* p = px + 3 * (4 * w + 10);
        EXPECT_EQ(p[0] | p[1] | p[2], 0) << "left of the status bar";
    }
    stbi_image_free(px);
}
