// The port's extra block of the runtime's full state. The runtime calls
// extra_load before after_load, and after_load on every load (the system
// stream alone too), so the loaded shift waits for after_load, which puts
// 0 in place when no block came with the state.
#include "frontend/state_files.h"
#include "ppu/widescreen/widescreen.h"

namespace {
struct {
    bool loaded;
    int32_t shift;
} s_extra;
}  // namespace

uint64_t port_state_extra_size() { return PORT_STATE_EXTRA_SIZE; }

uint64_t port_state_extra_save(uint8_t* dst, uint64_t room) {
    if (!dst || room < PORT_STATE_EXTRA_SIZE) return 0;
    const uint32_t v = uint32_t(widescreen_camera_shift());
    for (int i = 0; i < 4; ++i) dst[i] = uint8_t(v >> (8 * i));
    return PORT_STATE_EXTRA_SIZE;
}

bool port_state_extra_load(const uint8_t* block, uint64_t length) {
    if (!block || length != PORT_STATE_EXTRA_SIZE) return false;
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(block[i]) << (8 * i);
    s_extra.shift = int32_t(v);
    s_extra.loaded = true;
    return true;
}

void port_state_after_load(uint32_t) {
    widescreen_set_camera_shift(s_extra.loaded ? s_extra.shift : 0);
    s_extra.loaded = false;
    s_extra.shift = 0;
}
