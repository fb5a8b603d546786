/*
 * Opens the game window with one of two presenters and hands frames to the compose code.
 * window_open tries OpenGL when the settings ask for it and otherwise, or on failure, builds an
 * SDL renderer and texture. It then keeps a pointer to the caller's GameWindow, which must stay in
 * place until window_close; the later size, fullscreen and vsync calls act through that pointer
 * and do nothing while it is null.
 */
#include "frontend/window.h"

#include <SDL3/SDL.h>
#include <cstdio>

#include "frontend/gl_presenter.h"
#include "frontend/settings.h"
#include "frontend/window_compose.h"

namespace {
struct WindowState {
    GameWindow* open;  // the window window_reset_size resizes
    GlRendererOps gl;  // the OpenGL presenter, when it runs
};
WindowState s_window;

constexpr const char* k_title = "The Amber Crown";

// The OpenGL presenter on a window of its own. False (window destroyed, SDL
// error set) when there is no OpenGL 3.3 context or the presenter cannot
// start; the caller then uses the SDL renderer.
bool open_gl_presenter(GameWindow* gw, int w, int h, SDL_WindowFlags flags, const FrontendSettings* s,
                       bool pacing) {
    gl_renderer_create(&s_window.gl);
    gw->window = SDL_CreateWindow(k_title, w, h, flags | SDL_WINDOW_OPENGL);
    if (!gw->window) return false;
    // This context only shows whether one can be had; it is destroyed before the presenter's init
    // runs.
    SDL_GLContext probe = SDL_GL_CreateContext(gw->window);
    bool ok = probe != nullptr;
    if (probe) SDL_GL_DestroyContext(probe);
    if (ok) {
        gl_force_swap_interval((s->vsync && pacing) ? 1 : 0);
        gl_set_viewport_hook(aspect_fit);
        ok = s_window.gl.init(gw->window);
    }
    if (ok) {
        gl_set_overlay_hook(compose_overlay_hook);
        return true;
    }
    // The fallback needs a window without the OpenGL flag, so this one cannot be reused.
    SDL_DestroyWindow(gw->window);
    gw->window = nullptr;
    return false;
}
}  // namespace

void window_size_for(const FrontendSettings* s, int* w, int* h) {
    int height = s->scale * FRAME_HEIGHT;
    int width;
    if (s->widescreen == 2) {
        width = static_cast<int>(height * 2.3333333333333335 + 0.5);
    } else if (s->widescreen == 1 || s->widescreen == 3) {
        width = static_cast<int>(height * 1.7777777777777777 + 0.5);
    } else {
        static const int k_num[3] = {6, 1, 8};
        static const int k_den[3] = {7, 1, 7};
        int a = (s->aspect >= 0 && s->aspect <= 2) ? s->aspect : 0;
        // Adding half the divisor rounds to nearest. At scale 3 the height is 672, and aspect 0
        // gives (7*672*256 + 6*112) / (6*224) = 896, which is 4:3; aspects 1 and 2 give 768 and
        // 672.
        width = (k_den[a] * height * 256 + k_num[a] * 112) / (k_num[a] * 224);
    }
    *w = width;
    *h = height;
}

// `gw` must not hold an open window, because its fields are cleared without being destroyed. Vsync
// needs both the setting and `pacing`.
bool window_open(GameWindow* gw, const FrontendSettings* s, bool pacing) {
    *gw = GameWindow{};
    int w = 0, h = 0;
    window_size_for(s, &w, &h);
    SDL_WindowFlags flags = SDL_WINDOW_RESIZABLE;
    if (s->fullscreen) flags |= SDL_WINDOW_FULLSCREEN;
    if (s->opengl) {
        gw->gl_available = open_gl_presenter(gw, w, h, flags, s, pacing);
        if (gw->gl_available) {
            s_window.open = gw;
            return true;
        }
        fprintf(stderr, "OpenGL 3.3 unavailable (%s): plain SDL renderer, no shaders\n", SDL_GetError());
    }
    // SDL keeps GL attributes between windows; this restores the defaults before the plain window
    // is made.
    SDL_GL_ResetAttributes();
    gw->window = SDL_CreateWindow(k_title, w, h, flags);
    if (gw->window) gw->renderer = SDL_CreateRenderer(gw->window, nullptr);
    // Whatever was created stays in `gw` after a failure, where window_close can destroy it.
    if (!gw->window || !gw->renderer) {
        fprintf(stderr, "SDL window: %s\n", SDL_GetError());
        return false;
    }
    SDL_SetRenderVSync(gw->renderer, (s->vsync && pacing) ? 1 : 0);
    gw->texture = SDL_CreateTexture(gw->renderer, SDL_PIXELFORMAT_XRGB8888, SDL_TEXTUREACCESS_STREAMING,
                                    FRAME_WIDTH, FRAME_HEIGHT);
    if (!gw->texture) {
        fprintf(stderr, "SDL window: %s\n", SDL_GetError());
        return false;
    }
    SDL_SetTextureBlendMode(gw->texture, SDL_BLENDMODE_NONE);
    // Scale mode and the fit into the window are set per frame by frame_present.
    s_window.open = gw;
    return true;
}

void window_present(GameWindow* gw, const uint32_t* frame) {
    compose_state()->frame = frame;
    compose_state()->window = gw->window;
    // frame_present checks this pointer first; null sends the frame to the SDL renderer.
    compose_state()->gl = gw->gl_available ? &s_window.gl : nullptr;
    compose_state()->renderer = gw->renderer;
    compose_state()->texture = gw->texture;
    frame_present();
    // Without this copy `gw` would keep a destroyed texture, which window_close would destroy
    // again.
    gw->texture = compose_state()->texture;  // recreated when the picture size changed
}

void window_close(GameWindow* gw) {
    if (s_window.open == gw) s_window.open = nullptr;
    // The texture goes first because destroying a renderer also frees its textures.
    if (gw->texture) SDL_DestroyTexture(gw->texture);
    if (gw->renderer) SDL_DestroyRenderer(gw->renderer);
    if (gw->window) SDL_DestroyWindow(gw->window);
    *gw = GameWindow{};
}

void window_reset_size() {
    if (!s_window.open || !s_window.open->window) return;
    int w = 0, h = 0;
    // Takes the current settings, which may differ from those given to window_open.
    window_size_for(settings_current(), &w, &h);
    SDL_SetWindowSize(s_window.open->window, w, h);
}

void window_set_fullscreen(bool on) {
    if (s_window.open && s_window.open->window) SDL_SetWindowFullscreen(s_window.open->window, on);
}

void window_set_vsync(int interval) {
    if (!s_window.open) return;
    if (s_window.open->gl_available) {
        gl_force_swap_interval(interval);
        // Has the running presenter reload its settings after the forced interval changes.
        window_apply_presenter();
    } else if (s_window.open->renderer) {
        SDL_SetRenderVSync(s_window.open->renderer, interval);
    }
}

void window_apply_presenter() {
    if (s_window.open && s_window.open->gl_available && s_window.gl.apply_settings) s_window.gl.apply_settings();
}
