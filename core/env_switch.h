// Environment switches, read once and lazily: the caller keeps a cache that
// starts at -1 and is filled on first use, so a switch costs one getenv per
// process and nothing is read before main has applied its options. A value
// beginning with "0" means off.
#pragma once

#include <cstdint>

// Set and not beginning with '0' (an empty value counts as unset).
bool env_flag(const char* name, int* cache);
// Set at all, whatever the value.
bool env_present(const char* name, int* cache);
// The flag, with `fallback` when the variable is unset or empty.
bool env_flag_or(const char* name, int* cache, bool fallback);
// The variable's text, null when unset or empty; read once into *cache
// (which starts at null, with *resolved false).
const char* env_text(const char* name, const char** cache, bool* resolved);
// The variable parsed by strtoll (base 0); `fallback` when unset, empty or not
// a number, clamped into [lo, hi].
int64_t env_int(const char* name, int64_t* cache, bool* resolved, int64_t fallback, int64_t lo, int64_t hi);
