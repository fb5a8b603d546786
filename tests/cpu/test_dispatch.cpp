// Dispatch of guest targets: the FastROM mirror rule against an in-memory
// cartridge, dispatch_pc24's three endings, the fallback reasons, the RAM
// guard, the lookup log, and the execution-mode policy's environment.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "cpu/dispatch.h"
#include "cpu/exec_policy.h"
#include "cpu/ram_guard.h"
#include "tests/cpu/test_bridge_fakes.h"

namespace {

// Holds the row address of the last variant that recorded itself, or 0 after reset(). A variant
// stores its own row's address and not the dispatched target, which is how a test can tell that
// $80:8123 ran the body of $00:8123.
uint32_t s_ran = 0;
uint32_t v_8123(CpuRegs*) {
    s_ran = 0x008123;
    return NORMAL;
}
uint32_t v_9700(CpuRegs*) {
    s_ran = 0xC09700;
    return NORMAL;
}
uint32_t v_ram(CpuRegs*) {
    s_ran = 0x7E2000;
    return NORMAL;
}
uint32_t v_m0(CpuRegs*) { return NORMAL; }

// Each row has four variant slots, indexed by the m and x flags: slot 0 is M0X0 and slot 3 is
// M1X1. The last number is the row's flags. The rows that must not be mirrored still carry an M1X1
// variant, so a refusal there comes from the mirror rule and not from an empty slot.
const DispatchRow k_rows[] = {
    {0x007000, {nullptr, nullptr, nullptr, v_8123}, 0},  // below $8000: never mirrored
    {0x008123, {nullptr, nullptr, nullptr, v_8123}, 3},
    {0x408000, {nullptr, nullptr, nullptr, v_8123}, 0},  // bank $40: never mirrored
    {0x7E2000, {nullptr, nullptr, nullptr, v_ram}, 0},
    {0x7E3000, {nullptr, nullptr, nullptr, v_ram}, 0},
    {0x7E4000, {nullptr, nullptr, nullptr, v_ram}, 0},
    {0xC08000, {v_m0, nullptr, nullptr, nullptr}, 0},
    {0xC09700, {nullptr, nullptr, nullptr, v_9700}, 0},
};
// $7E2000: 4 bytes 01 02 03 04 as translated; $7E4000 has no record.
// ($7E3000's record is never checked by these tests.)
RamGuardRow g_guard[] = {{0x7E2000, 4, 0}, {0x7E3000, 2, 0}};

// Puts the fakes, tables and guarded RAM in a state where $7E2000 passes its guard: the digest is
// computed over 1, 2, 3, 4 and the same bytes are then written at g_ram offset 0x2000. Tests that
// change those bytes rely on the next reset() to restore them.
void reset(bool with_snes) {
    bridge_fakes_reset(with_snes);
    g_guard[0].fnv1a = 0;
    const uint8_t seen[4] = {1, 2, 3, 4};
    uint32_t h = 0x811C9DC5u;
    // FNV-1a: XOR the byte in first, then multiply, with the product wrapping at 32 bits. The
    // order matters, since the guard's digest has to come out the same.
    for (uint8_t b : seen) h = (h ^ b) * 0x01000193u;
    g_guard[0].fnv1a = h;
    dispatch_install_tables(k_rows, sizeof k_rows / sizeof k_rows[0], g_guard, 2);
    for (int i = 0; i < 4; ++i) g_ram[0x2000 + i] = uint8_t(i + 1);
    s_ran = 0;
}

// One lookup at a mirrored address. A nonzero split makes the ROM bytes behind the two addresses
// differ, and compiled is the result expected from has_compiled_entry.
struct MirrorCase {
    const char* what;
    bool with_snes;
    int split;
    uint32_t target;
    int compiled;
};
const MirrorCase k_mirror[] = {
    {"same ROM byte in $80 and $00", true, 0, 0x808123, 1},
    {"different ROM bytes", true, 1, 0x808123, 0},
    {"no system object", false, 0, 0x808123, 1},
    {"offset below $8000", true, 0, 0x807000, 0},
    // $C0:8000 has no M1X1 variant; $40:8000 has one, but banks with bit 6
    // set are not tried at their mirror.
    {"bank with bit 6 set", true, 0, 0xC08000, 0},
};

TEST(Dispatch, FastRomMirrorRule) {
    for (const MirrorCase& c : k_mirror) {
        SCOPED_TRACE(c.what);
        reset(c.with_snes);
        g_bf->rom_split = c.split;
        // Both flags set select slot 3, the one the mirror candidates fill. With another mode, the
        // cases that expect 1 would find an empty slot.
        g_cpu.m = g_cpu.x = 1;
        EXPECT_EQ(has_compiled_entry(&g_cpu, c.target), c.compiled);
    }
}

TEST(Dispatch, MirroredTargetRunsTheMirrorsVariantAndLogsIt) {
    reset(true);
    // Log entries are addressed by their running number, so the total before the call is the index
    // of the entry the call adds.
    const uint32_t before = dispatch_log_total();
    dispatch_pc24(&g_cpu, 0x808123, 0x1F2, 0xC01000);
    EXPECT_EQ(s_ran, 0x008123u);
    EXPECT_EQ(g_cpu.PB, 0x80);  // the target's own bank
    const DispatchLogEntry* e = dispatch_log_entry(before);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->pc24, 0x808123u);
    EXPECT_EQ(e->source_pc24, 0xC01000u);
    EXPECT_EQ(e->found, 1);
    EXPECT_EQ(e->mirror, 1);
    EXPECT_EQ(dispatch_row_flags(0x808123), 3);  // flags follow the mirror too
    // The same address now loses its flags, because its ROM bytes no longer equal those of
    // $00:8123. The comparison therefore has to follow the current ROM state and not an earlier
    // answer.
    g_bf->rom_split = 1;
    EXPECT_EQ(dispatch_row_flags(0x808123), 0);
}

TEST(Dispatch, Pc24WithoutAnyRowReturnsToTheCaller) {
    reset(true);
    g_cpu.PB = 0xC0;
    // S starts three bytes below the $1E3 passed in, the size of a long return address. With
    // nothing to run, dispatch_pc24 still has to leave S at $1E3 and PB at the target's bank, as
    // if the callee had returned.
    g_cpu.S = 0x1E0;
    uint64_t compiled0, fallbacks0, compiled1, fallbacks1;
    // The counters are running totals, so the test compares readings from before and after the
    // call instead of fixed values.
    dispatch_counters(&compiled0, &fallbacks0);
    EXPECT_EQ(dispatch_pc24(&g_cpu, 0xC5ABCD, 0x1E3, 0xC01000), NORMAL);
    dispatch_counters(&compiled1, &fallbacks1);
    EXPECT_EQ(g_cpu.PB, 0xC5);
    EXPECT_EQ(g_cpu.S, 0x1E3);
    EXPECT_EQ(s_ran, 0u);
    EXPECT_TRUE(g_bf->slow_reads.empty());  // nothing was interpreted
    EXPECT_EQ(fallbacks1, fallbacks0 + 1);
    EXPECT_EQ(compiled1, compiled0);
}

TEST(Dispatch, Pc24WithoutTheModesVariantInterprets) {
    reset(true);
    g_cpu.m = g_cpu.x = 0;  // $C0:9700 has only an M1X1 variant
    pack_p(&g_cpu);
    poke(0xC09700, {0xE6, 0x45, 0x60});  // INC $45 (16-bit) / RTS
    // RTS pulls two bytes and adds one, so pushing $1FFF means a return to $C0:2000. The pull
    // leaves S two higher than here, which is the value passed to dispatch_pc24 as the stack level
    // to reach.
    push_return(0xC01FFF, 2);
    const uint16_t s = g_cpu.S;
    EXPECT_EQ(dispatch_pc24(&g_cpu, 0xC09700, uint16_t(s + 2), 0xC01000), NORMAL);
    EXPECT_EQ(s_ran, 0u);
    EXPECT_EQ(g_ram[0x45], 1);
    EXPECT_EQ(g_cpu.S, uint16_t(s + 2));
    EXPECT_EQ(g_cpu.PB, 0xC0);
    const DispatchLogEntry* e = dispatch_log_entry(dispatch_log_total() - 1);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->found, 0);
    EXPECT_EQ(e->mx, 0);
}

TEST(Dispatch, BounceWithoutVariantCountsAFallback) {
    reset(true);
    uint64_t c0, f0, c1, f1;
    dispatch_counters(&c0, &f0);
    // Unlike dispatch_pc24, a bounce without a variant answers 0 and leaves the next step to its
    // caller. It is given no source address, so the log entry carries $FFFFFF in that field.
    EXPECT_EQ(dispatch_bounce(&g_cpu, 0xC5ABCD, HRV_JSR), 0u);
    dispatch_counters(&c1, &f1);
    EXPECT_EQ(f1, f0 + 1);
    EXPECT_EQ(c1, c0);
    const DispatchLogEntry* e = dispatch_log_entry(dispatch_log_total() - 1);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->source_pc24, 0xFFFFFFu);
}

struct ReasonCase {
    const char* what;
    uint32_t target;
    uint8_t mode;
    const char* reason;
};
// The two $C0:8000 rows belong together: mode 3 asks for the empty M1X1 slot, while mode 4 becomes
// 4 % 4 = 0 and finds the M0X0 variant.
const ReasonCase k_reason[] = {
    {"no row anywhere", 0xC5ABCD, 3, "missing_entry"},
    {"row without the mode's variant", 0xC08000, 3, "missing_exact_variant"},
    {"mode is taken modulo 4", 0xC08000, 4, "compiled_entry_available_check_policy"},
    {"ROM row with the variant", 0xC09700, 3, "compiled_entry_available_check_policy"},
    {"mirror row through the cartridge", 0x808123, 3, "compiled_entry_available_check_policy"},
    {"work RAM as translated", 0x7E2000, 3, "compiled_entry_available_check_policy"},
    {"work RAM without a guard record", 0x7E4000, 3, "ram_guard_missing"},
};

TEST(Dispatch, FallbackReasons) {
    for (const ReasonCase& c : k_reason) {
        SCOPED_TRACE(c.what);
        reset(true);
        EXPECT_STREQ(dispatch_fallback_reason(c.target, c.mode), c.reason);
    }
    reset(true);
    // Changes the last of the four guarded bytes, so the mismatch also shows that the digest
    // reaches the end of the range.
    g_ram[0x2003] = 9;
    const uint8_t mdr = g_cpu.mdr;
    EXPECT_STREQ(dispatch_fallback_reason(0x7E2000, 3), "ram_guard_mismatch");
    EXPECT_EQ(g_cpu.mdr, mdr);  // a direct read, not a bus access
}

// The guard answers 0 to allow and 1 to refuse. It reads through the bus, so a check leaves its
// traces in the machine: mdr holds the last byte read and the cartridge saw $7E2003. A refused
// address also disappears from dispatch_lookup, although its row is still in the table.
TEST(RamGuard, AllowsMatchingBytesAndRefusesChangedOnes) {
    reset(true);
    g_cpu.mdr = 0;
    EXPECT_EQ(ram_guard_check(&g_cpu, 0x7E2000), 0);
    EXPECT_EQ(g_cpu.mdr, 4);                          // the last hashed byte
    EXPECT_EQ(g_fake_cart.last_bus_address, 0x7E2003u);
    EXPECT_NE(dispatch_lookup(&g_cpu, 0x7E2000), nullptr);
    g_ram[0x2001] = 0x77;
    testing::internal::CaptureStderr();
    for (int i = 0; i < 8; ++i) EXPECT_EQ(ram_guard_check(&g_cpu, 0x7E2000), 1);
    const std::string err = testing::internal::GetCapturedStderr();
    // Printed at the 1st, 2nd, 4th and 8th refusal only.
    EXPECT_NE(err.find("[ram-guard] $7E2000 live WRAM bytes no longer match the recompiled snapshot"), std::string::npos);
    EXPECT_NE(err.find("[x1]"), std::string::npos);
    EXPECT_NE(err.find("[x2]"), std::string::npos);
    EXPECT_EQ(err.find("[x3]"), std::string::npos);
    EXPECT_NE(err.find("[x8]"), std::string::npos);
    EXPECT_EQ(dispatch_lookup(&g_cpu, 0x7E2000), nullptr);
}

TEST(RamGuard, MissingRecordRefusesAndRangesWrapInTheBank) {
    reset(true);
    testing::internal::CaptureStderr();
    EXPECT_EQ(ram_guard_check(&g_cpu, 0x7E4000), 1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[ram-guard] $7E4000 has an AOT body but no guard record"),
              std::string::npos);
    // A range from $7F:FFFF wraps to $7F:0000, not into the next bank.
    g_ram[0x1FFFF] = 0x11;
    // g_ram starts at $7E:0000, so $7F:FFFF is offset 0x1FFFF and $7F:0000 is offset 0x10000. The
    // 0x33 at offset 0 is what a wrap around the whole 128 KB would pick up, and it would change
    // the digest.
    g_ram[0x10000] = 0x22;
    g_ram[0x00000] = 0x33;
    EXPECT_EQ(ram_guard_digest(g_ram, 0x7FFFFF, 2), ((0x811C9DC5u ^ 0x11) * 0x01000193u ^ 0x22) * 0x01000193u);
    // An empty range hashes nothing and gives the FNV starting value.
    EXPECT_EQ(ram_guard_digest(g_ram, 0x7E0000, 0), 0x811C9DC5u);
    EXPECT_EQ(ram_guard_check(&g_cpu, 0xC08000), 0);  // outside work RAM: no check
}

TEST(Dispatch, LogJsonShowsTheLast1024) {
    reset(true);
    while (dispatch_log_total() < 1500) dispatch_bounce(&g_cpu, 0xC09700, HRV_JSR);
    const uint32_t total = dispatch_log_total();
    // The log keeps the newest 1024 entries. At a total of 1500 these are numbers 476 to 1499, so
    // 475 is gone and 476 is the first one written to the JSON.
    EXPECT_EQ(dispatch_log_entry(total - 1025), nullptr);
    EXPECT_NE(dispatch_log_entry(total - 1024), nullptr);
    char* text = nullptr;
    size_t len = 0;
    FILE* f = open_memstream(&text, &len);
    dispatch_log_write_json(f);
    // The stream has to be closed before text and len are read, because open_memstream brings them
    // up to date on a flush or close. The buffer then belongs to the caller, hence the free.
    std::fclose(f);
    const std::string json(text, len);
    std::free(text);
    const std::string head = "  \"dispatch_log\": {\"total\": " + std::to_string(total) + ", \"shown\": 1024, \"events\": [{\"i\":" +
                             std::to_string(total - 1024) + ",";
    EXPECT_EQ(json.compare(0, head.size(), head), 0) << json.substr(0, 120);
    // The output is one member of a larger JSON object, with a trailing comma, so the test
    // compares text and does not parse it.
    EXPECT_EQ(json.substr(json.size() - 4), "]},\n");
    // The addresses are in decimal: 12621568 is $C09700, and 16777215 is the $FFFFFF that stands
    // for a bounce's source.
    EXPECT_NE(json.find(",{\"i\":" + std::to_string(total - 1) + ",\"pc24\":12621568,\"source_pc24\":16777215,"
                        "\"func\":\"(none)\",\"mx\":3,\"found\":1,\"mirror\":0,\"frame\":0}"),
              std::string::npos);
}

TEST(Dispatch, RomSpanMatches) {
    reset(true);
    EXPECT_EQ(cart_rom_span_matches(0xC08000, 0x0, 4), 1);
    EXPECT_EQ(cart_rom_span_matches(0xC08000, 0x1, 4), 0);  // another ROM offset
    EXPECT_EQ(cart_rom_span_matches(0xC08000, 0x0, 5), 0);  // counts are 1 to 4
    EXPECT_EQ(cart_rom_span_matches(0xC08000, 0xFFFFE, 4), 0);  // runs past the ROM
    reset(false);
    EXPECT_EQ(cart_rom_span_matches(0xC08000, 0x0, 1), 0);  // no system object
}

// --- execution-mode policy -------------------------------------------------------

struct PolicyCase {
    const char* mode;   // ORVIK_EXECUTION_MODE, null unset
    const char* floor;  // ORVIK_FORCE_FLOOR, null unset
    int32_t expect;
    const char* report;
};
// Mode names are matched without regard to case, and "hle" and "lle" are accepted for on and off.
// An unknown name is reported and the default stands. ORVIK_FORCE_FLOOR set to "1" overrides even
// "force", while "0" leaves the mode variable in charge.
const PolicyCase k_policy[] = {
    {nullptr, nullptr, EXEC_MODE_ON, "policy=on \\(default on, from build default\\)"},
    {"HLE", nullptr, EXEC_MODE_ON, "policy=on \\(default on, from ORVIK_EXECUTION_MODE\\) .* optimized=allowed publishes=optimized"},
    {"lle", nullptr, EXEC_MODE_OFF, "from ORVIK_EXECUTION_MODE\\) .* optimized=blocked publishes=floor"},
    {"Verify", nullptr, EXEC_MODE_VERIFY, "policy=verify .* optimized=allowed publishes=floor"},
    {"", nullptr, EXEC_MODE_ON, "from build default"},  // empty counts as unset
    {"fast", nullptr, EXEC_MODE_ON, "ignoring ORVIK_EXECUTION_MODE='fast' \\(expected off\\|on\\|force\\|verify\\|auto\\)"},
    {"force", "1", EXEC_MODE_OFF, "policy=off \\(default on, from ORVIK_FORCE_FLOOR\\) .* optimized=blocked publishes=floor"},
    {"force", "0", EXEC_MODE_FORCE, "policy=force \\(default on, from ORVIK_EXECUTION_MODE\\)"},
};

TEST(ExecPolicyEnv, EnvironmentDecidesOnce) {
    // The mode is decided once per process, so each case needs its own child. The threadsafe style
    // starts the test program afresh for it, so the child cannot inherit a decision already made
    // in the parent, as a plain fork would.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const PolicyCase& c : k_policy) {
        SCOPED_TRACE(std::string(c.mode ? c.mode : "(unset)") + " / " + (c.floor ? c.floor : "(unset)"));
        // Both conditions must hold: exit code 0, meaning the two calls agreed with the expected
        // mode, and a match for the report on the child's standard error. The variables have to be
        // set before the first execution_mode call, which fixes the answer.
        EXPECT_EXIT(
            {
                if (c.mode) setenv("ORVIK_EXECUTION_MODE", c.mode, 1);
                else unsetenv("ORVIK_EXECUTION_MODE");
                if (c.floor) setenv("ORVIK_FORCE_FLOOR", c.floor, 1);
                else unsetenv("ORVIK_FORCE_FLOOR");
                const int32_t first = execution_mode(EXEC_MODE_ON);
                // A second call keeps the first decision whatever it is given.
                const int32_t second = execution_mode(EXEC_MODE_AUTO);
                std::exit(first == c.expect && second == c.expect ? 0 : 1);
            },
            testing::ExitedWithCode(0), c.report);
    }
}

TEST(ExecPolicy, NamesPredicatesAndFallbackSchedule) {
    EXPECT_STREQ(execution_mode_name(EXEC_MODE_AUTO), "auto");
    // A number outside the known modes is named "off".
    EXPECT_STREQ(execution_mode_name(9), "off");
    EXPECT_TRUE(execution_mode_publishes_floor(EXEC_MODE_VERIFY));
    EXPECT_FALSE(execution_mode_publishes_floor(EXEC_MODE_AUTO));
    EXPECT_FALSE(execution_mode_allows_optimized(EXEC_MODE_OFF));
    EXPECT_TRUE(execution_mode_is_force(EXEC_MODE_FORCE));
    testing::internal::CaptureStderr();
    const uint32_t base = execution_mode_floor_fallbacks();
    // Counting on from the current total makes the loop end at exactly 512, whatever was noted
    // before. Totals 256 and 512 are reported while 9 and 257 are not, so a long run of fallbacks
    // does not print a line for each. A null name appears as "(unnamed)".
    for (uint32_t i = base; i < 512; ++i) execution_mode_note_floor_fallback(nullptr);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("FALLBACK to floor: (unnamed) (total 256)"), std::string::npos);
    EXPECT_NE(err.find("(total 512)"), std::string::npos);
    EXPECT_EQ(err.find("(total 9)"), std::string::npos);
    EXPECT_EQ(err.find("(total 257)"), std::string::npos);
    const uint32_t n = execution_mode_registered_count();
    execution_mode_register("");  // ignored
    execution_mode_register(nullptr);
    EXPECT_EQ(execution_mode_registered_count(), n);
}

}  // namespace
