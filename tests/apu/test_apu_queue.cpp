// The CPU-port event queue, guest-clock mapping, catch-up and touch pacing.
#include <gtest/gtest.h>

#include <vector>

#include <cstring>

#include "apu/audio_trace.h"
#include "apu/apu_internal.h"  // the audio unit's own tests see its records
#include "apu_test_util.h"
#include "apu_fake_host.h"

namespace {
// An APU whose SPC700 spins without touching memory.
struct SpinApu : TestApu {
    SpinApu() { program(0x0200, {0x2F, 0xFE}); }
};
}  // namespace

TEST(ApuQueue, FirstWriteMapping) {
    struct MapCase {
        const char* why;
        uint64_t apu_clock;
        uint64_t guest;
        uint64_t due;
    };
    static const MapCase k[] = {
        {"a write 65,535 clocks ahead keeps its guest time", 100, 100 + 65535, 100 + 65535},
        {"one further ahead is due at the APU's clock", 100, 100 + 65536, 100},
        {"a write behind the APU is due now", 5000, 10, 5000},
    };
    for (const MapCase& c : k) {
        SCOPED_TRACE(c.why);
        SpinApu t;
        t.apu->spc_clock = c.apu_clock;
        ASSERT_TRUE(apu_queue_port_event(t.apu, 1, 0x42, c.guest));
        EXPECT_EQ(t.apu->queue[0].due, c.due);
        EXPECT_EQ(t.apu->sync_started, 1);
    }
}

TEST(ApuQueue, GuestTimeGoingBackwardsRebasesButDueNeverDecreases) {
    SpinApu t;
    Apu* a = t.apu;
    ASSERT_TRUE(apu_queue_port_event(a, 0, 1, 1000));  // fresh: due 1000
    ASSERT_TRUE(apu_queue_port_event(a, 0, 2, 1500));  // due 1500
    ASSERT_TRUE(apu_queue_port_event(a, 0, 3, 200));   // backwards: re-based at clock 0
    EXPECT_EQ(a->guest_base, 200u);
    EXPECT_EQ(a->apu_base, 0u);
    EXPECT_EQ(a->queue[2].due, 1500u);  // raised to the last due clock
    ASSERT_TRUE(apu_queue_port_event(a, 0, 4, 2000));
    EXPECT_EQ(a->queue[3].due, 1800u);  // 2000 mapped through the new bases
    EXPECT_EQ(apu_port_queue_count(a), 4u);
}

TEST(ApuQueue, EventsApplyInOrderAtTheirClock) {
    SpinApu t;
    Apu* a = t.apu;
    ASSERT_TRUE(apu_queue_port_event(a, 2, 0x11, 10));
    ASSERT_TRUE(apu_queue_port_event(a, 2, 0x22, 10));
    ASSERT_TRUE(apu_queue_port_event(a, 3, 0x33, 20));
    t.steps(10);  // clocks 0..9
    EXPECT_EQ(a->in_ports[2], 0);
    t.steps(1);   // clock 10: both events at 10, in order
    EXPECT_EQ(a->in_ports[2], 0x22);
    EXPECT_EQ(a->in_ports[3], 0);
    t.steps(10);
    EXPECT_EQ(a->in_ports[3], 0x33);
    EXPECT_EQ(apu_port_queue_count(a), 0u);
}

// The APU keeps the guest's time from power-on: the first sync on a fresh
// queue maps the guest time onto the APU clock and runs to it, so the
// output holds every sample since reset, not only those after the first
// port write. An APU already ahead keeps its clock (nothing is run twice).
TEST(ApuQueue, FirstSyncOnAFreshQueueRunsFromReset) {
    {
        SpinApu t;
        EXPECT_TRUE(apu_sync_to(t.apu, 3200, 100000));
        EXPECT_EQ(t.apu->spc_clock, 3200u);
        EXPECT_EQ(t.apu->dsp->st.ring_write, 100u);  // one sample per 32 clocks from reset
        EXPECT_TRUE(apu_sync_started(t.apu));
        // A port write afterwards keeps its guest time.
        ASSERT_TRUE(apu_queue_port_event(t.apu, 0, 7, 4000));
        EXPECT_EQ(t.apu->queue[0].due, 4000u);
    }
    {
        SpinApu t;
        t.steps(5000);  // run ahead (as the pre-frame pacing may)
        EXPECT_TRUE(apu_sync_to(t.apu, 3200, 100000));
        EXPECT_EQ(t.apu->spc_clock, 5000u);
        EXPECT_TRUE(apu_sync_to(t.apu, 3300, 100000));
        EXPECT_EQ(t.apu->spc_clock, 5100u);
    }
    {
        SpinApu t;  // the step limit still holds
        EXPECT_FALSE(apu_sync_to(t.apu, 100000, 10));
        EXPECT_EQ(t.apu->spc_clock, 10u);
    }
}

TEST(ApuQueue, SyncRunsToTargetAndPastDueEvents) {
    SpinApu t;
    Apu* a = t.apu;
    ASSERT_TRUE(apu_queue_port_event(a, 0, 7, 500));  // maps guest 500 to clock 500
    EXPECT_TRUE(apu_sync_to(a, 300, 10));              // before the guest base: nothing to do
    EXPECT_EQ(a->spc_clock, 0u);
    EXPECT_FALSE(apu_sync_to(a, 600, 100));  // the limit runs out first
    EXPECT_EQ(a->spc_clock, 100u);
    EXPECT_TRUE(apu_sync_to(a, 600, APU_SYNC_LIMIT));  // the next sync continues
    EXPECT_EQ(a->in_ports[0], 7);
    EXPECT_EQ(a->spc_clock, 600u);
    // A target below the last queued event is raised to it, so the event
    // is applied too.
    ASSERT_TRUE(apu_queue_port_event(a, 1, 9, 900));
    EXPECT_TRUE(apu_sync_to(a, 700, APU_SYNC_LIMIT));
    EXPECT_EQ(a->in_ports[1], 9);
    EXPECT_EQ(a->spc_clock, 901u);
}

TEST(ApuQueue, FullQueueRunsTheApuInsteadOfDropping) {
    SpinApu t;
    Apu* a = t.apu;
    g_fake_host.clock_sync = true;
    g_fake_host.master = 0;
    g_apu_sync.time_base = 0;
    for (int i = 0; i < 1024; i++) ASSERT_TRUE(apu_queue_port_event(a, 0, uint8_t(i), 1000 + i));
    EXPECT_FALSE(apu_queue_port_event(a, 0, 0xEE, 3000));
    // The 1025th write through the port: the APU runs until the oldest
    // event (due 1000) is applied, then the write is queued.
    g_fake_host.master = 3000ull * APU_MASTER_HZ / APU_DEFAULT_SPC_HZ;
    apu_port_write(0x2140, 0xEE);
    EXPECT_EQ(a->spc_clock, 1001u);
    EXPECT_EQ(a->in_ports[0], 0);  // value 0 of the first event
    EXPECT_EQ(apu_port_queue_count(a), 1024u);
    EXPECT_EQ(a->queue[(a->q_write - 1) % 1024].value, 0xEE);
    g_fake_host.clock_sync = false;
}

TEST(ApuQueue, PortWriteBeforeTheFirstFrameLatchesAtOnce) {
    SpinApu t;
    g_fake_host.owed = 0;
    g_fake_host.touch_counter = 256 * 7;  // seven I/O accesses since the last touch
    g_apu_sync.touch_last_counter = 0;
    apu_port_write(0x2143, 0x5A);
    EXPECT_EQ(t.apu->in_ports[3], 0x5A);
    EXPECT_EQ(apu_port_queue_count(t.apu), 0u);
    EXPECT_EQ(g_fake_host.run_owed_calls, 1);
    // 7 x 256 touches at scale 1 owe 2 x 1792 / 7 = 512 clocks.
    EXPECT_EQ(g_fake_host.owed_steps, 512u);
    EXPECT_EQ(g_fake_host.lock_depth, 0);
}

TEST(ApuQueue, GuestTimeRounding) {
    g_apu_sync.time_base = 1000;
    struct TimeCase {
        const char* why;
        uint64_t master;
        uint64_t nearest;
        uint64_t truncated;
    };
    const uint64_t hour = 3600 * APU_MASTER_HZ;
    static const TimeCase k[] = {
        {"before the time base counts as 0", 10, 0, 0},
        {"0.477 clocks", 1000 + 10, 0, 0},
        {"0.525 clocks round up", 1000 + 11, 1, 0},
        {"one second is the SPC rate", 1000 + APU_MASTER_HZ, APU_DEFAULT_SPC_HZ, APU_DEFAULT_SPC_HZ},
        // 2 * r * d passes 2^64 here; the product must not wrap.
        {"200 hours of emulated time", 1000 + 200 * hour, 200ull * 3600 * APU_DEFAULT_SPC_HZ,
         200ull * 3600 * APU_DEFAULT_SPC_HZ},
        {"200 hours and 11 master cycles", 1000 + 200 * hour + 11, 200ull * 3600 * APU_DEFAULT_SPC_HZ + 1,
         200ull * 3600 * APU_DEFAULT_SPC_HZ},
    };
    for (const TimeCase& c : k) {
        EXPECT_EQ(apu_guest_time_nearest(c.master), c.nearest) << c.why;
        EXPECT_EQ(apu_guest_time_truncated(c.master), c.truncated) << c.why;
    }
    // The APU's clock 0 may lie before master time 0 (it precedes the CPU's
    // first fetch): 186 master cycles are 8.88 clocks, 286 are 13.65.
    g_apu_sync.time_base = 0 - uint64_t(186);
    static const TimeCase before_zero[] = {
        {"the CPU's first fetch at master 0", 0, 9, 8},
        {"100 cycles on", 100, 14, 13},
        {"before the base still counts as 0", 0 - uint64_t(200), 0, 0},
    };
    for (const TimeCase& c : before_zero) {
        EXPECT_EQ(apu_guest_time_nearest(c.master), c.nearest) << c.why;
        EXPECT_EQ(apu_guest_time_truncated(c.master), c.truncated) << c.why;
    }
    g_apu_sync.time_base = 0;
}

// The truncated conversion keeps its last product and adds each new stretch;
// every answer must still be floor(r * d / master rate), whatever order the
// times come in (small steps, repeats, a step back, a new time base, a jump
// too long for the kept path).
TEST(ApuQueue, TruncatedTimeMatchesTheWholeProductOnAWalk) {
    auto whole = [](uint64_t master, uint64_t base) -> uint64_t {
        if (master <= base) return 0;
        return uint64_t((unsigned __int128)APU_DEFAULT_SPC_HZ * (master - base) / APU_MASTER_HZ);
    };
    struct Step {
        uint64_t base;
        uint64_t master;
    };
    const uint64_t far = uint64_t(1) << 40;
    std::vector<Step> walk;
    uint64_t m = 0;
    for (int k = 0; k < 400; ++k) walk.push_back({0, m += uint64_t(6 + k % 37)});
    walk.push_back({0, m});                  // the same time again
    walk.push_back({0, m - 100});            // a step back
    walk.push_back({0, m + 3});
    walk.push_back({777, m + 5});            // a runtime reset moved the base
    walk.push_back({777, m + 5 + far});      // longer than the kept path takes
    walk.push_back({777, m + 6 + far});
    walk.push_back({777, 100});              // before the base
    walk.push_back({777, m + 7 + far});
    for (uint64_t k = 0; k < 300; ++k) walk.push_back({777, m + 7 + far + k * APU_MASTER_HZ / 7});
    for (const Step& s : walk) {
        g_apu_sync.time_base = s.base;
        ASSERT_EQ(apu_guest_time_truncated(s.master), whole(s.master, s.base))
            << "master " << s.master << " base " << s.base;
    }
    g_apu_sync.time_base = 0;
}

TEST(ApuQueue, CatchUpBringsTheApuToTheCpu) {
    SpinApu t;
    Apu* a = t.apu;
    g_fake_host.clock_sync = true;
    g_apu_sync.time_base = 0;
    g_fake_host.master = 0;
    apu_port_write(0x2141, 0x77);  // first event: due at clock 0
    g_fake_host.master = APU_MASTER_HZ / 100;  // 10 ms later
    apu_catch_up();
    EXPECT_EQ(a->spc_clock, APU_DEFAULT_SPC_HZ / 100);
    EXPECT_EQ(a->in_ports[1], 0x77);
    g_fake_host.clock_sync = false;
}

// A catch-up asked again at the time of the last one is settled (it would
// run nothing) until something it depends on moves; each move below makes
// the next catch-up compute afresh and run where it must.
TEST(ApuQueue, CatchUpSettledUntilSomethingMoves) {
    SpinApu t;
    Apu* a = t.apu;
    g_fake_host.clock_sync = true;
    g_apu_sync.time_base = 0;
    g_fake_host.master = 0;
    apu_port_write(0x2140, 0x11);
    const uint64_t step = APU_MASTER_HZ / 1000;  // 1 ms of master time
    g_fake_host.master = step;
    EXPECT_FALSE(apu_catch_up_settled());
    apu_catch_up();
    EXPECT_TRUE(apu_catch_up_settled());
    const uint64_t at = a->spc_clock;
    apu_catch_up();  // asked again: nothing runs
    EXPECT_EQ(a->spc_clock, at);
    EXPECT_TRUE(apu_catch_up_settled());

    struct Move {
        const char* what;
        void (*apply)(Apu* a, uint64_t step);
        bool runs;  // the next catch-up moves the clock
    };
    const Move moves[] = {
        {"the CPU clock moves on", [](Apu*, uint64_t s) { g_fake_host.master += s; }, true},
        {"a port write is queued ahead",
         [](Apu*, uint64_t s) {
             g_fake_host.master += s / 4;
             apu_port_write(0x2141, 0x22);
             g_fake_host.master -= s / 4;
         },
         true},
        {"the APU ran on its own", [](Apu* x, uint64_t) { apu_run_clocks(x, 3); }, false},
        {"the time base moves", [](Apu*, uint64_t s) { g_apu_sync.time_base = s; }, false},
        {"the queue is reloaded as it was", [](Apu* x, uint64_t) {
             std::vector<uint8_t> blk(sizeof(ApuPortQueueState));
             apu_port_queue_save(x, blk.data());
             apu_port_queue_load(x, blk.data());
         },
         false},
    };
    for (const Move& m : moves) {
        m.apply(a, step);
        EXPECT_FALSE(apu_catch_up_settled()) << m.what;
        const uint64_t before = a->spc_clock;
        apu_catch_up();
        if (m.runs) EXPECT_GT(a->spc_clock, before) << m.what;
        else EXPECT_EQ(a->spc_clock, before) << m.what;
        EXPECT_TRUE(apu_catch_up_settled()) << m.what;
        const uint64_t settled = a->spc_clock;
        apu_catch_up();
        EXPECT_EQ(a->spc_clock, settled) << m.what;
    }
    EXPECT_EQ(a->in_ports[1], 0x22);
    // Off the guest clock nothing is settled.
    g_fake_host.clock_sync = false;
    EXPECT_FALSE(apu_catch_up_settled());
    g_apu_sync.time_base = 0;
}

TEST(ApuQueue, QueueBlockByteForByte) {
    SpinApu t;
    Apu* a = t.apu;
    a->spc_clock = 0x0102030405060708ull;
    ASSERT_TRUE(apu_queue_port_event(a, 6, 0x9C, 0x0102030405060708ull + 5));
    std::vector<uint8_t> blk(sizeof(ApuPortQueueState), 0xCC);
    apu_port_queue_save(a, blk.data());
    ASSERT_EQ(blk.size(), 16440u);
    uint64_t due;
    memcpy(&due, blk.data(), 8);
    EXPECT_EQ(due, 0x0102030405060708ull + 5);
    EXPECT_EQ(blk[8], 2);  // port AND 3
    EXPECT_EQ(blk[9], 0x9C);
    for (int i = 10; i < 16; i++) EXPECT_EQ(blk[i], 0) << i;
    uint32_t r, w;
    memcpy(&r, &blk[16384], 4);
    memcpy(&w, &blk[16388], 4);
    EXPECT_EQ(r, 0u);
    EXPECT_EQ(w, 1u);
    uint64_t clock;
    memcpy(&clock, &blk[16392], 8);
    EXPECT_EQ(clock, 0x0102030405060708ull);
    EXPECT_EQ(blk[16432], 1);
    for (int i = 16433; i < 16440; i++) EXPECT_EQ(blk[i], 0) << i;

    SpinApu u;
    apu_port_queue_load(u.apu, blk.data());
    EXPECT_EQ(apu_port_queue_count(u.apu), 1u);
    EXPECT_EQ(u.apu->spc_clock, a->spc_clock);
    EXPECT_EQ(u.apu->guest_base, a->guest_base);
    EXPECT_EQ(u.apu->last_event, a->last_event);
    // A damaged block never claims more events than the queue holds.
    uint32_t bad = 5000;
    memcpy(&blk[16388], &bad, 4);
    apu_port_queue_load(u.apu, blk.data());
    EXPECT_EQ(apu_port_queue_count(u.apu), 1024u);
    apu_port_queue_save(u.apu, nullptr);  // null arguments do nothing
    apu_port_queue_load(nullptr, blk.data());
}

TEST(ApuTouch, StalledConsumerCreditsRealTime) {
    SpinApu t;
    g_apu_sync.last_touch_ms = 0;
    g_apu_sync.ring_seen = 0;
    g_apu_sync.ring_last_read = 0;
    g_fake_host.touch_counter = 0;
    g_apu_sync.touch_last_counter = 0;
    apu_touch();  // first touch: no previous time, no credit
    EXPECT_EQ(g_fake_host.owed, 0.0);
    g_apu_sync.last_touch_ms -= 10;  // pretend 10 ms went by
    apu_touch();
    EXPECT_GE(g_fake_host.owed, 10 * 1024.0);
    EXPECT_LE(g_fake_host.owed, 11 * 1024.0);
    g_apu_sync.last_touch_ms -= 1000;  // a long stall is capped at 32 ms
    g_fake_host.owed = 0;
    apu_touch();
    EXPECT_EQ(g_fake_host.owed, 32 * 1024.0);
    // A consumer taking frames paces the APU: no credit.
    t.apu->dsp->st.ring_write = 10;
    t.apu->dsp->st.ring_read = 5;
    g_apu_sync.last_touch_ms -= 20;
    g_fake_host.owed = 0;
    apu_touch();
    EXPECT_EQ(g_fake_host.owed, 0.0);
    // ... and for 250 ms after it last took any.
    g_apu_sync.last_touch_ms -= 20;
    apu_touch();
    EXPECT_EQ(g_fake_host.owed, 0.0);
    // Run-ahead's hidden frames never earn credit.
    g_apu_sync.ring_change_ms -= 1000;
    g_fake_host.runahead = 1;
    g_apu_sync.last_touch_ms -= 20;
    apu_touch();
    EXPECT_EQ(g_fake_host.owed, 0.0);
}

TEST(ApuHooks, ReadAndWriteHookLists) {
    static int order[8];
    static int n = 0;
    struct H {
        static int a(uint16_t, uint8_t* v) { order[n++] = 1; *v = 0x11; return 0; }
        static int b(uint16_t, uint8_t* v) { order[n++] = 2; *v = static_cast<uint8_t>(*v + 1); return 1; }
        static int c(uint16_t, uint8_t*) { order[n++] = 3; return 0; }
        static int w1(uint16_t, uint8_t) { order[n++] = 4; return 1; }
        static int w2(uint16_t, uint8_t) { order[n++] = 5; return 0; }
    };
    EXPECT_FALSE(apu_add_port_read_hook(nullptr));
    EXPECT_TRUE(apu_add_port_read_hook(H::a));
    EXPECT_TRUE(apu_add_port_read_hook(H::a));  // no second entry
    EXPECT_TRUE(apu_add_port_read_hook(H::b));
    EXPECT_TRUE(apu_add_port_read_hook(H::c));
    EXPECT_EQ(apu_port_read_filter(0x2140, 0x00), 0x12);  // a then b, which ends the chain
    EXPECT_EQ(n, 2);
    apu_remove_port_read_hook(H::b);
    n = 0;
    EXPECT_EQ(apu_port_read_filter(0x2140, 0x00), 0x11);
    EXPECT_EQ(n, 2);  // a, c
    EXPECT_EQ(order[1], 3);
    apu_remove_port_read_hook(H::a);
    apu_remove_port_read_hook(H::c);
    apu_remove_port_read_hook(H::c);  // not in the list: ignored
    EXPECT_EQ(apu_port_read_filter(0x2140, 0x33), 0x33);

    // Every write hook runs; one taking the write keeps it from the APU.
    SpinApu t;
    n = 0;
    EXPECT_TRUE(apu_add_port_write_hook(H::w1));
    EXPECT_TRUE(apu_add_port_write_hook(H::w2));
    apu_port_write(0x2140, 0x99);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(t.apu->in_ports[0], 0);
    apu_remove_port_write_hook(H::w1);
    apu_remove_port_write_hook(H::w2);
    apu_port_write(0x2140, 0x99);
    EXPECT_EQ(t.apu->in_ports[0], 0x99);
}
