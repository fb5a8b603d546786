// DMA and HDMA against a recording B bus (the PPU fake logs every write).
#include <cstring>
#include <vector>

#include "core/dma.h"
#include "fakes/fixture.h"

namespace {

// A test programs channels through register writes, then mdmaen() starts the transfer, which has
// finished by the time the call returns. The write log can therefore be checked on the next line,
// with no clock to step.
struct Dma : CoreFixture {
    DmaUnit* d() { return s->dma; }
    // Programs channel k with the $43x0-$43x6 registers.
    void channel(int k, uint8_t ctrl, uint8_t b, uint32_t src24, uint16_t size) {
        // The shift binds tighter than the OR, so k = 5 gives 0x4300 | 0x50 = 0x4350. k has to
        // stay within 0-7, or it spills into the address bits above the channel digit.
        const uint16_t base = uint16_t(0x4300 | k << 4);
        dma_write_register(d(), base + 0, ctrl);
        dma_write_register(d(), base + 1, b);
        // The source goes in low byte first with the bank last, so 0x7E0104 becomes 0x04, 0x01,
        // 0x7E.
        dma_write_register(d(), base + 2, uint8_t(src24));
        dma_write_register(d(), base + 3, uint8_t(src24 >> 8));
        dma_write_register(d(), base + 4, uint8_t(src24 >> 16));
        dma_write_register(d(), base + 5, uint8_t(size));
        dma_write_register(d(), base + 6, uint8_t(size >> 8));
    }
    // This goes through the CPU's I/O write rather than dma_write_register, because the write to
    // $420B is what runs the channels set in m. Bit k stands for channel k, so 0x08 starts channel
    // 3.
    void mdmaen(uint8_t m) { snes_write_cpu_io(s, 0x420B, m); }
    // The log keeps the low byte of the B bus address, so 0x18 means $2118. Entries pile up in
    // write order until the log is emptied, so a test that makes several runs must clear it
    // between them.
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
    // Mode is the low three bits of the control byte, so a control register of 0xFF leaves 7 here.
    EXPECT_EQ(c.mode, 7);
    EXPECT_EQ(dma_read_register(d(), 0x4350), 0xFF) << "every control bit reads back set after reset";

    struct Reg { uint8_t r; uint8_t value; };
    // Control 0xC9 is 1100 1001 in binary: bit 7 sets from_b, bit 6 indirect, bit 4 (decrement) is
    // clear, bit 3 sets fixed, and the low three bits give mode 1. The decoded fields are checked
    // against this below.
    const Reg k_regs[] = {{0x0, 0xC9}, {0x1, 0x18}, {0x2, 0x34}, {0x3, 0x12}, {0x4, 0x7E}, {0x5, 0x00},
                          {0x6, 0x02}, {0x7, 0x7F}, {0x8, 0x55}, {0x9, 0x66}, {0xA, 0x83}, {0xB, 0x99}};
    // The whole set is written before anything is read back, so a register that spilled into a
    // neighbour would show up as a wrong value.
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
    // $43xC-$43xE keep nothing: 0x77 is written so that a stored value could not pass for the
    // expected 0.
    for (uint16_t r = 0xC; r <= 0xE; ++r) {
        dma_write_register(d(), uint16_t(0x4320 | r), 0x77);
        EXPECT_EQ(dma_read_register(d(), uint16_t(0x4320 | r)), 0) << r;
    }
}

TEST_F(Dma, ChannelsRunInOrderEachToCompletion) {
    // Work RAM index 0 is $7E:0000, so the bytes at $7E:0100 are 0x10, 0x11 and so on. Channel 1
    // starts at $7E:0104 and should therefore read 0x14 and 0x15.
    for (int i = 0; i < 8; ++i) g_ram[0x100 + i] = uint8_t(0x10 + i);
    // Channel 1 is programmed first on purpose: the expected order can then come only from the
    // channel numbers, not from the order of the set-up.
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
    // A count of 0 means 65,536 bytes. Starting at $FFF0, writes 0-15 read up to $FFFF and write
    // 16 is the first after the wrap.
    channel(0, 0x00, 0x18, 0x7EFFF0, 0);
    mdmaen(0x01);
    // This has to be an ASSERT, since the lines below index into the log and would read past its
    // end if the transfer were short.
    ASSERT_EQ(g_fake.ppu_writes.size(), 65536u);
    EXPECT_EQ(g_fake.ppu_writes[0].second, 0x01);
    EXPECT_EQ(g_fake.ppu_writes[16].second, 0xAB) << "$7E:FFFF is followed by $7E:0000";
    // 65,536 steps of a 16-bit address end where they began, and the bank must not have taken a
    // carry on the way.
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
        // The log has to start empty for each case, because regs() and values() return the whole
        // of it.
        fake_reset();
        for (int i = 0; i < 256; ++i) g_ram[0x2000 + i] = uint8_t(i);
        // The bytes below $2000 hold the low byte of their own address, so the decrementing case
        // reads 0x00 at $2000, then 0xFF at $1FFF, down to 0xFB at $1FFB.
        g_ram[0x1FFF] = 0xFF;
        g_ram[0x1FFE] = 0xFE;
        g_ram[0x1FFD] = 0xFD;
        g_ram[0x1FFC] = 0xFC;
        g_ram[0x1FFB] = 0xFB;
        // Six bytes are enough to see a four-byte unit finish and start over: mode 4 writes $2118
        // to $211B, then $2118 and $2119 again.
        channel(3, m.ctrl, 0x18, 0x7E2000, 6);
        mdmaen(0x08);
        EXPECT_EQ(regs(), m.regs) << "control $" << std::hex << int(m.ctrl);
        EXPECT_EQ(values(), m.values) << "control $" << std::hex << int(m.ctrl);
        // With a four-byte unit, six bytes stop two into the second one, so an index that was not
        // cleared would be left at 2.
        EXPECT_EQ(d()->channel[3].unit_index, 0) << "a finished channel starts its next unit afresh";
    }
}

TEST_F(Dma, BToATransferReadsTheBBus) {
    for (int i = 0; i < 4; ++i) g_ram[0x3000 + i] = uint8_t(0xC0 + i);
    // $2181-$2183 take the work RAM port's address low byte first, here 0x003000, where the four
    // source bytes were put.
    snes_bbus_write(s, 0x81, 0x00);
    snes_bbus_write(s, 0x82, 0x30);
    snes_bbus_write(s, 0x83, 0x00);
    channel(0, 0x80, 0x80, 0x7E4000, 4);  // WMDATA -> $7E:4000
    mdmaen(0x01);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(g_ram[0x4000 + i], 0xC0 + i);
    // Reading $2180 steps the port address by one, so four bytes move it from 0x3000 to 0x3004.
    EXPECT_EQ(s->wram_port_addr, 0x3004u);
}

// --- general DMA against HDMA ------------------------------------------------------

namespace {

// A channel of the transfer: register values before, count and address after.
struct ConflictChannel {
    int k;
    uint8_t ctrl;       // $43x0
    uint16_t size;      // $43x5/$43x6 before
    // The test also works out the expected number of writes from this, as its distance from $1000
    // in either direction.
    uint16_t addr_after;
    uint16_t size_after;
};

struct ConflictCase {
    const char* why;
    uint16_t line, dot;  // the beam at the MDMAEN write
    uint8_t parity;      // 1: odd field, line 240 is 1360 cycles
    // Bit masks with bit k for channel k. A channel set in mdmaen but not in hdmaen is not cut by
    // HDMA, though it can delay the turn of one that is.
    uint8_t hdmaen, mdmaen;
    std::vector<ConflictChannel> channels;
    uint64_t cost;       // master cycles the write charges
    uint16_t end_line, end_dot;
};

// Lines are 1364 master cycles; HDMA runs at dot 1024 of lines 0-224 and sets
// up the frame at line 0, dot 0. From line 225, dot 0 to line 0 there are
// 37 lines: 50,468 cycles (50,464 in an odd field). DRAM refresh takes 40
// cycles at dot 538 of every line from the transfer as from the CPU; the
// CPU's clock charges those stalls afterwards, so here (no CPU) the beam
// stops short of the cut by 40 per refresh point on the way. A transfer
// costs 12, then 8 per channel and 8 per byte; every source starts at $1000,
// so the address afterwards is $1000 plus the bytes moved.
const ConflictCase k_conflicts[] = {
    {"vblank: channel 0 takes 12 + 8 + 8 x 8192 = 65,556 cycles, past line 0 (50,468), so HDMA ends "
     "channel 1 before its turn; the beam goes on to 65,556 - 50,468 = 15,088 = line 11, dot 84",
     225, 0, 0, 0x02, 0x03, {{0, 0x01, 0x2000, 0x3000, 0}, {1, 0x00, 0xFFFF, 0x1000, 0xFFFF}}, 65556, 11, 84},
    {"the same with channel 1 not enabled in HDMAEN: it moves its 16 bytes after channel 0",
     225, 0, 0, 0x00, 0x03, {{0, 0x01, 0x2000, 0x3000, 0}, {1, 0x00, 0x0010, 0x1010, 0}}, 65556 + 8 + 128, 11,
     84 + 136},
    {"ends before line 0 anyway: 12 + (8 + 2048) + (8 + 128) = 2,204 cycles, nothing cut",
     225, 0, 0, 0x02, 0x03, {{0, 0x01, 0x0100, 0x1100, 0}, {1, 0x00, 0x0010, 0x1010, 0}}, 2204, 226, 2204 - 1364},
    {"vblank from dot 100: 50,368 cycles to line 0 less 37 refreshes (1,480) leave room for "
     "(48,888 - 20) / 8 = 6,108 bytes, 65,535 - 6,108 = 59,427 left; 20 + 8 x 6,108 = 48,884",
     225, 100, 0, 0x02, 0x02, {{1, 0x00, 0xFFFF, 0x1000 + 6108, 59427}}, 48884, 260, 1244},
    {"odd field: line 240 is 4 short, 50,464 - 1,480 = 48,984: (48,984 - 20) / 8 = 6,120 bytes",
     225, 0, 1, 0x02, 0x02, {{1, 0x00, 0xFFFF, 0x1000 + 6120, 65535 - 6120}}, 20 + 48960, 260, 1244},
    {"line 224 after its HDMA dot: the next HDMA is the set-up, 264 + 50,468 = 50,732 away with 37 "
     "refreshes; a count of 0 (65,536) moves (49,252 - 20) / 8 = 6,154 bytes",
     224, 1100, 0, 0x02, 0x02, {{1, 0x00, 0x0000, 0x1000 + 6154, 65536 - 6154}}, 20 + 49232, 260, 1248},
    {"mid-frame before the line's refresh and HDMA dot: 524 - 40 = 484 cycles, room for (484 - 20) / 8 = 58",
     100, 500, 0, 0x02, 0x02, {{1, 0x00, 0x0064, 0x1000 + 58, 100 - 58}}, 20 + 464, 100, 984},
    {"at the refresh dot itself that refresh is behind: 486 cycles, still 58 bytes",
     100, 538, 0, 0x02, 0x02, {{1, 0x00, 0x0064, 0x1000 + 58, 100 - 58}}, 20 + 464, 100, 1022},
    {"mid-frame past it: the next line's, 264 + 1024 - 40 = 1,248 away: (1,248 - 20) / 8 = 153 bytes",
     100, 1100, 0, 0x02, 0x02, {{1, 0x00, 0xFFFF, 0x1000 + 153, 65535 - 153}}, 20 + 1224, 101, 980},
    {"a decrementing channel stops where it stood too: $1000 - 58",
     100, 500, 0, 0x02, 0x02, {{1, 0x10, 0x0064, 0x1000 - 58, 100 - 58}}, 20 + 464, 100, 984},
    {"two HDMA channels share the running time: channel 1's 100 bytes end at 820 of the 984, channel 2 "
     "then has room for (984 - 820 - 8) / 8 = 19 of its 100",
     50, 0, 0, 0x06, 0x06, {{1, 0x00, 0x0064, 0x1064, 0}, {2, 0x00, 0x0064, 0x1000 + 19, 81}}, 820 + 8 + 152,
     50, 980},
    {"a channel whose turn comes 2 cycles before HDMA gets its 8 cycles of set-up and no byte",
     50, 1010, 0, 0x02, 0x02, {{1, 0x00, 0x0064, 0x1000, 0x0064}}, 12 + 8, 50, 1030},
    {"channel 0 is not HDMA's: it runs on through the line's HDMA dot and channel 1 is ended behind it",
     50, 0, 0, 0x02, 0x03, {{0, 0x00, 0x0200, 0x1200, 0}, {1, 0x00, 0x0010, 0x1000, 0x0010}}, 12 + 8 + 4096, 53,
     4116 - 3 * 1364},
};

}  // namespace

TEST_F(Dma, HdmaEndsAGeneralDmaOnItsChannels) {
    for (const ConflictCase& c : k_conflicts) {
        SCOPED_TRACE(c.why);
        fake_reset();
        // The unit is reset as well as the fakes, so that channels enabled for HDMA in one case do
        // not stay enabled in the next.
        dma_reset(d());
        snes_set_field_parity(c.parity);
        s->vline = c.line;
        s->hpos = c.dot;
        // With the clock at zero, s->time after the write is the cost itself.
        s->time = 0;
        uint32_t moved = 0;
        for (const ConflictChannel& ch : c.channels) {
            channel(ch.k, ch.ctrl, 0x18, 0x7E1000, ch.size);
            // The decrementing case ends below $1000, so the distance is taken the other way round
            // there: $1000 - ($1000 - 58) = 58 bytes.
            moved += uint32_t(ch.addr_after > 0x1000 ? ch.addr_after - 0x1000 : 0x1000 - ch.addr_after);
        }
        // HDMA must be enabled before the MDMAEN write, since the transfer runs inside that write
        // and needs to know by then which channels can be cut.
        dma_run_channel(d(), c.hdmaen, 1);
        mdmaen(c.mdmaen);
        EXPECT_EQ(s->time, c.cost);
        EXPECT_EQ(s->vline, c.end_line);
        EXPECT_EQ(s->hpos, c.end_dot);
        for (const ConflictChannel& ch : c.channels) {
            EXPECT_EQ(d()->channel[ch.k].a_addr, ch.addr_after) << "channel " << ch.k;
            EXPECT_EQ(d()->channel[ch.k].size, ch.size_after) << "channel " << ch.k;
            EXPECT_EQ(d()->channel[ch.k].dma_active, 0) << "channel " << ch.k;
            EXPECT_EQ(d()->channel[ch.k].unit_index, 0) << "channel " << ch.k;
        }
        EXPECT_EQ(g_fake.ppu_writes.size(), moved) << "every byte the addresses account for, and no more";
        EXPECT_EQ(d()->busy, 0);
    }
    snes_set_field_parity(0);
}

// --- HDMA ---------------------------------------------------------------------

namespace {

// Runs `lines` HDMA lines and returns, per line, the values written.
std::vector<std::vector<uint8_t>> run_lines(DmaUnit* d, int lines) {
    // The log is emptied before each line, so an idle line yields an empty vector, and afterwards
    // the log holds the last line's writes alone. The caller sets up the frame first.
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
    // The channel is enabled before the frame is set up, so its first entry is loaded here and the
    // very first line already transfers.
    hdma_init_frame(d());
    // The two entries cover 5 + 3 = 8 lines. The four lines after them show that the $00 stops the
    // channel and that the 0xEE behind it is never sent.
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
    // Bit 7 of 0x82 asks for a transfer on every line and the low bits give two lines. The next
    // two bytes are the pointer $2000, low byte first.
    const uint8_t table[] = {0x82, 0x00, 0x20, 0x00};  // two lines from $7E:2000
    std::memcpy(&g_ram[0x1000], table, sizeof table);
    for (int i = 0; i < 4; ++i) g_ram[0x2000 + i] = uint8_t(0x50 + i);
    channel(2, 0x41, 0x0D, 0x7E1000, 0);  // indirect, mode 1 (two registers)
    // The table holds just 16 bits of pointer; the bank of the data comes from $43x7.
    dma_write_register(d(), 0x4327, 0x7E);
    dma_run_channel(d(), 0x04, 1);
    hdma_init_frame(d());
    g_fake.ppu_writes.clear();
    hdma_run_line(d());
    hdma_run_line(d());
    EXPECT_EQ(regs(), (std::vector<uint8_t>{0x0D, 0x0E, 0x0D, 0x0E}));
    EXPECT_EQ(values(), (std::vector<uint8_t>{0x50, 0x51, 0x52, 0x53}));
    // In indirect mode the size field doubles as the data pointer: two lines of two bytes move it
    // from 0x2000 to 0x2004.
    EXPECT_EQ(d()->channel[2].size, 0x2004) << "the indirect address advanced past the data";
}

TEST_F(Dma, HdmaEnabledMidFrameOnlyLoadsItsTableOnItsNextLine) {
    const uint8_t table[] = {0x81, 0x11, 0x81, 0x22, 0x00};
    std::memcpy(&g_ram[0x1000], table, sizeof table);
    channel(1, 0x00, 0x32, 0x7E1000, 0);
    hdma_init_frame(d());  // not enabled yet: nothing
    EXPECT_TRUE(run_lines(d(), 2)[1].empty());
    dma_run_channel(d(), 0x02, 1);
    // Enabling after the frame's set-up only marks the channel as pending. The next line uses that
    // mark to fetch the first entry, and the bit is clear afterwards.
    EXPECT_EQ(dma_get_hdma_pending(d()), 0x02);
    auto lines = run_lines(d(), 3);
    EXPECT_TRUE(lines[0].empty()) << "the first line after the enable only fetches the first entry";
    EXPECT_EQ(lines[1], (std::vector<uint8_t>{0x11}));
    EXPECT_EQ(lines[2], (std::vector<uint8_t>{0x22}));
    EXPECT_EQ(dma_get_hdma_pending(d()), 0);

    // Writing the same mask again must not mark the channel pending, or it would go back to the
    // start of its table in mid-frame.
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
    // The first line has sent 0x31, so the channel now stands at 0x32. This copy is what the unit
    // is compared with after the replay.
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
    // With no active channel the cost is zero, so even the fixed 4,160 is not charged.
    EXPECT_EQ(hdma_frame_cost(d()), 0u);
    d()->channel[0].hdma_active = 1;
    d()->channel[0].mode = 1;  // 2 bytes, direct
    d()->channel[0].indirect = 0;
    d()->channel[3].hdma_active = 1;
    d()->channel[3].mode = 4;  // 4 bytes, indirect
    d()->channel[3].indirect = 1;
    // The first two terms are the 2 and 4 bytes at 8 cycles each. One line comes to 72 cycles, so
    // the frame is 72 x 224 + 4,160 = 20,288.
    EXPECT_EQ(hdma_frame_cost(d()), (16u + 32u + 16u + 8u) * 224u + 4160u);
}

// --- state block ----------------------------------------------------------------

namespace {

std::vector<uint8_t> save_block(DmaUnit* d) {
    // The 0xEE fill shows up any byte the save skips, so filler has to be written as real zeros.
    // The 16 spare bytes let an overlong block show as a wrong position.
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
    // Four different bytes make the byte order visible: stored low byte first, 0x04 lands at
    // offset 210 and 0x01 at 213.
    d()->countdown = 0x01020304;
    d()->busy = 1;
    d()->channel[6].unit_index = 2;
    std::vector<uint8_t> b = save_block(d());
    // A channel takes 26 bytes, so channel 6 starts at 156 and the eight together end at 208,
    // where the unit's own fields follow.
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
    // The unit is wiped first, so that matching values afterwards can only have come from the
    // block.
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
        // The same bytes read differently in the two forms. From 208, EF CD AB 00 is 0x00ABCDEF
        // with busy 7 at 212; from 210, AB 00 07 00 is 0x000700AB with busy 0 at 214.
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
        // A non-zero mask is planted so the difference shows: loading the 216-byte form clears the
        // pending channels, while the 222-byte form leaves them as they were.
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
    // Out-of-range values are brought into range on load: mode 0xFF becomes 7, unit_index 0x09
    // becomes 1, and any non-zero flag such as 0x40 becomes 1.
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
    // 100 bytes end inside channel 3's record, so a loader that stored fields as it read them
    // would already have put the 0x12 into channel 0.
    state_stream_memory(&st, b.data(), 100, false);
    EXPECT_FALSE(dma_state(d(), &st));
    EXPECT_EQ(std::memcmp(&before, d(), sizeof before), 0) << "a short block leaves the unit alone";
}
