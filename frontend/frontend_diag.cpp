// The frontend's environment switches, read through core/env_switch.h.
// DISPLAY and WAYLAND_DISPLAY (app.cpp) are the desktop's, looked at only to
// explain an SDL start-up failure. --lle and --interp-targets set
// ORVIK_LLE_BOUNCE and ORVIK_LLE_INTERP_TARGET_FILE for the execution layer
// (cpu/bridge_diag.cpp), which reads them after the command line is parsed.
#include "frontend/frontend_internal.h"

#include <cstdlib>

namespace {
const EnvSwitch k_ini = {"ZEP_SDL_INI", EnvKind::value, "unset",
                         "path: the settings file, after --config; read once at start-up"};
}  // namespace

const char* frontend_env_ini() { return env_text(&k_ini); }

// The execution layer's switches the command line sets: that layer reads
// them itself, once, after the command line is parsed.
void frontend_env_set_lle() { setenv("ORVIK_LLE_BOUNCE", "0", 1); }
void frontend_env_set_interp_targets(const char* path) {
    if (path) setenv("ORVIK_LLE_INTERP_TARGET_FILE", path, 1);
    else unsetenv("ORVIK_LLE_INTERP_TARGET_FILE");
}
