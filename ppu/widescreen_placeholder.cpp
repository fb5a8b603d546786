// Placeholder until the wide frame composition is built: nothing is
// composed, so the frontend centres the native frame itself.
#include "ppu/ppu.h"

bool widescreen_compose(uint32_t*, int, bool) { return false; }
