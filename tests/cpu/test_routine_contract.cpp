// The register block, the unit helpers and the entry prologue.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "tests/cpu/contract_fakes.h"
#include "tests/cpu/fixture_family.h"

namespace {

// --- layouts pinned by save states and the fibers ---

TEST(Layout, CpuRegsOffsets) {
    // The name serves only the failure message. The offsets leave no gaps: five 16-bit registers
    // fill 0 to 9, fourteen single bytes fill 10 to 23, the ram pointer takes 24 to 31 and three
    // 64-bit counters follow from 32. Inserting a byte anywhere before ram would shift everything
    // after it.
    struct Field {
        const char* name;
        size_t offset;
        size_t expect;
    };
    static const Field k_fields[] = {
        {"A", offsetof(CpuRegs, A), 0},        {"X", offsetof(CpuRegs, X), 2},
        {"Y", offsetof(CpuRegs, Y), 4},        {"S", offsetof(CpuRegs, S), 6},
        {"D", offsetof(CpuRegs, D), 8},        {"DB", offsetof(CpuRegs, DB), 10},
        {"PB", offsetof(CpuRegs, PB), 11},     {"hrv", offsetof(CpuRegs, hrv), 12},
        {"P", offsetof(CpuRegs, P), 13},       {"m", offsetof(CpuRegs, m), 14},
        {"x", offsetof(CpuRegs, x), 15},       {"e", offsetof(CpuRegs, e), 16},
        {"n", offsetof(CpuRegs, n), 17},       {"v", offsetof(CpuRegs, v), 18},
        {"z", offsetof(CpuRegs, z), 19},       {"c", offsetof(CpuRegs, c), 20},
        {"i", offsetof(CpuRegs, i), 21},       {"d", offsetof(CpuRegs, d), 22},
        {"mdr", offsetof(CpuRegs, mdr), 23},   {"ram", offsetof(CpuRegs, ram), 24},
        {"cycles", offsetof(CpuRegs, cycles), 32},
        {"master", offsetof(CpuRegs, master), 40},
        {"sync", offsetof(CpuRegs, sync), 48},
    };
    for (const Field& f : k_fields) EXPECT_EQ(f.offset, f.expect) << f.name;
    // Catches a field added after sync, which the offsets alone would miss: 48 + 8 = 56.
    static_assert(sizeof(CpuRegs) == 56);
    static_assert(offsetof(CpuRegs, master) == 40);
}

TEST(Layout, RowsAndSnapshot) {
    // From 8 to 40 there are 32 bytes, room for four 8-byte pointers, one for each combination of
    // m and x.
    static_assert(offsetof(DispatchRow, variant) == 8);
    static_assert(offsetof(DispatchRow, flags) == 40);
    static_assert(sizeof(RamGuardRow) == 12);
    static_assert(sizeof(VarnCallStackSnapshot) == 872);
    static_assert(HRV_NONE == 0 && HRV_LEGACY == 1 && HRV_JSR == 2 && HRV_JSL == 3 &&
                  HRV_TAIL_RETURN == 4);
    // The mode number is m * 2 + x, so m = 1 with x = 0 gives 2. Variant tables are indexed by it,
    // so renumbering would select code for the wrong register widths.
    static_assert(M0X0 == 0 && M0X1 == 1 && M1X0 == 2 && M1X1 == 3);
    static_assert(TRAP_YIELD == 0x40000000u && NORMAL == 0);
    EXPECT_EQ(varn_stack_snapshot_size(), 872u);
}

TEST(CpuRegsInit, BootValues) {
    CpuRegs r;
    // Fills the block with a nonzero pattern first, so a field that cpu_regs_init forgets to set
    // cannot pass as 0.
    std::memset(&r, 0xAB, sizeof r);
    uint8_t ram[4];
    cpu_regs_init(&r, ram);
    EXPECT_EQ(r.S, 0x01FF);
    // $34 is m ($20) plus x ($10) plus i ($04). The flag bytes checked next must agree with it; e
    // is set as well but has no bit in P.
    EXPECT_EQ(r.P, 0x34);
    EXPECT_EQ(r.m + r.x + r.e + r.i, 4);
    EXPECT_EQ(r.n + r.v + r.z + r.c + r.d, 0);
    EXPECT_EQ(r.A | r.X | r.Y | r.D | r.DB | r.PB | r.hrv | r.mdr, 0);
    EXPECT_EQ(r.ram, ram);
    EXPECT_EQ(r.cycles + r.master + r.sync, 0u);
}

// --- unit helpers ---

TEST(UnitHelpers, AccessCyclesByRegionAndMemsel) {
    fakes_reset();
    // Expected master cycles for one bus access. The addresses sit mainly at the edges of the
    // regions, so a boundary that is off by one shows up.
    struct Case {
        uint32_t addr;
        uint32_t slow;  // MEMSEL clear
        uint32_t fast;  // MEMSEL set
    };
    static const Case k_cases[] = {
        {0x000000, 8, 8},   // low work RAM mirror
        {0x001FFF, 8, 8},
        {0x002000, 6, 6},   // B bus
        {0x003FFF, 6, 6},
        {0x004000, 12, 12}, // old-style joypad ports: the slowest
        {0x0041FF, 12, 12},
        {0x004200, 6, 6},   // CPU I/O and DMA registers
        {0x005FFF, 6, 6},
        {0x006000, 8, 8},   // expansion
        {0x008000, 8, 8},   // banks $00-$3F ROM is always slow
        {0x3FFFFF, 8, 8},
        {0x400000, 8, 8},   // $40-$7F always slow, work RAM included
        {0x7E1234, 8, 8},
        {0x7FFFFF, 8, 8},
        {0x807FFF, 8, 8},   // $80-$BF below $8000 follows the low map
        {0x804000, 12, 12},
        {0x808000, 8, 6},   // $80-$BF ROM follows MEMSEL
        {0xBFFFFF, 8, 6},
        {0xC00000, 8, 6},   // $C0-$FF follows MEMSEL at any offset
        {0xFF7FFF, 8, 6},
    };
    for (const Case& c : k_cases) {
        // Each address is tried under both settings. $008000 costs 8 either way, while its mirror
        // $808000 drops from 8 to 6.
        fake_memsel = 0;
        EXPECT_EQ(access_cycles(c.addr), c.slow) << std::hex << c.addr;
        fake_memsel = 1;
        EXPECT_EQ(access_cycles(c.addr), c.fast) << std::hex << c.addr;
    }
    // fake_memsel is a global, so it goes back to slow ROM before later tests count cycles.
    fake_memsel = 0;
}

TEST(UnitHelpers, PackAndUnpackP) {
    fakes_reset();
    CpuRegs& r = g_cpu;
    r.e = 1;
    r.P = 0xFF;
    unpack_p(&r);
    EXPECT_EQ(r.n + r.v + r.m + r.x + r.d + r.i + r.z + r.c, 8);
    r.e = 0;
    r.P = 0x00;
    unpack_p(&r);
    EXPECT_EQ(r.e, 0);  // e is never part of P
    r.e = 1;
    unpack_p(&r);
    EXPECT_EQ(r.e, 1);
    // m and x come back as 0 although e is set, so unpacking takes them from P as given and does
    // not force them to 1.
    EXPECT_EQ(pack_p(&r), 0);
    EXPECT_EQ(r.P, 0);
    // Each bit by itself, in both directions.
    for (int bit = 0; bit < 8; ++bit) {
        r.P = uint8_t(1u << bit);
        unpack_p(&r);
        // A stale value that pack_p must replace entirely from the flag bytes; keeping any old bit
        // would give a result with more than one bit set.
        r.P = 0xAA;
        EXPECT_EQ(pack_p(&r), 1u << bit) << bit;
    }
}

TEST(UnitHelpers, Peek8ReadsLowRamDirectlyAndElseThroughBusPeek) {
    fakes_reset();
    g_fake->wram[0x1FFF] = 0x5A;
    EXPECT_EQ(peek8(&g_cpu, 0x001FFF), 0x5A);
    // Low work RAM is read without the bus, so nothing is logged. The two reads below each leave
    // an entry of kind 'p', a peek and not a real read.
    EXPECT_TRUE(g_fake->bus.empty());
    g_fake->flat[0xC01234] = 0x77;
    EXPECT_EQ(peek8(&g_cpu, 0xC01234), 0x77);
    EXPECT_EQ(peek8(&g_cpu, 0x002140), 0);  // I/O never touched
    ASSERT_EQ(g_fake->bus.size(), 2u);
    EXPECT_EQ(g_fake->bus[0].kind, 'p');
}

TEST(UnitHelpers, TickChargesAllThreeCountersAndTestsBoth) {
    fakes_reset();
    CpuRegs& r = g_cpu;
    EXPECT_EQ(tick(&r, 3, 22), 0u);
    EXPECT_EQ(r.cycles, 3u);
    EXPECT_EQ(r.master, 22u);
    EXPECT_EQ(apu_owed_cycles, 22u);
    // Neither the CPU deadline nor the APU threshold has been reached at 22, so the scheduler is
    // not consulted.
    EXPECT_TRUE(g_fake->deadline_checks.empty());
    next_deadline = 30;
    // Five more CPU cycles make 8, and 22 + 8 = 30 master cycles just equals the deadline, which
    // already counts as reached. The scheduler's answer, 7, comes back as tick5's result.
    g_fake->deadline_answers = {7};
    EXPECT_EQ(tick5(&r, 8), 7u);  // master 30 reaches the deadline
    EXPECT_EQ(r.cycles, 8u);
    ASSERT_EQ(g_fake->deadline_checks.size(), 1u);
}

// --- the entry prologue ---

class Prologue : public ::testing::Test {
protected:
    void SetUp() override {
        fakes_reset();
        // No frame is pushed here, because the tests differ in whether two, three or no
        // return-address bytes lie on the stack.
        g_cpu.S = 0x01F0;
    }
};

TEST_F(Prologue, JsrFrameReadsTwoBytesAndExpectsPbAddressPlusOne) {
    fake_push_return(&g_cpu, 0xC08FFF, 2);
    g_cpu.hrv = HRV_JSR;
    EXPECT_EQ(FN_C08007_M1X1(&g_cpu), NORMAL);
    ASSERT_GE(g_fake->bus.size(), 2u);
    EXPECT_EQ(g_fake->bus[0].kind, 'r');
    // S is $01EE after the push, so the low byte is at S + 1 and the high byte at S + 2. These are
    // reads only: S stays put until the RTS.
    EXPECT_EQ(g_fake->bus[0].addr, 0x01EF);
    EXPECT_EQ(g_fake->bus[1].addr, 0x01F0);
    EXPECT_EQ(g_fake->bus[2].kind, 'w');  // the body's store comes next
    EXPECT_TRUE(g_fake->calls.empty()) << "the return to $C0:9000 is ordinary";
    EXPECT_EQ(g_cpu.S, 0x01F0);
    EXPECT_EQ(g_fake->wram[0x10], 0x12);
    EXPECT_EQ(varn_stack_depth(), 0);
    EXPECT_STREQ(current_routine_name, "(none)");
    ASSERT_EQ(g_fake->entry_hooks.size(), 1u);
    EXPECT_EQ(g_fake->entry_hooks[0], "FN_C08007_M1X1");
}

TEST_F(Prologue, JslFrameReadsThreeBytesAndExpectsTheirBank) {
    // PB is the callee's bank ($C1); the return goes to $C0:802A. Were the
    // expected target formed with PB, the RTL would leave the ordinary path.
    g_cpu.PB = 0xC1;
    fake_push_return(&g_cpu, 0xC08029, 3);
    g_cpu.hrv = HRV_JSL;
    EXPECT_EQ(bank_C1_8000_M1X1(&g_cpu), NORMAL);
    ASSERT_GE(g_fake->bus.size(), 3u);
    // With three bytes pushed S is $01ED, and low byte, high byte and bank are read from $01EE to
    // $01F0 in that order.
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(g_fake->bus[k].kind, 'r');
        EXPECT_EQ(g_fake->bus[k].bank, 0);
        EXPECT_EQ(g_fake->bus[k].addr, 0x01EE + k) << k;
    }
    EXPECT_TRUE(g_fake->calls.empty());
    EXPECT_EQ(g_cpu.S, 0x01F0);
}

TEST_F(Prologue, FramesWithoutReturnAddressReadNothing) {
    for (uint8_t kind : {HRV_NONE, HRV_LEGACY, HRV_TAIL_RETURN}) {
        SetUp();
        g_cpu.hrv = kind;
        FN_C0A727_M1X1(&g_cpu);
        ASSERT_FALSE(g_fake->bus.empty());
        // The routine's own store must be the first access. A prologue that looked for a return
        // address under one of these kinds would log an 'r' before it.
        EXPECT_EQ(g_fake->bus[0].kind, 'w') << "kind " << int(kind);
    }
}

TEST_F(Prologue, EntryDeadline) {
    struct Case {
        const char* why;
        uint32_t check_answer;
        // Zero means that the fiber was suspended and has been resumed, so the routine carries on.
        // Nonzero means that it could not be suspended here and must unwind with TRAP_YIELD.
        uint32_t suspend_answer;
        uint32_t result;
        bool body_ran;
    };
    static const Case k_cases[] = {
        {"fibers off: unwinds with the entry as resume PC", 1, 1, TRAP_YIELD, false},
        {"fibers on: suspended there, resumed, body runs", 1, 0, NORMAL, true},
        {"scheduler says no stop: body runs", 0, 1, NORMAL, true},
    };
    for (const Case& c : k_cases) {
        SetUp();
        fake_push_return(&g_cpu, 0xC08FFF, 2);
        g_cpu.hrv = HRV_JSR;
        // Reached at once, which makes the very first test at the entry consult the scheduler.
        next_deadline = 0;
        g_fake->deadline_answers = {c.check_answer};
        g_fake->suspend_answer = c.suspend_answer;
        EXPECT_EQ(FN_C08007_M1X1(&g_cpu), c.result) << c.why;
        EXPECT_EQ(g_fake->wram[0x10] == 0x12, c.body_ran) << c.why;
        EXPECT_EQ(varn_stack_depth(), 0) << c.why;
        if (c.check_answer) {
            ASSERT_FALSE(g_fake->suspend_pcs.empty());
            EXPECT_EQ(g_fake->suspend_pcs[0], 0xC08007u) << c.why;
        }
        if (c.result == TRAP_YIELD) {
            ASSERT_EQ(g_fake->yield_pcs.size(), 1u);
            EXPECT_EQ(g_fake->yield_pcs[0], 0xC08007u);
            EXPECT_TRUE(g_fake->bus.empty()) << "stopped before the return-address reads";
        }
    }
}

TEST_F(Prologue, SecondTestCatchesTheWatchdogsRefreshStall) {
    fake_push_return(&g_cpu, 0xC08FFF, 2);
    g_cpu.hrv = HRV_JSR;
    // The first test passes, as 1000 is below 1010. The watchdog then adds 40, and only a second
    // test sees 1040. The single recorded check at 1040 shows that the stop came from that one.
    g_cpu.master = 1000;
    next_deadline = 1010;
    g_fake->on_watchdog = [](CpuRegs* r) { r->master += 40; };
    g_fake->deadline_answers = {1};
    EXPECT_EQ(FN_C08007_M1X1(&g_cpu), TRAP_YIELD);
    ASSERT_EQ(g_fake->deadline_checks.size(), 1u);
    EXPECT_EQ(g_fake->deadline_checks[0], 1040u);
    ASSERT_EQ(g_fake->yield_pcs.size(), 1u);
    EXPECT_EQ(g_fake->yield_pcs[0], 0xC08007u);
    EXPECT_EQ(g_fake->watchdog_calls, 1);
}

TEST_F(Prologue, SyncIsTakenAtTheEndOfThePrologue) {
    fake_push_return(&g_cpu, 0xC08FFF, 2);
    g_cpu.hrv = HRV_JSR;
    g_cpu.master = 500;
    g_fake->on_watchdog = [](CpuRegs* r) { r->master += 40; };
    FN_C08007_M1X1(&g_cpu);
    // 500 + 40 = 540: the stall is included, while the routine's own instructions are charged
    // afterwards and show only in master.
    EXPECT_EQ(g_cpu.sync, 540u);
    EXPECT_GT(g_cpu.master, 540u);
}

// Cycle charging of FN_C08007 (LDA #, STA abs to low RAM, RTS): 2 + 4 + 6
// CPU cycles; master 16 + 32 + 42 from slow ROM, 12 + 26 + 40 with MEMSEL.
TEST_F(Prologue, ChargesEachInstructionByItsBusCycles) {
    struct Case {
        uint8_t memsel;
        uint64_t master;
        uint32_t rts_bus;
    };
    // With slow ROM the LDA is 2 * 8 = 16, the STA 3 * 8 + 8 = 32 and the RTS 8 + 2 * 8 on the bus
    // plus three internal cycles of 6, or 42. MEMSEL lowers just the ROM fetches to 6: 12 + 26 +
    // 40 = 78, with the RTS at 6 + 16 = 22 on the bus.
    static const Case k_cases[] = {{0, 90, 24}, {1, 78, 22}};
    for (const Case& c : k_cases) {
        SetUp();
        fake_memsel = c.memsel;
        fake_push_return(&g_cpu, 0xC08FFF, 2);
        g_cpu.hrv = HRV_JSR;
        FN_C08007_M1X1(&g_cpu);
        EXPECT_EQ(g_cpu.cycles, 12u);
        EXPECT_EQ(g_cpu.master, c.master);
        EXPECT_EQ(apu_owed_cycles, c.master);
        EXPECT_EQ(insn_bus_cost, c.rts_bus) << "RTS: opcode and two pulls";
    }
    fake_memsel = 0;
}

TEST_F(Prologue, SixteenBitStoreToLowRamCostsFortyOnTheBus) {
    g_cpu.m = g_cpu.x = 0;
    g_cpu.hrv = HRV_NONE;
    FN_C08080_M0X0(&g_cpu);
    // The uncovered WDM is not charged: the STA was the last instruction.
    EXPECT_EQ(insn_bus_cost, 40u);
    EXPECT_EQ(g_cpu.cycles, 5u);
}

TEST_F(Prologue, ChargeCrossingOnlyTheApuThresholdStillSyncs) {
    fake_push_return(&g_cpu, 0xC08FFF, 2);
    g_cpu.hrv = HRV_JSR;
    // The LDA leaves 16 cycles owed, still below 20, so the STA is the first instruction to cross
    // the threshold.
    apu_flush_threshold = 20;  // the CPU deadline stays far away
    FN_C08007_M1X1(&g_cpu);
    ASSERT_FALSE(g_fake->deadline_checks.empty());
    EXPECT_EQ(g_fake->deadline_checks[0], 48u) << "after the STA: 16 + 32 owed cycles";
}

TEST_F(Prologue, HookedPcCallsTheHookAfterEffectsBeforeCharge) {
    struct Seen {
        int calls = 0;
        uint32_t pc = 0;
        uint16_t a = 0;
        // Starts at a count that no run reaches, so the 0 expected below must have been written by
        // the hook.
        uint64_t cycles = ~0ull;
    };
    // Static so that the lambda can reach it without a capture, which a plain function pointer
    // needs. It outlives the test body, hence the fresh value on the next line.
    static Seen seen;
    seen = Seen{};
    pc_hook = [](CpuRegs* r, uint32_t pc) {
        seen.calls += 1;
        seen.pc = pc;
        seen.a = r->A;
        seen.cycles = r->cycles;
    };
    g_cpu.hrv = HRV_NONE;
    FN_C0A727_M1X1(&g_cpu);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.pc, 0xC0A727u);
    EXPECT_EQ(seen.a & 0xFF, 0x01) << "the LDA's effect is visible";
    EXPECT_EQ(seen.cycles, 0u) << "its charge is not yet made";
    // A routine with no hooked PC never calls it.
    SetUp();
    pc_hook = [](CpuRegs*, uint32_t) { seen.calls += 100; };
    g_cpu.hrv = HRV_NONE;
    FN_C08007_M1X1(&g_cpu);
    EXPECT_EQ(seen.calls, 1);
    // Without a hook the hooked routine runs all the same.
    SetUp();
    g_cpu.hrv = HRV_NONE;
    FN_C0A727_M1X1(&g_cpu);
    EXPECT_EQ(g_fake->wram[0x1B], 0x01);
}

// bank_C0_84C3: DEC $001A (8 cycles, 62 master) / BNE (3 taken, 22) / RTS.
TEST_F(Prologue, LoopStopsAtTheInstructionBoundaryWhereTheDeadlinePassed) {
    struct Case {
        const char* why;
        uint32_t suspend_answer;
        uint32_t result;
        uint16_t counter_after;
    };
    static const Case k_cases[] = {
        {"fibers on: suspended at the BNE, then the loop finishes", 0, NORMAL, 0},
        {"fibers off: unwinds; the counter holds two decrements", 1, TRAP_YIELD, 1},
    };
    for (const Case& c : k_cases) {
        SetUp();
        fake_push_return(&g_cpu, 0xC08FFF, 2);
        g_cpu.hrv = HRV_JSR;
        g_cpu.m = g_cpu.x = 0;
        // Three passes in all. In the unwinding case two decrements have taken place by the stop,
        // leaving 3 - 2 = 1.
        g_fake->wram[0x1A] = 3;
        next_deadline = 100;  // passed by the second DEC (62 + 22 + 62)
        // One stop answer is queued. In the fiber case the loop must run on to its end after being
        // resumed.
        g_fake->deadline_answers = {1};
        g_fake->suspend_answer = c.suspend_answer;
        EXPECT_EQ(bank_C0_84C3_M0X0(&g_cpu), c.result) << c.why;
        ASSERT_FALSE(g_fake->deadline_checks.empty());
        EXPECT_EQ(g_fake->deadline_checks[0], 146u) << c.why;
        ASSERT_FALSE(g_fake->suspend_pcs.empty());
        // DEC is three bytes long, so the BNE is at $84C3 + 3 = $84C6. Resuming there keeps the
        // finished decrement from being done twice.
        EXPECT_EQ(g_fake->suspend_pcs[0], 0xC084C6u) << c.why;
        EXPECT_EQ(g_fake->wram[0x1A] | g_fake->wram[0x1B] << 8, c.counter_after) << c.why;
        EXPECT_EQ(varn_stack_depth(), 0) << c.why;
        if (c.result == TRAP_YIELD) {
            ASSERT_EQ(g_fake->yield_pcs.size(), 1u);
            EXPECT_EQ(g_fake->yield_pcs[0], 0xC084C6u);
        } else {
            // Three DECs, two taken branches, one not taken and the RTS: 24 + 6 + 2 + 6 = 38 CPU
            // cycles and 186 + 44 + 16 + 42 = 288 master cycles. The suspension itself adds
            // nothing.
            EXPECT_EQ(g_cpu.cycles, 38u);
            EXPECT_EQ(g_cpu.master, 288u);
        }
    }
}

}  // namespace
