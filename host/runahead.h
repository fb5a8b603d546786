// Run-ahead: after each real frame, save the console, run 1-4 hidden frames
// with the same input, show the last one and restore, so the picture is that
// many frames ahead of the game's real position. Off (depth 0) unless set.
#pragma once

#include <cstdint>

#include "core/run/console_state.h"
#include "core/run/frame_runner.h"
#include "core/run/runtime.h"
#include "core/run/savestate.h"
#include "core/snes.h"

using RunaheadCaptureHook = void (*)(void* user, int32_t show);

void runahead_set_frames(int32_t n);  // clamped to 0..4
void runahead_init_from_env();        // ORVIK_RUNAHEAD
int32_t runahead_frames();
void runahead_set_capture_hook(RunaheadCaptureHook hook, void* user);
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
// A rollback must bring back everything a resumed run needs, the bridge's
// owed-clock fraction included: the console's in-memory snapshot
// (core/run/console_state.h) carries it, and its restore discards the fiber's
// suspended run as a state-file load does.
inline RunaheadCore runahead_console_core() {
    RunaheadCore c{};
    c.frame_entry = frame_entry;
    c.savestate_size_bound = console_snapshot_bound;
    c.savestate_capture = console_snapshot_capture;
    c.savestate_restore = console_snapshot_restore;
    c.audio_ring_write_pos = [] { return static_cast<int32_t>(audio_ring_write_pos()); };
    c.audio_ring_rewind = [](int32_t index) { audio_ring_rewind(static_cast<uint32_t>(index)); };
    c.frame_counter = [] { return frame_counter; };
    c.set_frame_counter = [](uint32_t frame) { frame_marks_set(frame, frame_started); };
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
