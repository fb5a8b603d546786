// The picture unit's environment switches that take a value.
#include <climits>
#include <cstdlib>

#include "ppu/ppu_internal.h"

namespace {
struct {
    bool ws_extra_read;
    int ws_extra;
} s_diag;
} // namespace

int ws_extra_from_env() {
    if (s_diag.ws_extra_read) return s_diag.ws_extra;
    s_diag.ws_extra_read = true;
    s_diag.ws_extra = -1;
    const char* v = std::getenv("ORVIK_WS_EXTRA");
    if (!v || !*v) return s_diag.ws_extra;
    // Decimal as strtol reads it: leading blanks and a sign allowed, the
    // digits up to the first other character, 0 when there are none.
    long n = std::strtol(v, nullptr, 10);
    if (n > PPU_WS_MAX) n = PPU_WS_MAX;
    if (n < INT_MIN) n = INT_MIN;
    s_diag.ws_extra = int(n);
    return s_diag.ws_extra;
}

bool ws_ylog_enabled() {
    static int s_on = -1;
    if (s_on < 0) {
        const char* v = std::getenv("ORVIK_WS_YLOG");
        s_on = v && v[0] == '1' ? 1 : 0;
    }
    return s_on == 1;
}
