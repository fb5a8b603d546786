// The picture unit's environment switches, each read once on first use
// through core/env_switch.h.
//
//   ORVIK_LAYER_MASK        number   layer enable mask (bits 0-3 BG1-BG4, 4 OBJ), default $FF (ppu_regs.cpp)
//   ORVIK_WS_OBJ_EDGE_CLIP  default-on  clip sprites at the widescreen edge (ppu_obj.cpp)
//   ORVIK_WS_EXTRA          number   widescreen extra columns, at most PPU_WS_MAX; unset: -1 (here)
//   ORVIK_WS_YLOG           "1..."   the world map's per-frame capture log (ppu_world_ylog.cpp)
//   ZEP_WIDE_OBJLOG         path     the widescreen renderer's object log, opened once for writing
//                                    at the first end of the game's object pass (widescreen_objects.cpp)
#include <climits>
#include <cstdlib>

#include "core/env_switch.h"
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
    const char* v = env_value("ORVIK_WS_EXTRA");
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
        const char* v = env_value("ORVIK_WS_YLOG");
        s_on = v && v[0] == '1' ? 1 : 0;
    }
    return s_on == 1;
}
