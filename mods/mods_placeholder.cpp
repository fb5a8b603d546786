// Placeholder until the mod system is built.
// No plugin can register, so every hook answers "nothing to do".
#include "mods/plugin_hooks.h"

void mods_run_frame_callbacks() {}
int mods_intercept_apu_write(uint16_t, uint8_t) { return 0; }
uint32_t mods_requested_sram_size() { return 0; }
