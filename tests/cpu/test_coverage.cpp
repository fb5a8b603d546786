// Coverage capture: the enable decision, sites, work-RAM routines, costs,
// ticks on a test clock, the capture's paths and files. Files are parsed
// with nlohmann-json; only the tests read them that way.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "core/run/runtime.h"
#include "core/snes.h"
#include "cpu/coverage.h"
#include "cpu/coverage_internal.h"
#include "core/cpu_regs.h"

namespace {

// Cleared before and after every test, since a value left over from the shell or from an earlier
// test would change the enable decision or the paths. HOME is not in the list: SetUp saves it and
// TearDown puts it back.
const char* const k_vars[] = {"ORVIK_TIER2_CAPTURE", "ORVIK_TIER2", "ORVIK_TIER2_JOURNAL", "ORVIK_TIER2_MANIFEST",
                              "ORVIK_COVERAGE_DIR", "ORVIK_TIER2_VERBOSE", "XDG_STATE_HOME"};

// A file that cannot be opened reads as an empty string, so a comparison with "" accepts a missing
// file as well as an empty one.
std::string slurp(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool exists(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0;
}

time_t s_now = 1000;
time_t test_clock() { return s_now; }
int s_flushes = 0;
void count_flush() { s_flushes++; }

// Gives each test its own temporary directory, a descriptor named "zep", a cleared environment and
// freshly reset coverage state. Capture is off until a test turns it on, through capture_on or its
// own variables.
struct Coverage : ::testing::Test {
    // mkdtemp rewrites the X's in place, so this must be a writable array and not a pointer to a
    // literal.
    char dir[64] = "/tmp/zep_cov_XXXXXX";
    std::string home;
    PortDescriptor port{};

    void SetUp() override {
        ASSERT_NE(mkdtemp(dir), nullptr);
        const char* h = getenv("HOME");
        home = h ? h : "";
        for (const char* v : k_vars) unsetenv(v);
        port.name = "zep";
        set_port_descriptor(&port);
        coverage_reset_for_test();
        coverage_set_clock(test_clock);
        s_now = 1000;
        s_flushes = 0;
        frame_counter = 0;
    }
    void TearDown() override {
        coverage_reset_for_test();
        for (const char* v : k_vars) unsetenv(v);
        // HOME is put back only if it had a value. A test may have unset it, and an empty saved
        // string stands for none.
        if (!home.empty()) setenv("HOME", home.c_str(), 1);
        set_port_descriptor(nullptr);
        EXPECT_EQ(system((std::string("rm -rf ") + dir).c_str()), 0);
    }
    std::string path(const char* name) const { return std::string(dir) + "/" + name; }
    // Capture on through the environment, files in the temporary directory.
    void capture_on() {
        // The variables must be set before the reset, as a decision already taken would not look
        // at them again. The test clock goes in after the reset and before the capture begins,
        // since the capture id contains the time.
        setenv("ORVIK_TIER2_CAPTURE", "1", 1);
        setenv("ORVIK_COVERAGE_DIR", dir, 1);
        coverage_reset_for_test();
        coverage_set_clock(test_clock);
        // An ASSERT in a helper returns from the helper only, so after a failure here the calling
        // test still runs on without a capture.
        ASSERT_EQ(coverage_enabled(), 1);
        coverage_begin_capture("ab12", "main", "pd", "lorom");
    }
    const CoverageSite& site(int32_t i) const { return g_cov.sites[i]; }
};

// Each row: the environment and setters, then the decision.
TEST_F(Coverage, EnableDecisionTable) {
    // ui and feature are 0 or 1; config and launch use -1 for no opinion. The rows fix the
    // precedence: launch beats the environment, as with capture "1" and launch 0, and config beats
    // the UI and mod switches. ORVIK_TIER2 counts when the capture variable is empty but not when
    // it holds an unreadable word. A journal path turns capture on even after such a word, but not
    // against a capture value of "0".
    struct Case {
        const char *capture, *tier2, *journal;
        int32_t ui, feature, config, launch;
        int32_t enabled;
        const char* source;
        const char* message;  // on stderr, or null for none
    };
    const Case cases[] = {
        {nullptr, nullptr, nullptr, 0, 0, -1, -1, 0, "default", nullptr},
        {nullptr, nullptr, nullptr, 1, 0, -1, -1, 1, "default", nullptr},
        {nullptr, nullptr, nullptr, 0, 1, -1, -1, 1, "mod", nullptr},
        {nullptr, nullptr, nullptr, 1, 1, 0, -1, 0, "config", nullptr},
        {"YES", nullptr, nullptr, 0, 0, -1, -1, 1, "environment", nullptr},
        {"Off", nullptr, nullptr, 1, 0, -1, -1, 0, "environment", nullptr},
        {"enable", nullptr, nullptr, 0, 0, -1, -1, 0, "default", "[coverage] invalid boolean 'enable'; override ignored\n"},
        {"enable", nullptr, "/j.jsonl", 0, 0, -1, -1, 1, "journal environment", "invalid boolean"},
        {"absolutely", nullptr, nullptr, 1, 0, -1, -1, 1, "default", ""},
        {"bogus", "1", nullptr, 0, 0, -1, -1, 0, "default", "invalid boolean 'bogus'"},
        {"", "true", nullptr, 0, 0, -1, -1, 1, "environment", nullptr},
        {"0", nullptr, "/j.jsonl", 0, 0, -1, -1, 0, "environment", nullptr},
        {nullptr, nullptr, "0", 0, 0, -1, -1, 0, "default", nullptr},
        {"1", nullptr, nullptr, 0, 0, -1, 0, 0, "launch", nullptr},
        {nullptr, nullptr, nullptr, 0, 0, 0, 1, 1, "launch", nullptr},
    };
    for (const Case& c : cases) {
        for (const char* v : k_vars) unsetenv(v);
        if (c.capture) setenv("ORVIK_TIER2_CAPTURE", c.capture, 1);
        if (c.tier2) setenv("ORVIK_TIER2", c.tier2, 1);
        if (c.journal) setenv("ORVIK_TIER2_JOURNAL", c.journal, 1);
        coverage_reset_for_test();
        testing::internal::CaptureStderr();
        coverage_set_ui_toggle(c.ui);
        coverage_set_feature_enabled(c.feature);
        coverage_set_cli(1, c.config, c.launch);
        const std::string err = testing::internal::GetCapturedStderr();
        const std::string label = std::string(c.capture ? c.capture : "-") + "/" + (c.tier2 ? c.tier2 : "-") + "/" +
                                  (c.journal ? c.journal : "-");
        EXPECT_EQ(coverage_enabled(), c.enabled) << label;
        EXPECT_STREQ(coverage_enable_source(), c.source) << label;
        if (!c.message || !c.message[0]) EXPECT_EQ(err, "") << label;
        else EXPECT_NE(err.find(c.message), std::string::npos) << label << ": " << err;
        // The environment is read once: a second resolution prints nothing.
        testing::internal::CaptureStderr();
        coverage_resolve_enable();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << label;
    }
    EXPECT_EQ(coverage_mod_exposed(), 1);
}

TEST_F(Coverage, SwitchingOffWritesOneCheckpointFirst) {
    capture_on();
    unsetenv("ORVIK_TIER2_CAPTURE");
    coverage_set_flush_hook(count_flush);
    // The launch value 1 keeps capture on without the variable, so nothing is flushed. Only the
    // change from on to off calls the hook, and a repeated off does not call it again.
    coverage_set_cli(0, -1, 1);
    EXPECT_EQ(s_flushes, 0);
    coverage_set_cli(0, -1, 0);
    EXPECT_EQ(s_flushes, 1);
    EXPECT_EQ(coverage_enabled(), 0);
    coverage_set_cli(0, -1, 0);
    EXPECT_EQ(s_flushes, 1) << "already off";
    coverage_set_flush_hook(nullptr);
}

TEST_F(Coverage, NothingIsRecordedWhileOff) {
    EXPECT_EQ(coverage_enabled(), 0);
    EXPECT_EQ(coverage_observe_site(1, 2, 3, 0, -1), -1);
    coverage_site_outcome(1, 0x7E2000, 3, 0, 1);
    coverage_record_cpu_cost(0x808000, 3, 0, 2);
    EXPECT_EQ(g_cov.site_count, 0u);
    EXPECT_EQ(g_cov.ram_count, 0u);
    // The cost table is allocated when a sample is recorded, so it must still be null while
    // capture is off.
    EXPECT_EQ(g_cov.costs, nullptr);
}

TEST_F(Coverage, SitesAreKeyedByAddressesKindAndMode) {
    capture_on();
    const int32_t a = coverage_observe_site(0x808000, 0x809000, 3, 0, -1);
    EXPECT_EQ(coverage_observe_site(0x808000, 0x809000, 3, 0, -1), a);
    const int32_t other_kind = coverage_observe_site(0x808000, 0x809000, 3, 1, -1);
    const int32_t other_mode = coverage_observe_site(0x808000, 0x809000, 2, 0, -1);
    EXPECT_NE(other_kind, a);
    EXPECT_NE(other_mode, a);
    EXPECT_NE(other_mode, other_kind);
    EXPECT_EQ(site(a).pending, 2u);
    coverage_site_outcome(0x808000, 0x809000, 3, 0, 1);
    coverage_site_outcome(0x808000, 0x809000, 3, 0, 3);
    coverage_site_outcome(0x808000, 0x809000, 3, 0, 2);
    // Two observations left two pending hits, and then three outcomes arrived. The first two use
    // them up; the third must leave the count at 0 instead of wrapping below it.
    EXPECT_EQ(site(a).pending, 0u);
    EXPECT_EQ(site(a).completed, 1u);
    EXPECT_EQ(site(a).yielded, 1u);
    EXPECT_EQ(site(a).observed, 1u);
    // An outcome alone makes the site with nothing pending.
    coverage_site_outcome(0x80A000, 0x80B000, 3, 2, 0);
    // Three sites came from the observations above: a, the other kind and the other mode. The lone
    // outcome therefore creates the fourth, at index 3.
    EXPECT_EQ(g_cov.site_count, 4u);
    EXPECT_EQ(site(3).pending, 0u);
    EXPECT_EQ(site(3).bail, 1u);
    EXPECT_STREQ(site(3).fallback_reason, coverage_fallback_reason(0x80B000, 3));
    int32_t sites = 0;
    uint64_t completed = 0, bail = 0;
    coverage_site_totals(&sites, &completed, &bail);
    EXPECT_EQ(sites, 4);
    EXPECT_EQ(completed, 1u);
    EXPECT_EQ(bail, 1u);
}

TEST_F(Coverage, TheSiteTableStopsAt65536) {
    capture_on();
    for (uint32_t i = 0; i < 65536; ++i) ASSERT_EQ(coverage_observe_site(i, i, 3, 0, 0), int32_t(i));
    EXPECT_EQ(coverage_observe_site(0x900000, 0x900000, 3, 0, -1), -1);
    coverage_site_outcome(0x900001, 0x900001, 3, 0, 1);
    EXPECT_EQ(g_cov.overflowed_tuples, 2u);
    coverage_site_outcome(5, 5, 3, 0, 1);
    EXPECT_EQ(site(5).completed, 1u) << "earlier sites keep counting";
    EXPECT_EQ(g_cov.site_count, 65536u);
}

TEST_F(Coverage, WorkRamRoutinesAreSnapshottedAndRechecked) {
    capture_on();
    // i * 3 wraps at 256, so byte 511 holds 1533 - 1280 = 253. A changing pattern reveals a copy
    // that starts at the wrong offset, which equal bytes would hide.
    for (uint32_t i = 0; i < 512; ++i) g_ram[0x2000 + i] = uint8_t(i * 3);
    coverage_observe_site(0x808000, 0x7E2000, 3, 0, -1);
    EXPECT_EQ(g_cov.ram_count, 0u) << "a pending hit alone makes no record";
    coverage_site_outcome(0x808000, 0xC08000, 3, 0, 1);
    EXPECT_EQ(g_cov.ram_count, 0u) << "bank $C0 is not work RAM";
    // A marker for the last bus value: taking the snapshot has to read memory without changing
    // mdr.
    g_cpu.mdr = 0x5C;
    coverage_site_outcome(0x808000, 0x7E2000, 3, 0, 1);
    ASSERT_EQ(g_cov.ram_count, 1u);
    const RamRoutine& r = g_cov.ram[0];
    EXPECT_EQ(g_cpu.mdr, 0x5C) << "the snapshot moved the open-bus byte";
    EXPECT_EQ(r.entry_pc24, 0x7E2000u);
    EXPECT_EQ(r.first_caller, 0x808000u);
    EXPECT_EQ(r.bytes[511], uint8_t(511 * 3));
    // The 32-bit FNV-1a hash of the 512 bytes, worked out again here so that the stored value is
    // checked against the algorithm.
    uint32_t h = 0x811C9DC5u;
    for (uint32_t i = 0; i < 512; ++i) h = (h ^ uint8_t(i * 3)) * 0x01000193u;
    EXPECT_EQ(r.hash, h);
    // Hits 2 to 64 look again; then only at multiples of 256.
    while (r.hits < 64) coverage_site_outcome(0x808000, 0x7E2000, 3, 0, 1);
    // $2100 lies inside the snapshot, which covers $2000 to $21FF. The change must go unnoticed
    // until a call finds 256 hits already counted; that call, the 257th hit, looks again and marks
    // the routine.
    g_ram[0x2100] ^= 0xFF;
    while (r.hits < 256) {
        coverage_site_outcome(0x808000, 0x7E2000, 3, 0, 1);
        ASSERT_EQ(r.nondeterministic, 0) << "at hit " << r.hits;
    }
    coverage_site_outcome(0x808000, 0x7E2000, 3, 0, 1);
    EXPECT_EQ(r.nondeterministic, 1);
    // A routine whose entry wraps inside bank $7F.
    coverage_site_outcome(0x808000, 0x7FFF00, 3, 0, 1);
    // Offset $100 from $7FFF00 would be $800000. The copy wraps to $7F0000 instead, which is
    // g_ram[0x10000].
    EXPECT_EQ(g_cov.ram[1].bytes[0x100], g_ram[0x10000]);
    // Two routines exist already, so 62 more fill the 64 places. Entries one byte apart are
    // separate routines although their bytes overlap, because the entry address is the key.
    for (uint32_t i = 0; i < 62; ++i) coverage_site_outcome(0x808000, 0x7E3000 + i, 3, 0, 1);
    EXPECT_EQ(g_cov.ram_count, 64u);
    coverage_site_outcome(0x808000, 0x7E4000, 3, 0, 1);
    EXPECT_EQ(g_cov.ram_routines_overflow, 1u);
}

TEST_F(Coverage, CostTableProbesAtMost32Slots) {
    capture_on();
    // Addresses 0x20000 apart share a slot: the 33rd finds no room.
    for (uint32_t j = 0; j < 33; ++j) coverage_record_cpu_cost(j * 0x20000, 0, 0, 4);
    EXPECT_EQ(coverage_dropped_cost_samples(), 1u);
    coverage_record_cpu_cost(0, 0, 0, 6);
    coverage_record_cost(1, 0, 0, 0, 5);  // the SA-1 at the same address: its own slot
    uint64_t count = 0, cycles = 0, slots = 0;
    for (uint32_t i = 0; i < COVERAGE_COST_SLOTS; ++i)
        if (g_cov.costs[i].used) {
            slots++;
            count += g_cov.costs[i].count;
            cycles += g_cov.costs[i].cycles;
        }
    // 32 samples of 4 cycles were kept, then 6 cycles were added at address 0 and 5 in the SA-1's
    // slot. That makes 33 slots, 34 samples and 128 + 11 = 139 cycles; the dropped sample is in
    // none of them.
    EXPECT_EQ(slots, 33u);
    EXPECT_EQ(count, 34u);
    EXPECT_EQ(cycles, 32u * 4 + 6 + 5);
    coverage_begin_capture("ab12", "main", "pd", "lorom");
    EXPECT_EQ(g_cov.costs, nullptr) << "a new capture starts with no costs";
    EXPECT_EQ(coverage_dropped_cost_samples(), 0u);
}

TEST_F(Coverage, TicksStampThenCheckpointEveryFiveSeconds) {
    capture_on();
    // Asking for the path here gets the one-time "enabled" message out of the way, as the stderr
    // check further down expects the verbose line alone.
    const std::string manifest = coverage_manifest_path("zep");
    coverage_checkpoint_tick();
    EXPECT_FALSE(exists(manifest)) << "the first tick only stamps the time";
    // The stamp is at 1000, so 1004 is too early and 1005 writes. The interval then restarts from
    // 1005, which makes 1009 too early again.
    s_now += 4;
    coverage_checkpoint_tick_interp();
    EXPECT_FALSE(exists(manifest));
    s_now += 1;
    // Set after the reset, so this variable has to be read later than the enable decision, when
    // the checkpoint is written.
    setenv("ORVIK_TIER2_VERBOSE", "1", 1);
    testing::internal::CaptureStderr();
    coverage_checkpoint_tick();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[tier2] per-run coverage manifest: " + manifest + "\n");
    EXPECT_TRUE(exists(manifest));
    unlink(manifest.c_str());
    s_now += 4;
    coverage_checkpoint_tick();
    EXPECT_FALSE(exists(manifest));
    // The journal is flushed when the second changes, not before.
    coverage_observe_site(0x808000, 0x809000, 3, 0, -1);
    const std::string journal = coverage_journal_path("zep");
    coverage_checkpoint_tick();
    // The row was observed at 1009, the same second as the last tick, so it is still held back.
    // The tick at 1010 puts it in the file.
    EXPECT_EQ(slurp(journal), "");
    s_now += 1;
    coverage_checkpoint_tick();
    EXPECT_NE(slurp(journal), "");
}

TEST_F(Coverage, PathsFollowTheEnvironment) {
    char t[160];
    struct Case {
        // A null leaves the variable unset. ORVIK_COVERAGE_DIR beats XDG_STATE_HOME and HOME and
        // is used directly, while XDG_STATE_HOME gets an "orvik-coverage" folder and HOME a hidden
        // one. A fixed manifest ending in .json gives a journal ending in .jsonl; without that
        // ending, .jsonl is appended.
        const char *cov, *xdg, *home, *manifest, *journal;
        const char *title;
        std::string want_manifest, want_journal;  // "ID" stands for the capture id
    };
    const std::string d = dir;
    const Case cases[] = {
        {nullptr, dir, nullptr, nullptr, nullptr, "zep", d + "/orvik-coverage/zep/ID.json", d + "/orvik-coverage/zep/ID.jsonl"},
        {nullptr, nullptr, dir, nullptr, nullptr, "A b/c", d + "/.orvik-coverage/A_b_c/ID.json", d + "/.orvik-coverage/A_b_c/ID.jsonl"},
        {dir, dir, dir, nullptr, "/tmp/j.jsonl", "zep", d + "/zep/ID.json", "/tmp/j.jsonl"},
        {nullptr, nullptr, nullptr, "/tmp/m.json", nullptr, "zep", "/tmp/m.json", "/tmp/m.jsonl"},
        {nullptr, nullptr, nullptr, "/tmp/m", nullptr, "zep", "/tmp/m", "/tmp/m.jsonl"},
    };
    for (const Case& c : cases) {
        for (const char* v : k_vars) unsetenv(v);
        unsetenv("HOME");
        setenv("ORVIK_TIER2_CAPTURE", "1", 1);
        if (c.cov) setenv("ORVIK_COVERAGE_DIR", c.cov, 1);
        if (c.xdg) setenv("XDG_STATE_HOME", c.xdg, 1);
        if (c.home) setenv("HOME", c.home, 1);
        if (c.manifest) setenv("ORVIK_TIER2_MANIFEST", c.manifest, 1);
        if (c.journal) setenv("ORVIK_TIER2_JOURNAL", c.journal, 1);
        coverage_reset_for_test();
        coverage_set_clock(test_clock);
        coverage_begin_capture("ab12", "main", "", "lorom");
        testing::internal::CaptureStderr();
        const std::string m = coverage_manifest_path(c.title);
        const std::string err = testing::internal::GetCapturedStderr();
        // Rebuilds the expected id from the cleaned title, the test clock's 1000, the process id
        // and the capture serial. In "A b/c" the blank and the slash turn into underscores, so the
        // title stays a single path component. The id is compared only after
        // coverage_manifest_path, the call that passes the title in.
        std::snprintf(t, sizeof t, "%s_1000_p%ld_s%u", c.title[0] == 'A' ? "A_b_c" : c.title, long(getpid()),
                      g_cov.capture_serial);
        EXPECT_STREQ(g_cov.capture_id, t);
        auto id = [&](std::string s) { return std::regex_replace(s, std::regex("ID"), t); };
        EXPECT_EQ(m, id(c.want_manifest));
        EXPECT_EQ(coverage_journal_path(c.title), id(c.want_journal));
        EXPECT_EQ(err, "[coverage] enabled (environment); export: " + m + "\n");
        // A directory that the capture makes itself must be open to its owner only. A fixed
        // manifest here goes into /tmp, which is there already, so its mode is not checked.
        if (!c.manifest) {
            struct stat st;
            ASSERT_EQ(stat(m.substr(0, m.rfind('/')).c_str(), &st), 0) << m;
            EXPECT_EQ(st.st_mode & 0777, 0700u);
        }
    }
    // Neither directory variable nor HOME: under the working directory.
    for (const char* v : k_vars) unsetenv(v);
    unsetenv("HOME");
    setenv("ORVIK_TIER2_CAPTURE", "1", 1);
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(chdir(dir), 0);
    coverage_reset_for_test();
    coverage_begin_capture("ab12", "main", "", "lorom");
    testing::internal::CaptureStderr();
    // rfind with position 0 matches only at the start, so this tests the prefix. The rest of the
    // name holds the process id and the serial, which change between runs.
    EXPECT_EQ(std::string(coverage_manifest_path("zep")).rfind("./.orvik-coverage/zep/zep_", 0), 0u);
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(exists(std::string(dir) + "/.orvik-coverage/zep"));
    ASSERT_EQ(chdir(old), 0);
}

TEST_F(Coverage, PathFailuresAreReportedAndCounted) {
    setenv("ORVIK_TIER2_CAPTURE", "1", 1);
    struct Case { const char* var; std::string value; const char* why; };
    // A path of 1024 characters is one too long for a 1024-byte buffer, because the terminator
    // needs a byte too: "/" plus 1023 letters just misses. /proc does not let directories be
    // created in it, which makes the last row fail whatever rights the user has.
    const Case cases[] = {
        {"ORVIK_COVERAGE_DIR", "/" + std::string(1030, 'x'), "a directory of 1024 characters or more"},
        {"ORVIK_TIER2_MANIFEST", "/" + std::string(1023, 'm'), "a manifest of 1024 characters"},
        {"ORVIK_COVERAGE_DIR", "/proc/zep-no-such/dir", "a directory that cannot be made"},
    };
    for (const Case& c : cases) {
        unsetenv("ORVIK_COVERAGE_DIR");
        unsetenv("ORVIK_TIER2_MANIFEST");
        setenv(c.var, c.value.c_str(), 1);
        coverage_reset_for_test();
        coverage_begin_capture("ab12", "main", "", "lorom");
        testing::internal::CaptureStderr();
        EXPECT_STREQ(coverage_manifest_path("zep"), "") << c.why;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "[coverage] cannot create capture directory/path\n") << c.why;
        EXPECT_EQ(coverage_io_failed(), 1) << c.why;
        // Rows count as failures without further messages.
        testing::internal::CaptureStderr();
        coverage_observe_site(1, 2, 3, 0, -1);
        coverage_site_outcome(1, 2, 3, 0, 1);
        coverage_checkpoint_now("zep");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.why;
        // The pending hit and the completion each try to write a journal row, so two failures are
        // counted. The checkpoint adds none.
        EXPECT_EQ(g_cov.journal_row_failures, 2u) << c.why;
    }
    // A manifest of 1023 characters fits, but its ".tmp" needs more room
    // than a 1024-byte buffer: the checkpoint is sized for it.
    unsetenv("ORVIK_COVERAGE_DIR");
    const std::string long_manifest = std::string(dir) + "/" + std::string(1022 - std::strlen(dir), 'n');
    ASSERT_EQ(long_manifest.size(), 1023u);
    setenv("ORVIK_TIER2_MANIFEST", long_manifest.c_str(), 1);
    setenv("ORVIK_TIER2_JOURNAL", path("j.jsonl").c_str(), 1);  // ".jsonl" would not fit
    coverage_reset_for_test();
    coverage_begin_capture("ab12", "main", "", "lorom");
    testing::internal::CaptureStderr();
    EXPECT_EQ(coverage_manifest_path("zep"), long_manifest);
    coverage_checkpoint_now("zep");
    const std::string err = testing::internal::GetCapturedStderr();
    // The name is longer than the file system allows: the checkpoint fails
    // cleanly, with its message, instead of overrunning a buffer.
    EXPECT_NE(err.find("[coverage] cannot write checkpoint: " + long_manifest + ".tmp"), std::string::npos) << err;
}

TEST_F(Coverage, FixedManifestIsArchivedWhenTheNextImageBoots) {
    const std::string m = path("m.json");
    setenv("ORVIK_TIER2_CAPTURE", "1", 1);
    setenv("ORVIK_TIER2_MANIFEST", m.c_str(), 1);
    coverage_reset_for_test();
    coverage_begin_capture("ab12", "main", "", "lorom");
    testing::internal::CaptureStderr();
    coverage_checkpoint_now("zep");
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(exists(m));
    const std::string first_id = g_cov.capture_id;
    coverage_end_capture();  // a final checkpoint over m.json
    // Both captures use the same fixed path, so beginning the second has to move the first
    // manifest aside. Otherwise the second one's checkpoint would replace the finished file.
    coverage_begin_capture("cd34", "main", "", "lorom");
    EXPECT_FALSE(exists(m));
    EXPECT_TRUE(exists(m + "." + first_id + ".previous.json"));
}

TEST_F(Coverage, EmptyCaptureIsValidJson) {
    capture_on();
    testing::internal::CaptureStderr();
    coverage_checkpoint_now("zep");
    testing::internal::GetCapturedStderr();
    const std::string text = slurp(coverage_manifest_path("zep"));
    const nlohmann::json j = nlohmann::json::parse(text);
    EXPECT_EQ(j["discoveries"], nlohmann::json::array());
    EXPECT_EQ(j["ram_routines"], nlohmann::json::array());
    EXPECT_EQ(j["costs"], nlohmann::json::array());
    EXPECT_EQ(j["ram_routines_overflow"], 0);
    EXPECT_EQ(j["dropped_cost_samples"], 0);
    EXPECT_EQ(j["checkpoint_complete"], true);
    EXPECT_NE(text.find("\"discoveries\":[],"), std::string::npos);
}

// A link planted at the checkpoint's temporary name is removed, not
// followed into the file it points at.
TEST_F(Coverage, CheckpointIgnoresALinkAtItsTemporaryName) {
    capture_on();
    const std::string manifest = coverage_manifest_path("zep");
    const std::string victim = path("victim.txt");
    {
        FILE* f = std::fopen(victim.c_str(), "wb");
        std::fputs("keep me", f);
        std::fclose(f);
    }
    // Opening this name for writing would go through the link and empty the victim file, so the
    // checkpoint has to remove the name before creating its own file.
    ASSERT_EQ(symlink(victim.c_str(), (manifest + ".tmp").c_str()), 0);
    testing::internal::CaptureStderr();
    coverage_checkpoint_now("zep");
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(slurp(victim), "keep me");
    EXPECT_NE(slurp(manifest).find("\"checkpoint_complete\":true"), std::string::npos);
    struct stat st;
    // lstat looks at the name itself, where stat would follow a link. Its failure shows that
    // nothing is left at the temporary name after the checkpoint.
    EXPECT_EQ(lstat((manifest + ".tmp").c_str(), &st), -1);
}

// One checkpoint byte for byte, with the capture id, time and process id
// masked.
TEST_F(Coverage, CheckpointGolden) {
    setenv("ORVIK_TIER2_CAPTURE", "1", 1);
    setenv("ORVIK_COVERAGE_DIR", dir, 1);
    coverage_reset_for_test();
    coverage_set_clock(test_clock);
    frame_counter = 3;
    // The quote in the digest comes out as an underscore in the manifest, so the field needs no
    // JSON escaping.
    coverage_begin_capture("ab\"12", "main", "pd", "lorom");
    std::strcpy(g_cov.build_digest, "bd");
    coverage_set_generation_digest("gd");
    coverage_count_tier_hit();
    // The low two bits, 3, come out as M1X1 and the 4 as emulation 1. The cost call below takes
    // the same two facts as separate arguments, 3 and 1.
    coverage_observe_site(0x808000, 0x7E2000, 4 | 3, 3, -1);
    for (uint32_t i = 0; i < 512; ++i) g_ram[0x2000 + i] = uint8_t(i == 0 ? 0xA9 : 0);
    coverage_site_outcome(0x808000, 0x7E2000, 4 | 3, 3, 1);
    coverage_record_cpu_cost(0x7E2000, 3, 1, 2);
    testing::internal::CaptureStderr();
    coverage_checkpoint_now("zep");
    testing::internal::GetCapturedStderr();
    std::string text = slurp(coverage_manifest_path("zep"));
    text = std::regex_replace(text, std::regex("zep_[0-9]+_p[0-9]+_s[0-9]+"), "ID");
    const std::string reason = coverage_fallback_reason(0x7E2000, 7);
    const std::string bytes = "A9" + std::string(1022, '0');
    uint32_t h = 0x811C9DC5u;
    for (uint32_t i = 0; i < 512; ++i) h = (h ^ (i == 0 ? 0xA9 : 0)) * 0x01000193u;
    char hash[16];
    std::snprintf(hash, sizeof hash, "0x%08X", h);
    EXPECT_EQ(text,
              "{\"schema\":\"orvik tier2 coverage v2\",\"capture_id\":\"ID\",\"rom_title\":\"zep\",\"sequence\":" +
                  std::to_string(g_cov.sequence) +
                  ",\"identity\":{\"rom_sha256\":\"ab_12\",\"module_id\":\"main\",\"program_digest\":\"pd\","
                  "\"build_digest\":\"bd\",\"generation_digest\":\"gd\",\"mapper\":\"lorom\"},"
                  "\"total_tier_hits\":1,\"distinct_sites\":1,\"overflowed_tuples\":0,\"journal_write_failures\":0,"
                  "\"discoveries\":[\n  {\"site_pc24\":\"0x808000\",\"target_pc24\":\"0x7E2000\",\"entry_mx\":\"M1X1\","
                  "\"emulation\":1,\"site_kind\":\"call_gap\",\"fallback_reason\":\"" + reason +
                  "\",\"observed_hits\":0,\"completed_hits\":1,\"yielded_hits\":0,\"pending_hits\":0,\"bail_hits\":0,"
                  "\"sequence\":" + std::to_string(g_cov.sites[0].sequence) +
                  ",\"first_frame\":3,\"last_frame\":3}],"
                  "\"ram_routines_overflow\":0,\"ram_routines\":[\n  {\"entry_pc24\":\"0x7E2000\",\"likely_len\":512,"
                  "\"terminated\":false,\"hash\":\"" + hash + "\",\"hits\":1,\"first_frame\":3,\"first_caller\":"
                  "\"0x808000\",\"entry_mx\":\"M1X1\",\"emulation\":1,\"nondeterministic\":false,\"bytes\":\"" + bytes +
                  "\"}],\"dropped_cost_samples\":0,\"costs\":[{\"record_kind\":\"instruction\",\"site_pc24\":0,"
                  "\"processor\":\"snes_cpu\",\"target_pc24\":\"0x7E2000\",\"entry_mx\":\"M1X1\",\"emulation\":1,"
                  "\"interpreted_instructions\":1,\"guest_cycles\":2}],\"checkpoint_complete\":true}\n");
    // The journal: the first pending hit and the first completion.
    std::string journal = slurp(coverage_journal_path("zep"));
    // No journal flush is called here, so both rows have to be in the file by the end of the
    // checkpoint.
    std::istringstream rows(journal);
    std::string line;
    std::vector<nlohmann::json> parsed;
    while (std::getline(rows, line)) parsed.push_back(nlohmann::json::parse(line));
    ASSERT_EQ(parsed.size(), 2u);
    EXPECT_EQ(parsed[0]["schema"], "orvik tier2 discovery v2");
    EXPECT_EQ(parsed[0]["row"]["pending_hits"], 1);
    EXPECT_EQ(parsed[1]["row"]["completed_hits"], 1);
    EXPECT_EQ(parsed[1]["row"]["pending_hits"], 0);
}

TEST_F(Coverage, HandWrittenRowsAndReportSection) {
    capture_on();
    testing::internal::CaptureStderr();
    // The site has a bit set above its 24-bit address and has to come out masked, $1808000 as
    // $808000. The outcome of -1 counts as one pending hit and not as a bail.
    EXPECT_EQ(coverage_journal_row("zep", 0x1808000, 0x809000, "M0X1", "bank_miss", -1, 9), 1);
    coverage_observe_site(0x808000, 0x809000, 1, 2, -1);
    // This checkpoint carries costs only: its discoveries stay empty although a site has just been
    // observed.
    EXPECT_EQ(coverage_write_cost_checkpoint("zep"), 1);
    testing::internal::GetCapturedStderr();
    coverage_flush_journal();
    std::istringstream rows(slurp(coverage_journal_path("zep")));
    std::string line;
    std::getline(rows, line);
    const nlohmann::json row = nlohmann::json::parse(line)["row"];
    EXPECT_EQ(row["site_pc24"], "0x808000");
    EXPECT_EQ(row["pending_hits"], 1);
    EXPECT_EQ(row["bail_hits"], 0);
    const nlohmann::json costs = nlohmann::json::parse(slurp(coverage_manifest_path("zep")));
    EXPECT_EQ(costs["capture_scope"], "instruction_costs_only");
    EXPECT_EQ(costs["discoveries"], nlohmann::json::array());
    char* buf = nullptr;
    size_t len = 0;
    // buf and len are only settled once the stream is flushed or closed, so they are read after
    // fclose. The caller then has to free the buffer.
    FILE* f = open_memstream(&buf, &len);
    std::fputs("{\n", f);
    // The section is one member of a larger object and has to end with a comma. The braces and the
    // "end" member around it make the whole text parse.
    coverage_write_tier2_json(f);
    std::fputs("  \"end\": 1\n}\n", f);
    std::fclose(f);
    const std::string report(buf, len);
    std::free(buf);
    const nlohmann::json j = nlohmann::json::parse(report);
    // The hand-written row went to the journal alone. Only the observed site counts here, so the
    // total is 1 and not 2.
    EXPECT_EQ(j["tier2_coverage"]["distinct_sites"], 1);
    EXPECT_NE(report.find("\n    \"discoveries\": [\n      {\"site_pc24\""), std::string::npos) << report;
}

// At exit the journal's handler runs first (it was registered after the
// boot's final checkpoint), then the checkpoint; both files are whole.
TEST_F(Coverage, ExitClosesTheJournalThenWritesTheFinalCheckpoint) {
    // The path is fixed because a default name would carry the child's process id, which the
    // parent does not know. std::exit does not return to the fixture, so TearDown is not run in
    // the child and the directory is still there for the parent to read.
    const std::string m = path("exit.json");
    EXPECT_EXIT(
        {
            setenv("ORVIK_TIER2_CAPTURE", "1", 1);
            setenv("ORVIK_TIER2_MANIFEST", m.c_str(), 1);
            coverage_reset_for_test();
            coverage_begin_capture("ab12", "main", "", "lorom");
            std::atexit(runtime_coverage_flush);
            coverage_observe_site(0x808000, 0x809000, 3, 0, -1);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    const nlohmann::json j = nlohmann::json::parse(slurp(m));
    EXPECT_EQ(j["distinct_sites"], 1);
    const std::string journal = slurp(path("exit.jsonl"));
    // Exactly one line end means that the single row is complete and that the two exit steps did
    // not write it twice.
    EXPECT_EQ(std::count(journal.begin(), journal.end(), '\n'), 1) << journal;
    EXPECT_NO_THROW(nlohmann::json::parse(journal));
}

}  // namespace
