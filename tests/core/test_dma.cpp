// DMA and HDMA against a recording B bus (the PPU fake logs every write).
#include <cstring>
#include <vector>

#include "core/dma.h"
#include "fakes/fixture.h"

namespace {

struct Dma : CoreFixture {
    DmaUnit* d() { return s->dma; }
    // Programs channel k with the $43x0-$43x6 registers.
    void channel(int k, uint8_t ctrl, uint8_t b, uint32_t src24, uint16_t size) {
        const uint16_t base = uint16_t(0x4300 | k << 4);
        dma_write_register(d(), base + 0, ctrl);
        dma_write_register(d(), base + 1, b);
        dma_write_register(d(), base + 2, uint8_t(src24));
        dma_write_register(d(), base + 3, uint8_t(src24 >> 8));
        dma_write_register(d(), base + 4, uint8_t(src24 >> 16));
        dma_write_register(d(), base + 5, uint8_t(size));
        dma_write_register(d(), base + 6, uint8_t(size >> 8));
    }
    void mdmaen(uint8_t m) { snes_write_cpu_io(s, 0x420B, m); }
    std::vector<uint8_t> regs() const {
        std::vector<uint8_t> out;
        for (auto& w : g_fake.ppu_writes) out.push_back(w.first);
        return out;
    }
    std::vector<uint8_t> values() const {
        std::vector<uint8_t> out;
        for (auto& w : g_fake.ppu_writes) out.push_back(w.second);
        return out;
    }
};

}  // namespace

TEST_F(Dma, ResetValuesAndRegisterFile) {
    const DmaChannel& c = d()->channel[5];
    EXPECT_EQ(c.b_addr, 0xFF);
    EXPECT_EQ(c.a_addr, 0xFFFF);
    EXPECT_EQ(c.mode, 7);
    EXPECT_EQ(dma_read_register(d(), 0x4350), 0xFF) << "every control bit reads back set after reset";

    struct Reg { uint8_t r; uint8_t value; };
    const Reg k_regs[] = {{0x0, 0xC9}, {0x1, 0x18}, {0x2, 0x34}, {0x3, 0x12}, {0x4, 0x7E}, {0x5, 0x00},
                          {0x6, 0x02}, {0x7, 0x7F}, {0x8, 0x55}, {0x9, 0x66}, {0xA, 0x83}, {0xB, 0x99}};
    for (const Reg& r : k_regs) dma_write_register(d(), uint16_t(0x4320 | r.r), r.value);
    for (const Reg& r : k_regs) EXPECT_EQ(dma_read_register(d(), uint16_t(0x4320 | r.r)), r.value) << int(r.r);
    const DmaChannel& c2 = d()->channel[2];
    EXPECT_EQ(c2.mode, 1);
    EXPECT_EQ(c2.fixed, 1);
    EXPECT_EQ(c2.decrement, 0);
    EXPECT_EQ(c2.indirect, 1);
    EXPECT_EQ(c2.from_b, 1);
    EXPECT_EQ(c2.a_addr, 0x1234);
    EXPECT_EQ(c2.size, 0x0200);
    dma_write_register(d(), 0x432F, 0x42);
    EXPECT_EQ(dma_read_register(d(), 0x432B), 0x42) << "$43xF is the same byte as $43xB";
    for (uint16_t r = 0xC; r <= 0xE; ++r) {
        dma_write_register(d(), uint16_t(0x4320 | r), 0x77);
        EXPECT_EQ(dma_read_register(d(), uint16_t(0x4320 | r)), 0) << r;
    }
}

TEST_F(Dma, ChannelsRunInOrderEachToCompletion) {
    for (int i = 0; i < 8; ++i) g_ram[0x100 + i] = uint8_t(0x10 + i);
    channel(1, 0x00, 0x22, 0x7E0104, 2);
    channel(0, 0x00, 0x18, 0x7E0100, 3);
    mdmaen(0x03);
    EXPECT_EQ(regs(), (std::vector<uint8_t>{0x18, 0x18, 0x18, 0x22, 0x22}));
    EXPECT_EQ(values(), (std::vector<uint8_t>{0x10, 0x11, 0x12, 0x14, 0x15}));
    EXPECT_EQ(d()->busy, 0);
    EXPECT_EQ(d()->channel[0].dma_active, 0);
    EXPECT_EQ(d()->channel[0].size, 0);
}

TEST_F(Dma, SizeZeroMovesAWholeBankAndWrapsInIt) {
    g_ram[0x00000] = 0xAB;  // $7E:0000
    g_ram[0x10000] = 0xCD;  // $7F:0000, which a carry into the bank would reach
    g_ram[0x0FFF0] = 0x01;
    channel(0, 0x00, 0x18, 0x7EFFF0, 0);
    mdmaen(0x01);
    ASSERT_EQ(g_fake.ppu_writes.size(), 65536u);
    EXPECT_EQ(g_fake.ppu_writes[0].second, 0x01);
    EXPECT_EQ(g_fake.ppu_writes[16].second, 0xAB) << "$7E:FFFF is followed by $7E:0000";
    EXPECT_EQ(d()->channel[0].a_addr, 0xFFF0);
    EXPECT_EQ(d()->channel[0].a_bank, 0x7E);
}

TEST_F(Dma, TransferModesWalkTheirUnits) {
    struct ModeCase { uint8_t ctrl; std::vector<uint8_t> regs; std::vector<uint8_t> values; };
    const ModeCase k_modes[] = {
        {0x00, {0x18, 0x18, 0x18, 0x18, 0x18, 0x18}, {0, 1, 2, 3, 4, 5}},
        {0x01, {0x18, 0x19, 0x18, 0x19, 0x18, 0x19}, {0, 1, 2, 3, 4, 5}},  // VRAM word pairs
        {0x02, {0x18, 0x18, 0x18, 0x18, 0x18, 0x18}, {0, 1, 2, 3, 4, 5}},
        {0x03, {0x18, 0x18, 0x19, 0x19, 0x18, 0x18}, {0, 1, 2, 3, 4, 5}},
        {0x04, {0x18, 0x19, 0x1A, 0x1B, 0x18, 0x19}, {0, 1, 2, 3, 4, 5}},
        {0x05, {0x18, 0x19, 0x18, 0x19, 0x18, 0x19}, {0, 1, 2, 3, 4, 5}},
        {0x06, {0x18, 0x18, 0x18, 0x18, 0x18, 0x18}, {0, 1, 2, 3, 4, 5}},
        {0x07, {0x18, 0x18, 0x19, 0x19, 0x18, 0x18}, {0, 1, 2, 3, 4, 5}},
        {0x08, {0x18, 0x18, 0x18, 0x18, 0x18, 0x18}, {0, 0, 0, 0, 0, 0}},  // fixed: one byte over and over
        {0x11, {0x18, 0x19, 0x18, 0x19, 0x18, 0x19}, {0, 0xFF, 0xFE, 0xFD, 0xFC, 0xFB}},  // decrement
    };
    for (const ModeCase& m : k_modes) {
        fake_reset();
        for (int i = 0; i < 256; ++i) g_ram[0x2000 + i] = uint8_t(i);
        g_ram[0x1FFF] = 0xFF;
        g_ram[0x1FFE] = 0xFE;
        g_ram[0x1FFD] = 0xFD;
        g_ram[0x1FFC] = 0xFC;
        g_ram[0x1FFB] = 0xFB;
        channel(3, m.ctrl, 0x18, 0x7E2000, 6);
        mdmaen(0x08);
        EXPECT_EQ(regs(), m.regs) << "control $" << std::hex << int(m.ctrl);
        EXPECT_EQ(values(), m.values) << "control $" << std::hex << int(m.ctrl);
        EXPECT_EQ(d()->channel[3].unit_index, 0) << "a finished channel starts its next unit afresh";
    }
}

TEST_F(Dma, BToATransferReadsTheBBus) {
    for (int i = 0; i < 4; ++i) g_ram[0x3000 + i] = uint8_t(0xC0 + i);
    snes_bbus_write(s, 0x81, 0x00);
    snes_bbus_write(s, 0x82, 0x30);
    snes_bbus_write(s, 0x83, 0x00);
    channel(0, 0x80, 0x80, 0x7E4000, 4);  // WMDATA -> $7E:4000
    mdmaen(0x01);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(g_ram[0x4000 + i], 0xC0 + i);
    EXPECT_EQ(s->wram_port_addr, 0x3004u);
}

// --- HDMA ---------------------------------------------------------------------

namespace {

// Runs `lines` HDMA lines and returns, per line, the values written.
std::vector<std::vector<uint8_t>> run_lines(DmaUnit* d, int lines) {
    std::vector<std::vector<uint8_t>> out;
    for (int l = 0; l < lines; ++l) {
        g_fake.ppu_writes.clear();
        hdma_run_line(d);
        std::vector<uint8_t> v;
        for (auto& w : g_fake.ppu_writes) v.push_back(w.second);
        out.push_back(v);
    }
    return out;
}

}  // namespace

TEST_F(Dma, HdmaEntryCountsAndTermination) {
    // $05: one transfer then four idle lines; $83: three transfers; $00 ends.
    const uint8_t table[] = {0x05, 0xA1, 0x83, 0xB1, 0xB2, 0xB3, 0x00, 0xEE};
    std::memcpy(&g_ram[0x1000], table, sizeof table);
    channel(0, 0x00, 0x32, 0x7E1000, 0);
    dma_run_channel(d(), 0x01, 1);
    hdma_init_frame(d());
    auto lines = run_lines(d(), 12);
    const std::vector<std::vector<uint8_t>> want = {
        {0xA1}, {}, {}, {}, {}, {0xB1}, {0xB2}, {0xB3}, {}, {}, {}, {},
    };
    EXPECT_EQ(lines, want);
    EXPECT_EQ(d()->channel[0].terminated, 1);

    // The next frame starts the table again.
    hdma_init_frame(d());
    EXPECT_EQ(run_lines(d(), 1), (std::vector<std::vector<uint8_t>>{{0xA1}}));
}

TEST_F(Dma, HdmaIndirectModeTwoReadsThroughTheIndirectAddress) {
    const uint8_t table[] = {0x82, 0x00, 0x20, 0x00};  // two lines from $7E:2000
    std::memcpy(&g_ram[0x1000], table, sizeof table);
    for (int i = 0; i < 4; ++i) g_ram[0x2000 + i] = uint8_t(0x50 + i);
    channel(2, 0x41, 0x0D, 0x7E1000, 0);  // indirect, mode 1 (two registers)
    dma_write_register(d(), 0x4327, 0x7E);
    dma_run_channel(d(), 0x04, 1);
    hdma_init_frame(d());
    g_fake.ppu_writes.clear();
    hdma_run_line(d());
    hdma_run_line(d());
    EXPECT_EQ(regs(), (std::vector<uint8_t>{0x0D, 0x0E, 0x0D, 0x0E}));
    EXPECT_EQ(values(), (std::vector<uint8_t>{0x50, 0x51, 0x52, 0x53}));
    EXPECT_EQ(d()->channel[2].size, 0x2004) << "the indirect address advanced past the data";
}

TEST_F(Dma, HdmaEnabledMidFrameOnlyLoadsItsTableOnItsNextLine) {
    const uint8_t table[] = {0x81, 0x11, 0x81, 0x22, 0x00};
    std::memcpy(&g_ram[0x1000], table, sizeof table);
    channel(1, 0x00, 0x32, 0x7E1000, 0);
    hdma_init_frame(d());  // not enabled yet: nothing
    EXPECT_TRUE(run_lines(d(), 2)[1].empty());
    dma_run_channel(d(), 0x02, 1);
    EXPECT_EQ(dma_get_hdma_pending(d()), 0x02);
    auto lines = run_lines(d(), 3);
    EXPECT_TRUE(lines[0].empty()) << "the first line after the enable only fetches the first entry";
    EXPECT_EQ(lines[1], (std::vector<uint8_t>{0x11}));
    EXPECT_EQ(lines[2], (std::vector<uint8_t>{0x22}));
    EXPECT_EQ(dma_get_hdma_pending(d()), 0);

    dma_run_channel(d(), 0x02, 1);
    EXPECT_EQ(dma_get_hdma_pending(d()), 0) << "already enabled: no restart";
    dma_run_channel(d(), 0x00, 1);
    EXPECT_EQ(d()->channel[1].hdma_active, 0);
}

TEST_F(Dma, HdmaReplayLineWritesTheUnitAndMovesNothing) {
    const uint8_t table[] = {0x83, 0x31, 0x32, 0x33, 0x00};
    std::memcpy(&g_ram[0x1000], table, sizeof table);
    channel(4, 0x00, 0x32, 0x7E1000, 0);
    dma_run_channel(d(), 0x10, 1);
    hdma_init_frame(d());
    hdma_run_line(d());
    DmaUnit before = *d();
    g_fake.ppu_writes.clear();
    hdma_replay_line(d());
    EXPECT_EQ(values(), (std::vector<uint8_t>{0x32}));
    EXPECT_EQ(std::memcmp(&before, d(), sizeof before), 0);
    // What the replay wrote is what the next real line writes.
    g_fake.ppu_writes.clear();
    hdma_run_line(d());
    EXPECT_EQ(values(), (std::vector<uint8_t>{0x32}));
}

TEST_F(Dma, HdmaFrameCost) {
    EXPECT_EQ(hdma_frame_cost(d()), 0u);
    d()->channel[0].hdma_active = 1;
    d()->channel[0].mode = 1;  // 2 bytes, direct
    d()->channel[0].indirect = 0;
    d()->channel[3].hdma_active = 1;
    d()->channel[3].mode = 4;  // 4 bytes, indirect
    d()->channel[3].indirect = 1;
    EXPECT_EQ(hdma_frame_cost(d()), (16u + 32u + 16u + 8u) * 224u + 4160u);
}

// --- state block ----------------------------------------------------------------

namespace {

std::vector<uint8_t> save_block(DmaUnit* d) {
    std::vector<uint8_t> buf(DMA_STATE_SIZE + 16, 0xEE);
    StateStream st;
    state_stream_memory(&st, buf.data(), buf.size(), true);
    EXPECT_TRUE(dma_state(d, &st));
    EXPECT_EQ(st.position, DMA_STATE_SIZE);
    buf.resize(DMA_STATE_SIZE);
    return buf;
}

}  // namespace

TEST_F(Dma, StateBlockLayoutAndRoundTrip) {
    channel(6, 0x09, 0x18, 0x7F1234, 0x0456);
    d()->countdown = 0x01020304;
    d()->busy = 1;
    d()->channel[6].unit_index = 2;
    std::vector<uint8_t> b = save_block(d());
    const uint8_t* c6 = b.data() + 6 * 26;
    EXPECT_EQ(c6[0], 0x18);
    EXPECT_EQ(c6[2] | c6[3] << 8, 0x1234);
    EXPECT_EQ(c6[4], 0x7F);
    EXPECT_EQ(c6[6] | c6[7] << 8, 0x0456);
    EXPECT_EQ(c6[16], 1) << "mode";
    EXPECT_EQ(c6[17], 1) << "fixed";
    EXPECT_EQ(c6[24], 2) << "unit_index";
    for (int off : {1, 5, 9, 25}) EXPECT_EQ(c6[off], 0) << "filler byte " << off;
    EXPECT_EQ(b[208], 0);
    EXPECT_EQ(b[209], 0);
    EXPECT_EQ(b[210] | b[211] << 8 | b[212] << 16 | b[213] << 24, 0x01020304);
    EXPECT_EQ(b[214], 1);
    for (int i = 215; i < 222; ++i) EXPECT_EQ(b[i], 0) << i;

    DmaUnit saved = *d();
    dma_reset(d());
    StateStream st;
    state_stream_memory(&st, b.data(), b.size(), false);
    ASSERT_TRUE(dma_state(d(), &st));
    EXPECT_EQ(std::memcmp(&saved.channel, &d()->channel, sizeof saved.channel), 0);
    EXPECT_EQ(d()->countdown, 0x01020304u);
    EXPECT_EQ(d()->busy, 1);
}

TEST_F(Dma, OldBlockIsRecognisedByThePpuTagBehindIt) {
    struct FormCase { bool tagged; uint32_t countdown; uint8_t busy; const char* why; };
    const FormCase k_forms[] = {
        {true, 0x00ABCDEF, 1, "216 bytes followed by \"PPU0\" and 66656: countdown at 208, busy at 212"},
        {false, 0x000700AB, 0, "no tag: the 222-byte form, countdown at 210"},
    };
    for (const FormCase& f : k_forms) {
        std::vector<uint8_t> b(230, 0);
        b[3 * 26 + 2] = 0x78;  // channel 3 a_addr
        b[3 * 26 + 3] = 0x56;
        b[208] = 0xEF;
        b[209] = 0xCD;
        b[210] = 0xAB;
        b[211] = 0x00;
        b[212] = 7;  // busy in the old form (non-zero reads as 1)
        if (f.tagged) {
            std::memcpy(&b[216], "PPU0", 4);
            const uint32_t n = 66656;
            std::memcpy(&b[220], &n, 4);
        }
        dma_set_hdma_pending(d(), 0x5A);
        StateStream st;
        state_stream_memory(&st, b.data(), b.size(), false);
        ASSERT_TRUE(dma_state(d(), &st)) << f.why;
        EXPECT_EQ(st.position, f.tagged ? 216u : 222u) << f.why;
        EXPECT_EQ(d()->countdown, f.countdown) << f.why;
        EXPECT_EQ(d()->busy, f.busy) << f.why;
        EXPECT_EQ(d()->channel[3].a_addr, 0x5678) << f.why;
        EXPECT_EQ(dma_get_hdma_pending(d()), f.tagged ? 0 : 0x5A) << f.why;
    }
}

TEST_F(Dma, LoadedIndicesAreKeptInRangeAndShortBlocksChangeNothing) {
    std::vector<uint8_t> b = save_block(d());
    b[16] = 0xFF;  // channel 0 mode
    b[24] = 0x09;  // channel 0 unit_index
    b[14] = 0x40;  // dma_active
    StateStream st;
    state_stream_memory(&st, b.data(), b.size(), false);
    ASSERT_TRUE(dma_state(d(), &st));
    EXPECT_EQ(d()->channel[0].mode, 7);
    EXPECT_EQ(d()->channel[0].unit_index, 1);
    EXPECT_EQ(d()->channel[0].dma_active, 1);

    DmaUnit before = *d();
    b[0] = 0x12;
    state_stream_memory(&st, b.data(), 100, false);
    EXPECT_FALSE(dma_state(d(), &st));
    EXPECT_EQ(std::memcmp(&before, d(), sizeof before), 0) << "a short block leaves the unit alone";
}
