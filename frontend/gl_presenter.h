// The OpenGL 3.3 core presenter: uploads the composed XRGB8888 picture to a
// texture, fits it into the window, draws it through the loaded shader preset
// or a plain textured quad, lets the overlay callback draw on top (the Dear
// ImGui menu, window dumps) and swaps. One presenter per process; its GL
// objects live until the process ends.
#pragma once

#include <cstdint>

struct SDL_Window;

// A GL texture with the size of its last allocation.
struct TextureSlot {
    uint32_t texture;
    uint16_t width;
    uint16_t height;
};

// A rectangle in drawable pixels, origin at the bottom-left corner.
struct ViewportRect {
    int32_t x;
    int32_t y;
    int32_t w;
    int32_t h;
};

// May overwrite the rectangle the presenter computed for the frame.
using ViewportCallback = void (*)(int frame_w, int frame_h, int drawable_w, int drawable_h, ViewportRect* rect);
// Draws on top of the picture, before the swap; the viewport covers the drawable.
using OverlayCallback = void (*)(int drawable_w, int drawable_h);

struct GlRendererOps {
    // Creates the context and every GL object and loads the configured preset.
    // False (SDL error set) when no usable context could be made; the caller
    // then falls back to the SDL renderer.
    bool (*init)(SDL_Window* window);
    void (*destroy)();
    void (*drawable_size)(int* w, int* h);
    // Lends a w x h XRGB8888 buffer; pitch in bytes (4 * w). The caller writes
    // every pixel before `present`.
    void (*begin_draw)(int w, int h, uint32_t** pixels, int* pitch);
    void (*present)();
    // Re-applies the swap interval and reloads the preset if its path changed.
    void (*apply_settings)();
};

// Sets the SDL GL attributes for a 3.3 core context and fills the table. Call
// before the window is created with the OpenGL flag.
void gl_renderer_create(GlRendererOps* ops);
// 1 with vsync and pacing, else 0; a negative value asks for adaptive sync
// and falls back to 1 when the driver has none.
void gl_force_swap_interval(int interval);
void gl_set_viewport_hook(ViewportCallback cb);
void gl_set_overlay_hook(OverlayCallback cb);
// The next present writes a BMP of the window under "screenshots/" and flashes.
void gl_request_screenshot();
// The clock the screenshot flash fades by, in seconds (null: the real one),
// so that a test can step it instead of sleeping.
void gl_set_clock(double (*now)());

// True once `init` has succeeded.
bool gl_renderer_ready();
