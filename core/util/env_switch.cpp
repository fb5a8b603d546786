/*
 * Turns environment variables into on/off answers, numbers or raw text. env_switch_read_into picks
 * the reader by the switch's kind. The readers overwrite the cache without testing it, so avoiding
 * repeated lookups is left to the inline wrappers that call them.
 */
#include "core/util/env_switch.h"

#include <cstdlib>

bool env_flag_read(const char* name, int* cache) {
    const char* v = std::getenv(name);
    *cache = (v && v[0] && v[0] != '0') ? 1 : 0;
    return *cache != 0;
}

bool env_present_read(const char* name, int* cache) {
    *cache = std::getenv(name) ? 1 : 0;
    return *cache != 0;
}

bool env_default_on_read(const char* name, int* cache) {
    const char* v = std::getenv(name);
    *cache = (v && v[0] == '0') ? 0 : 1;
    return *cache != 0;
}

const char* env_value(const char* name) { return std::getenv(name); }

bool env_u64(const char* name, uint64_t* out) {
    const char* v = std::getenv(name);
    // strtoull would accept a minus sign and return the negated value as unsigned, turning "-1"
    // into the largest number.
    if (!v || !*v || *v == '-') return false;
    char* end = nullptr;
    const unsigned long long n = std::strtoull(v, &end, 10);
    if (end == v) return false;
    *out = n;
    return true;
}

bool env_switch_read_into(const EnvSwitch* s, int* cache) {
    switch (s->kind) {
    case EnvKind::flag: return env_flag_read(s->name, cache);
    case EnvKind::present: return env_present_read(s->name, cache);
    case EnvKind::default_on: return env_default_on_read(s->name, cache);
    case EnvKind::value:
    case EnvKind::number: break;
    }
    // Value switches have no on/off answer: set means on.
    return env_present_read(s->name, cache);
}

bool env_switch_read(EnvSwitch* s) { return env_switch_read_into(s, &s->cache); }

// The throwaway cache leaves s->cache untouched, so env_on keeps its earlier answer.
bool env_now(const EnvSwitch* s) {
    int cache = -1;
    return env_switch_read_into(s, &cache);
}
