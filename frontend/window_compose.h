// Window composition: turns the frame that picture processing just drew into
// one presented window image. The frame is copied into an overlay frame that
// carries the frontend's markings (practice panel, notice, turbo marker, the
// software menu), widened or enlarged when widescreen or HD Mode 7 is on, and
// handed to the OpenGL presenter or the plain SDL renderer. Also the fitting of
// the picture into the window and the widescreen width.
#pragma once

#include <cstdint>

#include "frontend/gl_presenter.h"

struct Ppu;
struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

constexpr int COMPOSE_W = 256;
constexpr int COMPOSE_H = 224;
constexpr int COMPOSE_MAX_WIDE = 1024;  // widest widened picture, pixels

// Practice mode's figures shown in the panel.
struct PracticePanel {
    bool on;                 // practice mode running
    uint8_t timer_state;     // 0..4: 0 shows no time, 1 a zero time, 3 in green, 4 in red after "x"
    int64_t run_frames;      // frames of the current run
    int32_t level;           // practice level index
    bool second_set;         // second timer has a value
    bool second_star;        // ... and it is a best time
    int64_t second_frames;
    long counter;            // shown after "L"
};

// What the frame loop, input and practice mode hand to composition. The frame
// loop fills it; `frame_present` only reads it (and the SDL texture slot).
struct FrameCompose {
    const uint32_t* frame;     // 256 x 224 XRGB8888, pitch 1024; null = nothing to show
    Ppu* ppu;                  // the booted console's PPU, for the HD Mode 7 surface
    bool menu_open;
    bool imgui_running;        // the Dear ImGui host draws the menu in the overlay callback
    // Draws the software settings menu into the overlay frame (null = none).
    void (*draw_menu)(uint32_t* pixels, int w, int h, int pitch_bytes);
    SDL_Window* window;        // for the adaptive widescreen shape
    const GlRendererOps* gl;   // the OpenGL presenter when active, else null
    SDL_Renderer* renderer;    // the SDL renderer path
    SDL_Texture* texture;      // its streaming texture; recreated here when the picture size changes
    char notice[64];           // status notice, "" = none
    uint64_t notice_deadline_ns;  // SDL_GetTicksNS time it disappears
    bool turbo_held;
    uint32_t last_pad;         // controller word of the last frame
    PracticePanel practice;
    // Window dump: when `dump_path` is set, the presented window is read back
    // (the SDL renderer's target, or the GL drawable in the overlay callback)
    // and handed to `dump_write`; its result lands in `dump_result` (0 on any
    // failure).
    const char* dump_path;
    int (*dump_write)(const char* path, const uint32_t* pixels, int w, int h, int stride_bytes);
    int dump_result;
};
// The one composition state (file-static in window_compose.cpp).
FrameCompose* compose_state();

// Composes and presents one window image.
void frame_present();

// The OpenGL presenter's overlay callback: serves a pending window dump by
// reading the drawn drawable back (top row first) into `dump_write`.
void compose_overlay_hook(int drawable_w, int drawable_h);

// 8x8 text into the overlay frame in `color` (XRGB); bytes outside 32..126
// draw as '?'; columns outside 0..255 are skipped, rows are not clipped.
void overlay_draw_text(int x, int y, const char* text);
void overlay_set_text_color(uint32_t color);
// The overlay frame of the last composition (256 x 224, pitch 1024).
uint32_t* overlay_frame();

// The presenter's fit rule: the picture at its display aspect (0 = 4:3,
// 1 = 8:7, 2 = 1:1, others as 0), scaled to the drawable and centred; a spare
// of at most ceil(drawable / frame) pixels on an axis is taken up by
// stretching to the full side.
ViewportRect fit_rect(int frame_w, int frame_h, int drawable_w, int drawable_h, int aspect);

// aspect_fit's rule with its inputs spelled out: `ratio` is the widescreen
// display ratio (0 when the picture is not widened).
void aspect_fit_rule(int frame_w, int frame_h, int drawable_w, int drawable_h, int aspect, bool integer_scale,
                     double ratio, ViewportRect* rect);
// The viewport callback: aspect_fit_rule with the settings and the ratio of
// this frame's widescreen picture.
void aspect_fit(int frame_w, int frame_h, int drawable_w, int drawable_h, ViewportRect* rect);

// Wide width W for a widescreen mode (1 16:9, 2 21:9, 3 the window's shape),
// an aspect index and the window size in pixels; 0 when not wider than 256.
// Writes the extra columns per side and the display ratio when W > 0.
int widescreen_columns_rule(int mode, int aspect, int window_w, int window_h, int* extra, double* ratio);
// W for the current settings and window, or 0; stores the extra columns per
// side and the display ratio for this frame.
int widescreen_extra_columns();
int widescreen_extra_per_side();  // this frame's extra columns per side
double widescreen_display_ratio();

// W x 224 wide picture with the overlay pixels pasted at W/2 - 128.
void widescreen_present(uint32_t* dst, int pitch_bytes, int W);

// (Re)binds the HD Mode 7 surface of `compose_state()->ppu` for the current
// `hd_mode7` (2..4; below 2 off). A refused bind (or no PPU) prints a message
// and sets `hd_mode7` to 0.
void hd_mode7_bind();
// The bound factor, 1 when no surface is bound.
int hd_mode7_factor();
// (256k) x (224k) picture from the surface with the overlay pixels enlarged.
void hd_mode7_present(uint32_t* dst, int pitch_bytes);
