#include "frontend/window.h"

#include <SDL3/SDL.h>
#include <cstdio>

#include "frontend/settings.h"

namespace {
struct WindowState {
    GameWindow* open;  // the window window_reset_size resizes
};
WindowState s_window;

constexpr const char* k_title = "The Amber Crown";

// True when the driver can give an OpenGL 3.3 core context. The probe window
// and context are thrown away again.
bool probe_gl33() {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_Window* w = SDL_CreateWindow(k_title, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!w) return false;
    SDL_GLContext ctx = SDL_GL_CreateContext(w);
    bool ok = ctx != nullptr;
    if (ctx) SDL_GL_DestroyContext(ctx);
    SDL_DestroyWindow(w);
    return ok;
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
        width = (k_den[a] * height * 256 + k_num[a] * 112) / (k_num[a] * 224);
    }
    *w = width;
    *h = height;
}

bool window_open(GameWindow* gw, const FrontendSettings* s, bool pacing) {
    *gw = GameWindow{};
    if (s->opengl) {
        gw->gl_available = probe_gl33();
        if (!gw->gl_available)
            fprintf(stderr, "OpenGL 3.3 unavailable (%s): plain SDL renderer, no shaders\n", SDL_GetError());
    }
    SDL_GL_ResetAttributes();
    int w = 0, h = 0;
    window_size_for(s, &w, &h);
    SDL_WindowFlags flags = SDL_WINDOW_RESIZABLE;
    if (s->fullscreen) flags |= SDL_WINDOW_FULLSCREEN;
    gw->window = SDL_CreateWindow(k_title, w, h, flags);
    if (gw->window) gw->renderer = SDL_CreateRenderer(gw->window, nullptr);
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
    SDL_SetTextureScaleMode(gw->texture, s->smooth ? SDL_SCALEMODE_LINEAR : SDL_SCALEMODE_NEAREST);
    // The picture keeps its aspect inside whatever shape the window has.
    FrontendSettings one = *s;
    one.scale = 1;
    one.widescreen = 0;
    int lw = 0, lh = 0;
    window_size_for(&one, &lw, &lh);
    SDL_SetRenderLogicalPresentation(gw->renderer, lw, lh, SDL_LOGICAL_PRESENTATION_LETTERBOX);
    s_window.open = gw;
    return true;
}

void window_present(GameWindow* gw, const uint32_t* frame) {
    if (!gw->renderer) return;
    SDL_UpdateTexture(gw->texture, nullptr, frame, FRAME_PITCH);
    SDL_SetRenderDrawColor(gw->renderer, 0, 0, 0, 255);
    SDL_RenderClear(gw->renderer);
    SDL_RenderTexture(gw->renderer, gw->texture, nullptr, nullptr);
    SDL_RenderPresent(gw->renderer);
}

void window_close(GameWindow* gw) {
    if (s_window.open == gw) s_window.open = nullptr;
    if (gw->texture) SDL_DestroyTexture(gw->texture);
    if (gw->renderer) SDL_DestroyRenderer(gw->renderer);
    if (gw->window) SDL_DestroyWindow(gw->window);
    *gw = GameWindow{};
}

void window_reset_size() {
    if (!s_window.open || !s_window.open->window) return;
    int w = 0, h = 0;
    window_size_for(&g_settings, &w, &h);
    SDL_SetWindowSize(s_window.open->window, w, h);
}
