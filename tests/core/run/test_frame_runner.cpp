// The frame runner against a scripted bridge: frame lengths and the NMI at
// the frame start, IRQ delivery and its mask, WAI, the iteration cap, the
// interrupt entry frame, direction cancelling, the multitap switch and the
// APU frame target.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/run/frame_runner.h"
#include "core/pads.h"
#include "test_frame_runner_fakes.h"

namespace {

using FrameRunner = FrameFixture;

int count(char kind, uint32_t pc) {
    int n = 0;
    for (const BridgeEvent& e : g_bridge.events) n += e.kind == kind && e.pc == pc;
    return n;
}

void enable_nmi(bool on) { cpu_io_write(0x4200, on ? 0x80 : 0x00); }

// V-IRQ at the start of `line` (VTIME), NMI off.
void irq_at_line(uint16_t line) {
    cpu_io_write(0x4209, uint8_t(line));
    cpu_io_write(0x420A, uint8_t(line >> 8));
    cpu_io_write(0x4200, 0x20);
}

TEST_F(FrameRunner, FirstFrameRunsFromLineZeroWithoutNmi) {
    enable_nmi(true);  // enabled, but the first frame never delivers it
    const uint64_t len = run_frame();
    EXPECT_EQ(len, 225u * 1364) << "line 0 to line 225";
    EXPECT_EQ(s->vline, 225);
    EXPECT_EQ(s->hpos, 0);
    EXPECT_EQ(count('v', NMI), 0);
    ASSERT_FALSE(g_bridge.events.empty());
    EXPECT_EQ(g_bridge.events[0].kind, 'm');
    EXPECT_EQ(g_bridge.events[0].pc, RESET) << "the main loop starts at the reset vector";
    EXPECT_EQ(frame_resume_pc(), RESET);
    EXPECT_EQ(frame_counter, 1u);
    EXPECT_EQ(frame_started, 1);
}

// The coverage capture's tick comes once per frame, after the frame's runs
// and after the frame counter moved.
TEST_F(FrameRunner, CoverageTicksOncePerFrameAfterTheCounterMoves) {
    const uint32_t before = frame_counter;
    run_frame();
    run_frame();
    std::vector<uint32_t> ticks;
    for (const BridgeEvent& e : g_bridge.events)
        if (e.kind == 't') ticks.push_back(e.pc);
    EXPECT_EQ(ticks, (std::vector<uint32_t>{before + 1, before + 2}));
    EXPECT_EQ(g_bridge.events.back().kind, 't');
}

TEST_F(FrameRunner, LaterFramesAreFullFieldsAndStartWithTheNmi) {
    run_frame();
    enable_nmi(true);
    // Field parity toggles at line 261 -> 0 inside each frame; line 240,
    // before the toggle, is four cycles short in an odd field.
    for (int f = 0; f < 4; ++f) {
        g_bridge.events.clear();
        const uint64_t start = g_cpu.master;
        const bool odd = snes_field_parity() != 0;  // line 240 of this field comes first
        const uint64_t len = run_frame();
        EXPECT_EQ(len, odd ? 357364u : 357368u) << "frame " << f;
        EXPECT_EQ(s->vline, 225) << f;
        EXPECT_EQ(s->hpos, 0) << f;
        ASSERT_GE(g_bridge.events.size(), 2u);
        EXPECT_EQ(g_bridge.events[0].kind, 'v') << "NMI before any main-loop code";
        EXPECT_EQ(g_bridge.events[0].pc, NMI);
        EXPECT_EQ(g_bridge.events[0].master, start);
        EXPECT_EQ(g_bridge.events[1].kind, 'm');
        EXPECT_EQ(count('v', NMI), 1);
    }
}

TEST_F(FrameRunner, NoNmiWhenDisabled) {
    run_frame();
    run_frame();
    EXPECT_EQ(count('v', NMI), 0);
}

TEST_F(FrameRunner, InterruptEntryPushesFourBytesSetsIAndClearsD) {
    struct Case {
        uint8_t e;
        uint16_t s_after;  // S seen by the handler
    };
    static const Case k_cases[] = {
        {0, 0x1FFB},  // native: PB, PCH, PCL, P
        {1, 0x01FB},  // emulation: still four, as the handler's RTI pulls four
    };
    for (const Case& c : k_cases) {
        g_bridge.events.clear();
        frame_set_resume_pc(0x12ABCD);
        g_cpu.e = c.e;
        g_cpu.S = c.e ? 0x01FF : 0x1FFF;
        g_cpu.i = 0;
        g_cpu.d = 1;
        g_cpu.c = 1;
        deliver_interrupt(IRQ, g_cpu.master + 1000);
        ASSERT_EQ(g_bridge.events.size(), 1u);
        const BridgeEvent& ev = g_bridge.events[0];
        EXPECT_EQ(ev.pc, IRQ);
        EXPECT_EQ(ev.s, c.s_after) << "e=" << int(c.e);
        EXPECT_EQ(ev.i, 1) << "handlers start with interrupts masked";
        EXPECT_EQ(ev.d, 0) << "handlers never start in decimal mode";
        // Lowest address first: P, PCL, PCH, PB.
        const uint8_t p = uint8_t(0x08 | 0x01 | (g_cpu.m ? 0x20 : 0) | (g_cpu.x ? 0x10 : 0));
        EXPECT_EQ(ev.stack[0] & 0x0F, p & 0x0F) << "P as it was: D and C set, I clear";
        EXPECT_EQ(ev.stack[1], 0xCD);
        EXPECT_EQ(ev.stack[2], 0xAB);
        EXPECT_EQ(ev.stack[3], 0x12);
        // The handler's RTI put the interrupted flags back.
        EXPECT_EQ(g_cpu.S, c.e ? 0x01FF : 0x1FFF);
        EXPECT_EQ(g_cpu.d, 1);
        EXPECT_EQ(g_cpu.i, 0);
        EXPECT_EQ(interrupt_depth, 0);
    }
}

TEST_F(FrameRunner, IrqDeliveredOnlyWithIClear) {
    struct Case {
        uint8_t i;
        int deliveries;
    };
    static const Case k_cases[] = {{0, 1}, {1, 0}};
    run_frame();
    irq_at_line(100);
    for (const Case& c : k_cases) {
        // The handler acknowledges the timer (TIMEUP read) before its RTI.
        g_bridge.vector = [](CpuRegs* r, uint32_t pc) {
            if (pc == IRQ) (void)cpu_io_read(0x4211);
            fake_vector_rti(r, pc);
        };
        g_bridge.events.clear();
        g_cpu.i = c.i;
        const uint64_t start = g_cpu.master;
        const uint64_t len = run_frame();
        EXPECT_EQ(count('v', IRQ), c.deliveries) << "I=" << int(c.i);
        EXPECT_GE(len, 357364u);
        if (c.deliveries) {
            const BridgeEvent* ev = nullptr;
            for (const BridgeEvent& e : g_bridge.events) if (e.kind == 'v') ev = &e;
            ASSERT_NE(ev, nullptr);
            // Line 100 of the next field, counted from line 225.
            const uint64_t at = start + (262 - 225 + 100) * 1364ull;
            EXPECT_GE(ev->master, at);
            EXPECT_LT(ev->master, at + 64) << "delivered as soon as the scheduler run stops";
        }
    }
}

TEST_F(FrameRunner, WaiWithIrqsMaskedWakesWithoutDelivery) {
    run_frame();
    irq_at_line(100);
    g_cpu.i = 1;
    int calls = 0;
    uint64_t second_at = 0;
    g_bridge.main_loop = [&](CpuRegs* r, uint32_t pc) -> int32_t {
        if (++calls == 1) {
            g_bridge.st.wai_flag = 1;  // stopped on WAI at once
            g_bridge.st.last_resume_pc = pc + 1;
            return 1;
        }
        second_at = r->master;
        (void)cpu_io_read(0x4211);  // the woken loop reads TIMEUP
        return fake_run_to_deadline(r, pc);
    };
    g_bridge.events.clear();
    const uint64_t start = g_cpu.master;
    run_frame();
    EXPECT_EQ(calls, 2) << "the IRQ ends the wait once";
    EXPECT_EQ(count('v', IRQ), 0) << "masked: woken, not delivered";
    const uint64_t at = start + (262 - 225 + 100) * 1364ull;
    EXPECT_GE(second_at, at);
    // Idle steps end one cycle past the IRQ point, where it fires (the
    // frame's line 240 may be four cycles short).
    EXPECT_LE(second_at, at + 1) << "woken at the IRQ's dot";
    EXPECT_GE(second_at + 4, at + 1);
    EXPECT_EQ(frame_resume_pc(), RESET + 1u);
    EXPECT_EQ(frame_wai(), 0);
}

// The main loop stops on WAI with the beam on a timer IRQ point, or a
// cycle before it; the idle steps must wake it where the IRQ fires.
TEST_F(FrameRunner, WaiOnTheIrqPointWakesAtTheIrqsDot) {
    struct Case {
        const char* name;
        bool hirq;
        int before;  // cycles short of the point
    };
    static const Case k_cases[] = {
        {"V-IRQ, on the point", false, 0}, {"V-IRQ, a cycle before", false, 1},
        {"H-IRQ, on the point", true, 0},  {"H-IRQ, a cycle before", true, 1},
        {"H-IRQ, two cycles before", true, 2},
    };
    constexpr uint16_t LINE = 100, HTIME = 200;
    for (const Case& c : k_cases) {
        run_frame();
        if (c.hirq) {
            cpu_io_write(0x4207, uint8_t(HTIME));
            cpu_io_write(0x4208, 0);
            cpu_io_write(0x4200, 0x10);
        } else {
            irq_at_line(LINE);
        }
        g_cpu.i = 1;
        static uint64_t s_point, s_woken;
        static int s_calls, s_before;
        static bool s_hirq;
        s_calls = 0;
        s_before = c.before;
        s_hirq = c.hirq;
        s_woken = 0;
        g_bridge.main_loop = [](CpuRegs* r, uint32_t pc) -> int32_t {
            if (++s_calls == 1) {
                // Walk the beam to the point (line LINE, dot 0 or HTIME * 4).
                const uint64_t to = snes_cycles_to_line(g_snes, LINE) + (s_hirq ? HTIME * 4u : 0u);
                s_point = r->master + to;
                r->master = s_point - uint64_t(s_before);
                // A catch-up stops where a timer IRQ fires; the H-IRQ fires
                // on every line on the way and is acknowledged each time.
                while (g_snes->time < r->master) {
                    snes_catch_up(g_snes, r->master);
                    (void)cpu_io_read(0x4211);
                }
                g_bridge.st.wai_flag = 1;
                g_bridge.st.last_resume_pc = pc + 1;
                return 1;
            }
            if (!s_woken) s_woken = r->master;
            (void)cpu_io_read(0x4211);
            return fake_run_to_deadline(r, pc);
        };
        run_frame();
        EXPECT_EQ(s_woken, s_point + 1) << c.name;
        cpu_io_write(0x4200, 0);
        (void)cpu_io_read(0x4211);
        g_bridge.main_loop = fake_run_to_deadline;
    }
}

TEST_F(FrameRunner, WaiWithIrqsEnabledDeliversThenResumes) {
    run_frame();
    irq_at_line(100);
    g_cpu.i = 0;
    int calls = 0;
    g_bridge.main_loop = [&](CpuRegs* r, uint32_t pc) -> int32_t {
        if (++calls == 1) {
            g_bridge.st.wai_flag = 1;
            return 1;
        }
        return fake_run_to_deadline(r, pc);
    };
    g_bridge.vector = [](CpuRegs* r, uint32_t pc) {
        (void)cpu_io_read(0x4211);
        fake_vector_rti(r, pc);
    };
    g_bridge.events.clear();
    run_frame();
    EXPECT_EQ(count('v', IRQ), 1);
    EXPECT_EQ(calls, 2);
    ASSERT_GE(g_bridge.events.size(), 3u);
    EXPECT_EQ(g_bridge.events[1].kind, 'v') << "the IRQ runs before the woken loop";
    EXPECT_EQ(g_bridge.events[2].kind, 'm');
}

TEST_F(FrameRunner, IterationCapForcesTheDeadline) {
    run_frame();
    // An IRQ that stays pending (nothing acknowledges it) with I clear and
    // a handler that takes no time: every iteration delivers it again.
    cpu_io_write(0x4200, 0x00);
    s->irq_flag = 1;
    g_cpu.i = 0;
    g_bridge.vector = [](CpuRegs* r, uint32_t) { fake_rti(r); };
    g_bridge.events.clear();
    const uint64_t start = g_cpu.master;
    const uint64_t len = run_frame();
    EXPECT_EQ(count('v', IRQ), 1024);
    EXPECT_EQ(count('m', RESET), 0) << "the loop never runs while a deliverable IRQ is pending";
    EXPECT_TRUE(len == 357368u || len == 357364u) << len;
    EXPECT_EQ(s->time, start + len) << "the beam reaches the deadline too";
    EXPECT_EQ(s->vline, 225);
}

TEST_F(FrameRunner, IdleMainLoopSkipsToTheDeadline) {
    run_frame();
    // A loop that returns at once without time passing: the runner idles a
    // line at a time; it must neither spin nor overshoot.
    g_bridge.main_loop = [](CpuRegs*, uint32_t) -> int32_t { return 1; };
    const uint64_t start = g_cpu.master;
    const uint64_t len = run_frame();
    EXPECT_TRUE(len == 357368u || len == 357364u) << len;
    EXPECT_EQ(s->time, start + len);
    EXPECT_EQ(s->vline, 225);
    EXPECT_EQ(s->hpos, 0);
}

struct PadCase {
    uint32_t word;
    uint16_t pad1, pad2;
};
constexpr uint32_t B = 1, UP = 1 << 4, DOWN = 1 << 5, LEFT = 1 << 6, RIGHT = 1 << 7, A = 1 << 8;
static const PadCase k_pads[] = {
    {UP | DOWN | LEFT, LEFT, 0},             // Up and Down cancel, Left stays
    {LEFT | RIGHT | A, A, 0},                // Left and Right cancel
    {UP | DOWN | LEFT | RIGHT, 0, 0},        // both pairs cancel
    {UP | LEFT, UP | LEFT, 0},               // a diagonal is not opposite
    {DOWN | B, DOWN | B, 0},                 // one direction alone stays
    {(UP | DOWN | B) << 12 | UP, UP, B},     // pad 2 is cancelled on its own
    {(LEFT | RIGHT) << 12 | LEFT | RIGHT, 0, 0},
    {0xFF000000u | A, A, 0},                 // bits above pad 2 are dropped
};

TEST_F(FrameRunner, OppositeDirectionsCancel) {
    for (const PadCase& c : k_pads) {
        frame_entry(c.word);
        EXPECT_EQ(s->pad[0], c.pad1) << std::hex << c.word;
        EXPECT_EQ(s->pad[1], c.pad2) << std::hex << c.word;
        EXPECT_EQ(snes_get_pad(0), c.pad1);
        EXPECT_EQ(snes_get_pad(1), c.pad2);
    }
}

TEST_F(FrameRunner, AbandonedCountAndFailureFlagStayClearOnNormalFrames) {
    for (int f = 0; f < 3; ++f) run_frame();
    EXPECT_EQ(g_fail, 0);
    EXPECT_EQ(frame_abandoned_count(), 0u);
    EXPECT_EQ(frame_counter, 3u);
}

TEST_F(FrameRunner, PortResetRestartsFromTheResetVector) {
    run_frame();
    g_bridge.main_loop = [](CpuRegs* r, uint32_t pc) -> int32_t {
        const int32_t res = fake_run_to_deadline(r, pc);
        g_bridge.st.last_resume_pc = 0x00C123;  // where the loop stopped
        return res;
    };
    run_frame();
    EXPECT_EQ(frame_resume_pc(), 0x00C123u);
    frame_set_wai(1);
    port_reset();
    EXPECT_EQ(frame_resume_pc(), 0u);
    EXPECT_EQ(frame_wai(), 0);
    g_bridge.events.clear();
    g_bridge.st.last_resume_pc = 0;
    g_bridge.main_loop = fake_run_to_deadline;
    run_frame();
    ASSERT_FALSE(g_bridge.events.empty());
    EXPECT_EQ(g_bridge.events[0].pc, RESET);
}

TEST_F(FrameRunner, ReplayPassDrawsLinesInOrderWithTheCallback) {
    static std::vector<std::string>* log;
    log = &g_bridge.replay;
    static int user_value;
    render_frame_lines([](Ppu*, int line, void* user) {
        if (user == &user_value) log->push_back("cb" + std::to_string(line));
    }, &user_value);
    const std::vector<std::string>& r = g_bridge.replay;
    ASSERT_EQ(r.size(), 3u + 224 * 3);
    EXPECT_EQ(r[0], "begin");
    EXPECT_EQ(r[1], "line0") << "the frame start draws nothing";
    for (int line = 1; line <= 224; ++line) {
        const size_t at = 2 + size_t(line - 1) * 3;
        EXPECT_EQ(r[at], "to" + std::to_string(line - 1)) << "registers as they stood when line " << line << " began";
        EXPECT_EQ(r[at + 1], "line" + std::to_string(line));
        EXPECT_EQ(r[at + 2], "cb" + std::to_string(line)) << "after the line is drawn";
    }
    EXPECT_EQ(r.back(), "end");

    g_bridge.replay.clear();
    port_render_frame();  // no callback installed: the same pass without it
    EXPECT_EQ(g_bridge.replay.size(), 3u + 224 * 2);
}

TEST_F(FrameRunner, FrameStartArmsTheLogAndReloadsOamAfterTheFirstFrame) {
    run_frame();
    EXPECT_EQ(std::count(g_bridge.replay.begin(), g_bridge.replay.end(), "reload"), 0) << "first frame";
    EXPECT_EQ(std::count(g_bridge.replay.begin(), g_bridge.replay.end(), "arm"), 1);
    g_bridge.replay.clear();
    run_frame();
    ASSERT_EQ(g_bridge.replay.size(), 2u);
    EXPECT_EQ(g_bridge.replay[0], "reload");
    EXPECT_EQ(g_bridge.replay[1], "arm");
}

struct MultitapCase {
    const char* value;
    const char* expect;  // start of the line on standard error
};
static const MultitapCase k_multitap[] = {
    {"both", "orvik: multitap port1=1 port2=1 \\(8 seats\\)"},
    {"8", "orvik: multitap port1=1 port2=1 \\(8 seats\\)"},
    {"port2", "orvik: multitap port1=0 port2=1 \\(5 seats\\)"},
    {"1", "orvik: multitap port1=1 port2=0 \\(5 seats\\)"},
    {"off", "orvik: multitap port1=0 port2=0 \\(2 seats\\)"},
    {"3", "SNES_MULTITAP=3 not understood \\(expected port1, port2, both, or off\\)"},
};

TEST_F(FrameRunner, MultitapSwitchIsReadOncePerProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process per row
    for (const MultitapCase& c : k_multitap) {
        EXPECT_EXIT(
            {
                setenv("SNES_MULTITAP", c.value, 1);
                frame_entry(0);
                const bool ignored = std::string(c.value) == "3";
                // A value not understood changes nothing.
                if (ignored && (snes_multitap_enabled(0) || snes_multitap_enabled(1))) std::exit(3);
                frame_entry(0);  // not read again: no second line
                std::exit(0);
            },
            ::testing::ExitedWithCode(0), c.expect);
    }
}

TEST_F(FrameRunner, WorkRamTraceWritesEveryByteOnceThenOnlyChanges) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // the switch is read once per process
    // The same name in the child, which re-runs this test from the start.
    const std::string path = std::string(::testing::TempDir()) + "zep_test_wram_trace.jsonl";
    std::remove(path.c_str());
    EXPECT_EXIT(
        {
            setenv("ORVIK_WRAM_TRACE_FILE", path.c_str(), 1);
            g_ram[0x0010] = 0x33;  // already set in the first frame
            frame_entry(0);
            g_ram[0x0010] = 0x05;
            g_ram[0x1FFF] = 0x07;
            g_ram[0x2000] = 0x09;  // outside the traced 8 KiB
            frame_entry(0);
            frame_entry(0);  // nothing changed
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    std::ifstream f(path);
    std::vector<std::string> lines;
    for (std::string l; std::getline(f, l);) lines.push_back(l);
    std::remove(path.c_str());
    ASSERT_EQ(lines.size(), 8192u + 2);
    EXPECT_EQ(lines[0], R"({"f":1,"adr":"0x00000","old":"0x00","val":"0x00"})");
    EXPECT_EQ(lines[0x10], R"({"f":1,"adr":"0x00010","old":"0x00","val":"0x33"})") << "old is 0x00 on the first frame";
    EXPECT_EQ(lines[8191], R"({"f":1,"adr":"0x01fff","old":"0x00","val":"0x00"})");
    EXPECT_EQ(lines[8192], R"({"f":2,"adr":"0x00010","old":"0x33","val":"0x05"})");
    EXPECT_EQ(lines[8193], R"({"f":2,"adr":"0x01fff","old":"0x00","val":"0x07"})");
}

struct TargetCase {
    uint64_t master, base, hz, expect;
};
static const TargetCase k_targets[] = {
    {21477272, 0, 1025280, 1025280},             // one second of master time
    {21477272 + 500, 500, 1025280, 1025280},     // measured from the base
    {100, 500, 1025280, 0},                      // before the base: 0, not a huge value
    {500, 500, 1025280, 0},
    {1ull << 62, 0, 1025280, uint64_t((unsigned __int128)(1ull << 62) * 1025280 / 21477272)},  // no 64-bit overflow
    {(1ull << 40) + 7, 7, 2048000, uint64_t((unsigned __int128)(1ull << 40) * 2048000 / 21477272)},
    // A base before master time 0 (the APU's clock 0 precedes the CPU's
    // first fetch at master 0): 286 master cycles are 13.65 clocks.
    {100, 0 - uint64_t(186), 1025280, 13},
    {0, 0 - uint64_t(186), 1025280, 8},
};

TEST(FrameApuTarget, ElapsedTimeInSpcClocks) {
    for (const TargetCase& c : k_targets) EXPECT_EQ(frame_apu_target(c.master, c.base, c.hz), c.expect) << c.master;
}

}  // namespace
