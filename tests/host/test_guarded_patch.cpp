// Guarded memory patches: scripted scenarios over one small memory block,
// the registry's limits and a stacked pair of patches.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "host/guarded_patch.h"

namespace {

// Runs guarded memory patches through their whole life and compares results, memory bytes and
// counters after each action. Most cases are rows of Steps: the Scenarios test gives each row a
// new 8-byte block and a new patch, then a switch turns each Op into a library call, a direct
// write or a check. Further tests cover record validation, status names, the registry's capacity
// and order, and two overlapping patches. The registry is shared by the whole process and holds
// pointers to the tests' records, so the tests and the fixture have to empty it.
enum Op { APPLY, REVERT, VERIFY, REGISTER, SUSPEND, RESUME, RESTORE, POKE, MEM, APPLIED, SUSPENDED, APPLIES, MISMATCHES };

struct Step {
    Op op;
    int arg;  // expected result, memory state or counter; unused for actions without one
};

// Memory states for MEM.
constexpr int ORIG = 0, PATCHED = 1, FOREIGN = 2;
// These bytes equal mem[1] to mem[4] at the start of each scenario, so a patch begins with its
// expectation met. The three patterns differ from one another in every position, so a MEM check
// can't pass on a partly written target.
const uint8_t k_orig[4] = {0x10, 0x20, 0x30, 0x40};
const uint8_t k_repl[4] = {0xA1, 0xB2, 0xC3, 0xD4};
const uint8_t k_foreign[4] = {0x77, 0x77, 0x77, 0x77};

struct Scenario {
    const char* why;
    std::vector<Step> steps;
};

// The numbers after APPLY, REVERT and VERIFY are status codes: 0 ok, 1 already applied, 2 not
// applied, 3 expected bytes differ, 4 replacement bytes differ. VERIFY gives 3 or 4 for the same
// foreign bytes, depending on whether the patch counts as applied.
const Scenario k_scenarios[] = {
    {"applying twice: 0 then 1, one application",
     {{APPLY, 0}, {APPLY, 1}, {APPLIES, 1}, {MEM, PATCHED}, {VERIFY, 0}}},
    {"applying over foreign bytes writes nothing",
     {{POKE, 0}, {APPLY, 3}, {MEM, FOREIGN}, {MISMATCHES, 1}, {APPLIED, 0}}},
    {"reverting over someone else's bytes reports 4 and still restores",
     {{APPLY, 0}, {POKE, 0}, {REVERT, 4}, {MEM, ORIG}, {APPLIED, 0}, {MISMATCHES, 1}}},
    {"revert of a patch never applied", {{REVERT, 2}, {MEM, ORIG}}},
    {"verify sees both kinds of damage",
     {{VERIFY, 0}, {POKE, 0}, {VERIFY, 3}, {MISMATCHES, 1}}},
    {"verify of an applied patch compares the replacement",
     {{APPLY, 0}, {POKE, 0}, {VERIFY, 4}}},
    {"two suspensions need two resumes",
     {{REGISTER, 0}, {APPLY, 0}, {SUSPEND, 0}, {SUSPEND, 0}, {MEM, ORIG}, {RESUME, 0}, {MEM, ORIG}, {SUSPENDED, 1},
      {RESUME, 0}, {MEM, PATCHED}, {SUSPENDED, 0}, {APPLIED, 1}}},
    {"while suspended: verify wants the original, revert is refused, apply re-lays",
     {{REGISTER, 0}, {APPLY, 0}, {SUSPEND, 0}, {VERIFY, 0}, {REVERT, 2}, {APPLY, 0}, {SUSPENDED, 0}, {MEM, PATCHED},
      {APPLIES, 2}, {RESUME, 0}, {MEM, PATCHED}}},
    {"a target changed during the suspension drops the patch",
     {{REGISTER, 0}, {APPLY, 0}, {SUSPEND, 0}, {POKE, 0}, {RESUME, 0}, {MEM, FOREIGN}, {APPLIED, 0},
      {SUSPENDED, 0}, {VERIFY, 3}}},
    {"suspending over foreign bytes still puts the original back",
     {{REGISTER, 0}, {APPLY, 0}, {POKE, 0}, {SUSPEND, 0}, {MEM, ORIG}, {MISMATCHES, 1}, {RESUME, 0},
      {MEM, PATCHED}}},
    {"resume without a suspension does nothing", {{REGISTER, 0}, {APPLY, 0}, {RESUME, 0}, {MEM, PATCHED}}},
    {"restore all ends a suspension and unapplies",
     {{REGISTER, 0}, {APPLY, 0}, {SUSPEND, 0}, {SUSPEND, 0}, {RESTORE, 0}, {MEM, ORIG}, {APPLIED, 0},
      {SUSPENDED, 0}, {APPLY, 0}, {SUSPEND, 0}, {MEM, ORIG}, {RESUME, 0}, {MEM, PATCHED}}},
    {"restore all over foreign bytes", {{REGISTER, 0}, {APPLY, 0}, {POKE, 0}, {RESTORE, 0}, {MEM, ORIG}, {MISMATCHES, 1}}},
};

class GuardedPatchTest : public ::testing::Test {
protected:
    // Runs even when an ASSERT ends a test early. Removing index 0 until the count is zero empties
    // the registry, because the last entry moves into each gap and slot 0 stays filled while
    // anything is left.
    void TearDown() override {
        while (guarded_patch_count()) guarded_patch_unregister(guarded_patch_at(0));
        // Restoring also ends a suspension, so one left open by a test doesn't reach the next.
        guarded_patch_restore_all();
    }
};

TEST_F(GuardedPatchTest, Scenarios) {
    for (const Scenario& s : k_scenarios) {
        SCOPED_TRACE(s.why);
        // The target is mem[1] to mem[4]. The 0xEE bytes on both sides are guards that are checked
        // after the row, so a write one byte too early or too late is noticed.
        uint8_t mem[8] = {0xEE, 0x10, 0x20, 0x30, 0x40, 0xEE, 0xEE, 0xEE};
        GuardedPatch p;
        ASSERT_EQ(guarded_patch_init(&p, "p", mem + 1, 4, k_orig, k_repl), 0);
        for (size_t i = 0; i < s.steps.size(); ++i) {
            const Step& st = s.steps[i];
            // Together with the row's text, this index names the exact step in a failure message.
            // The step checks use EXPECT, so the row goes on after a failed one.
            SCOPED_TRACE(i);
            switch (st.op) {
            case APPLY: EXPECT_EQ(guarded_patch_apply(&p), st.arg); break;
            case REVERT: EXPECT_EQ(guarded_patch_revert(&p), st.arg); break;
            case VERIFY: EXPECT_EQ(guarded_patch_verify(&p), st.arg); break;
            case REGISTER: EXPECT_EQ(guarded_patch_register(&p), st.arg); break;
            // Suspend, resume and restore return nothing to compare, so their arg is ignored.
            // Their effect shows only in the MEM, APPLIED, SUSPENDED and counter steps that follow
            // them.
            case SUSPEND: guarded_patch_suspend_all(); break;
            case RESUME: guarded_patch_resume_all(); break;
            case RESTORE: guarded_patch_restore_all(); break;
            // Writes around the patch library, as another piece of code would, so the patch's own
            // record still says what it said before.
            case POKE: memcpy(mem + 1, k_foreign, 4); break;
            case MEM: {
                const uint8_t* want = st.arg == ORIG ? k_orig : st.arg == PATCHED ? k_repl : k_foreign;
                EXPECT_EQ(memcmp(mem + 1, want, 4), 0);
                break;
            }
            case APPLIED: EXPECT_EQ(p.applied, uint32_t(st.arg)); break;
            case SUSPENDED: EXPECT_EQ(p.suspended, uint32_t(st.arg)); break;
            case APPLIES: EXPECT_EQ(p.apply_count, uint32_t(st.arg)); break;
            case MISMATCHES: EXPECT_EQ(p.mismatch_count, uint32_t(st.arg)); break;
            }
            // Relies on the order of Op: APPLY, REVERT and VERIFY come first, and they are the
            // actions whose returned status must also be stored in the record. A new enumerator
            // placed before VERIFY would be checked here too.
            if (st.op <= VERIFY) {
                EXPECT_EQ(p.last_status, st.arg);
            }
        }
        // Nothing outside the patched bytes was ever touched.
        EXPECT_EQ(mem[0], 0xEE);
        EXPECT_EQ(mem[5], 0xEE);
        // p lives only for this row, while the registry keeps its address, so it has to come out
        // before the next row. For rows that never registered it, the call changes nothing.
        guarded_patch_unregister(&p);
        guarded_patch_restore_all();
    }
}

// Checks which arguments init accepts and what a refused record looks like afterwards. Valid
// lengths run from 1 to 256; the arrays have 300 bytes so that the 257 case still names real
// memory.
TEST_F(GuardedPatchTest, InitAndInvalidRecords) {
    uint8_t mem[300] = {};
    uint8_t bytes[300] = {};
    struct InitCase {
        void* target;
        uint64_t length;
        const void* expected;
        const void* replacement;
        int result;
    };
    const InitCase k_init[] = {
        {mem, 0, bytes, bytes, 5},   {mem, 257, bytes, bytes, 5},     {mem, 256, bytes, bytes, 0},
        {mem, 1, bytes, bytes, 0},   {nullptr, 4, bytes, bytes, 5},   {mem, 4, nullptr, bytes, 5},
        {mem, 4, bytes, nullptr, 5},
    };
    for (const InitCase& c : k_init) {
        GuardedPatch p;
        // Fills the record with junk first, so the later comparison proves that init cleared it
        // and not that the stack happened to hold zeros.
        memset(&p, 0xAB, sizeof p);
        EXPECT_EQ(guarded_patch_init(&p, nullptr, c.target, c.length, c.expected, c.replacement), c.result)
            << c.length;
        EXPECT_EQ(p.last_status, c.result);
        if (c.result == 5) {
            // Cleared whole, apart from the status.
            GuardedPatch zero;
            // Both records are filled by memset before the byte comparison, so padding is compared
            // as well and has to be zero on each side.
            memset(&zero, 0, sizeof zero);
            zero.last_status = 5;
            EXPECT_EQ(memcmp(&p, &zero, sizeof p), 0) << c.length;
            // A cleared record has no target and no length, so it is refused again by each of
            // these calls with the same code, 5.
            EXPECT_EQ(guarded_patch_apply(&p), 5);
            EXPECT_EQ(guarded_patch_revert(&p), 5);
            EXPECT_EQ(guarded_patch_verify(&p), 5);
            EXPECT_EQ(guarded_patch_register(&p), 5);
        } else {
            // Init got a null name, and the record falls back to this fixed one.
            EXPECT_STREQ(p.name, "guarded_patch");
        }
    }
    EXPECT_EQ(guarded_patch_init(nullptr, "x", mem, 4, bytes, bytes), 5);
    EXPECT_EQ(guarded_patch_apply(nullptr), 5);
    EXPECT_EQ(guarded_patch_revert(nullptr), 5);
    EXPECT_EQ(guarded_patch_verify(nullptr), 5);
    EXPECT_EQ(guarded_patch_register(nullptr), 5);
    // Has no result to compare; the check is that a null record is tolerated.
    guarded_patch_unregister(nullptr);

    // A length corrupted after init is refused without a status stored.
    GuardedPatch p;
    ASSERT_EQ(guarded_patch_init(&p, "n", mem, 4, bytes, bytes), 0);
    p.length = 257;
    EXPECT_EQ(guarded_patch_apply(&p), 5);
    // Still 0 from the successful init: the refusal shows in the return value only, unlike a
    // refusal by init, which writes 5 into the record.
    EXPECT_EQ(p.last_status, 0);
}

TEST_F(GuardedPatchTest, StatusNames) {
    const char* const k_names[] = {"ok", "already-applied", "not-applied", "expected-mismatch", "patch-mismatch",
                                   "invalid", "registry-full"};
    for (int i = 0; i < 7; ++i) EXPECT_STREQ(guarded_patch_status_name(i), k_names[i]);
    // Valid codes run from 0 to 6, so 7 and -1 are the nearest values outside on either side.
    EXPECT_STREQ(guarded_patch_status_name(7), "unknown");
    EXPECT_STREQ(guarded_patch_status_name(-1), "unknown");
}

TEST_F(GuardedPatchTest, RegistryHoldsSixtyFour) {
    // Static, because 64 of these records stay registered when the body ends and TearDown still
    // walks through them.
    static uint8_t mem[65];
    static GuardedPatch p[65];
    const uint8_t e = 0, r = 1;
    for (int i = 0; i < 65; ++i) ASSERT_EQ(guarded_patch_init(&p[i], nullptr, &mem[i], 1, &e, &r), 0);
    for (int i = 0; i < 64; ++i) ASSERT_EQ(guarded_patch_register(&p[i]), 0) << i;
    EXPECT_EQ(guarded_patch_register(&p[64]), 6);
    // Registering a known patch succeeds even with all 64 places taken, so the search for a
    // duplicate has to come before the check for a full registry, which would answer 6.
    EXPECT_EQ(guarded_patch_register(&p[10]), 0);  // already there: no second entry
    EXPECT_EQ(guarded_patch_count(), 64u);
    EXPECT_EQ(guarded_patch_at(64), nullptr);
    EXPECT_EQ(guarded_patch_at(63), &p[63]);
}

TEST_F(GuardedPatchTest, UnregisterMovesTheLastIntoTheGap) {
    uint8_t mem[3] = {};
    const uint8_t e = 0, r = 1;
    GuardedPatch a, b, c, stray;
    // All four records name the same byte. Registration accepts that, since it doesn't compare
    // targets with one another.
    for (GuardedPatch* p : {&a, &b, &c, &stray}) ASSERT_EQ(guarded_patch_init(p, nullptr, mem, 1, &e, &r), 0);
    for (GuardedPatch* p : {&a, &b, &c}) ASSERT_EQ(guarded_patch_register(p), 0);
    // Stray was never registered, so nothing may be removed and the count stays 3.
    guarded_patch_unregister(&stray);
    EXPECT_EQ(guarded_patch_count(), 3u);
    guarded_patch_unregister(&a);
    EXPECT_EQ(guarded_patch_count(), 2u);
    // From a, b, c the removal of a moves c into slot 0 and leaves c, b. Callers can't count on
    // registration order after a removal.
    EXPECT_EQ(guarded_patch_at(0), &c);
    EXPECT_EQ(guarded_patch_at(1), &b);
    EXPECT_EQ(guarded_patch_at(2), nullptr);
}

// B is laid over A: A turns 10 20 30 40 into A1 B2 C3 D4, then B expects
// B2 C3 and makes it 55 66. Lifting must take B off before A, or A's
// "expected" bytes come back under B's and the original is lost.
TEST_F(GuardedPatchTest, StackedPairComesBackToTheOriginal) {
    enum Lift { SUSPEND_RESUME, RESTORE_ALL };
    for (Lift how : {SUSPEND_RESUME, RESTORE_ALL}) {
        SCOPED_TRACE(how);
        uint8_t mem[4] = {0x10, 0x20, 0x30, 0x40};
        // b_expect is the middle of A's replacement, not of the original bytes, so B can be
        // applied only while A is in place.
        const uint8_t b_expect[2] = {0xB2, 0xC3}, b_repl[2] = {0x55, 0x66};
        GuardedPatch a, b;
        ASSERT_EQ(guarded_patch_init(&a, "a", mem, 4, k_orig, k_repl), 0);
        ASSERT_EQ(guarded_patch_init(&b, "b", mem + 1, 2, b_expect, b_repl), 0);
        ASSERT_EQ(guarded_patch_register(&a), 0);
        ASSERT_EQ(guarded_patch_register(&b), 0);
        ASSERT_EQ(guarded_patch_apply(&a), 0);
        ASSERT_EQ(guarded_patch_apply(&b), 0);
        const uint8_t laid[4] = {0xA1, 0x55, 0x66, 0xD4};
        ASSERT_EQ(memcmp(mem, laid, 4), 0);
        if (how == SUSPEND_RESUME) {
            guarded_patch_suspend_all();
            EXPECT_EQ(memcmp(mem, k_orig, 4), 0);
            // Both lifted cleanly: no mismatch was seen.
            EXPECT_EQ(a.mismatch_count + b.mismatch_count, 0u);
            // Resuming has to go the other way round from lifting: A first, so that B finds B2 C3
            // under it. With B first it would meet 20 30 and be dropped as a mismatch.
            guarded_patch_resume_all();
            EXPECT_EQ(memcmp(mem, laid, 4), 0);
            EXPECT_EQ(a.applied + b.applied, 2u);
            // Status codes aren't negative, so a sum of 0 means that both are 0.
            EXPECT_EQ(a.last_status + b.last_status, 0);
        }
        // In the first pass this lifts a pair that was suspended and laid again, in the second a
        // pair that was never suspended. Both have to end at the original bytes without a
        // mismatch.
        guarded_patch_restore_all();
        EXPECT_EQ(memcmp(mem, k_orig, 4), 0);
        EXPECT_EQ(a.mismatch_count + b.mismatch_count, 0u);
        EXPECT_EQ(a.applied + b.applied, 0u);
        guarded_patch_unregister(&a);
        guarded_patch_unregister(&b);
    }
}

}  // namespace
