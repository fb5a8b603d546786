// Crash drill: lets a tester make a build crash on purpose, after enough
// calls that the program is well under way, to check what a crash leaves.
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "host/host_internal.h"
#include "host/host_log.h"
#include "core/util/env_switch.h"

namespace {

constexpr int32_t DRILL_FIRST_FIRING_CALL = 120;

struct {
    int32_t enabled = -1;  // -1 until the environment has been read
    const char* mode = nullptr;
    int32_t calls = 0;
} s_drill;

}  // namespace

void host_crash_test_tick() {
    if (s_drill.enabled < 0) {
        s_drill.mode = host_env_crash_test();
        // Any non-empty value arms it, "0" included: a drill is asked for by
        // naming a mode, not by a flag.
        s_drill.enabled = (s_drill.mode && s_drill.mode[0]) ? 1 : 0;
    }
    if (!s_drill.enabled) return;
    if (s_drill.calls < INT32_MAX) ++s_drill.calls;
    if (s_drill.calls < DRILL_FIRST_FIRING_CALL) return;
    host_log("ORVIK_CRASH_TEST firing (mode=%s)", s_drill.mode);
    if (std::strcmp(s_drill.mode, "die") == 0) {
        host_fatal_exit("ORVIK_CRASH_TEST=die drill");
    } else {
        // Stop as a real crash would, through whatever crash handling is installed.
        raise(SIGSEGV);
    }
}
