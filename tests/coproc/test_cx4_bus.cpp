// The CX4 as the S-CPU and its own bus see it: the register window, status,
// DMA with its lock, suspend, delayed accesses, the program cache, the IRQ,
// vectors while busy and the clock.
#include <gtest/gtest.h>

#include "cx4_fixture.h"

namespace {

using namespace cx4t;

void set_dma(Board& b, uint32_t src, uint16_t len, uint32_t dst) {
    b.wr(0x7F40, uint8_t(src)), b.wr(0x7F41, uint8_t(src >> 8)), b.wr(0x7F42, uint8_t(src >> 16));
    b.wr(0x7F43, uint8_t(len)), b.wr(0x7F44, uint8_t(len >> 8));
    b.wr(0x7F45, uint8_t(dst)), b.wr(0x7F46, uint8_t(dst >> 8)), b.wr(0x7F47, uint8_t(dst >> 16));
}

TEST(Cx4Bus, DmaFromRomIntoDataRamAndCartridgeRam) {
    Board b;
    for (int i = 0; i < 16; ++i) b.rom[0x8000 + i] = uint8_t(0xA0 + i);  // $01:8000
    EXPECT_EQ(b.rd(0x7F5E), 0x00) << "halted, idle";
    set_dma(b, 0x018000, 16, 0x006100);
    EXPECT_TRUE(cx4_busy(b.c));
    EXPECT_EQ(b.rd(0x7F5F), 0xC0) << "status during DMA";
    // The whole transfer runs in one step; its cost (ROM wait 3 + 1 and one
    // cycle for the window, per byte) is then owed back.
    b.run_cycles(1);
    EXPECT_FALSE(cx4_busy(b.c));
    EXPECT_LE(b.c->owed, 2 - 16 * 5);
    EXPECT_GE(b.c->owed, 1 - 16 * 5);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(b.rd(uint16_t(0x6100 + i)), 0xA0 + i);
    EXPECT_EQ(b.rd(0x7100), 0xA0) << "$7000 mirrors the data RAM";

    set_dma(b, 0x006100, 4, 0x700010);
    b.run_cycles(100);
    EXPECT_EQ(b.ram[0x10], 0xA0);
    EXPECT_EQ(b.ram[0x13], 0xA3);
}

TEST(Cx4Bus, WithoutCartridgeRamReadsGiveZeroAndWritesVanish) {
    Board b(0);
    b.c->dram[0] = 0x77;
    set_dma(b, 0x006000, 1, 0x700000);
    b.run_cycles(100);
    EXPECT_FALSE(cx4_busy(b.c));
    set_dma(b, 0x700000, 1, 0x006001);
    b.c->dram[1] = 0x55;
    b.run_cycles(100);
    EXPECT_EQ(b.c->dram[1], 0x00);
}

TEST(Cx4Bus, RomToRomDmaLocksUntilStop) {
    Board b;
    set_dma(b, 0x018000, 4, 0x028000);
    b.run_cycles(50);
    EXPECT_TRUE(cx4_locked(b.c));
    EXPECT_EQ(b.rd(0x7F5F) & 0x80, 0x80);
    b.wr(0x7F53, 0);
    EXPECT_FALSE(cx4_locked(b.c));
    b.run_cycles(50);
    EXPECT_FALSE(cx4_locked(b.c)) << "the abandoned DMA does not lock again";
    EXPECT_EQ(b.rd(0x7F5F), 0x00);
}

TEST(Cx4Bus, StartRunStatusAndIrqOnHalt) {
    Board b;
    b.start({jmp(0)});  // spins
    b.run_cycles(3000);  // past the 512-byte cache load (4 cycles a byte)
    EXPECT_EQ(b.rd(0x7F5E), 0x40) << "running, nothing pending";
    set_dma(b, 0x018000, 4, 0x006000);
    EXPECT_FALSE(b.c->k.dma_pending) << "$7F47 while running starts no DMA";
    b.wr(0x7F53, 0);
    EXPECT_EQ(b.rd(0x7F5E), 0x00);
    EXPECT_EQ(cx4_irq_line(b.c), 0) << "a stop from the S-CPU raises no IRQ";

    Board h;
    h.start({ld_a_imm(1), HALT});
    h.run_until_halt();
    EXPECT_EQ(cx4_irq_line(h.c), 1);
    EXPECT_EQ(h.rd(0x7F5E) & 2, 2) << "IRQ flag in the status";
    h.wr(0x7F5E, 0);
    EXPECT_EQ(h.rd(0x7F5F) & 2, 0);
    EXPECT_EQ(cx4_irq_line(h.c), 1) << "the flag, not the line";
    h.wr(0x7F51, 1);
    EXPECT_EQ(cx4_irq_line(h.c), 0);
    h.start({HALT});
    h.run_until_halt();
    EXPECT_EQ(cx4_irq_line(h.c), 0) << "IRQ disabled";
    EXPECT_EQ(cx4_start_count(h.c), 2u);
    Cx4StartRecord rec[4];
    ASSERT_EQ(cx4_copy_starts(h.c, rec, 4), 2u);
    EXPECT_EQ(rec[1].sequence, 1u);
    EXPECT_EQ(rec[1].base, 0x018000u);
}

TEST(Cx4Bus, Suspend) {
    Board b;
    b.start({ld_a_imm(0), alu_imm(32, 1), jmp(1)});  // counts in A
    b.run_cycles(3000);
    b.wr(0x7F55, 0);
    EXPECT_EQ(b.rd(0x7F5E) & 1, 1);
    const uint32_t a = b.c->g.a;
    b.run_cycles(1000);
    EXPECT_EQ(b.c->g.a, a) << "suspended until resumed";
    b.wr(0x7F5D, 0);
    b.run_cycles(100);
    EXPECT_NE(b.c->g.a, a);
    // $7F56: exactly 32 cycles, then on.
    b.wr(0x7F56, 0);
    const uint64_t before = b.c->instructions;
    b.run_cycles(31);
    EXPECT_EQ(b.c->instructions, before);
    b.run_cycles(8);
    EXPECT_GT(b.c->instructions, before);
    EXPECT_EQ(b.rd(0x7F58), 0) << "$7F58 reads 0";
}

// The suspend is handled before the halted state. A timed suspend written
// while the chip is halted once never ended (status stayed $01 for a
// second of cx4_run), and an open-ended one let a delayed access complete.
TEST(Cx4Bus, SuspendOnAHaltedChip) {
    Board b;
    ASSERT_EQ(b.c->k.halted, 1u);
    b.wr(0x7F56, 0);   // 32 cycles
    EXPECT_EQ(b.rd(0x7F5E) & 1, 1);
    // The 32 cycles are taken in one step once time is owed (owed then
    // runs below zero until they are paid for).
    b.run_cycles(8);
    EXPECT_EQ(b.rd(0x7F5E) & 1, 0) << "a timed suspend ends on a halted chip";
    EXPECT_LT(b.c->owed, 0);
    b.run_cycles(1000);
    EXPECT_EQ(b.c->owed, 0) << "the rest of the time passes halted";

    // A delayed read pending when an open-ended suspend starts waits for
    // the resume: the bus does not move while the chip is suspended.
    b.rom[0x8000 + 0x123] = 0x9C;   // $01:8123
    b.c->k.bus_enable = 1;
    b.c->k.bus_reading = 1;
    b.c->k.bus_pending = 4;
    b.c->k.bus_address = 0x018123;
    b.c->g.mdr = 0;
    b.wr(0x7F55, 0);   // until resumed
    b.run_cycles(1000);
    EXPECT_EQ(b.c->k.bus_enable, 1u) << "completed during the suspend";
    EXPECT_EQ(b.c->g.mdr, 0u);
    EXPECT_EQ(b.rd(0x7F5E) & 1, 1);
    b.wr(0x7F5D, 0);
    b.run_cycles(8);
    EXPECT_EQ(b.c->k.bus_enable, 0u);
    EXPECT_EQ(b.c->g.mdr & 0xFF, 0x9Cu) << "completed once resumed (the halted chip's cycles count)";
}

TEST(Cx4Bus, WaitCompletesADelayedRead) {
    Board b;
    b.rom[0x8000 + 0x123] = 0x9C;  // $01:8123
    b.start({ld_mar_imm(0x23), ld_a_imm(0x81), alu_imm(54, 8), alu_imm(46, 0x23), st_a(0x13),  // MAR = $8123
             ld_a_imm(0x01), alu_imm(54, 16), alu_reg(46, 0x13), st_a(0x13),                      // | $010000
             ld_a_reg(0x2E), WAIT, ld_a_reg(0x03), HALT});
    b.run_until_halt();
    EXPECT_EQ(b.c->g.a, 0x9Cu);
    EXPECT_FALSE(cx4_busy(b.c));
    // A delayed write lands in cartridge RAM.
    Board w;
    w.start({ld_a_imm(0x70), alu_imm(54, 16), st_a(0x13), ld_mdr_imm(0x66), st_a(0x2F), WAIT, HALT});
    w.run_until_halt();
    EXPECT_EQ(w.ram[0], 0x66);
}

TEST(Cx4Bus, ProgramCachePagesAndLocks) {
    // A fresh chip loads the first page into the cache page it is not on
    // (page 1), and the end of cache page 1 halts.
    Board e;
    e.start({jmp(250)});
    e.run_until_halt();
    EXPECT_EQ(e.c->k.cache_page, 1);
    EXPECT_EQ(e.c->k.cached_address[1], 0x018000u);
    EXPECT_EQ(e.c->g.pc, 0);
    EXPECT_EQ(cx4_irq_line(e.c), 1);

    // Loaded into cache page 0 first ($7F48 while halted), a program runs
    // past word 255 into page P.
    Board b;
    std::vector<uint16_t> p(512, 0);
    p[0] = ld_p_imm(1);
    p[1] = jmp(254);
    p[254] = ld_a_imm(0x11);
    p[255] = ld_a_imm(0x22);
    p[256] = ld_a_imm(0x33);
    p[257] = HALT;
    b.put(0x8000, p);
    b.wr(0x7F49, 0x00), b.wr(0x7F4A, 0x80), b.wr(0x7F4B, 0x01);
    b.wr(0x7F48, 1);
    EXPECT_TRUE(cx4_busy(b.c)) << "cache load pending";
    b.run_cycles(3000);
    EXPECT_FALSE(cx4_busy(b.c));
    EXPECT_EQ(b.c->k.cache_page, 0);
    EXPECT_EQ(b.c->k.cached_address[0], 0x018000u);
    b.wr(0x7F4F, 0);
    b.run_until_halt();
    EXPECT_EQ(b.c->g.a, 0x33u);
    EXPECT_EQ(b.c->g.page, 1);
    // The new page went to the cache page not in use when the load ran.
    EXPECT_EQ(b.c->k.cache_page, 0);
    EXPECT_EQ(b.c->k.cached_address[0], 0x018200u);
    // With page 1 locked the end of page 0 halts.
    Board l;
    l.wr(0x7F4C, 2);
    l.start({jmp(255)});
    l.run_until_halt();
    EXPECT_EQ(l.c->k.cache_page, 1);
    EXPECT_TRUE(l.c->k.halted);
    // Both pages locked and the page not cached: the load fails and halts.
    Board f;
    f.wr(0x7F4C, 3);
    f.start({HALT}, 0, 0x028000);
    f.run_cycles(10);
    EXPECT_TRUE(f.c->k.halted);
    EXPECT_EQ(f.c->instructions, 0u);
}

TEST(Cx4Bus, VectorsWhileBusyAndRegisterMirrors) {
    Board b;
    b.wr(0x7F6A, 0x34);  // vector byte $0A
    b.wr(0x7F6B, 0x12);
    b.c->g.r[0] = 0xABCDEF;
    EXPECT_EQ(b.rd(0x7F81), 0xCD);
    EXPECT_EQ(b.rd(0x7FC1), 0xCD) << "the mirror at $7FC0";
    b.wr(0x7FC2, 0x01);
    EXPECT_EQ(b.c->g.r[0], 0x01CDEFu);
    set_dma(b, 0x018000, 0x100, 0x006000);
    ASSERT_TRUE(cx4_busy(b.c));
    EXPECT_EQ(cx4_read_vector(b.c, 0xFFEA), 0x34);
    EXPECT_EQ(cx4_read_vector(b.c, 0xFFEB), 0x12);
    EXPECT_EQ(cx4_read_vector(b.c, 0xFFC0), 0x00) << "DMA source byte 0";
    EXPECT_EQ(cx4_read_vector(b.c, 0xFFC4), 0x01) << "DMA length high";
    EXPECT_EQ(cx4_read_vector(b.c, 0xFFD3), 0xC0) << "status where $7F53 would be";
    EXPECT_EQ(b.rd(0x7F50), 0x33) << "both waits 3";
    EXPECT_EQ(b.rd(0x7C00), 0) << "outside the window";
    EXPECT_EQ(cx4_ram_pointer(b.c, 0x6BFF), &b.c->dram[0xBFF]);
    EXPECT_EQ(cx4_ram_pointer(b.c, 0x7C00), nullptr);
    EXPECT_EQ(cx4_ram_pointer(b.c, 0x6C00), nullptr);
}

TEST(Cx4Bus, ClockDiscardsIdleTimeAndRestartsFromReset) {
    Board b;
    b.run_cycles(1000000);
    EXPECT_EQ(b.c->owed, 0);
    b.start({ld_a_imm(0), alu_imm(32, 1), jmp(1)});
    b.run_cycles(2048 + 300);
    EXPECT_GT(b.c->instructions, 0u);
    const uint64_t many = uint64_t(21477272) * 3600 * 24 * 30;
    cx4_reset(b.c, many);
    b.t = many;
    b.start({ld_a_imm(0), alu_imm(32, 1), jmp(1)});
    b.run_cycles(2048 + 3000);
    EXPECT_LT(b.c->instructions, 10000u) << "a reset owes nothing for the month before";
    cx4_run(nullptr, 5);
    EXPECT_EQ(cx4_snes_read(nullptr, 0x6000), 0);
}

}  // namespace
