// Placeholder until the SA-1, S-DD1 and SuperFX are built.
// No chip is created (every create answers null), so a board with an
// enhancement chip maps as its plain memory; the remaining entry points are
// inert and tolerate the null object.
#include "coproc/gsu.h"
#include "coproc/sdd1.h"

Sdd1* sdd1_create(uint8_t*, uint32_t, uint8_t*, uint32_t) { return nullptr; }
void sdd1_free(Sdd1*) {}
void sdd1_reset(Sdd1*) {}
int sdd1_state(Sdd1*, StateStream*) { return 1; }
void sdd1_run(Sdd1*, uint64_t) {}
uint8_t sdd1_read_register(Sdd1*, uint8_t) { return 0; }
void sdd1_write_register(Sdd1*, uint16_t, uint8_t) {}
uint8_t sdd1_mmc_read(Sdd1*, uint32_t) { return 0; }
uint32_t sdd1_mmc_offset(Sdd1*, uint32_t) { return 0xFFFFFFFFu; }
uint32_t sdd1_lorom_offset(Sdd1*, uint8_t, uint16_t) { return 0xFFFFFFFFu; }
bool sdd1_cpu_read(Sdd1*, uint32_t, uint8_t*) { return false; }
void sdd1_dma_arm(Sdd1*, uint8_t, uint32_t, uint32_t) {}
bool sdd1_dma_armed(Sdd1*, uint8_t) { return false; }
uint8_t sdd1_dma_decompress(Sdd1*, uint8_t) { return 0; }
void sdd1_observe_dma_register(Sdd1*, uint16_t, uint8_t) {}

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

