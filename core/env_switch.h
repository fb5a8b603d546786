// Environment switches, read once and lazily: the caller keeps a cache that
// starts at -1 and is filled on first use, so a switch costs one getenv per
// process and nothing is read before main has applied its options (--lle
// and --interp-targets set variables). The three forms:
//   flag       on when set, non-empty and not beginning with '0'
//   present    on when set at all, whatever the value ("0" included)
//   default-on on unless the value begins with '0' (unset and empty: on)
// Each module lists its switches, with their forms and defaults, in its
// <module>_diag.cpp.
#pragma once

#include <cstdint>

bool env_flag_read(const char* name, int* cache);
bool env_present_read(const char* name, int* cache);
bool env_default_on_read(const char* name, int* cache);

inline bool env_flag(const char* name, int* cache) {
    if (*cache >= 0) [[likely]] return *cache != 0;
    return env_flag_read(name, cache);
}
inline bool env_present(const char* name, int* cache) {
    if (*cache >= 0) [[likely]] return *cache != 0;
    return env_present_read(name, cache);
}
inline bool env_default_on(const char* name, int* cache) {
    if (*cache >= 0) [[likely]] return *cache != 0;
    return env_default_on_read(name, cache);
}

// The variable's value for switches that carry one (paths, numbers, lists);
// null when unset. The caller parses it once and caches the result.
const char* env_value(const char* name);
// A decimal number: false when unset, empty, negative or not a number.
bool env_u64(const char* name, uint64_t* out);
