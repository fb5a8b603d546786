// Shared by cpu/coverage.cpp (capture) and cpu/coverage_files.cpp (paths,
// journal, checkpoints): the one capture of the process.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "core/util/env_switch.h"
#include "cpu/coverage.h"

// The capture's environment switches, declared with their forms, defaults
// and meanings in coverage_diag.cpp.
struct CoverageSwitches {
    EnvSwitch tier2_capture, tier2, tier2_journal, tier2_manifest, tier2_verbose, coverage_dir;
};
extern const CoverageSwitches g_coverage_sw;

const char* coverage_env_capture();
const char* coverage_env_tier2();
const char* coverage_env_journal();
const char* coverage_env_manifest();
inline bool coverage_env_verbose(int* cache) { return env_on_cached(&g_coverage_sw.tier2_verbose, cache); }
const char* coverage_env_dir();

struct CoverageSite {
    uint32_t site_pc24;
    uint32_t target_pc24;
    uint8_t mode;  // E << 2 | M << 1 | X
    uint8_t site_kind;
    uint64_t completed, observed, yielded, pending;
    uint64_t sequence;
    uint32_t journaled;  // bit 0 first pending hit, bit outcome + 1 each outcome
    const char* fallback_reason;
    uint64_t bail;
    int32_t first_frame, last_frame;
};

constexpr uint32_t COVERAGE_RAM_BYTES = 512;
struct RamRoutine {
    uint32_t entry_pc24;
    uint32_t first_caller;
    uint8_t mode;
    uint8_t nondeterministic;
    uint16_t length;
    uint32_t hash;
    uint64_t hits;
    uint32_t first_frame;
    uint8_t bytes[COVERAGE_RAM_BYTES];
};

struct CostRecord {
    uint32_t pc24;
    uint8_t mode;  // M << 1 | X
    uint8_t e;
    uint8_t used;
    uint8_t processor;
    uint64_t count;
    uint64_t cycles;
};

constexpr uint32_t COVERAGE_INDEX_SLOTS = 131072;
constexpr uint32_t COVERAGE_MAX_SITES = 65536;
constexpr uint32_t COVERAGE_RAM_ROUTINES = 64;
constexpr uint32_t COVERAGE_COST_SLOTS = 131072;
constexpr uint32_t COVERAGE_COST_PROBES = 32;
constexpr size_t COVERAGE_PATH_MAX = 1024;  // buffer size of every path

struct CoverageCapture {
    int32_t enabled = 0;
    bool resolved = false;
    const char* enable_source = "default";
    int32_t ui_toggle = 0, feature_enabled = 0;
    int32_t config_value = -1, launch_override = -1;
    CoverageFlushFn flush_hook = nullptr;
    CoverageLookupFn entry_lookup = nullptr;
    // The environment's answer, read once: -1 none, 0 or 1 taken.
    int32_t env_read = 0, env_value = -1, env_journal = 0;

    // Paths.
    bool paths_ready = false, ready_while_off = false, suffix_next_manifest = false;
    uint32_t capture_serial = 0;
    char capture_id[160] = "";
    char manifest[COVERAGE_PATH_MAX] = "";
    char journal_path[COVERAGE_PATH_MAX] = "";
    FILE* journal = nullptr;
    int32_t io_failed = 0;

    // Identity.
    char rom_sha256[65] = "";
    char module_id[128] = "main";
    char program_digest[65] = "";
    char build_digest[65] = "";
    char generation_digest[65] = "";
    char mapper[32] = "unknown";

    uint64_t sequence = 0;
    int64_t total_tier_hits = 0;
    uint64_t journal_row_failures = 0, overflowed_tuples = 0, ram_routines_overflow = 0, dropped_cost_samples = 0;

    CoverageSite* sites = nullptr;
    uint32_t site_count = 0, site_capacity = 0;
    int32_t* index = nullptr;
    RamRoutine ram[COVERAGE_RAM_ROUTINES];
    uint32_t ram_count = 0;
    CostRecord* costs = nullptr;

    // Ticks.
    bool ticked = false;
    time_t last_flush_second = 0, last_checkpoint_time = 0;
    int verbose = -1;
};
extern CoverageCapture g_cov;
// coverage_set_cli's expose flag (cpu/coverage_cli.cpp).
extern int32_t g_coverage_mod_exposed;

// coverage_record_cpu_cost for the bridge loop, once per interpreted
// instruction: the common case (capture on, the table there, the first slot
// tried holds the instruction; a slot's first eight bytes compare as one
// word) stays in the loop, everything else takes the full path.
inline void coverage_cpu_cost_inline(uint32_t pc24, uint8_t mode, uint8_t e, uint32_t cycles) {
    CostRecord* t = g_cov.costs;
    if (t && g_cov.enabled) [[likely]] {
        const uint64_t key = pc24 | uint64_t(mode) << 32 | uint64_t(e) << 40 | 1ull << 48;
        CostRecord& c = t[(e + uint32_t(mode) * 17u + pc24 * 0x9E3779B1u) & (COVERAGE_COST_SLOTS - 1)];
        uint64_t k;
        std::memcpy(&k, &c, sizeof k);
        if (k == key) [[likely]] {
            c.count++;
            c.cycles += cycles;
            return;
        }
    }
    coverage_record_cost(0, pc24, mode, e, cycles);
}

// The JSON text rule: bytes below 0x20, '"' and '\' become '_'; cut to
// `size` - 1 bytes.
void coverage_clean(char* out, size_t size, const char* in);
// Appends the site's journal row (Formats: discovery head and "row").
void coverage_journal_site(const CoverageSite* site);
// "[tier2] per-run coverage manifest: %s" under ORVIK_TIER2_VERBOSE; the
// printed length, 0 when quiet.
int64_t coverage_verbose_line();

// Test seams: the wall clock of the ticks and capture ids (null restores
// time()), and a full reset of the capture and its cached switches.
using CoverageClock = time_t (*)();
void coverage_set_clock(CoverageClock clock);
time_t coverage_now();
void coverage_reset_for_test();
