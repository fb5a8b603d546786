// The rewind ring's environment. Read afresh by every init: a shutdown and a
// later init must see a changed environment, so nothing is cached here.
#include <cstdlib>

#include "core/util/env_switch.h"
#include "host/rewind_internal.h"

namespace {

const struct {
    EnvSwitch rewind, depth, interval;
} k_sw = {
    .rewind = {"ORVIK_REWIND", EnvKind::default_on, "on", "\"0...\" turns the rewind ring off"},
    .depth = {"ORVIK_REWIND_DEPTH", EnvKind::value, "60 or the host's request", "snapshots in the ring (strtol base 10, clamped)"},
    .interval = {"ORVIK_REWIND_INTERVAL", EnvKind::value, "6 or the host's request",
                 "frames between snapshots (strtol base 10, clamped)"},
};

bool number(const EnvSwitch* sw, long* out) {
    const char* v = env_text(sw);
    if (!v || !*v) return false;
    *out = strtol(v, nullptr, 10);
    return true;
}

}  // namespace

bool rewind_env_disabled() { return !env_now(&k_sw.rewind); }
bool rewind_env_depth(long* out) { return number(&k_sw.depth, out); }
bool rewind_env_interval(long* out) { return number(&k_sw.interval, out); }
