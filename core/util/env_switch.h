// Environment switches, read once and lazily: the caller keeps a cache that
// starts at -1 and is filled on first use, so a switch costs one getenv per
// process and nothing is read before main has applied its options (--lle
// and --interp-targets set variables). The three forms:
//   flag       on when set, non-empty and not beginning with '0'
//   present    on when set at all, whatever the value ("0" included)
//   default-on on unless the value begins with '0' (unset and empty: on)
// Each module declares its switches once, in its <module>_diag.cpp, as
// EnvSwitch records (below); working files read them through the module's
// named accessors, never by the variable's name. The README's developer
// section lists every declaration, and scripts/env_switches.py (run as a
// test) fails when the two differ.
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

// How a declared switch is read: one of the three on/off forms above, a
// value its module parses (text, path, list, range), or a decimal number.
enum class EnvKind : uint8_t { flag, present, default_on, value, number };

// One declared switch. `fallback` is the default as the README shows it;
// `meaning` is its one-line description there. The on/off forms keep their
// answer in `cache` (-1 until the first read).
struct EnvSwitch {
    const char* name;
    EnvKind kind;
    const char* fallback;
    const char* meaning;
    int cache = -1;
};

// Reads an on/off switch in its declared form and fills its cache.
bool env_switch_read(EnvSwitch* s);
// An on/off switch: once read, one load and a compare.
inline bool env_on(EnvSwitch* s) {
    if (s->cache >= 0) [[likely]] return s->cache != 0;
    return env_switch_read(s);
}
// The same form with a cache of the caller's own, for a module that keeps
// several caches of one switch.
bool env_switch_read_into(const EnvSwitch* s, int* cache);
inline bool env_on_cached(const EnvSwitch* s, int* cache) {
    if (*cache >= 0) [[likely]] return *cache != 0;
    return env_switch_read_into(s, cache);
}
// An on/off switch read afresh in its declared form, for the reads that
// happen once per set-up and must see a changed environment.
bool env_now(const EnvSwitch* s);
// A value switch's text, read afresh (null when unset).
inline const char* env_text(const EnvSwitch* s) { return env_value(s->name); }
// A number switch, read afresh as env_u64 does.
inline bool env_number(const EnvSwitch* s, uint64_t* out) { return env_u64(s->name, out); }
