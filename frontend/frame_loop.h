// The frontend's per-frame loop: drains SDL events (quit, focus, keys, gamepad
// buttons and hot-plugging), picks the frame's controller word (pre-roll,
// tape or live input), records it, runs one emulated frame and renders it,
// performs the batch actions due at this frame, feeds the frame's share of
// audio, presents and paces to the console's frame rate.
#pragma once

#include <SDL3/SDL_events.h>
#include <cstdint>

struct SDL_AudioStream;
struct GameWindow;
struct RunOptions;

constexpr uint64_t FRAME_NS = 16639264;          // one frame at 60.0988 Hz
constexpr uint64_t LATE_RESYNC_NS = 83196321;    // five frames late: restart the schedule
constexpr double VIDEO_FRAME_RATE = 60.098811862348406;
constexpr uint64_t NOTICE_NS = 2000000000;       // a status notice shows for two seconds
constexpr int AUDIO_CHUNK_FRAMES = 4096;         // frames per audio_render call
constexpr int PREROLL_PRESENT_STEP = 30;         // frames per presented frame during a pre-roll

// One line over the game; echoed to stderr when posted.
struct StatusNotice {
    char text[64];
    uint64_t deadline_ns;
};

// Scripted controller words played before live input (filled by level select).
struct PrerollScript {
    uint16_t words[2048];
    uint32_t count;
    uint32_t position;
};

// The loop's process-wide state.
struct LoopState {
    int running;            // cleared by quit, the menu's Quit action, a finished menu dump
    int pacing;             // cleared by --no-pace
    int64_t frame;          // frames run since boot (state files keep 32 bits of it)
    int menu_open;
    int binding_capture;    // binding row waiting for a key or button, -1 none
    int about_shown;
    StatusNotice notice;
    PrerollScript preroll;
    double audio_carry;     // fractional audio frame carried between video frames
    SDL_AudioStream* audio; // null: no sound device
    GameWindow* window;     // null: no presenter
    uint8_t output_failed;  // a dump could not be written: the run ends with 7
};
// The one loop state (file-static in frame_loop.cpp).
LoopState* loop_state();

// The frame buffer the PPU draws into: 256 x 224 XRGB8888, 1024-byte pitch.
alignas(16) extern uint32_t g_frame_buffer[256 * 224];

void notice_post(const char* text);

// --- pacing ----------------------------------------------------------------------
struct LoopClock {
    uint64_t (*now_ns)();
    void (*delay_ns)(uint64_t ns);
};
// SDL's nanosecond clock and precise delay.
extern const LoopClock k_sdl_clock;

struct Pacer {
    uint64_t deadline;      // when the next paced frame is due
    uint64_t late_resyncs;
};
void pacer_start(Pacer* p, uint64_t now_ns);
// After a paced frame: the deadline moves one frame on; the clock sleeps up
// to it, or, five frames or more behind, the schedule restarts from now.
void pacer_frame(Pacer* p, const LoopClock* clock);

// --- audio feed --------------------------------------------------------------------
// Frames to render this video frame. With a stream the amount is steered by
// up to 0.5 % towards `queue_target` queued frames; `carry` keeps the
// fraction between frames.
int audio_feed_frames(double per_video_frame, int queue_target, bool have_stream, int queued, double* carry);

// --- widescreen enemies ---------------------------------------------------------------
// Extra columns per side the game may create its objects in: `extra` when
// enemies are "out of view" (1), widescreen is not off, the renderer is on
// and the picture is widened (wide_width > 0); otherwise 0.
int enemy_margin_rule(int widescreen_enemies, int widescreen, bool renderer_on, int wide_width, int extra);
// The rule over the settings, the renderer and this frame's wide width.
int frame_enemy_margin();

// --- batch options --------------------------------------------------------------------
// True when ",<frame>," occurs in the list already wrapped as ",<list>,".
bool hash_list_match(const char* wrapped_list, int64_t frame);

// --- events -------------------------------------------------------------------------
void key_event(const SDL_KeyboardEvent* e);
void frame_loop_event(const SDL_Event* e);
// SDL_UpdateJoysticks, then one drain of the queue with the loop's dispatch.
void events_pump();

enum LoopEnd : uint8_t {
    LOOP_END_NORMAL = 0,   // quit, frame limit, menu dump
    LOOP_END_RUNTIME = 1,  // the runtime's failure flag: exit 6
    LOOP_END_STATE = 2,    // --save-at or --load-at failed: exit 8 at once, no summary
};
struct LoopResult {
    LoopEnd end;
    uint64_t wall_ns;      // time spent in the loop
    uint64_t paused_ns;    // of which the open menu held the game
    int64_t frames_run;    // frames emulated by the loop
    uint64_t audio_underruns;
    uint64_t late_resyncs;
};
LoopResult frame_loop_run(const RunOptions* o, const LoopClock* clock);
