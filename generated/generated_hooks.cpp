// Per-step hook of the interpreter loop, called once the core's registers
// are written back; the family of this build leaves it empty.
#include "cpu/routine.h"

void interp_step_hook(uint32_t, uint16_t, uint16_t, uint16_t) {}
