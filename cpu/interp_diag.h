// What the bridge remembers of the interpreter's work and prints when a run
// dies: the last 8192 steps, the last 16,384 distinct control transfers
// (repeats among the last 8 merged) and, with the resume-PC log of
// cpu/bridge.h, the post-mortem dump. Also the interpreter targets: guest
// addresses kept on the interpreter although a translation exists.
// Everything prints to standard error unless a file is given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/frame_marks.h"

// --- the step ring ---
struct RecentStep {
    uint32_t pc;
    uint32_t frame;
    uint16_t s;
    uint8_t opcode;
    uint8_t zero;
};
constexpr uint32_t RECENT_STEP_CAPACITY = 8192;
struct RecentSteps {
    RecentStep ring[RECENT_STEP_CAPACITY];
    uint64_t count;
};
extern RecentSteps g_recent_steps;

// Appended by the loop for every interpreted step; inline so that the ring
// costs a few stores, not a call.
inline void interp_recent_record(uint32_t pc, uint32_t frame, uint16_t s, uint8_t opcode) {
    const uint64_t n = g_recent_steps.count;
    RecentStep& e = g_recent_steps.ring[n & (RECENT_STEP_CAPACITY - 1)];
    const uint64_t head = pc | uint64_t(frame) << 32;
    const uint32_t tail = s | uint32_t(opcode) << 16;  // the zero byte on top
    std::memcpy(&e.pc, &head, sizeof head);
    std::memcpy(&e.s, &tail, sizeof tail);
    g_recent_steps.count = n + 1;
}
static_assert(sizeof(RecentStep) == 12 && offsetof(RecentStep, frame) == 4 && offsetof(RecentStep, s) == 8 &&
              offsetof(RecentStep, opcode) == 10);
uint64_t recent_step_count();
int32_t recent_step_get(uint64_t index, RecentStep* out);

// --- the edge ring ---
enum EdgeKind : uint8_t {
    EDGE_BRANCH = 1,
    EDGE_JUMP = 2,
    EDGE_CALL = 3,
    EDGE_RETURN = 4,
    EDGE_VECTOR = 5,
    EDGE_EXTERNAL = 6,
    EDGE_AOT_CALL = 7,
    EDGE_ENTRY = 8,
};
struct EdgeLogEntry {
    uint32_t from_pc;
    uint32_t to_pc;
    uint32_t first_frame;
    uint32_t last_frame;
    uint32_t repeat;
    uint16_t s;
    uint8_t kind;
    uint8_t opcode;
};
constexpr uint32_t EDGE_LOG_CAPACITY = 16384;
struct EdgeLog {
    EdgeLogEntry ring[EDGE_LOG_CAPACITY];
    uint64_t count;
};
extern EdgeLog g_edge_log;
static_assert(offsetof(EdgeLogEntry, to_pc) == 4);
// Appends an edge, or counts a repeat of one of the last 8 entries.
void interp_edge_record_slow(uint32_t from, uint32_t to, uint8_t kind, uint8_t opcode, uint16_t s);
// Where each edge was last seen (entry index + 1), by a hash of its ends
// (cpu/bridge_rings.cpp). An entry is appended only when no equal one is
// among the last 8, so the window never holds two equal entries: the one
// found here, when still in the window and still equal, is the one the
// window's search would find.
inline uint64_t g_edge_seen[16];
inline uint64_t& interp_edge_seen(uint32_t from, uint32_t to) { return g_edge_seen[(from ^ to ^ to >> 7) & 15]; }
// A loop repeats the newest entry, or (a loop of several edges) the one
// its edge last touched: those cases stay inline.
inline void interp_edge_record(uint32_t from, uint32_t to, uint8_t kind, uint8_t opcode, uint16_t s) {
    const uint64_t n = g_edge_log.count;
    EdgeLogEntry& last = g_edge_log.ring[(n - 1) & (EDGE_LOG_CAPACITY - 1)];
    const uint64_t ends = from | uint64_t(to & 0xFFFFFF) << 32;
    uint64_t last_ends;
    std::memcpy(&last_ends, &last.from_pc, sizeof last_ends);
    if (last_ends == ends && last.kind == kind && n) [[likely]] {
        last.repeat++;
        last.last_frame = frame_counter;
        return;
    }
    const uint64_t back = n - (interp_edge_seen(from, to & 0xFFFFFF) - 1);
    if (back >= 2 && back <= 8 && back <= n) {
        EdgeLogEntry& e = g_edge_log.ring[(n - back) & (EDGE_LOG_CAPACITY - 1)];
        uint64_t e_ends;
        std::memcpy(&e_ends, &e.from_pc, sizeof e_ends);
        if (e_ends == ends && e.kind == kind) {
            e.repeat++;
            e.last_frame = frame_counter;
            return;
        }
    }
    interp_edge_record_slow(from, to, kind, opcode, s);
}
uint64_t edge_log_count();
uint32_t edge_log_capacity();
// 1 and a copy when the entry is still in the ring, else 0.
int32_t edge_log_get(uint64_t index, EdgeLogEntry* out);
const char* edge_kind_name(uint32_t kind);  // "?" outside 1-8
// The kind of the edge that leaves an instruction with this opcode other
// than by falling through.
constexpr uint8_t edge_kind_of_opcode_const(uint8_t op) {
    switch (op) {
    case 0x10: case 0x30: case 0x50: case 0x70: case 0x80: case 0x82: case 0x90: case 0xB0: case 0xD0: case 0xF0:
        return EDGE_BRANCH;
    case 0x4C: case 0x5C: case 0x6C: case 0x7C: case 0xDC: return EDGE_JUMP;
    case 0x20: case 0x22: case 0xFC: return EDGE_CALL;
    case 0x40: case 0x60: case 0x6B: return EDGE_RETURN;
    case 0x00: case 0x02: return EDGE_VECTOR;
    default: return EDGE_EXTERNAL;
    }
}
struct EdgeKinds {
    uint8_t kind[256];
    constexpr EdgeKinds() : kind() {
        for (uint32_t op = 0; op < 256; ++op) kind[op] = edge_kind_of_opcode_const(uint8_t(op));
    }
};
inline constexpr EdgeKinds k_edge_kinds;
inline uint8_t edge_kind_of_opcode(uint8_t op) { return k_edge_kinds.kind[op]; }

// --- dumps (null file: standard error) ---
void interp_recent(int n, FILE* f);
void interp_edges(int n, FILE* f);
void interp_resume(int n, FILE* f);
void interp_postmortem_dump(int n, FILE* f);
// A bailed run: its entry, the first steps and the last steps of its
// 256-entry history ring (indexed by step & 255).
struct InterpHistory {
    uint32_t pc;
    uint8_t opcode;
};
void interp_trace(uint32_t entry, const InterpHistory* first, int first_count, const InterpHistory* ring,
                  int64_t total);

// --- interpreter targets ---
int32_t lle_is_interp_target(uint32_t pc);
void lle_targets_load_file();
int32_t lle_target_file_contains(uint32_t pc);
void lle_set_interp_targets(const uint32_t* list, int32_t count);
void lle_set_bounce_override(int32_t value);
// Bouncing into translated code is on (the override, else ORVIK_LLE_BOUNCE).
int32_t lle_bounce_enabled();
// Reads a target list (one hexadecimal address per line, lines without
// digits skipped) into a sorted malloc'd array; the count in *count. Null
// with 0 when nothing was read. Used by the file loader and its fuzz test.
uint32_t* lle_targets_read(FILE* in, size_t* count);
// The largest target file read (ORVIK_LLE_INTERP_TARGET_FILE, --interp-targets).
constexpr uint64_t LLE_TARGETS_FILE_MAX = 1u << 20;
// The same over a file, read through the regular-file reader: a FIFO, a
// device, a directory or a file above LLE_TARGETS_FILE_MAX is refused with
// null and the reason in `why` (may be null), as is a file that cannot be
// opened. A readable file without a single address also gives null, with
// `why` empty.
uint32_t* lle_targets_read_file(const char* path, size_t* count, char* why, size_t why_size);
// Forgets every target and the override, so that the next query reads the
// environment again (tests).
void lle_targets_reset_for_test();
