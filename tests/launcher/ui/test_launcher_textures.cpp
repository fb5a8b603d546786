// The run loop's start-up texture step over pictures this test writes
// beside its own executable (the step resolves assets/img there): 24- and
// 32-bit TGAs, a damaged one, and the cartridge pictures that only a
// console with pak slots loads. The executable lives in a folder of its
// own so no other program sees these files.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <unistd.h>

#include "launcher/display_util.h"
#include "launcher/launcher_descriptor.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_platform.h"
#include "launcher/launcher_test_util.h"
#include "launcher/ui/launcher_backend.h"
#include "launcher/ui/launcher_textures.h"

namespace {

// An uncompressed true-colour TGA, top-left origin, every pixel `fill`.
std::string tga(int w, int h, int bits) {
    std::string f(18, '\0');
    f[2] = 2;
    f[12] = char(w & 0xFF);
    f[13] = char(w >> 8);
    f[14] = char(h & 0xFF);
    f[15] = char(h >> 8);
    f[16] = char(bits);
    f[17] = char(0x20 | (bits == 32 ? 8 : 0));
    f.append(size_t(w) * size_t(h) * size_t(bits / 8), '\x60');
    return f;
}

// ctest runs each test of this suite as a process of its own, possibly at
// the same time, and all of them use the one folder beside the executable:
// every file is written under a name of this process and renamed into
// place, so a reader never sees one half written, and nothing is removed
// afterwards, since another process may still be reading.
void put(const std::string& path, const std::string& bytes) {
    const std::string tmp = path + "." + std::to_string(getpid()) + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "wb");
    ASSERT_NE(f, nullptr) << tmp;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    ASSERT_EQ(std::rename(tmp.c_str(), path.c_str()), 0) << path;
}

class Textures : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const char* base = SDL_GetBasePath();
        ASSERT_NE(base, nullptr);
        img_ = std::string(base) + "assets/img/";
        std::system(("mkdir -p '" + img_ + "'").c_str());
        put(img_ + "pad24.tga", tga(6, 4, 24));
        put(img_ + "pad32.tga", tga(5, 3, 32));
        put(img_ + "pad_short.tga", tga(6, 4, 24).substr(0, 10));
        put(img_ + "brand24.tga", tga(8, 2, 24));
        put(img_ + "memcard.tga", tga(3, 3, 32));
        for (const char* c : {"cart_empty", "cart_red", "cart_blue", "cart_yellow", "cart_green", "tpak_empty"})
            put(img_ + c + ".tga", tga(4, 4, 24));
    }
    void SetUp() override {
        LAUNCHER_NEEDS_DISPLAY();
        ASSERT_TRUE(platform_open(&p_, nullptr, 320, 240));
        console_ = ConsoleDescriptor{};
        console_.id = "snes";
        console_.brand_image = "brand24.tga";
        m_->console = &console_;
        m_->players = 2;
    }
    void TearDown() override {
        backend_delete_textures();
        platform_close(&p_);
    }
    static std::string img_;
    LauncherPlatform p_ = {};
    ConsoleDescriptor console_{};
    std::unique_ptr<LauncherModel> m_{new LauncherModel()};
};
std::string Textures::img_;

TEST_F(Textures, TrueColourDepthsAndADamagedHeader) {
    struct Case {
        const char* pad;
        int width, height;  // 0: not loaded
    } cases[] = {{"pad24.tga", 6, 4}, {"pad32.tga", 5, 3}, {"pad_short.tga", 0, 0}, {"absent.tga", 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pad);
        console_.pad_image = c.pad;
        backend_load_textures(m_.get());
        const LauncherTextures& t = launcher_textures();
        EXPECT_EQ(t.pad.name != 0, c.width != 0);
        EXPECT_EQ(t.pad.width, c.width);
        EXPECT_EQ(t.pad.height, c.height);
        // The other pictures load the same whatever the pad was.
        EXPECT_NE(t.brand_mark.name, 0u);
        EXPECT_EQ(t.brand_mark.width, 8);
        EXPECT_EQ(t.memcard.width, 3);
        EXPECT_EQ(t.box_art.name, 0u);  // none was written
        backend_delete_textures();
        EXPECT_EQ(launcher_textures().pad.name, 0u);
        EXPECT_EQ(launcher_textures().brand_mark.name, 0u);
    }
}

TEST_F(Textures, CartridgesOnlyWithPakSlots) {
    console_.pad_image = "pad24.tga";
    for (int pak : {0, 1}) {
        SCOPED_TRACE(pak);
        console_.pak_support = pak;
        backend_load_textures(m_.get());
        const LauncherTextures& t = launcher_textures();
        for (int i = 0; i < 5; ++i) EXPECT_EQ(t.cart[i].name != 0, pak == 1) << "cart " << i;
        EXPECT_EQ(t.tpak_empty.name != 0, pak == 1);
        backend_delete_textures();
    }
}

}  // namespace
