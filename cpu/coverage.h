// Coverage capture ("tier2" in log tags and files): every place where guest
// code left the translated routines for the interpreter (a site), the
// routines that run from work RAM, and the cost of every interpreted
// instruction, written as a JSON-lines journal of discoveries and a JSON
// checkpoint every five seconds, at each boot and at exit.
//
// Off unless switched on: the port's coverage toggle, the mod system's
// feature switch, a host shell's command line, or the environment
// (ORVIK_TIER2_CAPTURE, else ORVIK_TIER2: 1/true/on/yes or 0/false/off/no;
// ORVIK_TIER2_JOURNAL naming a journal). Files go under ORVIK_COVERAGE_DIR,
// else $XDG_STATE_HOME/orvik-coverage, else $HOME/.orvik-coverage (or
// ./.orvik-coverage), in a directory named after the port; or to
// ORVIK_TIER2_MANIFEST. Main thread only.
#pragma once

#include <cstdint>
#include <cstdio>

using CoverageFlushFn = void (*)();
using CoverageLookupFn = const char* (*)(uint32_t target, uint8_t mode);

// --- enable state and settings ---
void coverage_resolve_enable();
int32_t coverage_enabled();
void coverage_set_ui_toggle(int32_t on);
void coverage_set_feature_enabled(int32_t on);
// A host shell's command line: whether the coverage mod is offered, the
// configured value and its launch override (-1 none for both).
void coverage_set_cli(int32_t expose_mod, int32_t config_value, int32_t launch_override);
int32_t coverage_mod_exposed();
// The word that decided the state: "default", "mod", "config",
// "environment", "journal environment" or "launch".
const char* coverage_enable_source();
void coverage_set_flush_hook(CoverageFlushFn fn);
void coverage_set_entry_lookup_hook(CoverageLookupFn fn);
const char* coverage_fallback_reason(uint32_t target, uint8_t mode);
int32_t coverage_has_identity();
uint64_t coverage_next_sequence();
int32_t coverage_io_failed();

// --- capture life ---
void coverage_begin_capture(const char* rom_sha256, const char* module_id, const char* program_digest,
                            const char* mapper);
void coverage_set_generation_digest(const char* digest);
void coverage_end_capture();
// A checkpoint now (capture on and an identity set); the length of the
// verbose line printed, else 0.
int64_t coverage_checkpoint_now(const char* title);
// Once per frame, after the frame counter moved.
void coverage_checkpoint_tick();
// After every 16,384th interpreted instruction while capture is on.
void coverage_checkpoint_tick_interp();

// --- recording (nothing while capture is off) ---
// Counts one interpreter fallback as it starts.
void coverage_count_tier_hit();
// Finds or adds a site; -1 when refused. pending = -1 counts a pending hit.
int32_t coverage_observe_site(uint32_t site, uint32_t target, uint8_t mode, uint8_t kind, int32_t pending);
// How a run at the site ended: 0 bail, 1 completed, 2 observed, 3 yielded.
void coverage_site_outcome(uint32_t site, uint32_t target, uint8_t mode, uint8_t kind, int32_t outcome);
void coverage_track_ram_routine(uint32_t entry, uint32_t caller, uint8_t mode);
// One executed instruction: processor 0 the CPU, nonzero the SA-1; mode
// M << 1 | X.
void coverage_record_cost(uint8_t processor, uint32_t pc24, uint8_t mode, uint8_t e, uint32_t cycles);
void coverage_record_cpu_cost(uint32_t pc24, uint8_t mode, uint8_t e, uint32_t cycles);

// --- read-outs ---
int64_t coverage_total_tier_hits();
uint64_t coverage_dropped_cost_samples();
void coverage_site_totals(int32_t* sites, uint64_t* completed, uint64_t* bail);

// --- files ---
void coverage_prepare_paths(const char* title);
const char* coverage_manifest_path(const char* title);
const char* coverage_journal_path(const char* title);
void coverage_write_header(FILE* out, const char* title, int32_t discovery);
FILE* coverage_open_journal(const char* title);
void coverage_flush_journal();
void coverage_close_journal();
void coverage_write_checkpoint(const char* manifest, const char* title);
void coverage_write_costs(FILE* out);
int32_t coverage_replace_file(const char* from, const char* to);
// Not called by this program's start-up: the cost-only checkpoint, a
// hand-made journal row and the report section of a larger JSON report.
int32_t coverage_write_cost_checkpoint(const char* title);
int32_t coverage_journal_row(const char* title, uint32_t site, uint32_t target, const char* entry_mx,
                             const char* site_kind, int32_t outcome, int32_t frame);
void coverage_write_tier2_json(FILE* out);

// --- parsing, shared with the fuzz test ---
// A boolean switch value: 1 or 0, -1 when it is no boolean (the text
// lower-cased into `lowered`, at least 8 bytes), -2 when longer than 7
// characters.
int32_t coverage_parse_bool(const char* value, char* lowered);
