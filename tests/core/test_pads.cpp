// Controller unit: serial reads, multitap layouts and the automatic read.
#include "core/pads.h"
#include "fakes/fixture.h"

// Drives the controller ports through the guest's I/O registers and checks what comes back by two
// routes: bit-serial reads at $4016 and $4017, and the registers from $4218 that an automatic read
// fills. Plain pads take their words from s->pad, multitap seats from snes_set_pad. The multitap
// switches are set without a machine pointer, so the fixture turns both off before its base set-up
// and again before the base tear-down.
struct Pads : CoreFixture {
    void SetUp() override {
        snes_set_multitap(0, false);
        snes_set_multitap(1, false);
        CoreFixture::SetUp();
    }
    void TearDown() override {
        snes_set_multitap(0, false);
        snes_set_multitap(1, false);
        CoreFixture::TearDown();
    }
    // The 1 holds the port at bit 0 and the 0 lets reads step on, so a serial read must start with
    // both writes in this order.
    void latch() {
        snes_write_cpu_io(s, 0x4016, 1);
        snes_write_cpu_io(s, 0x4016, 0);
    }
};

TEST_F(Pads, SerialReadWithoutMultitap) {
    // Bits 12 to 15 are 0, so reads 13 to 16 give 0 and the 1s that follow can be told from the
    // word itself.
    const uint16_t word = 0x0A5F;
    s->pad[0] = word;
    latch();
    for (int i = 0; i < 16; ++i) EXPECT_EQ(snes_read_cpu_io(s, 0x4016), (word >> i) & 1) << "bit " << i;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(snes_read_cpu_io(s, 0x4016), 1) << "then 1 forever";
    EXPECT_EQ(s->serial_count[0], 16);
}

TEST_F(Pads, LatchHighReadsLiveBitZero) {
    s->pad[1] = 0x0001;
    snes_write_cpu_io(s, 0x4016, 1);
    EXPECT_EQ(snes_read_cpu_io(s, 0x4017), 1);
    EXPECT_EQ(snes_read_cpu_io(s, 0x4017), 1) << "position does not advance while latched";
    s->pad[1] = 0;
    EXPECT_EQ(snes_read_cpu_io(s, 0x4017), 0);
}

TEST_F(Pads, SetPadBoundsAndMask) {
    snes_set_pad(0, 0xFFFF);
    EXPECT_EQ(snes_get_pad(0), 0x0FFF);
    snes_set_pad(9, 0x123);
    EXPECT_EQ(snes_get_pad(9), 0);
    EXPECT_EQ(pad_bit_reverse(0x0001), 0x8000);
    // Bit n moves to bit 15 - n: 11 goes to 4.
    EXPECT_EQ(pad_bit_reverse(0x0800), 0x0010) << "R lands in bit 4";
    EXPECT_EQ(pad_bit_reverse_sel(0x0001, 1), 0x0080);
}

TEST_F(Pads, MultitapLayouts) {
    struct Case { bool p1, p2; uint32_t players; };
    // Two ports give two players, and a multitap adds three: 2, 5, 5, 8.
    const Case cases[] = {{false, false, 2}, {true, false, 5}, {false, true, 5}, {true, true, 8}};
    for (const Case& c : cases) {
        snes_set_multitap(0, c.p1);
        snes_set_multitap(1, c.p2);
        EXPECT_EQ(pads_player_count(), c.players);
        for (uint32_t i = 0; i < c.players; ++i) EXPECT_TRUE(snes_pad_present(i));
    }
    snes_set_multitap(0, false);
    snes_set_multitap(1, false);
    EXPECT_TRUE(snes_pad_present(7)) << "turning the multitap off keeps the seats marked";
}

TEST_F(Pads, MultitapLatchedReadsTwo) {
    snes_set_multitap(1, true);
    snes_write_cpu_io(s, 0x4016, 1);
    EXPECT_EQ(snes_read_cpu_io(s, 0x4017), 2);
}

TEST_F(Pads, MultitapSerialPairsFollowTheSelectLine) {
    snes_set_multitap(0, true);
    // Seat n reads 1 at bit n alone, so the position of a 1 names its seat.
    for (uint32_t seat = 0; seat < 5; ++seat) snes_set_pad(seat, uint16_t(1u << seat));
    snes_write_cpu_io(s, 0x4201, 0x40);  // io6 high: seats 0 and 1
    latch();
    uint8_t first = snes_read_cpu_io(s, 0x4016);
    EXPECT_EQ(first, 0x1) << "bit 0: seat 0 has B, seat 1 not";
    EXPECT_EQ(snes_read_cpu_io(s, 0x4016), 0x2) << "bit 1: seat 1 has Y";
    snes_write_cpu_io(s, 0x4201, 0x00);  // io6 low: seats 2 and 3, own position
    // Were the position shared with the first pair, its two reads would already have moved on to
    // bit 2 and this would give 1.
    EXPECT_EQ(snes_read_cpu_io(s, 0x4016), 0x0);
    EXPECT_EQ(snes_read_cpu_io(s, 0x4016), 0x0);
    EXPECT_EQ(snes_read_cpu_io(s, 0x4016), 0x1) << "bit 2: seat 2 has Select";
    EXPECT_EQ(snes_read_cpu_io(s, 0x4016), 0x2) << "bit 3: seat 3 has Start";
    // Port 2 without its own multitap is seat 4.
    EXPECT_EQ(snes_read_cpu_io(s, 0x4017), 0) << "bit 0 of seat 4";
}

TEST_F(Pads, AutoReadFillsJoyRegisters) {
    struct Case { bool p1, p2; uint8_t wrio; uint16_t joy[4]; };
    // Seat n holds word 1 << n, which reads back reversed as 0x8000 >> n.
    const Case cases[] = {
        {false, false, 0x00, {0x8000, 0x4000, 0, 0}},
        {true, false, 0x00, {0x2000, 0x0800, 0x1000, 0}},         // io6 low: JOY1 seat 2, JOY3 seat 3
        {true, false, 0x40, {0x8000, 0x0800, 0x4000, 0}},         // io6 high: seats 0 and 1
        {false, true, 0x80, {0x8000, 0x4000, 0, 0x2000}},         // io7 high: seats 1 and 2
        {true, true, 0x00, {0x2000, 0x0200, 0x1000, 0x0100}},     // seats 2,3 and 6,7
    };
    for (const Case& c : cases) {
        snes_set_multitap(0, c.p1);
        snes_set_multitap(1, c.p2);
        pads_reset();
        for (uint32_t seat = 0; seat < 8; ++seat) snes_set_pad(seat, uint16_t(1u << seat));
        // With no multitap the live words are read, so they repeat those of seats 0 and 1.
        s->pad[0] = 1;
        s->pad[1] = 2;
        // The select lines must be set before the read, which picks the seat pairs by them.
        snes_write_cpu_io(s, 0x4201, c.wrio);
        pads_auto_read(s);
        for (int j = 0; j < 4; ++j) {
            uint16_t got = uint16_t(snes_read_cpu_io(s, uint16_t(0x4218 + 2 * j)) |
                                    snes_read_cpu_io(s, uint16_t(0x4219 + 2 * j)) << 8);
            EXPECT_EQ(got, c.joy[j]) << "JOY" << j + 1 << " mt=" << c.p1 << c.p2 << " wrio=" << int(c.wrio);
        }
    }
}

TEST_F(Pads, AutoReadAtVblankWithoutMultitapReadsLivePads) {
    s->pad[0] = 0x0100;  // A
    s->auto_joypad_enable = 1;
    snes_catch_up(s, uint64_t(225) * 1364 + 10);
    EXPECT_EQ(snes_read_cpu_io(s, 0x4218), 0x80) << "A is bit 7 of $4218";
    EXPECT_EQ(snes_read_cpu_io(s, 0x4219), 0x00);
    EXPECT_NE(snes_read_cpu_io(s, 0x4212) & 1, 0) << "busy right after the read started";
}

TEST_F(Pads, MultitapJoyRegistersWaitForAnAutoRead) {
    snes_set_multitap(0, true);
    pads_reset();
    snes_set_pad(0, 0x0FFF);
    // A live read would give 0xF0 here, the low byte of 0x0FFF reversed to 0xFFF0.
    EXPECT_EQ(snes_read_cpu_io(s, 0x4218), 0);
}
