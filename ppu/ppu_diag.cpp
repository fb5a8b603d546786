// The picture unit's environment switches, each read once on first use
// through core/env_switch.h.
#include <climits>
#include <cstdlib>

#include "core/util/env_switch.h"
#include "ppu/ppu_internal.h"

const PpuSwitches g_ppu_sw = {
    .layer_mask = {"ORVIK_LAYER_MASK", EnvKind::value, "$FF",
                   "layer enable mask, bits 0-3 BG1-BG4 and 4 OBJ (strtoul base 0), read once"},
    .ws_obj_edge_clip = {"ORVIK_WS_OBJ_EDGE_CLIP", EnvKind::default_on, "on", "clip sprites at the widescreen edge"},
    .ws_extra = {"ORVIK_WS_EXTRA", EnvKind::value, "-1",
                 "widescreen extra columns, at most PPU_WS_MAX (strtol base 10); unset or empty: -1"},
    .ws_ylog = {"ORVIK_WS_YLOG", EnvKind::value, "off", "\"1...\": the world map's per-frame capture log"},
    .wide_objlog = {"ZEP_WIDE_OBJLOG", EnvKind::value, "unset",
                    "path: the widescreen renderer's object log, opened once at the first object pass"},
};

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
    const char* v = env_text(&g_ppu_sw.ws_extra);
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
        const char* v = env_text(&g_ppu_sw.ws_ylog);
        s_on = v && v[0] == '1' ? 1 : 0;
    }
    return s_on == 1;
}

const char* ppu_env_layer_mask() { return env_text(&g_ppu_sw.layer_mask); }
const char* ppu_env_wide_objlog() { return env_text(&g_ppu_sw.wide_objlog); }
