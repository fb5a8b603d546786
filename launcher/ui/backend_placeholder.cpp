// Placeholder until the launcher pages are built.
// The least run loop: events, a frame cleared to the theme's background,
// the debug script's step before the swap; closing the window resumes the
// game when the launcher was opened over one, else quits.
#include <SDL3/SDL.h>

#include "frontend/gl_loader.h"
#include "launcher/launcher_debug_script.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_platform.h"
#include "launcher/ui/launcher_backend.h"

int backend_run(LauncherPlatform* p, LauncherModel* m, const LauncherTheme& theme) {
    if (!p || !m) return 2;
    const bool gl = gl_loader_ready() || gl_loader_load();
    load_debug_script();
    while (m->launch_state == 0) {
        SDL_Event e;
        bool close = false;
        while (SDL_PollEvent(&e)) {
            if (e.type == SDL_EVENT_QUIT || e.type == SDL_EVENT_WINDOW_CLOSE_REQUESTED) close = true;
            if (e.type == SDL_EVENT_WINDOW_PIXEL_SIZE_CHANGED || e.type == SDL_EVENT_WINDOW_RESIZED ||
                e.type == SDL_EVENT_WINDOW_DISPLAY_SCALE_CHANGED)
                platform_update_scale(p);
        }
        if (close) {
            p->quit_requested = true;
            return m->in_game ? 1 : 2;
        }
        if (gl) {
            g_gl.Viewport(0, 0, p->pixel_width, p->pixel_height);
            const LauncherColor& c = theme.background;
            g_gl.ClearColor(c.r, c.g, c.b, c.a);
            g_gl.Clear(GL_COLOR_BUFFER_BIT);
        }
        debug_script_tick(p, m);
        platform_swap(p);
    }
    return m->launch_state;
}
