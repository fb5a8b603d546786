// Coverage files: where the journal and the checkpoint go, how they are
// opened and replaced, and every line and key they hold. The key order and
// the spacing are part of the format, so the JSON is written by hand.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/util/checksum.h"
#include "core/util/env_switch.h"
#include "core/util/file_io.h"
#include "cpu/coverage_internal.h"
#include "cpu/run_link.h"

namespace {

// Turns the capture held in g_cov into files: it forms the capture id and paths, appends one JSON
// line per discovery to the journal, and writes the whole state as a checkpoint. Paths are
// prepared first, once until paths_ready is cleared. Journal rows, checkpoints and the report
// section share one site writer, so their site keys agree. A checkpoint goes to a temporary file
// that is synced and then renamed over the manifest, so a failed write leaves the previous one in
// place. Journal failures are counted in g_cov and written into the checkpoints.
constexpr uint64_t EXE_MAX = 268435456;
// Static because setvbuf hands it to the journal stream, which may stay open until the exit
// handler closes it.
char s_journal_buffer[65536];
bool s_close_registered = false;

const char* const k_kinds[5] = {"indirect_dispatch", "indirect_goto", "bank_miss", "call_gap", "goto_gap"};
const char* const k_mx[4] = {"M0X0", "M0X1", "M1X0", "M1X1"};

const char* kind_name(uint8_t k) { return k < 5 ? k_kinds[k] : k_kinds[0]; }

// snprintf returns the length it wanted to write, so n equal to size already means a cut text:
// with 1024 bytes, 1023 characters fit and 1024 do not.
bool fits(int n, size_t size) { return n >= 0 && size_t(n) < size; }

// The port's name as a path element: digits, letters and '-' kept, every
// other byte '_', at most 79 characters.
void path_title(char out[80], const char* title) {
    if (!title) title = "unknown";
    size_t n = 0;
    // Works byte by byte, so "A-b 3.x" becomes "A-b_3_x" and a two-byte UTF-8 letter becomes two
    // underscores.
    for (; title[n] && n < 79; ++n) {
        const unsigned char c = static_cast<unsigned char>(title[n]);
        const bool keep = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
        out[n] = keep ? char(c) : '_';
    }
    out[n] = '\0';
}

// Hashes the running executable with SHA-256 into g_cov.build_digest. On any failure the field
// stays empty, and the next path preparation with capture on tries again.
void build_digest() {
    char exe[1024];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe);
    // readlink adds no terminator and cuts a long path silently, returning the full 1024. The
    // upper bound rejects that case and keeps room for the zero.
    if (n < 1 || n > 1022) return;
    exe[n] = '\0';
    size_t size = 0;
    uint8_t* bytes = file_read_all(exe, EXE_MAX, &size, nullptr, 0);
    if (!bytes) return;
    if (size >= 1) {
        uint8_t d[32];
        sha256(bytes, size, d);
        digest_hex(d, 32, g_cov.build_digest);
    }
    std::free(bytes);
}

// mkdir makes one level only, so parents must exist; a directory left by an earlier run counts as
// success.
bool make_dir(const char* path) { return mkdir(path, 0700) == 0 || errno == EEXIST; }

// The capture's directory, manifest and journal; false when a path does not
// fit or a directory cannot be made.
bool form_paths(const char* title) {
    char t[80];
    path_title(t, title);
    // The serial keeps ids apart when one process starts two captures within the same second.
    g_cov.capture_serial++;
    std::snprintf(g_cov.capture_id, sizeof g_cov.capture_id, "%s_%lld_p%ld_s%u", t, (long long)coverage_now(),
                  long(getpid()), g_cov.capture_serial);
    const char* fixed = coverage_env_manifest();
    if (fixed && *fixed) {
        int n;
        // One-shot: with the fixed manifest "a.json", the next capture writes "a.json.<capture
        // id>.json" instead, and the one after that uses the plain name again.
        if (g_cov.suffix_next_manifest) {
            n = std::snprintf(g_cov.manifest, COVERAGE_PATH_MAX, "%s.%s.json", fixed, g_cov.capture_id);
            g_cov.suffix_next_manifest = false;
        } else {
            n = std::snprintf(g_cov.manifest, COVERAGE_PATH_MAX, "%s", fixed);
        }
        if (!fits(n, COVERAGE_PATH_MAX)) return false;
    } else {
        char base[COVERAGE_PATH_MAX], dir[COVERAGE_PATH_MAX];
        const char* cov = coverage_env_dir();
        const char* xdg = env_value("XDG_STATE_HOME");
        const char* home = env_value("HOME");
        int n;
        if (cov && *cov) n = std::snprintf(base, sizeof base, "%s", cov);
        else if (xdg && *xdg) n = std::snprintf(base, sizeof base, "%s/orvik-coverage", xdg);
        else n = std::snprintf(base, sizeof base, "%s/.orvik-coverage", home && *home ? home : ".");
        // The order matters: each path is built from the one before it, and the || chain stops at
        // the first that was cut.
        if (!fits(n, sizeof base) || !fits(std::snprintf(dir, sizeof dir, "%s/%s", base, t), sizeof dir) ||
            !fits(std::snprintf(g_cov.manifest, COVERAGE_PATH_MAX, "%s/%s.json", dir, g_cov.capture_id),
                  COVERAGE_PATH_MAX))
            return false;
        // With capture off the paths are still formed, for display, but no directory is created.
        // The base comes first because dir lies inside it.
        if (g_cov.enabled && (!make_dir(base) || !make_dir(dir))) return false;
    }
    const char* journal = coverage_env_journal();
    int n;
    if (journal && *journal && std::strcmp(journal, "0") != 0) {
        n = std::snprintf(g_cov.journal_path, COVERAGE_PATH_MAX, "%s", journal);
    } else {
        size_t len = std::strlen(g_cov.manifest);
        // Swaps the ending: "x.json" gives "x.jsonl". A manifest without that ending keeps its
        // whole name, so "x" gives "x.jsonl" too.
        if (len > 4 && std::strcmp(g_cov.manifest + len - 5, ".json") == 0) len -= 5;
        n = std::snprintf(g_cov.journal_path, COVERAGE_PATH_MAX, "%.*s.jsonl", int(len), g_cov.manifest);
    }
    return fits(n, COVERAGE_PATH_MAX);
}

// Leaves the JSON object open after a comma, so the caller must write at least one more key and
// the closing brace. The capture id must already be formed.
void write_head(FILE* f, const char* title, bool discovery) {
    char rom_title[128];
    coverage_clean(rom_title, sizeof rom_title, title ? title : "unknown");
    std::fprintf(f,
                 "{\"schema\":\"orvik tier2 %s v2\",\"capture_id\":\"%s\",\"rom_title\":\"%s\",\"sequence\":%" PRIu64
                 ",\"identity\":{\"rom_sha256\":\"%s\",\"module_id\":\"%s\",\"program_digest\":\"%s\","
                 "\"build_digest\":\"%s\",\"generation_digest\":\"%s\",\"mapper\":\"%s\"},",
                 discovery ? "discovery" : "coverage", g_cov.capture_id, rom_title, g_cov.sequence, g_cov.rom_sha256,
                 g_cov.module_id, g_cov.program_digest, g_cov.build_digest, g_cov.generation_digest, g_cov.mapper);
}

// Splits the mode byte into two keys: mode 6 is E=1, M=1, X=0 and prints as "M1X0" with emulation
// 1. A kind of 5 or more prints as the first kind name.
void write_site(FILE* f, const CoverageSite& s) {
    std::fprintf(f,
                 "{\"site_pc24\":\"0x%06X\",\"target_pc24\":\"0x%06X\",\"entry_mx\":\"%s\",\"emulation\":%u,"
                 "\"site_kind\":\"%s\",\"fallback_reason\":\"%s\",\"observed_hits\":%" PRIu64
                 ",\"completed_hits\":%" PRIu64 ",\"yielded_hits\":%" PRIu64 ",\"pending_hits\":%" PRIu64
                 ",\"bail_hits\":%" PRIu64 ",\"sequence\":%" PRIu64 ",\"first_frame\":%d,\"last_frame\":%d}",
                 s.site_pc24, s.target_pc24, k_mx[s.mode & 3], (s.mode >> 2) & 1, kind_name(s.site_kind),
                 s.fallback_reason ? s.fallback_reason : "", s.observed, s.completed, s.yielded, s.pending, s.bail,
                 s.sequence, s.first_frame, s.last_frame);
}

void write_routine(FILE* f, const RamRoutine& r) {
    // Length 0 means no end was found: the full 512 bytes are written and "terminated" is false. A
    // length of 3 gives 6 hex digits.
    const uint32_t len = r.length ? r.length : COVERAGE_RAM_BYTES;
    std::fprintf(f,
                 "{\"entry_pc24\":\"0x%06X\",\"likely_len\":%u,\"terminated\":%s,\"hash\":\"0x%08X\",\"hits\":%" PRIu64
                 ",\"first_frame\":%d,\"first_caller\":\"0x%06X\",\"entry_mx\":\"%s\",\"emulation\":%u,"
                 "\"nondeterministic\":%s,\"bytes\":\"",
                 r.entry_pc24, len, r.length ? "true" : "false", r.hash, r.hits, int32_t(r.first_frame), r.first_caller,
                 k_mx[r.mode & 3], (r.mode >> 2) & 1, r.nondeterministic ? "true" : "false");
    for (uint32_t i = 0; i < len && i < COVERAGE_RAM_BYTES; ++i) std::fprintf(f, "%02X", r.bytes[i]);
    std::fputs("\"}", f);
}

// Writes "checkpoint_complete" last, so a reader that finds it knows the body was written to its
// end. It also takes up the comma that coverage_write_costs leaves behind.
void write_checkpoint_body(FILE* f, const char* title) {
    write_head(f, title, false);
    std::fprintf(f,
                 "\"total_tier_hits\":%" PRId64 ",\"distinct_sites\":%d,\"overflowed_tuples\":%" PRIu64
                 ",\"journal_write_failures\":%" PRIu64 ",\"discoveries\":[",
                 g_cov.total_tier_hits, int32_t(g_cov.site_count), g_cov.overflowed_tuples,
                 g_cov.journal_row_failures + uint64_t(g_cov.io_failed));
    for (uint32_t i = 0; i < g_cov.site_count; ++i) {
        std::fputs(i ? ",\n  " : "\n  ", f);
        write_site(f, g_cov.sites[i]);
    }
    std::fprintf(f, "],\"ram_routines_overflow\":%" PRIu64 ",\"ram_routines\":[", g_cov.ram_routines_overflow);
    for (uint32_t i = 0; i < g_cov.ram_count; ++i) {
        std::fputs(i ? ",\n  " : "\n  ", f);
        write_routine(f, g_cov.ram[i]);
    }
    std::fputs("],", f);
    coverage_write_costs(f);
    std::fputs("\"checkpoint_complete\":true}\n", f);
}

// Flushes, syncs and closes a finished temporary file; false on any error.
bool finish_file(FILE* f) {
    // The error flag is sticky, so one test here covers every earlier write. The sync must precede
    // the caller's rename, or a crash could leave the manifest's name on data that never reached
    // the disk.
    bool ok = !std::ferror(f) && std::fflush(f) == 0 && fsync(fileno(f)) == 0;
    // Runs even after an earlier error, since the stream must be released either way; a close
    // error also fails the file.
    if (std::fclose(f) != 0) ok = false;
    return ok;
}

}  // namespace

// A null input gives an empty string. The size must be at least 1 because the terminator is
// written in every case. Bytes from 0x80 up pass unchanged, which keeps UTF-8 text except where
// the cut falls inside a character.
void coverage_clean(char* out, size_t size, const char* in) {
    size_t n = 0;
    if (in)
        for (; in[n] && n + 1 < size; ++n) {
            const unsigned char c = static_cast<unsigned char>(in[n]);
            out[n] = c < 0x20 || c == '"' || c == '\\' ? '_' : char(c);
        }
    out[n] = '\0';
}

void coverage_prepare_paths(const char* title) {
    if (g_cov.paths_ready) return;
    // The enable state must be known first: it decides whether directories are made and the
    // executable is hashed.
    if (!g_cov.resolved) coverage_resolve_enable();
    // Set before the attempt, so a failure is not retried on every call; the paths stay empty
    // until the flag is cleared.
    g_cov.paths_ready = true;
    g_cov.ready_while_off = !g_cov.enabled;
    if (g_cov.enabled && !g_cov.build_digest[0]) build_digest();
    g_cov.io_failed = 0;
    if (!form_paths(title)) {
        // The empty manifest makes the checkpoint writers return early, and io_failed stops the
        // journal from being opened.
        g_cov.manifest[0] = '\0';
        g_cov.journal_path[0] = '\0';
        g_cov.io_failed = 1;
        std::fprintf(stderr, "[coverage] cannot create capture directory/path\n");
        return;
    }
    std::fprintf(stderr, "[coverage] %s (%s); export: %s\n", g_cov.enabled ? "enabled" : "disabled",
                 g_cov.enable_source, g_cov.manifest);
}

const char* coverage_manifest_path(const char* title) {
    coverage_prepare_paths(title);
    return g_cov.manifest;
}

const char* coverage_journal_path(const char* title) {
    coverage_prepare_paths(title);
    return g_cov.journal_path;
}

void coverage_write_header(FILE* out, const char* title, int32_t discovery) {
    coverage_prepare_paths(title);
    write_head(out, title, discovery != 0);
}

// Returns the one open journal, opening it on first use; the title counts only while paths are
// unprepared. Null means capture is off or the journal cannot be used.
FILE* coverage_open_journal(const char* title) {
    if (!coverage_enabled()) return nullptr;
    coverage_prepare_paths(title);
    // Tested before the open stream, so after a failed flush no further rows are handed a journal,
    // even though it is still open.
    if (g_cov.io_failed) return nullptr;
    if (g_cov.journal) return g_cov.journal;
    if (!g_cov.journal_path[0]) return nullptr;
    // Append mode keeps the rows of earlier captures when a fixed journal path is used again.
    FILE* f = std::fopen(g_cov.journal_path, "a");
    if (!f) {
        std::fprintf(stderr, "[coverage] cannot open journal: %s\n", g_cov.journal_path);
        g_cov.io_failed = 1;
        return nullptr;
    }
    // Must come before the first write, since setvbuf is only valid on a stream not yet used.
    std::setvbuf(f, s_journal_buffer, _IOFBF, sizeof s_journal_buffer);
    g_cov.journal = f;
    // The journal can be closed and opened again within a process; the exit handler is registered
    // once and closes whichever stream is current then.
    if (!s_close_registered) {
        s_close_registered = true;
        std::atexit(coverage_close_journal);
    }
    return f;
}

void coverage_flush_journal() {
    if (g_cov.journal && std::fflush(g_cov.journal) != 0) {
        std::fprintf(stderr, "[coverage] journal flush failed\n");
        g_cov.io_failed = 1;
    }
}

void coverage_close_journal() {
    if (!g_cov.journal) return;
    if (std::fclose(g_cov.journal) != 0) {
        std::fprintf(stderr, "[coverage] journal close failed\n");
        g_cov.io_failed = 1;
    }
    // Cleared even after a failed close, because fclose has ended the stream in either case and it
    // must not be used again.
    g_cov.journal = nullptr;
}

// Writes the current sequence number without advancing it, unlike coverage_journal_row. When no
// journal can be had, the row is lost and counted.
void coverage_journal_site(const CoverageSite* site) {
    const char* title = cpu_port_name();
    FILE* f = coverage_open_journal(title);
    if (!f) {
        g_cov.journal_row_failures++;
        return;
    }
    write_head(f, title, true);
    std::fputs("\"row\":", f);
    write_site(f, *site);
    std::fputs("}\n", f);
    // Rows are buffered, so an error may surface on a later row than the one that hit it, and
    // being sticky it then counts for each row after.
    if (std::ferror(f)) g_cov.journal_row_failures++;
}

// Walks the hash table in slot order, so records are not sorted by address. A table not yet
// allocated gives an empty array. The text ends in a comma, so another key must follow.
void coverage_write_costs(FILE* out) {
    std::fprintf(out, "\"dropped_cost_samples\":%" PRIu64 ",\"costs\":[", g_cov.dropped_cost_samples);
    bool first = true;
    if (g_cov.costs)
        for (uint32_t i = 0; i < COVERAGE_COST_SLOTS; ++i) {
            const CostRecord& c = g_cov.costs[i];
            if (!c.used) continue;
            if (!first) std::fputc(',', out);
            first = false;
            std::fprintf(out,
                         "{\"record_kind\":\"instruction\",\"site_pc24\":0,\"processor\":\"%s\",\"target_pc24\":"
                         "\"0x%06X\",\"entry_mx\":\"M%uX%u\",\"emulation\":%u,\"interpreted_instructions\":%" PRIu64
                         ",\"guest_cycles\":%" PRIu64 "}",
                         c.processor ? "sa1" : "snes_cpu", c.pc24, (c.mode >> 1) & 1, c.mode & 1, c.e, c.count,
                         c.cycles);
        }
    std::fputs("],", out);
}

// rename replaces an existing target in one step but works only within one file system, which
// holds here because the temporary file sits beside the manifest.
int32_t coverage_replace_file(const char* from, const char* to) { return std::rename(from, to) == 0; }

namespace {

// The temporary file of a checkpoint, made fresh: a stale one from a killed
// run, or a link planted under its name, is removed and never followed.
FILE* open_fresh(const char* tmp) {
    // The result is ignored, since usually there is nothing to remove; if a file does remain,
    // O_EXCL makes the open below fail.
    unlink(tmp);
    const int fd = open(tmp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return nullptr;
    FILE* f = fdopen(fd, "w");
    // Once fdopen succeeds the stream owns the descriptor, so it is closed by hand only on
    // failure.
    if (!f) close(fd);
    return f;
}

}  // namespace

void coverage_write_checkpoint(const char* manifest, const char* title) {
    if (!coverage_enabled() || !manifest || !manifest[0]) return;
    char tmp[1100];
    if (!fits(std::snprintf(tmp, sizeof tmp, "%s.tmp", manifest), sizeof tmp)) {
        g_cov.io_failed++;  // counted: the path has no room for its temporary name
        return;
    }
    FILE* f = open_fresh(tmp);
    if (!f) {
        std::fprintf(stderr, "[coverage] cannot write checkpoint: %s\n", tmp);
        return;
    }
    // Advanced before the body is written, so each checkpoint carries a number of its own.
    coverage_next_sequence();
    write_checkpoint_body(f, title);
    if (!finish_file(f) || !coverage_replace_file(tmp, manifest)) {
        std::fprintf(stderr, "[coverage] checkpoint failed; previous export retained: %s\n", manifest);
        unlink(tmp);
    }
    // Pushes buffered rows out with each checkpoint, even when the rename failed, so a killed run
    // loses only the rows since.
    coverage_flush_journal();
}

// Returns 1 when capture is off, as there is nothing to write, and 0 on failure. It uses the same
// manifest path as the full checkpoint and so replaces it.
int32_t coverage_write_cost_checkpoint(const char* title) {
    if (!coverage_enabled()) return 1;
    coverage_prepare_paths(title);
    if (!g_cov.manifest[0]) return 0;
    char tmp[COVERAGE_PATH_MAX];
    if (!fits(std::snprintf(tmp, sizeof tmp, "%s.tmp", g_cov.manifest), sizeof tmp)) return 0;
    FILE* f = open_fresh(tmp);
    if (!f) return 0;
    coverage_next_sequence();
    write_head(f, title, false);
    coverage_write_costs(f);
    std::fputs("\"capture_scope\":\"instruction_costs_only\",\"discoveries\":[],\"checkpoint_complete\":true}\n", f);
    if (!finish_file(f) || !coverage_replace_file(tmp, g_cov.manifest)) {
        unlink(tmp);
        g_cov.io_failed++;
        return 0;
    }
    return 1;
}

int32_t coverage_journal_row(const char* title, uint32_t site, uint32_t target, const char* entry_mx,
                             const char* site_kind, int32_t outcome, int32_t frame) {
    if (!coverage_enabled()) return 1;
    FILE* f = coverage_open_journal(title);
    if (!f) return 0;
    char mx[32], kind[64];
    coverage_clean(mx, sizeof mx, entry_mx ? entry_mx : "");
    coverage_clean(kind, sizeof kind, site_kind ? site_kind : "");
    coverage_next_sequence();
    write_head(f, title, true);
    // The outcome sets one of three counters to 1: 2 gives observed, 0 gives bail, -1 gives
    // pending. Addresses are cut to 24 bits, and the single frame serves as both first and last.
    std::fprintf(f,
                 "\"row\":{\"site_pc24\":\"0x%06X\",\"target_pc24\":\"0x%06X\",\"entry_mx\":\"%s\",\"site_kind\":"
                 "\"%s\",\"observed_hits\":%d,\"bail_hits\":%d,\"pending_hits\":%d,\"first_frame\":%d,"
                 "\"last_frame\":%d}}\n",
                 site & 0xFFFFFF, target & 0xFFFFFF, mx, kind, outcome > 0, outcome == 0, outcome < 0, frame, frame);
    return std::ferror(f) ? 0 : 1;
}

// Writes a fragment, not a document: it ends in a comma, so the caller must supply the enclosing
// object and a further key.
void coverage_write_tier2_json(FILE* out) {
    std::fprintf(out,
                 "  \"tier2_coverage\": {\n    \"total_tier_hits\": %" PRId64 ",\n    \"distinct_sites\": %d,\n"
                 "    \"overflowed_tuples\": %" PRIu64 ",\n    \"journal_write_failures\": %" PRIu64
                 ",\n    \"discoveries\": [\n",
                 g_cov.total_tier_hits, int32_t(g_cov.site_count), g_cov.overflowed_tuples,
                 g_cov.journal_row_failures + uint64_t(g_cov.io_failed));
    for (uint32_t i = 0; i < g_cov.site_count; ++i) {
        std::fputs("      ", out);
        write_site(out, g_cov.sites[i]);
        // The comma depends on a following site, so the last entry has none and zero sites leave
        // an empty array.
        std::fputs(i + 1 < g_cov.site_count ? ",\n" : "\n", out);
    }
    std::fputs("    ]\n  },\n", out);
}
