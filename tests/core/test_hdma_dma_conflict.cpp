// HDMA and a general DMA on the same channel, through the headless runner:
// HDMA ends the general DMA of its channels when it next runs. Every value
// below is worked out in the cart's source (tests/carts/hdma_dma_conflict).
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/util/checksum.h"

namespace {

struct Record {
    int v, h;          // counters latched after the DMA
    uint16_t a1t1;     // $4312/$4313
    uint8_t a1b1;      // $4314
    uint16_t das1;     // $4315/$4316
    uint16_t vram_end; // VRAM word $0FFF
    bool written;
};

Record record(const std::vector<uint8_t>& ram, int slot) {
    const uint8_t* r = &ram[0x400 + 16 * size_t(slot)];
    return {r[0] | r[1] << 8, r[9] | r[10] << 8, uint16_t(r[2] | r[3] << 8), r[4], uint16_t(r[5] | r[6] << 8),
            uint16_t(r[7] | r[8] << 8), r[15] == 0xA5};
}

// White on rows 47-174 (picture lines 48-175, where HDMA leaves INIDISP at
// $0F), black on the others (INIDISP $80, forced blank).
std::string expected_frame_sha() {
    std::vector<uint32_t> frame(256 * 224, 0);
    for (int row = 47; row <= 174; ++row)
        for (int x = 0; x < 256; ++x) frame[size_t(row) * 256 + size_t(x)] = 0xFFFFFF;
    uint8_t d[32];
    sha256(frame.data(), frame.size() * 4, d);
    char hex[65];
    digest_hex(d, 32, hex);
    return hex;
}

}  // namespace

// NMI k comes at the start of the runner's frame k + 4 (the set-up's clears
// take the first frames), so frames 6-13 show the conflict of NMIs 2-9 and
// frames 18-22 that of NMIs 14-18, after the other cases.
TEST(HdmaDmaConflict, HdmaEndsTheGeneralDmaOnItsChannel) {
    const std::string wram =
        std::string(::testing::TempDir()) + "hdma_dma_conflict_" + std::to_string(getpid()) + ".bin";
    const std::string cmd = std::string(ZEP_CART_RUN) + " " + ZEP_TEST_CARTS_DIR +
                            "/hdma_dma_conflict.sfc --frames 22 --hash-at 6,9,13,18,22 --wram-dump " + wram +
                            " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    std::array<char, 512> buf{};
    while (fgets(buf.data(), int(buf.size()), p)) out += buf.data();
    ASSERT_EQ(pclose(p), 0) << out;
    std::ifstream f(wram, std::ios::binary);
    std::vector<uint8_t> ram((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::remove(wram.c_str());
    ASSERT_EQ(ram.size(), 131072u);

    const std::string want = expected_frame_sha();
    for (int frame : {6, 9, 13, 18, 22})
        EXPECT_NE(out.find("hash_at=" + std::to_string(frame) + " frame_sha256=" + want), std::string::npos)
            << "frame " << frame << "\n" << out;

    const uint16_t table = uint16_t(ram[0x12] | ram[0x13] << 8);
    EXPECT_EQ(ram[0x10] | ram[0x11] << 8, 18) << "one NMI a frame: no transfer ran into the next frame's NMI";

    // The conflict: channel 1 ended before its turn, the copy complete, the
    // CPU on line 12 or 13 of the next frame.
    for (int slot : {0, 1, 2, 3, 4, 5, 6, 7, 14, 15}) {
        SCOPED_TRACE("conflict, slot " + std::to_string(slot));
        const Record r = record(ram, slot);
        ASSERT_TRUE(r.written);
        EXPECT_EQ(r.a1t1, table) << "A1T1 still the table's start";
        EXPECT_EQ(r.a1b1, 0x00);
        EXPECT_EQ(r.das1, 0xFFFF) << "DAS1 untouched";
        EXPECT_EQ(r.vram_end, 0x0001) << "the copy reached VRAM word $0FFF";
        if (slot != 15) {  // NMI 1 comes late
            EXPECT_GE(r.v, 12);
            EXPECT_LE(r.v, 13);
        }
    }

    struct Case {
        const char* why;
        int slot;
        int v_min, v_max;
        int moved_min, moved_max;  // bytes channel 1 moved
        uint16_t size;             // its DAS1 before
    };
    const Case k_cases[] = {
        {"not enabled in HDMAEN: all 16 bytes", 8, 225, 226, 16, 16, 16},
        {"over before line 0 anyway: all 16 bytes", 9, 226, 227, 16, 16, 16},
        {"V-blank, cut at line 0: the bytes that fit", 10, 0, 0, 5955, 6121, 0xFFFF},
        {"mid-frame, cut at the line's HDMA", 11, 100, 100, 1, 120, 0xFFFF},
    };
    for (const Case& c : k_cases) {
        SCOPED_TRACE(c.why);
        const Record r = record(ram, c.slot);
        ASSERT_TRUE(r.written);
        const int moved = uint16_t(r.a1t1 - table);
        EXPECT_GE(moved, c.moved_min);
        EXPECT_LE(moved, c.moved_max);
        EXPECT_EQ(r.das1, uint16_t(c.size - moved)) << "the count stopped with the address";
        EXPECT_EQ(r.a1b1, 0x00);
        EXPECT_GE(r.v, c.v_min);
        EXPECT_LE(r.v, c.v_max);
    }
    EXPECT_GE(record(ram, 11).h, 255) << "the transfer ran up to the line's HDMA at dot 1024";
}
