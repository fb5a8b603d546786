// The rewind ring's environment. Read afresh by every init: a shutdown and a
// later init must see a changed environment, so nothing is cached here.
#include <cstdlib>

#include "host/rewind_internal.h"

bool rewind_env_disabled() {
    const char* v = getenv("ORVIK_REWIND");
    return v && v[0] == '0';
}

bool rewind_env_number(const char* name, long* out) {
    const char* v = getenv(name);
    if (!v || !*v) return false;
    *out = strtol(v, nullptr, 10);
    return true;
}
