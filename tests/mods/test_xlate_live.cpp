// The translation patcher's passes on a booted cartridge: the image, work
// RAM and VRAM of the console that runtime_boot made current.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <string>
#include <vector>

#include "core/bus.h"
#include "core/cart.h"
#include "core/run/runtime.h"
#include "core/snes.h"
#include "mods/xlate.h"
#include "mods_test_util.h"
#include "ppu/ppu.h"

namespace {

// Runs xlate_apply_patches against the memory of a real console and checks which bytes changed and
// how the stats counters moved. The console is booted once and shared, while the patcher is shut
// down around each test. A test first plants or records the bytes at its addresses, then loads a
// table whose source bytes match them, and only then applies, because a pass compares memory
// before writing. The three memories differ in when they are visited: ROM once per load or
// language change, RAM on every call, VRAM only while marked dirty.
std::string hex(const uint8_t* p, size_t n) {
    std::string s;
    char b[4];
    for (size_t i = 0; i < n; ++i) {
        // Two digits, a blank and the NUL fill the four bytes exactly. The blank after the last
        // pair does no harm, as the table's hex form skips separators.
        std::snprintf(b, sizeof b, "%02X ", p[i]);
        s += b;
    }
    return s;
}

struct XlateLive : ::testing::Test {
    TempDir dir;
    Snes* s = nullptr;
    uint16_t* vram = nullptr;
    void SetUp() override {
        // The fixture is built anew for each test, but this static runs its lambda once per
        // process. A cartridge that cannot be opened is remembered as null, and every test then
        // stops at the assertion below.
        static Snes* booted = [] {
            const std::string path = std::string(ZEP_TEST_CARTS_DIR) + "/lorom_min.sfc";
            FILE* f = std::fopen(path.c_str(), "rb");
            if (!f) return static_cast<Snes*>(nullptr);
            std::vector<uint8_t> image(1 << 20);
            // Shrinks the 1 MiB buffer to what was read, so that the boot sees the file's real
            // size.
            image.resize(std::fread(image.data(), 1, image.size(), f));
            std::fclose(f);
            return runtime_boot(image.data(), uint32_t(image.size()));
        }();
        s = booted;
        ASSERT_NE(s, nullptr);
        ASSERT_NE(s->cart, nullptr);
        vram = ppu_vram(s->ppu);
        xlate_shutdown();
    }
    void TearDown() override { xlate_shutdown(); }
    void load(const std::string& text, const char* lang) {
        const std::string path = dir.path + "/t.toml";
        write_file(path, text);
        // A fatal assertion needs a void function and leaves only this helper; the calling test
        // continues with its next line.
        ASSERT_EQ(xlate_init(path.c_str(), lang), 1) << xlate_last_error();
    }
    nlohmann::json stats() {
        char buf[512];
        xlate_command("stats", buf, sizeof buf);
        return nlohmann::json::parse(buf);
    }
};

}  // namespace

TEST_F(XlateLive, RomPassFollowsTheFallbackAndOffPutsTheSourceBack) {
    uint8_t* rom = s->cart->rom;
    const uint32_t end = s->cart->rom_size;
    // Copies, not pointers: the pass writes into the image itself, and these bytes serve both as
    // the source in the table and as the expected result after off.
    const std::vector<uint8_t> orig_mid(rom + 0x100, rom + 0x104);
    const std::vector<uint8_t> orig_end(rom + end - 2, rom + end);
    // Only the first two of the six rows can apply. AbcA becomes E1 62 63 E1, as long as its
    // source. The third row needs one byte beyond the image, and the fourth has eight bytes of
    // text for a one-byte source. In the last two the end wraps: 0xFFFFFFF0 plus 32 bytes gives
    // 0x10 in 32 bits, which a plain comparison with the size would accept.
    load("fr_fallback = \"en\"\n"
         "[[glyph]]\nchar = \"A\"\nhex = \"E1\"\n"
         "[[rom_patch]]\naddress = 0x100\nsource_hex = \"" + hex(orig_mid.data(), 4) + "\"\nen = \"AbcA\"\n"
         "[[rom_patch]]\naddress = " + std::to_string(end - 2) + "\nsource_hex = \"" + hex(orig_end.data(), 2) +
             "\"\nen_hex = \"55 66\"\n"
         "[[rom_patch]]\naddress = " + std::to_string(end - 1) + "\nsource_hex = \"" + hex(orig_end.data(), 2) +
             "\"\nen_hex = \"77 88\"\n"
         "[[rom_patch]]\naddress = 0x200\nsource_hex = \"00\"\nen = \"too long\"\n"
         // Rows whose end wraps in 32 bits must lie outside the image.
         "[[rom_patch]]\naddress = 0xFFFFFFF0\nsource_hex = \"" + std::string(64, '0') + "\"\nen_hex = \"" +
             std::string(64, 'E') + "\"\n"
         "[[rom_patch]]\naddress = 0xFFFFFFFF\nsource_hex = \"00 00\"\nen_hex = \"EE EE\"\n",
         "fr");
    xlate_apply_patches();
    EXPECT_EQ(std::vector<uint8_t>(rom + 0x100, rom + 0x104), (std::vector<uint8_t>{0xE1, 'b', 'c', 0xE1}))
        << "fr has no text: en's, through the glyphs";
    EXPECT_EQ(rom[end - 2], 0x55) << "a patch ending exactly at the image's end applies";
    EXPECT_EQ(rom[end - 1], 0x66) << "the one a byte further is skipped";
    auto j = stats();
    EXPECT_EQ(j["rom_applies"], 2);
    EXPECT_EQ(j["effective_language"], "en");
    // Counts the rows loaded, including the four that cannot apply.
    EXPECT_EQ(j["rom_patches"], 6);

    xlate_apply_patches();
    EXPECT_EQ(stats()["rom_applies"], 2) << "the ROM pass runs once per load or language change";

    xlate_set_language("off");
    xlate_apply_patches();
    EXPECT_EQ(std::vector<uint8_t>(rom + 0x100, rom + 0x104), orig_mid) << "off restores the game's bytes";
    EXPECT_EQ(std::vector<uint8_t>(rom + end - 2, rom + end), orig_end);
    // Putting the source back counts as an apply too: two translations and two restores.
    EXPECT_EQ(stats()["rom_applies"], 4);
    EXPECT_EQ(stats()["effective_language"], "off");
}

TEST_F(XlateLive, RamPassMapsBanksAndRewritesEveryCall) {
    uint8_t* w = s->wram;
    // Each planted byte equals the source of its row; a RAM row writes only over content it
    // recognises.
    w[0x1234] = 0x11;
    w[0x10000] = 0x22;
    w[0x10500] = 0x33;
    // Three section names feed the same RAM pass. Work RAM is 0x20000 bytes, so 0x020000 is the
    // first offset outside it.
    load("[[ram_patch]]\naddress = 0x7E1234\nsource_hex = \"11\"\nen_hex = \"A1\"\n"
         "[[entry]]\naddress = 0x7F0000\nsource_hex = \"22\"\nen_hex = \"A2\"\n"
         "[[glyph_label]]\naddress = 0x010500\nsource_hex = \"33\"\nen_hex = \"A3\"\n"   // banks $00/$01 as offsets
         "[[ram_patch]]\naddress = 0x020000\nsource_hex = \"00\"\nen_hex = \"EE\"\n"     // outside work RAM
         "[[ram_patch]]\naddress = 0xFFFFFFF0\nsource_hex = \"" + std::string(64, '0') + "\"\nen_hex = \"" +
             std::string(64, 'E') + "\"\n"
         "[[ram_patch]]\naddress = 0xFFFFFFFF\nsource_hex = \"00 00\"\nen_hex = \"EE EE\"\n"
         "[[ram_patch]]\naddress = 0x7E0600\nsource_hex = \"00\"\nfr_hex = \"EE\"\n",   // no en: nothing
         "en");
    // Taken after the planting, so the count below sees the pass's own writes and nothing else.
    const std::vector<uint8_t> before(w, w + 0x20000);
    xlate_apply_patches();
    EXPECT_EQ(w[0x1234], 0xA1) << "$7E:1234 is offset 0x1234";
    EXPECT_EQ(w[0x10000], 0xA2) << "$7F:0000 is offset 0x10000";
    EXPECT_EQ(w[0x10500], 0xA3) << "$01:0500 taken as the offset itself";
    EXPECT_EQ(stats()["ram_applies"], 3);
    size_t changed = 0;
    for (size_t i = 0; i < before.size(); ++i) changed += before[i] != w[i];
    EXPECT_EQ(changed, 3u) << "rows past the end, wrapping in 32 bits, write nothing";

    w[0x1234] = 0x11;   // the game writes its own text again
    w[0x10000] = 0x99;  // or something unknown
    xlate_apply_patches();
    EXPECT_EQ(w[0x1234], 0xA1);
    EXPECT_EQ(w[0x10000], 0x99) << "unknown content is left alone";
    // Only 0x1234 adds to the three: 0x10500 still holds A3, and 0x10000 was refused.
    EXPECT_EQ(stats()["ram_applies"], 4) << "memory already holding the translation is not counted";

    xlate_set_language("off");
    xlate_apply_patches();
    EXPECT_EQ(w[0x1234], 0xA1) << "off does not put RAM back";
}

TEST_F(XlateLive, VramPassWritesHalvesAndHonoursGuards) {
    // Clears bytes 0x200 to 0x27F, which hold every target and guard inside VRAM. The source 99
    // therefore matches nowhere, and those rows depend on their guard alone.
    for (uint32_t i = 0x100; i < 0x140; ++i) vram[i] = 0;
    vram[0x100] = 0x1122;   // bytes 0x200 (low 0x22), 0x201 (high 0x11)
    vram[0x101] = 0x3344;
    vram[0x120] = 0xBEEF;   // guard bytes at 0x240: EF BE
    // Addresses count bytes while vram holds words, low byte first. Row one starts at 0x201, the
    // high half of word 0x100, and goes on into the low half of word 0x101: 11 44 becomes AA BB.
    load("[[vram_patch]]\naddress = 0x201\nsource_hex = \"11 44\"\nen_hex = \"AA BB\"\n"
         "[[vram_patch]]\naddress = 0x210\nsource_hex = \"99\"\nguard_address = 0x240\nguard_hex = \"EF BE\"\n"
             "en_hex = \"CC\"\n"
         "[[vram_patch]]\naddress = 0x212\nsource_hex = \"99\"\nguard_address = 0x240\nguard_hex = \"EF 00\"\n"
             "en_hex = \"DD\"\n"
         "[[vram_patch]]\naddress = 0x220\nsource_hex = \"99\"\nguard_address = 0xFFFFFFFF\nguard_hex = \"00\"\n"
             "en_hex = \"DD\"\n"
         "[[vram_patch]]\naddress = 0xFFFFFFF0\nsource_hex = \"" + std::string(64, '0') + "\"\nen_hex = \"" +
             std::string(64, 'E') + "\"\n",
         "en");
    xlate_apply_patches();
    EXPECT_EQ(vram[0x100], 0xAA22) << "an odd address writes the high half and keeps the low";
    EXPECT_EQ(vram[0x101], 0x33BB);
    EXPECT_EQ(vram[0x108], 0x00CC) << "a matching guard writes over unknown content";
    EXPECT_EQ(vram[0x109], 0x0000) << "a mismatching guard writes nothing";
    EXPECT_EQ(vram[0x110], 0x0000) << "a guard past VRAM's end writes nothing";
    EXPECT_EQ(stats()["vram_applies"], 2);
    EXPECT_EQ(xlate_state()->vram_dirty, 0) << "cleared even though a guard failed";

    // Written straight into the array, this does not pass through the data port, so nothing marks
    // VRAM dirty.
    vram[0x120] = 0x00EF;   // now the second guard matches
    xlate_apply_patches();
    EXPECT_EQ(vram[0x109], 0x0000) << "not dirty: the pass does not run";
    xlate_mark_vram_dirty();
    xlate_apply_patches();
    EXPECT_EQ(vram[0x109], 0x00DD) << "a VRAM write retries the guard";
    // Only the second guarded row is new. The first row already holds its translation, and the
    // guard EF BE no longer matches.
    EXPECT_EQ(stats()["vram_applies"], 3);
}

TEST_F(XlateLive, VramHookOnlyMarksWhileEnabled) {
    XlateState* st = xlate_state();
    st->vram_dirty = 0;
    ppu_write_register(s->ppu, 0x18, 0x12);
    EXPECT_EQ(st->vram_dirty, 0) << "disabled: the port write changes nothing";
    load("", "en");
    // The load set the mark itself; without clearing it the last check would pass even if the hook
    // did nothing. The pointer st from before the load is still used, so a load must refill the
    // same state object.
    st->vram_dirty = 0;
    ppu_write_register(s->ppu, 0x18, 0x12);
    EXPECT_EQ(st->vram_dirty, 1) << "the picture unit's data port calls the mark";
}
