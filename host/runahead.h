// Run-ahead: after each real frame, save the console, run 1-4 hidden frames
// with the same input, show the last one and restore, so the picture is that
// many frames ahead of the game's real position. Off (depth 0) unless set.
#pragma once

#include <cstdint>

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

// Console-core services run-ahead uses (provided by the console core).
void frame_entry(uint32_t pad);
uint64_t savestate_size_bound();
uint64_t savestate_capture(uint8_t* buffer, uint64_t capacity);
uint8_t savestate_restore(const uint8_t* buffer, uint64_t length);
int32_t audio_ring_write_pos();
void audio_ring_rewind(int32_t index);
// The frame counter and the system object's hidden-frame flag.
uint32_t runahead_host_frame_counter();
void runahead_host_set_frame_counter(uint32_t frame);
uint8_t runahead_host_hidden_frame();
void runahead_host_set_hidden_frame(uint8_t hidden);
// The port descriptor's extra-state size hook: false when the port has none,
// else true with the size (0: the game's position cannot be captured now).
bool runahead_host_extra_state_size(uint64_t* size);
