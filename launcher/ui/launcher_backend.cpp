// The launcher's user-interface loop: Dear ImGui over SDL3 and OpenGL 3,
// the launcher's pictures and fonts, one frame per iteration (events, pad
// refresh, the launcher frame or the "Preparing game" window, the commit
// job's hooks, render, swap) until the user plays, resumes, quits or asks
// for a restart.
#include <SDL3/SDL.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "launcher/launcher_diag.h"
#include "frontend/gl_loader.h"
#include "imgui.h"
#include "imgui_impl_opengl3.h"
#include "imgui_impl_sdl3.h"
#include "launcher/bindings/binds.h"
#include "launcher/launcher_debug_script.h"
#include "launcher/launcher_emoji.h"
#include "launcher/launcher_entry.h"
#include "launcher/launcher_internal.h"
#include "launcher/launcher_mod_provider.h"
#include "launcher/launcher_console_ops.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_picker.h"
#include "launcher/launcher_platform.h"
#include "launcher/netplay/emoji_glyphs.h"
#include "launcher/netplay/lobby_mod_plan.h"
#include "launcher/netplay/moderation.h"
#include "launcher/ui/dash_settings.h"
#include "launcher/ui/launch_prepare.h"
#include "launcher/ui/launcher_backend.h"
#include "launcher/ui/launcher_pages.h"
#include "launcher/ui/launcher_textures.h"
#include "launcher/ui/launcher_ui.h"
#include "launcher/ui/ui_internal.h"

namespace {

// Runs the launcher window from set-up to teardown and returns the model's final launch_state.
// Each pass polls the commit job, feeds events, refreshes scale, fonts and pads, draws either the
// launcher or the waiting window, may start a background prepare, then renders and swaps. While a
// job is active, events skip the binding capture and a close is only noted until the worker ends.
// The pad list and the navigation flag are file-level state; the LaunchPrepareState is local to
// the loop and published for PLAY.
const char* T(const char* s) { return launcher_text(s); }

GamepadInfo g_pads[LAUNCHER_GAMEPAD_SLOTS];
int g_pad_count = 0;
bool g_nav_input_seen = false;

std::string img(const char* name) { return launcher_asset_path((std::string("assets/img/") + name).c_str()); }

// A 32-bit TGA keeps its alpha; anything else is keyed on its corner pixel.
bool tga_has_alpha(const std::string& path) {
    // Byte 16 of the 18-byte TGA header is the bit depth. A missing or short file answers false,
    // which sends the picture down the colour-key road.
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    unsigned char header[18];
    const bool whole = std::fread(header, 1, sizeof header, f) == sizeof header;
    std::fclose(f);
    return whole && header[16] == 32;
}

void load_textures_impl(const LauncherModel* m) {
    LauncherTextures& t = launcher_textures();
    // This forgets the old handles without deleting them, so textures from an earlier load have to
    // go through delete_textures_impl first.
    t = LauncherTextures{};
    const ConsoleDescriptor* c = m->console;
    const char* box = m->box_art_path && *m->box_art_path ? m->box_art_path : "assets/img/boxart.tga";
    t.box_art = texture_load(launcher_asset_path(box).c_str());
    const std::string pad = img(c && c->pad_image ? c->pad_image : "pad.tga");
    t.pad = tga_has_alpha(pad) ? texture_load(pad.c_str()) : texture_load_colorkey(pad.c_str(), 24);
    if (c && c->pad_image_analog && *c->pad_image_analog) t.pad_analog = texture_load(img(c->pad_image_analog).c_str());
    if (c && c->pad_image_digital && *c->pad_image_digital)
        t.pad_digital = texture_load(img(c->pad_image_digital).c_str());
    const char* brand = c ? c->brand_image : nullptr;
    if (!brand) brand = "brand_mark.tga";
    if (*brand) t.brand_mark = texture_load(img(brand).c_str());
    if (c && c->wordmark_image && *c->wordmark_image) t.wordmark = texture_load(img(c->wordmark_image).c_str());
    if (launcher_pak_slot_count(m) > 0) {
        static const char* const carts[5] = {"cart_empty.tga", "cart_red.tga", "cart_blue.tga", "cart_yellow.tga",
                                             "cart_green.tga"};
        for (int i = 0; i < 5; ++i) t.cart[i] = texture_load(img(carts[i]).c_str());
        t.tpak_empty = texture_load(img("tpak_empty.tga").c_str());
    }
    static const char* const verdicts[4] = {"verdict_ok.tga", "verdict_warn.tga", "verdict_bad.tga",
                                            "verdict_none.tga"};
    for (int i = 0; i < 4; ++i) t.verdict[i] = texture_load(img(verdicts[i]).c_str());
    t.memcard = texture_load(img("memcard.tga").c_str());
}

void delete_textures_impl() {
    LauncherTextures& t = launcher_textures();
    // Slots are passed whether or not they were loaded. A picture added to load_textures_impl
    // needs an entry here too, and the OpenGL context must still be current.
    LauncherTexture* order[] = {&t.box_art,    &t.pad,        &t.pad_analog, &t.pad_digital, &t.brand_mark,
                                &t.verdict[0], &t.verdict[1], &t.verdict[2], &t.verdict[3],  &t.memcard,
                                &t.wordmark,   &t.cart[0],    &t.cart[1],    &t.cart[2],     &t.cart[3],
                                &t.cart[4],    &t.tpak_empty};
    for (LauncherTexture* x : order) texture_delete(x);
}

// ImGui's SDL back end is up (a headless context has none).
bool imgui_has_sdl() { return ImGui::GetCurrentContext() && ImGui::GetIO().BackendPlatformUserData; }

bool capture_running(const LauncherModel* m) { return m->capture_active || m->hotkey_capture || m->camera_capture; }

void preparing_window(const LauncherTheme& theme, bool closing) {
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    draw_backdrop(vp->Pos, vp->Size);
    ImGui::SetNextWindowPos(vp->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(420, 0));
    ImGui::PushStyleColor(ImGuiCol_WindowBg, ui_vec(theme.background));
    ImGui::Begin("Preparing game##launch_commit", nullptr,
                 ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                     ImGuiWindowFlags_NoSavedSettings);
    ImGui::TextUnformatted(T("Preparing your game..."));
    ImGui::ProgressBar(-1.0f * float(ImGui::GetTime()), ImVec2(-1, 12), "");
    ImGui::PushTextWrapPos(0);
    ImGui::TextUnformatted(T(closing ? "Closing when preparation finishes."
                                     : "Checking and preparing your selected content. Please wait."));
    ImGui::PopTextWrapPos();
    ImGui::End();
    ImGui::PopStyleColor();
}

// Mouse coordinates in logical units when the window system reports pixels.
void scale_mouse(SDL_Event& e, float s) {
    switch (e.type) {
        case SDL_EVENT_MOUSE_MOTION:
            e.motion.x /= s;
            e.motion.y /= s;
            e.motion.xrel /= s;
            e.motion.yrel /= s;
            break;
        case SDL_EVENT_MOUSE_BUTTON_DOWN:
        case SDL_EVENT_MOUSE_BUTTON_UP:
            e.button.x /= s;
            e.button.y /= s;
            break;
        case SDL_EVENT_MOUSE_WHEEL:
            e.wheel.mouse_x /= s;
            e.wheel.mouse_y /= s;
            break;
        default: break;
    }
}

}  // namespace

void backend_load_textures(const LauncherModel* m) { load_textures_impl(m); }
void backend_delete_textures() { delete_textures_impl(); }

// The process-wide objects that outlive every run: each accessor constructs
// its object on first use and registers its destruction at exit then, so
// touching them here, in this order, fixes both orders (exit runs in the
// reverse). Later calls change nothing.
void init_launcher_statics() {
    (void)browser_state();
    (void)emoji_glyph_cache();
    (void)files_needed_state();
}

namespace {
// Lives beside backend_run so that any program with the run loop links it.
[[maybe_unused]] const bool s_launcher_statics = (init_launcher_statics(), true);
}  // namespace

// Replaces the sizes the SDL back end put in ImGui's io, so it must run after
// ImGui_ImplSDL3_NewFrame and before ImGui::NewFrame. With a ratio of 1 the back end's values
// stand. With a ratio of 2, a window at x 100 and a global mouse x of 1100 give (1100 - 100) / 2 =
// 500.
void backend_logical_override(const LauncherPlatform* p, bool minimized, float display_scale, const LogicalMouse& mouse) {
    if (!ImGui::GetCurrentContext() || p->pixel_ratio == 1.0f || p->logical_width <= 0 || p->logical_height <= 0) return;
    ImGuiIO& io = ImGui::GetIO();
    if (minimized) {
        io.DisplaySize = ImVec2(0, 0);
        return;
    }
    io.DisplaySize = ImVec2(float(p->logical_width), float(p->logical_height));
    io.DisplayFramebufferScale = ImVec2(display_scale, display_scale);
    if (mouse.feed && p->pixel_ratio > 0)
        io.AddMousePosEvent((mouse.global_x - float(mouse.window_x)) / p->pixel_ratio,
                            (mouse.global_y - float(mouse.window_y)) / p->pixel_ratio);
}

int backend_smoke_frames(const char* value) {
    if (!value) return 0;
    char* end = nullptr;
    const long n = std::strtol(value, &end, 10);  // leading digits, as SDL_atoi reads them
    if (end == value) return 0;
    return n > INT_MAX ? INT_MAX : (n < INT_MIN ? INT_MIN : int(n));
}

// During a job a quit only sets close_requested, because the worker has to finish; the poll turns
// it into a real quit once the job ends. Otherwise a quit is noted before the capture test, so
// closing the window works even while an input is being captured.
void backend_dispatch_event(LauncherPlatform* p, LauncherModel* m, LaunchPrepareState& s, SDL_Event& e) {
    if (p->pixel_ratio != 1.0f && p->pixel_ratio > 0) scale_mouse(e, p->pixel_ratio);
    const bool quit = e.type == SDL_EVENT_QUIT || e.type == SDL_EVENT_WINDOW_CLOSE_REQUESTED;
    if (s.job.active) {
        if (quit) s.close_requested = true;
        if (imgui_has_sdl()) ImGui_ImplSDL3_ProcessEvent(&e);
        return;
    }
    if (quit) p->quit_requested = true;
    if (capture_running(m)) {
        binding_capture_event(m, &e);  // the capture consumes it; ImGui never sees it
        return;
    }
    // Only button presses count, so a drifting stick does not switch pad navigation on. Presses
    // taken by a capture have returned above and do not count either.
    if (e.type == SDL_EVENT_GAMEPAD_BUTTON_DOWN || e.type == SDL_EVENT_JOYSTICK_BUTTON_DOWN) g_nav_input_seen = true;
    if (imgui_has_sdl()) ImGui_ImplSDL3_ProcessEvent(&e);
}

bool backend_nav_input_seen() { return g_nav_input_seen; }
void backend_reset_nav_input() { g_nav_input_seen = false; }

int backend_gamepads_refresh(bool read_gyro) {
    g_pad_count = gamepads_open_all(g_pads, LAUNCHER_GAMEPAD_SLOTS, read_gyro);
    launcher_open_gamepads_set(g_pads, g_pad_count);
    return g_pad_count;
}

namespace {

constexpr int LAYOUT_FRAMES = 4;

// The logical display size where the window system counts pixels.
void logical_size(LauncherPlatform* p, float scale) {
    if (p->pixel_ratio != 1.0f && p->logical_width > 0 && p->logical_height > 0) {
        const bool minimized = SDL_GetWindowFlags(p->window) & SDL_WINDOW_MINIMIZED;
        const char* driver = SDL_GetCurrentVideoDriver();
        // Global mouse coordinates are read only under drivers whose names begin as listed;
        // Wayland, for one, gives a client no global position. The window must also hold the
        // keyboard focus.
        const bool global_mouse = driver && (!std::strncmp(driver, "windows", 7) || !std::strncmp(driver, "cocoa", 5) ||
                                             !std::strncmp(driver, "x11", 3) || !std::strncmp(driver, "DIVE", 4) ||
                                             !std::strncmp(driver, "VMAN", 4));
        LogicalMouse mouse;
        if (!minimized && global_mouse && SDL_GetKeyboardFocus() == p->window) {
            int wx = 0, wy = 0;
            SDL_GetWindowPosition(p->window, &wx, &wy);
            SDL_GetGlobalMouseState(&mouse.global_x, &mouse.global_y);
            mouse.window_x = wx;
            mouse.window_y = wy;
            mouse.feed = true;
        }
        backend_logical_override(p, minimized, scale, mouse);
    }
}

}  // namespace

// The answer is 1 for play and also for a quit while in game, which resumes it. A quit outside a
// game answers 2, as does a null platform or model.
int backend_run(LauncherPlatform* p, LauncherModel* m, const LauncherTheme& theme) {
    if (!p || !m) return 2;
    // Lives on this stack frame while the worker holds a pointer to the job inside it, so the
    // function must not return before the worker is joined.
    LaunchPrepareState state;
    launch_prepare_publish(&state);
    boot_timing_mark("vui:backend_run:begin");
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    io.IniFilename = nullptr;
    g_nav_input_seen = false;
    static int nav_always = -1;
    if (launcher_env_nav_always(&nav_always))
        io.ConfigNavCursorVisibleAlways = true;
    launcher_ui_set_theme(&theme);
    const bool gl = gl_loader_ready() || gl_loader_load();
    ImGui_ImplSDL3_InitForOpenGL(p->window, p->gl);
    ImGui_ImplOpenGL3_Init("#version 330");
    boot_timing_mark("vui:imgui_gl_ready");
    backend_load_textures(m);
    if (!flag_atlas_load(launcher_asset_path("assets/img/flags.png").c_str()))
        std::fprintf(stderr, "[vui] no flag sheet at assets/img/flags.png; flags fall back to the emoji provider\n");
    boot_timing_mark("vui:textures_loaded");
    const std::string fonts[4] = {launcher_asset_path("assets/fonts/LatoLatin-Regular.ttf"),
                                  launcher_asset_path("assets/fonts/NotoSansJP-Subset.ttf"),
                                  launcher_asset_path("assets/fonts/NotoSansSymbols2-Regular.ttf"),
                                  launcher_asset_path("assets/fonts/Symbola.ttf")};
    load_debug_script();
    moderation_load(launcher_asset_path("").c_str());
    const int smoke = backend_smoke_frames(launcher_env_smoke_frames());
    int frames = 0;
    // No real scale is 0, so the first pass builds the fonts; laid_out_page starts at -1 in the
    // same way to force the first hidden layout.
    float built_scale = 0;
    bool first_swap = true;
    int laid_out_page = -1;

    while (true) {
        LauncherModCommitJob& job = state.job;
        // The poll also answers false for a job still running, so done is tested here first. The
        // launch_state check below then runs only in the pass where a job ended, and a launch
        // leaves without drawing another frame.
        if (job.active && job.done.load(std::memory_order_acquire)) {
            if (commit_job_poll(m, state, p->quit_requested)) {
                p->quit_requested = true;
                break;
            }
            if (p->quit_requested || m->launch_state) break;
        }
        // The count is tested before the pass does its work, so a value of 3 lets three frames
        // through and leaves on the fourth. With a job active it asks for a close and keeps
        // looping until the worker ends.
        if (smoke > 0 && ++frames > smoke) {
            if (job.active) {
                state.close_requested = true;
            } else {
                p->quit_requested = true;
                break;
            }
        }
        SDL_Event e;
        // Waits at most 16 ms, so an idle launcher neither spins nor stops drawing, then drains
        // the queue so that a burst of input is handled in one pass.
        if (SDL_WaitEventTimeout(&e, 16)) {
            backend_dispatch_event(p, m, state, e);
            while (SDL_PollEvent(&e)) backend_dispatch_event(p, m, state, e);
        }
        platform_update_scale(p);
        const float scale = p->ui_scale > 0 ? p->ui_scale : 1.0f;
        if (scale != built_scale || emoji_glyph_cache().new_glyphs) {
            const bool first = built_scale == 0;
            launcher_fonts_build(theme, fonts[0].c_str(), fonts[1].c_str(), fonts[2].c_str(), fonts[3].c_str(), scale);
            built_scale = scale;
            if (first) boot_timing_mark("vui:fonts_built");
        }
        if (!job.active) {
            backend_gamepads_refresh(m->gamepad_open_option != 0);
            binds_pads_refresh(m, g_pads, g_pad_count);
            binding_capture_dpad_poll(m);
        }
        ImGui_ImplOpenGL3_NewFrame();
        // Pad navigation waits for a first button press and is off during captures and binding
        // walks, so a button being bound does not also move the focus. The flag is set before
        // ImGui::NewFrame, which reads it.
        const bool pad_nav = !job.active && !capture_running(m) && binding_walk_idle(m) && g_nav_input_seen;
        if (pad_nav)
            io.ConfigFlags |= ImGuiConfigFlags_NavEnableGamepad;
        else
            io.ConfigFlags &= ~ImGuiConfigFlags_NavEnableGamepad;
        ImGui_ImplSDL3_NewFrame();
        logical_size(p, scale);
        if (!job.active && m->page != laid_out_page) {
            laid_out_page = m->page;
            // Panels that size themselves to their contents learn their size a
            // frame late, nested ones a level a frame: lay a new page out a
            // few times unseen so the first frame shown of it is already right.
            for (int i = 0; i < LAYOUT_FRAMES; ++i) {
                ImGui::NewFrame();
                draw_launcher_frame(m, theme, p->logical_width);
                ImGui::EndFrame();
                ImGui_ImplOpenGL3_NewFrame();
                ImGui_ImplSDL3_NewFrame();
                logical_size(p, scale);
            }
        }
        ImGui::NewFrame();
        // job.active is read again because drawing, the hidden frames included, can arm a job
        // through PLAY.
        if (job.active)
            preparing_window(theme, state.close_requested);
        else
            draw_launcher_frame(m, theme, p->logical_width);
        ImGui::Render();
        // Runs after the widgets have been handled, so the active-item and popup tests speak of
        // this frame. The empty name with both flags asks for any popup at any level.
        if (!job.active && m->launch_state == 0 && !p->quit_requested && m->media_verified && !m->job_running &&
            m->page != LAUNCHER_PAGE_LOBBY_BROWSER && m->page != LAUNCHER_PAGE_LOBBY &&
            m->page != LAUNCHER_PAGE_NETPLAY_MODE && m->page != LAUNCHER_PAGE_SIGN_IN && !ImGui::IsAnyItemActive() &&
            !ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel))
            launch_background_prepare(m, state);
        // PLAY only arms the job while drawing; its worker begins here, once the frame is
        // complete. A quit noted in the same pass becomes a close request, so the waiting window
        // shows its closing text.
        if (job.start_requested) {
            if (p->quit_requested) state.close_requested = true;
            job.start();
        }
        if (gl) {
            g_gl.Viewport(0, 0, p->pixel_width, p->pixel_height);
            const LauncherColor& c = theme.background;
            g_gl.ClearColor(c.r, c.g, c.b, c.a);
            g_gl.Clear(GL_COLOR_BUFFER_BIT);
        }
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        if (job.active) {
            if (debug_script_tick_early(p)) state.close_requested = true;
        } else {
            debug_script_tick(p, m);
        }
        platform_swap(p);
        if (first_swap) {
            boot_timing_mark("vui:first_swap");
            first_swap = false;
        }
        // Tested after the swap, so the frame in which PLAY or quit was chosen is still shown.
        // With a job active the loop goes on, and the poll at the top decides.
        if (!job.active && (m->launch_state != 0 || p->quit_requested)) break;
    }

    boot_timing_mark("vui:action_requested");
    gamepads_close_all();
    boot_timing_mark("vui:input_closed");
    // Textures go while the OpenGL context is still in use, then the back ends, and last the ImGui
    // context that holds their data.
    backend_delete_textures();
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL3_Shutdown();
    ImGui::DestroyContext();
    launcher_ui_set_theme(nullptr);
    boot_timing_mark("vui:backend_closed");
    // A launch_state already set beats a quit made in the same pass. In game a quit means resume:
    // the mod plan is committed on this thread, and even a failed commit resumes with 1, leaving
    // only its error text.
    if (p->quit_requested && m->launch_state == 0) {
        if (m->in_game) {
            const LauncherModProvider* mp = m->mod_provider;
            if (mp && mp->commit) {
                int ok = 0;
                try {
                    ok = mp->commit(mp->user, launcher_launch_path(m));
                } catch (...) {
                    ok = 0;
                }
                if (!ok) {
                    const char* err = mp->last_error ? mp->last_error(mp->user) : nullptr;
                    launcher_copy_text(m->mod_status, sizeof m->mod_status,
                                       err && *err ? err : "The mod operation failed.");
                    // The window is gone: say it where it can still be read.
                    std::fprintf(stderr, "[vui] resume commit failed: %s\n", m->mod_status);
                }
            }
            m->launch_state = 1;
        } else {
            m->launch_state = 2;
        }
    }
    if (m->launch_state == 1 || m->launch_state == 3) binds_psx_profiles_remember(m, g_pads, g_pad_count);
    // Unpublished before state is destroyed, or launch_prepare_state would hand out a dangling
    // pointer.
    launch_prepare_publish(nullptr);
    // The breaks above leave with the job inactive and any worker joined. This covers an exit that
    // did not, since destroying a joinable std::thread ends the process.
    if (state.job.thread.joinable()) state.job.thread.join();
    return m->launch_state;
}
