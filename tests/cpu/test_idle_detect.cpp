// The bridge's idle detectors on guest loops poked into the flat fake bus:
// a repeated register state ends the scheduler run on its third sighting,
// polls whose inputs never move end yield runs, the joypad wait resumes at
// its branch target, a nested run suspends and resumes with fresh
// detectors, and the D9 wait leaves when the timer IRQ rises.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cpu/bridge.h"
#include "cpu/idle_detect.h"
#include "tests/cpu/test_bridge_fakes.h"

namespace {

constexpr uint32_t LOOP = 0xC09000;

std::vector<ResumeLogEntry> log_since(uint64_t base) {
    std::vector<ResumeLogEntry> out;
    for (uint64_t i = base; i < resume_log_count(); ++i) {
        ResumeLogEntry e;
        if (resume_log_get(i, &e)) out.push_back(e);
    }
    return out;
}

// A scheduler run with the clock stopping it at `budget` master cycles.
int32_t run_scheduler(uint32_t pc, uint64_t budget) {
    bridge_state()->yield_deadline = g_cpu.master + budget;
    const int32_t r = interp_run_scheduled(&g_cpu, pc);
    bridge_state()->yield_deadline = 0;
    return r;
}

// n - 1 NOPs and a BRA back: a loop of n steps touching only the clock.
void poke_spin(uint32_t at, int n) {
    for (int k = 0; k < n - 1; ++k) poke(at + uint32_t(k), {0xEA});
    const int back = -(n - 1) - 2;
    poke(at + uint32_t(n - 1), {0x80, uint8_t(int8_t(back))});
}

TEST(IdleDetect, QuiescenceNeedsAThirdSightingWithinTheRing) {
    struct Case {
        int loop_steps;
        uint8_t reason;  // of the run's last resume entry
    };
    // The ring holds 64 steps: a 64-step loop is seen again, a 65-step
    // loop has overwritten its own state by the time it comes round.
    static const Case k_cases[] = {{1, RESUME_QUIESCENT}, {7, RESUME_QUIESCENT}, {64, RESUME_QUIESCENT},
                                   {65, RESUME_DEADLINE}};
    // The same loops in the fast-forwards' bank (the whole detector runs)
    // and in bank $00 (the loop keeps the first stage inline): the ring
    // must answer at the same step, although it sees the steps only once
    // the loop has closed twice.
    for (const uint32_t at : {LOOP, LOOP & 0xFFFF}) {
        for (const Case& c : k_cases) {
            bridge_fakes_reset(true);
            g_cpu.i = 1;
            poke_spin(at, c.loop_steps);
            const uint64_t base = resume_log_count();
            const uint64_t cycles0 = g_cpu.cycles;
            EXPECT_EQ(run_scheduler(at, 200000), 1);
            const std::vector<ResumeLogEntry> log = log_since(base);
            ASSERT_FALSE(log.empty());
            EXPECT_EQ(log.back().reason, c.reason) << c.loop_steps << " steps at " << at;
            if (c.reason != RESUME_QUIESCENT) continue;
            // Step 0 counts as empty, so steps 1, 1 + n and 1 + 2n are the
            // sightings: the run ends before step 1 + 2n executes.
            const uint32_t n = uint32_t(c.loop_steps);
            EXPECT_EQ(log.back().to_pc, n == 1 ? at : at + 1);
            EXPECT_EQ(interp_take_quiescent(), 1u);
            const uint64_t pass = 2 * uint64_t(n - 1) + 3;
            EXPECT_EQ(g_cpu.cycles - cycles0, 2 * pass + (n == 1 ? 3 : 2)) << n << " steps at " << at;
        }
    }
}

// Loops entered after a store: the store ends the quiet stretch, so the
// next step, the loop head reached by falling in, is both the stretch's
// first step and the state's first sighting, seen before any closing.
// The run ends before the head's third sighting executes, in both banks;
// a first stage that kept only the steps after a closing would let the
// loop run one pass more.
TEST(IdleDetect, QuiescenceCountsTheStretchsFirstStep) {
    for (const uint32_t at : {LOOP, LOOP & 0xFFFF}) {
        for (const int n : {1, 3, 63}) {
            bridge_fakes_reset(true);
            g_cpu.i = 1;
            g_cpu.m = 1;  // 8-bit accumulator: STA dp is 3 cycles
            poke(at, {0x85, 0x10});  // STA $10
            poke_spin(at + 2, n);
            const uint64_t base = resume_log_count();
            const uint64_t writes = bridge_bus()->bus_write_count;
            const uint64_t cycles0 = g_cpu.cycles;
            EXPECT_EQ(run_scheduler(at, 200000), 1);
            EXPECT_EQ(bridge_bus()->bus_write_count, writes + 1);
            const std::vector<ResumeLogEntry> log = log_since(base);
            ASSERT_FALSE(log.empty());
            EXPECT_EQ(log.back().reason, RESUME_QUIESCENT) << n << " steps at " << at;
            EXPECT_EQ(log.back().to_pc, at + 2) << n << " steps at " << at;
            EXPECT_EQ(interp_take_quiescent(), 1u);
            // The store, then two whole passes of the loop.
            const uint64_t pass = n == 1 ? 3 : 2 * uint64_t(n - 1) + 3;
            EXPECT_EQ(g_cpu.cycles - cycles0, 3 + 2 * pass) << n << " steps at " << at;
        }
    }
}

// A loop whose state changes for a while before it settles: DEX / BNE runs
// X down from 3, then the BRA spin repeats. The first repeat of a state
// comes only after the countdown, at the spin's own PCs; the run must end
// where the ring seeing every step ends it, in both banks.
TEST(IdleDetect, QuiescenceAfterACountdownEndsAtTheSameStep) {
    for (const uint32_t at : {LOOP, LOOP & 0xFFFF}) {
        bridge_fakes_reset(true);
        g_cpu.i = 1;
        g_cpu.x = 1;  // 8-bit index
        g_cpu.X = 3;
        // at: DEX; BNE at; NOP; NOP; BRA at+3
        poke(at, {0xCA, 0xD0, 0xFD, 0xEA, 0xEA, 0x80, 0xFC});
        const uint64_t base = resume_log_count();
        const uint64_t cycles0 = g_cpu.cycles;
        EXPECT_EQ(run_scheduler(at, 200000), 1);
        const std::vector<ResumeLogEntry> log = log_since(base);
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back().reason, RESUME_QUIESCENT) << at;
        // Steps 1-6 count down (DEX, BNE taken twice, then DEX, BNE not
        // taken); the spin's states come at steps 7, 8, 9, then again at
        // 10, 11, 12 and a third time from 13: the run ends before step
        // 13, the NOP at at+3, executes.
        EXPECT_EQ(log.back().to_pc, at + 3) << at;
        EXPECT_EQ(interp_take_quiescent(), 1u);
        // DEX 2, BNE taken 3, not taken 2: 3 x 2 + 2 x 3 + 2 = 14 cycles,
        // then two passes of NOP, NOP, BRA (2 + 2 + 3).
        EXPECT_EQ(g_cpu.cycles - cycles0, 14u + 2 * 7u) << at;
    }
}

TEST(IdleDetect, PollOn4212IsNeitherQuiescentNorStable) {
    // LDA $4212 / BPL -5: the vertical-blank flag never rises here.
    bridge_fakes_reset(true);
    g_cpu.i = 1;
    poke(LOOP, {0xAD, 0x12, 0x42, 0x10, 0xFB});
    uint64_t base = resume_log_count();
    EXPECT_EQ(run_scheduler(LOOP, 100000), 1);
    std::vector<ResumeLogEntry> log = log_since(base);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().reason, RESUME_DEADLINE) << "every poll is a watched read";
    EXPECT_EQ(interp_take_quiescent(), 0u);

    // The same loop reading a ROM byte instead is a stable poll at once.
    bridge_fakes_reset(true);
    poke(LOOP, {0xAF, 0x00, 0x80, 0xC0, 0x10, 0xFA});  // LDA $C08000 / BPL -6
    g_bf->rom[0] = 0;
    poke(0xC08000, {0x00});
    base = resume_log_count();
    EXPECT_EQ(interp_run_until_flag(&g_cpu, LOOP, 0xC0A000, 0x0100, 1), 1);
    log = log_since(base);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].reason, RESUME_STABLE_POLL);
    EXPECT_EQ(log[0].kind, RESUME_KIND_SET);
    EXPECT_EQ(log[0].to_pc, LOOP);
}

TEST(IdleDetect, PollOn4212NeverEndsAYieldRun) {
    // The flag the yield run waits for is set after a while: until then
    // every pass reads $4212 again, which a stable poll must not ignore.
    bridge_fakes_reset(true);
    poke(LOOP, {0xAD, 0x12, 0x42, 0x10, 0xFB, 0xAD, 0x00, 0x01, 0xF0, 0xF6});
    g_bf->on_catch_up = [](uint64_t t) {
        if (t > 20000) g_ram[0x0100] = 1;
    };
    const uint64_t base = resume_log_count();
    EXPECT_EQ(interp_run_until_flag(&g_cpu, LOOP, LOOP, 0x0100, 1), 1);
    const std::vector<ResumeLogEntry> log = log_since(base);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].reason, RESUME_YIELD_FLAG) << "each poll raised the I/O read count";
    EXPECT_GT(g_cpu.master, 20000u);
    g_bf->on_catch_up = nullptr;
}

TEST(IdleDetect, JoypadWaitResumesAtTheBranchTarget) {
    // LDA $4218 / BNE +5 / LDA $4219 / BEQ back to the first LDA, no button.
    struct Case {
        const char* name;
        bool nested;  // a plain run under the scheduler handing off to a yield PC
    };
    static const Case k_cases[] = {{"yield-PC run", false}, {"nested hand-off", true}};
    for (const Case& c : k_cases) {
        bridge_fakes_reset(true);
        poke(LOOP, {0xAD, 0x18, 0x42, 0xD0, 0x05, 0xAD, 0x19, 0x42, 0xF0, 0xF6});
        const uint64_t base = resume_log_count();
        int32_t r;
        if (c.nested) {
            BridgeState* b = bridge_state();
            b->sched_depth = 1;
            b->run_depth = 1;
            b->nested_yield_pc = int32_t(0xC0A000);
            b->nested_flag_addr = 0x0100;
            b->nested_flag_want = 1;
            push_return(0xC09FFF, 2);
            r = interp_run_at(&g_cpu, LOOP, g_cpu.S, nullptr, nullptr, 0, 0, 0, 0);
        } else {
            r = interp_run_until_flag(&g_cpu, LOOP, 0xC0A000, 0x0100, 1);
        }
        EXPECT_EQ(r, 1) << c.name;
        const std::vector<ResumeLogEntry> log = log_since(base);
        ASSERT_EQ(log.size(), 1u) << c.name;
        EXPECT_EQ(log[0].reason, RESUME_JOYPAD_WAIT) << c.name;
        EXPECT_EQ(log[0].to_pc, LOOP) << c.name;
        if (c.nested) {
            EXPECT_EQ(log[0].kind, RESUME_KIND_UNWIND_ARM);
            EXPECT_EQ(bridge_state()->unwind_armed, 1);
            EXPECT_EQ(bridge_state()->unwind_depth, 1);
            EXPECT_EQ(bridge_state()->unwind_fired, 0);
        } else {
            EXPECT_EQ(log[0].kind, RESUME_KIND_SET);
        }
        // Both pad bytes were read once: the wait was seen on its first pass.
        EXPECT_EQ(bridge_bus()->io_read_count, 2u) << c.name;
    }
}

uint32_t s_resumed_cycles[2];
int s_calls;

// The first suspension is resumed (a later frame moved A); the second is
// answered as a run without a fiber.
uint32_t suspend_once(CpuRegs* r, uint32_t) {
    s_resumed_cycles[s_calls] = uint32_t(r->cycles);
    if (s_calls++ == 0) {
        r->A = 0x1234;
        return 0;
    }
    return 1;
}

TEST(IdleDetect, NestedRunSuspendsAndResumesWithFreshDetectors) {
    bridge_fakes_reset(true);
    g_cpu.i = 1;
    poke(LOOP, {0x80, 0xFE});  // BRA to itself
    BridgeState* b = bridge_state();
    b->sched_depth = 1;
    b->run_depth = 1;
    b->yield_deadline = ~0ull >> 1;
    s_calls = 0;
    g_bf->suspend = suspend_once;
    const uint64_t cycles0 = g_cpu.cycles;
    push_return(0xC09FFF, 2);
    EXPECT_EQ(interp_run_at(&g_cpu, LOOP, g_cpu.S, nullptr, nullptr, 0, 0, 0, 0), 1);
    EXPECT_EQ(g_bf->suspends, 2u);
    // Three BRAs to the first idle sighting; after the resume three more,
    // since the run starts its detectors afresh.
    EXPECT_EQ(s_resumed_cycles[0] - cycles0, 9u);
    EXPECT_EQ(s_resumed_cycles[1] - s_resumed_cycles[0], 9u);
    EXPECT_EQ(g_cpu.A, 0x1234) << "the resumed run took the moved registers";
    EXPECT_EQ(b->unwind_armed, 1);
    EXPECT_EQ(b->unwind_depth, 1);
    EXPECT_EQ(b->unwind_fired, 1);
    EXPECT_EQ(b->unwind_pc, LOOP);
    EXPECT_EQ(interp_take_quiescent(), 1u);
    g_bf->suspend = nullptr;
    b->yield_deadline = 0;
}

// The D9 wait: LDA $D9 / BEQ -4 at $C0:84B2 with the V-IRQ at line 216.
void prepare_d9() {
    bridge_fakes_reset(true);
    poke(0xC084B2, {0xA5, 0xD9, 0xF0, 0xFC, 0xEA, 0x80, 0xFE});
    g_cpu.i = 0;
    g_cpu.m = 1;
    g_cpu.D = 0;
    g_fake_snes.virq_enable = 1;
    g_fake_snes.vtime = 216;
    idle_detect_boot();
}

TEST(IdleDetect, D9WaitLeavesWhenTheIrqRises) {
    struct Case {
        uint64_t irq_after;  // master cycles after the run starts
        uint32_t exit_pc;
    };
    // Each pass is an 18-cycle LDA and an 18-cycle BEQ; the flag is looked
    // at after the LDA and at the top of every pass.
    static const Case k_cases[] = {
        {10, 0xC084B4}, {18, 0xC084B4}, {19, 0xC084B2}, {36, 0xC084B2}, {37, 0xC084B4}, {3600, 0xC084B2},
    };
    for (const Case& c : k_cases) {
        prepare_d9();
        const uint64_t start = g_cpu.master;
        g_bf->irq_at = start + c.irq_after;
        const uint64_t base = resume_log_count();
        EXPECT_EQ(interp_run_scheduled(&g_cpu, 0xC084B2), 1);
        const std::vector<ResumeLogEntry> log = log_since(base);
        ASSERT_EQ(log.size(), 1u) << c.irq_after;
        EXPECT_EQ(log[0].reason, RESUME_D9_IRQ) << c.irq_after;
        EXPECT_EQ(log[0].to_pc, c.exit_pc) << c.irq_after;
        EXPECT_EQ((g_cpu.master - start) % 18, 0u) << "whole instructions only";
        EXPECT_LT(g_cpu.master - start, c.irq_after + 36) << "left within a pass of the rise";
    }
}

TEST(IdleDetect, D9WaitRunsOnlyOnItsOwnBytesAndTimer) {
    struct Case {
        const char* name;
        void (*change)();
        bool fast;
    };
    static const Case k_cases[] = {
        {"as built", [] {}, true},
        {"VTIME 215", [] { g_fake_snes.vtime = 215; }, false},
        {"one byte off", [] { poke(0xC084B3, {0xDA}); }, false},  // LDA $DA: not the probed loop
        {"16-bit A", [] { g_cpu.m = 0; }, false},
        {"direct page moved", [] { g_cpu.D = 0x0100; }, false},
        {"program bank $80", [] { poke(0x8084B2, {0xA5, 0xD9, 0xF0, 0xFC}); }, false},
    };
    for (const Case& c : k_cases) {
        prepare_d9();
        c.change();
        const uint32_t entry = std::string(c.name) == "program bank $80" ? 0x8084B2 : 0xC084B2;
        g_bf->irq_at = g_cpu.master + 1000;
        const uint64_t base = resume_log_count();
        run_scheduler(entry, 1 << 20);
        const std::vector<ResumeLogEntry> log = log_since(base);
        ASSERT_FALSE(log.empty()) << c.name;
        // Interpreted, the loop sees the IRQ as any scheduler run does.
        EXPECT_EQ(log.back().reason, c.fast ? RESUME_D9_IRQ : RESUME_IRQ_PENDING) << c.name;
    }
}

TEST(IdleDetect, D9WaitFallsThroughWhenTheFlagIsSet) {
    prepare_d9();
    g_ram[0xD9] = 1;
    const uint64_t start = g_cpu.master;
    const uint64_t base = resume_log_count();
    EXPECT_EQ(run_scheduler(0xC084B2, 4000), 1);
    // LDA (18) and the untaken BEQ (12), then the interpreter runs on after
    // the BEQ: a NOP and a BRA to itself, which soon counts as idle.
    const std::vector<ResumeLogEntry> log = log_since(base);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].reason, RESUME_QUIESCENT);
    EXPECT_EQ(log[0].to_pc, 0xC084B7u);
    EXPECT_GE(g_cpu.master - start, 30u);
    EXPECT_EQ(g_cpu.A & 0xFF, 1);
}

TEST(IdleDetect, D9WaitStopsAtTheDeadline) {
    prepare_d9();
    const uint64_t start = g_cpu.master;
    const uint64_t base = resume_log_count();
    EXPECT_EQ(run_scheduler(0xC084B2, 1000), 1);
    const std::vector<ResumeLogEntry> log = log_since(base);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].reason, RESUME_D9_DEADLINE);
    EXPECT_GE(g_cpu.master - start, 1000u);
    EXPECT_LT(g_cpu.master - start, 1018u);
}

}  // namespace

namespace {

// Switch forms, each in a fresh process (the values are read once): the
// D9 fast-forward and the poll gate are on unless their variable begins
// with anything but '0'. The child exits 1 when the detector acted.
struct Form {
    const char* value;  // null: unset
    bool on;
};
const Form k_forms[] = {{nullptr, true}, {"", true}, {"0", true}, {"00", true}, {"1", false}, {"yes", false}};

std::string form_name(const char* var, const Form& f) {
    return std::string(var) + "=" + (f.value ? "\"" + std::string(f.value) + "\"" : "(unset)");
}

void set_form(const char* var, const Form& f) {
    if (f.value) setenv(var, f.value, 1);
    else unsetenv(var);
}

TEST(IdleDetectEnv, D9SwitchForms) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const Form& f : k_forms) {
        SCOPED_TRACE(form_name("ORVIK_NO_D9FF", f));
        EXPECT_EXIT(
            {
                set_form("ORVIK_NO_D9FF", f);
                prepare_d9();
                g_bf->irq_at = g_cpu.master + 1000;
                const uint64_t base = resume_log_count();
                interp_run_scheduled(&g_cpu, 0xC084B2);
                const std::vector<ResumeLogEntry> log = log_since(base);
                std::exit(!log.empty() && log.back().reason == RESUME_D9_IRQ ? 1 : 0);
            },
            testing::ExitedWithCode(f.on ? 1 : 0), "");
    }
}

TEST(IdleDetectEnv, PollGateSwitchForms) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const Form& f : k_forms) {
        SCOPED_TRACE(form_name("ORVIK_NO_POLLGATE", f));
        EXPECT_EXIT(
            {
                set_form("ORVIK_NO_POLLGATE", f);
                bridge_fakes_reset(true);
                // The joypad wait, then (gate off) a yield flag that some
                // catch-up sets, so the run always ends.
                poke(LOOP, {0xAD, 0x18, 0x42, 0xD0, 0x05, 0xAD, 0x19, 0x42, 0xF0, 0xF6});
                g_bf->on_catch_up = [](uint64_t t) {
                    if (t > 5000) g_ram[0x0100] = 1;
                };
                poke(LOOP + 10, {0x80, 0xF4});
                const uint64_t base = resume_log_count();
                interp_run_until_flag(&g_cpu, LOOP, LOOP + 8, 0x0100, 1);
                const std::vector<ResumeLogEntry> log = log_since(base);
                std::exit(!log.empty() && log.back().reason == RESUME_JOYPAD_WAIT ? 1 : 0);
            },
            testing::ExitedWithCode(f.on ? 1 : 0), "");
    }
}

}  // namespace
