// The bridge's records (step ring, edge ring), the dumps that print them
// and the interpreter targets, through the real loop where it matters.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cpu/bridge.h"
#include "cpu/dispatch.h"
#include "cpu/interp_diag.h"
#include "tests/cpu/test_bridge_fakes.h"
#include "tests/cpu/fixture_family.h"

namespace {

std::string capture(void (*dump)(int, FILE*), int n) {
    char* buf = nullptr;
    size_t len = 0;
    FILE* f = open_memstream(&buf, &len);
    dump(n, f);
    std::fclose(f);
    std::string s(buf, len);
    std::free(buf);
    return s;
}

int lines(const std::string& s) { return int(std::count(s.begin(), s.end(), '\n')); }

// A translated routine that hands its caller's run a yield unwind to
// $C0:9100 and comes back with a non-zero result.
uint32_t arm_unwind_variant(CpuRegs* r) {
    resume_log_arm_unwind(0xC09100, bridge_state()->run_depth, 0, RESUME_NESTED_HANDOFF, r->S);
    return 1;
}

const DispatchRow k_rows[] = {
    {0xC09200, {nullptr, nullptr, nullptr, arm_unwind_variant}, 0},
    {0xC18000, {nullptr, nullptr, nullptr, bank_C1_8000_M1X1}, 0},
};
const RamGuardRow k_guard[] = {{0xFFFFFFFFu, 0, 0}};

struct InterpDiag : ::testing::Test {
    void SetUp() override {
        bridge_fakes_reset(true);
        dispatch_install_tables(k_rows, 2, k_guard, 1);
        unsetenv("ORVIK_LLE_INTERP_TARGET");
        unsetenv("ORVIK_LLE_INTERP_TARGET_FILE");
        lle_targets_reset_for_test();
    }
    void TearDown() override {
        unsetenv("ORVIK_LLE_INTERP_TARGET");
        unsetenv("ORVIK_LLE_INTERP_TARGET_FILE");
        lle_targets_reset_for_test();
    }
    int32_t run_plain_at(uint32_t pc) {
        push_return(0xC09FFF, 2);
        return interp_run_at(&g_cpu, pc, g_cpu.S, nullptr, nullptr, 0, 0, 0, 0);
    }
};

// DEX / BNE taken 1000 times is one edge, not a thousand.
TEST_F(InterpDiag, ALoopIsOneEdgeWithItsRepeatCount) {
    poke(0xC09000, {0xC2, 0x10,        // REP #$10
                    0xA2, 0xE9, 0x03,  // LDX #1001
                    0xCA,              // $9005: DEX
                    0xD0, 0xFD,        // BNE $9005
                    0xE2, 0x10,        // SEP #$10
                    0x60});            // RTS
    const uint64_t before = edge_log_count();
    ASSERT_EQ(run_plain_at(0xC09000), 1);
    const uint64_t after = edge_log_count();
    ASSERT_EQ(after - before, 2u) << "the run's entry and the loop";
    EdgeLogEntry entry, loop;
    ASSERT_TRUE(edge_log_get(before, &entry));
    ASSERT_TRUE(edge_log_get(before + 1, &loop));
    EXPECT_EQ(entry.kind, EDGE_ENTRY);
    EXPECT_EQ(entry.from_pc, 0u);
    EXPECT_EQ(entry.to_pc, 0xC09000u);
    EXPECT_EQ(loop.from_pc, 0xC09006u);
    EXPECT_EQ(loop.to_pc, 0xC09005u);
    EXPECT_EQ(loop.kind, EDGE_BRANCH);
    EXPECT_EQ(loop.opcode, 0xD0);
    EXPECT_EQ(loop.repeat, 1000u);
    EXPECT_STREQ(edge_kind_name(loop.kind), "branch");
    EXPECT_FALSE(edge_log_get(after, &loop));
}

// Repeats merge with any of the last 8 entries, and the frames span them.
TEST_F(InterpDiag, RepeatsMergeAmongTheLastEightAndSpanTheirFrames) {
    frame_counter = 10;
    interp_edge_record(0x1000, 0x2000, EDGE_JUMP, 0x4C, 0x1FF);
    for (uint32_t i = 0; i < 7; ++i) interp_edge_record(0x3000 + i, 0x4000, EDGE_CALL, 0x20, 0x1FF);
    frame_counter = 12;
    const uint64_t n = edge_log_count();
    interp_edge_record(0x1000, 0x1002000, EDGE_JUMP, 0x4C, 0x1FF);  // the target is cut to 24 bits
    EXPECT_EQ(edge_log_count(), n) << "eighth from the end: merged";
    EdgeLogEntry e;
    ASSERT_TRUE(edge_log_get(n - 8, &e));
    EXPECT_EQ(e.repeat, 2u);
    EXPECT_EQ(e.first_frame, 10u);
    EXPECT_EQ(e.last_frame, 12u);
    interp_edge_record(0x3000, 0x4000, EDGE_BRANCH, 0xD0, 0x1FF);  // same ends, other kind
    EXPECT_EQ(edge_log_count(), n + 1);
    interp_edge_record(0x5000, 0x6000, EDGE_JUMP, 0x4C, 0x1FF);
    interp_edge_record(0x1000, 0x2000, EDGE_JUMP, 0x4C, 0x1FF);  // now ten back: a new entry
    EXPECT_EQ(edge_log_count(), n + 3);
    EXPECT_STREQ(edge_kind_name(0), "?");
    EXPECT_STREQ(edge_kind_name(9), "?");
    EXPECT_STREQ(edge_kind_name(EDGE_AOT_CALL), "aot_call");
    EXPECT_EQ(edge_log_capacity(), 16384u);
}

// Loops with several edges walking in and out of the window, against a
// plain model of the ring (the newest equal entry among the last 8 counts
// the repeat, else a new entry): same entries, repeats and frames.
TEST_F(InterpDiag, ManyEdgedLoopsKeepTheRingOfAPlainSearch) {
    struct Edge {
        uint32_t from, to;
        uint8_t kind;
    };
    std::vector<EdgeLogEntry> model;
    const uint64_t base = edge_log_count();
    uint32_t seed = 57;
    for (int i = 0; i < 20000; ++i) {
        seed = seed * 1103515245u + 12345u;
        // Mostly a few edges of one loop, now and then one of 40 others,
        // and some pairs that share their ends but not their kind.
        const uint32_t pick = (seed >> 16) % 64;
        const uint32_t e = pick < 48 ? pick % 5 : pick - 48 + (seed >> 8 & 1) * 24;
        const Edge edge = {0xC08000 + e * 3, 0xC08000 + (e % 7) * 16, uint8_t(e % 3 ? EDGE_BRANCH : EDGE_JUMP)};
        if (i % 1000 == 0) frame_counter++;
        interp_edge_record(edge.from, edge.to, edge.kind, 0xD0, 0x1FF);
        bool merged = false;
        for (size_t k = 1; k <= 8 && k <= model.size(); ++k) {
            EdgeLogEntry& m = model[model.size() - k];
            if (m.from_pc == edge.from && m.to_pc == edge.to && m.kind == edge.kind) {
                m.repeat++;
                m.last_frame = frame_counter;
                merged = true;
                break;
            }
        }
        if (!merged) model.push_back({edge.from, edge.to, frame_counter, frame_counter, 1, 0x1FF, edge.kind, 0xD0});
    }
    ASSERT_EQ(edge_log_count() - base, model.size());
    ASSERT_GT(model.size(), 1000u);
    const size_t first = model.size() > EDGE_LOG_CAPACITY ? model.size() - EDGE_LOG_CAPACITY : 0;
    for (size_t k = first; k < model.size(); ++k) {
        EdgeLogEntry got;
        ASSERT_TRUE(edge_log_get(base + k, &got));
        EXPECT_EQ(got.from_pc, model[k].from_pc) << k;
        EXPECT_EQ(got.to_pc, model[k].to_pc) << k;
        EXPECT_EQ(got.kind, model[k].kind) << k;
        EXPECT_EQ(got.repeat, model[k].repeat) << k;
        EXPECT_EQ(got.first_frame, model[k].first_frame) << k;
        EXPECT_EQ(got.last_frame, model[k].last_frame) << k;
    }
}

TEST_F(InterpDiag, DumpsPrintTheLastEntriesOldestFirst) {
    // Fill past the step ring so that "all" means the whole ring.
    for (uint32_t i = 0; i < RECENT_STEP_CAPACITY + 10; ++i) interp_recent_record(0x808000 + i, 3, 0x1FF0, 0xEA);
    const uint64_t count = recent_step_count();
    const std::string all = capture(interp_recent, 0);
    EXPECT_EQ(lines(all), 1 + int(RECENT_STEP_CAPACITY));
    EXPECT_EQ(all.substr(0, all.find('\n')),
              "[interp_recent] last 8192 interp steps (of " + std::to_string(count) + " total):");
    const std::string two = capture(interp_recent, 2);
    char want[200];
    std::snprintf(want, sizeof want,
                  "[interp_recent] last 2 interp steps (of %llu total):\n  f3      $%06X op=EA sp=1FF0\n"
                  "  f3      $%06X op=EA sp=1FF0\n",
                  (unsigned long long)count, 0x808000u + RECENT_STEP_CAPACITY + 8, 0x808000u + RECENT_STEP_CAPACITY + 9);
    EXPECT_EQ(two, want);

    frame_counter = 4;
    interp_edge_record(0xC08000, 0xC08100, EDGE_JUMP, 0x4C, 0x01F0);
    interp_edge_record(0xC09006, 0xC09005, EDGE_BRANCH, 0xD0, 0x01F0);
    const std::string edges = capture(interp_edges, 1);
    EXPECT_EQ(edges.substr(edges.find('\n') + 1),
              "  f4     ..4      branch   $C09006 -> $C09005 op=D0 sp=01F0 x1\n");

    const std::string pm = capture(interp_postmortem_dump, 8);
    EXPECT_EQ(pm.find("[interp_recent] last 8 interp steps"), 0u) << pm;
    EXPECT_NE(pm.find("\n[interp_edges] last 2 control transfers"), std::string::npos) << pm;
    EXPECT_NE(pm.find("\n[interp_resume] last "), std::string::npos) << pm;
}

TEST_F(InterpDiag, TargetFileIsSortedAndMatchedExactly) {
    char path[] = "/tmp/zep_targets_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const std::string text = "c08000\nxyz\n7e2000\n";
    ASSERT_EQ(write(fd, text.data(), text.size()), ssize_t(text.size()));
    close(fd);
    FILE* in = std::fopen(path, "r");
    size_t n = 0;
    uint32_t* list = lle_targets_read(in, &n);
    std::fclose(in);
    ASSERT_EQ(n, 2u);
    EXPECT_EQ(list[0], 0x7E2000u);
    EXPECT_EQ(list[1], 0xC08000u);
    std::free(list);

    setenv("ORVIK_LLE_INTERP_TARGET_FILE", path, 1);
    struct Case { uint32_t pc; int32_t want; const char* why; };
    const Case file_cases[] = {
        {0xC08000, 1, "a file entry"},
        {0x408000, 0, "file entries match on all 24 bits"},
        {0x7E2000, 1, "the other entry"},
        {0x7E2001, 0, "next address"},
    };
    for (const Case& c : file_cases) EXPECT_EQ(lle_is_interp_target(c.pc), c.want) << c.why;
    EXPECT_EQ(lle_target_file_contains(0xC08000), 1);

    lle_targets_reset_for_test();
    unsetenv("ORVIK_LLE_INTERP_TARGET_FILE");
    setenv("ORVIK_LLE_INTERP_TARGET", "c08000", 1);
    const Case single_cases[] = {
        {0xC08000, 1, "the single target"},
        {0x408000, 1, "bit 23 ignored"},
        {0xC08001, 0, "another address"},
    };
    for (const Case& c : single_cases) EXPECT_EQ(lle_is_interp_target(c.pc), c.want) << c.why;
    const uint32_t set[17] = {0x01FF8000, 0x2, 0x3, 0x4, 0x5, 0x6, 0x7, 0x8, 0x9, 0xA, 0xB, 0xC, 0xD, 0xE, 0xF, 0x10, 0x11};
    lle_set_interp_targets(set, 17);
    EXPECT_EQ(lle_is_interp_target(0x7F8000), 1) << "masked to 24 bits, then matched on 23";
    EXPECT_EQ(lle_is_interp_target(0x10), 1) << "the sixteenth";
    EXPECT_EQ(lle_is_interp_target(0x11), 0) << "only sixteen are kept";
    unlink(path);
}

TEST_F(InterpDiag, MissingTargetFileLeavesTheListEmpty) {
    setenv("ORVIK_LLE_INTERP_TARGET_FILE", "/nonexistent/zep/targets", 1);
    EXPECT_EQ(lle_is_interp_target(0xC08000), 0);
    EXPECT_EQ(lle_target_file_contains(0xC08000), 0);
    size_t n = 7;
    EXPECT_EQ(lle_targets_read(nullptr, &n), nullptr);
    EXPECT_EQ(n, 0u);
}

// The target file goes through the regular-file reader: /dev/zero never
// ended and a 400 MB file was held whole. Each refusal says why.
TEST_F(InterpDiag, TargetFileMustBeASmallRegularFile) {
    char dir[] = "/tmp/zep_targets_dir_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string big = std::string(dir) + "/big.txt";
    {
        FILE* f = std::fopen(big.c_str(), "wb");
        const std::string line = "c08000\n";
        for (size_t n = 0; n <= LLE_TARGETS_FILE_MAX; n += line.size()) std::fputs(line.c_str(), f);
        std::fclose(f);
    }
    struct Case {
        std::string path;
        const char* why;   // the reason given
    };
    const Case cases[] = {
        {"/dev/zero", "not a regular file"},
        {dir, "not a regular file"},
        {big, "larger than 1048576 bytes"},
    };
    for (const Case& c : cases) {
        lle_targets_reset_for_test();
        char why[128] = "";
        size_t n = 9;
        EXPECT_EQ(lle_targets_read_file(c.path.c_str(), &n, why, sizeof why), nullptr) << c.path;
        EXPECT_EQ(n, 0u);
        EXPECT_STREQ(why, c.why) << c.path;
        setenv("ORVIK_LLE_INTERP_TARGET_FILE", c.path.c_str(), 1);
        testing::internal::CaptureStderr();
        EXPECT_EQ(lle_is_interp_target(0xC08000), 0) << c.path;
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, "interpreter targets: " + c.path + " refused: " + c.why +
                           " (a regular file of at most 1 MiB is read)\n");
        unsetenv("ORVIK_LLE_INTERP_TARGET_FILE");
    }
    // A file at the limit is read.
    lle_targets_reset_for_test();
    ASSERT_EQ(truncate(big.c_str(), off_t(LLE_TARGETS_FILE_MAX)), 0);
    size_t n = 0;
    uint32_t* list = lle_targets_read_file(big.c_str(), &n, nullptr, 0);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(n, LLE_TARGETS_FILE_MAX / 7 + 1) << "every line, the cut last one too";
    std::free(list);
    unlink(big.c_str());
    rmdir(dir);
}

// A call into a translated routine that is an interpreter target runs on
// the interpreter: the guest's own bytes at the target, not the variant.
TEST_F(InterpDiag, CallToAnInterpreterTargetIsInterpreted) {
    poke(0xC09000, {0x22, 0x00, 0x80, 0xC1,  // JSL $C18000
                    0x60});                  // RTS
    poke(0xC18000, {0xA9, 0x77, 0x8D, 0x12, 0x00, 0x6B});  // LDA #$77 / STA $0012 / RTL
    ASSERT_EQ(run_plain_at(0xC09000), 1);
    EXPECT_EQ(g_ram[0x12], 0x34) << "without a target the variant runs";
    bridge_fakes_reset(true);
    dispatch_install_tables(k_rows, 2, k_guard, 1);
    poke(0xC09000, {0x22, 0x00, 0x80, 0xC1, 0x60});
    poke(0xC18000, {0xA9, 0x77, 0x8D, 0x12, 0x00, 0x6B});
    setenv("ORVIK_LLE_INTERP_TARGET", "418000", 1);  // bit 23 ignored
    lle_targets_reset_for_test();                     // read once per process
    ASSERT_EQ(run_plain_at(0xC09000), 1);
    EXPECT_EQ(g_ram[0x12], 0x77);
}

// The unwind is this run's: stepping goes on at its PC, the log shows the
// consume and the edge ring an external transfer to it.
TEST_F(InterpDiag, UnwindArmedForThisRunIsConsumedAtTheBounce) {
    setenv("ORVIK_YIELD_STACK_DIAG", "1", 1);  // read once: quiet before frame 5390
    poke(0xC09000, {0x20, 0x00, 0x92,  // JSR $9200 (arms the unwind)
                    0x60});            // RTS
    poke(0xC09100, {0xA9, 0x42, 0x8D, 0x50, 0x00, 0x60});  // LDA #$42 / STA $0050 / RTS
    ASSERT_EQ(run_plain_at(0xC09000), 1);
    EXPECT_EQ(g_ram[0x50], 0x42);
    EXPECT_EQ(bridge_state()->unwind_armed, 0);
    ResumeLogEntry last;
    ASSERT_TRUE(resume_log_get(resume_log_count() - 1, &last));
    EXPECT_STREQ(resume_kind_name(last.kind), "unwind_consume");
    EXPECT_STREQ(resume_reason_name(last.reason), "yield_unwind");
    EXPECT_EQ(last.to_pc, 0xC09100u);
    bool external = false;
    for (uint64_t i = edge_log_count() > 8 ? edge_log_count() - 8 : 0; i < edge_log_count(); ++i) {
        EdgeLogEntry e;
        if (edge_log_get(i, &e) && e.kind == EDGE_EXTERNAL && e.to_pc == 0xC09100) external = true;
    }
    EXPECT_TRUE(external);
    // With ORVIK_YIELD_STACK_DIAG the consume is reported, from frame 5390 on.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            bridge_fakes_reset(true);
            dispatch_install_tables(k_rows, 2, k_guard, 1);
            poke(0xC09000, {0x20, 0x00, 0x92, 0x60});
            poke(0xC09100, {0x60});
            frame_counter = 5389;
            run_plain_at(0xC09000);
            frame_counter = 5390;
            run_plain_at(0xC09000);
            std::fflush(nullptr);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0),
        "^\\[yield_stack\\] frame=5390 bounce=\\$C09200 sp_pre=\\$01EC sp_unwind=\\$01EC resume=\\$C09100\n$");
}

// The [ibr] trace follows a run whose entry lies in ORVIK_IBRWATCH's range:
// its entry, the bounce, the consumed unwind and the return that ends it.
TEST_F(InterpDiag, IbrLinesFollowTheRunThroughItsBounce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("ORVIK_IBRWATCH", "c09000-c09000", 1);
            poke(0xC09000, {0x20, 0x00, 0x92, 0x60});  // JSR $9200 (arms the unwind) / RTS
            poke(0xC09100, {0x60});                    // RTS
            run_plain_at(0xC09000);
            std::fflush(nullptr);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0),
        "^\\[ibr\\] ENTER frame=0 pc=\\$C09000 s_exit=\\$01EE cpu->S=\\$01EE\n"
        "\\[ibr\\] call op=\\$20 pc=\\$C09000 -> \\$C09200 sp_pre=\\$01EC aot_ret=1 sp_post=\\$01EC\n"
        "\\[ibr\\] yield-unwind -> \\$C09100 sp=\\$01EC yield_pc=\\$000000 sched=0 depth=1\n"
        "\\[ibr\\] ret  op=\\$60 pc=\\$C0A000 sp=\\$01F0 \\(s_enter=\\$01EE exit=1\\)\n$");
}

TEST_F(InterpDiag, BounceOverrideSitsOverTheEnvironment) {
    EXPECT_EQ(lle_bounce_enabled(), 1);
    lle_set_bounce_override(0);
    EXPECT_EQ(lle_bounce_enabled(), 0);
    lle_set_bounce_override(5);
    EXPECT_EQ(lle_bounce_enabled(), 1);
    lle_set_bounce_override(-3);
    EXPECT_EQ(lle_bounce_enabled(), 1);
}

}  // namespace
