// Run-ahead: hidden frames between a state save and its restore.
#include "host/runahead.h"

#include <cstdio>
#include <cstdlib>

#include "apu/apu.h"
#include "host/host_internal.h"

namespace {
// Runs a real frame, saves the console, plays further frames with the same pad word to get a later
// picture, then restores the save. The settings, hook, core services and snapshot buffer live in
// one static object, which `runahead_run_frame` works from. Core and capture hook must be set
// before that call can run ahead. Faults that would come back on each frame set the depth to 0,
// and the caller then runs frames itself.
struct Runahead {
    int32_t frames;
    RunaheadCaptureHook capture;
    void* user;
    uint8_t* buffer;
    size_t capacity;
    int32_t rollback_failures;
    bool warned;
    bool have_core;
    RunaheadCore core;
};
}  // namespace
static Runahead s_ra;

void runahead_set_frames(int32_t n) {
    const int32_t v = n < 0 ? 0 : n > 4 ? 4 : n;
    if (v == s_ra.frames) return;
    s_ra.frames = v;
    fprintf(stderr, "[runahead] %d frame(s)%s\n", v, n <= 0 ? " (off)" : "");
}

void runahead_init_from_env() {
    const char* v = host_env_runahead();
    if (!v || !*v) return;
    const long n = strtol(v, nullptr, 10);
    // Clamped while still a long, since narrowing first could wrap: 4294967297 would turn into 1.
    runahead_set_frames(n < -1000 ? -1000 : n > 1000 ? 1000 : static_cast<int32_t>(n));
}

int32_t runahead_frames() { return s_ra.frames; }

void runahead_set_capture_hook(RunaheadCaptureHook hook, void* user) {
    s_ra.capture = hook;
    s_ra.user = user;
}

void runahead_set_core(const RunaheadCore* core) {
    s_ra.have_core = core != nullptr;
    s_ra.core = core ? *core : RunaheadCore{};
}

int runahead_active() { return s_ra.frames > 0 && g_snes != nullptr ? 1 : 0; }

void runahead_free() {
    free(s_ra.buffer);
    s_ra.buffer = nullptr;
    // Capacity must drop to 0 with the buffer; otherwise the next frame would skip the allocation
    // and capture into a null pointer.
    s_ra.capacity = 0;
}

// Needs a non-null hook, which `runahead_run_frame` checks before its first call.
static void show(int32_t flag) { s_ra.capture(s_ra.user, flag); }

int runahead_run_frame(uint32_t pad) {
    if (s_ra.frames == 0 || g_snes == nullptr || !s_ra.have_core) return 0;
    const RunaheadCore& c = s_ra.core;
    if (!s_ra.capture) {
        if (!s_ra.warned) {
            fprintf(stderr, "[runahead] host provided no frame capture; disabling run-ahead\n");
            s_ra.warned = true;
        }
        s_ra.frames = 0;
        return 0;
    }

    // The real frame runs here, so every later path returns 1; a 0 would make the caller run it
    // twice.
    c.frame_entry(pad);

    if (c.extra_state_size && c.extra_state_size() == 0) {
        // The port cannot capture the game's execution position now.
        if (++s_ra.rollback_failures > 119) {
            fprintf(stderr, "[runahead] this build cannot rewind the game's execution position; "
                            "disabling run-ahead\n");
            s_ra.frames = 0;
        }
        show(1);
        return 1;
    }
    s_ra.rollback_failures = 0;

    const uint64_t bound = c.savestate_size_bound();
    if (bound > s_ra.capacity) {
        // A failed realloc leaves the old block valid, so buffer and capacity change only on
        // success.
        uint8_t* grown = bound ? static_cast<uint8_t*>(realloc(s_ra.buffer, bound)) : nullptr;
        if (grown) {
            s_ra.buffer = grown;
            s_ra.capacity = bound;
            fprintf(stderr, "[runahead] snapshot buffer is %zu bytes\n", s_ra.capacity);
        }
    }
    if (bound == 0 || s_ra.capacity < bound) {
        if (!s_ra.warned) {
            fprintf(stderr, "[runahead] no snapshot buffer; running normally\n");
            s_ra.warned = true;
        }
        show(1);
        return 1;
    }

    show(0);
    const uint64_t length = c.savestate_capture(s_ra.buffer, s_ra.capacity);
    if (length == 0) {
        show(1);
        return 1;
    }

    // Taken between the real frame and the first extra one, so they mark the point to return to.
    const uint32_t frame = c.frame_counter();
    const uint8_t hidden = c.hidden_frame();
    const int32_t ring_pos = c.audio_ring_write_pos();
    apu_suspend_frame_sync(1);
    for (int32_t i = 1; i <= s_ra.frames; i++) {
        // Only the last extra frame runs unhidden: with three frames the flag goes 1, 1, 0.
        c.set_hidden_frame(i < s_ra.frames ? 1 : 0);
        c.frame_entry(pad);
    }
    c.set_hidden_frame(hidden);
    show(1);
    apu_suspend_frame_sync(0);
    // The hidden frames' samples are dropped: the audio heard follows the
    // real frame's timeline.
    c.audio_ring_rewind(ring_pos);

    if (!c.savestate_restore(s_ra.buffer, length)) {
        fprintf(stderr, "[runahead] rollback load FAILED; disabling run-ahead (the guest has advanced %d "
                        "extra frame(s))\n", s_ra.frames);
        s_ra.frames = 0;
    }
    c.set_frame_counter(frame);
    c.set_hidden_frame(hidden);
    return 1;
}
