// A package variant run through the console: the variant_frames cart,
// patched by a test-side IPS patch into the image a test program module
// was "translated" from, activated at profile 2 and driven by the generic
// frame driver through frame_entry. One boot per process.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/run/frame_runner.h"
#include "core/run/runtime.h"
#include "core/run/saves.h"
#include "core/snes.h"
#include "mods/mods_catalog.h"
#include "mods/variant.h"
#include "mods_test_util.h"
#include "patch_encoder.h"
#include "ppu/ppu.h"
#include "variant_test_util.h"

namespace {

// Byte offsets into g_ram of three 16-bit counters. The tests read them with wram16 to see how
// often the handlers and the main loop have run.
constexpr uint32_t NMI_COUNT = 0x0000, IRQ_COUNT = 0x0002, LOOPS = 0x0004;

// Low byte first, so the bytes 02 00 read as 2. The address must leave room for a second byte
// after it.
uint16_t wram16(uint32_t a) { return uint16_t(g_ram[a] | g_ram[a + 1] << 8); }

// Gives an empty string when the file cannot be opened, which the size check in Booted then
// catches. The 1 MiB buffer is cut down to the bytes actually read, so image.size() is the file's
// size up to that limit.
std::string read_cart(const char* name) {
    const std::string path = std::string(ZEP_TEST_CARTS_DIR) + "/" + name + ".sfc";
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return {};
    std::string image(1 << 20, '\0');
    image.resize(std::fread(image.data(), 1, image.size(), f));
    std::fclose(f);
    return image;
}

// Row-major with no gap between rows: the pixel at column x of row y is g_frame[y * 256 + x].
// render() passes 1024 as the pitch, which is 256 pixels of 4 bytes.
alignas(16) uint32_t g_frame[256 * 224];

// The driver's own lines of captured standard error (a sanitizer may add
// notes of its own).
std::string driver_lines(const std::string& text) {
    std::string out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        // nl becomes the start of the next line, so the newline is copied along with its line. A
        // last line without a newline ends at text.size(), which also ends the loop.
        nl = nl == std::string::npos ? text.size() : nl + 1;
        // 14 is the length of "[frame-driver]"; a line shorter than that compares unequal and is
        // dropped.
        if (text.compare(pos, 14, "[frame-driver]") == 0) out += text.substr(pos, nl - pos);
        pos = nl;
    }
    return out;
}

// Everything the cases share: the activation and the boot, done once.
struct Booted {
    TempDir dir;
    std::string cart, patched;
    const uint8_t* image = nullptr;
    uint64_t size = 0;
    int owned = 0;
    int activated = 0;
    char error[160] = "";
    Snes* s = nullptr;
    std::string boot_lines;
    uint16_t reset_vector = 0;

    // An early return leaves cart, activated or s at a value that VariantLive::SetUp rejects, and
    // SetUp checks them in the order they are filled here. A failed step therefore shows up as
    // that step's own message.
    Booted() {
        cart = read_cart("variant_frames");
        // The exact size makes the fixed offsets 0x7FFC and 0x7000 below valid.
        if (cart.size() != 0x8000) return;
        // In a 32 KiB LoROM image, file offset 0x7FFC is CPU address $00:FFFC, the reset vector,
        // low byte first. The uint8_t casts keep a signed char from spreading its sign bit into
        // the high byte.
        reset_vector = uint16_t(uint8_t(cart[0x7FFC]) | uint8_t(cart[0x7FFD]) << 8);
        // The patch marks the image in bytes the cart never runs.
        const std::string patch = penc::ips(penc::rec(0x7000, "VARIANT"));
        // The expected image is made by plain replacement of the same seven bytes, without the
        // patch code, so comparing the built image with it really tests the patching.
        patched = cart;
        patched.replace(0x7000, 7, "VARIANT");
        variant_test_module("vf-mod", patched);
        write_file(dir.path + "/vf.ips", patch);

        // m is a reference, so the records added below land in the manifest that mods_runtime()
        // hands to the registration. They must all be in place before that call.
        PackageManifest& m = variant_test_package(dir.path);
        ModVariant v = variant_test_record("vf", "vf-mod");
        v.patch = "p";
        // Two pokes go to bank $7E and one to $7F. Work RAM runs on across the two banks, so
        // 0x7F0102 ends up at g_ram[0x10102].
        v.boot_pokes = {{0x7E0100, 0xA1}, {0x7E0101, 0xB2}, {0x7F0102, 0xC3}};
        m.variants.push_back(v);
        // The id "p" is what v.patch refers to, and the digest is that of the patched image, not
        // of the cart.
        m.patches.push_back({"f", "p", "vf.ips", variant_test_hex(patched)});
        mods_register_variants(mods_runtime());   // as the catalog load does

        const std::string root = dir.path + "/saves";
        // Activation derives the profile's folder from this root, so it has to be set first.
        saves_set_dir(root.c_str());
        activated = activate_variant("vf", 2, reinterpret_cast<const uint8_t*>(cart.data()), cart.size(), &image,
                                     &size, &owned, error, sizeof error);
        if (!activated) return;
        s = runtime_boot(image, uint32_t(size));   // the built image lives until exit
        if (!s) return;
        testing::internal::CaptureStderr();
        // The first frame boots and takes no NMI, the other two take one each. The capture spans
        // all three, so a boot line repeated on a later frame would be seen.
        for (int i = 0; i < 3; ++i) frame_entry(0);
        boot_lines = driver_lines(testing::internal::GetCapturedStderr());
    }
};

// Built on the first call and never deleted, so the image and the console stay valid for the rest
// of the process. The cases share this one console and whatever state the previous case left in
// it.
Booted& booted() {
    static Booted* b = new Booted;
    return *b;
}

struct VariantLive : ::testing::Test {
    Snes* s = nullptr;
    void SetUp() override {
        Booted& b = booted();
        ASSERT_EQ(b.cart.size(), 0x8000u) << "variant_frames.sfc not built";
        ASSERT_EQ(b.activated, 1) << b.error;
        ASSERT_NE(b.s, nullptr);
        s = b.s;
    }
    // Renders the frame through the active descriptor into g_frame.
    void render() {
        ppu_set_output(s->ppu, g_frame, 1024, 1);
        const PortDescriptor* port = port_descriptor();
        // A fatal assertion in a helper leaves the helper alone; the calling test goes on with the
        // old contents of g_frame.
        ASSERT_NE(port, nullptr);
        port->render_frame();
    }
    // Samples column 128, the middle of the row.
    static uint32_t pixel(int row) { return g_frame[row * 256 + 128]; }
    // Tests the hue and not the brightness, since HDMA dims part of the picture: 0xFF800000 and
    // 0xFFF80000 are both red. The top byte is ignored.
    static bool red(uint32_t px) { return (px >> 16 & 0xFF) != 0 && (px & 0xFFFF) == 0; }
    static bool blue(uint32_t px) { return (px & 0xFF) != 0 && (px >> 8 & 0xFFFF) == 0; }
    // The strongest channel, which lets brightness be compared whatever the hue: 0xFF004000 gives
    // 0x40.
    static uint32_t level(uint32_t px) { return std::max({px >> 16 & 0xFF, px >> 8 & 0xFF, px & 0xFF}); }
};

}  // namespace

// The counters are compared with absolute values, so no frames beyond the three run in Booted may
// have passed before this case.
TEST_F(VariantLive, ActivatedPackageVariantBootsThroughItsPolicy) {
    Booted& b = booted();
    EXPECT_EQ(b.owned, 1) << "the built image is the caller's";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.image), size_t(b.size)), b.patched);
    EXPECT_STREQ(port_descriptor_name(), "vf");
    char want[96];
    std::snprintf(want, sizeof want, "[frame-driver] boot policy: 3 poke(s), entry $%06X\n", b.reset_vector);
    EXPECT_EQ(b.boot_lines, want) << "one line, on the boot frame only";
    EXPECT_EQ(g_ram[0x0100], 0xA1);
    EXPECT_EQ(g_ram[0x0101], 0xB2);
    EXPECT_EQ(g_ram[0x10102], 0xC3) << "a poke into bank $7F";
    EXPECT_EQ(wram16(NMI_COUNT), 2) << "three frames, none on the boot frame";
    EXPECT_EQ(wram16(IRQ_COUNT), 0);
    EXPECT_EQ(wram16(LOOPS), 3) << "WAI ends each frame after one pass";
    const std::string folder = b.dir.path + "/saves/variants/vf/p2";
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_EQ(std::string(saves_dir()), folder);
}

TEST_F(VariantLive, VirqRunsBeforeItsLineIsDrawnAndNeverPastThePicture) {
    frame_entry(0);
    // Set after frame_entry, so the IRQ falls into the drawing: the count is read just before
    // render() and must be one higher just after it.
    s->virq_enable = 1;
    s->vtime = 100;
    const uint16_t irqs = wram16(IRQ_COUNT);
    render();
    EXPECT_EQ(wram16(IRQ_COUNT), irqs + 1);
    EXPECT_TRUE(red(pixel(0)));
    EXPECT_TRUE(red(pixel(98))) << "rows before the IRQ line keep the NMI's colour";
    EXPECT_TRUE(blue(pixel(99))) << "line 100 draws row 99 after the handler ran";
    EXPECT_TRUE(blue(pixel(223)));
    // Both rows are still red, so the difference in level cannot come from the IRQ's colour
    // change.
    EXPECT_GT(level(pixel(30)), level(pixel(98))) << "the frame's HDMA dims the lower rows";
    EXPECT_EQ(level(pixel(30)), level(pixel(0)));

    const uint16_t nmis = wram16(NMI_COUNT);
    frame_entry(0);
    EXPECT_EQ(wram16(NMI_COUNT), nmis + 1);
    // With the IRQ out of reach, the NMI's red holds down to row 223, which the previous render
    // left blue.
    s->vtime = 300;
    render();
    EXPECT_EQ(wram16(IRQ_COUNT), irqs + 1) << "VTIME 300 lies past line 224";
    EXPECT_TRUE(red(pixel(223)));
    EXPECT_GT(level(pixel(30)), level(pixel(200))) << "HDMA is re-armed every frame";
    // The console is shared, so a later case would otherwise still have the IRQ switched on.
    s->virq_enable = 0;
}

TEST_F(VariantLive, NoNmiWhileItsEnableIsClearAndBootAgainAfterAStop) {
    const uint16_t nmis = wram16(NMI_COUNT);
    s->nmi_enable = 0;
    frame_entry(0);
    EXPECT_EQ(wram16(NMI_COUNT), nmis);
    s->nmi_enable = 1;

    BootPolicy p{};
    // The driver keeps the low 24 bits: a vector of 0x8000 becomes 0xFF008000 here and is printed
    // as $008000.
    p.entry = 0xFF000000u | booted().reset_vector;
    set_boot_policy(&p);
    // After a stop the next frame_entry is a boot frame again, and the policy has to be in place
    // by then.
    frame_driver_stop();
    testing::internal::CaptureStderr();
    frame_entry(0);
    char want[96];
    std::snprintf(want, sizeof want, "[frame-driver] boot policy: 0 poke(s), entry $%06X\n", booted().reset_vector);
    EXPECT_EQ(driver_lines(testing::internal::GetCapturedStderr()), want) << "the entry's bits above 23 are dropped";
    EXPECT_EQ(wram16(NMI_COUNT), 0) << "the reset code ran again and no NMI came on the boot frame";

    set_boot_policy(nullptr);
    frame_driver_stop();
    testing::internal::CaptureStderr();
    frame_entry(0);
    EXPECT_EQ(driver_lines(testing::internal::GetCapturedStderr()), "") << "no pokes and no entry: no line";
    // With no policy set, the current one is still a readable object, just without pokes.
    EXPECT_EQ(current_boot_policy()->poke_count, 0u);
}
