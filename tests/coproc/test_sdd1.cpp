// The S-DD1 through its entry points: round trips through a compressor of
// the test's own, hand-built streams, DMA and CPU-read decompression, the
// bank mapping and the state block.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "coproc/sdd1.h"
#include "coproc/sdd1_internal.h"
#include "core/util/state_stream.h"
#include "sdd1_encoder.h"

namespace {

// Data with the structure of tile graphics: runs, repeats and some noise.
std::vector<uint8_t> sample(size_t n, uint32_t seed) {
    std::vector<uint8_t> v(n);
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        const uint32_t r = x >> 16;
        v[i] = (r & 3) == 0 ? uint8_t(r >> 4) : (i ? v[i - 1] : 0);
        if ((r & 0x70) == 0) v[i] ^= uint8_t(1u << (r >> 8 & 7));
    }
    return v;
}

struct Board {
    std::vector<uint8_t> rom = std::vector<uint8_t>(0x200000, 0);
    Sdd1* c = nullptr;
    Board() {
        c = sdd1_create(rom.data(), uint32_t(rom.size()), nullptr, 0);
        sdd1_reset(c);
    }
    ~Board() { sdd1_free(c); }
    // Copies what fits; the rest of the stream is cut off at the ROM's end.
    void put(uint32_t off, const std::vector<uint8_t>& bytes) {
        const size_t n = std::min(bytes.size(), rom.size() - off);
        std::memcpy(rom.data() + off, bytes.data(), n);
    }
};

TEST(Sdd1Decoder, RoundTripsEveryPlaneAndContextType) {
    for (uint8_t plane : {0x00, 0x40, 0x80, 0xC0}) {
        for (uint8_t ctx : {0x00, 0x10, 0x20, 0x30}) {
            for (size_t n : {1u, 2u, 7u, 33u, 256u, 1001u, 4096u}) {
                const auto data = sample(n, plane + ctx + uint32_t(n));
                const auto packed = sdd1enc::compress(uint8_t(plane | ctx), data);
                std::vector<uint8_t> out(n + 1, 0xEE);
                ASSERT_EQ(sdd1_decompress_buffer(out.data(), packed.data(), uint32_t(packed.size()), uint32_t(n)), n);
                EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + long(n)), data)
                    << "header " << int(plane | ctx) << " length " << n;
                EXPECT_EQ(out[n], 0xEE) << "nothing past the length";
            }
        }
    }
}

TEST(Sdd1Decoder, HandBuiltStreams) {
    // An all-zero stream: every codeword is a full MPS run, so every decoded
    // bit is the contexts' initial MPS, 0.
    const uint8_t zeros[8] = {};
    uint8_t out[8];
    sdd1_decompress_buffer(out, zeros, sizeof zeros, 8);
    for (uint8_t b : out) EXPECT_EQ(b, 0);
    // The first codeword sits in the header's low nibble: with bit 3 set it
    // is an escape of order 0 (an LPS at once), so the first bit decoded is
    // 1. In byte mode (0xC0) that bit is bit 0 of the first byte; in a
    // byte-pair mode it is bit 7 of the first byte.
    const uint8_t c0[4] = {0xC8, 0, 0, 0};
    sdd1_decompress_buffer(out, c0, sizeof c0, 1);
    EXPECT_EQ(out[0] & 1, 1);
    const uint8_t p0[4] = {0x08, 0, 0, 0};
    sdd1_decompress_buffer(out, p0, sizeof p0, 2);
    EXPECT_EQ(out[0] & 0x80, 0x80);
    EXPECT_EQ(out[1] & 0x80, 0) << "the second bit goes to the pair's second byte";
    // Odd length in a pair mode ends after the first byte of the last pair.
    uint8_t odd[4] = {0xAA, 0xAA, 0xAA, 0xAA};
    EXPECT_EQ(sdd1_decompress_buffer(odd, zeros, sizeof zeros, 3), 3u);
    EXPECT_EQ(odd[3], 0xAA);
    // Past the input's end the reader sees zeros, not memory beyond it.
    const uint8_t one = 0xCF;
    uint8_t big[64];
    sdd1_decompress_buffer(big, &one, 1, sizeof big);
}

TEST(Sdd1Decoder, LowStatesFlipTheMpsOnAnLpsRunEnd) {
    // State 0 (order 0): an escape ends the run with an LPS and flips the
    // MPS, so after the first 1 the context predicts 1.
    Sdd1Decoder d;
    const uint8_t s[4] = {0xC8, 0x00, 0x00, 0x00};
    sdd1_decoder_init(&d, nullptr, s, sizeof s, 0, 8);
    EXPECT_EQ(sdd1_decode_bit(&d), 1);
    EXPECT_EQ(d.mps[0], 1);
    EXPECT_EQ(d.state[0], 25);
    // State 2 and above keep it.
    sdd1_decoder_init(&d, nullptr, s, sizeof s, 0, 8);
    d.state[0] = 2;
    EXPECT_EQ(sdd1_decode_bit(&d), 1);
    EXPECT_EQ(d.mps[0], 0);
    EXPECT_EQ(d.state[0], 1);
}

TEST(Sdd1Decoder, RunCountTable) {
    const uint8_t want[16] = {0, 0, 1, 0, 3, 1, 2, 0, 7, 3, 5, 1, 6, 2, 4, 0};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(SDD1_RUN_COUNT[i], want[i]) << i;
    EXPECT_EQ(SDD1_RUN_COUNT[255], 0);
    EXPECT_EQ(SDD1_RUN_COUNT[128], 127);
}

TEST(Sdd1Mapping, BankRegistersAndLoRom) {
    Board b;
    struct Case {
        uint32_t addr;
        uint32_t want;
    } cases[] = {
        {0xC00000, 0x000000}, {0xC12345, 0x012345}, {0xD00000, 0x100000},
        {0xE00000, SDD1_NO_OFFSET}, {0xF00000, SDD1_NO_OFFSET},  // 2 MiB ROM
    };
    for (const Case& k : cases) EXPECT_EQ(sdd1_mmc_offset(b.c, k.addr), k.want) << std::hex << k.addr;
    sdd1_write_register(b.c, 0x4806, 0xF1);  // stored as 0x81: bit 7 plays no part here
    EXPECT_EQ(sdd1_read_register(b.c, 0x4806), 0x81);
    EXPECT_EQ(sdd1_mmc_offset(b.c, 0xE00010), 0x100010u);
    b.rom[0x150000] = 0x77;
    EXPECT_EQ(sdd1_mmc_read(b.c, 0xD50000), 0x77);
    EXPECT_EQ(sdd1_mmc_read(b.c, 0xF00000), 0) << "past the ROM";
    EXPECT_EQ(sdd1_read_register(b.c, 0x4802), 0);
    EXPECT_EQ(sdd1_read_register(b.c, 0x480C), 0);

    EXPECT_EQ(sdd1_lorom_offset(b.c, 0x00, 0x8000), 0u);
    EXPECT_EQ(sdd1_lorom_offset(b.c, 0x20, 0x8000), 0x100000u) << "$4805 bit 7 clear";
    sdd1_write_register(b.c, 0x4805, 0x81);
    EXPECT_EQ(sdd1_lorom_offset(b.c, 0x20, 0x8000), 0u) << "$4805 bit 7 set";
    EXPECT_EQ(sdd1_lorom_offset(b.c, 0xA0, 0x8000), 0x100000u) << "$4807 rules the upper banks";
    EXPECT_EQ(sdd1_lorom_offset(b.c, 0x00, 0x7FFF), SDD1_NO_OFFSET);
    EXPECT_EQ(sdd1_lorom_offset(b.c, 0x40, 0x8000), SDD1_NO_OFFSET);
}

TEST(Sdd1Dma, ArmsDeliversAndDisarms) {
    Board b;
    const auto data = sample(3000, 7);
    const auto packed = sdd1enc::compress(0x50, data);
    b.put(0x010000, packed);
    // $4800 alone does not arm: the transfer stays plain ROM.
    sdd1_write_register(b.c, 0x4800, 0x02);
    sdd1_dma_arm(b.c, 1, 0xC10000, 3000);
    EXPECT_FALSE(sdd1_dma_armed(b.c, 1));
    sdd1_write_register(b.c, 0x4801, 0x02);
    sdd1_dma_arm(b.c, 1, 0xC10000, 3000);
    ASSERT_TRUE(sdd1_dma_armed(b.c, 1));
    EXPECT_EQ(sdd1_dma_source(b.c, 1), 0xC10000u);
    std::vector<uint8_t> got;
    while (sdd1_dma_armed(b.c, 1)) got.push_back(sdd1_dma_decompress(b.c, 1));
    EXPECT_EQ(got, data);
    EXPECT_EQ(sdd1_read_register(b.c, 0x4801), 0) << "the channel's bit is cleared at the end";
    EXPECT_EQ(sdd1_dma_decompress(b.c, 1), 0);
}

TEST(Sdd1Dma, CountZeroDelivers65536Bytes) {
    Board b;
    b.put(0, sdd1enc::compress(0xC0, std::vector<uint8_t>(65536, 0x5A)));
    sdd1_write_register(b.c, 0x4800, 0x01);
    sdd1_write_register(b.c, 0x4801, 0x01);
    sdd1_dma_arm(b.c, 0, 0xC00000, 0);
    uint32_t n = 0, wrong = 0;
    while (sdd1_dma_armed(b.c, 0)) {
        wrong += sdd1_dma_decompress(b.c, 0) != 0x5A;
        ++n;
    }
    EXPECT_EQ(n, 65536u);
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(sdd1_read_register(b.c, 0x4801) & 1, 0);
}

TEST(Sdd1CpuRead, WindowsServeTheStreamAndRelease) {
    Board b;
    const auto data = sample(40, 3);
    b.put(0x020000, sdd1enc::compress(0x20, data));
    // Channel 3's A-bus address and count as the S-CPU writes them.
    const uint8_t regs[5] = {0x00, 0x00, 0xC2, 40, 0};
    for (int r = 0; r < 5; ++r) sdd1_observe_dma_register(b.c, uint16_t(0x4332 + r), regs[r]);
    uint8_t v;
    EXPECT_FALSE(sdd1_cpu_read(b.c, 0xC20000, &v)) << "not enabled";
    sdd1_write_register(b.c, 0x4800, 0x08);
    sdd1_write_register(b.c, 0x4801, 0x08);
    EXPECT_FALSE(sdd1_cpu_read(b.c, 0xC20001, &v)) << "another address";
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(sdd1_cpu_read(b.c, 0xC20000, &v));
        EXPECT_EQ(v, data[size_t(i)]) << i;
    }
    // Clearing the bit releases the buffer; setting it again starts afresh.
    sdd1_write_register(b.c, 0x4801, 0x00);
    EXPECT_FALSE(sdd1_cpu_read(b.c, 0xC20000, &v));
    sdd1_write_register(b.c, 0x4801, 0x08);
    for (size_t i = 0; i < data.size(); ++i) {
        ASSERT_TRUE(sdd1_cpu_read(b.c, 0xC20000, &v));
        EXPECT_EQ(v, data[i]) << i;
    }
    EXPECT_EQ(sdd1_read_register(b.c, 0x4801), 0) << "count used up";
    EXPECT_FALSE(sdd1_cpu_read(b.c, 0xC20000, &v));
}

TEST(Sdd1Rom, BufferOperationsAgree) {
    Board b;
    const auto data = sample(500, 11);
    b.put(0x1FFF00, sdd1enc::compress(0x90, data));  // the stream runs off the ROM's end
    sdd1_write_register(b.c, 0x4805, 0x01);
    std::vector<uint8_t> a(500), c(500);
    EXPECT_EQ(sdd1_decompress_rom(b.c, 0xDFFF00, 500, a.data(), 600), 500u);
    EXPECT_EQ(sdd1_decompress_rom_copy(b.c, 0xDFFF00, 600, c.data(), 500), 500u);
    EXPECT_EQ(a, c);
    EXPECT_EQ(sdd1_decompress_rom(b.c, 0xDFFF00, 0, a.data(), 10), 0u);
    EXPECT_EQ(sdd1_decompress_rom_copy(b.c, 0xF00000, 10, c.data(), 10), 0u) << "past the ROM";
}

TEST(Sdd1State, RoundTripAndRefusal) {
    Board b;
    sdd1_write_register(b.c, 0x4800, 0x81);
    sdd1_write_register(b.c, 0x4801, 0x01);
    sdd1_write_register(b.c, 0x4806, 0x07);
    b.put(0, sdd1enc::compress(0x00, sample(64, 1)));
    sdd1_dma_arm(b.c, 0, 0xC00000, 64);
    (void)sdd1_dma_decompress(b.c, 0);
    uint8_t blk[SDD1_STATE_SIZE + 4] = {};
    StateStream s;
    state_stream_memory(&s, blk, sizeof blk, true);
    ASSERT_TRUE(sdd1_state(b.c, &s));
    EXPECT_EQ(s.position, SDD1_STATE_SIZE);

    Board o;
    state_stream_memory(&s, blk, SDD1_STATE_SIZE, false);
    ASSERT_TRUE(sdd1_state(o.c, &s));
    uint8_t again[SDD1_STATE_SIZE] = {};
    state_stream_memory(&s, again, sizeof again, true);
    sdd1_state(o.c, &s);
    EXPECT_EQ(std::memcmp(blk, again, SDD1_STATE_SIZE), 0);

    // Bad values: a bank register with bits 4-6, an armed byte of 2, a
    // count past 65536. Each fails and changes nothing.
    for (int at : {2, 6, 6 + 9}) {
        uint8_t bad[SDD1_STATE_SIZE];
        std::memcpy(bad, blk, sizeof bad);
        if (at == 6 + 9) bad[at + 2] = 0x02;
        else bad[at] = at == 2 ? 0x10 : 2;
        Board t;
        state_stream_memory(&s, bad, sizeof bad, false);
        EXPECT_FALSE(sdd1_state(t.c, &s)) << at;
        EXPECT_EQ(sdd1_read_register(t.c, 0x4805), 1) << "reset values kept";
    }
}

}  // namespace
