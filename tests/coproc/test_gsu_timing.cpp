// GSU timing in master cycles: cache lines, the ROM and RAM buffers and the
// multiplier charges at both clocks.
#include <gtest/gtest.h>

#include "gsu_fixture.h"

namespace {

// Costs in master cycles are taken by wrapping calls in rig.cost, and register $3039 picks the
// clock (1 fast, 0 slow). A test builds its own GsuRig and works through its calls in order. The
// order matters, because a cache line or buffer filled by one call decides what the next one
// costs: the fetch at $8000 pays 80, then $8001 to $800F pay 1 each.
TEST(GsuTiming, CacheMissFillsTheLineThenHits) {
    GsuRig rig;
    gsu_write_register(rig.g, 0x3039, 1);  // fast clock
    rig.g->st.cbr = 0x8000;
    for (int i = 0; i < 32; ++i) rig.rom[uint32_t(i)] = uint8_t(0x10 + i);
    EXPECT_EQ(rig.cost([&] { EXPECT_EQ(gsu_fetch(rig.g, 0x8000), 0x10); }), 80) << "16 reads of 5";
    for (uint16_t a = 0x8001; a < 0x8010; ++a)
        EXPECT_EQ(rig.cost([&] { EXPECT_EQ(gsu_fetch(rig.g, a), 0x10 + (a - 0x8000)); }), 1) << a;
    EXPECT_EQ(rig.cost([&] { gsu_fetch(rig.g, 0x8010); }), 80) << "the next line misses";
    // $8205 is $205 bytes past cbr, beyond the 512-byte cache, so no line is filled.
    EXPECT_EQ(rig.cost([&] { gsu_fetch(rig.g, 0x8205); }), 5) << "outside the cache: one ROM read";
    gsu_write_register(rig.g, 0x3039, 0);
    // The line filled at the fast clock must survive the clock change.
    EXPECT_EQ(rig.cost([&] { gsu_fetch(rig.g, 0x8001); }), 2) << "a hit at the slow clock";
    EXPECT_EQ(rig.cost([&] { gsu_fetch(rig.g, 0x8020); }), 96) << "a miss at the slow clock";
}

TEST(GsuTiming, GetbWaitsOutTheRomBuffer) {
    for (uint8_t clsr : {uint8_t(1), uint8_t(0)}) {
        GsuRig rig;
        gsu_write_register(rig.g, 0x3039, clsr);
        rig.rom[0x0123] = 0x77;
        gsu_write_register(rig.g, 0x301C, 0x23);
        gsu_write_register(rig.g, 0x301D, 0x81);  // R14 = $8123
        EXPECT_TRUE(rig.g->st.sfr & GSU_SFR_R);
        // Writing R14's high byte started the ROM read, and no time has passed since, so GETB
        // waits for all of it.
        EXPECT_EQ(rig.cost([&] { gsu_execute(rig.g, 0xEF); }), clsr ? 5 : 6) << int(clsr);
        EXPECT_EQ(rig.reg(0), 0x77);
        EXPECT_FALSE(rig.g->st.sfr & GSU_SFR_R);
        EXPECT_EQ(rig.cost([&] { gsu_execute(rig.g, 0xEF); }), 0) << "the buffer is full";
    }
}

TEST(GsuTiming, SecondStbWaitsForTheFirst) {
    GsuRig rig;
    gsu_write_register(rig.g, 0x3039, 1);
    rig.reg(0, 0x00AA);
    rig.reg(1, 0x0010);
    rig.reg(2, 0x0011);
    auto stb = [&](uint8_t op) {
        // ALT1 has to be set again before each store, since an instruction consumes its prefix and
        // $31 without it is STW.
        rig.g->st.sfr |= GSU_SFR_ALT1;
        gsu_execute(rig.g, op);
    };
    EXPECT_EQ(rig.cost([&] { stb(0x31); }), 0) << "the buffer was empty";
    EXPECT_EQ(rig.ram[0x10], 0) << "still in the buffer";
    EXPECT_EQ(rig.cost([&] { stb(0x32); }), 5) << "waits out the first write";
    EXPECT_EQ(rig.ram[0x10], 0xAA);
    EXPECT_EQ(rig.ram[0x11], 0);
    // Elapsed time alone must drain the buffer, with no further store.
    gsu_charge(rig.g, 5);
    EXPECT_EQ(rig.ram[0x11], 0xAA);
}

TEST(GsuTiming, MultiplierCharges) {
    struct Case {
        uint8_t clsr, cfgr, op;
        int64_t want;
    };
    // The slow clock doubles each charge: FMULT goes from 3 to 6 and from 7 to 14.
    const Case cases[] = {
        {1, 0x00, 0x82, 1},  {1, 0x20, 0x82, 0},  {0, 0x00, 0x82, 2},  {0, 0x20, 0x82, 0},  // MULT R2
        {1, 0x20, 0x9F, 3},  {1, 0x00, 0x9F, 7},  {0, 0x20, 0x9F, 6},  {0, 0x00, 0x9F, 14},  // FMULT
    };
    for (const Case& c : cases) {
        GsuRig rig;
        gsu_write_register(rig.g, 0x3039, c.clsr);
        gsu_write_register(rig.g, 0x3037, c.cfgr);
        EXPECT_EQ(rig.cost([&] { gsu_execute(rig.g, c.op); }), c.want)
            << "op " << int(c.op) << " clsr " << int(c.clsr) << " cfgr " << int(c.cfgr);
    }
}

TEST(GsuTiming, IdleStepsAndTheStepCounter) {
    GsuRig rig;
    EXPECT_EQ(rig.cost([&] { gsu_step(rig.g); }), 6) << "stopped: 6 per step";
    EXPECT_EQ(rig.g->steps, 0u);
    rig.load(gsu_asm::Asm().op("nop").op("nop").op("stop").op("nop").finish());
    rig.start();
    rig.run();
    EXPECT_EQ(rig.g->steps, 4u) << "the NOP left in the pipeline, two NOPs, STOP";
    // STOP sits at $8002, and R15 is already one byte ahead.
    EXPECT_EQ(rig.g->trace[4].opcode, 0x00);
    EXPECT_EQ(rig.g->trace[4].r15, 0x8003);
    EXPECT_EQ(rig.g->trace[1].opcode, 0x01);
}

}  // namespace
