/*
 * Reads environment variables once each, keeping the answer in the caller's cache, which must
 * start out negative.
 */
#include <cstdlib>

#include "core/core_internal.h"

bool env_flag(const char* name, int* cache) {
    if (*cache < 0) {
        const char* v = std::getenv(name);
        *cache = (v && v[0] && v[0] != '0') ? 1 : 0;
    }
    return *cache == 1;
}

bool env_present(const char* name, int* cache) {
    if (*cache < 0) *cache = std::getenv(name) ? 1 : 0;
    return *cache == 1;
}
