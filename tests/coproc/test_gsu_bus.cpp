// The GSU as the S-CPU sees it: creation, the register window and cache
// bytes, the start on $301F, ROM and RAM ownership, catch-up by cycle debt,
// the start-event ring and the state block.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gsu_fixture.h"

namespace {

using gsu_asm::Asm;

TEST(GsuBus, CreateRefusesSizesTheMasksCannotHold) {
    // Both buffers are $3000 bytes long so that the $3000 cases describe real memory. That size is
    // refused because size - 1 = $2FFF has a gap at bit 12 and cannot serve as an address mask,
    // while $2000 gives the unbroken $1FFF.
    std::vector<uint8_t> rom(0x3000), ram(0x3000);
    struct Case {
        uint8_t* rom;
        uint32_t rom_size;
        uint8_t* ram;
        uint32_t ram_size;
        bool ok;
    };
    const Case cases[] = {
        {rom.data(), 0x2000, ram.data(), 0x2000, true},
        {rom.data(), 0, ram.data(), 0x2000, false},
        {rom.data(), 0x2000, ram.data(), 0, false},
        {rom.data(), 0x3000, ram.data(), 0x2000, false},
        {rom.data(), 0x2000, ram.data(), 0x3000, false},
        {nullptr, 0x2000, ram.data(), 0x2000, false},
        {rom.data(), 0x2000, nullptr, 0x2000, false},
    };
    for (const Case& c : cases) {
        Gsu* g = gsu_create(c.rom, c.rom_size, c.ram, c.ram_size);
        EXPECT_EQ(g != nullptr, c.ok) << c.rom_size << " " << c.ram_size;
        if (g) {
            EXPECT_EQ(g->st.vcr, 4);
            EXPECT_EQ(g->st.pipeline, 0x01);
            EXPECT_EQ(g->st.primary.tag, 0xFFFF);
            EXPECT_EQ(g->current_address, 0xFFFFFFFFu);
        }
        // Runs for the refused cases too, so it relies on gsu_free accepting null.
        gsu_free(g);
    }
    // Every entry point takes null.
    gsu_free(nullptr);
    gsu_reset(nullptr, 0);
    gsu_catch_up(nullptr, 100);
    EXPECT_EQ(gsu_read_register(nullptr, 0x3030), 0);
    gsu_write_register(nullptr, 0x301F, 1);
    EXPECT_EQ(gsu_snes_rom_read(nullptr, 0), 0);
    // With no chip the result is 0, not the open bus value passed in as $AA.
    EXPECT_EQ(gsu_snes_ram_read(nullptr, 0, 0xAA), 0);
    EXPECT_EQ(gsu_irq_line(nullptr), 0);
    EXPECT_FALSE(gsu_running(nullptr));
}

TEST(GsuBus, RegisterWindow) {
    GsuRig rig;
    Gsu* g = rig.g;
    // Register n sits at $3000 + 2n, low byte first, so $3006 and $3007 are the halves of R3.
    gsu_write_register(g, 0x3006, 0x34);
    gsu_write_register(g, 0x3007, 0x12);
    EXPECT_EQ(rig.reg(3), 0x1234);
    EXPECT_EQ(g->st.r[3].written, 1);
    EXPECT_EQ(gsu_read_register(g, 0x3006), 0x34);
    EXPECT_EQ(gsu_read_register(g, 0x3007), 0x12);
    EXPECT_EQ(gsu_read_register(g, 0x3406), 0x34) << "the window repeats every 1 KiB";
    // Writing $FF shows which bits a register keeps: seven in PBR, bits 7 and 5 in CFGR, one in
    // CLSR, six in SCMR and one in BRAMR.
    gsu_write_register(g, 0x3034, 0xFF);
    gsu_write_register(g, 0x3037, 0xFF);
    gsu_write_register(g, 0x3038, 0x5A);
    gsu_write_register(g, 0x3039, 0xFF);
    gsu_write_register(g, 0x303A, 0xFF);
    gsu_write_register(g, 0x3033, 0xFF);
    EXPECT_EQ(g->st.pbr, 0x7F);
    EXPECT_EQ(g->st.cfgr, 0xA0);
    EXPECT_EQ(g->st.scbr, 0x5A);
    EXPECT_EQ(g->st.clsr, 1);
    EXPECT_EQ(g->st.scmr, 0x3F);
    EXPECT_EQ(g->st.bramr, 1);
    // Read-only from the S-CPU: ROMBR, RAMBR, CBR, VCR.
    for (uint16_t a : {0x3036, 0x303C, 0x303E, 0x303F, 0x303B}) gsu_write_register(g, a, 0x55);
    // Set on the state directly, because the window does not accept writes to these three. VCR is
    // left alone, so reading 4 from $303B below shows that the $55 did not land.
    g->st.rombr = 0x12;
    g->st.rambr = 1;
    g->st.cbr = 0xABC0;
    struct Read {
        uint16_t addr;
        uint8_t want;
    };
    // CBR = $ABC0 comes back as C0 at $303E and AB at $303F. CFGR holds $A0 by now, yet $3037
    // reads 0: it can be written but not read back.
    const Read reads[] = {{0x3034, 0x7F}, {0x3036, 0x12}, {0x303B, 4},    {0x303C, 1},
                          {0x303E, 0xC0}, {0x303F, 0xAB}, {0x3037, 0x00}, {0x3020, 0x00}};
    for (const Read& r : reads) EXPECT_EQ(gsu_read_register(g, r.addr), r.want) << std::hex << r.addr;
}

TEST(GsuBus, IrqBitClearsOnTheSecondRead) {
    GsuRig rig;
    rig.exec(Asm().op("stop").op("nop").finish());
    // The high byte of SFR, with the interrupt bit on top. The read that returns the bit also
    // clears it, so the line is already low at the next check.
    EXPECT_EQ(gsu_read_register(rig.g, 0x3031), 0x80);
    EXPECT_EQ(gsu_irq_line(rig.g), 0);
    EXPECT_EQ(gsu_read_register(rig.g, 0x3031), 0x00);
}

TEST(GsuBus, CacheBytesAndLineValidity) {
    GsuRig rig;
    Gsu* g = rig.g;
    g->st.cbr = 0x0020;
    for (int i = 0; i < 15; ++i) gsu_write_register(g, uint16_t(0x3100 + i), uint8_t(i));
    EXPECT_EQ(g->st.cache[0x20], 0) << "offset by CBR";
    EXPECT_EQ(g->st.cache[0x20 + 3], 3);
    EXPECT_EQ(g->st.cache_valid[2], 0) << "bytes 0-14 alone";
    gsu_write_register(g, 0x310F, 0xEE);
    EXPECT_EQ(g->st.cache_valid[2], 1) << "byte 15 completes the line";
    EXPECT_EQ(gsu_read_register(g, 0x310F), 0xEE);
    // The last window byte wraps round: $1FF + $20 = $21F, and & $1FF leaves $1F.
    EXPECT_EQ(gsu_read_register(g, 0x32FF), g->st.cache[(0x1FF + 0x20) & 0x1FF]);
    // PBR flushes the lines but keeps CBR; clearing G flushes and zeroes CBR.
    gsu_write_register(g, 0x3034, 0);
    EXPECT_EQ(g->st.cache_valid[2], 0);
    EXPECT_EQ(g->st.cbr, 0x0020);
    // Marks a line valid by hand so that the flush has something to clear. G has to be set first,
    // since it is G going from 1 to 0 that flushes and zeroes CBR.
    g->st.cache_valid[5] = 1;
    g->st.sfr |= GSU_SFR_G;
    gsu_write_register(g, 0x3030, 0);
    EXPECT_EQ(g->st.cache_valid[5], 0);
    EXPECT_EQ(g->st.cbr, 0);
}

TEST(GsuBus, StartsOnlyOnTheHighByteOfR15) {
    GsuRig rig;
    GsuStartEvent ev[2];
    gsu_write_register(rig.g, 0x3034, 0x01);
    // The low byte alone must not start the chip, so an S-CPU program can write the address low
    // byte first and start it with the complete R15.
    gsu_write_register(rig.g, 0x301E, 0x34);
    EXPECT_FALSE(gsu_running(rig.g));
    // A recognisable time, to show that the event takes its start time from master_time.
    rig.g->st.master_time = 777;
    gsu_write_register(rig.g, 0x301F, 0x92);
    EXPECT_TRUE(gsu_running(rig.g));
    ASSERT_EQ(gsu_start_events(ev, 1), 1);
    // PBR $01 above R15 $9234. The stop time stays 0 for as long as the program runs.
    EXPECT_EQ(ev[0].pc24, 0x019234u);
    EXPECT_EQ(ev[0].start_time, 777u);
    EXPECT_EQ(ev[0].stop_time, 0u);
    // No step has run since the first start, so R15 still has $34 as its low byte and the new
    // address is $9334.
    gsu_write_register(rig.g, 0x301F, 0x93);
    ASSERT_EQ(gsu_start_events(ev, 1), 1);
    EXPECT_EQ(ev[0].pc24, 0x019334u) << "a start while running is a start";
}

TEST(GsuBus, OwnershipOfRomAndRam) {
    GsuRig rig;
    Gsu* g = rig.g;
    rig.rom[0x7FEA] = 0x11;
    rig.ram[0x1234] = 0x66;
    EXPECT_EQ(gsu_snes_rom_read(g, 0x7FEA), 0x11);
    // Sets G without starting a program, so R15 and the ROM contents play no part in the ownership
    // checks.
    g->st.sfr |= GSU_SFR_G;
    EXPECT_EQ(gsu_snes_rom_read(g, 0x7FEA), 0x11) << "SCMR bit 4 clear: the S-CPU keeps ROM";
    EXPECT_EQ(gsu_snes_ram_read(g, 0x1234, 0xAA), 0x66);
    // Bit 4 hands over ROM and bit 3 RAM. Both count only together with G.
    gsu_write_register(g, 0x303A, 0x18);
    // While the GSU holds ROM, the S-CPU reads a fixed pattern picked by the low four address
    // bits. $7FEA and $7FEB give 08 01, the vector $0108, although the ROM holds $11 at $7FEA.
    const uint8_t vectors[16] = {0, 1, 0, 1, 4, 1, 0, 1, 0, 1, 8, 1, 0, 1, 12, 1};
    for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(gsu_snes_rom_read(g, 0x7FE0 + i), vectors[i]) << i;
    EXPECT_EQ(gsu_snes_ram_read(g, 0x1234, 0xAA), 0xAA) << "open bus";
    gsu_snes_ram_write(g, 0x1234, 0x99);
    EXPECT_EQ(rig.ram[0x1234], 0x99) << "writes still land";
    // SCMR still has both bits set. Clearing G alone gives the S-CPU its ROM and RAM back, and the
    // $99 written meanwhile becomes visible.
    g->st.sfr &= uint16_t(~GSU_SFR_G);
    EXPECT_EQ(gsu_snes_rom_read(g, 0x7FEA), 0x11);
    EXPECT_EQ(gsu_snes_ram_read(g, 0x1234, 0xAA), 0x99);
}

TEST(GsuBus, CatchUpByCycleDebt) {
    struct Case {
        const char* name;
        uint64_t from, to;
        // Debt is the number of cycles the chip still has to run, and it may be negative after a
        // step that cost more than was owed. A step is taken while the debt is above 5, so up to 5
        // cycles carry over.
        int64_t debt_before;
        uint64_t steps;  // idle steps of 6
        int64_t debt_after;
    };
    const Case cases[] = {
        {"owed 6: one step", 100, 106, 0, 1, 0},
        {"owed 17: two steps, 5 carried", 100, 117, 0, 2, 5},
        {"owed 5: nothing runs", 100, 105, 0, 0, 5},
        {"an earlier time drops the debt", 100, 50, 40, 0, 0},
        {"a negative debt is paid off first", 100, 110, -4, 1, 0},
    };
    for (const Case& c : cases) {
        GsuRig rig;
        rig.g->st.master_time = c.from;
        rig.g->st.debt = c.debt_before;
        uint64_t idle = 0;
        // Idle steps charge 6 each; count them from the debt.
        const int64_t before = c.debt_before + int64_t(c.to > c.from ? c.to - c.from : 0);
        gsu_catch_up(rig.g, c.to);
        // An idle chip leaves no other trace, so the steps are worked out from the debt paid: 0 +
        // 17 owed and 5 left gives 12 / 6 = 2. When time goes backwards, idle stays 0.
        if (c.to > c.from) idle = uint64_t((before - rig.g->st.debt) / 6);
        EXPECT_EQ(idle, c.steps) << c.name;
        EXPECT_EQ(rig.g->st.debt, c.debt_after) << c.name;
        // The new time is taken over even when it is earlier; otherwise the next call would
        // measure from the wrong point.
        EXPECT_EQ(rig.g->st.master_time, c.to) << c.name;
    }
}

TEST(GsuBus, CatchUpRunsAProgramAndStopsAtTheGuard) {
    GsuRig rig;
    // An endless loop: BRA to itself with a NOP in the slot.
    rig.load(Asm(0x8000).label("L").branch("bra", "L").op("nop").finish());
    rig.start();
    // Puts the chip's time at 0, so the next call owes 1000 cycles.
    gsu_catch_up(rig.g, 0);
    gsu_catch_up(rig.g, 1000);
    EXPECT_LE(rig.g->st.debt, 5);
    EXPECT_TRUE(gsu_running(rig.g));
    const uint64_t steps = rig.g->steps;
    gsu_catch_up(rig.g, 1000 + 100000000ull);
    // Paying off 100,000,000 cycles within the limit would need steps of 50 cycles on average.
    // This cached or uncached two-instruction loop costs less, so the guard ends the call with
    // debt left.
    EXPECT_EQ(rig.g->steps - steps, 2000000u) << "one call runs at most 2,000,000 steps";
    EXPECT_GT(rig.g->st.debt, 5) << "the rest waits for the next call";
}

// The catch-up runs many steps per call with what it can keep in
// registers; the single step is the reference. Both rigs get the same
// slices of console time, the reference paying each off one gsu_step at a
// time, and must end every slice in the same state.
TEST(GsuBus, CatchUpMatchesSingleSteps) {
    struct Case {
        const char* name;
        // Written to $3039 before the start; 1 selects the fast clock and 0 the slow one.
        uint8_t clsr;
        std::vector<uint8_t> code;
    };
    // LOOP counts R12 down and jumps to R13 until R12 reaches 0. Each program therefore loads R12
    // with its number of passes, 40 in the first, and R13 with the label.
    const Case cases[] = {
        {"a cached ALU loop at the fast clock", 1,
         Asm(0x8000)
             .op("cache").op("iwt", 12, 40).iwt_label(13, "L").op("iwt", 6, 0x1234).label("L")
             .op("with", 3).op("addi", 7).op("from", 3).op("to", 4).op("fmult").op("with", 4).op("umult", 3)
             .op("adc", 4).op("sbc", 3).op("loop").op("nop").op("stop").op("nop").finish()},
        {"the same loop at the slow clock", 0,
         Asm(0x8000)
             .op("cache").op("iwt", 12, 40).iwt_label(13, "L").op("iwt", 6, 0x1234).label("L")
             .op("with", 3).op("addi", 7).op("from", 3).op("to", 4).op("lmult").op("with", 4).op("mult", 3)
             .op("loop").op("nop").op("stop").op("nop").finish()},
        {"plots from ROM with dither, then RPIX", 1,
         Asm(0x8000)
             .op("ibt", 0, 0x5A).op("color").op("ibt", 0, 2).op("cmode").op("iwt", 2, 3).iwt_label(13, "P")
             .op("iwt", 12, 40).op("iwt", 1, 5).label("P").op("plot").op("loop").op("nop").op("inc", 2)
             .op("iwt", 1, 9).op("rpix").op("stop").op("nop").finish()},
        {"stores, loads and ROM buffer reads back to back", 1,
         Asm(0x8000)
             .op("iwt", 1, 0x0100).op("iwt", 3, 0x4321).op("iwt", 12, 12).iwt_label(13, "S").label("S")
             .op("from", 3).op("stw", 1).op("from", 3).op("stb", 1).op("sbk").op("inc", 1).op("inc", 1)
             .op("ldw", 1).op("iwt", 14, 0x8001).op("getb").op("to", 5).op("getbh").op("sm", 3, 0x0200)
             .op("lm", 7, 0x0100).op("loop").op("nop").op("stop").op("nop").finish()},
        {"jumps, a far jump into RAM-free ROM and R15 writes", 0,
         Asm(0x8000)
             .op("iwt", 12, 20).iwt_label(13, "J").label("J").op("link", 4).iwt_label(15, "K").op("nop")
             .label("K").op("ibt", 0, 1).op("sub", 0).op("bne", 3).op("nop").op("loop").op("nop")
             .op("stop").op("nop").finish()},
    };
    for (const Case& c : cases) {
        GsuRig fast, ref;
        for (GsuRig* r : {&fast, &ref}) {
            r->load(c.code);
            gsu_write_register(r->g, 0x3039, c.clsr);
            gsu_write_register(r->g, 0x303A, 0x01);
            r->start();
        }
        // Slices of 1 to 400 master cycles, from a fixed pseudo-random walk,
        // so runs end mid-job, mid-fill and after the STOP.
        uint32_t seed = 12345;
        uint64_t t = 0;
        for (int slice = 0; slice < 400; ++slice) {
            // Unsigned arithmetic wraps, so the walk is the same on every run. The upper half is
            // used because the low bits of such a generator repeat quickly: (seed >> 16) % 400 is
            // 0 to 399, plus 1.
            seed = seed * 1103515245u + 12345u;
            t += 1 + (seed >> 16) % 400;
            gsu_catch_up(fast.g, t);
            // Does by hand what a catch-up does. The debt must be added before master_time moves,
            // or the difference would be 0.
            ref.g->st.debt += int64_t(t - ref.g->st.master_time);
            ref.g->st.master_time = t;
            while (ref.g->st.debt > 5) gsu_step(ref.g);
            // Compares raw bytes, including any padding in GsuState, so both rigs must be built
            // and driven in the same way.
            ASSERT_EQ(std::memcmp(&fast.g->st, &ref.g->st, sizeof(GsuState)), 0) << c.name << ", slice " << slice;
            // The step count, address, last charge, trace and RAM lie outside st and need their
            // own checks.
            ASSERT_EQ(fast.g->steps, ref.g->steps) << c.name;
            ASSERT_EQ(fast.g->current_address, ref.g->current_address) << c.name;
            ASSERT_EQ(fast.g->last_charge, ref.g->last_charge) << c.name;
            ASSERT_EQ(std::memcmp(fast.g->trace, ref.g->trace, sizeof fast.g->trace), 0) << c.name;
            ASSERT_EQ(fast.ram, ref.ram) << c.name;
        }
        // 400 slices of about 200 cycles give some 80,000 cycles. A program still running here
        // would mean that its end and the idle time after it were not compared.
        EXPECT_FALSE(gsu_running(fast.g)) << c.name << " ran to its STOP";
    }
}

TEST(GsuBus, ResetTakesTheConsoleTime) {
    GsuRig rig;
    rig.reg(3, 99);
    rig.g->st.sfr |= GSU_SFR_G;
    gsu_reset(rig.g, 5000000);
    EXPECT_EQ(rig.reg(3), 0);
    EXPECT_FALSE(gsu_running(rig.g));
    EXPECT_EQ(rig.g->st.vcr, 4);
    // Twelve cycles are two idle steps of 6, which leaves 0. Counting from time 0 would owe
    // 5,000,012 cycles and leave a remainder of 2.
    gsu_catch_up(rig.g, 5000012);
    EXPECT_EQ(rig.g->st.debt, 0) << "owes 12 cycles, not the whole uptime";
}

TEST(GsuBus, StartEventRingWrapsAndNotesTheStop) {
    GsuRig rig;
    rig.load(Asm(0x8000).op("stop").op("nop").finish());
    for (uint32_t i = 0; i < GSU_START_RING + 3; ++i) {
        // Gives each start its own time, so the rows below can be told apart by start_time alone.
        rig.g->st.master_time = 1000 + i;
        gsu_write_register(rig.g, 0x301E, uint8_t(i));
        gsu_write_register(rig.g, 0x301F, uint8_t(i >> 8));
        // Ends the run by hand; no step is executed in this loop.
        rig.g->st.sfr &= uint16_t(~GSU_SFR_G);
    }
    std::vector<GsuStartEvent> ev(GSU_START_RING + 10);
    // There is room for ten more rows than the ring holds, so the count returned is limited by the
    // ring and not by the buffer.
    ASSERT_EQ(gsu_start_events(ev.data(), int(ev.size())), int(GSU_START_RING));
    EXPECT_EQ(ev[0].start_time, 1003u) << "the three oldest were overwritten";
    EXPECT_EQ(ev[GSU_START_RING - 1].start_time, 1000u + GSU_START_RING + 2);
    EXPECT_EQ(gsu_start_events(ev.data(), 2), 2);
    EXPECT_EQ(ev[1].start_time, 1000u + GSU_START_RING + 2) << "the newest rows, oldest first";
    EXPECT_EQ(gsu_start_events(ev.data(), -1), 0);
    // A start and its STOP: the stop time allows for the debt still owed.
    gsu_write_register(rig.g, 0x301E, 0x00);
    gsu_write_register(rig.g, 0x301F, 0x80);
    // The chip is now owed 200 cycles and reaches its STOP early in them. The stop time has to
    // fall strictly inside the slice, so stamping it with the slice's end, 5200, would fail.
    rig.g->st.master_time = 5000;
    rig.g->st.debt = 0;
    gsu_catch_up(rig.g, 5200);
    EXPECT_FALSE(gsu_running(rig.g));
    ASSERT_EQ(gsu_start_events(ev.data(), 1), 1);
    EXPECT_GT(ev[0].stop_time, 5000u);
    EXPECT_LT(ev[0].stop_time, 5200u);
}

TEST(GsuBus, StateRoundTripAndRefusal) {
    GsuRig rig;
    rig.load(Asm(0x8000).op("ibt", 1, 5).op("iwt", 14, 0x8000).op("ibt", 2, 6).op("stop").op("nop").finish());
    rig.start();
    // Two steps leave the program half done, so the capture has to carry work in progress and not
    // just a chip at rest.
    gsu_step(rig.g);
    gsu_step(rig.g);
    std::vector<uint8_t> a(GSU_STATE_SIZE), b(GSU_STATE_SIZE);
    StateStream s;
    state_stream_memory(&s, a.data(), a.size(), true);
    ASSERT_TRUE(gsu_state(rig.g, &s));
    GsuRig other;
    state_stream_memory(&s, a.data(), a.size(), false);
    ASSERT_TRUE(gsu_state(other.g, &s));
    state_stream_memory(&s, b.data(), b.size(), true);
    gsu_state(other.g, &s);
    EXPECT_EQ(a, b) << "capture, restore, capture";
    // The address is one behind R15 and stays in the program bank. The cast makes R15 = 0 wrap to
    // $FFFF without borrowing from PBR.
    EXPECT_EQ(other.g->current_address, uint32_t(other.g->st.pbr) << 16 | uint16_t(other.reg(15) - 1));
    // The restored copy runs on like the original.
    std::memcpy(other.rom.data(), rig.rom.data(), rig.rom.size());
    rig.run();
    other.run();
    EXPECT_EQ(other.reg(1), rig.reg(1));
    EXPECT_EQ(other.reg(2), 6);
    // A register index past 15 fails the stream; the chip stays as it was.
    for (size_t at : {size_t(84), size_t(85)}) {
        // A fresh copy for each offset, so that exactly one byte is wrong. 16 is the smallest
        // index that must be refused.
        std::vector<uint8_t> bad = a;
        bad[at] = 16;
        GsuState before = other.g->st;
        state_stream_memory(&s, bad.data(), bad.size(), false);
        EXPECT_FALSE(gsu_state(other.g, &s)) << at;
        // The failure also stays on the stream, so a caller that checks it later still finds out.
        EXPECT_FALSE(state_ok(&s));
        // The whole state must be unchanged, so a bad index has to be caught before anything is
        // stored in the chip.
        EXPECT_EQ(std::memcmp(&before, &other.g->st, sizeof before), 0) << at;
    }
}

}  // namespace
