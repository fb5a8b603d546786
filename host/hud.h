// The host shell's heads-up display: a dark box in the window's top-left
// corner with the measured frame rate, a turbo marker and short-lived toasts,
// and a vertical volume bar shown for a moment after the volume changes.
// Surfaces are fixed process-wide ARGB buffers, redrawn only when their
// content changed. Single-threaded: the thread that presents frames.
#pragma once

#include <cstdint>

struct SDL_Renderer;

constexpr int32_t HOST_HUD_MAX_W = 1016;
constexpr int32_t HOST_HUD_MAX_H = 42;
constexpr int32_t HOST_VOLUME_W = 60;
constexpr int32_t HOST_VOLUME_H = 160;
constexpr uint32_t HOST_HUD_BOX = 0xFF202020;

// Text at double size in white; x and y in units of two pixels.
void host_hud_text(uint32_t* pixels, int32_t width, int32_t height, int32_t x, int32_t y, const char* text);

void host_fps_tick();     // once per presented frame
float host_fps_value();
void host_fps_set_visible(int32_t flag);
void host_fps_toggle();
int32_t host_fps_visible();
void host_set_turbo(int32_t flag);
int32_t host_turbo();

void host_toast(const char* text, int32_t duration_ms);  // 0 or below: 2000 ms
void host_toast_slot_saved(int32_t n);
void host_toast_slot_loaded(int32_t n);
void host_toast_slot_empty(int32_t n);
void host_volume_osd_show(int32_t volume);

// 1 and the surface while it has something to show; else null, 0, 0 and 0.
int32_t host_volume_osd_surface(const uint32_t** pixels, int32_t* width, int32_t* height);
int32_t host_hud_surface(const uint32_t** pixels, int32_t* width, int32_t* height);
// Draws the HUD box at (8, 8) through the renderer; returns 0.
int32_t host_hud_present(SDL_Renderer* renderer);
// 1 while anything shows, else whether an overlay just disappeared and the
// area it covered must be drawn once more without it.
int32_t host_overlay_active();
void host_overlay_clear_done();

// The clock the display reads: a performance counter with its frequency and
// a millisecond counter. Null slots, or a null table, use SDL's.
struct HostHudClock {
    uint64_t (*counter)();
    uint64_t (*frequency)();
    uint32_t (*ticks_ms)();
};
void host_hud_set_clock(const HostHudClock* clock);
// The texture `host_hud_present` last drew with (null before the first).
struct SDL_Texture;
SDL_Texture* host_hud_texture();
// Everything back to its start-up state (hidden, no toast, counter clear);
// the cached texture is dropped without being destroyed.
void host_hud_reset();
