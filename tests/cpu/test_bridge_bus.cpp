// Bus callbacks of the bridge: APU-port placement inside the instruction,
// the progress counters, the flush threshold and the owed-cycle conversion.
#include <gtest/gtest.h>

#include <cstdlib>

#include "apu/apu.h"
#include "apu/apu_sync-inl.h"
#include "tests/cpu/test_bridge_fakes.h"

// The board's APU is opaque to the bridge; this fake record carries only
// the sync flag the bridge asks for.
struct Apu {
    uint8_t sync_started;
};
bool apu_sync_started(const Apu* a) { return a->sync_started != 0; }

namespace {

Apu s_apu;

struct PortCase {
    const char* what;
    uint8_t code[3];
    uint8_t m;
    std::vector<uint64_t> inside;  // catch-up offsets during the access
    uint64_t end;                  // master cycles of the whole instruction
};

// Code runs from bank $7E: every fetch costs 8 master cycles, a port
// access 6. The APU must see the access where it happens in the
// instruction: an 8-bit read 4 cycles before its bus time ends, an 8-bit
// write at the end of it, a 16-bit read 10 before, a 16-bit write 6 before.
const PortCase k_port[] = {
    {"LDA $2140 (8-bit)", {0xAD, 0x40, 0x21}, 1, {26, 26}, 30},   // 3 fetches + 6 = 30, read at 30 - 4
    {"STA $2140 (8-bit)", {0x8D, 0x40, 0x21}, 1, {30, 30}, 30},   // write at the whole bus time
    {"LDA $2140 (16-bit)", {0xAD, 0x40, 0x21}, 0, {26, 26}, 36},  // one paired access at 36 - 10
    {"STA $2140 (16-bit)", {0x8D, 0x40, 0x21}, 0, {30, 30}, 36},  // one paired access at 36 - 6
};

TEST(BridgeBus, ApuPortAccessesArePlacedInsideTheInstruction) {
    for (const PortCase& c : k_port) {
        SCOPED_TRACE(c.what);
        bridge_fakes_reset(true);
        g_fake_snes.apu = &s_apu;
        g_cpu.m = c.m;
        g_cpu.x = 1;
        pack_p(&g_cpu);
        g_cpu.master = 1000;
        apu_owed_cycles = 100;  // owed time is paid before the port is touched
        poke(0x7E2000, {c.code[0], c.code[1], c.code[2]});
        const uint32_t stop = 0x7E2003;
        EXPECT_EQ(interp_run_to_stops(&g_cpu, 0x7E2000, g_cpu.S, &stop, 1), 1);
        std::vector<uint64_t> want;
        for (uint64_t k : c.inside) want.push_back(1000 + k);
        want.push_back(1000 + c.end);  // the run's exit settles what the instruction owed
        EXPECT_EQ(g_bf->apu_catch_ups, want);
        EXPECT_EQ(g_cpu.master, 1000 + c.end);
    }
}

struct CountCase {
    const char* what;
    uint32_t addr;
    bool with_cart;
    uint64_t watched, changes, io;
};

// Reads that can change without a CPU write are "watched"; reads outside
// work RAM that miss ROM count as I/O; RAM and ROM count nothing.
const CountCase k_count[] = {
    {"work RAM bank $7E", 0x7E0010, true, 0, 0, 0},
    {"low-RAM mirror", 0x000010, true, 1, 1, 0},
    {"ROM", 0xC08000, true, 0, 0, 0},
    {"unwatched I/O register", 0x002100, true, 0, 0, 1},
    {"HVBJOY", 0x004212, true, 1, 1, 1},
    {"APU port", 0x002141, true, 1, 1, 1},
    {"ROM area without a cartridge", 0xC08000, false, 0, 0, 1},
};

TEST(BridgeBus, ReadCountersByAddressClass) {
    for (const CountCase& c : k_count) {
        SCOPED_TRACE(c.what);
        bridge_fakes_reset(c.with_cart);
        const BridgeBus* b = bridge_bus();
        interp_bus_read8(&g_cpu, c.addr);
        EXPECT_EQ(b->watched_read_count, c.watched);
        EXPECT_EQ(b->watched_change_count, c.changes);
        EXPECT_EQ(b->io_read_count, c.io);
    }
}

TEST(BridgeBus, WatchedChangeCountsOnlyNewValues) {
    bridge_fakes_reset(true);
    const BridgeBus* b = bridge_bus();
    g_ram[0x10] = 5;
    interp_bus_read8(&g_cpu, 0x000010);
    interp_bus_read8(&g_cpu, 0x000010);  // same value: a spin, not progress
    EXPECT_EQ(b->watched_read_count, 2u);
    EXPECT_EQ(b->watched_change_count, 1u);
    g_ram[0x10] = 6;
    interp_bus_read8(&g_cpu, 0x800010);  // same slot, another address: a change
    interp_bus_read8(&g_cpu, 0x000010);
    EXPECT_EQ(b->watched_change_count, 3u);
}

TEST(BridgeBus, OwedCyclesConvertWithTheRemainderKept) {
    bridge_fakes_reset(true);
    // One second of master time is exactly one second of APU clocks.
    apu_owed_cycles = 21442080;
    lle_apu_flush(&g_cpu);
    ASSERT_EQ(g_bf->apu_owed_runs.size(), 1u);
    EXPECT_EQ(g_bf->apu_owed_runs[0], 1025280.0);
    EXPECT_EQ(bridge_bus()->apu_owed_remainder, 0u);
    EXPECT_EQ(apu_owed_cycles, 0u);
    // 1000 master cycles are 47.8 APU clocks: 47 now, and the kept 0.8
    // makes the next 1000 worth 48.
    apu_owed_cycles = 1000;
    lle_apu_flush(&g_cpu);
    EXPECT_EQ(g_bf->apu_owed_runs[1], 47.0);
    EXPECT_EQ(bridge_bus()->apu_owed_remainder, 17502240u);
    apu_owed_cycles = 1000;
    lle_apu_flush(&g_cpu);
    EXPECT_EQ(g_bf->apu_owed_runs[2], 48.0);
    EXPECT_EQ(bridge_bus()->apu_owed_remainder, 13562400u);
    EXPECT_EQ(g_bf->apu_catch_ups.size(), 3u);
}

TEST(BridgeBus, RunningSyncOnlyCatchesUp) {
    bridge_fakes_reset(true);
    s_apu.sync_started = 1;
    g_fake_snes.apu = &s_apu;
    g_bf->clock_sync = true;
    g_cpu.master = 777;
    apu_owed_cycles = 5000;
    lle_apu_flush(&g_cpu);
    s_apu.sync_started = 0;
    EXPECT_TRUE(g_bf->apu_owed_runs.empty());  // no conversion of owed time
    EXPECT_EQ(g_bf->apu_catch_ups, std::vector<uint64_t>{777});
    EXPECT_EQ(apu_sync_last_master(), 777u);
    EXPECT_EQ(apu_owed_cycles, 0u);
}

struct ThreshCase {
    const char* value;  // null: unset
    int64_t expect;
};
const ThreshCase k_thresh[] = {
    {nullptr, 1024},  // default
    {"", 1024},       // empty counts as unset
    {"0x100", 256},   // base 0: hexadecimal
    {"2048", 2048},
    {"-5", 0},        // negative: flush after every instruction
};

TEST(BridgeBusEnv, FlushThresholdParsing) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const ThreshCase& c : k_thresh) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        EXPECT_EXIT(
            {
                if (c.value) setenv("ORVIK_LLE_APU_FLUSH_THRESH", c.value, 1);
                else unsetenv("ORVIK_LLE_APU_FLUSH_THRESH");
                std::exit(lle_apu_flush_threshold() == c.expect ? 0 : 1);
            },
            testing::ExitedWithCode(0), "");
    }
}

TEST(BridgeBus, InstructionTimeCountsBusCyclesAndInternalOnes) {
    bridge_fakes_reset(true);
    // INC $10 (8-bit, bank $7E code): 2 fetches (16), read and write of the
    // direct page (16), one internal cycle at 6: 5 CPU cycles, 38 master.
    poke(0x7E2000, {0xE6, 0x10});
    g_cpu.master = 0;
    const uint32_t stop = 0x7E2002;
    interp_run_to_stops(&g_cpu, 0x7E2000, g_cpu.S, &stop, 1);
    EXPECT_EQ(g_ram[0x10], 1);
    EXPECT_EQ(g_cpu.cycles, 5u);
    EXPECT_EQ(g_cpu.master, 38u);
    // Below the threshold the time stays owed until the run's exit pays it.
    EXPECT_EQ(apu_owed_cycles, 0u);
    EXPECT_EQ(bridge_bus()->apu_owed_remainder, 38ull * 1025280 % 21442080);
}

}  // namespace
