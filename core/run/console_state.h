// The complete state of a running console: the state blob of every
// component (savestate_capture) plus the values a resumed run needs that the
// blob leaves to its container (where the main loop resumes, whether it was
// waiting at a WAI, the field parity and a pending NMI). State files keep
// those values in their header; run-ahead keeps them, and the bridge's
// owed-clock fraction, behind the blob in memory. Both save and load only
// through this pair, so the two cannot drift apart.
#pragma once

#include <cstdint>

struct ConsoleResume {
    uint32_t main_loop_pc;   // 24-bit PC the main loop resumes at, 0 = none
    uint8_t main_loop_wait;  // 1: stopped at a WAI
    uint8_t field_parity;
    uint8_t nmi_pending;
};

// Upper bound of the blob; 0 without a system object.
uint64_t console_state_bound();
// Writes the blob and fills *resume; the blob's length, 0 on failure.
uint64_t console_state_capture(uint8_t* blob, uint64_t capacity, ConsoleResume* resume);
// Discards a suspended main-loop run, restores the blob and applies
// *resume; 1 on success, 0 (console untouched beyond the discarded run) when
// the blob is refused. The owed-clock fraction keeps its live value.
uint8_t console_state_restore(const uint8_t* blob, uint64_t length, const ConsoleResume* resume);

// The in-memory form for run-ahead: the blob, then u32 PC, u8 wait, parity,
// NMI, 0 and the u64 owed-clock fraction (little-endian).
constexpr uint64_t CONSOLE_SNAPSHOT_TAIL = 16;
uint64_t console_snapshot_bound();
uint64_t console_snapshot_capture(uint8_t* buffer, uint64_t capacity);
uint8_t console_snapshot_restore(const uint8_t* buffer, uint64_t length);
