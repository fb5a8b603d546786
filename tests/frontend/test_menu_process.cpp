// zep_sdl on the demo cart under the dummy video driver with the plain SDL
// renderer at scale 1 and 8:7: --menu-at opens the software menu in the
// window picture, --menu-page moves its selection, and --menu-at 0 never
// fires. Each window dump is compared with a golden picture and probed at
// the view's geometry.
#include <gtest/gtest.h>

#include <filesystem>
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>
#include <string>

#include "frontend_fixture.h"

namespace {

// The "snes" theme of the software view.
constexpr uint32_t ACCENT = 0x9a5cff, SEPARATOR = 0x2b3550, SELECTION = 0x242f46, DIM_TEXT = 0x8690a8,
                   BRIGHT_TEXT = 0xebedf6;

struct Picture {
    int w = 0, h = 0;
    std::vector<uint32_t> px;  // 0xRRGGBB
    uint32_t at(int x, int y) const { return px[static_cast<size_t>(y) * w + x]; }
    bool load(const std::string& path) {
        int n = 0;
        uint8_t* d = stbi_load(path.c_str(), &w, &h, &n, 3);
        if (!d) return false;
        px.resize(static_cast<size_t>(w) * h);
        for (size_t i = 0; i < px.size(); ++i) px[i] = d[i * 3] << 16 | d[i * 3 + 1] << 8 | d[i * 3 + 2];
        stbi_image_free(d);
        return true;
    }
    bool band_has(int y0, int y1, uint32_t colour) const {
        for (int y = y0; y < y1; ++y)
            for (int x = 14; x < 242; ++x)
                if (at(x, y) == colour) return true;
        return false;
    }
};

class MenuProcess : public ::testing::Test {
protected:
    void SetUp() override {
        demo_ = std::string(ZEP_TEST_CARTS_DIR) + "/demo.sfc";
        if (!std::filesystem::exists(demo_)) GTEST_SKIP() << "demo cart not built";
    }
    ProcessResult run(const char* name, std::vector<std::string> extra) {
        dir_ = scratch_dir(name);
        std::filesystem::copy_file(demo_, dir_ + "/demo.sfc");
        write_text(dir_ + "/zep_sdl.ini", "scale = 1\naspect = 8:7\nopengl = 0\nshader =\n");
        std::vector<std::string> args = {"--rom", "demo.sfc", "--no-pace", "--no-audio", "--dump-window", "m.png"};
        args.insert(args.end(), extra.begin(), extra.end());
        return run_program(ZEP_PROGRAM, args, {}, dir_);
    }
    std::string demo_, dir_;
};

TEST_F(MenuProcess, MenuPagesMatchTheirGoldensAndGeometry) {
    struct Case {
        const char* name;
        const char* page;  // null: the category list
        int selected;      // category row under the selection
    };
    const Case k_cases[] = {{"root", nullptr, 0}, {"controls", "controls", 5}, {"level", "level", 3}};
    for (const Case& c : k_cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> extra = {"--frames", "10", "--menu-at", "2"};
        if (c.page) extra.insert(extra.end(), {"--menu-page", c.page});
        ProcessResult r = run((std::string("menu_process_") + c.name).c_str(), extra);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_NE(r.out.find("frames=2 "), std::string::npos) << r.out;  // the menu dump ended the run
        Picture got, want;
        ASSERT_TRUE(got.load(dir_ + "/m.png")) << r.out << r.err;
        ASSERT_TRUE(want.load(std::string(ZEP_SOURCE_DIR) + "/tests/frontend/golden/menu_" + c.name + ".png"));
        ASSERT_EQ(got.w, 256);
        ASSERT_EQ(got.h, 224);
        EXPECT_TRUE(got.px == want.px) << "differs from its golden";

        EXPECT_EQ(got.at(6, 100), ACCENT) << "panel border";
        EXPECT_EQ(got.at(249, 100), ACCENT) << "panel right border";
        EXPECT_EQ(got.at(100, 6), ACCENT) << "panel top";
        EXPECT_EQ(got.at(14, 30), SEPARATOR) << "first separator";
        EXPECT_EQ(got.at(14, 186), SEPARATOR) << "second separator";
        for (int row = 0; row < 8; ++row) {
            SCOPED_TRACE(row);
            const int top = 35 + 15 * row;
            const bool sel = row == c.selected;
            EXPECT_EQ(got.at(10, top) == SELECTION, sel) << "highlight of the row";
            EXPECT_EQ(got.at(245, top + 14) == SELECTION, sel);
            // Eight category rows: the selected one in bright text, the others dim.
            EXPECT_EQ(got.band_has(38 + 15 * row, 45 + 15 * row, BRIGHT_TEXT), sel);
            EXPECT_EQ(got.band_has(38 + 15 * row, 45 + 15 * row, DIM_TEXT), !sel);
        }
    }
}

TEST_F(MenuProcess, MenuAtZeroNeverOpens) {
    ProcessResult r = run("menu_process_zero", {"--frames", "3", "--menu-at", "0"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("frames=3 "), std::string::npos) << r.out;
    Picture got;
    ASSERT_TRUE(got.load(dir_ + "/m.png")) << r.err;
    EXPECT_NE(got.at(6, 100), ACCENT);
    EXPECT_NE(got.at(14, 30), SEPARATOR);
}

}  // namespace
