// Placeholder until the widescreen renderer is built.
// The widescreen renderer is off and draws nothing.
#include "ppu/ppu.h"

void widescreen_set_rom(const uint8_t*, size_t) {}
void widescreen_set_enabled(bool) {}
bool widescreen_enabled() { return false; }
void widescreen_set_enemy_margin(int) {}
void widescreen_reset_tracking() {}
void widescreen_capture_frame(const uint32_t*) {}
// Nothing was captured, so there is no wide picture to compose.
bool widescreen_compose(uint32_t*, int, bool) { return false; }
