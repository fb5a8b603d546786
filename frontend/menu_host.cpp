// The Dear ImGui host: context, SDL3 and OpenGL3 backends over the
// presenter's context, the menu font, event hand-off with the pointer
// switched off while the keyboard or a pad drives the menu, and the
// interface scale that lays a small window out as if it were 768 x 672 and
// draws it smaller.
#include "frontend/menu_host.h"

#include <SDL3/SDL.h>
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>

#include "core/util/file_io.h"
#include "frontend/menu_font.h"
#include "frontend/menu_links.h"
#include "imgui.h"
#include "imgui_impl_opengl3.h"
#include "imgui_impl_sdl3.h"

namespace {
constexpr uint64_t FONT_FILE_MAX = 16u << 20;
constexpr float UI_REFERENCE_W = 768.0f;
constexpr float UI_REFERENCE_H = 672.0f;
// Pointer positions are kept finite and well inside float's range.
constexpr float POINTER_LIMIT = 1.0e7f;

struct HostState {
    bool started;
    SDL_Window* window;
    float ui_scale = 1.0f;
    uint8_t* font_data;  // the menu font's bytes, kept for the atlas' life
};
HostState s_host;

// Adds the menu font from the file, or nothing (false) when it is missing
// or no usable TrueType font.
bool add_file_font(const char* path, float px, ImFontConfig cfg) {
    if (!path) return false;
    size_t size = 0;
    char why[160];
    uint8_t* data = file_read_all(path, FONT_FILE_MAX, &size, why, sizeof why);
    if (!data) return false;
    if (!menu_font_usable(data, size, why, sizeof why)) {
        fprintf(stderr, "menu: %s: %s\n", path, why);
        free(data);
        return false;
    }
    cfg.FontDataOwnedByAtlas = false;
    if (!ImGui::GetIO().Fonts->AddFontFromMemoryTTF(data, static_cast<int>(size), px, &cfg)) {
        free(data);
        return false;
    }
    s_host.font_data = data;
    return true;
}

// The OpenGL3 backend loads the GL library itself and unloads it at its
// shutdown without forgetting the entry points it found there, so a host
// started a second time would call into unmapped code. Holding one
// reference of our own for the process keeps those entry points valid.
void pin_gl_library() {
    static bool pinned = false;
    if (pinned) return;
    pinned = true;
    for (const char* name : {"libOpenGL.so.0", "libGL.so.1", "libGL.so"})
        if (void* lib = dlopen(name, RTLD_LAZY | RTLD_LOCAL | RTLD_NOLOAD)) (void)lib;
    if (void* lib = dlopen("libOpenGL.so.0", RTLD_LAZY | RTLD_LOCAL)) (void)lib;
}

float bounded(float v, float scale) {
    if (std::isnan(v)) return -FLT_MAX;  // ImGui's "no pointer"
    return std::clamp(v / scale, -POINTER_LIMIT, POINTER_LIMIT);
}
}  // namespace

bool menu_host_init(SDL_Window* window, const char* font_path, float font_px) {
    if (s_host.started) return true;
    SDL_GLContext gl = SDL_GL_GetCurrentContext();
    if (!window || !gl) return false;
    // Checked against the headers this program was compiled with.
    if (!IMGUI_CHECKVERSION()) return false;
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.ConfigFlags |= ImGuiConfigFlags_NoMouse;
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;

    // This Dear ImGui bakes glyphs on demand at the size pushed and at the
    // framebuffer scale of the frame, so the density set here only seeds the
    // first bake; the size becomes the style's base size.
    float density = SDL_GetWindowPixelDensity(window);
    if (!(density > 0.0f)) density = 1.0f;
    ImFontConfig cfg;
    cfg.RasterizerDensity = density;
    if (!add_file_font(font_path, font_px, cfg)) {
        cfg.SizePixels = font_px;
        io.Fonts->AddFontDefault(&cfg);
        fprintf(stderr, "menu: font %s not found, using ImGui's own\n", font_path ? font_path : "(none)");
    }
    ImGui::GetStyle().FontSizeBase = font_px;

    if (!ImGui_ImplSDL3_InitForOpenGL(window, gl)) {
        ImGui::DestroyContext();
        free(s_host.font_data);
        s_host.font_data = nullptr;
        return false;
    }
    pin_gl_library();
    if (!ImGui_ImplOpenGL3_Init("#version 330")) {
        ImGui_ImplSDL3_Shutdown();
        ImGui::DestroyContext();
        free(s_host.font_data);
        s_host.font_data = nullptr;
        return false;
    }
    s_host.window = window;
    s_host.ui_scale = 1.0f;
    s_host.started = true;
    return true;
}

bool menu_host_running() { return s_host.started; }

void menu_host_keyboard_mode() {
    if (s_host.started) ImGui::GetIO().ConfigFlags |= ImGuiConfigFlags_NoMouse;
}

void menu_host_event(const SDL_Event* e) {
    if (!s_host.started || !e) return;
    ImGuiIO& io = ImGui::GetIO();
    switch (e->type) {
    case SDL_EVENT_KEY_DOWN:
    case SDL_EVENT_GAMEPAD_BUTTON_DOWN: io.ConfigFlags |= ImGuiConfigFlags_NoMouse; break;
    case SDL_EVENT_MOUSE_MOTION:
    case SDL_EVENT_MOUSE_BUTTON_DOWN:
    case SDL_EVENT_MOUSE_WHEEL: io.ConfigFlags &= ~ImGuiConfigFlags_NoMouse; break;
    default: break;
    }
    const float k = s_host.ui_scale;
    if (k < 1.0f) {
        if (e->type == SDL_EVENT_MOUSE_MOTION) {
            SDL_Event c = *e;
            c.motion.x = bounded(e->motion.x, k);
            c.motion.y = bounded(e->motion.y, k);
            ImGui_ImplSDL3_ProcessEvent(&c);
            return;
        }
        if (e->type == SDL_EVENT_MOUSE_BUTTON_DOWN || e->type == SDL_EVENT_MOUSE_BUTTON_UP) {
            SDL_Event c = *e;
            c.button.x = bounded(e->button.x, k);
            c.button.y = bounded(e->button.y, k);
            ImGui_ImplSDL3_ProcessEvent(&c);
            return;
        }
    }
    ImGui_ImplSDL3_ProcessEvent(e);
}

float menu_host_scale_for(int w, int h) {
    float scale = 1.0f;
    if (w >= 1 && w <= 767) scale = static_cast<float>(w) / UI_REFERENCE_W;
    if (h > 0) scale = std::min(scale, static_cast<float>(h) / UI_REFERENCE_H);
    return std::min(scale, 1.0f);
}

float menu_host_ui_scale() { return s_host.ui_scale; }

void menu_host_frame(SettingsMenu* menu, int* about_open) {
    if (!s_host.started) return;
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL3_NewFrame();
    int w = 0, h = 0;
    SDL_GetWindowSize(s_host.window, &w, &h);
    s_host.ui_scale = menu_host_scale_for(w, h);
    if (s_host.ui_scale < 1.0f) {
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize.x /= s_host.ui_scale;
        io.DisplaySize.y /= s_host.ui_scale;
        io.DisplayFramebufferScale.x *= s_host.ui_scale;
        io.DisplayFramebufferScale.y *= s_host.ui_scale;
    }
    ImGui::NewFrame();
    runtime_overlay_draw(menu);
    if (about_open && *about_open) menu_host_about_window(about_open);
    ImGui::Render();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

void menu_host_shutdown() {
    if (!s_host.started) return;
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL3_Shutdown();
    ImGui::DestroyContext();
    free(s_host.font_data);
    s_host = HostState{};
}
