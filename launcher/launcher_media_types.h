// Records the port's media, BIOS and memory card callbacks fill.
//
// The launcher zero-fills each record before the call and reads it only when
// the callback answered non-zero. Texts are copied out with bounded reads:
// a port that forgets a terminator cannot make the launcher read past the
// field.
#pragma once

#include <cstdint>

// The identity of a selected disc.
struct DiscVerdict {
    char serial[16];
    char region[8];
    int32_t header_ok;    // kept as 0/1
    int32_t verdict;      // 0 not recognised, 1 verified, 2 with warnings, 3 failed
    int32_t track_count;  // shown when at least 1
    int32_t tracks_ok;    // required for netplay and, with netplay, for the hand-over
    char identity[65];    // netplay requires it non-empty
    char note[160];       // shown when the track check failed
    int32_t sbi_state;    // 2 present and matched, 1 missing, else not applicable
};

// What a port's BIOS check reports.
struct BiosCheck {
    int32_t usable;
    int32_t style;
    char message[160];
    int32_t needs_prepare;     // must be compiled into the build first
    int32_t no_choice_needed;  // the port found one itself; counts as usable
};

// What a memory card inspection reports.
struct LauncherMemcardRecord {
    int32_t formatted;
    uint8_t block_use[15];  // block 1..15: non-zero in use
};
