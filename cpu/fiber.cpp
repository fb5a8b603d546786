// The main-loop fiber: a ucontext on an mmap'd 64 MiB stack with a guard
// page below it. A switch carries the bridge's run bookkeeping and the
// routine call stack across, so that the host's frame runner and the
// suspended run each see their own.
#include "cpu/fiber.h"

#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/deadline.h"
#include "cpu/watchdog.h"
#include "core/frame_marks.h"
#include "cpu/bridge.h"
#include "cpu/varn_stack.h"
#include "cpu/bridge_diag.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace {

constexpr size_t k_guard = 4096;

struct Suspension {
    uint32_t pc;  // 24 bits
    uint16_t s;
    uint8_t pb, m, x, e;
};

struct FiberGlobals {
    int32_t enabled = -1;
    int32_t off_aot = 0, off_interp = 0, off_poll = 0;
    int32_t state = FIBER_IDLE;
    int32_t on_fiber = 0;
    int32_t context_made = 0;
    int32_t discard_requested = 0;
    int32_t escaped = 0;  // the watchdog left the running loop
    Suspension susp = {};
    uint32_t entry_pc = 0;
    CpuRegs* entry_regs = nullptr;
    uint32_t result = 0;
    uint8_t* stack = nullptr;  // usable part, above the guard page
    int64_t log_from = -2;     // ZEP_FIBER_LOG; -2 unresolved, -1 never
    ucontext_t host = {};
    ucontext_t fib = {};
    FiberStats stats = {};
    alignas(16) uint8_t host_bridge[FIBER_SNAPSHOT_SLOT] = {};
    alignas(16) uint8_t fiber_bridge[FIBER_SNAPSHOT_SLOT] = {};
    alignas(16) uint8_t host_stack[FIBER_SNAPSHOT_SLOT] = {};
    alignas(16) uint8_t fiber_stack[FIBER_SNAPSHOT_SLOT] = {};
};

FiberGlobals s_fb;

BridgeSnapshot* slot_bridge(uint8_t* slot) { return reinterpret_cast<BridgeSnapshot*>(slot); }
VarnCallStackSnapshot* slot_stack(uint8_t* slot) { return reinterpret_cast<VarnCallStackSnapshot*>(slot); }

void configure() {
    if (s_fb.enabled >= 0) return;
    if (!bridge_env_fiber()) {
        s_fb.enabled = 0;
    } else {
        s_fb.enabled = bridge_env_lle_bounce_now() ? 1 : 0;
    }
    if (const char* off = bridge_env_fiber_off()) {
        s_fb.off_aot = std::strstr(off, "aot") != nullptr;
        s_fb.off_interp = std::strstr(off, "interp") != nullptr;
        s_fb.off_poll = std::strstr(off, "poll") != nullptr;
    }
    if (bridge_snapshot_size() > FIBER_SNAPSHOT_SLOT || varn_stack_snapshot_size() > FIBER_SNAPSHOT_SLOT) {
        std::fprintf(stderr, "[zep_fiber] context too large, fibers off\n");
        s_fb.enabled = 0;
    }
    if (s_fb.enabled) {
        void* p = mmap(nullptr, FIBER_STACK_BYTES + k_guard, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK | MAP_NORESERVE, -1, 0);
        if (p == MAP_FAILED) {
            s_fb.enabled = 0;
        } else {
            // The stack grows down: an overflow runs into the guard page and
            // faults instead of writing over whatever lies below.
            mprotect(p, k_guard, PROT_NONE);
            s_fb.stack = static_cast<uint8_t*>(p) + k_guard;
        }
    }
    if (bridge_env_fiber_stats()) std::atexit(fiber_stats_print);
}

// The fiber body: one main-loop run per fresh start, forever.
void fiber_main() {
    for (;;) {
        const int32_t r = interp_run_scheduled(s_fb.entry_regs, s_fb.entry_pc);
        s_fb.state = FIBER_IDLE;
        s_fb.result = uint32_t(r);
        s_fb.on_fiber = 0;
        swapcontext(&s_fb.fib, &s_fb.host);
    }
}

#if defined(__SANITIZE_ADDRESS__)
void asan_unpoison(void* p, size_t n) { ASAN_UNPOISON_MEMORY_REGION(p, n); }
#else
void asan_unpoison(void*, size_t) {}
#endif

// Host to fiber, and back once the fiber suspends, finishes or escapes.
void switch_in(bool restore_fiber_copies) {
    s_fb.state = FIBER_RUNNING;
    bridge_snapshot(slot_bridge(s_fb.host_bridge));
    varn_stack_snapshot(slot_stack(s_fb.host_stack));
    if (restore_fiber_copies) {
        bridge_restore(slot_bridge(s_fb.fiber_bridge));
        varn_stack_restore(slot_stack(s_fb.fiber_stack));
    }
    if (!s_fb.context_made) {
        // An abandoned or discarded run never unwound its frames: under
        // AddressSanitizer their scope marks stay on the stack that the new
        // run now reuses from the top.
        asan_unpoison(s_fb.stack, FIBER_STACK_BYTES);
        getcontext(&s_fb.fib);
        s_fb.fib.uc_stack.ss_sp = s_fb.stack;
        s_fb.fib.uc_stack.ss_size = FIBER_STACK_BYTES;
        s_fb.fib.uc_link = nullptr;
        makecontext(&s_fb.fib, fiber_main, 0);
        s_fb.context_made = 1;
    }
    s_fb.on_fiber = 1;
    swapcontext(&s_fb.host, &s_fb.fib);
    s_fb.on_fiber = 0;
    bridge_restore(slot_bridge(s_fb.host_bridge));
    varn_stack_restore(slot_stack(s_fb.host_stack));
    if (s_fb.escaped) {
        // The abandoned run's context is dropped; the next start makes a
        // new one on the same stack.
        s_fb.escaped = 0;
        s_fb.state = FIBER_IDLE;
        s_fb.context_made = 0;
        s_fb.discard_requested = 0;
        s_fb.stats.aborts += 1;
        watchdog_jump();
    }
}

uint32_t switch_out(CpuRegs* r, uint32_t pc) {
    if (s_fb.log_from == -2) {
        const char* v = bridge_env_fiber_log();
        s_fb.log_from = v ? std::strtoll(v, nullptr, 10) : -1;
    }
    if (s_fb.log_from >= 0 && int64_t(frame_counter) >= s_fb.log_from) {
        std::fprintf(stderr, "[fiber] f%d suspend pc=%06X S=%04X fn=%s\n", int32_t(frame_counter), pc & 0xFFFFFF,
                     r->S, current_routine_name ? current_routine_name : "-");
    }
    lle_apu_flush_pending(r);
    s_fb.state = FIBER_SUSPENDED;
    s_fb.susp = {pc & 0xFFFFFF, r->S, r->PB, uint8_t(r->m & 1), uint8_t(r->x & 1), r->e};
    pack_p(r);
    s_fb.stats.switches += 1;
    bridge_snapshot(slot_bridge(s_fb.fiber_bridge));
    varn_stack_snapshot(slot_stack(s_fb.fiber_stack));
    s_fb.on_fiber = 0;
    swapcontext(&s_fb.fib, &s_fb.host);
    s_fb.on_fiber = 1;
    if (s_fb.discard_requested) {
        s_fb.discard_requested = 0;
        return 1;
    }
    s_fb.stats.resumes += 1;
    next_deadline = 0;
    return 0;
}

uint32_t finish() {
    if (s_fb.state == FIBER_SUSPENDED) {
        resume_log_deadline(s_fb.susp.pc, s_fb.susp.s);
        return 1;
    }
    return s_fb.result;
}

}  // namespace

bool fibers_enabled() {
    configure();
    return s_fb.enabled == 1;
}

uint32_t fiber_run_main_loop(CpuRegs* r, uint32_t pc) {
    configure();
    // Without fibers the main loop is the same scheduler run, on the host.
    if (!s_fb.enabled || s_fb.on_fiber) return uint32_t(interp_run_scheduled(r, pc));
    pc &= 0xFFFFFF;
    if (s_fb.state == FIBER_SUSPENDED) {
        pack_p(r);
        const Suspension& w = s_fb.susp;
        if (w.pc == pc && w.s == r->S && w.pb == r->PB && w.m == (r->m & 1) && w.x == (r->x & 1) && w.e == r->e) {
            s_fb.stats.matched_resumes += 1;
            s_fb.discard_requested = 0;
            switch_in(true);
            return finish();
        }
        s_fb.stats.aborts += 1;
        s_fb.discard_requested = 1;
        switch_in(true);
        if (s_fb.state != FIBER_IDLE) {
            std::fprintf(stderr, "[zep_fiber] abort did not end the run\n");
            std::abort();
        }
    }
    s_fb.entry_pc = pc;
    s_fb.entry_regs = r;
    switch_in(false);
    return finish();
}

uint32_t fiber_suspend(CpuRegs* r, uint32_t pc) {
    configure();
    if (!s_fb.on_fiber || !s_fb.enabled || s_fb.off_aot) return 1;
    const uint32_t res = switch_out(r, pc);
    if (res == 0) clear_deadline_fired();
    return res;
}

uint32_t fiber_suspend_interp(CpuRegs* r, uint32_t pc) {
    configure();
    if (!s_fb.on_fiber || !s_fb.enabled || s_fb.off_interp) return 1;
    return switch_out(r, pc);
}

int32_t fiber_poll_point(CpuRegs* r, uint32_t pc) {
    configure();
    if (!s_fb.on_fiber || !s_fb.enabled || s_fb.off_poll) return -1;
    if ((r->hrv == HRV_JSR || r->hrv == HRV_JSL) && !hrv_pending())
        return int32_t(interp_call(r, pc, pc, r->hrv, nullptr));
    return -1;
}

void fiber_discard() {
    if (s_fb.on_fiber || s_fb.state != FIBER_SUSPENDED) return;
    s_fb.stats.aborts += 1;
    s_fb.discard_requested = 1;
    switch_in(true);
    if (s_fb.state != FIBER_IDLE) {
        std::fprintf(stderr, "[zep_fiber] discard did not end the run\n");
        std::abort();
    }
}

void fiber_escape() {
    s_fb.escaped = 1;
    s_fb.on_fiber = 0;
    setcontext(&s_fb.host);
    std::abort();  // setcontext returns only on failure
}

void fiber_stats(FiberStats* out) {
    if (out) *out = s_fb.stats;
}

uint64_t fiber_resume_count() { return s_fb.stats.resumes; }

void fiber_stats_print() {
    std::fprintf(stderr, "[zep_fiber] switches=%lu resumes=%lu aborts=%lu\n", (unsigned long)s_fb.stats.switches,
                 (unsigned long)s_fb.stats.matched_resumes, (unsigned long)s_fb.stats.aborts);
}

int32_t fiber_state() { return s_fb.state; }
bool fiber_on_fiber() { return s_fb.on_fiber != 0; }
