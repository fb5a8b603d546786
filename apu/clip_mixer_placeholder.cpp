// Placeholder until the PCM clip mixer is built: nothing can play, so there
// is nothing to stop.
#include "apu/apu.h"

void clip_mixer_stop_all() {}
