// Placeholder until DMA and HDMA are built.
// The unit exists and keeps its register file so that the bus and the CPU
// registers have something to talk to; no transfer runs.
#include <cstdlib>
#include <cstring>

#include "core/dma.h"

DmaUnit* dma_create(Snes* s) {
    DmaUnit* d = static_cast<DmaUnit*>(std::calloc(1, sizeof(DmaUnit)));
    if (d) d->owner = s;
    return d;
}
void dma_free(DmaUnit* d) { std::free(d); }
void dma_reset(DmaUnit* d) {
    if (!d) return;
    Snes* owner = d->owner;
    std::memset(d, 0, sizeof(*d));
    d->owner = owner;
}
uint8_t dma_read_register(DmaUnit*, uint16_t) { return 0; }
void dma_write_register(DmaUnit*, uint16_t, uint8_t) {}
void dma_run_channel(DmaUnit*, uint8_t, int) {}
uint8_t dma_run_step(DmaUnit*) { return 0; }
void hdma_init_frame(DmaUnit*) {}
void hdma_run_line(DmaUnit*) {}
void hdma_replay_line(DmaUnit*) {}
uint8_t dma_get_hdma_pending(DmaUnit* d) { return d ? d->hdma_pending : 0; }
void dma_set_hdma_pending(DmaUnit* d, uint8_t mask) {
    if (d) d->hdma_pending = mask;
}
int dma_state(DmaUnit*, StateStream* s) { return s ? state_ok(s) : 1; }
