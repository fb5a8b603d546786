// What the frame loop, state files and tapes call of the console beyond the
// start-up fake (fake_console.cpp), for the start-up tests' build of
// zep_sdl: no state can be saved or restored, no audio is produced, the
// controller and frame-runner values are plain variables.
#include <cstdint>
#include <cstring>

#include "cpu/bridge.h"
#include "frontend/frontend_internal.h"

uint64_t next_deadline = 1;
BusJoypadReadHook joypad_read_hook = nullptr;
void bus_set_joypad_read_hook(BusJoypadReadHook hook) { joypad_read_hook = hook; }

namespace {
struct Extras {
    uint32_t resume_pc;
    uint8_t wai, parity, nmi;
};
Extras s_x;
}  // namespace

uint64_t savestate_size_bound() { return 64; }
uint64_t savestate_capture(uint8_t*, uint64_t) { return 0; }
uint8_t savestate_restore(const uint8_t*, uint64_t) { return 0; }
uint32_t frame_resume_pc() { return s_x.resume_pc; }
void frame_set_resume_pc(uint32_t pc) { s_x.resume_pc = pc; }
uint8_t frame_wai() { return s_x.wai; }
void frame_set_wai(uint8_t flag) { s_x.wai = flag; }
uint8_t snes_field_parity() { return s_x.parity; }
void snes_set_field_parity(uint8_t flag) { s_x.parity = flag; }
uint8_t snes_nmi_pending() { return s_x.nmi; }
void snes_set_nmi_pending(uint8_t flag) { s_x.nmi = flag; }
void fiber_discard() {}
// The bridge's fraction of an APU clock that the console snapshot carries.
BridgeBus* bridge_bus() {
    static BridgeBus bus;
    return &bus;
}
int32_t interp_add_pre_opcode_hook(uint32_t, void (*callback)(CpuRegs*, uint32_t)) { return callback ? 1 : 0; }
void snes_set_pad(uint32_t, uint16_t) {}
uint16_t pad_bit_reverse(uint16_t word) {
    uint16_t r = 0;
    for (int i = 0; i < 16; ++i)
        if (word >> i & 1) r = static_cast<uint16_t>(r | 1u << (15 - i));
    return r;
}
void widescreen_set_enemy_margin(int) {}
void widescreen_reset_tracking() {}
int widescreen_capture_frame(const uint32_t*) { return 0; }
void audio_set_output_rate(int) {}
int audio_render(int16_t* out, int frames, int) {
    if (out && frames > 0) memset(out, 0, static_cast<size_t>(frames) * 4);
    return 0;
}
