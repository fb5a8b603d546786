// The optional hardware event log (ZEP_HWLOG): one line per frame, per I/O
// access, per yield and (with ZEP_HWLOG_FLUSH) per APU flush.
#include <cstdio>
#include <cstdlib>

#include "apu/apu.h"
#include "core/bus.h"
#include "core/deadline.h"
#include "core/exec_link.h"
#include "core/frame_marks.h"
#include "core/snes.h"
#include "core/core_internal.h"
#include "core/cpu_regs.h"
#include "core/util/env_switch.h"

// Zero-initialised, so both hooks stay null until hwlog_init has opened the file.
static struct {
    FILE* file;
    int32_t first_frame;
    HwlogYieldHook yield;
    HwlogFlushHook flush;
} s_log;

HwlogYieldHook hwlog_yield_hook() { return s_log.yield; }
HwlogFlushHook hwlog_flush_hook() { return s_log.flush; }

// May be called repeatedly: the flush threshold is refreshed from the execution link each time,
// while the file and hooks are set up once. The link should therefore be installed first, or the
// default threshold is taken.
void hwlog_init() {
    int64_t t = g_exec.apu_flush_threshold();
    apu_flush_threshold = t > 0 ? uint64_t(t) : 0;
    if (s_log.file) return;  // opened once per process
    const char* path = core_env_hwlog();
    if (!path || !path[0]) return;
    s_log.file = std::fopen(path, "wb");
    // On failure no hook is installed, and a later call tries to open the file again.
    if (!s_log.file) return;
    const char* from = core_env_hwlog_from();
    // Text that is not a number gives 0, which logs from the first frame.
    s_log.first_frame = from ? int32_t(std::strtol(from, nullptr, 10)) : 0;
    bus_set_io_hook(hwlog_io_line);
    s_log.yield = hwlog_yield_line;
    if (core_env_hwlog_flush_set()) s_log.flush = hwlog_flush_line;
}

// Gates every line writer, so they may be called with no log open. With a first frame of 100,
// frames 0 to 99 write nothing.
static bool logging() { return s_log.file && int32_t(frame_counter) >= s_log.first_frame; }

static const Apu* apu() { return g_snes ? g_snes->apu : nullptr; }

// Like the other lines, it starts with the frame number and the CPU master clock, so entries of
// different kinds can be put side by side.
void hwlog_frame_line() {
    if (!logging()) return;
    const Snes* s = g_snes;
    std::fprintf(s_log.file, "%d %llu frame apu=%llu beam=%llu v=%u h=%u\n", int32_t(frame_counter),
                 (unsigned long long)g_cpu.master, (unsigned long long)(apu() ? apu_spc_clock(apu()) : 0),
                 (unsigned long long)(s ? s->time : 0), s ? unsigned(s->vline) : 0u, s ? unsigned(s->hpos) : 0u);
}

// The three apu values are the SPC clock, the guest base and the clock base, in that order, all 0
// without an APU.
void hwlog_io_line(uint16_t addr) {
    if (!logging()) return;
    const Apu* a = apu();
    std::fprintf(s_log.file, "%d %llu %04X ipc=%06X fn=%s apu=%llu/%llu/%llu\n", int32_t(frame_counter),
                 (unsigned long long)g_cpu.master, addr, g_exec.interp_pc() & 0xFFFFFF,
                 g_exec.routine_name(), (unsigned long long)(a ? apu_spc_clock(a) : 0),
                 (unsigned long long)(a ? apu_guest_base(a) : 0), (unsigned long long)(a ? apu_clock_base(a) : 0));
}

// Kind 1 prints as an unwind; any other value prints as a resume.
void hwlog_yield_line(int kind, uint32_t pc, int site) {
    if (!logging()) return;
    std::fprintf(s_log.file, "%d %llu %s pc=$%06X site=%d\n", int32_t(frame_counter),
                 (unsigned long long)g_cpu.master, kind == 1 ? "unwind" : "resume", pc & 0xFFFFFF, site);
}

// The pending count comes from the caller and is printed as given, not read from the link.
void hwlog_flush_line(uint64_t pending) {
    if (!logging()) return;
    const Apu* a = apu();
    std::fprintf(s_log.file, "%d %llu flush pending=%llu apu=%llu\n", int32_t(frame_counter),
                 (unsigned long long)g_cpu.master, (unsigned long long)pending,
                 (unsigned long long)(a ? apu_spc_clock(a) : 0));
}
