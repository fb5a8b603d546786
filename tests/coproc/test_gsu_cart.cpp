// The SuperFX check cart through the headless runner: the last frame shows
// exactly the picture its GSU program draws (computed here from the
// drawing's geometry and palette), NMIs landed on the fixed vector while the
// GSU owned ROM, and the cart's GSU bytes from the ca65 macros equal the
// test encoder's.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gsu_encoder.h"
#include "tools/png_frame.h"

namespace {

// A file that cannot be opened reads as an empty string, so callers notice a missing dump or ROM
// by checking the size.
std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

struct CartRun {
    // Stays -1 when the temporary directory cannot be made or the command did not exit normally,
    // so the check for 0 fails in both cases.
    int status = -1;
    std::string err, wram;
    std::vector<uint32_t> frame;  // 256 x 224 XRGB
};

CartRun run_cart(int frames) {
    char dir[] = "/tmp/zep_gsu_cart_XXXXXX";
    CartRun r;
    // mkdtemp fills in the X's in place, so dir has to be a writable array and the paths can only
    // be built from it after this call.
    if (!mkdtemp(dir)) return r;
    const std::string d = dir, wram = d + "/wram.bin", png = d + "/frame.png", err = d + "/err.txt";
    const std::string cmd = std::string(ZEP_CART_RUN) + " " + ZEP_TEST_CARTS_DIR + "/superfx_plot.sfc --frames " +
                            std::to_string(frames) + " --wram-dump " + wram + " --dump-png " + png +
                            " >/dev/null 2>" + err;
    // system() waits for the command to end, so the dumps are complete before they are read back
    // below.
    const int st = std::system(cmd.c_str());
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.wram = slurp(wram);
    r.err = slurp(err);
    r.frame = png_frame_read(png, 256, 224);
    // rmdir removes only an empty directory, so the three files have to go first.
    for (const std::string& f : {wram, png, err}) std::remove(f.c_str());
    rmdir(dir);
    return r;
}

// The colour indexes the cart's GSU program draws into its 256 x 128 screen.
std::vector<uint8_t> picture() {
    std::vector<uint8_t> px(256 * 128, 0);
    struct Rect {
        uint32_t x, y, w, h;
        uint8_t c;
    };
    const Rect rects[] = {{8, 8, 64, 40, 1}, {40, 24, 80, 56, 2}, {136, 8, 104, 32, 3},
                          {16, 88, 96, 32, 4}, {200, 40, 48, 80, 6}};
    // Later rectangles paint over earlier ones. The first two overlap at x 40 to 71, y 24 to 47,
    // where index 2 must win, so the table order matters.
    for (const Rect& r : rects)
        for (uint32_t y = r.y; y < r.y + r.h; ++y)
            for (uint32_t x = r.x; x < r.x + r.w; ++x) px[y * 256 + x] = r.c;
    // The band: COLR $5A dithered, the low nibble on even squares.
    for (uint32_t y = 64; y < 128; ++y)
        for (uint32_t x = 128 + (y - 64); x < 128 + (y - 64) + 16; ++x) px[y * 256 + x] = ((x ^ y) & 1) ? 5 : 10;
    return px;
}

// BGR555 at full brightness, each channel widened as (c << 3) | (c >> 2).
uint32_t xrgb(uint16_t c) {
    // Copying the top bits into the low ones stretches 0..31 over the full 0..255: 31 becomes 248
    // | 7 = 255 and 16 becomes 128 | 4 = 132.
    auto wide = [](uint32_t v) { return (v << 3) | (v >> 2); };
    // Red sits in the low five bits of BGR555 but in bits 16 to 23 here, so $001F becomes $FF0000
    // and $7FE0 becomes $00FFFF.
    return wide(c & 31) << 16 | wide((c >> 5) & 31) << 8 | wide((c >> 10) & 31);
}

TEST(GsuCart, ShowsThePictureTheGsuDrew) {
    const CartRun r = run_cart(30);
    ASSERT_EQ(r.status, 0) << r.err;
    // The size checks come before any indexing, because a failed run leaves these buffers empty.
    ASSERT_EQ(r.wram.size(), 131072u);
    ASSERT_EQ(r.frame.size(), 256u * 224u) << "no readable frame";
    const uint16_t palette[16] = {0x0000, 0x001F, 0x03E0, 0x7C00, 0x7FFF, 0x03FF, 0x7C1F, 0,
                                  0,      0,      0x7FE0, 0,      0,      0,      0,      0};
    const std::vector<uint8_t> px = picture();
    size_t wrong = 0;
    for (uint32_t y = 0; y < 224; ++y) {
        for (uint32_t x = 0; x < 256; ++x) {
            // px covers just 128 rows. The test on y keeps the index inside it and expects colour
            // 0 in rows 128 to 223.
            const uint32_t want = xrgb(palette[y < 128 ? px[y * 256 + x] : 0]);
            // The counter moves only on a mismatch. Wrong pixels past the fifth are still counted
            // but no longer printed.
            if (r.frame[y * 256 + x] != want && ++wrong <= 5)
                ADD_FAILURE() << "pixel (" << x << ", " << y << "): " << std::hex << r.frame[y * 256 + x]
                              << " want " << want;
        }
    }
    EXPECT_EQ(wrong, 0u);
    // Plain char may be signed: without the cast $DE would turn negative and spoil the 16-bit
    // value put together below.
    const auto byte = [&](size_t at) { return uint8_t(r.wram[at]); };
    EXPECT_EQ(byte(0x304) | byte(0x305) << 8, 0xC0DE) << "the picture was shown";
    EXPECT_GE(byte(0x300), 1) << "NMIs landed on the fixed vector at $0108 while the GSU ran";
    EXPECT_GE(byte(0x302), 2) << "the IRQ at each STOP";
    EXPECT_GE(byte(0x306), 1) << "the busy job went round";
}

TEST(GsuCart, MacrosEmitTheEncodersBytes) {
    const std::string rom = slurp(std::string(ZEP_TEST_CARTS_DIR) + "/superfx_plot.sfc");
    ASSERT_EQ(rom.size(), 131072u);
    // The origin matters for iwt_label, which encodes an absolute address; branches hold relative
    // distances.
    gsu_asm::Asm a(0x8000);
    // The label is used once before its definition and once after, so both a forward and a
    // backward reference are compared.
    a.op("stop").op("nop").op("cache").op("lsr").op("rol").branch("bra", "back").label("back").branch("bge", "back");
    for (const char* b : {"blt", "bne", "beq", "bpl", "bmi", "bcc", "bcs", "bvc", "bvs"}) a.branch(b, "fwd");
    a.label("fwd")
        .op("to", 15).op("with", 14).op("stw", 11).op("stb", 10).op("loop").op("alt1").op("alt2").op("alt3")
        .op("ldw", 9).op("ldb", 8).op("plot").op("rpix").op("swap").op("color").op("cmode").op("not")
        .op("add", 1).op("adc", 2).op("addi", 3).op("adci", 4).op("sub", 5).op("sbc", 6).op("subi", 7)
        .op("cmp", 8).op("merge").op("and", 9).op("bic", 10).op("andi", 11).op("bici", 12).op("mult", 13)
        .op("umult", 14).op("multi", 15).op("umulti", 0).op("sbk").op("link", 3).op("sex").op("asr")
        .op("div2").op("ror").op("jmp", 8).op("ljmp", 13).op("lob").op("fmult").op("lmult")
        .op("ibt", 7, -100).op("lms", 6, 0x1FE).op("sms", 5, 0x40).op("from", 4).op("hib").op("or", 3)
        .op("xor", 2).op("ori", 1).op("xori", 15).op("inc", 14).op("getc").op("ramb").op("romb").op("dec", 0)
        .op("getb").op("getbh").op("getbl").op("getbs").iwt_label(12, "fwd").op("lm", 11, 0xBEEF)
        .op("sm", 10, 0x0101);
    const std::vector<uint8_t> want = a.finish();
    const std::vector<uint8_t> got(rom.begin() + 0x18000, rom.begin() + 0x18000 + long(want.size()));
    EXPECT_EQ(got, want);
    // The comparison above covers only as many bytes as the encoder made, so a longer table in the
    // ROM would show up here.
    EXPECT_EQ(uint8_t(rom[0x18000 + want.size()]), 0xFF) << "nothing more in the table";
}

}  // namespace
