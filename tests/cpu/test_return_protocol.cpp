// Calls, returns and non-local returns, driven through the fixture family.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/cpu/contract_fakes.h"
#include "tests/cpu/fixture_family.h"

namespace {

// Drives translated 65816 routines through their returns, calls and jumps, with fakes in place of
// the dispatcher, the interpreter and the scheduler. The usual sequence is to reset the fakes, set
// S, push a return address, set the frame kind in hrv and call the routine; S comes before the
// push because the push works from it. The result, the final S and the calls recorded by the fakes
// then show which path was taken. Later tests cover RTI, the poll point and the void aliases,
// which pick a variant by the live m and x flags.
constexpr uint16_t k_start_s = 0x01F0;  // S before the test's own "call"

// One row of the return table: the frame a routine is entered with, the answers the fakes are to
// give, and the single outcome expected. A return target is the pulled address plus one within its
// bank, so a pushed $C0:8FFF means T = $C0:9000.
struct ProtoCase {
    const char* why;
    RoutineFn fn;
    uint8_t pb;
    uint8_t kind;      // CpuRegs.hrv at entry
    int push;          // return-address bytes the test pushes (2 or 3)
    uint32_t ret;      // pushed return address (the call's last byte)
    uint16_t above;    // word stored just above the pushed frame
    // Targets the fakes report as having a compiled entry. Rows 3 and 4 enter the same routine
    // with the same frame and differ in this list, which moves the return from the interpreter to
    // the dispatcher.
    std::vector<uint32_t> compiled;
    int32_t owner_frame;
    int32_t crosses;
    // What the faked fallback returns. Row 4 uses 3 so that a result passed on unchanged cannot be
    // mistaken for NORMAL, which is 0.
    uint32_t fallback_result;
    // Expected outcome.
    uint32_t result;
    const char* call;  // the one dispatch/interpreter call, or null
    // The complete argument list, compared in order. For dispatch_pc24 it starts with the target
    // and ends with the address of the returning instruction: FN_C08007 has a two-byte LDA and a
    // three-byte STA, so its RTS is at $C0:800C.
    std::vector<uint32_t> args;
    // 0xFFFFFFFF stands for nothing published. Row 1, entered with a tail-return frame, is the one
    // that expects a real address here.
    uint32_t tail_pc;  // tail_return_pc afterwards
};

// Entry S is $01EE after a 2-byte push and $01ED after a 3-byte push; the
// pushed $C0:8FFF returns to $C0:9000; the word above the frame, $1234,
// leads to $C0:1235.
const ProtoCase k_rows[] = {
    {"1: tail-return frame, balanced: publishes T", FN_C08007_M1X1, 0xC0, HRV_TAIL_RETURN, 2,
     0xC08FFF, 0, {}, 0, 0, 0, NORMAL, nullptr, {}, 0xC09000},
    {"2: JSR frame, balanced, T as expected: ordinary return", FN_C08007_M1X1, 0xC0, HRV_JSR, 2,
     0xC08FFF, 0, {}, 0, 0, 0, NORMAL, nullptr, {}, 0xFFFFFFFF},
    {"2: RTL in a JSL frame", bank_C1_8000_M1X1, 0xC1, HRV_JSL, 3, 0xC08FFF, 0, {}, 0, 0, 0,
     NORMAL, nullptr, {}, 0xFFFFFFFF},
    {"3: the routine rewrote its return address; T has no compiled entry", FN_C081E0_M1X1, 0xC0,
     HRV_JSR, 2, 0xC08FFF, 0, {}, 0, 0, 0, NORMAL, "interp_at_return_target",
     {0xC08F41, 0xC081E4}, 0xFFFFFFFF},
    {"4: ... and T has one; the callee's result is passed on unchanged", FN_C081E0_M1X1, 0xC0,
     HRV_JSR, 2, 0xC08FFF, 0, {0xC08F41}, 0, 0, 3, 3, "dispatch_pc24",
     {0xC08F41, 0x01F0, 0xC081E4}, 0xFFFFFFFF},
    {"5: no frame kind, balanced: continue at T like a jump", FN_C08007_M1X1, 0xC0, HRV_NONE, 2,
     0xC08FFF, 0, {}, 0, 0, 0, NORMAL, "dispatch_pc24", {0xC09000, 0x01F0, 0xC0800C}, 0xFFFFFFFF},
    {"5: RTL in a JSR frame", bank_C1_8000_M1X1, 0xC1, HRV_JSR, 3, 0xC08FFF, 0, {}, 0, 0, 0,
     NORMAL, "dispatch_pc24", {0xC09000, 0x01F0, 0xC18005}, 0xFFFFFFFF},
    {"7: unbalanced return crossing the bounce owner yields at T", FN_C080A0_M1X1, 0xC0, HRV_JSR,
     2, 0xC08FFF, 0x1234, {}, 0, 1, 0, TRAP_YIELD, "bounce_return_crosses_owner",
     {0x01F0, 0x01F2}, 0xFFFFFFFF},
    {"8: S above entry S inside the owner's frame: interpret at T", FN_C080A0_M1X1, 0xC0, HRV_JSR,
     2, 0xC08FFF, 0x1234, {}, 1, 0, 0, NORMAL, "interp_at_return_target", {0xC01235, 0xC080A2},
     0xFFFFFFFF},
    {"8: S above entry S otherwise: dispatch T", FN_C080A0_M1X1, 0xC0, HRV_JSR, 2, 0xC08FFF,
     0x1234, {}, 0, 0, 0, NORMAL, "dispatch_pc24", {0xC01235, 0x01F0, 0xC080A2}, 0xFFFFFFFF},
    {"9: one byte left on the stack (S_r + 2 above entry S)", FN_C08200_M1X1, 0xC0, HRV_JSR, 2,
     0xC08FFF, 0, {}, 0, 0, 0, NORMAL, "interp_at_return_target", {0xC0FF01, 0xC08201},
     0xFFFFFFFF},
    {"10: RTS through a pushed address inside the owner's frame", FN_C081A0_M1X1, 0xC0, HRV_JSR,
     2, 0xC08FFF, 0, {}, 1, 0, 0, NORMAL, "interp_at_return_target", {0xC081C0, 0xC081A3},
     0xFFFFFFFF},
    {"10->11: pushed address, untranslated T, JSR frame: continue interpreting", FN_C081A0_M1X1,
     0xC0, HRV_JSR, 2, 0xC08FFF, 0, {}, 0, 0, 0, NORMAL, "interp_continue",
     {0xC081C0, 0xC081A3, 0x01EE, HRV_JSR, 0}, 0xFFFFFFFF},
    {"10->11: pushed address, translated T: its variant", FN_C081A0_M1X1, 0xC0, HRV_JSR, 2,
     0xC08FFF, 0, {0xC081C0}, 0, 0, 0, NORMAL, "dispatch_pc24", {0xC081C0, 0x01F0, 0xC081A3},
     0xFFFFFFFF},
    {"10->11: pushed address, untranslated T, no frame: interpreter jump", FN_C081A0_M1X1, 0xC0,
     HRV_NONE, 2, 0xC08FFF, 0, {}, 0, 0, 0, NORMAL, "interp_jump", {0xC081C0, 0xC081A3, 0x01F0},
     0xFFFFFFFF},
    {"11: three bytes pushed, S_r + 2 below entry S", FN_C08220_M1X1, 0xC0, HRV_JSR, 2, 0xC08FFF,
     0, {}, 0, 0, 0, NORMAL, "interp_continue", {0xC03401, 0xC08224, 0x01EE, HRV_JSR, 0},
     0xFFFFFFFF},
};

// Googletest finds this overload by argument-dependent lookup when it prints a parameter; without
// it a failing row would appear as a dump of its bytes.
void PrintTo(const ProtoCase& c, std::ostream* os) { *os << c.why; }

class ReturnProtocol : public ::testing::TestWithParam<ProtoCase> {};

TEST_P(ReturnProtocol, Row) {
    const ProtoCase& c = GetParam();
    SCOPED_TRACE(c.why);
    fakes_reset();
    // The 65816 stack pointer names the next free byte, so the word just above the frame is at
    // $01F1 and $01F2, low byte first. A routine that has dropped its own return address pulls
    // this word instead: $1234 gives the target $C0:1235.
    g_fake->wram[k_start_s + 1] = uint8_t(c.above);
    g_fake->wram[k_start_s + 2] = uint8_t(c.above >> 8);
    g_cpu.S = k_start_s;
    g_cpu.PB = c.pb;
    fake_push_return(&g_cpu, c.ret, c.push);
    g_cpu.hrv = c.kind;
    g_fake->compiled = c.compiled;
    g_fake->owner_frame = c.owner_frame;
    g_fake->crosses_owner = c.crosses;
    g_fake->fallback_result = c.fallback_result;

    EXPECT_EQ(c.fn(&g_cpu), c.result);
    EXPECT_EQ(tail_return_pc, c.tail_pc);
    // Whatever path the return takes, the routine's own level must be gone from the call stack. A
    // level left behind would mislead the matching of later returns.
    EXPECT_EQ(varn_stack_depth(), 0);
    std::vector<FakeCall> calls;
    // The crossing query is recorded even when its answer is no. It is dropped from the list
    // unless the row is about it, so the remaining rows can insist on exactly one fallback or
    // none.
    for (const FakeCall& k : g_fake->calls)
        if (k.fn != "bounce_return_crosses_owner" || c.crosses) calls.push_back(k);
    if (!c.call) {
        // Googletest evaluates the streamed text only when the check fails, so front() is not
        // reached on an empty list.
        EXPECT_TRUE(calls.empty()) << calls.front().fn;
        return;
    }
    // This can fail with no calls as well as with too many, hence the test for empty in the
    // message. Being an ASSERT, it also guards the calls[0] accesses below.
    ASSERT_EQ(calls.size(), 1u) << (calls.empty() ? "" : calls.front().fn);
    EXPECT_EQ(calls[0].fn, c.call);
    EXPECT_EQ(calls[0].args, c.args);
    // The crossing query is exempt from the depth rule: it is asked while the return is still
    // being decided and is not itself a fallback.
    if (calls[0].fn != "bounce_return_crosses_owner") {
        EXPECT_EQ(calls[0].depth, 0) << "the level is popped before the fallback runs";
    }
    if (c.result == TRAP_YIELD) {
        ASSERT_EQ(g_fake->yield_pcs.size(), 1u);
        // The routine has already pulled the word above its frame, so execution must resume at
        // that word plus one, not at the RTS.
        EXPECT_EQ(g_fake->yield_pcs[0], 0xC01235u);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, ReturnProtocol, ::testing::ValuesIn(k_rows));

// Row 6: non-local returns over live translated levels.
struct SkipCase {
    const char* why;
    RoutineFn entry;
    // Work RAM addresses that the unwound callers would have written had they continued after
    // their call. They read 0 after the reset, so any other value means that a caller ran on.
    std::vector<uint16_t> untouched;  // stores the unwound callers never made
};
const SkipCase k_skips[] = {
    {"PLA PLA RTS to the caller's frame: the caller returns at once", FN_C080C0_M1X1, {0x15}},
    {"four PLAs: two direct-call levels unwound (n = 2)", FN_C08140_M1X1, {0x16, 0x17}},
    {"entered by a tail jump: the tail level passes the skip on (n = 1)", FN_C08180_M1X1, {0x18}},
};

void PrintTo(const SkipCase& c, std::ostream* os) { *os << c.why; }

class NonLocalReturn : public ::testing::TestWithParam<SkipCase> {};

TEST_P(NonLocalReturn, UnwindsToTheFrameTheReturnLandedIn) {
    const SkipCase& c = GetParam();
    SCOPED_TRACE(c.why);
    fakes_reset();
    g_cpu.S = k_start_s;
    fake_push_return(&g_cpu, 0xC08FFF, 2);
    g_cpu.hrv = HRV_JSR;
    // The skip has to be used up on the way out. The outermost entry therefore reports NORMAL, as
    // a remaining count would make the code that called it return early too.
    EXPECT_EQ(c.entry(&g_cpu), NORMAL) << c.why;
    // Entry S is $01EE. Back at $01F0, the two bytes of the outermost frame have been pulled and
    // nothing beyond them, however many inner frames were dropped.
    EXPECT_EQ(g_cpu.S, k_start_s) << "S as the outermost routine's own return leaves it";
    for (uint16_t addr : c.untouched) EXPECT_EQ(g_fake->wram[addr], 0) << c.why << " $" << addr;
    // The unwinding is done by the translated levels themselves: the return lands in a frame they
    // know, so no dispatcher or interpreter is needed.
    EXPECT_TRUE(g_fake->calls.empty()) << c.why << ": " << g_fake->calls.front().fn;
    EXPECT_EQ(varn_stack_depth(), 0);
    EXPECT_STREQ(current_routine_name, "(none)");
}

INSTANTIATE_TEST_SUITE_P(Skips, NonLocalReturn, ::testing::ValuesIn(k_skips));

// Enters each routine with S at $01EE and a JSR frame that returns to $C0:9000. Googletest runs
// SetUp once per test, so the table-driven tests call it again for each case to drop the previous
// case's stack, memory and recorded calls.
class Calls : public ::testing::Test {
protected:
    void SetUp() override {
        fakes_reset();
        g_cpu.S = k_start_s;
        fake_push_return(&g_cpu, 0xC08FFF, 2);
        g_cpu.hrv = HRV_JSR;
    }
    // Keeps the bank 0 writes from $0100 upward. That leaves the stack pushes and drops the
    // routines' own stores to $0010 to $0012.
    static std::vector<FakeAccess> writes() {
        std::vector<FakeAccess> w;
        for (const FakeAccess& a : g_fake->bus)
            if (a.kind == 'w' && a.bank == 0 && a.addr >= 0x0100) w.push_back(a);
        return w;
    }
};

TEST_F(Calls, JsrAndJslPushTheLastByteAndRestorePb) {
    EXPECT_EQ(FN_C08020_M1X1(&g_cpu), NORMAL);
    EXPECT_TRUE(g_fake->calls.empty());
    EXPECT_EQ(g_fake->wram[0x10], 0x12);
    // Set by the INC that follows the JSR, so it proves that the caller went on after the callee's
    // ordinary return.
    EXPECT_EQ(g_fake->wram[0x11], 1);
    EXPECT_EQ(g_fake->wram[0x12], 0x34);
    // The callee of the JSL runs with its own bank in PB, so $C0 here shows that the caller's bank
    // was put back.
    EXPECT_EQ(g_cpu.PB, 0xC0);
    EXPECT_EQ(g_cpu.S, k_start_s);
    // JSR $8007 at $C0:8020 pushes $8022 high byte first; JSL at $C0:8026
    // pushes PB, then $8029.
    const std::vector<FakeAccess> w = writes();
    ASSERT_EQ(w.size(), 5u);
    // Both calls begin at $01EE because the first callee's return has already pulled its two
    // bytes. A push stores at S and then decrements it, so the three bytes of the JSL go to $01EE,
    // $01ED and $01EC.
    const uint16_t addrs[] = {0x01EE, 0x01ED, 0x01EE, 0x01ED, 0x01EC};
    const uint8_t values[] = {0x80, 0x22, 0xC0, 0x80, 0x29};
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(w[k].addr, addrs[k]) << k;
        EXPECT_EQ(w[k].value, values[k]) << k;
        EXPECT_EQ(w[k].width, 1) << k;
    }
}

TEST_F(Calls, PostCallDeadlineStopsAtTheReturnPc) {
    // The third watchdog call is the one after JSR $8007 came back.
    g_fake->on_watchdog = [](CpuRegs*) {
        // A deadline of 0 is reached whatever the master clock says, so the next test must stop.
        // The two earlier watchdog calls belong to the entries of the caller and the callee;
        // acting on those would stop the run too soon.
        if (g_fake->watchdog_calls == 3) next_deadline = 0;
    };
    g_fake->deadline_answers = {1};
    EXPECT_EQ(FN_C08020_M1X1(&g_cpu), TRAP_YIELD);
    ASSERT_EQ(g_fake->yield_pcs.size(), 1u);
    // JSR is three bytes long, so the return PC is $8020 + 3 = $8023, one past the pushed $8022.
    // Resuming there does not repeat the call, whose frame has already been pulled.
    EXPECT_EQ(g_fake->yield_pcs[0], 0xC08023u);
    EXPECT_EQ(g_fake->wram[0x11], 0) << "the INC after the call did not run";
    EXPECT_EQ(varn_stack_depth(), 0);
}

TEST_F(Calls, CalleeWithoutVariantForTheLiveModeGoesToTheInterpreter) {
    // Indexed by mode, m * 2 + x, so the one routine given sits in slot 3. With m and x both clear
    // the call looks at slot 0 and finds null.
    static const RoutineFn only_m1x1[4] = {nullptr, nullptr, nullptr, bank_C1_8000_M1X1};
    g_cpu.m = g_cpu.x = 0;
    g_fake->fallback_result = 0;
    // Taken before the call because the expected S is relative to it: a JSL pushes three bytes,
    // which takes $01EE down to $01EB.
    const uint16_t s = g_cpu.S;
    EXPECT_EQ(varn_call(&g_cpu, only_m1x1, 0xC18000, 0xC08026, 3), NORMAL);
    ASSERT_EQ(g_fake->calls.size(), 1u);
    EXPECT_EQ(g_fake->calls[0].fn, "interp_call");
    const std::vector<uint32_t> args = {0xC18000, 0xC08026, 3, uint16_t(s - 3), HRV_JSL};
    EXPECT_EQ(g_fake->calls[0].args, args);
    EXPECT_EQ(g_cpu.PB, 0xC0) << "the caller's bank comes back whatever the result";
}

TEST_F(Calls, ComputedCall) {
    struct Case {
        const char* why;
        uint16_t pointer;
        uint32_t fallback_result;
        uint32_t result;
        // Tells a caller that carried on from one that gave up its own level, which the result
        // cannot do: it is NORMAL in both cases.
        bool continued;  // the INC after the call ran
    };
    static const Case k_cases[] = {
        {"predicted: the callee's RTS returns through the pushed address", 0x8007, 0, NORMAL, true},
        {"not predicted: dispatch; a SKIP_1 makes the routine return at once", 0x9999, 1, NORMAL,
         false},
    };
    for (const Case& c : k_cases) {
        SetUp();
        // The pointer is stored low byte first, as the 65816 reads it. The routine supplies the
        // bank, so $9999 becomes the target $C0:9999.
        g_fake->wram[0x22] = uint8_t(c.pointer);
        g_fake->wram[0x23] = uint8_t(c.pointer >> 8);
        g_fake->fallback_result = c.fallback_result;
        g_cpu.PB = 0xC0;
        // In the second case the dispatcher answers 1, a request to give up one level. The routine
        // meets it by returning at once, so its own result is NORMAL again and its INC is skipped.
        EXPECT_EQ(FN_C08240_M1X1(&g_cpu), c.result) << c.why;
        EXPECT_EQ(g_fake->wram[0x1D] == 1, c.continued) << c.why;
        EXPECT_EQ(g_cpu.PB, 0xC0) << c.why;
        EXPECT_EQ(varn_stack_depth(), 0) << c.why;
        if (c.pointer == 0x8007) {
            EXPECT_TRUE(g_fake->calls.empty()) << c.why;
            EXPECT_EQ(g_fake->wram[0x10], 0x12);
            EXPECT_EQ(g_cpu.S, k_start_s);
            continue;
        }
        ASSERT_EQ(g_fake->calls.size(), 1u) << c.why;
        EXPECT_EQ(g_fake->calls[0].fn, "dispatch_call");
        const std::vector<uint32_t> args = {0xC09999, 0xC08243, HRV_JSR};
        EXPECT_EQ(g_fake->calls[0].args, args);
    }
}

TEST_F(Calls, TailJumpHandsTheFrameOver) {
    EXPECT_EQ(FN_C08040_M1X1(&g_cpu), NORMAL);
    EXPECT_TRUE(g_fake->calls.empty()) << "FN_C08007's RTS matched FN_C08040's frame";
    // Written by FN_C08007, the target of the jump. A jump pushes nothing, so the target's RTS
    // pulls the address that was pushed for FN_C08040 and leaves S at $01F0.
    EXPECT_EQ(g_fake->wram[0x10], 0x12);
    EXPECT_EQ(g_cpu.S, k_start_s);
    // The frame kind handed to the target must have been taken up at its entry and not left
    // waiting for some later routine.
    EXPECT_EQ(hrv_pending(), 0);
    EXPECT_EQ(varn_stack_depth(), 0);
}

TEST_F(Calls, IndirectJump) {
    struct Case {
        const char* why;
        uint16_t pointer;
        const char* call;
        std::vector<uint32_t> args;
        // Fixes the order of popping and interpreting. It is 1 when the interpreter is called with
        // the routine's level still in place and 0 when the level was popped first. With no call
        // expected it is not looked at.
        int32_t depth_at_call;
    };
    static const Case k_cases[] = {
        {"predicted, with a variant: runs it under the frame", 0x8007, nullptr, {}, 0},
        {"predicted, no variant for the mode: interpreter, then pop", 0x8080,
         "interp_indirect_dispatch", {0xC08080, 0xC08060, 0x01EE, HRV_JSR}, 1},
        {"not predicted: pop, then interpreter", 0x9999, "interp_indirect_dispatch",
         {0xC09999, 0xC08060, 0x01EE, HRV_JSR}, 0},
    };
    for (const Case& c : k_cases) {
        SetUp();
        g_fake->wram[0x20] = uint8_t(c.pointer);
        g_fake->wram[0x21] = uint8_t(c.pointer >> 8);
        g_fake->fallback_result = 0;
        EXPECT_EQ(bank_C0_8060_M1X1(&g_cpu), NORMAL) << c.why;
        EXPECT_EQ(varn_stack_depth(), 0) << c.why;
        if (!c.call) {
            EXPECT_TRUE(g_fake->calls.empty()) << c.why;
            EXPECT_EQ(g_fake->wram[0x10], 0x12) << c.why;
            // The target's RTS has pulled the frame that bank_C0_8060 was entered with, which
            // brings S from $01EE to $01F0.
            EXPECT_EQ(g_cpu.S, k_start_s) << c.why;
            continue;
        }
        ASSERT_EQ(g_fake->calls.size(), 1u) << c.why;
        EXPECT_EQ(g_fake->calls[0].fn, c.call) << c.why;
        EXPECT_EQ(g_fake->calls[0].args, c.args) << c.why;
        EXPECT_EQ(g_fake->calls[0].depth, c.depth_at_call) << c.why;
        EXPECT_EQ(g_cpu.PB, 0xC0) << c.why;
    }
}

TEST_F(Calls, UncoveredInstructionContinuesInTheInterpreter) {
    g_cpu.m = g_cpu.x = 0;
    g_cpu.A = 0xBEEF;
    g_fake->fallback_result = 2;
    EXPECT_EQ(FN_C08080_M0X0(&g_cpu), 2u) << "the fallback's result is the routine's";
    // With m clear the store is 16 bits wide and goes low byte first: $EF to $0014 and $BE to
    // $0015. It must be complete before the interpreter takes over.
    EXPECT_EQ(g_fake->wram[0x14] | g_fake->wram[0x15] << 8, 0xBEEF);
    ASSERT_EQ(g_fake->calls.size(), 1u);
    EXPECT_EQ(g_fake->calls[0].fn, "interp_continue");
    // The first two arguments are equal because no jump took place: interpreting starts at the
    // uncovered instruction itself, three bytes after the entry at $C0:8080.
    const std::vector<uint32_t> args = {0xC08083, 0xC08083, 0x01EE, HRV_JSR, 1};
    EXPECT_EQ(g_fake->calls[0].args, args);
    EXPECT_EQ(g_fake->calls[0].depth, 0);
}

TEST_F(Calls, RtiPullsPAndSkipsTheReturnAddress) {
    // Discards the JSR frame that SetUp pushed, since this routine is entered with an interrupt
    // frame instead.
    fakes_reset();
    g_cpu.PB = 0x00;
    g_cpu.S = k_start_s;
    g_cpu.e = 0;
    g_cpu.X = 0x1234;
    g_cpu.Y = 0xABCD;
    // What an interrupt delivery pushed: PB, PCH, PCL, then P (m, x, carry).
    const uint8_t pushed[] = {0xC0, 0x85, 0x10, 0x31};
    for (uint8_t b : pushed) {
        g_fake->wram[g_cpu.S] = b;
        g_cpu.S = uint16_t(g_cpu.S - 1);
    }
    g_cpu.m = g_cpu.x = 1;
    g_cpu.hrv = HRV_NONE;
    EXPECT_EQ(I_NMI_M1X1(&g_cpu), NORMAL);
    EXPECT_EQ(g_cpu.S, k_start_s);
    EXPECT_EQ(g_cpu.P, 0x31);
    EXPECT_EQ(g_cpu.c, 1);
    EXPECT_EQ(g_cpu.z, 0);
    // Pulling a P with x set makes the index registers 8 bits wide, and the 65816 then clears
    // their high bytes: $1234 becomes $0034 and $ABCD becomes $00CD.
    EXPECT_EQ(g_cpu.X, 0x0034);
    EXPECT_EQ(g_cpu.Y, 0x00CD);
    EXPECT_EQ(g_fake->wram[0x30], 1);
    // RTI takes seven cycles in native mode, one more than in emulation mode, because it also
    // pulls PB. The other six belong to the body.
    EXPECT_EQ(g_cpu.cycles, 6u + 7u);
    EXPECT_TRUE(g_fake->calls.empty());
}

TEST_F(Calls, PollPoint) {
    struct Case {
        const char* why;
        int32_t sched;
        // An answer of -1 means that the fibers gave none. The first case passes it too, but there
        // the scheduler is inactive and the body runs regardless.
        int32_t answer;
        uint32_t result;
        bool body_ran;
    };
    static const Case k_cases[] = {
        {"outside the scheduler: the body runs", 0, -1, NORMAL, true},
        {"inside: the fibers' answer is the result", 1, 5, 5, false},
        {"inside, no answer: unwind from the entry", 1, -1, TRAP_YIELD, false},
    };
    for (const Case& c : k_cases) {
        SetUp();
        g_cpu.PB = 0xC5;
        g_cpu.m = g_cpu.x = 0;
        g_fake->sched_active = c.sched;
        g_fake->poll_answer = c.answer;
        EXPECT_EQ(bank_C5_3791_M0X0(&g_cpu), c.result) << c.why;
        EXPECT_EQ(g_fake->wram[0x1C] == 1, c.body_ran) << c.why;
        EXPECT_EQ(varn_stack_depth(), 0) << c.why;
        if (c.result == TRAP_YIELD) {
            ASSERT_EQ(g_fake->yield_pcs.size(), 1u);
            // Nothing of the routine has run, so the resume address is its entry, and resuming
            // reaches the poll again.
            EXPECT_EQ(g_fake->yield_pcs[0], 0xC53791u);
        }
    }
}

// --- void aliases ---

TEST(VoidAlias, PicksTheLiveModeOrInterprets) {
    struct Case {
        const char* why;
        RoutineFn alias;
        uint8_t pb, m, x;
        const char* call;
        // The address handed to the interpreter when the live mode has no variant. It is compared
        // only when a call is expected, so the first case leaves it 0.
        uint32_t target;
    };
    static const Case k_cases[] = {
        {"M1X1 has a variant", FN_C08007, 0xC0, 1, 1, nullptr, 0},
        {"M0X0 has none: the interpreter runs the routine", FN_C08007, 0xC0, 0, 0,
         "interp_run_routine", 0xC08007},
        {"M1X0 never falls back to another mode's variant", FN_C08007, 0xC0, 1, 0,
         "interp_run_routine", 0xC08007},
        {"a vector routine falls back to its vector address", I_NMI, 0x00, 0, 1,
         "interp_run_routine", 0x9E08},
    };
    for (const Case& c : k_cases) {
        fakes_reset();
        g_cpu.S = k_start_s;
        // The bank is part of the value, but two bytes are pushed, so an RTS takes the bank from
        // PB. Setting PB to the same bank keeps the two in agreement.
        fake_push_return(&g_cpu, uint32_t(c.pb) << 16 | 0x8FFF, 2);
        g_cpu.PB = c.pb;
        g_cpu.hrv = HRV_JSR;
        g_cpu.m = c.m;
        g_cpu.x = c.x;
        EXPECT_EQ(c.alias(&g_cpu), NORMAL) << c.why;
        if (!c.call) {
            EXPECT_TRUE(g_fake->calls.empty()) << c.why;
            EXPECT_EQ(g_fake->wram[0x10], 0x12) << c.why;
            continue;
        }
        ASSERT_EQ(g_fake->calls.size(), 1u) << c.why;
        EXPECT_EQ(g_fake->calls[0].fn, c.call) << c.why;
        EXPECT_EQ(g_fake->calls[0].args, std::vector<uint32_t>{c.target}) << c.why;
    }
}

TEST(VoidAliasDeathTest, LeakedSkipAborts) {
    // In this style the child process runs the test again from the start, so the statement under
    // test builds all the state it needs itself. The brackets in the pattern are escaped because
    // it is a regular expression.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            fakes_reset();
            g_cpu.S = k_start_s;
            fake_push_return(&g_cpu, 0xC08FFF, 2);
            g_cpu.hrv = HRV_NONE;          // row 5: continue at T ...
            g_fake->fallback_result = 2;   // ... where a SKIP_2 comes back
            FN_C08007(&g_cpu);
        },
        "\\[varn\\] non-local-return SKIP_2 leaked past void alias FN_C08007\n");
}

TEST(VoidAliasDeathTest, InterpreterSkipAbortsToo) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Reaches the same abort by the other route: with m and x clear the alias finds no variant,
    // and the skip comes straight from the interpreter.
    EXPECT_DEATH(
        {
            fakes_reset();
            g_cpu.PB = 0xC1;
            g_cpu.m = g_cpu.x = 0;
            g_fake->fallback_result = 1;
            bank_C1_8000(&g_cpu);
        },
        "SKIP_1 leaked past void alias bank_C1_8000\n");
}

}  // namespace
