// The GSU plotter: character addresses for every depth, height and the
// sprite layout; bit-plane bytes worked out by hand; transparency, dither,
// the two pixel caches and RPIX.
#include <gtest/gtest.h>

#include <vector>

#include "gsu_fixture.h"

namespace {

TEST(GsuPlot, CharacterAddresses) {
    struct Case {
        uint8_t scbr, scmr, por;
        uint32_t x, y, want;
    };
    const Case cases[] = {
        {0, 0x00, 0x00, 8, 9, 0x700112},      // 2 bpp, 128 high: char 1 + 16, row 1
        {0, 0x00, 0x00, 264, 9, 0x700112},    // x modulo 256
        {0, 0x05, 0x00, 16, 10, 0x700524},    // 4 bpp, 160 high: char 1 + 2 * 20, row 2
        {0, 0x21, 0x00, 16, 10, 0x700624},    // 4 bpp, 192 high: char 1 + 2 * 24
        {0, 0x23, 0x00, 8, 200, 0x700C40},    // 8 bpp, 192 high: char 25 + 24
        {2, 0x23, 0x00, 8, 200, 0x701440},    // screen base 2 KiB up
        {0, 0x24, 0x00, 136, 130, 0x703014},  // height code 3: sprite layout, char 769
        {0, 0x01, 0x10, 24, 40, 0x700A60},    // POR bit 4: sprite layout, char 83 at 4 bpp
        {0, 0x02, 0x00, 8, 0, 0x700200},      // depth code 2 is 4 bpp too
    };
    for (const Case& c : cases)
        EXPECT_EQ(gsu_plot_address(c.scbr, c.scmr, c.por, c.x, c.y), c.want)
            << "scmr " << int(c.scmr) << " por " << int(c.por) << " x " << c.x << " y " << c.y;
}

// Plots the row of eight colours at (0..7, y) and ends with RPIX.
void plot_row(GsuRig& rig, uint8_t scmr, uint8_t y, const uint8_t (&colours)[8]) {
    gsu_write_register(rig.g, 0x303A, scmr);
    rig.reg(2, y);
    rig.reg(1, 0);
    for (uint8_t c : colours) {
        rig.g->st.colr = c;
        gsu_execute(rig.g, 0x4C);
    }
    rig.g->st.sfr |= GSU_SFR_ALT1;
    gsu_execute(rig.g, 0x4C);
}

TEST(GsuPlot, BitPlanesByDepth) {
    struct Case {
        const char* name;
        uint8_t scmr, y;
        uint8_t colours[8];
        std::vector<std::pair<uint32_t, uint8_t>> bytes;  // RAM offset, value
    };
    const Case cases[] = {
        {"2 bpp", 0x00, 0, {1, 2, 3, 1, 2, 3, 1, 2}, {{0, 0xB6}, {1, 0x6D}}},
        {"4 bpp row 3", 0x01, 3, {1, 2, 3, 4, 5, 6, 7, 8}, {{6, 0xAA}, {7, 0x66}, {22, 0x1E}, {23, 0x01}}},
        {"8 bpp", 0x03, 0, {0xFF, 0x01, 0x80, 0x7E, 0x11, 0x22, 0x44, 0x88},
         {{0, 0xC8}, {1, 0x94}, {16, 0x92}, {17, 0x91}, {32, 0x98}, {33, 0x94}, {48, 0x92}, {49, 0xA1}}},
    };
    for (const Case& c : cases) {
        GsuRig rig;
        plot_row(rig, c.scmr, c.y, c.colours);
        for (auto [at, v] : c.bytes) EXPECT_EQ(rig.ram[at], v) << c.name << " at " << at;
        size_t written = 0;
        for (size_t i = 0; i < 0x1000; ++i) written += rig.ram[i] != 0;
        EXPECT_EQ(written, c.bytes.size()) << c.name << ": nothing else changed";
    }
}

TEST(GsuPlot, TransparencyDitherAndNibbles) {
    struct Case {
        const char* name;
        uint8_t scmr, por, colr;
        uint32_t x;
        bool plotted;
        uint8_t want;  // the pixel's colour when plotted
    };
    const Case cases[] = {
        {"colour 0 is skipped", 0x01, 0x00, 0x00, 0, false, 0},
        {"low nibble 0 is skipped at 4 bpp", 0x01, 0x00, 0xF0, 0, false, 0},
        {"POR bit 0 plots colour 0", 0x01, 0x01, 0x00, 0, true, 0},
        {"8 bpp plots $30", 0x03, 0x00, 0x30, 0, true, 0x30},
        {"8 bpp with freeze skips $30", 0x03, 0x08, 0x30, 0, false, 0},
        {"dither, even square: low nibble", 0x01, 0x02, 0x5A, 0, true, 0x0A},
        {"dither, odd square: high nibble", 0x01, 0x02, 0x5A, 1, true, 0x05},
        {"no dither at 8 bpp", 0x03, 0x02, 0x5A, 1, true, 0x5A},
    };
    for (const Case& c : cases) {
        GsuRig rig;
        gsu_write_register(rig.g, 0x303A, c.scmr);
        rig.g->st.por = c.por;
        rig.g->st.colr = c.colr;
        rig.reg(1, uint16_t(c.x));
        rig.reg(2, 0);
        const int64_t cost = rig.cost([&] { gsu_execute(rig.g, 0x4C); });
        EXPECT_EQ(cost, 0) << c.name << ": plotting charges nothing";
        EXPECT_EQ(rig.reg(1), c.x + 1) << c.name << ": R1 always advances";
        const GsuPixelCache& p = rig.g->st.primary;
        const uint32_t slot = 7 - (c.x & 7);
        EXPECT_EQ(bool(p.mask & (1u << slot)), c.plotted) << c.name;
        if (c.plotted) {
            EXPECT_EQ(p.pixel[slot], c.want) << c.name;
        } else {
            EXPECT_EQ(p.tag, 0xFFFF) << c.name << ": the cache is left as it was";
        }
    }
}

TEST(GsuPlot, FullRowMovesToTheSecondaryThenFlushesOneWritePerPlane) {
    GsuRig rig;
    gsu_write_register(rig.g, 0x3039, 1);
    gsu_write_register(rig.g, 0x303A, 0x01);  // 4 bpp
    rig.g->st.colr = 0x03;
    rig.reg(1, 8);
    rig.reg(2, 0);
    int64_t cost = rig.cost([&] {
        for (int i = 0; i < 8; ++i) gsu_execute(rig.g, 0x4C);
    });
    EXPECT_EQ(cost, 0) << "no RAM access";
    EXPECT_EQ(rig.g->st.secondary.mask, 0xFF);
    EXPECT_EQ(rig.g->st.secondary.tag, 1);
    EXPECT_EQ(rig.g->st.primary.mask, 0);
    // A plot on another row flushes the full row: four plane writes, no reads.
    rig.reg(2, 1);
    rig.reg(1, 0);
    cost = rig.cost([&] { gsu_execute(rig.g, 0x4C); });
    EXPECT_EQ(cost, 4 * 5);
    EXPECT_EQ(rig.ram[0x200 + 0], 0xFF) << "char 16 (x 8-15), plane 0";
    EXPECT_EQ(rig.ram[0x200 + 1], 0xFF) << "plane 1";
    EXPECT_EQ(rig.ram[0x200 + 16], 0x00);
    EXPECT_EQ(rig.ram[0x200 + 17], 0x00);
    // A part row is merged with what RAM holds: a read and a write per plane.
    rig.ram[2] = 0x0F;  // char 0 row 1 plane 0
    cost = rig.cost([&] {
        rig.g->st.sfr |= GSU_SFR_ALT1;
        gsu_execute(rig.g, 0x4C);  // RPIX at (1, 1) flushes the part row of (0, 1)
    });
    EXPECT_EQ(rig.ram[2], 0x8F) << "bit 7 is x 0";
    EXPECT_EQ(rig.ram[3], 0x80);
    EXPECT_EQ(cost, 4 * (5 + 5) + 4 * 5) << "four merged planes, then four reads for the pixel";
    EXPECT_EQ(rig.reg(0), 0) << "x 1 was never plotted";
    EXPECT_TRUE(rig.g->st.sfr & GSU_SFR_Z);
}

TEST(GsuPlot, RpixReadsBackAPlottedPixel) {
    GsuRig rig;
    gsu_write_register(rig.g, 0x303A, 0x03);  // 8 bpp
    rig.g->st.colr = 0xA5;
    rig.reg(1, 37);
    rig.reg(2, 21);
    gsu_execute(rig.g, 0x4C);
    rig.reg(1, 37);
    rig.g->st.sfr |= GSU_SFR_ALT1;
    rig.g->st.dst = 3;
    gsu_execute(rig.g, 0x4C);
    EXPECT_EQ(rig.reg(3), 0xA5);
    EXPECT_FALSE(rig.g->st.sfr & (GSU_SFR_Z | GSU_SFR_S));
}

TEST(GsuPlot, PlotsOutsideTheRamBanksVanish) {
    GsuRig rig;
    gsu_write_register(rig.g, 0x3038, 0xFF);  // 255 KiB up: bank $73
    gsu_write_register(rig.g, 0x303A, 0x23);
    rig.g->st.colr = 1;
    rig.reg(1, 255);
    rig.reg(2, 255);
    gsu_execute(rig.g, 0x4C);
    rig.g->st.sfr |= GSU_SFR_ALT1;
    gsu_execute(rig.g, 0x4C);
    EXPECT_EQ(rig.reg(0), 0);
    for (uint8_t b : rig.ram) ASSERT_EQ(b, 0);
}

}  // namespace
