// The HUX_SCRIPT runner.
#include "launcher/launcher_debug_script.h"

#include <SDL3/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frontend/gl_loader.h"
#include "launcher/launcher_image.h"
#include "launcher/launcher_input_ops.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_ops.h"
#include "launcher/launcher_platform.h"
#include "launcher/launcher_diag.h"

namespace {

// Commands beyond this number are dropped when a script is loaded.
constexpr int MAX_COMMANDS = 64;

// The entries of commands point into this struct's own text, so a copy of a loaded Script would
// still point into the original. next is the index of the command to run, and wait counts the
// ticks still to be skipped.
struct Script {
    char text[2048];
    char* commands[MAX_COMMANDS];
    int count;
    int next;
    int wait;
    bool active;
};

Script s_script;
// An SDL text event carries only a pointer, so the characters must outlive the command that pushes
// it. Each "text" command reuses this buffer.
char s_text_event[256];
DebugScriptEvents s_events;

// True for unknown verbs as well, so a misspelt command is held until a model exists and is
// reported then. A new command that never touches the model has to be added to NO_MODEL to run
// early. Lengths are compared first because the verb in the script is followed by ':' and not by a
// NUL.
bool needs_model(const char* verb, size_t n) {
    static const char* const NO_MODEL[] = {"size", "click", "rclick", "key", "text", "wait", "signal", "shot", "quit"};
    for (const char* v : NO_MODEL)
        if (strlen(v) == n && !strncmp(verb, v, n)) return false;
    return true;
}

// Text that does not start with a number gives 0.
int number(const char* s) { return static_cast<int>(strtol(s, nullptr, 10)); }

SDL_WindowID window_id(const LauncherPlatform* p) { return p && p->window ? SDL_GetWindowID(p->window) : 0; }

// Queues a press and a release of the named key. Both go through SDL's event queue, so the
// launcher reacts when it next polls events, not inside this call.
void push_key(const LauncherPlatform* p, const char* name) {
    const SDL_Keycode key = !strcmp(name, "escape") ? SDLK_ESCAPE : SDL_GetKeyFromName(name);
    if (key == SDLK_UNKNOWN) {
        fprintf(stderr, "[dbg] unknown key: %s\n", name);
        return;
    }
    SDL_Event e = {};
    e.type = SDL_EVENT_KEY_DOWN;
    e.key.windowID = window_id(p);
    e.key.key = key;
    e.key.scancode = SDL_GetScancodeFromKey(key, nullptr);
    e.key.down = true;
    SDL_PushEvent(&e);
    e.type = SDL_EVENT_KEY_UP;
    e.key.down = false;
    SDL_PushEvent(&e);
}

// "120,45" gives x 120 and y 45: strtof stops at the comma, and the second call starts after it.
// Without a comma y stays 0.
void push_click(const LauncherPlatform* p, const char* args, uint8_t button) {
    float x = 0, y = 0;
    const char* comma = strchr(args, ',');
    x = strtof(args, nullptr);
    if (comma) y = strtof(comma + 1, nullptr);
    // Moves the real pointer too, so that code asking SDL for the mouse position agrees with the
    // events below.
    if (p && p->window) SDL_WarpMouseInWindow(p->window, x, y);
    SDL_Event e = {};
    e.type = SDL_EVENT_MOUSE_MOTION;
    e.motion.windowID = window_id(p);
    e.motion.x = x;
    e.motion.y = y;
    SDL_PushEvent(&e);
    // SDL_Event is a union, so the motion fields must be cleared before the same memory serves as
    // a button event.
    e = {};
    e.type = SDL_EVENT_MOUSE_BUTTON_DOWN;
    e.button.windowID = window_id(p);
    e.button.button = button;
    e.button.down = true;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    SDL_PushEvent(&e);
    e.type = SDL_EVENT_MOUSE_BUTTON_UP;
    e.button.down = false;
    SDL_PushEvent(&e);
}

// An unknown name leaves the page as it is. Page 4 has no name here, so a script cannot open it
// through "view".
void set_view(LauncherModel* m, const char* name) {
    static const struct {
        const char* name;
        int page;
    } VIEWS[] = {{"dashboard", 0}, {"settings", 1}, {"controller", 2}, {"netplay", 3},
                 {"assist_tools", 5}, {"credits", 6}, {"lobby", 7}, {"netplay_mode", 8}};
    for (const auto& v : VIEWS)
        if (!strcmp(name, v.name)) {
            if (v.page == 3) m->lobby_connecting = 0;
            launcher_set_page(m, v.page);
            return;
        }
}

}  // namespace

// Replaces the script and resets its progress, but leaves the host's event table in place. Text
// past 2047 characters is cut off. " view:settings; ;wait:3" gives two commands, since the blank
// piece is skipped.
void debug_script_load_text(const char* text) {
    s_script = Script{};
    if (!text || !*text) return;
    snprintf(s_script.text, sizeof s_script.text, "%s", text);
    char* save = nullptr;
    // strtok_r writes a NUL over each ';', which is why it works on the copy and not on the
    // caller's text.
    for (char* piece = strtok_r(s_script.text, ";", &save); piece; piece = strtok_r(nullptr, ";", &save)) {
        while (*piece == ' ') ++piece;
        if (!*piece) continue;
        if (s_script.count == MAX_COMMANDS) break;
        s_script.commands[s_script.count++] = piece;
    }
    s_script.active = s_script.count > 0;
    if (s_script.active) fprintf(stderr, "[dbg] script: %d commands\n", s_script.count);
}

void debug_script_set_events(const DebugScriptEvents* events) { s_events = events ? *events : DebugScriptEvents{}; }

void load_debug_script() { debug_script_load_text(launcher_env_script_sdl()); }
bool debug_script_active() { return s_script.active; }
int debug_script_count() { return s_script.count; }
int debug_script_next() { return s_script.next; }

// Runs one command and returns true when the launcher should close, which is at "quit" or once the
// commands have run out. A script without "quit" therefore still ends the launcher.
bool run_script_command(LauncherPlatform* p, LauncherModel* m) {
    if (s_script.next >= s_script.count) return true;
    const char* cmd = s_script.commands[s_script.next];
    const char* colon = strchr(cmd, ':');
    const size_t vlen = colon ? static_cast<size_t>(colon - cmd) : strlen(cmd);
    const char* arg = colon ? colon + 1 : "";
    // next is not advanced here, so the command is tried again until a call brings a model.
    if (!m && needs_model(cmd, vlen)) return false;
    // Advanced before the command runs; only an unfinished event wait steps it back.
    ++s_script.next;
    auto is = [&](const char* v) { return strlen(v) == vlen && !strncmp(cmd, v, vlen); };
    if (is("quit") && !colon) return true;
    if (is("view") && colon) {
        set_view(m, arg);
    } else if (is("player") && colon) {
        int n = number(arg);
        m->configured_player = n < 0 ? 0 : n > 7 ? 7 : n;
    } else if (is("capbtn") && colon) {
        launcher_capture_key_start(m, number(arg));
    } else if (is("caphk") && colon) {
        launcher_hotkey_capture_start(m, number(arg));
    } else if (is("size") && colon) {
        int w = 0, h = 0;
        if (sscanf(arg, "%dx%d", &w, &h) == 2 && w > 0 && h > 0 && p && p->window) {
            SDL_SetWindowSize(p->window, w, h);
            platform_update_scale(p);
        }
    } else if (is("click") && colon) {
        push_click(p, arg, SDL_BUTTON_LEFT);
    } else if (is("rclick") && colon) {
        push_click(p, arg, SDL_BUTTON_RIGHT);
    } else if (is("key") && colon) {
        push_key(p, arg);
    } else if (is("text") && colon) {
        snprintf(s_text_event, sizeof s_text_event, "%s", arg);
        SDL_Event e = {};
        e.type = SDL_EVENT_TEXT_INPUT;
        e.text.windowID = window_id(p);
        e.text.text = s_text_event;
        SDL_PushEvent(&e);
    } else if (is("wait") && colon && (*arg < '0' || *arg > '9')) {
        // An event of the host program: this command repeats, frame after
        // frame, until the host says the event has happened.
        if (!s_events.happened || !s_events.happened(s_events.user, arg)) --s_script.next;
    } else if (is("wait") && colon) {
        // After "wait:3" the next three ticks only count down, and the fourth runs the following
        // command.
        s_script.wait = number(arg);
    } else if (is("signal") && colon) {
        if (s_events.signal) s_events.signal(s_events.user, arg);
    } else if (is("shot") && colon) {
        if (p && p->pixel_width > 0 && p->pixel_height > 0) save_window_png(arg, p->pixel_width, p->pixel_height);
    } else {
        fprintf(stderr, "[dbg] unknown command: %s\n", cmd);
    }
    return false;
}

// The script pauses while launch_state is not 0. Setting it to 2 at the end also stops later ticks
// from getting past this check.
void debug_script_tick(LauncherPlatform* p, LauncherModel* m) {
    if (!s_script.active || !m || m->launch_state != 0) return;
    if (s_script.wait > 0) {
        --s_script.wait;
        return;
    }
    if (run_script_command(p, m)) m->launch_state = 2;
}

// The tick for the time before a model exists. It shares the wait counter with debug_script_tick,
// and with no launch_state to set, it hands the end of the script to the caller as true.
bool debug_script_tick_early(LauncherPlatform* p) {
    if (!s_script.active) return false;
    if (s_script.wait > 0) {
        --s_script.wait;
        return false;
    }
    return run_script_command(p, nullptr);
}

// Reads the current GL framebuffer, so the context must be current and the frame drawn but not yet
// swapped. Width and height must be positive.
bool save_window_png(const char* path, int width, int height) {
    const size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height);
    uint8_t* rgba = static_cast<uint8_t*>(malloc(w * h * 4));
    if (!rgba) return false;
    if (!gl_loader_ready() && !gl_loader_load()) {
        free(rgba);
        fprintf(stderr, "[dbg] shot FAILED -> %s\n", path);
        return false;
    }
    // Rows are packed without padding, as the buffer of w * h * 4 bytes requires. The setting
    // stays at 1 afterwards.
    g_gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    g_gl.ReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    // RGB, and the rows flipped: GL reads bottom-up.
    uint8_t* rgb = rgba;
    // Packs RGBA to RGB in the same buffer. This works only in rising order: pixel 1 is read from
    // bytes 4 to 6 and written to 3 to 5, so no write reaches a pixel still to be read.
    for (size_t i = 0; i < w * h; ++i) {
        rgb[i * 3 + 0] = rgba[i * 4 + 0];
        rgb[i * 3 + 1] = rgba[i * 4 + 1];
        rgb[i * 3 + 2] = rgba[i * 4 + 2];
    }
    uint8_t* row = static_cast<uint8_t*>(malloc(w * 3));
    if (row) {
        // Swaps rows from the outside in. With h = 5, rows 0 and 4 and rows 1 and 3 change places,
        // and the middle row stays.
        for (size_t y = 0; y < h / 2; ++y) {
            uint8_t* a = rgb + y * w * 3;
            uint8_t* b = rgb + (h - 1 - y) * w * 3;
            memcpy(row, a, w * 3);
            memcpy(a, b, w * 3);
            memcpy(b, row, w * 3);
        }
        free(row);
    }
    const bool ok = launcher_png_write(path, rgb, width, height);
    free(rgba);
    if (ok)
        fprintf(stderr, "[dbg] shot -> %s (%dx%d)\n", path, width, height);
    else
        fprintf(stderr, "[dbg] shot FAILED -> %s\n", path);
    return ok;
}

// A negative size would turn into a huge size_t in save_window_png, so it is refused here.
bool debug_save_shot(const char* path, int width, int height) {
    if (width <= 0 || height <= 0) return false;
    return save_window_png(path, width, height);
}
