// The SA-1 on a fake ROM: both memory maps, reset release, the timer, the
// interrupts both ways with small 65816 programs, the data units and the
// state block.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

#include "coproc/sa1.h"
#include "coproc/sa1_internal.h"
#include "core/util/state_stream.h"

namespace {

// Drives an SA-1 over plain memory vectors, from the S-CPU side with w and r, from the SA-1 side
// with sa1_core_read and sa1_core_write, or at register level. The chip works on the vectors' own
// storage, so tests can poke rom and bwram directly and see its writes there. The ROM pattern adds
// the 64 KiB block number to seven times the offset, so offset $100000 holds $10 where offset 0
// holds 0. Reads pass $EE as the open-bus value. Programs go in with code, then start releases the
// core and run_for advances it.
struct Rig {
    std::vector<uint8_t> rom;
    std::vector<uint8_t> bwram;
    Sa1* c = nullptr;
    explicit Rig(uint32_t rom_size = 0x400000, uint32_t bw_size = 0x40000) : rom(rom_size, 0), bwram(bw_size, 0) {
        for (uint32_t i = 0; i < rom_size; ++i) rom[i] = uint8_t(i * 7 + (i >> 16));
        c = sa1_create(rom.data(), rom_size, bw_size ? bwram.data() : nullptr, bw_size);
    }
    ~Rig() { sa1_free(c); }
    void w(uint16_t a, uint8_t v) { sa1_snes_write(c, 0x00, a, v); }
    uint8_t r(uint8_t bank, uint16_t a) { return sa1_snes_read(c, bank, a, 0xEE); }
    int32_t rom_at(uint8_t bank, uint16_t a) {
        uint8_t* p = sa1_rom_pointer(c, bank, a);
        return p ? int32_t(p - rom.data()) : -1;
    }
    // Puts code at ROM offset `off` (bank $00 from $8000).
    void code(uint32_t off, std::initializer_list<uint8_t> bytes) {
        for (uint8_t b : bytes) rom[off++] = b;
    }
    // Vectors set and the SA-1 released at $00:8000.
    void start(uint16_t nmi = 0x8100, uint16_t irq = 0x8200) {
        // Reset, NMI and IRQ vectors go to $2203-$2208, low byte first. They must be in place
        // before $2200 is written, because the release loads the program counter from the reset
        // vector.
        const uint8_t v[6] = {0x00, 0x80, uint8_t(nmi), uint8_t(nmi >> 8), uint8_t(irq), uint8_t(irq >> 8)};
        for (int i = 0; i < 6; ++i) w(uint16_t(0x2203 + i), v[i]);
        w(0x2200, 0x00);
    }
    // sa1_run takes an absolute time, so the span is added to the time already reached.
    void run_for(uint64_t cycles) { sa1_run(c, sa1_master_time(c) + cycles); }
};

// The default map splits a 4 MiB ROM into four 1 MiB regions. LoROM banks hold 32 KiB each, so
// $A0:9234 is region 3 plus $1234, or $301234. HiROM banks hold 64 KiB, so $D0:1234 is region 1
// plus $1234. An offset of -1 means no ROM pointer exists for that address.
TEST(Sa1Map, RomThroughTheSuperMmc) {
    Rig g;
    struct Case {
        uint8_t bank;
        uint16_t a;
        int32_t off;
    } base[] = {
        {0x00, 0x8000, 0x000000}, {0x01, 0x8000, 0x008000}, {0x20, 0x8000, 0x100000}, {0x80, 0x8000, 0x200000},
        {0xA0, 0x9234, 0x301234}, {0xC0, 0x0000, 0x000000}, {0xD0, 0x1234, 0x101234}, {0xFF, 0xFFFF, 0x3FFFFF},
        {0x00, 0x5000, -1},       {0x50, 0x8000, -1},
    };
    for (const Case& k : base) EXPECT_EQ(g.rom_at(k.bank, k.a), k.off) << std::hex << int(k.bank) << ":" << k.a;
    // Block 5 without the projection bit: LoROM keeps region 0, HiROM takes
    // the block (5 MiB reduced modulo the 4 MiB ROM).
    g.w(0x2220, 0x05);
    EXPECT_EQ(g.rom_at(0x00, 0x8000), 0);
    EXPECT_EQ(g.rom_at(0xC0, 0x0000), 0x100000);
    // Bit 7 is the projection bit: the LoROM banks now follow the selected block as well.
    g.w(0x2220, 0x85);
    EXPECT_EQ(g.rom_at(0x00, 0x8000), 0x100000);
    EXPECT_EQ(g.r(0x00, 0x8000), g.rom[0x100000]);
    // Substituted S-CPU vectors: no pointer, the substitute byte on a read.
    sa1_core_write(g.c, 0x002209, 0x50);  // NMI and IRQ substitution on
    // $220E and $220F are the low and high bytes of the substitute IRQ vector, which the S-CPU
    // then reads at $FFEE and $FFEF in banks $00 and $80 alike.
    sa1_core_write(g.c, 0x00220E, 0x34);
    sa1_core_write(g.c, 0x00220F, 0x12);
    EXPECT_EQ(g.rom_at(0x00, 0xFFEE), -1);
    EXPECT_EQ(g.r(0x80, 0xFFEE), 0x34);
    EXPECT_EQ(g.r(0x00, 0xFFEF), 0x12);
    EXPECT_EQ(g.r(0x00, 0x2300) & 0x50, 0x50) << "status shows both substitutions";
}

TEST(Sa1Map, SnesViewOfIramAndBwram) {
    Rig g;
    g.w(0x3010, 0x11);
    EXPECT_EQ(g.r(0x00, 0x3010), 0) << "I-RAM pages are write-protected after reset";
    // Each bit of $2229 opens one 256-byte page. Bit 0 covers $3000-$30FF, so the write to $3110
    // is still dropped.
    g.w(0x2229, 0x01);
    g.w(0x3010, 0x11);
    g.w(0x3110, 0x22);
    EXPECT_EQ(g.r(0x80, 0x3010), 0x11);
    EXPECT_EQ(g.r(0x00, 0x3110), 0) << "page 1 still protected";
    // BW-RAM: protection code 15 and both enables clear drop every write.
    g.w(0x6000, 0x33);
    EXPECT_EQ(g.bwram[0], 0);
    g.w(0x2226, 0x80);
    // $2224 selects an 8 KiB block for the $6000 window: block 2 starts at 2 * $2000 = $4000, so
    // $6001 lands at $4001.
    g.w(0x2224, 0x02);
    g.w(0x6001, 0x33);
    EXPECT_EQ(g.bwram[0x4001], 0x33);
    EXPECT_EQ(g.r(0x00, 0x6001), 0x33);
    sa1_snes_write(g.c, 0x41, 0x0005, 0x44);
    EXPECT_EQ(g.bwram[0x10005], 0x44);
    // Bank $45 gives offset $50005, which is $10005 modulo 256 KiB, the byte just written through
    // bank $41.
    EXPECT_EQ(g.r(0x45, 0x0005), 0x44) << "banks $40-$4F wrap modulo the BW-RAM";
    // Code 2 protects the first 1 KiB only.
    g.w(0x2226, 0x00);
    // The protected size is 256 << code, so code 2 covers $000-$3FF. With the write enable clear
    // again, $3FF must be refused and $400 accepted.
    g.w(0x2228, 0x02);
    sa1_snes_write(g.c, 0x40, 0x03FF, 0x55);
    sa1_snes_write(g.c, 0x40, 0x0400, 0x66);
    EXPECT_EQ(g.bwram[0x3FF], 0);
    EXPECT_EQ(g.bwram[0x400], 0x66);
    EXPECT_EQ(g.r(0x00, 0x2301), 0xEE) << "other registers answer open bus";
    EXPECT_EQ(g.r(0x50, 0x0000), 0xEE);
}

TEST(Sa1Map, Sa1ViewBitmapAndWaits) {
    Rig g;
    g.bwram[0] = 0xE4;  // pixels 0,1,2,3 at 2 bpp; 4 and 14 at 4 bpp
    g.bwram[1] = 0x1B;
    // With the S-CPU parked in work RAM it cannot collide with the SA-1, so the wait count holds
    // only the SA-1's own BW-RAM waits.
    sa1_set_snes_address(g.c, 0x7E0000);
    g.c->wait = 0;
    // Bitmap reads return one pixel per address, low bits first. At 4 bpp the byte $E4 gives 4 and
    // then 14, and $600002 is the low nibble of $1B.
    EXPECT_EQ(sa1_core_read(g.c, 0x600000), 4);
    EXPECT_EQ(sa1_core_read(g.c, 0x600001), 14);
    EXPECT_EQ(sa1_core_read(g.c, 0x600002), 0xB);
    sa1_core_write(g.c, 0x00223F, 0x80);
    const uint8_t want2[8] = {0, 1, 2, 3, 3, 2, 1, 0};
    for (uint32_t p = 0; p < 8; ++p) EXPECT_EQ(sa1_core_read(g.c, 0x600000 + p), want2[p]) << p;
    // The three 4 bpp reads and the eight 2 bpp reads add up to 11.
    EXPECT_EQ(g.c->wait, 11u) << "one wait per BW-RAM access";
    // The $6000 window in bitmap form, and a write of one pixel.
    sa1_core_write(g.c, 0x002227, 0x80);
    sa1_core_write(g.c, 0x002225, 0x80);
    // Pixel 5 at 2 bpp is bits 2-3 of byte 1. In $1B those bits are 2; storing 1 there leaves the
    // other three pixels alone and gives $17.
    EXPECT_EQ(sa1_core_read(g.c, 0x006005), 2);
    sa1_core_write(g.c, 0x006005, 0xFD);  // masked to 1
    EXPECT_EQ(g.bwram[1], 0x17);
    // I-RAM write enables, ROM waits only while the S-CPU is on ROM.
    sa1_core_write(g.c, 0x000010, 0x99);
    EXPECT_EQ(g.c->iram[0x10], 0);
    // $222A opens I-RAM pages for the SA-1 as $2229 does for the S-CPU. The write goes to $3010
    // and the read to $0010, which shows that both windows reach the same byte.
    sa1_core_write(g.c, 0x00222A, 0x01);
    sa1_core_write(g.c, 0x003010, 0x99);
    EXPECT_EQ(sa1_core_read(g.c, 0x000010), 0x99);
    g.c->wait = 0;
    (void)sa1_core_read(g.c, 0xC00000);
    EXPECT_EQ(g.c->wait, 0u);
    sa1_set_snes_address(g.c, 0x808000);
    (void)sa1_core_read(g.c, 0xC00000);
    EXPECT_EQ(g.c->wait, 1u);
    // The last byte on the bus came from the read of $C00000 just above, which is ROM offset 0.
    EXPECT_EQ(sa1_core_read(g.c, 0x700000), g.rom[0]) << "unmapped: the data-bus byte";
}

TEST(Sa1Map, VectorOverride) {
    Rig g;
    g.start(0x8123, 0x8456);
    // Override 2 stands for an IRQ and 1 for an NMI. Both IRQ vectors are replaced, the native one
    // at $FFEE and the emulation one at $FFFE, but only in bank $00.
    g.c->override = 2;
    EXPECT_EQ(sa1_core_read(g.c, 0x00FFEE), 0x56);
    EXPECT_EQ(sa1_core_read(g.c, 0x00FFFF), 0x84);
    EXPECT_EQ(sa1_core_read(g.c, 0x80FFEE), g.rom[0x207FEE]) << "bank $80 goes to ROM";
    g.c->override = 1;
    EXPECT_EQ(sa1_core_read(g.c, 0x00FFEA), 0x23);
    g.c->override = 0;
    EXPECT_EQ(sa1_core_read(g.c, 0x00FFEE), g.rom[0x7FEE]);
}

TEST(Sa1Run, HeldUntilReleasedAndReleasedOnce) {
    Rig g;
    g.code(0, {0xEA, 0xEA, 0x80, 0xFC});  // NOP NOP BRA -4
    sa1_run(g.c, 1001);
    // Time moves in steps of two while held, so the odd target 1001 is passed by one.
    EXPECT_EQ(sa1_master_time(g.c), 1002u) << "held: two master cycles at a time";
    EXPECT_EQ(sa1_instruction_count(g.c), 0u);
    EXPECT_EQ(g.c->h, 1002u);
    g.start();
    EXPECT_EQ(g.c->core->pc, 0x8000);
    g.run_for(100);
    EXPECT_GT(sa1_instruction_count(g.c), 10u);
    const uint16_t pc = g.c->core->pc;
    g.w(0x2200, 0x00);
    EXPECT_EQ(g.c->core->pc, pc) << "a second release does not reset the core";
    // Reset takes the console's time: nothing is owed for the time before.
    sa1_reset(g.c, 5000000);
    sa1_run(g.c, 5000004);
    EXPECT_EQ(sa1_master_time(g.c), 5000004u);
    EXPECT_EQ(g.c->h, 4u);
}

TEST(Sa1Run, LatchHoldsOneHvPair) {
    Rig g;
    sa1_run(g.c, 1364 * 5 + 400);
    const uint8_t lo = sa1_core_read(g.c, 0x002302);
    sa1_run(g.c, 1364 * 9);
    EXPECT_EQ(lo, 100);
    EXPECT_EQ(sa1_core_read(g.c, 0x002303), 0);
    EXPECT_EQ(sa1_core_read(g.c, 0x002304), 5);
    EXPECT_EQ(sa1_core_read(g.c, 0x002305), 0);
}

// Rig a jumps n cycles with arithmetic while rig b ticks n times, and both must agree on position
// and flag. Mode is masked to the H, V and linear bits. Compare values and start positions run
// past the end of a normal line or frame, so matches that cannot occur are covered too.
TEST(Sa1Timer, ArithmeticAdvanceMatchesTicks) {
    uint32_t x = 12345;
    // The seed is fixed, so a failing iteration number can be reproduced.
    auto rnd = [&x] { return x = x * 1103515245u + 12345u, x >> 8; };
    for (int iter = 0; iter < 400; ++iter) {
        Rig a(0x8000, 0), b(0x8000, 0);
        const uint8_t mode = uint8_t((rnd() & 0x83));
        const uint16_t hc = uint16_t(rnd() % 520), vc = uint16_t(rnd() % 530);
        for (Sa1* c : {a.c, b.c}) {
            sa1_reg_write(c, 0x2210, mode);
            sa1_w16(c, SA1R_HCMP, hc);
            sa1_w16(c, SA1R_VCMP, vc);
            c->h = rnd() % 2048;
            c->v = uint16_t(rnd() % 512);
        }
        // The loop above drew a separate position for each rig, so b takes a's before they are
        // compared.
        b.c->h = a.c->h;
        b.c->v = a.c->v;
        for (int step = 0; step < 6; ++step) {
            // The last step is longer than a whole frame of 262 lines, so the jump has to handle
            // line and frame wraps together.
            const uint64_t n = step == 5 ? 1364 * 262 + rnd() % 3000 : rnd() % 5000;
            sa1_timer_advance(a.c, n);
            for (uint64_t i = 0; i < n; ++i) sa1_timer_tick(b.c);
            ASSERT_EQ(a.c->h, b.c->h) << iter;
            ASSERT_EQ(a.c->v, b.c->v) << iter;
            ASSERT_EQ(a.c->reg[SA1R_F_TIMER], b.c->reg[SA1R_F_TIMER]) << iter << " mode " << int(mode);
            // Clearing the flag on both sides keeps a match in one step from hiding a miss in the
            // next.
            a.c->reg[SA1R_F_TIMER] = b.c->reg[SA1R_F_TIMER] = 0;
        }
    }
}

TEST(Sa1Timer, FlagRatePerMode) {
    struct Case {
        uint8_t mode;
        uint64_t span;
        int want;
    } cases[] = {
        {0x01, 1364 * 4, 4},        // H only: once a line
        {0x02, 1364 * 262 * 2, 2},  // V only: once a frame
        {0x03, 1364 * 262 * 3, 3},  // both: once a frame
        {0x81, 2048 * 3, 3},        // linear, H only: once per 2048 cycles
        {0x00, 1364 * 262 * 2, 0},
    };
    for (const Case& k : cases) {
        Rig g(0x8000, 0);
        sa1_reg_write(g.c, 0x2210, k.mode);
        sa1_reg_write(g.c, 0x2212, 10);
        sa1_reg_write(g.c, 0x2214, 7);
        int rises = 0;
        for (uint64_t t = 0; t < k.span; ++t) {
            sa1_timer_tick(g.c);
            rises += g.c->reg[SA1R_F_TIMER];
            g.c->reg[SA1R_F_TIMER] = 0;
        }
        EXPECT_EQ(rises, k.want) << int(k.mode);
    }
}

// NMI handler at $8100 logs 1, IRQ handler at $8200 logs 2, each clearing its
// flag; the log is I-RAM $10 on, its length at $02.
void interrupt_program(Rig& g) {
    // The main program opens all I-RAM pages first, or the handlers' log writes would be dropped.
    // $90 then enables IRQ (bit 7) and NMI (bit 4). The handlers change A and X without saving
    // them, which is fine because the final loop uses neither.
    g.code(0x0000, {0xA9, 0xFF, 0x8D, 0x2A, 0x22,  // LDA #$FF; STA $222A
                    0xA9, 0x90, 0x8D, 0x0A, 0x22,  // LDA #$90; STA $220A
                    0x58, 0x80, 0xFE});            // CLI; BRA *
    g.code(0x0100, {0xA6, 0x02, 0xA9, 0x01, 0x95, 0x10, 0xE8, 0x86, 0x02,  // log 1
                    0xA9, 0x10, 0x8D, 0x0B, 0x22, 0x40});                  // clear NMI; RTI
    g.code(0x0200, {0xA6, 0x02, 0xA9, 0x02, 0x95, 0x10, 0xE8, 0x86, 0x02,  // log 2
                    0xA9, 0x80, 0x8D, 0x0B, 0x22, 0x40});                  // clear IRQ; RTI
}

TEST(Sa1Interrupts, NmiBeforeIrqAndNoStaleIrq) {
    Rig g;
    interrupt_program(g);
    g.start();
    // The program needs this time to set its enables and reach the loop before the requests
    // arrive.
    g.run_for(400);
    g.w(0x2200, 0x90);  // IRQ and NMI to the SA-1 at once
    g.run_for(4000);
    EXPECT_EQ(g.c->iram[0x02], 2) << "each handler ran once";
    EXPECT_EQ(g.c->iram[0x10], 1) << "NMI first";
    EXPECT_EQ(g.c->iram[0x11], 2);
    EXPECT_EQ(g.c->reg[SA1R_F_NMI], 0);
    EXPECT_EQ(g.c->reg[SA1R_F_SA1_IRQ], 0);
    g.run_for(20000);
    EXPECT_EQ(g.c->iram[0x02], 2) << "no second IRQ once the source is cleared";
    // CLI is the eleventh byte, so the endless BRA starts at $800B.
    EXPECT_EQ(g.c->core->pc, 0x800B) << "back in the main loop";
}

TEST(Sa1Interrupts, IrqToTheScpu) {
    Rig g;
    // In $85, bit 7 requests the IRQ and the low four bits carry message 5; $2300 shows both. The
    // line stays low until $2201 enables the source, and $2202 acknowledges it.
    g.code(0, {0xA9, 0x85, 0x8D, 0x09, 0x22, 0x80, 0xFE});  // LDA #$85; STA $2209; BRA *
    g.start();
    g.run_for(200);
    EXPECT_EQ(g.r(0x00, 0x2300), 0x85);
    EXPECT_EQ(sa1_irq_line(g.c), 0) << "not enabled";
    g.w(0x2201, 0x80);
    EXPECT_EQ(sa1_irq_line(g.c), 1);
    g.w(0x2202, 0x80);
    EXPECT_EQ(sa1_irq_line(g.c), 0);
    EXPECT_EQ(sa1_irq_line(nullptr), 0);
}

TEST(Sa1Dma, NormalTransfers) {
    Rig g;
    // ROM to I-RAM, started by $2236, not again by $2237; enables ignored.
    sa1_reg_write(g.c, 0x2230, 0x80);
    sa1_reg_write(g.c, 0x2232, 0x00);
    sa1_reg_write(g.c, 0x2233, 0x80);
    sa1_reg_write(g.c, 0x2234, 0x00);
    // Source $00:8000 is ROM offset 0 and the destination is I-RAM $020. The count must be set
    // before $2236, since that write runs the whole transfer.
    sa1_reg_write(g.c, 0x2238, 16);
    sa1_reg_write(g.c, 0x2235, 0x20);
    g.c->wait = 0;
    sa1_reg_write(g.c, 0x2236, 0x00);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(g.c->iram[0x20 + i], g.rom[size_t(i)]) << i;
    EXPECT_EQ(g.c->wait, 16u) << "one wait per ROM byte into I-RAM";
    EXPECT_EQ(g.c->reg[SA1R_F_DMA], 1);
    EXPECT_EQ(sa1_r16(g.c, SA1R_DMA_COUNT), 0);
    g.c->iram[0x20] = 0;
    sa1_reg_write(g.c, 0x2237, 0x00);
    EXPECT_EQ(g.c->iram[0x20], 0) << "$2237 does not start an I-RAM transfer";
    // Count 0 from ROM to BW-RAM: 65536 bytes, started only by $2237.
    sa1_reg_write(g.c, 0x2227, 0x80);
    // Bit 2 makes BW-RAM the destination. The count is not written again: the first transfer left
    // it at 0, which now means 65536.
    sa1_reg_write(g.c, 0x2230, 0x84);
    sa1_reg_write(g.c, 0x2233, 0x00);
    sa1_reg_write(g.c, 0x2234, 0xC0);  // linear ROM from $C0:0000
    sa1_reg_write(g.c, 0x2235, 0x00);
    sa1_reg_write(g.c, 0x2236, 0x00);
    // ROM byte 1 is 7, so a zero here proves that $2236 copied nothing.
    EXPECT_EQ(g.bwram[1], 0);
    g.c->wait = 0;
    sa1_reg_write(g.c, 0x2237, 0x00);
    EXPECT_EQ(std::memcmp(g.bwram.data(), g.rom.data(), 65536), 0);
    // ROM byte 65536 is 1, so a copy running one byte too far would show here.
    EXPECT_EQ(g.bwram[65536], 0);
    EXPECT_EQ(g.c->wait, 2u * 65536);
    // Device 3 fills with the data-bus byte.
    g.c->bus = 0x6D;
    sa1_reg_write(g.c, 0x2230, 0x83);
    sa1_reg_write(g.c, 0x2238, 4);
    sa1_reg_write(g.c, 0x2235, 0x40);
    sa1_reg_write(g.c, 0x2236, 0x01);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(g.c->iram[0x140 + i], 0x6D);
}

// The leftmost pixel becomes bit 7 of each plane byte. For pixels 1, 2, 3, 0 repeated, the low
// bits read 10101010 = $AA and the high bits 01100110 = $66. Planes come in pairs, and each
// further pair starts 16 bytes on. Colour codes 2, 1 and 0 mean 2, 4 and 8 bpp.
TEST(Sa1Conversion, Type2RowsAtEachDepth) {
    struct Case {
        uint8_t colour;
        uint8_t pixels[8];
        std::vector<std::pair<int, uint8_t>> bytes;  // I-RAM offset from the base, value
    } cases[] = {
        {2, {1, 2, 3, 0, 1, 2, 3, 0}, {{0, 0xAA}, {1, 0x66}}},
        {1, {1, 2, 3, 4, 5, 6, 7, 8}, {{0, 0xAA}, {1, 0x66}, {16, 0x1E}, {17, 0x01}}},
        {0, {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01},
         {{0, 0x01}, {1, 0x02}, {16, 0x04}, {17, 0x08}, {32, 0x10}, {33, 0x20}, {48, 0x40}, {49, 0x80}}},
    };
    for (const Case& k : cases) {
        Rig g(0x8000, 0);
        sa1_reg_write(g.c, 0x2230, 0xA0);
        sa1_reg_write(g.c, 0x2231, k.colour);
        sa1_reg_write(g.c, 0x2235, 0x01);  // low bits cleared: base $100
        sa1_reg_write(g.c, 0x2236, 0x01);
        // The write to the eighth register, $2247, converts the row, so the pixels have to be
        // written in ascending order.
        for (int j = 0; j < 8; ++j) sa1_reg_write(g.c, uint16_t(0x2240 + j), k.pixels[j]);
        for (auto [at, v] : k.bytes) EXPECT_EQ(g.c->iram[0x100 + at], v) << int(k.colour) << " +" << at;
        // The odd line comes 2 bytes on, from the upper register file.
        for (int j = 0; j < 8; ++j) sa1_reg_write(g.c, uint16_t(0x2248 + j), k.pixels[j]);
        EXPECT_EQ(g.c->iram[0x102], k.bytes[0].second);
        for (int l = 2; l < 8; ++l) sa1_reg_write(g.c, uint16_t(l & 1 ? 0x224F : 0x2247), k.pixels[7]);
        EXPECT_EQ(g.c->conv_line, 8);
        for (int j = 0; j < 8; ++j) sa1_reg_write(g.c, uint16_t(0x2240 + j), k.pixels[j]);
        // A character takes 16 bytes at 2 bpp, 32 at 4 bpp and 64 at 8 bpp.
        const int tile = 8 << (2 - k.colour) << 1;  // the next character
        EXPECT_EQ(g.c->iram[0x100 + tile], k.bytes[0].second) << int(k.colour);
        for (int l = 9; l < 16; ++l) sa1_reg_write(g.c, uint16_t(l & 1 ? 0x224F : 0x2247), 0);
        EXPECT_EQ(g.c->conv_line, 0) << "after 16 lines";
    }
}

// Here the S-CPU reads BW-RAM at bank $40 and gets bit planes instead of the packed bitmap. Row 0
// holds pixels 1 to 8 with the low nibble first, so its planes are $AA, $66, $1E and $01. Row y
// fills its four bytes with $11 * y, which makes every pixel y.
TEST(Sa1Conversion, Type1CharacterAt4bpp) {
    Rig g;
    const uint8_t row0[4] = {0x21, 0x43, 0x65, 0x87};  // pixels 1..8
    for (int y = 0; y < 8; ++y)
        for (int k = 0; k < 4; ++k) g.bwram[size_t(y * 8 + k)] = y == 0 ? row0[k] : uint8_t(0x11 * y);
    g.bwram[8 + 4] = 0xFF;  // the second character of row 1: not read
    sa1_reg_write(g.c, 0x2230, 0xB0);
    sa1_reg_write(g.c, 0x2231, 0x05);  // 4 bpp, two characters wide: 8 bytes a line
    sa1_reg_write(g.c, 0x2232, 0x00);
    sa1_reg_write(g.c, 0x2233, 0x00);
    sa1_reg_write(g.c, 0x2234, 0x00);
    sa1_reg_write(g.c, 0x2235, 0x00);
    sa1_reg_write(g.c, 0x2236, 0x02);  // I-RAM $200
    // Writing $2236 arms the conversion and raises its flag. The IRQ line goes up once bit 5 of
    // $2201 enables it.
    EXPECT_EQ(g.c->type1_active, 1);
    g.w(0x2201, 0x20);
    EXPECT_EQ(sa1_irq_line(g.c), 1) << "conversion-DMA IRQ";
    EXPECT_EQ(g.r(0x40, 0x0000), 0xAA);
    EXPECT_EQ(g.r(0x40, 0x0001), 0x66);
    EXPECT_EQ(g.r(0x40, 0x0010), 0x1E);
    EXPECT_EQ(g.r(0x40, 0x0011), 0x01);
    // Row 1: every pixel 1 -> plane 0 all ones, the others zero.
    EXPECT_EQ(g.r(0x40, 0x0002), 0xFF);
    EXPECT_EQ(g.r(0x40, 0x0003), 0x00);
    // The bitmap changes after its character was converted, so the unchanged $66 must come from
    // the converted copy.
    g.bwram[0] = 0;
    EXPECT_EQ(g.r(0x40, 0x0001), 0x66) << "only the first byte of a character converts";
    // Bit 7 of $2231, written from the S-CPU side, ends the conversion; the same address then
    // gives the raw bitmap byte $43.
    sa1_scpu_reg_write(g.c, 0x2231, 0x80);
    EXPECT_EQ(g.r(0x40, 0x0001), g.bwram[1]) << "ended: plain BW-RAM";
}

TEST(Sa1Conversion, Type1WithoutBwramAnswersOpenBus) {
    Rig g(0x8000, 0);
    sa1_reg_write(g.c, 0x2230, 0xB0);
    sa1_reg_write(g.c, 0x2236, 0x02);
    EXPECT_EQ(g.r(0x40, 0x0000), 0xEE);
}

TEST(Sa1Math, MultiplyDivideAccumulate) {
    Rig g(0x8000, 0);
    // The control byte picks multiply (0), divide (1) or accumulate (2). Writing $2254 starts the
    // operation, so b's high byte must go last. The result is gathered from five bytes at
    // $2306-$230A, lowest first.
    auto op = [&](uint8_t ctl, int16_t a, int16_t b) {
        sa1_reg_write(g.c, 0x2250, ctl);
        sa1_reg_write(g.c, 0x2251, uint8_t(a));
        sa1_reg_write(g.c, 0x2252, uint8_t(uint16_t(a) >> 8));
        sa1_reg_write(g.c, 0x2253, uint8_t(b));
        sa1_reg_write(g.c, 0x2254, uint8_t(uint16_t(b) >> 8));
        uint64_t r = 0;
        for (int i = 0; i < 5; ++i) r |= uint64_t(sa1_reg_read(g.c, uint16_t(0x2306 + i))) << (8 * i);
        return r;
    };
    EXPECT_EQ(op(0, -3, 1000), 0xFFFFF448u) << "product as 32 unsigned bits";
    // The remainder is kept non-negative, so the quotient rounds down: -4 * 2 + 1 = -7. The
    // quotient fills the low 16 bits and the remainder the next 16. Division by zero gives 0 for
    // both.
    EXPECT_EQ(op(1, -7, 2), (1u << 16) | 0xFFFCu) << "remainder 1, quotient -4";
    EXPECT_EQ(op(1, 100, 0), 0u);
    EXPECT_EQ(op(2, 0, 0), 0u);
    EXPECT_EQ(sa1_reg_read(g.c, 0x230B), 0);
    // Selecting accumulate again starts the sum at 0, so only -2 * 3 = -6 is in it.
    const uint64_t r = op(2, -2, 3);
    EXPECT_EQ(r, (uint64_t(1) << 40) - 6) << "low 40 bits of the wrapped sum";
    EXPECT_EQ(sa1_reg_read(g.c, 0x230B), 0x80) << "overflow";
}

TEST(Sa1BitReader, Length16AutoIncrement) {
    Rig g;
    for (int i = 0; i < 8; ++i) g.c->iram[0x40 + i] = uint8_t(0x10 + i);
    sa1_reg_write(g.c, 0x2259, 0x40);
    sa1_reg_write(g.c, 0x225A, 0x00);
    sa1_reg_write(g.c, 0x225B, 0x00);
    // A length field of 0 means 16 bits. In automatic mode the read of $230D moves the reader on,
    // so two pairs of reads take the address from $40 to $44.
    sa1_reg_write(g.c, 0x2258, 0x80);  // length 16, auto-increment
    EXPECT_EQ(sa1_reg_read(g.c, 0x230C), 0x10);
    EXPECT_EQ(sa1_reg_read(g.c, 0x230C), 0x10) << "$230C never advances";
    EXPECT_EQ(sa1_reg_read(g.c, 0x230D), 0x11);
    EXPECT_EQ(sa1_reg_read(g.c, 0x230C), 0x12);
    EXPECT_EQ(sa1_reg_read(g.c, 0x230D), 0x13);
    EXPECT_EQ(sa1_r32(g.c, SA1R_VBD_ADDR), 0x44u);
    // Manual mode: a 4-bit step.
    sa1_reg_write(g.c, 0x2258, 0x04);
    // The bytes at $44 and $45 are $14 and $15; $1514 shifted right by 4 is $151, whose low byte
    // is $51.
    EXPECT_EQ(sa1_reg_read(g.c, 0x230C), 0x51) << "the write stepped 4 bits into $1514";
}

std::vector<uint8_t> capture(Sa1* c) {
    // The buffer has 8 spare bytes, so a block that grew slightly shows up in the position check
    // and not as a failed write.
    std::vector<uint8_t> b(SA1_STATE_SIZE + 8);
    StateStream s;
    state_stream_memory(&s, b.data(), b.size(), true);
    EXPECT_TRUE(sa1_state(c, &s));
    EXPECT_EQ(s.position, SA1_STATE_SIZE);
    b.resize(SA1_STATE_SIZE);
    return b;
}
// The block is taken by value because the stream needs a writable pointer. The result is false
// when the block is refused.
bool restore(Sa1* c, std::vector<uint8_t> b) {
    StateStream s;
    state_stream_memory(&s, b.data(), b.size(), false);
    return sa1_state(c, &s);
}

// Capturing in the middle of a handler tests more than registers: the core, the pending interrupts
// and the clock must all come back for the replay to match byte for byte.
TEST(Sa1State, MidJobReplayAndRefusal) {
    Rig g;
    interrupt_program(g);
    g.start();
    g.run_for(400);
    g.w(0x2200, 0x90);
    g.run_for(50);  // inside the NMI handler
    const auto mid = capture(g.c);
    g.run_for(3000);
    const auto after = capture(g.c);
    ASSERT_TRUE(restore(g.c, mid));
    EXPECT_EQ(capture(g.c), mid) << "capture, restore, capture: the same bytes";
    g.run_for(3000);
    EXPECT_EQ(capture(g.c), after) << "the replay ends where the first run did";

    // The register file starts at byte 28 of the block, so 28 plus a register index addresses that
    // register. Each value is one above the largest legal one, such as 16 for a protection code of
    // 0 to 15.
    struct Bad {
        size_t at;
        uint8_t v;
    } bad[] = {
        {28 + SA1R_CONV_WIDTH, 6}, {28 + SA1R_CONV_COLOUR, 3}, {28 + SA1R_VBD_OFFSET, 8},
        {28 + SA1R_PROTECT, 16},   {28 + 128 + 2048 + 8 + 8 + 4 + 2 + 3, 3},  // override
    };
    for (const Bad& b : bad) {
        // Each case starts from a good copy, so exactly one byte can be the cause of the refusal.
        auto blk = after;
        blk[b.at] = b.v;
        EXPECT_FALSE(restore(g.c, blk)) << b.at;
        EXPECT_EQ(capture(g.c), after) << "a refused block changes nothing";
    }
}

}  // namespace
