// The CPU's own registers at $4200-$421F.
#include "fakes/fixture.h"
#include "core/dma.h"

using CpuIo = CoreFixture;

// These helpers call the register handlers directly, so the tests depend on neither bus decoding
// nor instruction timing.
static void w(Snes* s, uint16_t a, uint8_t v) { snes_write_cpu_io(s, a, v); }
static uint8_t r(Snes* s, uint16_t a) { return snes_read_cpu_io(s, a); }

TEST_F(CpuIo, MultiplyAndDivide) {
    struct Case { uint8_t a, b; uint16_t product; };
    const Case mul[] = {{0xFF, 0xFF, 0xFE01}, {12, 0, 0}, {0, 200, 0}, {16, 16, 256}};
    for (const Case& c : mul) {
        // The order matters: the write to $4203 starts the multiplication with whatever $4202
        // holds by then.
        w(s, 0x4202, c.a);
        w(s, 0x4203, c.b);
        EXPECT_EQ(r(s, 0x4216) | r(s, 0x4217) << 8, c.product);
    }
    struct Div { uint16_t dividend; uint8_t divisor; uint16_t q, rem; };
    // Division by zero is defined: the quotient is 0xFFFF and the remainder is the dividend. The
    // ordinary row is 1000 = 7 * 142 + 6.
    const Div div[] = {{1000, 7, 142, 6}, {0xFFFF, 1, 0xFFFF, 0}, {5, 0, 0xFFFF, 5}, {3, 4, 0, 3}};
    for (const Div& d : div) {
        w(s, 0x4204, uint8_t(d.dividend));
        w(s, 0x4205, uint8_t(d.dividend >> 8));
        // Writing the divisor starts the division, so both dividend bytes have to be in place. The
        // remainder then replaces the product in $4216 and $4217.
        w(s, 0x4206, d.divisor);
        EXPECT_EQ(r(s, 0x4214) | r(s, 0x4215) << 8, d.q) << d.dividend << "/" << int(d.divisor);
        EXPECT_EQ(r(s, 0x4216) | r(s, 0x4217) << 8, d.rem);
    }
}

TEST_F(CpuIo, RdnmiReadClears) {
    s->nmi_flag = 1;
    EXPECT_EQ(r(s, 0x4210), 0x82);
    EXPECT_EQ(r(s, 0x4210), 0x02);
    // The flag was already cleared by the first read, so bit 7 can come only from in_nmi here. The
    // 2 in the low bits stays throughout.
    s->in_nmi = 1;
    EXPECT_EQ(r(s, 0x4210), 0x82) << "an NMI in progress reports bit 7 once";
    EXPECT_EQ(r(s, 0x4210), 0x02);
}

TEST_F(CpuIo, TimeupReadClears) {
    s->irq_flag = 1;
    EXPECT_EQ(r(s, 0x4211), 0x80);
    EXPECT_EQ(r(s, 0x4211), 0x00);
}

TEST_F(CpuIo, EnablingNmiInVblankRaisesPendingOnce) {
    s->vline = 230;
    s->nmi_flag = 1;
    w(s, 0x4200, 0x80);
    // Taking the pending NMI also consumes it, so the next check sees only what the second write
    // raised.
    EXPECT_EQ(snes_take_nmi_pending(), 1);
    w(s, 0x4200, 0x80);
    EXPECT_EQ(snes_take_nmi_pending(), 0) << "already enabled: nothing new";
    // Disabling first makes the last write a real off-to-on change, which leaves the beam position
    // as the reason nothing is raised.
    w(s, 0x4200, 0x00);
    s->vline = 100;
    w(s, 0x4200, 0x80);
    EXPECT_EQ(snes_take_nmi_pending(), 0) << "outside V-blank";
}

TEST_F(CpuIo, NmitimenBitsAndIrqAcknowledge) {
    s->irq_flag = 1;
    s->auto_joypad_busy = 100;
    // 0x31 sets bit 0 for automatic joypad reading, bit 4 for the H-IRQ and bit 5 for the V-IRQ.
    // With a timer still enabled, the pending IRQ survives the write.
    w(s, 0x4200, 0x31);
    EXPECT_EQ(s->auto_joypad_enable, 1);
    EXPECT_EQ(s->hirq_enable, 1);
    EXPECT_EQ(s->virq_enable, 1);
    EXPECT_EQ(s->irq_flag, 1);
    w(s, 0x4200, 0x00);
    EXPECT_EQ(s->irq_flag, 0) << "disabling both timer IRQs drops a pending one";
    EXPECT_EQ(s->auto_joypad_busy, 0);
}

TEST_F(CpuIo, HtimeVtimeNineBitsAndLateWrites) {
    w(s, 0x4207, 0x34);
    // Only bit 0 of the high byte counts, so 0xFF adds just 0x100 to the 0x34.
    w(s, 0x4208, 0xFF);
    EXPECT_EQ(s->htime, 0x134);
    // Clears the ninth bit of VTIME, so that the low bytes written in the loop are the whole line
    // number.
    w(s, 0x420A, 0x00);
    struct Case { uint16_t line; uint8_t vtime; uint8_t virq; uint32_t late; };
    const Case cases[] = {
        {100, 10, 1, 1},   // a line already passed during the visible area
        {230, 10, 1, 0},   // in V-blank: not counted
        {100, 150, 1, 0},  // still ahead
        {100, 10, 0, 0},   // V-IRQ off
    };
    for (const Case& c : cases) {
        // The counter adds up over writes, so it is reset for each row.
        s->vtime_late_writes = 0;
        s->vline = c.line;
        s->virq_enable = c.virq;
        w(s, 0x4209, c.vtime);
        EXPECT_EQ(s->vtime_late_writes, c.late) << c.line << " " << int(c.vtime);
        if (c.late) {
            EXPECT_EQ(s->vtime_late_value, c.vtime);
            EXPECT_EQ(s->vtime_late_line, c.line);
        }
    }
}

TEST_F(CpuIo, WrioLatchesCountersOnTheFallingEdge) {
    struct Case { uint8_t first, second; size_t latches; };
    const Case cases[] = {{0x80, 0x00, 1}, {0x00, 0x00, 0}, {0x80, 0x80, 0}, {0x00, 0x80, 0}};
    for (const Case& c : cases) {
        s->wrio_latch = 0;
        w(s, 0x4201, c.first);
        // Cleared between the two writes so that only the second is counted. A counter latch is
        // seen as one read made on the fake PPU, and it needs bit 7 to go from 1 to 0.
        g_fake.ppu_reads.clear();
        w(s, 0x4201, c.second);
        EXPECT_EQ(g_fake.ppu_reads.size(), c.latches) << int(c.first) << "->" << int(c.second);
    }
    w(s, 0x4201, 0xC0);
    EXPECT_EQ(r(s, 0x4213), 0xC0) << "RDIO reads the select lines back";
}

TEST_F(CpuIo, HvbjoyBits) {
    struct Case { uint16_t line, dot, busy; uint8_t expect; };
    const Case cases[] = {
        {0, 0, 0, 0x00}, {10, 1024, 0, 0x40}, {10, 1023, 0, 0x00}, {225, 0, 0, 0x80}, {226, 5, 3, 0x81},
    };
    for (const Case& c : cases) {
        s->vline = c.line;
        // `dot` is stored in hpos, which counts master clocks: H-blank begins at 1024 of the 1364
        // in a line.
        s->hpos = c.dot;
        s->auto_joypad_busy = c.busy;
        s->vblank = c.line > 224;
        EXPECT_EQ(r(s, 0x4212), c.expect) << c.line << ":" << c.dot;
    }
}

TEST_F(CpuIo, HvbjoyPollStepMovesTheBeamInsideHandlers) {
    s->time = 777;
    s->vline = 224;
    s->hpos = 1364 - 512;
    interrupt_depth = 1;
    for (int i = 0; i < 16; ++i) r(s, 0x4212);
    EXPECT_EQ(s->vline, 225);
    EXPECT_EQ(s->hpos, 512);
    EXPECT_EQ(s->nmi_flag, 1) << "crossing into V-blank raises the flag";
    EXPECT_EQ(s->time, 777u) << "time is not charged";
    interrupt_depth = 0;
    r(s, 0x4212);
    EXPECT_EQ(s->hpos, 512) << "outside a handler the beam stays";
}

TEST_F(CpuIo, MdmaenCostAndHook) {
    // Static, because a lambda without captures can still reach it, and reset below because it
    // would keep its value if the test ran again.
    static uint64_t charged;
    charged = 0;
    snes_set_dma_time_hook([](Snes*, uint64_t c) { charged = c; });
    w(s, 0x420B, 0x00);
    EXPECT_EQ(charged, 12u) << "even an empty MDMAEN write costs 12";
    // Each started channel costs 8 plus 8 for every byte, and 65,536 bytes make 524,288.
    s->dma->channel[2].size = 0;
    w(s, 0x420B, 0x04);
    EXPECT_EQ(charged, 12u + 8 + 524288) << "count 0 means 65,536 bytes";
    s->dma->channel[0].size = 3;
    s->dma->channel[7].size = 1;
    // 0x81 starts channels 0 and 7: 12 for the write, 32 for three bytes and 16 for one, 60 in
    // all.
    w(s, 0x420B, 0x81);
    EXPECT_EQ(charged, 12u + (8 + 24) + (8 + 8));
    // The hook is not tied to this fixture's Snes object, so it is removed here and later tests do
    // not call into this one.
    snes_set_dma_time_hook(nullptr);
    uint64_t t0 = s->time;
    w(s, 0x420B, 0x00);
    EXPECT_EQ(s->time - t0, 12u) << "without a hook the beam advances by the cost";
}

TEST_F(CpuIo, UnusedAddressesReadZero) {
    // Covers registers that are meant for writing: reading them back gives 0, not the last value
    // written.
    for (uint16_t a : {0x4200, 0x4201, 0x420B, 0x420F}) EXPECT_EQ(r(s, a), 0) << std::hex << a;
}
