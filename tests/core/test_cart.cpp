// Cartridge loader: header scoring, board decision, mirroring, battery RAM,
// and the board read/write tables.
#include <string>

#include "core/cart_plan.h"
#include "fakes/fixture.h"

// Writes one internal header into an image the way a cartridge's build
// would: title, map mode, chipset, sizes, a matching checksum pair and a
// reset vector pointing at SEI.
struct ImageSpec {
    // The 512 KiB default agrees with rom_code 0x09, since 1 KiB shifted left by 9 is 0x80000.
    // Changing the size alone leaves the header's ROM code as it was.
    uint32_t size = 0x80000;
    uint32_t header = 0x7FC0;   // offset of the $FFC0 byte (before any copier header)
    bool copier = false;
    const char* name = "ZEP TEST CART        ";
    uint8_t map = 0x20;
    uint8_t chipset = 0x00;
    uint8_t rom_code = 0x09;
    uint8_t ram_code = 0x00;
    uint8_t maker = 0x01;
    uint8_t subtype = 0x00;
    uint8_t exram_code = 0x00;
    bool good = true;           // checksum pair, vector and opcode all plausible
};

// Fills the image first, then lays the header over the filler, and puts the copier block in front
// last. That order lets every offset here ignore the copier header.
static std::vector<uint8_t> build_image(const ImageSpec& sp) {
    std::vector<uint8_t> img(sp.size, 0x00);
    // The byte is the 4 KiB block number cut to 8 bits: offset 0x1000 holds 0x01, 0x7FC0 holds
    // 0x07. The pattern therefore starts over after 256 blocks, at each 1 MiB.
    for (uint32_t i = 0; i < sp.size; ++i) img[i] = uint8_t(i >> 12);  // distinguishable 4 KiB blocks
    uint32_t p = sp.header;
    // A header that would run past the end is left out rather than written out of bounds. At
    // 0x7FC0 it needs at least 32 KiB, because 0x7FC0 + 0x40 is 0x8000. The offset must also be at
    // least 0x10, as the clear below starts that far ahead of it.
    if (p + 0x40 <= sp.size) {
        // Clears the 16 bytes ahead of the title as well as the 64 from it on, so that fields not
        // set below read 0 instead of filler such as 0x07.
        std::memset(&img[p - 0x10], 0, 0x50);
        // Copies 21 characters without looking for a terminator, so a replacement title has to be
        // padded with spaces to that length.
        for (int i = 0; i < 21; ++i) img[p + i] = uint8_t(sp.name[i]);
        img[p + 0x15] = sp.map;
        img[p + 0x16] = sp.chipset;
        img[p + 0x17] = sp.rom_code;
        img[p + 0x18] = sp.ram_code;
        img[p + 0x19] = 0x01;
        img[p + 0x1A] = sp.maker;
        // The sub-type and the expansion RAM code sit before the title, at $FFBF and $FFBD when
        // the title is at $FFC0.
        img[p - 1] = sp.subtype;
        img[p - 3] = sp.exram_code;
        // The good pair is 0x1234 and 0xEDCB, which add up to 0xFFFF. The bad pair is 0x1111
        // twice, which does not. Neither is summed from the image's bytes, so this only serves a
        // check of the pair against itself.
        uint16_t sum = sp.good ? 0x1234 : 0x1111;
        uint16_t comp = sp.good ? uint16_t(~0x1234) : 0x1111;
        img[p + 0x1C] = uint8_t(comp);
        img[p + 0x1D] = uint8_t(comp >> 8);
        img[p + 0x1E] = uint8_t(sum);
        img[p + 0x1F] = uint8_t(sum >> 8);
        // 0x8000 lies in the half of the bank where ROM is mapped; 0x1000 lies below it, which
        // makes the vector implausible.
        uint16_t reset = sp.good ? 0x8000 : 0x1000;
        img[p + 0x3C] = uint8_t(reset);
        img[p + 0x3D] = uint8_t(reset >> 8);
        // Turns the reset address into an image offset relative to the header's bank. With reset
        // 0x8000, a header at 0x7FC0 gives offset 0 and one at 0xFFC0 gives 0x8000. The bad vector
        // 0x1000 with a header at 0x7FC0 gives 0x1000.
        uint32_t first = (reset & 0x7FFF) + p - 0x7FC0;
        // 0x78 is the opcode of SEI, and 0x00 is BRK. This overwrites one filler byte, so a good
        // LoROM image starts with 0x78 and not 0x00.
        if (first < sp.size) img[first] = sp.good ? 0x78 : 0x00;
    }
    // Has to come last: it moves everything up by 0x200, so a header built at 0x7FC0 ends up at
    // 0x81C0.
    if (sp.copier) img.insert(img.begin(), 512, 0xEE);
    return img;
}

struct Cart : CoreFixture {
    // Loads an image while holding back what the loader prints, which tests can then compare
    // through `out`. The bus is handed the cartridge's current battery RAM pointer and size after
    // each attempt, whether or not the load succeeded.
    bool load_image(const std::vector<uint8_t>& img, std::string* out = nullptr) {
        testing::internal::CaptureStdout();
        bool ok = snes_load(s, img.data(), int32_t(img.size()));
        std::string text = testing::internal::GetCapturedStdout();
        if (out) *out = text;
        bus_set_battery_view(s->cart->sram, s->cart->sram_size);
        return ok;
    }
};

TEST_F(Cart, TooSmallImagesFail) {
    // One byte short of 32 KiB, the largest size that must still be refused.
    std::vector<uint8_t> img(32767, 0);
    std::string out;
    EXPECT_FALSE(load_image(img, &out));
    EXPECT_EQ(out, "Failed to load rom: rom to small (32767 bytes)\n");
    img.resize(32768);
    EXPECT_TRUE(load_image(img)) << "exactly 32 KiB parses only the first candidate and loads";
    EXPECT_EQ(s->cart->rom_size, 32768u);
    EXPECT_EQ(s->cart->type, CART_LOROM) << "all candidates negative: $7FC0 is taken";
}

TEST_F(Cart, CandidateChoice) {
    struct Case { ImageSpec spec; uint8_t type; bool copier; const char* why; };
    ImageSpec lo;
    ImageSpec hi;
    // A HiROM header sits one 32 KiB block higher than a LoROM one; the map byte has to agree with
    // the position, hence 0x21 with 0xFFC0.
    hi.header = 0xFFC0;
    hi.map = 0x21;
    ImageSpec hi_copier = hi;
    hi_copier.size = 0x400000;
    hi_copier.copier = true;
    ImageSpec lo_copier = lo;
    lo_copier.copier = true;
    const Case cases[] = {
        {lo, CART_LOROM, false, "LoROM header at $7FC0"},
        {hi, CART_HIROM, false, "HiROM header at $FFC0"},
        {hi_copier, CART_HIROM, true, "copier header shifts HiROM to $101C0"},
        {lo_copier, CART_LOROM, true, "copier header shifts LoROM to $81C0"},
    };
    for (const Case& c : cases) {
        // Rebuilds the fixture so that no case sees the cartridge of the one before. The
        // framework's own SetUp precedes the first pair and its TearDown follows the last, so the
        // calls stay balanced.
        TearDown();
        SetUp();
        std::vector<uint8_t> img = build_image(c.spec);
        ASSERT_TRUE(load_image(img)) << c.why;
        EXPECT_EQ(s->cart->type, c.type) << c.why;
        // The recorded length leaves out the 512 copier bytes: an image of 0x80200 bytes must
        // report 0x80000.
        EXPECT_EQ(s->cart->image_length, int32_t(c.spec.size)) << c.why;
        // With a copier header dropped, ROM byte 1 is the image's byte 1.
        EXPECT_EQ(s->cart->rom[1], 0x00) << c.why;
        // Had the copier header been kept, this byte would come from image offset 0xE00 and read
        // 0x00, and byte 1 would read 0xEE.
        EXPECT_EQ(s->cart->rom[0x1000], 0x01) << c.why;
    }
}

// Scores the same header in a good and a bad form by calling the scorer directly, without loading
// a cartridge. The totals are exact, so a change to any weight in the scorer must be carried over
// to the sums here.
TEST_F(Cart, ScoringTerms) {
    ImageSpec sp;
    std::vector<uint8_t> img = build_image(sp);
    RomHeader h;
    score_rom_header(img.data(), int32_t(img.size()), 0x7FC0, &h);
    // map +10, coproc +5, chips +5, region +5, checksum +8, vector +8, SEI +6
    EXPECT_EQ(h.score, 47);
    EXPECT_STREQ(h.name, "ZEP TEST CART        ");
    EXPECT_EQ(h.rom_size, 512u * 1024);
    // Spoils the checksum pair, the vector and the opcode together. They swing the score by 14, 28
    // and 12, which is the whole difference of 54 between 47 and -7.
    sp.good = false;
    img = build_image(sp);
    score_rom_header(img.data(), int32_t(img.size()), 0x7FC0, &h);
    // map +10, +5, +5, +5, checksum -6, vector -20, BRK at the vector -6
    EXPECT_EQ(h.score, -7);
    // Replaces the space after "ZEP" with a control character, in the image only.
    img[0x7FC0 + 3] = 0x07;
    score_rom_header(img.data(), int32_t(img.size()), 0x7FC0, &h);
    EXPECT_EQ(h.name[3], '.') << "unprintable name bytes become dots";
    // Passing a length of 100 puts the candidate at 0x7FC0 out of range although the buffer itself
    // is larger.
    score_rom_header(img.data(), 100, 0x7FC0, &h);
    EXPECT_EQ(h.score, -50) << "a candidate beyond the image is not parsed";
}

// The ROM buffer grows to the next power of two, while image_length keeps the size of the file: 4
// MiB against 3 MiB.
TEST_F(Cart, ThreeMegabyteImageMirrorsToFour) {
    ImageSpec sp;
    sp.size = 0x300000;
    std::vector<uint8_t> img = build_image(sp);
    ASSERT_TRUE(load_image(img));
    EXPECT_EQ(s->cart->rom_size, 0x400000u);
    EXPECT_EQ(s->cart->image_length, 0x300000);
    EXPECT_EQ(std::memcmp(s->cart->rom + 0x300000, s->cart->rom + 0x200000, 0x100000), 0)
        << "the last MiB repeats the third";
    EXPECT_EQ(s->cart->rom[0x2FF000], img[0x2FF000]);
}

TEST_F(Cart, BoardDecision) {
    // A null `name` keeps the default title and a null `line` skips the output check. `type` is
    // compared only when the load is expected to succeed. Some neighbouring rows differ in one
    // field, to show what decides: the sub-type for map 20 with chipset F3, the title for map 31
    // with chipset 05.
    struct Case { uint8_t map, chipset, maker, subtype; const char* name; bool ok; uint8_t type; const char* line; };
    const Case cases[] = {
        {0x20, 0x13, 0x01, 0, nullptr, true, CART_SUPERFX, nullptr},
        {0x23, 0x35, 0x01, 0, nullptr, true, CART_SA1, nullptr},
        {0x20, 0xF3, 0x33, 0x10, nullptr, true, CART_CX4, nullptr},
        {0x20, 0xF3, 0x33, 0x00, nullptr, true, CART_LOROM,
         "Warning! Unmodelled custom coprocessor ($FFBF sub-type 00)"},
        {0x20, 0x03, 0x01, 0, nullptr, true, CART_DSP1, nullptr},
        {0x21, 0x05, 0x01, 0, nullptr, false, 0,
         "Failed to load rom: unsupported NEC DSP board (map=21, cartridge type=05)\n"},
        {0x31, 0x05, 0x01, 0, "SUPER MARIO KART     ", true, CART_DSP1_HIROM, nullptr},
        {0x31, 0x05, 0x01, 0, "OTHER DSP GAME       ", false, 0, "unsupported NEC DSP board (map=31"},
        {0x22, 0x43, 0x33, 0, nullptr, true, CART_SDD1, nullptr},
        {0x20, 0x00, 0x01, 0, "STAR OCEAN           ", true, CART_SDD1, nullptr},
        {0x20, 0x00, 0x01, 0, nullptr, true, CART_LOROM, "-> cartType=1\n"},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        ImageSpec sp;
        sp.map = c.map;
        sp.chipset = c.chipset;
        sp.maker = c.maker;
        sp.subtype = c.subtype;
        if (c.name) sp.name = c.name;
        // An odd map byte, such as 0x21, 0x23 or 0x31, gets its header at the HiROM position.
        if (c.map & 1) {
            sp.header = 0xFFC0;
        }
        std::string out;
        bool ok = load_image(build_image(sp), &out);
        EXPECT_EQ(ok, c.ok) << std::hex << int(c.map) << "/" << int(c.chipset) << out;
        if (c.ok) {
            EXPECT_EQ(s->cart->type, c.type) << std::hex << int(c.map) << "/" << int(c.chipset);
        }
        if (c.line) {
            // Searches for the text anywhere in the output, so rows may give just a fragment of
            // the message.
            EXPECT_NE(out.find(c.line), std::string::npos) << out;
        }
    }
}

TEST_F(Cart, BatteryRamSizing) {
    // `mods` is the RAM size a mod asks for. The header's size is 1 KiB shifted left by the RAM
    // code: code 3 gives 8192, and code 0x1F would give 2^41, too large for 32 bits. The mod's
    // request decides only in rows where the header yields no size; with RAM code 0 the result
    // stays 1024 although the mod asks for 4096.
    struct Case { uint8_t chipset; uint8_t ram_code; uint32_t mods; uint32_t expect; const char* why; };
    const Case cases[] = {
        {0x02, 0x03, 0, 8192, "ROM+RAM+battery asks 8 KiB"},
        {0x00, 0x03, 0, 0, "ROM only: the RAM byte is ignored"},
        {0x00, 0x03, 2048, 2048, "ROM only: a mod's request counts"},
        {0x02, 0x00, 4096, 1024, "RAM byte 0 still means 1 KiB"},
        {0x02, 0x14, 0, CART_SRAM_MAX, "1 GiB request bounded"},
        {0x02, 0x1F, 0, 0, "a shift that overflows gives none"},
        {0x02, 0x1F, 2048, 2048, "an overflowing size falls back to the mod's request"},
        {0x13, 0x00, 0, 65536, "SuperFX without a size: 64 KiB"},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        // Must be set before the load, because that is when the size is decided.
        g_fake.mods_sram = c.mods;
        ImageSpec sp;
        sp.chipset = c.chipset;
        sp.ram_code = c.ram_code;
        ASSERT_TRUE(load_image(build_image(sp))) << c.why;
        EXPECT_EQ(s->cart->sram_size, c.expect) << c.why;
    }
}

TEST_F(Cart, LoromBatteryMirrorsAndGeneralPath) {
    load(CART_LOROM, 0x80000, 0x2000);
    snes_write(s, 0x700000, 0xAA);
    EXPECT_EQ(snes_read(s, 0x700000), 0xAA);
    // Offset 0x2000 masked to 8 KiB is 0, the byte written above.
    EXPECT_EQ(snes_read(s, 0x702000), 0xAA) << "8 KiB repeats in the 32 KiB page";
    EXPECT_EQ(snes_read(s, 0xF00000), 0xAA);
    snes_write(s, 0xF00001, 0xBB);
    EXPECT_EQ(s->cart->sram[1], 0xBB) << "bank $F0 writes reach battery RAM too";
    // Each LoROM bank supplies 32 KiB, so bank $70 starts at 0x70 * 0x8000 = 0x380000. Wrapped to
    // a 512 KiB ROM that is offset 0.
    EXPECT_EQ(snes_read(s, 0x708000), rom_byte(0x70 * 0x8000 % 0x80000)) << "upper half is ROM";
    EXPECT_EQ(snes_read(s, 0x000000 | 0x8000), rom_byte(0));
    EXPECT_EQ(snes_read(s, 0x400000), rom_byte(0x40 * 0x8000 % 0x80000)) << "bit-6 banks map both halves";
    EXPECT_EQ(snes_read(s, 0x006000), 0) << "nothing mapped below $8000 in system banks";
}

TEST_F(Cart, HiromBoardMapping) {
    load(CART_HIROM, 0x100000, 0x2000);
    // HiROM banks are linear: the 16-bit address is the offset within a 64 KiB bank, and bank $C0
    // is the first.
    EXPECT_EQ(snes_read(s, 0xC01234), rom_byte(0x1234));
    EXPECT_EQ(snes_read(s, 0x008000), rom_byte(0x8000));
    EXPECT_EQ(snes_read(s, 0x401234), rom_byte(0x1234)) << "$40 mirrors $C0";
    snes_write(s, 0x206000, 0x77);
    EXPECT_EQ(s->cart->sram[0], 0x77) << "bank $20 page 0 masked to 8 KiB";
    EXPECT_EQ(bus_read8(&g_cpu, 0x20, 0x6000), 0x77) << "the guest path sees the same byte";
    // An address with no ROM behind it gives a null pointer, so callers have to test the result.
    EXPECT_EQ(cart_rom_pointer(s->cart, 0x00, 0x1000), nullptr);
    EXPECT_EQ(cart_rom_pointer(s->cart, 0xC0, 0x0010), s->cart->rom + 0x10);
}

TEST_F(Cart, SuperFxWindows) {
    load(CART_SUPERFX, 0x80000, 0x10000);
    // `call` is the exact text the fake chip must log, with its argument in hex. $71:0005 becomes
    // RAM offset 10005 because bank $71 is the second 64 KiB, and $01:8000 becomes ROM offset 8000
    // because bank $01 is the second 32 KiB.
    struct Case { uint32_t addr; const char* call; uint8_t value; };
    const Case cases[] = {
        {0x004000, nullptr, 0},                       // no GSU register there
        {0x003000, "gsu_read_register 3000", 0x33},
        {0x006010, "gsu_snes_ram_read 10", 0x55},
        {0x018000, "gsu_snes_rom_read 8000", 0x44},
        {0x710005, "gsu_snes_ram_read 10005", 0x55},
        {0xC00100, "gsu_snes_rom_read 100", 0x44},  // bank $C0 is GSU ROM bank 0
    };
    for (const Case& c : cases) {
        g_fake.chips.clear();
        EXPECT_EQ(cart_read(s->cart, uint8_t(c.addr >> 16), uint16_t(c.addr)), c.value) << std::hex << c.addr;
        if (c.call) {
            // Asserted rather than expected, since the next line indexes the log and an empty one
            // would be read out of bounds.
            ASSERT_EQ(g_fake.chips.size(), 1u) << std::hex << c.addr;
            EXPECT_EQ(g_fake.chips[0], c.call);
        } else {
            EXPECT_TRUE(g_fake.chips.empty()) << "the chip is left untouched";
        }
    }
}

TEST_F(Cart, CoprocessorBoardsSyncBeforeAccess) {
    load(CART_DSP1, 0x80000, 0);
    g_fake.chips.clear();
    // The log prints numbers in hex, so 1234 shows up below as 4D2. The run entry must precede the
    // read: the chip is brought up to the current time before its status is sampled.
    s->time = 1234;
    EXPECT_EQ(cart_read(s->cart, 0x20, 0xC000), 0xD1) << "bit 14 selects the status register";
    ASSERT_EQ(g_fake.chips.size(), 2u);
    EXPECT_EQ(g_fake.chips[0], "dsp1_run 4D2");
    EXPECT_EQ(g_fake.chips[1], "dsp1_read 1");

    TearDown();
    SetUp();
    load(CART_SA1, 0x80000, 0x2000);
    g_fake.chips.clear();
    bus_read8(&g_cpu, 0x00, 0x8000);
    // Entries 0 and 2 are checked by position and entry 1 is left open; later entries are allowed.
    ASSERT_GE(g_fake.chips.size(), 3u);
    EXPECT_EQ(g_fake.chips[0], "sa1_set_snes_address 8000") << "the SA-1 learns the CPU's last address";
    EXPECT_EQ(g_fake.chips[2], "sa1_snes_read 8000");
}

// Where each DSP-1 board decodes the chip's two ports. `port` is the
// register an address reaches (0 data, 1 status) or -1 where the board shows
// its memory instead; `rom` is then the ROM offset read there, or -1 for an
// unmapped address that reads 0.
TEST_F(Cart, Dsp1PortWindowsByBoard) {
    // `rom` is signed and 64 bits wide so that -1 can stand beside any offset. LoROM offsets are
    // bank * 0x8000 wrapped to the ROM size: bank $1F gives 0xF8000, which is 0x78000 in 512 KiB,
    // and bank $5F gives 0x2F8000, which is 0xF8000 in 2 MiB.
    struct Case { uint8_t type; uint32_t rom_size; uint32_t addr; int port; int64_t rom; const char* why; };
    const Case cases[] = {
        // LoROM up to 1 MiB: upper halves of banks $20-$3F and $A0-$BF.
        {CART_DSP1, 0x80000, 0x208000, 0, -1, "first data byte of the small LoROM window"},
        {CART_DSP1, 0x80000, 0x20BFFF, 0, -1, "data up to $BFFF"},
        {CART_DSP1, 0x80000, 0x20C000, 1, -1, "address bit 14 selects the status register"},
        {CART_DSP1, 0x80000, 0x3FFFFF, 1, -1, "last bank of the window"},
        {CART_DSP1, 0x80000, 0xA08000, 0, -1, "the fast mirror $A0"},
        {CART_DSP1, 0x80000, 0xBFC000, 1, -1, "status in the fast mirror"},
        {CART_DSP1, 0x80000, 0x1F8000, -1, 0x78000, "bank $1F is still ROM"},
        {CART_DSP1, 0x80000, 0x408000, -1, 0x00000, "bank $40: ROM (wraps at 512 KiB)"},
        {CART_DSP1, 0x80000, 0x600000, -1, 0x00000, "a small board leaves banks $60-$6F to ROM"},
        {CART_DSP1, 0x80000, 0x006000, -1, -1, "not the HiROM board's window: nothing there"},
        {CART_DSP1, 0x80000, 0x007000, -1, -1, "nor its status address"},
        {CART_DSP1, 0x100000, 0x3FC000, 1, -1, "1 MiB is still the small board"},
        // A larger LoROM: lower halves of banks $60-$6F and $E0-$EF.
        {CART_DSP1, 0x200000, 0x600000, 0, -1, "first data byte of the large LoROM window"},
        {CART_DSP1, 0x200000, 0x603FFF, 0, -1, "data up to $3FFF"},
        {CART_DSP1, 0x200000, 0x604000, 1, -1, "address bit 14 selects the status register"},
        {CART_DSP1, 0x200000, 0x6F7FFF, 1, -1, "last byte of the window"},
        {CART_DSP1, 0x200000, 0xE00000, 0, -1, "the fast mirror $E0"},
        {CART_DSP1, 0x200000, 0xEF4000, 1, -1, "status in the fast mirror"},
        {CART_DSP1, 0x200000, 0x608000, -1, 0x100000, "upper half of bank $60 is ROM"},
        {CART_DSP1, 0x200000, 0x5F0000, -1, 0xF8000, "bank $5F lower half is ROM"},
        {CART_DSP1, 0x200000, 0x700000, -1, 0x180000, "bank $70 (no battery RAM) is ROM"},
        {CART_DSP1, 0x200000, 0x208000, -1, 0x100000, "the small board's window is ROM on a large one"},
        // HiROM: $6000-$7FFF of banks $00-$1F and $80-$9F, bit 12 selects.
        {CART_DSP1_HIROM, 0x100000, 0x006000, 0, -1, "HiROM data register"},
        {CART_DSP1_HIROM, 0x100000, 0x006FFF, 0, -1, "data up to $6FFF"},
        {CART_DSP1_HIROM, 0x100000, 0x007000, 1, -1, "address bit 12 selects the status register"},
        {CART_DSP1_HIROM, 0x100000, 0x1F7FFF, 1, -1, "last bank of the window"},
        {CART_DSP1_HIROM, 0x100000, 0x806000, 0, -1, "the fast mirror $80"},
        {CART_DSP1_HIROM, 0x100000, 0x9F7000, 1, -1, "status in the fast mirror"},
        {CART_DSP1_HIROM, 0x100000, 0x206000, -1, -1, "bank $20: not the chip"},
        {CART_DSP1_HIROM, 0x100000, 0x008000, -1, 0x8000, "upper half of bank $00 is ROM"},
        {CART_DSP1_HIROM, 0x100000, 0xC06000, -1, 0x6000, "bank $C0 is ROM throughout"},
        {CART_DSP1_HIROM, 0x100000, 0x208000, -1, 0x8000, "the LoROM window is ROM on HiROM"},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        load(c.type, c.rom_size, 0);
        const uint8_t b = uint8_t(c.addr >> 16);
        const uint16_t a = uint16_t(c.addr);
        // The fake chip answers 0xD0 for data and 0xD1 for status, so the value alone tells which
        // port was read. Otherwise the row wants its ROM byte, or 0 where nothing is mapped.
        const uint8_t want = c.port >= 0 ? uint8_t(0xD0 | c.port) : c.rom >= 0 ? rom_byte(uint32_t(c.rom)) : 0;
        EXPECT_EQ(cart_dsp1_port(s->cart, b, a), c.port) << c.why;
        g_fake.chips.clear();
        EXPECT_EQ(cart_read(s->cart, b, a), want) << c.why;
        const std::string read = "dsp1_read " + std::to_string(c.port);
        // A port read must log exactly two entries, the sync and then the read of the right port.
        // For the other rows the comparison must come out false.
        EXPECT_EQ(g_fake.chips.size() == 2 && g_fake.chips[1] == read, c.port >= 0) << c.why;
        g_fake.chips.clear();
        EXPECT_EQ(bus_read8(&g_cpu, b, a), want) << c.why << " (guest path)";
        // Port addresses must give a null pointer too; otherwise a caller could read ROM directly
        // and bypass the chip.
        EXPECT_EQ(cart_rom_pointer(s->cart, b, a) != nullptr, c.rom >= 0) << c.why;
        g_fake.chips.clear();
        bus_write8(&g_cpu, b, a, 0x5A);
        bool wrote = false;
        // rfind with position 0 tests for a prefix. The loop scans the whole log because a sync
        // may be logged ahead of the write.
        for (const std::string& e : g_fake.chips) wrote |= e.rfind("dsp1_write", 0) == 0;
        // The status register is read-only, but the write still reaches the chip.
        EXPECT_EQ(wrote, c.port >= 0) << c.why << " (guest write)";
        if (c.port == 0) {
            EXPECT_EQ(g_fake.chips.back(), "dsp1_write 5A") << c.why;
        }
    }
}

TEST_F(Cart, Dsp1WordWriteCrossingTheLargeWindowEnd) {
    // A word at $6F:7FFF puts its high byte at $6F:8000, which is ROM: one
    // byte reaches the chip, the other is dropped.
    load(CART_DSP1, 0x200000, 0);
    g_fake.chips.clear();
    // The low byte goes to $3FFF, the data port, and the high byte to $4000, the status port. Both
    // count as writes to the chip.
    bus_write16(&g_cpu, 0x6F, 0x3FFF, 0x1234);
    size_t writes = 0;
    for (const std::string& e : g_fake.chips) writes += e.rfind("dsp1_write", 0) == 0;
    EXPECT_EQ(writes, 2u) << "both bytes of a word inside the window reach the chip";
    g_fake.chips.clear();
    bus_write16(&g_cpu, 0x6F, 0x7FFF, 0x1234);
    writes = 0;
    for (const std::string& e : g_fake.chips) writes += e.rfind("dsp1_write", 0) == 0;
    EXPECT_EQ(writes, 1u);
    // A normal read here would give 0xD0 from the fake, so 0 shows that the peek did not go
    // through the port.
    EXPECT_EQ(bus_peek8(&g_cpu, 0x600000), 0) << "a look at the port leaves the chip alone";
}

TEST_F(Cart, PlanRefusalBuildsNothing) {
    ImageSpec sp;
    // The same map and chipset pair that BoardDecision expects to be refused, here given to the
    // planner alone.
    sp.map = 0x21;
    sp.chipset = 0x05;
    sp.header = 0xFFC0;
    std::vector<uint8_t> img = build_image(sp);
    CartPlan plan;
    // The capture only keeps the refusal message out of the test log. It has to be ended again
    // before another one can start.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(cart_plan_image(img.data(), int32_t(img.size()), &plan));
    testing::internal::GetCapturedStdout();
}
