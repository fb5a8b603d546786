/*
 * Resolves environment variables on first use into storage the caller owns. On/off switches use a
 * negative cache to mean unread; text and integers need a separate flag, because null or any
 * number can be a real result. Later changes to the environment go unnoticed.
 */
#include "core/env_switch.h"

#include <cstdlib>

bool env_flag(const char* name, int* cache) { return env_flag_or(name, cache, false); }

bool env_present(const char* name, int* cache) {
    if (*cache < 0) *cache = std::getenv(name) ? 1 : 0;
    return *cache == 1;
}

bool env_flag_or(const char* name, int* cache, bool fallback) {
    if (*cache < 0) {
        const char* v = std::getenv(name);
        *cache = (v && *v) ? (v[0] != '0' ? 1 : 0) : (fallback ? 1 : 0);
    }
    return *cache != 0;
}

const char* env_text(const char* name, const char** cache, bool* resolved) {
    if (!*resolved) {
        const char* v = std::getenv(name);
        *cache = (v && *v) ? v : nullptr;
        *resolved = true;
    }
    return *cache;
}

int64_t env_int(const char* name, int64_t* cache, bool* resolved, int64_t fallback, int64_t lo, int64_t hi) {
    if (!*resolved) {
        int64_t t = fallback;
        const char* v = std::getenv(name);
        if (v && *v) {
            char* end = nullptr;
            // Base 0 lets the prefix pick the radix: "0x10" gives 16, "010" gives 8.
            const long long n = std::strtoll(v, &end, 0);
            if (end != v) t = n;
        }
        *cache = t < lo ? lo : (t > hi ? hi : t);
        *resolved = true;
    }
    return *cache;
}
