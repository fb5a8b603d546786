// Resume PCs, yield unwinds, trap_yield, the bounce-owner predicates and
// the bridge's state blocks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "tests/cpu/test_bridge_fakes.h"

namespace {

// The ring is addressed by a running write index, not by a slot. Writes take the indices base to
// base + 1024; reading base must fail because the 1025th write reused its slot, and base + 1025
// has not been reached. Measuring from base keeps the test independent of entries logged earlier.
TEST(BridgeYield, ResumeLogRingKeepsTheLast1024) {
    bridge_fakes_reset();
    const uint64_t base = resume_log_count();
    for (uint32_t i = 0; i < 1025; ++i) resume_log_set(0xC00000 + i, RESUME_DEADLINE, uint16_t(i));
    EXPECT_EQ(resume_log_count(), base + 1025);
    ResumeLogEntry e{};
    EXPECT_EQ(resume_log_get(base, &e), 0);    // the oldest write is gone
    ASSERT_EQ(resume_log_get(base + 1, &e), 1);  // the next one is kept
    EXPECT_EQ(e.to_pc, 0xC00001u);
    EXPECT_EQ(e.from_pc, 0xC00000u);  // from the previous resume PC
    EXPECT_EQ(e.s, 1);
    EXPECT_EQ(e.kind, RESUME_KIND_SET);
    EXPECT_EQ(resume_log_get(base + 1025, &e), 0);  // not written yet
    // The last pass has i = 1024 = $400, so the current resume PC ends at $C00000 + $400.
    EXPECT_EQ(interp_resume_pc(), 0xC00400u);
}

// Unlike a plain set, which logs the previous resume PC as its source, an arm takes its source
// from the unwind PC already armed. The two chains stay separate, so last_resume_pc keeps the 0
// from the reset.
TEST(BridgeYield, SecondUnwindArmLogsTheFirstPcAsItsSource) {
    bridge_fakes_reset();
    const uint64_t base = resume_log_count();
    resume_log_arm_unwind(0xC11111, 1, 0, RESUME_QUIESCENT, 0x1F0);
    resume_log_arm_unwind(0xC22222, 2, 1, RESUME_DEADLINE, 0x1E0);
    ResumeLogEntry a{}, b{};
    ASSERT_TRUE(resume_log_get(base, &a) && resume_log_get(base + 1, &b));
    EXPECT_EQ(a.from_pc, 0u);  // nothing was armed before
    EXPECT_EQ(b.from_pc, 0xC11111u);
    EXPECT_EQ(b.kind, RESUME_KIND_UNWIND_ARM);
    const BridgeState* s = bridge_state();
    EXPECT_EQ(s->unwind_pc, 0xC22222u);
    EXPECT_EQ(s->unwind_depth, 2);
    EXPECT_EQ(s->unwind_fired, 1);
    EXPECT_EQ(s->last_resume_pc, 0u);  // arming does not move the resume PC
}

// 15 and 3 are the last valid reason and kind. One past each must give a printable "?" instead of
// reading beyond a name table, so adding a name moves these bounds.
TEST(BridgeYield, NamesOutsideTheTablesAreQuestionMarks) {
    EXPECT_STREQ(resume_reason_name(15), "rollback");
    EXPECT_STREQ(resume_reason_name(16), "?");
    EXPECT_STREQ(resume_kind_name(3), "restore");
    EXPECT_STREQ(resume_kind_name(4), "?");
}

// trap_yield copies bounce_owner_depth (2) into unwind_depth, which ties the unwind to the run
// that owns the bounce. It moves the deadline flag instead of copying it, because a flag left in
// deadline_fired would report the same deadline twice.
TEST(BridgeYield, TrapYieldArmsAnUnwindForTheBounceOwner) {
    bridge_fakes_reset();
    BridgeState* s = bridge_state();
    s->bounce_owner_depth = 2;
    s->deadline_fired = 1;
    g_cpu.S = 0x1E8;
    g_cpu.hrv = HRV_JSR;
    const uint64_t base = resume_log_count();
    EXPECT_EQ(trap_yield(&g_cpu, 0xC08123), TRAP_YIELD);
    EXPECT_EQ(s->unwind_armed, 1);
    EXPECT_EQ(s->unwind_pc, 0xC08123u);
    EXPECT_EQ(s->unwind_depth, 2);
    EXPECT_EQ(s->unwind_fired, 1);    // the deadline that fired travels with it
    EXPECT_EQ(s->deadline_fired, 0);  // and is taken
    ResumeLogEntry e{};
    ASSERT_EQ(resume_log_get(base, &e), 1);
    EXPECT_EQ(e.reason, RESUME_YIELD_PRIMITIVE);
    EXPECT_EQ(e.s, 0x1E8);
}

struct TrapRange {
    const char* env;
    uint32_t pc;
    bool prints;
};
const TrapRange k_trap[] = {
    {"C08000-C0FFFF", 0xC08123, true},
    {"C08000-C0FFFF", 0xC18000, false},  // outside the range
    {"nonsense", 0xC08123, false},       // unparsable: never prints
};

// Each row runs in a child process, so its setenv does not reach the next row. The "end" line
// shows that the child got past trap_yield; in the silent rows stderr must be exactly that line,
// so any report fails the case.
TEST(BridgeYieldEnv, TrapYieldReportRange) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const TrapRange& c : k_trap) {
        SCOPED_TRACE(c.env);
        EXPECT_EXIT(
            {
                setenv("ORVIK_TRAP_YIELD", c.env, 1);
                bridge_fakes_reset();
                trap_yield(&g_cpu, c.pc);
                std::fprintf(stderr, "end\n");
                std::exit(0);
            },
            testing::ExitedWithCode(0), c.prints ? "\\[trap-yield\\] f0 resume=\\$C08123 S=\\$01F0" : "^end\n$");
    }
}

// The levels are pushed in order, so owner_level is an index into them, and -1 means that no level
// was recorded. frame is the expected answer.
struct OwnerCase {
    const char* what;
    std::vector<uint16_t> levels;  // entry S of each call-stack level
    int32_t owner_depth, owner_level;
    int32_t frame;
};
// The answer depends on whether the entry S above the owner has moved. A tail jump pushes nothing,
// so levels at $1E0 over an owner at $1E0 still belong to its frame; a JSR pushes two bytes, so
// the level at $1DE does not.
const OwnerCase k_owner[] = {
    {"no bounce owner", {0x1F0, 0x1F0}, 0, 0, 0},
    {"owner without a recorded level", {0x1F0}, 1, -1, 1},
    {"no level above the owner's", {0x1F0, 0x1E0}, 1, 1, 1},
    {"tail jumps above keep the owner's S", {0x1F0, 0x1E0, 0x1E0, 0x1E0}, 1, 1, 1},
    {"a real call above", {0x1F0, 0x1E0, 0x1DE}, 1, 1, 0},
};

TEST(BridgeYield, BounceOwnerFrame) {
    for (const OwnerCase& c : k_owner) {
        SCOPED_TRACE(c.what);
        bridge_fakes_reset();
        for (uint16_t s : c.levels) {
            g_cpu.S = s;
            varn_stack_push("level");
        }
        bridge_state()->bounce_owner_depth = c.owner_depth;
        bridge_state()->bounce_owner_level = c.owner_level;
        EXPECT_EQ(bounce_owner_frame(), c.frame);
    }
}

// s_return is held against the owner's entry S, and s_after against the run's exit S. With the
// owner at $1E0, a return at $1E2 is above it and one at $1E0 is not. In a plain run with exit S
// $1E8, an s_after of $1E4 is still inside, while $1EA has gone past the exit.
struct CrossCase {
    const char* what;
    int32_t exit_valid, has_yield;
    uint16_t run_exit_s, s_return, s_after;
    int32_t crosses;
};
// Owner level 0 has entry S $01E0.
const CrossCase k_cross[] = {
    {"returns above the owner in a yield run", 1, 1, 0x1F0, 0x1E2, 0x1E4, 1},
    {"pops past the plain run's exit", 1, 0, 0x1E8, 0x1E2, 0x1EA, 0},
    {"stays within the plain run", 1, 0, 0x1E8, 0x1E2, 0x1E4, 1},
    {"at or below the owner's S", 1, 1, 0x1F0, 0x1E0, 0x1E2, 0},
    {"no valid run exit", 0, 1, 0x1F0, 0x1E2, 0x1E4, 0},
};

TEST(BridgeYield, BounceReturnCrossesOwner) {
    for (const CrossCase& c : k_cross) {
        SCOPED_TRACE(c.what);
        bridge_fakes_reset();
        g_cpu.S = 0x1E0;
        varn_stack_push("owner");
        BridgeState* s = bridge_state();
        s->bounce_owner_depth = 1;
        s->bounce_owner_level = 0;
        s->run_exit_s_valid = c.exit_valid;
        s->run_has_yield = c.has_yield;
        s->run_exit_s = int16_t(c.run_exit_s);
        EXPECT_EQ(bounce_return_crosses_owner(c.s_return, c.s_after), c.crosses);
    }
}

// --- state blocks ---------------------------------------------------------------

uint64_t le64(const uint8_t* p) {
    // Building from the highest byte down makes the result independent of the host's byte order:
    // 34 12 7E 00 AB 01 00 00 gives $000001AB007E1234.
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
    return v;
}
// The top byte is widened to unsigned before its shift, because $80 or more shifted by 24 would
// not fit a signed int.
uint32_t le32(const uint8_t* p) { return uint32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24); }

// The bus counters get different values, 2 to 6, so two fields swapped in the block would be
// noticed. Slots 0 and 63 are the two ends of the table, which checks its offset and its length
// together.
void fill_state() {
    apu_owed_cycles = 0x1122334455667788ull;
    BridgeBus* b = bridge_bus();
    b->bus_write_count = 2;
    b->watched_read_count = 3;
    b->watched_change_count = 4;
    b->bus_timing_master = 5;
    b->bus_timing_transfers = 6;
    b->bus_timing_active = 1;
    b->read_change_table[0] = {0x7E1234, 0xAB, 1, {0x55, 0x66}};  // filler is not saved
    b->read_change_table[63] = {0x004212, 0x81, 1, {0, 0}};
    BridgeState* s = bridge_state();
    s->last_resume_pc = 0xC08000;
    s->wai_flag = 1;
    s->yield_deadline = 357368;
}

TEST(BridgeState, BlockLayoutByteForByte) {
    bridge_fakes_reset();
    fill_state();
    uint8_t block[584];
    // Bytes that the save fails to write would show up as $EE instead of the zeros expected below.
    std::memset(block, 0xEE, sizeof block);
    // 72 bytes of fields plus 64 table slots of 8 bytes make 584.
    ASSERT_EQ(bridge_state_size(), 584u);
    bridge_state_save(block);
    EXPECT_EQ(std::memcmp(block, "XKWP", 4), 0);
    EXPECT_EQ(le32(block + 4), 0u);  // always zero
    EXPECT_EQ(le64(block + 8), 0x1122334455667788ull);
    EXPECT_EQ(le64(block + 16), 2u);
    EXPECT_EQ(le64(block + 24), 3u);
    EXPECT_EQ(le64(block + 32), 4u);
    EXPECT_EQ(le64(block + 40), 5u);
    EXPECT_EQ(le32(block + 48), 6u);
    EXPECT_EQ(le32(block + 52), 1u);
    EXPECT_EQ(le32(block + 56), 0xC08000u);
    EXPECT_EQ(le32(block + 60), 1u);
    EXPECT_EQ(le64(block + 64), 357368u);
    const uint8_t first[8] = {0x34, 0x12, 0x7E, 0x00, 0xAB, 0x01, 0x00, 0x00};
    EXPECT_EQ(std::memcmp(block + 72, first, 8), 0);
    const uint8_t last[8] = {0x12, 0x42, 0x00, 0x00, 0x81, 0x01, 0x00, 0x00};
    EXPECT_EQ(std::memcmp(block + 72 + 63 * 8, last, 8), 0);
    for (int i = 1; i < 63; ++i) EXPECT_EQ(le64(block + 72 + 8 * i), 0u) << "slot " << i;
}

TEST(BridgeState, LoadRestoresAndLogsOneRollback) {
    bridge_fakes_reset();
    fill_state();
    uint8_t block[584];
    bridge_state_save(block);
    // The reset clears what fill_state set, so the values checked after the load can only come
    // from the block.
    bridge_fakes_reset();
    bridge_state()->last_resume_pc = 0xC09000;
    bridge_bus()->io_read_count = 9;       // not part of the block
    bridge_bus()->apu_owed_remainder = 7;  // nor is the conversion remainder
    const uint64_t base = resume_log_count();
    bridge_state_load(block);
    EXPECT_EQ(apu_owed_cycles, 0x1122334455667788ull);
    EXPECT_EQ(bridge_bus()->watched_change_count, 4u);
    EXPECT_EQ(bridge_bus()->read_change_table[63].addr, 0x004212u);
    EXPECT_EQ(bridge_state()->last_resume_pc, 0xC08000u);
    EXPECT_EQ(bridge_state()->yield_deadline, 357368u);
    EXPECT_EQ(bridge_bus()->io_read_count, 9u);
    EXPECT_EQ(bridge_bus()->apu_owed_remainder, 7u);
    ASSERT_EQ(resume_log_count(), base + 1);
    ResumeLogEntry e{};
    resume_log_get(base, &e);
    EXPECT_EQ(e.from_pc, 0xC09000u);
    EXPECT_EQ(e.to_pc, 0xC08000u);
    EXPECT_EQ(e.reason, RESUME_ROLLBACK);
    EXPECT_EQ(e.kind, RESUME_KIND_RESTORE);
    // Loading the same resume PC again is no rollback.
    bridge_state_load(block);
    EXPECT_EQ(resume_log_count(), base + 1);
}

TEST(BridgeState, WrongMagicChangesNothing) {
    bridge_fakes_reset();
    fill_state();
    uint8_t block[584];
    bridge_state_save(block);
    block[0] = 'Y';
    bridge_fakes_reset();
    const uint64_t base = resume_log_count();
    bridge_state_load(block);
    bridge_state_load(nullptr);
    EXPECT_EQ(apu_owed_cycles, 0u);
    EXPECT_EQ(bridge_state()->last_resume_pc, 0u);
    EXPECT_EQ(bridge_state()->yield_deadline, 0u);
    EXPECT_EQ(resume_log_count(), base);
}

TEST(BridgeState, SnapshotRoundTrip) {
    bridge_fakes_reset();
    BridgeState* s = bridge_state();
    s->sched_depth = 1;
    s->run_depth = 3;
    s->unwind_armed = 1;
    s->unwind_pc = 0xC01234;
    s->bounce_owner_level = 5;
    s->run_exit_s = -2;
    s->interp_active = 1;
    s->sched_run_depth = 1;
    s->yield_deadline = 99;  // not part of the snapshot
    interp_current_pc = 0xC05555;
    BridgeSnapshot snap{};
    bridge_snapshot(&snap);
    // s is fetched once and read again after the reset and the restore, which relies on
    // bridge_state() handing out one fixed block.
    bridge_fakes_reset();
    // This global lies outside BridgeState, so it is cleared by hand to show that the restore
    // brings it back.
    interp_current_pc = 0;
    bridge_restore(&snap);
    EXPECT_EQ(s->sched_depth, 1);
    EXPECT_EQ(s->run_depth, 3);
    EXPECT_EQ(s->unwind_pc, 0xC01234u);
    EXPECT_EQ(s->bounce_owner_level, 5);
    EXPECT_EQ(s->run_exit_s, -2);
    EXPECT_EQ(s->sched_run_depth, 1);
    EXPECT_EQ(interp_current_pc, 0xC05555u);
    EXPECT_EQ(s->yield_deadline, 0u);
    EXPECT_LE(bridge_snapshot_size(), 4096u);  // fits a fiber's snapshot slot
}

}  // namespace
