// Placeholder until the register-write log and replay pass is built.
// Nothing is logged, so a frame is drawn from the live registers as the
// guest left them; every entry point keeps its call shape.
#include <cstdio>

#include "ppu/ppu.h"

void ppu_replay_arm(Ppu*) {}
void ppu_replay_finish_frame() {}
void ppu_replay_reset() {}
void ppu_replay_record(uint16_t, uint16_t, uint8_t) {}
void ppu_replay_begin(Ppu*) {}
void ppu_replay_to_line(Ppu*, int) {}
int ppu_replay_take_hdmaen(uint8_t*) { return 0; }
void ppu_replay_end(Ppu*) {}

int ppu_replay_dump_json(char* buf, size_t size) {
    int n = std::snprintf(buf, size, "{\"armed\":0,\"have_completed\":0}");
    return n < 0 ? 0 : n;
}
