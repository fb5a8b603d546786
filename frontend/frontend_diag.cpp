// The frontend's environment switches, read through core/env_switch.h.
//
//   ZEP_SDL_INI       path     the settings file, after --config (app.cpp, once at start-up)
//   DISPLAY, WAYLAND_DISPLAY  present  only to explain an SDL start-up failure (app.cpp)
//
// --lle and --interp-targets set ORVIK_LLE_BOUNCE and
// ORVIK_LLE_INTERP_TARGET_FILE for the execution layer, which reads them
// lazily after the command line has been parsed.
#include "core/env_switch.h"
