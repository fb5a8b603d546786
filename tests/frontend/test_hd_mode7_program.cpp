// HD Mode 7 end to end: a test build of zep_sdl that accepts the rotated
// Mode 7 cart, run with hd_mode7 = 2 on the SDL renderer at scale 2 and 8:7,
// dumps a window that equals, pixel for pixel, the HD surface the same cart
// gives in this process with a 2x surface bound.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/run/frame_runner.h"
#include "core/run/runtime.h"
#include "core/snes.h"
#include "frontend/frontend_fixture.h"
#include "ppu/ppu.h"
#include "tools/headless_runner.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>

namespace fs = std::filesystem;

namespace {
const std::string k_exe = ZEP_MODE7_ROTATE_PROGRAM;
const std::string k_cart = std::string(ZEP_TEST_CARTS_DIR) + "/ppu_mode7_rotate.sfc";
constexpr int k_frames = 10;

std::vector<uint8_t> read_bytes(const std::string& path) {
    std::string s = read_text(path);
    return std::vector<uint8_t>(s.begin(), s.end());
}
}  // namespace

TEST(HdMode7Program, WindowDumpEqualsTheInProcessSurface) {
    if (!fs::exists(k_cart)) GTEST_SKIP() << "ppu_mode7_rotate cart not built";
    static std::vector<uint8_t> image = read_bytes(k_cart);
    std::string dir = scratch_dir("hd_mode7_window");
    write_file(dir + "/ppu_mode7_rotate.sfc", image);
    write_text(dir + "/zep_sdl.ini", "scale = 2\naspect = 8:7\nopengl = 0\nhd_mode7 = 2\n");
    ProcessResult r = run_program(
        k_exe, {"--frames", std::to_string(k_frames), "--no-pace", "--no-audio", "--dump-window", "win.png"}, {}, dir);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    int w = 0, h = 0, n = 0;
    unsigned char* px = stbi_load((dir + "/win.png").c_str(), &w, &h, &n, 3);
    ASSERT_NE(px, nullptr) << stbi_failure_reason();
    ASSERT_EQ(w, 512);
    ASSERT_EQ(h, 448);

    static PortDescriptor port = headless_port("hd_mode7_rotate");
    set_port_descriptor(&port);
    Snes* s = runtime_boot(image.data(), uint32_t(image.size()));
    ASSERT_NE(s, nullptr);
    std::vector<uint32_t> surface(512 * 448), frame(256 * 224);
    ASSERT_TRUE(ppu_bind_hd_surface(s->ppu, surface.data(), surface.size() * 4, 2048, 256, 224, 2));
    for (int i = 0; i < k_frames; ++i) {
        frame_entry(0);
        ppu_set_output(s->ppu, frame.data(), 1024, 1);
        port_render_frame();
    }
    int differ = 0, first = -1;
    uint32_t distinct_guard = surface[0];
    bool varied = false;
    for (int i = 0; i < 512 * 448; ++i) {
        const uint32_t got = uint32_t(px[3 * i] << 16 | px[3 * i + 1] << 8 | px[3 * i + 2]);
        if (got != (surface[size_t(i)] & 0xFFFFFF)) {
            if (first < 0) first = i;
            ++differ;
        }
        varied = varied || surface[size_t(i)] != distinct_guard;
    }
    EXPECT_TRUE(varied) << "the surface shows the plane";
    EXPECT_EQ(differ, 0) << "first at row " << first / 512 << " column " << first % 512;
    // The finer sampling: some 2x2 block holds more than one colour.
    int split = 0;
    for (int y = 0; y < 448; y += 2)
        for (int x = 0; x < 512; x += 2)
            if (surface[size_t(y) * 512 + size_t(x)] != surface[size_t(y) * 512 + size_t(x + 1)]) ++split;
    EXPECT_GT(split, 1000);
    stbi_image_free(px);
}
