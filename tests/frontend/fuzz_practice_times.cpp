// The best-times file: any bytes parsed, then formatted and parsed again.
// Checkpoints stay within 64, bests within their ranges, and the second
// parse reproduces the first (load -> save -> load is a fixed point).
#include <cstdlib>
#include <cstring>

#include "frontend/practice.h"
#include "fuzz/fuzz_entry.h"

int zep_fuzz_one(const uint8_t* data, size_t size) {
    practice_times_parse(reinterpret_cast<const char*>(data), size);
    PracticeState& s = *practice_state();
    if (s.checkpoint_count < 0 || s.checkpoint_count > PRACTICE_MAX_CHECKPOINTS) abort();
    for (auto& row : s.best)
        for (int64_t b : row)
            if (b < 0) abort();
    for (int i = 0; i < s.checkpoint_count; ++i)
        if (s.checkpoints[i].frames <= 0) abort();
    static char text[8192];
    const size_t n = practice_times_format(text, sizeof text);
    if (n >= sizeof text - 1) abort();  // the largest table fits
    static PracticeState first;
    first = s;
    practice_times_parse(text, n);
    if (memcmp(first.best, s.best, sizeof s.best) != 0 || first.checkpoint_count != s.checkpoint_count) abort();
    for (int i = 0; i < s.checkpoint_count; ++i) {
        const PracticeCheckpoint &a = first.checkpoints[i], &b = s.checkpoints[i];
        if (a.level != b.level || a.difficulty != b.difficulty || a.x != b.x || a.y != b.y || a.frames != b.frames)
            abort();
    }
    return 0;
}
