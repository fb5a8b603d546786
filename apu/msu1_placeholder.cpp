// Placeholder until MSU-1 is built: MSU-1 stays off, so the bus never routes
// $2000-$2007 here and reads answer 0.
#include "apu/apu.h"

int msu1_init() { return 0; }
bool msu1_active() { return false; }
uint8_t msu1_read(uint16_t) { return 0; }
void msu1_write(uint16_t, uint8_t) {}
