// Run-ahead: after each real frame, save the console, run 1-4 hidden frames
// with the same input, show the last one and restore, so the picture is that
// many frames ahead of the game's real position. Off (depth 0) unless set.
#pragma once

#include <cstdint>

#include "core/deadline.h"
#include "core/frame_runner.h"
#include "core/runtime.h"
#include "core/savestate.h"
#include "core/snes.h"
#include "cpu/bridge.h"
#include "cpu/fiber.h"

using RunaheadCaptureHook = void (*)(void* user, int32_t show);

void runahead_set_frames(int32_t n);  // clamped to 0..4
void runahead_init_from_env();        // ORVIK_RUNAHEAD
int32_t runahead_frames();
void runahead_set_capture(RunaheadCaptureHook hook, void* user);
int runahead_active();                // 1 when on and a system object exists
void runahead_free();
// 1 when it ran the frame (with or without run-ahead); 0 when run-ahead is
// off and the caller must run the frame itself.
int runahead_run_frame(uint32_t pad);

// The console-core services run-ahead works through. The console core (or
// whoever wires run-ahead) installs them once; until then run-ahead cannot
// run and `runahead_run_frame` answers 0.
struct RunaheadCore {
    void (*frame_entry)(uint32_t pad);
    uint64_t (*savestate_size_bound)();
    uint64_t (*savestate_capture)(uint8_t* buffer, uint64_t capacity);
    uint8_t (*savestate_restore)(const uint8_t* buffer, uint64_t length);
    int32_t (*audio_ring_write_pos)();
    void (*audio_ring_rewind)(int32_t index);
    uint32_t (*frame_counter)();
    void (*set_frame_counter)(uint32_t frame);
    uint8_t (*hidden_frame)();  // the system object's hidden-frame flag
    void (*set_hidden_frame)(uint8_t hidden);
    // The port descriptor's extra-state size hook; null when it has none.
    uint64_t (*extra_state_size)();
};
void runahead_set_core(const RunaheadCore* core);  // copied; null removes

// The running console's own services, for whoever drives run-ahead (the host
// shell's start-up, tests): `runahead_use_console()` once before the first
// `runahead_run_frame`. Inline, so that run-ahead itself links without the
// console core (its own tests run it over fakes).
//
// A full state leaves the frame runner's scheduling values (main-loop entry
// PC, its waiting flag, the field parity, a pending NMI) to the state file's
// header, the main loop's suspended run lives on its fiber, and the bridge
// keeps the fraction of an SPC700 clock left over from its last conversion
// of CPU time into owed APU clocks outside the state. A rollback must bring
// all of them back, or the next real frame starts from where the hidden
// frames left off (a stale fraction puts the APU a clock off for good when
// the hidden frames ran it on owed clocks): so the snapshot is the full
// state followed by those values, and a restore discards the fiber's run as
// a state-file load does.
// u32 PC, u8 wait, parity, NMI, 0, u64 owed-clock fraction.
constexpr uint64_t RUNAHEAD_SCHEDULE_BYTES = 16;

inline uint64_t runahead_console_bound() {
    const uint64_t bound = savestate_size_bound();
    return bound ? bound + RUNAHEAD_SCHEDULE_BYTES : 0;
}

inline uint64_t runahead_console_capture(uint8_t* buffer, uint64_t capacity) {
    if (!buffer || capacity < RUNAHEAD_SCHEDULE_BYTES) return 0;
    const uint64_t n = savestate_capture(buffer, capacity - RUNAHEAD_SCHEDULE_BYTES);
    if (n == 0) return 0;
    uint8_t* t = buffer + n;
    const uint32_t pc = frame_resume_pc();
    t[0] = uint8_t(pc);
    t[1] = uint8_t(pc >> 8);
    t[2] = uint8_t(pc >> 16);
    t[3] = uint8_t(pc >> 24);
    t[4] = frame_wai();
    t[5] = snes_field_parity();
    t[6] = snes_nmi_pending();
    t[7] = 0;
    const uint64_t fraction = bridge_bus()->apu_owed_remainder;
    for (int k = 0; k < 8; ++k) t[8 + k] = uint8_t(fraction >> (8 * k));
    return n + RUNAHEAD_SCHEDULE_BYTES;
}

inline uint8_t runahead_console_restore(const uint8_t* buffer, uint64_t length) {
    if (!buffer || length < RUNAHEAD_SCHEDULE_BYTES) return 0;
    const uint64_t n = length - RUNAHEAD_SCHEDULE_BYTES;
    fiber_discard();
    if (!savestate_restore(buffer, n)) return 0;
    const uint8_t* t = buffer + n;
    frame_set_resume_pc(uint32_t(t[0]) | uint32_t(t[1]) << 8 | uint32_t(t[2]) << 16 | uint32_t(t[3]) << 24);
    frame_set_wai(t[4]);
    snes_set_field_parity(t[5] ? 1 : 0);
    snes_set_nmi_pending(t[6] ? 1 : 0);
    uint64_t fraction = 0;
    for (int k = 0; k < 8; ++k) fraction |= uint64_t(t[8 + k]) << (8 * k);
    bridge_bus()->apu_owed_remainder = fraction;
    next_deadline = 0;  // the next deadline check catches every component up
    return 1;
}

inline RunaheadCore runahead_console_core() {
    RunaheadCore c{};
    c.frame_entry = frame_entry;
    c.savestate_size_bound = runahead_console_bound;
    c.savestate_capture = runahead_console_capture;
    c.savestate_restore = runahead_console_restore;
    c.audio_ring_write_pos = [] { return static_cast<int32_t>(audio_ring_write_pos()); };
    c.audio_ring_rewind = [](int32_t index) { audio_ring_rewind(static_cast<uint32_t>(index)); };
    c.frame_counter = [] { return frame_counter; };
    c.set_frame_counter = [](uint32_t frame) { frame_counter = frame; };
    c.hidden_frame = [] { return g_snes ? g_snes->hidden_frame : uint8_t(0); };
    c.set_hidden_frame = [](uint8_t hidden) {
        if (g_snes) g_snes->hidden_frame = hidden;
    };
    // Asked at each frame, so a descriptor installed later counts; without
    // the port's hook the position can always be captured.
    c.extra_state_size = [] {
        const PortDescriptor* p = port_descriptor();
        return p && p->extra_size ? p->extra_size() : uint64_t(1);
    };
    return c;
}

inline void runahead_use_console() {
    const RunaheadCore c = runahead_console_core();
    runahead_set_core(&c);
}
