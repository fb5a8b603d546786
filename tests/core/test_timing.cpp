// Scan-line timing engine and beam queries.
#include <random>

#include "fakes/fixture.h"

using Timing = CoreFixture;

static uint32_t advance_all(Snes* s, uint64_t n) {
    uint64_t left = n;
    uint32_t calls = 0;
    while (left) {
        uint32_t chunk = left > 100000 ? 100000 : uint32_t(left);
        left -= snes_advance(s, chunk);
        ++calls;
    }
    return calls;
}

TEST_F(Timing, FrameLengthDependsOnFieldParityAndInterlace) {
    struct Case { uint8_t parity; uint8_t interlace; uint32_t frame; };
    const Case cases[] = {
        {0, 0, 357368},  // even field: every line 1364
        {1, 0, 357364},  // odd field without interlace: line 240 is 1360
        {1, 1, 357368},  // interlace keeps line 240 long
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        s->ppu->regs.setini = c.interlace;
        snes_set_field_parity(c.parity);
        advance_all(s, c.frame - 1);
        EXPECT_EQ(s->vline, 261) << int(c.parity);
        advance_all(s, 1);
        EXPECT_EQ(s->vline, 0);
        EXPECT_EQ(s->hpos, 0);
        EXPECT_EQ(snes_field_parity(), c.parity ^ 1) << "parity toggles at the wrap";
    }
}

TEST_F(Timing, VblankStartSetsNmiFlagAndClosesTheLog) {
    advance_all(s, uint64_t(225) * 1364 - 1);
    EXPECT_EQ(s->nmi_flag, 0);
    EXPECT_EQ(s->vblank, 0);
    advance_all(s, 1);
    EXPECT_EQ(s->vline, 225);
    EXPECT_EQ(s->nmi_flag, 1);
    EXPECT_EQ(s->vblank, 1);
    EXPECT_EQ(g_fake.replay_finish, 1);
    advance_all(s, uint64_t(37) * 1364);  // to line 0 of the next frame
    EXPECT_EQ(s->vline, 0);
    EXPECT_EQ(s->nmi_flag, 0);
}

TEST_F(Timing, HirqFiresOneDotAfterTheHtimePoint) {
    struct Case { uint16_t htime; uint32_t consumed; };
    // hpos counts four cycles to one unit of htime and the IRQ comes one cycle after the point:
    // 100 * 4 + 1 = 401.
    const Case cases[] = {
        {0, 1},       // dot 0: fires at dot 1
        {100, 401},   // the documented example: hpos 401
        {255, 1021},  // before the HDMA split at 1024
        {256, 1025},  // the point lies in the chunk after the HDMA split
        {340, 1361},  // last point that exists on a line
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        s->htime = c.htime;
        s->hirq_enable = 1;
        uint32_t got = 0;
        // The chunk may be split at dot 1024; keep asking for the rest of the line.
        while (!s->irq_flag && got < 1364) got += snes_advance(s, 1364 - got);
        EXPECT_EQ(got, c.consumed) << c.htime;
        EXPECT_EQ(s->hpos, c.consumed) << c.htime;
        EXPECT_EQ(s->irq_count, 1u);
    }
}

TEST_F(Timing, HtimeAbove340NeverFires) {
    // 341 * 4 = 1364, one past the last position of a line, so the beam never meets the point.
    s->htime = 341;
    s->hirq_enable = 1;
    advance_all(s, 357368 * 2);
    EXPECT_EQ(s->irq_count, 0u);
    EXPECT_EQ(s->irq_idle_frames, 2u) << "frames ended with an IRQ enabled and none fired";
}

TEST_F(Timing, VirqFiresAtDotOneEveryFrame) {
    s->vtime = 100;
    s->virq_enable = 1;
    uint32_t fired = 0;
    for (int frame = 0; frame < 3; ++frame) {
        uint64_t left = 357368;
        while (left) {
            uint32_t chunk = left > 5000 ? 5000 : uint32_t(left);  // chunks straddle line starts
            uint32_t moved = snes_advance(s, chunk);
            left -= moved;
            // The advance stops at the IRQ, so the beam can be read here at the moment it fired.
            if (s->irq_flag) {
                EXPECT_EQ(s->vline, 100);
                EXPECT_EQ(s->hpos, 1);
                s->irq_flag = 0;
                ++fired;
            }
        }
    }
    EXPECT_EQ(fired, 3u);
}

TEST_F(Timing, HvIrqOnlyOnVtimeLine) {
    s->vtime = 3;
    s->htime = 10;
    s->hirq_enable = s->virq_enable = 1;
    uint64_t total = 0;
    while (!s->irq_flag) total += snes_advance(s, 1364);
    EXPECT_EQ(total, 3u * 1364 + 41);
    EXPECT_EQ(s->vline, 3);
}

TEST_F(Timing, IrqTimingOffSuppressesIrqs) {
    s->htime = 10;
    s->hirq_enable = 1;
    snes_set_irq_timing(false);
    advance_all(s, 1364 * 4);
    EXPECT_EQ(s->irq_count, 0u);
}

TEST_F(Timing, MissedPointIsCountedOnce) {
    // The beam starts past the point at 40, so it is 460 cycles late; the second advance on the
    // same line must not count it again.
    s->hpos = 500;
    s->htime = 10;
    s->hirq_enable = 1;
    snes_advance(s, 100);
    snes_advance(s, 100);
    EXPECT_EQ(s->irq_missed, 1u);
    EXPECT_EQ(s->irq_missed_late, 500 - 40);
    EXPECT_EQ(s->irq_missed_line, 0);
}

TEST_F(Timing, AutoJoypadBusyWindow) {
    s->auto_joypad_enable = 1;
    advance_all(s, uint64_t(225) * 1364);
    snes_advance(s, 1000);
    EXPECT_EQ(s->auto_joypad_busy, 4224 - 1000);
    // 4224 - 1000 = 3224 cycles remain, so 4000 more must end at 0 and not wrap below it.
    advance_all(s, 4000);
    EXPECT_EQ(s->auto_joypad_busy, 0);
}

TEST_F(Timing, CatchUpBackwardOnlyLowersTime) {
    s->time = 10000;
    s->vline = 5;
    s->hpos = 77;
    // A target behind the clock lowers time alone; the next call then moves the beam by the
    // difference from the new time, one line.
    snes_catch_up(s, 500);
    EXPECT_EQ(s->time, 500u);
    EXPECT_EQ(s->vline, 5);
    EXPECT_EQ(s->hpos, 77);
    snes_catch_up(s, 500 + 1364);
    EXPECT_EQ(s->time, 500u + 1364);
    EXPECT_EQ(s->vline, 6);
    EXPECT_EQ(s->hpos, 77);
}

TEST_F(Timing, CatchUpStopsAtAnIrq) {
    s->htime = 50;
    s->hirq_enable = 1;
    // The target is far off, but the catch-up ends at 50 * 4 + 1 = 201.
    snes_catch_up(s, 100000);
    EXPECT_EQ(s->time, 201u);
    EXPECT_EQ(s->irq_flag, 1);
}

// Catch-ups of up to a line from random beam and IRQ settings end where
// the general walk through snes_advance ends: the short stretches that
// only move the dot take a shortcut that must not differ from it.
TEST_F(Timing, ShortCatchUpsEndWhereTheWalkEnds) {
    std::mt19937 rng(62);
    s->hdma_deferred = 1;  // no HDMA unit work on either side
    s->time = 1000000;
    for (int i = 0; i < 20000; ++i) {
        s->vline = uint16_t(rng() % 259);  // far enough from the frame's end
        s->hpos = uint16_t(rng() % 1364);
        s->hirq_enable = rng() & 1;
        s->virq_enable = rng() & 1;
        s->htime = uint16_t(rng() % 0x200);
        // About half the draws pick the current line, since a random one would seldom let a
        // vertical IRQ match.
        s->vtime = uint16_t(rng() & 1 ? s->vline : rng() % 262);
        s->auto_joypad_busy = uint16_t(rng() % 5000);
        s->irq_fired_this_frame = uint8_t(rng() & 1);
        s->irq_flag = 0;
        const uint64_t n = 1 + rng() % 1500;
        // Both ways must start from the same state, so the struct is kept here and put back before
        // the walk.
        const Snes before = *s;
        snes_catch_up(s, s->time + n);
        const Snes quick = *s;
        *s = before;
        for (uint64_t left = n; left;) {
            const uint32_t moved = snes_advance(s, uint32_t(left));
            s->time += moved;
            // A short return is taken as the stop at an IRQ, where the catch-up stops as well.
            if (moved < left) break;
            left -= moved;
        }
        ASSERT_EQ(quick.time, s->time) << i;
        ASSERT_EQ(quick.hpos, s->hpos) << i;
        ASSERT_EQ(quick.vline, s->vline) << i;
        ASSERT_EQ(quick.vblank, s->vblank) << i;
        ASSERT_EQ(quick.irq_flag, s->irq_flag) << i;
        ASSERT_EQ(quick.irq_count, s->irq_count) << i;
        ASSERT_EQ(quick.irq_fired_this_frame, s->irq_fired_this_frame) << i;
        ASSERT_EQ(quick.irq_missed, s->irq_missed) << i;
        ASSERT_EQ(quick.irq_missed_key, s->irq_missed_key) << i;
        ASSERT_EQ(quick.irq_missed_late, s->irq_missed_late) << i;
        ASSERT_EQ(quick.auto_joypad_busy, s->auto_joypad_busy) << i;
    }
}

TEST_F(Timing, CatchUpHoldFreezesTheBeam) {
    snes_set_catch_up_hold(1);
    snes_catch_up(s, 5000);
    snes_set_catch_up_hold(0);
    EXPECT_EQ(s->time, 0u);
    EXPECT_EQ(s->hpos, 0);
}

TEST_F(Timing, OwedApuSpendingIsCapped) {
    struct Case { double owed; uint64_t steps; double left; };
    // Whole steps are run and the fraction stays owed; 10000 is the cap, and a negative debt
    // becomes 0.
    const Case cases[] = {
        {25000.7, 10000, 0.0},  // a larger debt is cut, not carried
        {10.5, 10, 0.5},
        {0.9, 0, 0.9},
        {-3.0, 0, 0.0},
    };
    for (const Case& c : cases) {
        g_fake.apu_steps = 0;
        s->apu_owed = c.owed;
        snes_apu_run_owed(s);
        EXPECT_EQ(g_fake.apu_steps, c.steps) << c.owed;
        EXPECT_DOUBLE_EQ(s->apu_owed, c.left) << c.owed;
    }
}

TEST_F(Timing, DotAtWalksForwardAndBack) {
    s->time = 100000;
    s->vline = 10;
    s->hpos = 100;
    // The position wraps at 1364 both ways: 100 + 1264 gives 0, and 100 - 101 gives 1363 on the
    // line before.
    struct Case { int64_t delta; uint64_t dot; };
    const Case cases[] = {
        {0, 100}, {1263, 1363}, {1264, 0}, {1364 * 3 + 5, 105},
        {-100, 0}, {-101, 1363}, {-1364 * 2, 100},
    };
    for (const Case& c : cases) {
        uint32_t len = 0;
        EXPECT_EQ(snes_dot_at(uint64_t(int64_t(s->time) + c.delta), &len), c.dot) << c.delta;
        EXPECT_EQ(len, 1364u);
    }
}

// Steps one cycle at a time until the IRQ fires; the query names the point
// itself, which fires one cycle later.
static uint64_t steps_to_irq(Snes* s, uint64_t limit) {
    // The count is compared, not the flag, so an IRQ is noticed whatever the flag held before.
    uint32_t before = s->irq_count;
    for (uint64_t k = 1; k <= limit; ++k) {
        snes_advance(s, 1);
        if (s->irq_count != before) return k;
    }
    return 0;
}

TEST_F(Timing, CyclesToIrqMatchesSingleStepping) {
    std::mt19937 rng(12345);
    s->ppu->regs.setini = 1;  // every line 1364, as the query assumes
    for (int trial = 0; trial < 300; ++trial) {
        s->hpos = uint16_t(rng() % 1364);
        s->vline = uint16_t(rng() % 262);
        s->hirq_enable = rng() & 1;
        s->virq_enable = rng() & 1;
        // Values from 341 up, like vtime values from 262, name points off the frame; with that
        // timer enabled the query must answer 0.
        s->htime = uint16_t(rng() % 360);
        s->vtime = uint16_t(rng() % 270);
        s->irq_flag = 0;
        s->irq_fired_this_frame = 0;
        bool on_point = s->hirq_enable ? (s->hpos == s->htime * 4 && (!s->virq_enable || s->vline == s->vtime))
                                       : (s->virq_enable && s->hpos == 0 && s->vline == s->vtime);
        if (on_point) continue;  // the deadline logic handles "here" itself
        uint32_t predicted = snes_cycles_to_irq(s);
        Snes copy = *s;
        // Two frames are enough, since a point that exists comes round at least once a frame.
        uint64_t stepped = steps_to_irq(s, 2 * 357368);
        if (predicted == 0) {
            EXPECT_EQ(stepped, 0u) << "trial " << trial;
        } else {
            EXPECT_EQ(stepped, uint64_t(predicted) + 1) << "trial " << trial << " h=" << copy.hpos
                                                        << " v=" << copy.vline;
        }
    }
}

TEST_F(Timing, CyclesToLineMatchesSingleSteppingAcrossParities) {
    std::mt19937 rng(777);
    for (int trial = 0; trial < 40; ++trial) {
        snes_set_field_parity(rng() & 1);
        s->hpos = uint16_t(rng() % 1360);
        s->vline = uint16_t(rng() % 262);
        uint32_t target = rng() % 262;
        uint32_t predicted = snes_cycles_to_line(s, target);
        uint64_t k = 0;
        // The loop steps before it tests, so a beam already on target is left out: it must count
        // 0, not a frame.
        if (!(s->vline == target && s->hpos == 0)) {
            do {
                snes_advance(s, 1);
                ++k;
            } while (!(s->vline == target && s->hpos == 0));
        }
        EXPECT_EQ(k, predicted) << "trial " << trial;
    }
}

TEST_F(Timing, CyclesToLineEdges) {
    EXPECT_EQ(snes_cycles_to_line(s, 0), 0u) << "already at line 0, dot 0";
    // The last line is 261; a line past it and a null machine both give 0, the same answer as
    // already being there.
    EXPECT_EQ(snes_cycles_to_line(s, 262), 0u);
    EXPECT_EQ(snes_cycles_to_line(nullptr, 5), 0u);
    s->hpos = 1;
    EXPECT_EQ(snes_cycles_to_line(s, 0), 357368u - 1) << "same line past dot 0 measures the frame";
    EXPECT_EQ(snes_cycles_to_line(s, 225), 225u * 1364 - 1);
}

TEST_F(Timing, ResetValues) {
    s->htime = 5;
    s->time = 1234;
    snes_reset(s, true);
    EXPECT_EQ(s->htime, 0x1FF);
    EXPECT_EQ(s->vtime, 0x1FF);
    EXPECT_EQ(s->wrmpya, 0xFF);
    // 0xFE01 is 0xFF * 0xFF, and 0x0101 below is 0xFFFF / 0xFF.
    EXPECT_EQ(s->rdmpy, 0xFE01);
    EXPECT_EQ(s->wrdiv, 0xFFFF);
    EXPECT_EQ(s->rddiv, 0x0101);
    EXPECT_EQ(s->time, 1234u) << "reset keeps the time";
}
