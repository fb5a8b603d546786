// Coverage capture: the enable decision, sites, work-RAM routines,
// instruction costs, the ticks and the capture's life. Files are in
// coverage_files.cpp.
#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "core/util/env_switch.h"
#include "core/frame_marks.h"
#include "core/snes.h"
#include "cpu/coverage_internal.h"
#include "cpu/run_link.h"

// Collects run-time coverage in one process-wide object: call tuples with outcome counts, copies
// of routines in the two work-RAM banks, and cycle totals per instruction. The recording calls
// first ask coverage_enabled, which settles the on/off decision on first use and then returns the
// cached answer. Sites go to the journal the first time each outcome is seen, while ticks flush
// the journal and periodically write a checkpoint. coverage_begin_capture stores the identity that
// checkpoints depend on, and coverage_end_capture writes a last one before dropping the site and
// routine counts.
CoverageCapture g_cov;

namespace {

CoverageClock s_clock = nullptr;

// The environment's word, read once: ORVIK_TIER2_CAPTURE, else ORVIK_TIER2,
// and whether ORVIK_TIER2_JOURNAL asks for a journal.
void read_environment() {
    if (g_cov.env_read) return;
    g_cov.env_read = 1;
    const char* v = coverage_env_capture();
    if (!v || !*v) v = coverage_env_tier2();
    if (v && *v) {
        char lowered[8];
        // A word of more than seven characters gives -2 and leaves lowered unwritten, so only -1
        // may print the buffer.
        const int32_t b = coverage_parse_bool(v, lowered);
        if (b >= 0) g_cov.env_value = b;
        else if (b == -1) std::fprintf(stderr, "[coverage] invalid boolean '%s'; override ignored\n", lowered);
    }
    const char* j = coverage_env_journal();
    g_cov.env_journal = j && *j && std::strcmp(j, "0") != 0;
}

// The index holds positions into the site array, so both must go together; zero capacity makes the
// next insert start growing afresh.
void free_sites() {
    std::free(g_cov.sites);
    std::free(g_cov.index);
    g_cov.sites = nullptr;
    g_cov.index = nullptr;
    g_cov.site_count = g_cov.site_capacity = 0;
}

uint32_t fnv1a(const uint8_t* p, size_t n) {
    uint32_t h = 0x811C9DC5u;
    for (size_t i = 0; i < n; ++i) {
        h ^= p[i];
        h *= 0x01000193u;
    }
    return h;
}

// The routine's bytes straight from work RAM, wrapping inside its bank: a
// snapshot must not move the open-bus byte or touch anything but memory.
void snapshot(uint32_t entry, uint8_t* out) {
    // Bit 16 picks the half of work RAM: bank 7E gives 0, 7F gives 1. An entry of 7FFFFE reads
    // offsets 1FFFE, 1FFFF, then 10000.
    const uint32_t bank = (entry >> 16) & 1;
    for (uint32_t i = 0; i < COVERAGE_RAM_BYTES; ++i) out[i] = g_ram[bank << 16 | ((entry + i) & 0xFFFF)];
}

// Index of the site with these keys, added when new; -1 when refused.
int32_t find_or_add(uint32_t site, uint32_t target, uint8_t mode, uint8_t kind) {
    if (!g_cov.index) {
        // Zeroed memory means an empty index, because slots store the array position plus one.
        g_cov.index = static_cast<int32_t*>(std::calloc(COVERAGE_INDEX_SLOTS, sizeof(int32_t)));
        if (!g_cov.index) {
            g_cov.overflowed_tuples++;
            return -1;
        }
    }
    uint32_t h = (site ^ uint32_t(kind) ^ (uint32_t(mode) << 8) ^ (target * 0x9E3779B1u)) & (COVERAGE_INDEX_SLOTS - 1);
    // Linear probing stops only at a match or an empty slot, so the index must stay larger than
    // the number of sites it can hold. Entries are never removed singly, which keeps probe chains
    // unbroken.
    for (;;) {
        const int32_t slot = g_cov.index[h];
        if (slot == 0) break;
        const CoverageSite& s = g_cov.sites[slot - 1];
        if (s.site_pc24 == site && s.target_pc24 == target && s.mode == mode && s.site_kind == kind) return slot - 1;
        h = (h + 1) & (COVERAGE_INDEX_SLOTS - 1);
    }
    if (g_cov.site_count == g_cov.site_capacity) {
        // The limit is tested against capacity, not count: capacity doubles from 256 until it
        // reaches COVERAGE_MAX_SITES, and once that array is full new tuples are only counted as
        // overflow.
        if (g_cov.site_capacity >= COVERAGE_MAX_SITES) {
            g_cov.overflowed_tuples++;
            return -1;
        }
        const uint32_t grown = g_cov.site_capacity ? g_cov.site_capacity * 2 : 256;
        // Growth may move the array, so pointers and references into it do not survive an insert,
        // while row indices do. On failure the old block stays valid and owned by g_cov.sites.
        void* p = std::realloc(g_cov.sites, size_t(grown) * sizeof(CoverageSite));
        if (!p) {
            g_cov.overflowed_tuples++;
            return -1;
        }
        g_cov.sites = static_cast<CoverageSite*>(p);
        g_cov.site_capacity = grown;
    }
    CoverageSite& s = g_cov.sites[g_cov.site_count];
    s = CoverageSite{};
    s.site_pc24 = site;
    s.target_pc24 = target;
    s.mode = mode;
    s.site_kind = kind;
    // Asked once, when the row is made, so a lookup hook installed later does not alter this row
    // here.
    s.fallback_reason = coverage_fallback_reason(target, mode);
    s.first_frame = s.last_frame = int32_t(frame_counter);
    // h still names the empty slot where probing ended. Filling it after the growth step means a
    // refused insert leaves no dangling index entry.
    g_cov.index[h] = int32_t(g_cov.site_count) + 1;
    return int32_t(g_cov.site_count++);
}

void store_identity(char* out, size_t size, const char* in) { coverage_clean(out, size, in ? in : ""); }

}  // namespace

// Returns 1 or 0 for a known word, -1 for an unknown one and -2 for one too long. The caller's
// buffer needs eight bytes: seven characters and the terminator, which the loop copies too.
int32_t coverage_parse_bool(const char* value, char* lowered) {
    const size_t n = std::strlen(value);
    if (n > 7) return -2;
    // The cast matters because tolower is undefined for negative char values.
    for (size_t i = 0; i <= n; ++i) lowered[i] = char(std::tolower(static_cast<unsigned char>(value[i])));
    for (const char* on : {"1", "true", "on", "yes"})
        if (std::strcmp(lowered, on) == 0) return 1;
    for (const char* off : {"0", "false", "off", "no"})
        if (std::strcmp(lowered, off) == 0) return 0;
    return -1;
}

// Later sources overrule earlier ones, and a negative value means not set. With config 0,
// environment 1 and launch -1, the candidate goes from 0 to 1 and the source ends as
// "environment".
void coverage_resolve_enable() {
    int32_t candidate;
    const char* source;
    if (g_cov.config_value >= 0) {
        candidate = g_cov.config_value;
        source = "config";
    } else {
        candidate = g_cov.feature_enabled || g_cov.ui_toggle;
        source = g_cov.feature_enabled ? "mod" : "default";
    }
    read_environment();
    // An explicit environment value, even 0, wins over the journal request, which only counts when
    // no such value was given.
    if (g_cov.env_value >= 0) {
        candidate = g_cov.env_value;
        source = "environment";
    } else if (g_cov.env_journal) {
        candidate = 1;
        source = "journal environment";
    }
    if (g_cov.launch_override >= 0) {
        candidate = g_cov.launch_override;
        source = "launch";
    }
    if (g_cov.enabled && !candidate) {
        // The last checkpoint is written while capture is still on.
        if (g_cov.flush_hook) g_cov.flush_hook();
        // The journal is flushed but stays open here; coverage_begin_capture closes it.
        if (g_cov.journal && std::fflush(g_cov.journal) != 0) {
            std::fprintf(stderr, "[coverage] journal flush failed\n");
            g_cov.io_failed = 1;
        }
        g_cov.enabled = 0;
    } else if (candidate) {
        if (g_cov.paths_ready && g_cov.ready_while_off) g_cov.paths_ready = false;
        g_cov.enabled = candidate;
    }
    // The source is a string literal in each case, so the stored pointer stays valid for the whole
    // process.
    g_cov.enable_source = source;
    g_cov.resolved = true;
}

int32_t coverage_enabled() {
    if (!g_cov.resolved) [[unlikely]] coverage_resolve_enable();
    return g_cov.enabled;
}

// Like the other setters, this decides again at once, so switching capture off can run the flush
// hook inside the call.
void coverage_set_ui_toggle(int32_t on) {
    g_cov.ui_toggle = on != 0;
    coverage_resolve_enable();
}

void coverage_set_feature_enabled(int32_t on) {
    g_cov.feature_enabled = on != 0;
    coverage_resolve_enable();
}

void coverage_set_cli(int32_t expose_mod, int32_t config_value, int32_t launch_override) {
    g_cov.config_value = config_value;
    // Both values are stored before the single resolve, so no intermediate state can switch
    // capture off and on again.
    g_cov.launch_override = launch_override;
    g_coverage_mod_exposed = expose_mod != 0;
    coverage_resolve_enable();
}

const char* coverage_enable_source() { return g_cov.enable_source; }
void coverage_set_flush_hook(CoverageFlushFn fn) { g_cov.flush_hook = fn; }
void coverage_set_entry_lookup_hook(CoverageLookupFn fn) { g_cov.entry_lookup = fn; }

const char* coverage_fallback_reason(uint32_t target, uint8_t mode) {
    return g_cov.entry_lookup ? g_cov.entry_lookup(target, mode) : "exact_entry_unavailable";
}

// A non-empty ROM hash is the identity; without it the ticks, coverage_checkpoint_now and
// coverage_end_capture write no checkpoint.
int32_t coverage_has_identity() { return g_cov.rom_sha256[0] != '\0'; }
uint64_t coverage_next_sequence() { return ++g_cov.sequence; }
int32_t coverage_io_failed() { return g_cov.io_failed; }

void coverage_count_tier_hit() {
    if (coverage_enabled()) g_cov.total_tier_hits++;
}

// Returns the row index, or -1 when capture is off or the tuple is refused. Only a pending value
// of -1 opens a pending run; other values just make sure the row exists.
int32_t coverage_observe_site(uint32_t site, uint32_t target, uint8_t mode, uint8_t kind, int32_t pending) {
    if (!coverage_enabled()) return -1;
    const int32_t i = find_or_add(site, target, mode, kind);
    if (i < 0) return -1;
    if (pending == -1) {
        CoverageSite& s = g_cov.sites[i];
        s.pending++;
        s.sequence = coverage_next_sequence();
        // Bit 0 of journaled marks the pending state as written, so repeated runs raise the
        // counter without adding journal rows here.
        if (!(s.journaled & 1)) {
            s.journaled |= 1;
            coverage_journal_site(&s);
        }
    }
    return i;
}

// Outcome 2 is a plain observation and leaves pending alone. The others close a pending run: 3
// counts as yielded, 0 as bail, and everything else as completed.
void coverage_site_outcome(uint32_t site, uint32_t target, uint8_t mode, uint8_t kind, int32_t outcome) {
    if (!coverage_enabled()) return;
    const int32_t i = find_or_add(site, target, mode, kind);
    if (i < 0) return;
    CoverageSite* s = &g_cov.sites[i];
    if (outcome == 2) {
        s->observed++;
    } else {
        // The test keeps the counter from going below zero when an outcome arrives with no pending
        // run.
        if (s->pending) s->pending--;
        if (outcome == 3) s->yielded++;
        else if (outcome == 0) s->bail++;
        else s->completed++;
    }
    s->sequence = coverage_next_sequence();
    s->last_frame = int32_t(frame_counter);
    coverage_track_ram_routine(target, site, mode);
    // The row is fetched again by index, which stays right even if the array has moved.
    s = &g_cov.sites[i];
    // Outcomes use the bits above the pending bit: 0 gives 2 and 3 gives 16. Values outside 0 to
    // 30 give no bit, so they are counted but not journaled here.
    const uint32_t bit = outcome >= 0 && outcome < 31 ? 1u << (outcome + 1) : 0;
    if (bit && !(s->journaled & bit)) {
        s->journaled |= bit;
        coverage_journal_site(s);
    }
}

void coverage_track_ram_routine(uint32_t entry, uint32_t caller, uint8_t mode) {
    if (!coverage_enabled()) return;
    const uint32_t bank = (entry >> 16) & 0xFF;
    // snapshot looks only at the lowest bank bit, so without this check another bank would be read
    // as if it were work RAM.
    if (bank != 0x7E && bank != 0x7F) return;
    for (uint32_t i = 0; i < g_cov.ram_count; ++i) {
        RamRoutine& r = g_cov.ram[i];
        if (r.entry_pc24 != entry || r.mode != mode) continue;
        // Hashing on each call would be costly, so the bytes are compared on the early hits and
        // then at every multiple of 256. A change between checks can go unseen, and once the flag
        // is set hashing stops.
        if (!r.nondeterministic && (r.hits < 64 || r.hits % 256 == 0)) {
            uint8_t now[COVERAGE_RAM_BYTES];
            snapshot(entry, now);
            if (fnv1a(now, sizeof now) != r.hash) r.nondeterministic = 1;
        }
        r.hits++;
        return;
    }
    if (g_cov.ram_count >= COVERAGE_RAM_ROUTINES) {
        g_cov.ram_routines_overflow++;
        return;
    }
    // coverage_end_capture resets only the count, so this slot may hold an old routine and its
    // fields must be assigned outright.
    RamRoutine& r = g_cov.ram[g_cov.ram_count++];
    r.entry_pc24 = entry;
    r.first_caller = caller;
    r.mode = mode;
    r.nondeterministic = 0;
    r.length = 0;
    r.first_frame = frame_counter;
    snapshot(entry, r.bytes);
    r.hash = fnv1a(r.bytes, sizeof r.bytes);
    r.hits = 1;
}

namespace {

// One instruction into the cost table. A slot's first eight bytes (address,
// mode, E, the used byte, processor) compare as one word, and a free slot
// is all zero there: the used byte is 1 in every claimed key.
inline void record_cost(uint8_t processor, uint32_t pc24, uint8_t mode, uint8_t e, uint32_t cycles) {
    CostRecord* t = g_cov.costs;
    if (!t) [[unlikely]] {
        t = g_cov.costs = static_cast<CostRecord*>(std::calloc(COVERAGE_COST_SLOTS, sizeof(CostRecord)));
        if (!t) {
            g_cov.dropped_cost_samples++;
            return;
        }
    }
    // Address 008000 with mode 3, E 0 and processor 0 gives 0001000300008000. The shifts match the
    // field offsets on a little-endian host, so the copied key also fills the named fields.
    const uint64_t key = pc24 | uint64_t(mode) << 32 | uint64_t(e) << 40 | 1ull << 48 | uint64_t(processor) << 56;
    uint32_t h = (uint32_t(processor) * 97u + e + uint32_t(mode) * 17u + pc24 * 0x9E3779B1u) & (COVERAGE_COST_SLOTS - 1);
    // The search is bounded: after COVERAGE_COST_PROBES slots held by other keys, the sample is
    // dropped and counted instead of scanning on.
    for (uint32_t probe = 0; probe < COVERAGE_COST_PROBES; ++probe, h = (h + 1) & (COVERAGE_COST_SLOTS - 1)) {
        CostRecord& c = t[h];
        uint64_t k;
        std::memcpy(&k, &c, sizeof k);
        if (k != key) {
            if (k != 0) continue;
            // Claiming a slot writes only the key; count and cycles already start at zero from
            // calloc.
            std::memcpy(&c, &key, sizeof key);
        }
        c.count++;
        c.cycles += cycles;
        return;
    }
    g_cov.dropped_cost_samples++;
}
// The key is copied over the record as raw bytes, so moving one of these fields must break the
// build.
static_assert(offsetof(CostRecord, mode) == 4 && offsetof(CostRecord, e) == 5 && offsetof(CostRecord, used) == 6 &&
              offsetof(CostRecord, processor) == 7);

}  // namespace

void coverage_record_cost(uint8_t processor, uint32_t pc24, uint8_t mode, uint8_t e, uint32_t cycles) {
    if (!coverage_enabled()) return;
    record_cost(processor, pc24, mode, e, cycles);
}

void coverage_record_cpu_cost(uint32_t pc24, uint8_t mode, uint8_t e, uint32_t cycles) {
    coverage_cpu_cost_inline(pc24, mode, e, cycles);
}

int64_t coverage_total_tier_hits() { return g_cov.total_tier_hits; }
uint64_t coverage_dropped_cost_samples() { return g_cov.dropped_cost_samples; }

// Adds up the rows on each call, so the totals return to zero once coverage_end_capture frees
// them. Each output pointer may be null.
void coverage_site_totals(int32_t* sites, uint64_t* completed, uint64_t* bail) {
    uint64_t c = 0, b = 0;
    for (uint32_t i = 0; i < g_cov.site_count; ++i) {
        c += g_cov.sites[i].completed;
        b += g_cov.sites[i].bail;
    }
    if (sites) *sites = int32_t(g_cov.site_count);
    if (completed) *completed = c;
    if (bail) *bail = b;
}

// --- ticks -----------------------------------------------------------------------

void coverage_set_clock(CoverageClock clock) { s_clock = clock; }
// A null clock falls back to system time.
time_t coverage_now() { return s_clock ? s_clock() : std::time(nullptr); }

int64_t coverage_verbose_line() {
    if (!coverage_env_verbose(&g_cov.verbose)) return 0;
    return std::fprintf(stderr, "[tier2] per-run coverage manifest: %s\n", g_cov.manifest);
}

static void tick() {
    if (!coverage_enabled()) return;
    const time_t now = coverage_now();
    // The first tick only starts the interval, so no checkpoint is written straight away.
    if (!g_cov.ticked) {
        g_cov.ticked = true;
        g_cov.last_checkpoint_time = now;
    }
    // Flushes at most once per clock second however often ticks come; testing for inequality also
    // covers a clock that steps backwards.
    if (now != g_cov.last_flush_second) {
        coverage_flush_journal();
        g_cov.last_flush_second = now;
    }
    // With the last checkpoint at 100, a tick at 104 returns here and one at 105 goes on.
    if (now - g_cov.last_checkpoint_time < 5) return;
    if (g_cov.enabled && coverage_has_identity()) {
        const char* title = cpu_port_name();
        coverage_write_checkpoint(coverage_manifest_path(title), title);
        coverage_verbose_line();
    }
    // The time moves on even when no identity allowed a write, so the next attempt is five seconds
    // away.
    g_cov.last_checkpoint_time = now;
}

void coverage_checkpoint_tick() { tick(); }
void coverage_checkpoint_tick_interp() { tick(); }

// Ignores the five-second interval and does not restart it. The result is the length of the
// verbose line, so 0 can also follow a successful write.
int64_t coverage_checkpoint_now(const char* title) {
    if (!coverage_enabled() || !coverage_has_identity()) return 0;
    coverage_write_checkpoint(coverage_manifest_path(title), title);
    return coverage_verbose_line();
}

// --- capture life --------------------------------------------------------------

void coverage_begin_capture(const char* rom_sha256, const char* module_id, const char* program_digest,
                            const char* mapper) {
    if (g_cov.journal) {
        if (std::fclose(g_cov.journal) != 0) {
            std::fprintf(stderr, "[coverage] journal close failed\n");
            g_cov.io_failed = 1;
        }
        // The stream is gone after fclose even when it reports an error, so the pointer must be
        // cleared either way.
        g_cov.journal = nullptr;
    }
    const char* fixed = coverage_env_manifest();
    // A fixed manifest path would make the new capture overwrite the previous file, so that one is
    // moved aside first. This needs the old path and capture id, hence it runs before the fields
    // below are cleared.
    if (coverage_has_identity() && g_cov.paths_ready && g_cov.manifest[0] && fixed && *fixed) {
        FILE* probe = std::fopen(g_cov.manifest, "r");
        if (probe) {
            std::fclose(probe);
            char archived[COVERAGE_PATH_MAX];
            const int n = std::snprintf(archived, sizeof archived, "%s.%s.previous.json", g_cov.manifest,
                                        g_cov.capture_id);
            // A name cut short by snprintf counts as failure too, since it could point at the
            // wrong file.
            if (n < 0 || size_t(n) >= sizeof archived || !coverage_replace_file(g_cov.manifest, archived)) {
                std::fprintf(stderr, "[coverage] could not archive prior checkpoint: %s\n", g_cov.manifest);
                g_cov.suffix_next_manifest = true;
            }
        }
    }
    g_cov.journal_path[0] = '\0';
    g_cov.manifest[0] = '\0';
    g_cov.paths_ready = false;
    // Costs are dropped here and not in coverage_end_capture, so they remain readable between
    // captures; the next sample allocates a new table.
    std::free(g_cov.costs);
    g_cov.costs = nullptr;
    g_cov.dropped_cost_samples = 0;
    // A null hash is stored from an empty string, while a null module id becomes "main".
    store_identity(g_cov.rom_sha256, sizeof g_cov.rom_sha256, rom_sha256);
    store_identity(g_cov.module_id, sizeof g_cov.module_id, module_id ? module_id : "main");
    store_identity(g_cov.program_digest, sizeof g_cov.program_digest, program_digest);
    store_identity(g_cov.mapper, sizeof g_cov.mapper, mapper);
}

// Kept apart from coverage_begin_capture, which leaves this digest untouched, so it carries over
// to later captures.
void coverage_set_generation_digest(const char* digest) {
    store_identity(g_cov.generation_digest, sizeof g_cov.generation_digest, digest);
}

void coverage_end_capture() {
    // The checkpoint must come before the rows and counters are cleared, or it would miss them.
    // The identity itself is kept afterwards.
    if (coverage_has_identity() && coverage_enabled()) {
        const char* title = cpu_port_name();
        coverage_write_checkpoint(coverage_manifest_path(title), title);
        coverage_verbose_line();
    }
    free_sites();
    g_cov.journal_row_failures = 0;
    g_cov.overflowed_tuples = 0;
    g_cov.ram_count = 0;
    g_cov.ram_routines_overflow = 0;
    g_cov.total_tier_hits = 0;
}

void coverage_reset_for_test() {
    // The journal, sites and costs are owned through raw pointers, so they must be released before
    // g_cov is overwritten below.
    if (g_cov.journal) std::fclose(g_cov.journal);
    free_sites();
    std::free(g_cov.costs);
    const uint32_t serial = g_cov.capture_serial;
    const uint64_t sequence = g_cov.sequence;
    char digest[65];
    std::memcpy(digest, g_cov.build_digest, sizeof digest);
    g_cov = CoverageCapture();
    // What lives for the process stays.
    g_cov.capture_serial = serial;
    g_cov.sequence = sequence;
    std::memcpy(g_cov.build_digest, digest, sizeof digest);
    // The clock lives outside g_cov, so the assignment above does not reset it.
    s_clock = nullptr;
}
