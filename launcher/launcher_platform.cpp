// The launcher window: SDL3 + OpenGL 3.3 core, fitted to the usable area.
#include "launcher/launcher_platform.h"

#include <SDL3/SDL.h>
#define SDL_MAIN_HANDLED
#include <SDL3/SDL_main.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "launcher/launcher_diag.h"

namespace {

// Opens the launcher window with its OpenGL context, fits it to the screen in two passes and keeps
// the size and scale figures in LauncherPlatform. platform_open first shrinks the requested size
// for the primary display; once the window exists and platform_update_scale has measured it,
// platform_second_fit works out the final size and place on the window's own display.
// platform_close releases what platform_open made. s_quits_sdl decides whether closing, or a
// failed window or context, also shuts SDL down, so clear it beforehand if SDL must outlive the
// window.
bool s_quits_sdl = true;

// HUX_FORCE_SCALE: used only above 1.0 and at most 4.0.
bool forced_scale(float* out) {
    const char* v = launcher_env_force_scale();
    if (!v || !*v) return false;
    char* end = nullptr;
    const float f = strtof(v, &end);
    // The negated test also rejects NaN. Text after the number is ignored, so "1.5x" gives 1.5.
    if (end == v || !(f > 1.0f) || f > 4.0f) return false;
    *out = f;
    return true;
}

PlatformArea forced_bounds() { return platform_parse_bounds(launcher_env_force_usable_bounds()); }

// Display 0 is SDL's "none". On any failure the area stays invalid and the fitting code does
// without it.
PlatformArea display_area(SDL_DisplayID display) {
    PlatformArea a = {};
    SDL_Rect r;
    if (display && SDL_GetDisplayUsableBounds(display, &r) && r.w > 0 && r.h > 0) a = {true, r.x, r.y, r.w, r.h};
    return a;
}

}  // namespace

// The trailing %c catches leftovers: "1280x720" converts two fields and passes, "1280x720p"
// converts three and is refused. The origin is 0,0.
PlatformArea platform_parse_bounds(const char* text) {
    PlatformArea a = {};
    int w = 0, h = 0;
    char tail = 0;
    if (text && sscanf(text, "%dx%d%c", &w, &h, &tail) == 2 && w > 0 && h > 0) a = {true, 0, 0, w, h};
    return a;
}

// Shrinks but keeps the proportions: 1280x800 on a 1024x768 area leaves 960x704, the ratios are
// 0.75 and 0.88, and the smaller gives 960x600. Invalid input, or a size that already fits, comes
// back unchanged.
void platform_first_fit(int width, int height, PlatformArea usable, int* out_w, int* out_h) {
    *out_w = width;
    *out_h = height;
    if (width <= 0 || height <= 0 || !usable.valid) return;
    // 64 is taken from the whole width and height, not from each side.
    const int aw = usable.w - 64, ah = usable.h - 64;
    if (aw <= 0 || ah <= 0 || (width <= aw && height <= ah)) return;
    const float sx = static_cast<float>(aw) / static_cast<float>(width);
    const float sy = static_cast<float>(ah) / static_cast<float>(height);
    const float s = sx < sy ? sx : sy;
    if (s >= 1.0f) return;
    int w = static_cast<int>(static_cast<float>(width) * s);
    int h = static_cast<int>(static_cast<float>(height) * s);
    // The minimum of 820x600 applies per dimension and only where the area can hold it, and may
    // bend the proportions: 1600x900 on 900x700 scales to a height of 470, which is raised to 600.
    if (aw >= 820 && w < 820) w = 820;
    if (ah >= 600 && h < 600) h = 600;
    *out_w = w ? w : width;
    *out_h = h ? h : height;
}

// Only calculates; platform_open carries out the flags. borders is top, left, bottom, right, the
// order SDL_GetWindowBordersSize fills.
PlatformSecondFit platform_second_fit(int width, int height, float ratio, PlatformArea usable,
                                      const int borders[4]) {
    PlatformSecondFit f = {};
    if (width <= 0 || height <= 0) return f;
    if (!(ratio > 0.0f)) ratio = 1.0f;
    const int tw = static_cast<int>(static_cast<float>(width) * ratio);
    const int th = static_cast<int>(static_cast<float>(height) * ratio);
    // With no known area the window is resized and centred only if the ratio changes its size;
    // otherwise no flag is set and it stays as created.
    if (!usable.valid) {
        if (ratio != 1.0f) {
            f.set_size = true;
            f.centre = true;
            f.w = tw;
            f.h = th;
        }
        return f;
    }
    const int top = borders[0], left = borders[1], bottom = borders[2], right = borders[3];
    // 16 units on each side, scaled: a ratio of 1.25 gives 20, so 40 in all.
    const int margin = static_cast<int>(ratio * 16.0f) * 2;
    const int rw = usable.w - left - right - margin;
    const int rh = usable.h - top - bottom - margin;
    f.set_size = true;
    // 1600x900 at ratio 1 on a borderless 1366x768 area has 1334x736 of room, so both dimensions
    // are clipped and the window is maximised. When no room is left at all, the target size is
    // kept.
    if (rw <= 0 || rh <= 0 || (tw <= rw && th <= rh)) {
        f.w = tw;
        f.h = th;
    } else {
        f.w = tw < rw ? tw : rw;
        f.h = th < rh ? th : rh;
        f.maximize = true;
    }
    f.place = true;
    // Centres the window with its borders but gives the position of its content: a top border of
    // 30, height 800 and area height 1040 give y = 30 + 210 / 2 = 135. The limits below matter
    // when the target was kept without room, so that the top and left borders stay on screen.
    f.x = usable.x + left + (usable.w - f.w - left - right) / 2;
    if (f.x < usable.x + left) f.x = usable.x + left;
    f.y = usable.y + top + (usable.h - f.h - top - bottom) / 2;
    if (f.y < usable.y + top) f.y = usable.y + top;
    return f;
}

void platform_set_quits_sdl(bool quits) { s_quits_sdl = quits; }
bool platform_quits_sdl() { return s_quits_sdl; }

// The first call decides for the whole process and starts the clock, so its own line shows times
// near zero.
void boot_timing_mark(const char* tag) {
    static int s_state = -1;  // -1 undecided, 0 off, 1 on
    static timespec s_first, s_prev;
    if (s_state < 0) {
        const char* v = launcher_env_boot_timing_psx();
        // The second variable is read only when the first is unset or empty, so a "0" in the first
        // turns timing off whatever the second says.
        if (!v || !*v) v = launcher_env_boot_timing();
        s_state = 0;
        if (v && *v && *v != '0' && clock_gettime(CLOCK_MONOTONIC, &s_first) == 0) {
            s_prev = s_first;
            s_state = 1;
        }
    }
    if (s_state != 1) return;
    timespec now;
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) return;
    // A negative nanosecond part corrects the seconds: 2.1 s minus 1.9 s is 1000 - 800 = 200 ms.
    auto ms = [](const timespec& a, const timespec& b) {
        return static_cast<double>(a.tv_sec - b.tv_sec) * 1000.0 + static_cast<double>(a.tv_nsec - b.tv_nsec) / 1e6;
    };
    fprintf(stderr, "[boot-timing] +%7.1f ms  total %7.1f ms  %s\n", ms(now, s_prev), ms(now, s_first),
            tag && *tag ? tag : "?");
    fflush(stderr);
    s_prev = now;
}

// The figures are a snapshot, so this must run again after the window's size or display scale
// changes.
void platform_update_scale(LauncherPlatform* p) {
    if (!p || !p->window) return;
    int w = 0, h = 0, pw = 0, ph = 0;
    SDL_GetWindowSize(p->window, &w, &h);
    SDL_GetWindowSizeInPixels(p->window, &pw, &ph);
    p->logical_width = w;
    p->logical_height = h;
    p->pixel_width = pw;
    p->pixel_height = ph;
    const float d = SDL_GetWindowDisplayScale(p->window);
    p->ui_scale = d > 0.0f ? d : 1.0f;
    float forced = 0.0f;
    if (forced_scale(&forced)) p->ui_scale = forced;
    p->pixel_ratio = 1.0f;
    // A window system that does not scale by itself: the UI works in
    // logical units of pixels / scale.
    if (w > 0 && p->ui_scale > 1.0f && w == pw) {
        p->logical_width = static_cast<int>(static_cast<float>(pw) / p->ui_scale);
        p->logical_height = static_cast<int>(static_cast<float>(ph) / p->ui_scale);
        if (p->logical_width > 0)
            p->pixel_ratio = static_cast<float>(w) / static_cast<float>(p->logical_width);
    }
}

// Clears p first, so it must not hold an open window. After a failure both handles are null.
bool platform_open(LauncherPlatform* p, const char* title, int width, int height) {
    if (!p) return false;
    memset(p, 0, sizeof *p);
    p->ui_scale = 1.0f;
    p->pixel_ratio = 1.0f;
    boot_timing_mark("vui:platform_open:begin");
    // Needed before SDL_Init because the program keeps its own main. The controller hint also goes
    // first, so that it applies when devices are found.
    SDL_SetMainReady();
    SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI_PS5, "1");
    if (!SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMEPAD | SDL_INIT_SENSOR)) {
        fprintf(stderr, "[launcher] SDL_Init failed: %s\n", SDL_GetError());
        return false;
    }
    const int v = SDL_GetVersion();
    // SDL packs its version in decimal: 3002004 prints as 3.2.4.
    fprintf(stderr, "[launcher] SDL runtime %d.%d.%d (%s)\n", v / 1000000, v / 1000 % 1000, v % 1000,
            SDL_GetRevision());
    // SDL uses these attributes when it creates the window and context, so they must be set before
    // both.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_WindowFlags flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIGH_PIXEL_DENSITY;
    // The window is hidden only when a script and the hidden-test switch are both present.
    if (launcher_env_script() && launcher_env_test_hidden()) flags |= SDL_WINDOW_HIDDEN;

    int cw = width, ch = height;
    if (width > 0 && height > 0) {
        PlatformArea usable = forced_bounds();
        if (!usable.valid) usable = display_area(SDL_GetPrimaryDisplay());
        platform_first_fit(width, height, usable, &cw, &ch);
    }
    p->window = SDL_CreateWindow(title ? title : "Launcher", cw, ch, flags);
    if (!p->window) {
        fprintf(stderr, "[launcher] SDL_CreateWindow failed: %s\n", SDL_GetError());
        if (s_quits_sdl) SDL_Quit();
        return false;
    }
    p->gl = SDL_GL_CreateContext(p->window);
    if (!p->gl) {
        fprintf(stderr, "[launcher] SDL_GL_CreateContext failed: %s\n", SDL_GetError());
        SDL_DestroyWindow(p->window);
        p->window = nullptr;
        if (s_quits_sdl) SDL_Quit();
        return false;
    }
    // The swap interval belongs to the current context, so the context is made current first.
    SDL_GL_MakeCurrent(p->window, p->gl);
    SDL_GL_SetSwapInterval(1);
    platform_update_scale(p);

    if (width > 0 && height > 0) {
        // Measured again because the window may have opened on another display. The fit starts
        // from the requested width and height, not cw and ch, so the first reduction is not
        // applied twice.
        PlatformArea usable = forced_bounds();
        if (!usable.valid) usable = display_area(SDL_GetDisplayForWindow(p->window));
        int b[4] = {0, 0, 0, 0};
        if (usable.valid) SDL_GetWindowBordersSize(p->window, &b[0], &b[1], &b[2], &b[3]);
        const PlatformSecondFit f = platform_second_fit(width, height, p->pixel_ratio, usable, b);
        if (f.set_size) SDL_SetWindowSize(p->window, f.w, f.h);
        if (f.centre) SDL_SetWindowPosition(p->window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
        if (f.place) SDL_SetWindowPosition(p->window, f.x, f.y);
        if (f.maximize) SDL_MaximizeWindow(p->window);
        // The resize makes the figures taken above stale.
        if (f.set_size) platform_update_scale(p);
    }
    boot_timing_mark("vui:platform_open:window+gl_ready");
    return true;
}

void platform_set_icon(LauncherPlatform* p, const char* path) {
    if (!p || !p->window || !path || !*path) return;
    int w = 0, h = 0;
    uint8_t* px = image_load_rgba(path, &w, &h);
    if (!px) return;
    // The surface borrows px instead of copying it, so px is freed only after the surface is
    // destroyed. The last argument is the row length in bytes, four per pixel.
    SDL_Surface* s = SDL_CreateSurfaceFrom(w, h, SDL_PIXELFORMAT_RGBA32, px, w * 4);
    if (s) {
        SDL_SetWindowIcon(p->window, s);
        SDL_DestroySurface(s);
    }
    image_free(px);
}

void platform_swap(LauncherPlatform* p) {
    if (p && p->window) SDL_GL_SwapWindow(p->window);
}

// The context goes before its window, and SDL last. The handles are nulled, so a second call skips
// them, though it still reaches SDL_Quit when that is enabled.
void platform_close(LauncherPlatform* p) {
    if (!p) return;
    if (p->gl) {
        SDL_GL_DestroyContext(p->gl);
        p->gl = nullptr;
    }
    if (p->window) {
        SDL_DestroyWindow(p->window);
        p->window = nullptr;
    }
    if (s_quits_sdl) SDL_Quit();
}
