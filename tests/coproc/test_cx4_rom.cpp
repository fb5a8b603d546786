// The CX4 data ROM from its closed forms and the optional dump comparison.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "coproc/cx4_internal.h"

namespace {

// Checks the 1024-entry CX4 data ROM table against hand-worked values and the order of entries
// inside its blocks, then the comparison with a dump file, the search for one and the statistics
// kept on reads. Chip creates a Cx4 with null pointers and zero sizes and frees it at scope end,
// so a test that relies on table values has to synthesize them first. table_bytes turns a table
// into a dump image and dump_file puts it on disk, and the loader's messages are checked by
// capturing stderr.
struct Chip {
    Cx4* c = cx4_create(nullptr, 0, nullptr, 0);
    ~Chip() { cx4_free(c); }
};

TEST(Cx4Rom, EntriesByHand) {
    Chip k;
    cx4_synthesize_data_rom(k.c);
    // An index is a block start plus an offset n. 576 is 512 + 64, where n * pi / 256 gives pi /
    // 4, and 704 is 640 + 64, where 64 / 128 gives the 1/2. Entry 255 shows the rounding: 0x800000
    // / 255 = 32896.5 is cut to 0x8080.
    const struct { uint32_t i, v; } e[] = {
        {0, 0xFFFFFF}, {1, 0x800000}, {2, 0x400000}, {255, 0x008080}, {256, 0},
        {257, 0x100000},  // sqrt(1 * 2^40) = 2^20
        {260, 0x200000},  // sqrt(4 * 2^40)
        {512, 0}, {896, 0xFFFFFF},
        {704, 2796202},   // asin(1/2) * 2^24 / pi = 2^24 / 6
        {832, 0x010000}, {960, 11863283},
        {640, 0}, {768, 0},
        {576, 11863283},  // sin(pi / 4) * 2^24 = 11863283.2
    };
    for (const auto& x : e) EXPECT_EQ(cx4_data_rom_entry(k.c, x.i), x.v) << x.i;
    EXPECT_TRUE(cx4_data_rom_ready(k.c));
    // Reciprocals fall, the other blocks rise (cosine falls) over n.
    for (uint32_t i = 2; i < 256; ++i) EXPECT_LE(cx4_data_rom_entry(k.c, i), cx4_data_rom_entry(k.c, i - 1));
    for (uint32_t i = 258; i < 512; ++i) EXPECT_GT(cx4_data_rom_entry(k.c, i), cx4_data_rom_entry(k.c, i - 1));
    // Each of these blocks starts at 0, so the comparison begins at the second entry and does not
    // cross a block edge, where the value drops.
    for (uint32_t b : {512u, 640u, 768u})
        for (uint32_t i = b + 1; i < b + 128; ++i) EXPECT_GT(cx4_data_rom_entry(k.c, i), cx4_data_rom_entry(k.c, i - 1)) << i;
    for (uint32_t i = 897; i < 1024; ++i) EXPECT_LT(cx4_data_rom_entry(k.c, i), cx4_data_rom_entry(k.c, i - 1)) << i;
    for (uint32_t i = 0; i < 1024; ++i) EXPECT_LE(cx4_data_rom_entry(k.c, i), 0xFFFFFFu);
}

std::string dump_file(const std::vector<uint8_t>& bytes) {
    // mkdtemp replaces the X's in place, so the template has to be a writable array.
    char dir[] = "/tmp/zep_cx4_XXXXXX";
    if (!mkdtemp(dir)) return "";
    const std::string p = std::string(dir) + "/cx4.rom";
    FILE* f = std::fopen(p.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return p;
}

// Entry i takes three bytes from 3 * i on, low byte first, so entry 700 starts at byte 2100.
std::vector<uint8_t> table_bytes(const Cx4* c) {
    std::vector<uint8_t> b(3072);
    for (uint32_t i = 0; i < 1024; ++i) {
        const uint32_t v = cx4_data_rom_entry(c, i);
        b[3 * i] = uint8_t(v), b[3 * i + 1] = uint8_t(v >> 8), b[3 * i + 2] = uint8_t(v >> 16);
    }
    return b;
}

TEST(Cx4Rom, DumpFiles) {
    Chip k;
    cx4_synthesize_data_rom(k.c);
    const std::vector<uint8_t> same = table_bytes(k.c);

    const std::string eq = dump_file(same);
    testing::internal::CaptureStderr();
    EXPECT_EQ(cx4_check_data_rom_file(k.c, eq.c_str()), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[cx4] data ROM synthesis VERIFIED bit-exact against " + eq + " (1024/1024)\n");

    std::vector<uint8_t> one = same;
    // This flips bit 0 of the low byte of entry 700, so exactly one entry differs.
    one[3 * 700] ^= 1;
    const std::string diff = dump_file(one);
    testing::internal::CaptureStderr();
    // A mismatch still returns 1, because the file was usable and its values replace the
    // synthesized ones.
    EXPECT_EQ(cx4_check_data_rom_file(k.c, diff.c_str()), 1);
    const std::string err = testing::internal::GetCapturedStderr();
    char head[256];
    std::snprintf(head, sizeof head,
                  "\n[cx4] ***  SYNTHESIS MISMATCH  ***\n[cx4] 1 of 1024 synthesized entries differ from %s (first at "
                  "700:\n[cx4] synth=%#08x file=%#08x). Trusting the FILE and continuing.\n",
                  diff.c_str(), same[2100] | same[2101] << 8 | same[2102] << 16,
                  one[2100] | one[2101] << 8 | one[2102] << 16);
    EXPECT_EQ(err.substr(0, std::strlen(head)), head);
    EXPECT_EQ(err.substr(err.size() - 2), "\n\n");
    EXPECT_EQ(cx4_data_rom_entry(k.c, 700), uint32_t(one[2100] | one[2101] << 8 | one[2102] << 16)) << "file wins";

    const std::string shrt = dump_file(std::vector<uint8_t>(same.begin(), same.begin() + 3071));
    testing::internal::CaptureStderr();
    EXPECT_EQ(cx4_check_data_rom_file(k.c, shrt.c_str()), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[cx4] " + shrt + " is 3071 bytes, expected 3072 \xE2\x80\x94 ignoring\n");

    std::vector<uint8_t> longer = same;
    longer.resize(4000, 0xEE);
    // A second chip is needed because entry 700 of the first now holds the altered file's value
    // and would no longer match.
    Chip k2;
    cx4_synthesize_data_rom(k2.c);
    const std::string lp = dump_file(longer);
    testing::internal::CaptureStderr();
    EXPECT_EQ(cx4_check_data_rom_file(k2.c, lp.c_str()), 1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("VERIFIED"), std::string::npos) << "first 3072 bytes";
    EXPECT_EQ(cx4_check_data_rom_file(k2.c, "/nonexistent/cx4.rom"), 0);
}

TEST(Cx4Rom, LoadSearchesTheVariableAndSaysWhenNoneIsFound) {
    Chip k;
    char old[4096];
    ASSERT_TRUE(getcwd(old, sizeof old));
    char dir[] = "/tmp/zep_cx4s_XXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    // From an empty working directory, a relative path cannot pick up a stray cx4.rom.
    ASSERT_EQ(chdir(dir), 0);
    setenv("ORVIK_CX4_ROM", "", 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(cx4_load_firmware(k.c, nullptr), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[cx4] data ROM synthesized from closed forms (no cx4.rom present to cross-check against; none is "
              "required)\n");
    Chip s;
    cx4_synthesize_data_rom(s.c);
    const std::string p = dump_file(table_bytes(s.c));
    setenv("ORVIK_CX4_ROM", p.c_str(), 1);
    testing::internal::CaptureStderr();
    cx4_load_firmware(k.c, nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("VERIFIED bit-exact against " + p), std::string::npos);
    unsetenv("ORVIK_CX4_ROM");
    // The image's folder comes last.
    testing::internal::CaptureStderr();
    // The image itself does not exist; just the folder part of its path matters.
    cx4_load_firmware(k.c, (p.substr(0, p.rfind('/') + 1) + "game.sfc").c_str());
    EXPECT_NE(testing::internal::GetCapturedStderr().find("VERIFIED"), std::string::npos);
    // The working directory belongs to the whole process, so later tests would inherit the change.
    ASSERT_EQ(chdir(old), 0);
}

TEST(Cx4Rom, ReadingBeforeSynthesisWarnsOnce) {
    Chip k;
    testing::internal::CaptureStderr();
    // 0x401 wraps to entry 1, which reads 0 because this chip's table was not synthesized.
    EXPECT_EQ(cx4_rdrom(k.c, 0x401), 0u);
    cx4_rdrom(k.c, 2);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string line = "[cx4] RDROM executed before the HG51B S169 data ROM was initialized";
    EXPECT_EQ(err.find(line), 0u);
    // First and last match coincide, so two reads gave one warning.
    EXPECT_EQ(err.find(line), err.rfind(line));
    uint32_t lo, hi;
    cx4_rdrom_range(k.c, &lo, &hi);
    EXPECT_EQ(lo, 1u) << "the address is cut to 10 bits";
    EXPECT_EQ(hi, 2u);
    // Entry 704 counts in quarter 2 (704 / 256), so 4 lies past the last quarter and gives 0.
    EXPECT_EQ(cx4_rdrom_quarter_count(k.c, 4), 0u);
}

}  // namespace
