// Wires the run library into the layers below it: the port's name into the
// execution layer, and the frame counter, work RAM, hooks and the replay
// pass's line callback into the game's widescreen renderer.
#include "core/run/run_wire.h"

#include "core/run/frame_runner.h"
#include "core/run/runtime.h"
#include "core/cpu_regs.h"
#include "cpu/pre_opcode_hooks.h"
#include "cpu/routine.h"
#include "cpu/run_link.h"
#include "ppu/ppu_widescreen.h"

namespace {

const CpuRunLink k_cpu_link = {port_descriptor_name};

uint8_t* ws_wram() { return g_cpu.ram; }
uint32_t ws_frame() { return frame_counter; }
void ws_set_pc_hook(WidescreenHookFn hook) { pc_hook = hook; }
void ws_set_line_callback(WidescreenLineFn callback) { frame_set_line_hook(callback); }

const WidescreenLink k_wide_link = {
    .wram = ws_wram,
    .frame = ws_frame,
    .add_pre_opcode_hook = interp_add_pre_opcode_hook,
    .set_pc_hook = ws_set_pc_hook,
    .set_line_callback = ws_set_line_callback,
};

}  // namespace

void run_wire() {
    cpu_set_run_link(&k_cpu_link);
    widescreen_link(k_wide_link);
}
