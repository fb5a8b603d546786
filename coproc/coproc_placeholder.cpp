// Placeholder until the SuperFX is built.
// No chip is created (the create answers null), so a SuperFX board maps as
// its plain memory; the remaining entry points are inert and tolerate the
// null object.
#include "coproc/gsu.h"

Gsu* gsu_create(uint8_t*, uint32_t, uint8_t*, uint32_t) { return nullptr; }
void gsu_free(Gsu*) {}
void gsu_reset(Gsu*) {}
int gsu_state(Gsu*, StateStream*) { return 1; }
void gsu_catch_up(Gsu*, uint64_t) {}
uint8_t gsu_read_register(Gsu*, uint16_t) { return 0; }
void gsu_write_register(Gsu*, uint16_t, uint8_t) {}
uint8_t gsu_snes_rom_read(Gsu*, uint32_t, int) { return 0; }
uint8_t gsu_snes_ram_read(Gsu*, uint32_t, int) { return 0; }
void gsu_snes_ram_write(Gsu*, uint32_t, uint8_t) {}

