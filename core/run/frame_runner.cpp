// The per-frame runner: frame entry with the controller latch and the
// watchdog's return point, the guest's share of a frame (NMI, main loop,
// IRQs, idle skips, the end-of-frame catch-up), the APU frame sync, the
// replay pass, hard reset, the controller forwarders and the per-frame
// environment traces.
#include "core/run/frame_runner.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "apu/apu.h"
#include "apu/audio_output.h"
#include "coproc/cx4.h"
#include "coproc/gsu.h"
#include "coproc/sa1.h"
#include "core/util/audio_lock.h"
#include "core/bus.h"
#include "core/cart.h"
#include "core/deadline.h"
#include "core/dma.h"
#include "core/pads.h"
#include "core/run/run_internal.h"
#include "core/run/runtime.h"
#include "core/shell_link.h"
#include "core/snes.h"
#include "ppu/ppu.h"
#include "core/util/env_switch.h"
#include "core/frame_marks.h"
#include "cpu/bridge.h"
#include "cpu/coverage.h"
#include "cpu/fiber.h"
#include "cpu/varn_stack.h"

uint8_t g_fail = 0;

namespace {

// One per-frame byte trace (work RAM, APU RAM, S-DSP registers).
struct ByteTrace {
    const char* (*env)();  // the switch naming the file
    int resolved;
    FILE* file;
    uint32_t frames;
    uint32_t size;
    uint8_t* prev;
};

struct FrameRunner {
    uint32_t resume_pc;
    uint8_t wai;
    uint64_t frame_start_master;
    uint64_t apu_frame_start, apu_prev_target, apu_target, apu_target_delta;
    uint64_t reset_count;
    uint32_t abandoned;
    FrameLineCallback line_callback;
    std::jmp_buf point;  // the watchdog's return point during frame_entry
    // Recovery after a watchdog jump: the bridge and call stack as they
    // stood before the frame's guest code ran.
    BridgeSnapshot clean_bridge;
    VarnCallStackSnapshot clean_stack;
    bool multitap_read;
    int32_t fps_count;
    std::time_t fps_second;
    ByteTrace wram{run_env_wram_trace_file, 0, nullptr, 0, 0x2000, nullptr};
    ByteTrace aram{run_env_apuram_trace_file, 0, nullptr, 0, APU_ARAM_SIZE, nullptr};
    ByteTrace dspreg{run_env_dspreg_trace_file, 0, nullptr, 0, 128, nullptr};
    int dspout_resolved;
    FILE* dspout;
    bool dspout_started;
    uint32_t dspout_index;
};

FrameRunner s_fr;

// --- controllers ---------------------------------------------------------------

uint32_t cancel_one(uint32_t w) {
    constexpr uint32_t up = 1u << 4, down = 1u << 5, left = 1u << 6, right = 1u << 7;
    if ((w & (up | down)) == (up | down)) w &= ~(up | down);
    if ((w & (left | right)) == (left | right)) w &= ~(left | right);
    return w;
}

void read_multitap_once() {
    if (s_fr.multitap_read) return;
    s_fr.multitap_read = true;
    const char* v = run_env_multitap();
    if (!v || !*v) return;
    int p1 = 0, p2 = 0;
    if (!std::strcmp(v, "off") || !std::strcmp(v, "none") || !std::strcmp(v, "0")) {
    } else if (!std::strcmp(v, "port1") || !std::strcmp(v, "1")) {
        p1 = 1;
    } else if (!std::strcmp(v, "port2") || !std::strcmp(v, "2")) {
        p2 = 1;
    } else if (!std::strcmp(v, "both") || !std::strcmp(v, "8")) {
        p1 = p2 = 1;
    } else {
        std::fprintf(stderr,
                     "SNES_MULTITAP=%s not understood (expected port1, port2, both, or off) \xE2\x80\x94 ignoring\n", v);
        return;
    }
    snes_set_multitap(0, p1 != 0);
    snes_set_multitap(1, p2 != 0);
    std::fprintf(stderr, "orvik: multitap port1=%d port2=%d (%d seats)\n", p1, p2, int(pads_player_count()));
}

// --- interrupts ------------------------------------------------------------------

bool irq_pending(const Snes* s) {
    if (s->irq_flag) return true;
    const Cartridge* c = s->cart;
    if (!c) return false;
    if (gsu_irq_line(c->gsu)) return true;
    if (c->cx4 && cx4_irq_line(c->cx4)) return true;
    if (c->sa1 && sa1_irq_line(c->sa1)) return true;
    return false;
}

uint16_t vector_at(Snes* s, uint16_t addr) {
    return uint16_t(snes_read(s, addr) | snes_read(s, uint16_t(addr + 1)) << 8);
}

void deliver_nmi(Snes* s, uint64_t deadline) {
    s->in_nmi = 1;
    s_fr.wai = 0;
    deliver_interrupt(vector_at(s, 0xFFEA), deadline);
    s->in_nmi = 0;
}

// Cycles from line 225, dot 0 to the next line 225, dot 0. Line 240 comes
// before the field toggles at line 261, so it is short when the current field
// is odd and the PPU does not interlace.
uint32_t frame_length_from_vblank(const Snes* s) {
    return SNES_FRAME_CYCLES - (SNES_LINE_CYCLES - snes_line_length(s, SNES_SHORT_LINE));
}

void sync_to_master(Snes* s) {
    dram_refresh_rebase();
    snes_catch_up(s, g_cpu.master);
    cart_sync_coprocessors(s->cart, g_cpu.master);
}

void run_loop_once(uint64_t deadline) {
    bridge_set_yield_deadline(deadline);
    run_main_loop(&g_cpu, s_fr.resume_pc);
    bridge_set_yield_deadline(0);
    if (uint32_t pc = interp_resume_pc()) s_fr.resume_pc = pc;
    s_fr.wai = interp_take_wai() != 0 ? 1 : 0;
}

// --- APU frame sync -------------------------------------------------------------

uint64_t now_ns() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return uint64_t(t.tv_sec) * 1000000000ull + uint64_t(t.tv_nsec);
}

void apu_frame_sync(Snes* s) {
    if (apu_frame_sync_suspended()) return;
    const bool timed = run_env_phase_ms();
    const uint64_t t0 = timed ? now_ns() : 0;
    audio_lock();
    audio_trace_set_producer(1);
    const uint64_t m = g_cpu.master;
    uint64_t target;
    if (apu_fixed_ratio_enabled()) {
        const uint64_t d = m > s_fr.apu_frame_start ? m - s_fr.apu_frame_start : 0;
        uint64_t step = uint64_t((unsigned __int128)d * APU_FIXED_FRAME_CLOCKS / SNES_FRAME_CYCLES);
        if (step < APU_FIXED_FRAME_CLOCKS) step = APU_FIXED_FRAME_CLOCKS;
        target = s_fr.apu_prev_target + step;
        s_fr.apu_target = target;
        s_fr.apu_target_delta = target - s_fr.apu_prev_target;
        apu_sync_set_frame_target(target, s_fr.apu_target_delta);
    } else {
        target = frame_apu_target(m, apu_sync_time_base(), apu_spc_rate());
    }
    bool ok = true;
    if (Apu* a = s->apu) {
        const uint64_t before = apu_spc_clock(a);
        ok = apu_sync_to(a, target, APU_SYNC_LIMIT);
        audio_trace_apu_cycles(1, apu_spc_clock(a) - before);
    }
    audio_trace_set_producer(0);
    if (!ok) std::fprintf(stderr, "[apu] frame-boundary guest-clock sync timed out\n");
    audio_unlock();
    if (timed) apu_sync_add_timing(now_ns() - t0);
    core_mods_run_frame_callbacks();
}

// --- per-frame diagnostics --------------------------------------------------------

bool trace_open(ByteTrace* t) {
    if (!t->resolved) {
        t->resolved = 1;
        const char* path = t->env();
        if (path && *path) {
            t->file = std::fopen(path, "a");
            t->prev = t->file ? static_cast<uint8_t*>(std::calloc(1, t->size)) : nullptr;
            if (t->file && !t->prev) {
                std::fclose(t->file);
                t->file = nullptr;
            }
        }
    }
    return t->file != nullptr;
}

void trace_frame(ByteTrace* t, const uint8_t* now) {
    if (!now || !trace_open(t)) return;
    t->frames += 1;
    const bool first = t->frames == 1;
    for (uint32_t i = 0; i < t->size; ++i) {
        if (!first && now[i] == t->prev[i]) continue;
        std::fprintf(t->file, "{\"f\":%u,\"adr\":\"0x%05x\",\"old\":\"0x%02x\",\"val\":\"0x%02x\"}\n", t->frames, i,
                     first ? 0u : unsigned(t->prev[i]), unsigned(now[i]));
    }
    std::memcpy(t->prev, now, t->size);
    if (t->frames % 30 == 0) std::fflush(t->file);
}

void dspout_frame(const Snes* s) {
    if (!s_fr.dspout_resolved) {
        s_fr.dspout_resolved = 1;
        const char* path = run_env_dspout();
        if (path && *path) s_fr.dspout = std::fopen(path, "wb");
    }
    const Dsp* dsp = s->apu ? apu_dsp(s->apu) : nullptr;
    if (!s_fr.dspout || !dsp) return;
    const uint32_t written = dsp_ring_written(dsp);
    if (!s_fr.dspout_started) {
        s_fr.dspout_started = true;
        s_fr.dspout_index = written;
        return;
    }
    uint32_t n = written - s_fr.dspout_index;
    if (n > DSP_RING_FRAMES) {
        // More than the ring holds went by: only the newest frames remain.
        s_fr.dspout_index = written - DSP_RING_FRAMES;
        n = DSP_RING_FRAMES;
    }
    for (uint32_t k = 0; k < n; ++k) {
        const DspFrame f = dsp_ring_frame(dsp, s_fr.dspout_index + k);
        const int16_t pair[2] = {f.left, f.right};
        std::fwrite(pair, sizeof pair, 1, s_fr.dspout);
    }
    s_fr.dspout_index = written;
}

void frame_diagnostics(const Snes* s) {
    trace_frame(&s_fr.wram, s->wram ? s->wram : g_ram);
    trace_frame(&s_fr.aram, s->apu ? apu_aram(s->apu) : nullptr);
    trace_frame(&s_fr.dspreg, s->apu && apu_dsp(s->apu) ? dsp_regs(apu_dsp(s->apu)) : nullptr);
    dspout_frame(s);
}

void fps_line() {
    if (!run_env_fps()) return;
    const std::time_t now = std::time(nullptr);
    s_fr.fps_count += 1;
    if (s_fr.fps_second == 0) s_fr.fps_second = now;
    if (now != s_fr.fps_second) {
        std::fprintf(stderr, "[fps] %d fps (frame=%d)\n", s_fr.fps_count, int32_t(frame_counter));
        s_fr.fps_count = 0;
        s_fr.fps_second = now;
    }
}

// The clean point a frame starts from, which the watchdog returns to.
void save_clean_point() {
    bridge_snapshot(&s_fr.clean_bridge);
    varn_stack_snapshot(&s_fr.clean_stack);
}

void restore_clean_point() {
    bridge_restore(&s_fr.clean_bridge);
    varn_stack_restore(&s_fr.clean_stack);
}

// After the watchdog left a stuck frame: everything the abandoned code left
// half-done in the bridge, the call stack and the interrupt bookkeeping goes
// back to how it stood before the frame ran, so the next frame starts sound.
void recover_abandoned_frame(Snes* s) {
    restore_clean_point();
    bridge_set_yield_deadline(0);
    frame_marks_clear_interrupts();
    s->in_nmi = 0;
    next_deadline = 0;
    s_fr.abandoned += 1;
    g_fail = 1;
}

}  // namespace

// --- frames ------------------------------------------------------------------------

uint32_t frame_cancel_directions(uint32_t pad) {
    return cancel_one(pad & 0xFFF) | cancel_one((pad >> 12) & 0xFFF) << 12;
}

uint64_t frame_apu_target(uint64_t master, uint64_t time_base, uint64_t spc_hz) {
    // Differences mod 2^64: a base a little before master time 0 is fine.
    const uint64_t d = master - time_base;
    if (d == 0 || d >> 63) return 0;
    return uint64_t((unsigned __int128)d * spc_hz / APU_MASTER_HZ);
}

void frame_entry(uint32_t pad) {
    Snes* s = g_snes;
    if (!s) return;
    pad = frame_cancel_directions(pad);
    read_multitap_once();
    s->pad[0] = uint16_t(pad & 0xFFF);
    s->pad[1] = uint16_t((pad >> 12) & 0xFFF);
    snes_set_pad(0, s->pad[0]);
    snes_set_pad(1, s->pad[1]);

    const uint64_t m = g_cpu.master;
    frame_marks_start_frame();
    s_fr.frame_start_master = m;
    s_fr.apu_frame_start = m;
    s_fr.apu_prev_target = s_fr.apu_target;
    apu_sync_frame_start(m, s_fr.apu_prev_target);

    varn_stack_reset();
    save_clean_point();
    watchdog_set_return(&s_fr.point);
    if (setjmp(s_fr.point) == 0) {
        const PortDescriptor* port = port_descriptor();
        if (port && port->run_frame) port->run_frame();
    } else {
        recover_abandoned_frame(s);
    }
    watchdog_set_return(nullptr);

    core_trace_framedump(frame_counter, g_ram);
    core_trace_frame(frame_counter);
    frame_diagnostics(s);
    frame_marks_count_frame();
    coverage_checkpoint_tick();
    apu_frame_sync(s);
    fps_line();
}

void run_one_frame() {
    Snes* s = g_snes;
    if (!s) return;
    uint32_t dist = snes_cycles_to_line(s, SNES_VBLANK_LINE);
    if (dist == 0) dist = frame_length_from_vblank(s);
    const uint64_t deadline = s->time + dist;

    const bool first = s_fr.resume_pc == 0;
    if (first) {
        s_fr.resume_pc = vector_at(s, 0xFFFC);
    } else {
        ppu_vblank_reload(s->ppu);
    }
    snes_set_hdma_in_engine(s, false);
    snes_set_irq_timing(true);
    ppu_replay_arm(s->ppu);
    (void)snes_take_nmi_pending();
    if (!first && s->nmi_enable) deliver_nmi(s, deadline);

    for (int iter = 1;; ++iter) {
        if (g_cpu.master >= deadline) break;
        const bool irq = irq_pending(s);
        bool run;
        if (s_fr.wai) {
            run = false;
            if (irq) {
                s_fr.wai = 0;
                run = g_cpu.i != 0;  // with I clear the IRQ is delivered first
            }
        } else {
            run = !(g_cpu.i == 0 && irq);
        }
        if (run) run_loop_once(deadline);

        if (snes_take_nmi_pending() && s->nmi_enable) {
            if (g_cpu.master >= deadline) break;
            deliver_nmi(s, deadline);
        } else {
            if (g_cpu.master >= deadline) break;
            if (g_cpu.i == 0 && irq_pending(s)) {
                s_fr.wai = 0;
                deliver_interrupt(vector_at(s, 0xFFEE), deadline);
            } else {
                // Idle: nothing will happen before the beam reaches the next
                // IRQ point (or a line later), so the clock jumps there.
                if (s->time < g_cpu.master) {
                    snes_catch_up(s, g_cpu.master);
                } else {
                    // On the IRQ point itself the IRQ fires one cycle on;
                    // the distance would measure to the next point.
                    const uint32_t t = snes_cycles_to_irq(s);
                    const uint64_t step = snes_on_irq_point(s) ? 1
                                          : t == 0           ? SNES_LINE_CYCLES
                                                             : uint64_t(t < 1363 ? t : 1363) + 1;
                    const uint64_t next = g_cpu.master + step;
                    g_cpu.master = next < deadline ? next : deadline;
                    dram_refresh_rebase();
                    snes_catch_up(s, g_cpu.master);
                }
                cart_sync_coprocessors(s->cart, g_cpu.master);
            }
        }
        if (g_cpu.master >= deadline) break;
        if (iter >= 1024) {
            g_cpu.master = deadline;
            sync_to_master(s);
            break;
        }
    }

    for (int k = 0; k < 1200 && s->time < deadline; ++k) {
        const uint64_t rest = deadline - s->time;
        const uint64_t before = s->time;
        snes_advance_time(s, rest > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(rest));
        if (s->time == before) break;
    }
    cart_sync_coprocessors(s->cart, g_cpu.master);
}

void frame_push_interrupt(CpuRegs* r, uint32_t pc) {
    const uint8_t p = pack_p(r);
    // Always the native entry (four bytes), whatever the E flag: the
    // handler's RTI pulls four.
    const uint8_t bytes[4] = {uint8_t(pc >> 16), uint8_t(pc >> 8), uint8_t(pc), p};
    for (uint8_t b : bytes) {
        bus_write8(r, 0, r->S, b);
        r->S = r->e ? uint16_t(0x0100 | ((r->S - 1) & 0xFF)) : uint16_t(r->S - 1);
    }
    // As the CPU does on entry: interrupts masked, binary arithmetic.
    r->i = 1;
    r->d = 0;
    pack_p(r);
}

void deliver_interrupt(uint16_t vector, uint64_t deadline) {
    CpuRegs* r = &g_cpu;
    frame_push_interrupt(r, s_fr.resume_pc);
    bridge_set_yield_deadline(deadline);
    frame_marks_enter_interrupt();
    interp_run_vector(r, vector);
    frame_marks_leave_interrupt();
    bridge_set_yield_deadline(0);
    if (uint32_t next = interp_resume_pc()) s_fr.resume_pc = next;
}

uint32_t run_main_loop(CpuRegs* r, uint32_t pc) { return fiber_run_main_loop(r, pc); }

// --- the replay pass ------------------------------------------------------------------

void render_frame_lines(FrameLineCallback callback, void* user) {
    Snes* s = g_snes;
    if (!s || !s->ppu) return;
    Ppu* ppu = s->ppu;
    snes_set_hdma_in_engine(s, false);
    ppu_replay_begin(ppu);
    ppu_render_line(ppu, 0);
    // Each line's HDMA transfer comes in the H-blank after that line's CPU
    // writes and before the next line is drawn; the frame's HDMA start
    // follows the V-blank writes and the enable mask they leave. So line j
    // shows the CPU writes up to line j - 1 and then HDMA unit j - 1.
    uint8_t hdmaen = 0;
    for (int line = 1; line <= 224; ++line) {
        ppu_replay_to_line(ppu, line - 1);
        if (ppu_replay_take_hdmaen(&hdmaen)) dma_run_channel(s->dma, hdmaen, 1);
        if (line == 1) hdma_init_frame(s->dma);
        hdma_run_line(s->dma);
        ppu_render_line(ppu, line);
        if (callback) callback(ppu, line, user);
    }
    ppu_replay_end(ppu);
    // HDMAEN writes the pass did not reach (the last line's, or made since
    // the frame closed) leave the HDMA unit as the guest left it.
    if (ppu_replay_take_hdmaen(&hdmaen)) dma_run_channel(s->dma, hdmaen, 1);
}

void render_frame_lines_plain() { render_frame_lines(nullptr, nullptr); }

void frame_set_line_hook(FrameLineCallback callback) { s_fr.line_callback = callback; }

// --- scheduling values ------------------------------------------------------------------

uint32_t frame_resume_pc() { return s_fr.resume_pc; }
void frame_set_resume_pc(uint32_t pc) { s_fr.resume_pc = pc & 0xFFFFFF; }
uint8_t frame_wai() { return s_fr.wai; }
void frame_set_wai(uint8_t wai) { s_fr.wai = wai ? 1 : 0; }
void frame_runner_reset() {
    s_fr.resume_pc = 0;
    s_fr.wai = 0;
}
void frame_set_start(uint64_t master, uint8_t started) {
    s_fr.frame_start_master = master;
    frame_marks_set(frame_counter, started);
}
uint32_t frame_abandoned_count() { return s_fr.abandoned; }

// --- resets -------------------------------------------------------------------------------

uint64_t runtime_reset_count() { return s_fr.reset_count; }
void runtime_count_reset() { s_fr.reset_count += 1; }

void runtime_hard_reset(uint32_t flags) {
    Snes* s = g_snes;
    if (!s) return;
    const uint64_t m = g_cpu.master;
    s_fr.apu_frame_start = s_fr.apu_prev_target = s_fr.apu_target = s_fr.apu_target_delta = 0;
    s_fr.frame_start_master = m;
    apu_sync_reset(m, m - SNES_CPU_RESET_CYCLES);  // the APU's clock 0: the reset itself
    s_fr.reset_count += 1;
    frame_marks_set(0, 0);
    bus_counters()->io = 0;
    bus_counters()->apu_port = 0;
    clip_mixer_stop_all();
    dram_refresh_set_state(0, m);
    snes_reset(s, true);
    s->time = m;
    cpu_regfile_native_start(s->cpu);
    ppu_reset(s->ppu);
    if (!(flags & 1) && s->cart && s->cart->sram) std::memset(s->cart->sram, 0, s->cart->sram_size);
    audio_lock();
    audio_output_restart(&g_audio_output, true);
    bridge_bus()->apu_owed_remainder = 0;
    apu_owed_cycles = 0;
    audio_unlock();
    const PortDescriptor* port = port_descriptor();
    if (port && port->hard_reset_hook) port->hard_reset_hook();
}

// --- controller forwarders ---------------------------------------------------------------

void runtime_set_pad(uint32_t port, uint32_t word) {
    const uint16_t w = uint16_t(cancel_one(word & 0xFFF));
    snes_set_pad(port, w);
    if (port < 2 && g_snes) g_snes->pad[port] = w;
}
uint16_t runtime_pad(uint32_t seat) { return snes_get_pad(seat); }
void runtime_set_seat_connected(uint32_t seat, bool connected) { snes_set_pad_present(seat, connected); }
bool runtime_seat_connected(uint32_t seat) { return snes_pad_present(seat); }
void runtime_set_multitap(uint32_t port, bool on) { snes_set_multitap(port, on); }
bool runtime_multitap(uint32_t port) { return snes_multitap_enabled(port); }
uint32_t runtime_seat_count() { return pads_player_count(); }

// --- port callbacks -----------------------------------------------------------------------

void port_run_frame() {
    hwlog_frame_line();
    run_one_frame();
}

void port_render_frame() { render_frame_lines(s_fr.line_callback, nullptr); }

void port_reset() { frame_runner_reset(); }
