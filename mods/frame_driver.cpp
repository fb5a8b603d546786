// The generic variant frame driver: a port descriptor whose run hook runs
// the guest for one frame of master time with NMI and IRQ delivery, and
// whose render hook replays the frame's lines with HDMA and V-IRQs. The
// first frame after a stop boots through the installed boot policy.
#include <cstdio>
#include <cstring>

#include "core/bus.h"
#include "core/dma.h"
#include "core/run/frame_runner.h"
#include "core/run/runtime.h"
#include "core/snes.h"
#include "cpu/bridge.h"
#include "core/cpu_regs.h"
#include "mods/variant.h"
#include "ppu/ppu.h"

namespace {

constexpr uint64_t FRAME_MASTER_CYCLES = 357368;   // 262 lines of 1364
constexpr int RUN_PASSES_MAX = 64;
constexpr int RENDER_LINES = 225;                   // 0..224
constexpr int HDMA_CHANNELS = 8;
constexpr uint16_t VEC_RESET = 0xFFFC, VEC_NMI = 0xFFEA, VEC_IRQ = 0xFFEE;

struct {
    BootPolicy boot;
    uint32_t entry;   // where the guest resumes; 0 = not booted
    char name[VARIANT_TEXT] = "variant";
    PortDescriptor port;
} s_fd;

uint16_t vector_at(Snes* s, uint16_t v) {
    return uint16_t(snes_read(s, v) | snes_read(s, uint16_t(v + 1)) << 8);
}

void take_resume() {
    if (const uint32_t pc = interp_resume_pc()) s_fd.entry = pc;
}

// Pushes the entry address and P as the console's frame runner does, then
// runs the handler the vector names.
void interrupt_entry(Snes* s, uint16_t vector) {
    frame_push_interrupt(&g_cpu, s_fd.entry);
    interp_run_vector(&g_cpu, vector_at(s, vector));
    take_resume();
}

}  // namespace

void set_boot_policy(const BootPolicy* policy) {
    if (!policy) {
        s_fd.boot = BootPolicy{};
        return;
    }
    s_fd.boot = *policy;
    if (s_fd.boot.poke_count > VARIANT_BOOT_POKES_MAX) s_fd.boot.poke_count = VARIANT_BOOT_POKES_MAX;
}

BootPolicy* current_boot_policy() { return &s_fd.boot; }

PortDescriptor* generic_frame_driver(const Variant* v) {
    if (v && v->id[0]) std::snprintf(s_fd.name, sizeof s_fd.name, "%s", v->id);
    s_fd.port = PortDescriptor{};
    s_fd.port.name = s_fd.name;
    s_fd.port.save_prefix = "save";
    s_fd.port.run_frame = frame_driver_run;
    s_fd.port.render_frame = frame_driver_render;
    s_fd.port.stop = frame_driver_stop;
    return &s_fd.port;
}

void frame_driver_stop() { s_fd.entry = 0; }

void frame_driver_run() {
    Snes* s = g_snes;
    if (!s) return;
    const uint64_t deadline = g_cpu.master + FRAME_MASTER_CYCLES;
    if (s_fd.entry == 0) {
        s_fd.entry = vector_at(s, VEC_RESET);
        const BootPolicy& b = s_fd.boot;
        for (uint32_t i = 0; i < b.poke_count; ++i) snes_write(s, b.pokes[i].address & 0xFFFFFF, b.pokes[i].value);
        if (b.entry) s_fd.entry = b.entry & 0xFFFFFF;
        if (b.poke_count || b.entry)
            std::fprintf(stderr, "[frame-driver] boot policy: %u poke(s), entry $%06X\n", b.poke_count, s_fd.entry);
        // No NMI on the boot frame: the guest has not set itself up yet.
    } else if (s->nmi_enable) {
        s->nmi_flag = 1;
        bridge_set_yield_deadline(deadline);
        interrupt_entry(s, VEC_NMI);
        bridge_set_yield_deadline(0);
        s->nmi_flag = 0;
    }
    for (int pass = 0; pass < RUN_PASSES_MAX && g_cpu.master < deadline; ++pass) {
        bridge_set_yield_deadline(deadline);
        run_main_loop(&g_cpu, s_fd.entry);
        bridge_set_yield_deadline(0);
        take_resume();
        if (s->irq_flag && !g_cpu.i) {
            bridge_set_yield_deadline(deadline);
            interrupt_entry(s, VEC_IRQ);
            bridge_set_yield_deadline(0);
        } else if (interp_take_wai()) {
            break;
        }
    }
}

void frame_driver_render() {
    Snes* s = g_snes;
    if (!s || !s->dma || !s->ppu) return;
    dma_run_channel(s->dma, bus_last_hdmaen(), 1);
    HdmaCursor cursors[HDMA_CHANNELS];
    for (int c = 0; c < HDMA_CHANNELS; ++c) hdma_cursor_init(&cursors[c], &s->dma->channel[c]);
    int irq_line = s->virq_enable ? s->vtime : -1;
    for (int line = 0; line < RENDER_LINES; ++line) {
        for (HdmaCursor& c : cursors) hdma_cursor_line(&c);
        if (line == irq_line) {
            // The handler sees this line's HDMA values and runs before the
            // line is drawn, whatever the I flag says.
            s->irq_flag = 1;
            interrupt_entry(s, VEC_IRQ);
            s->irq_flag = 0;
            irq_line = s->virq_enable ? s->vtime : -1;
        }
        ppu_render_line(s->ppu, line);
    }
}
