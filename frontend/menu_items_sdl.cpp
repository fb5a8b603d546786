// The settings menu's life in zep_sdl: the descriptor, creation and freeing,
// its software view in the overlay frame, and the SDL, window and presenter
// calls behind the rows.
#include <SDL3/SDL.h>
#include <cstdio>

#include "frontend/frame_loop.h"
#include "frontend/menu_items.h"
#include "frontend/port_hooks.h"
#include "frontend/window.h"
#include "frontend/window_compose.h"

namespace {
SDL_AudioStream* ops_audio_open(int rate) {
    // Brings the audio subsystem up on demand, so the stream can open even when nothing has
    // initialised audio yet. A failed init returns null and leaves SDL's error for the caller.
    if (!SDL_WasInit(SDL_INIT_AUDIO) && !SDL_InitSubSystem(SDL_INIT_AUDIO)) return nullptr;
    return audio_stream_open(rate);
}
void ops_audio_close(SDL_AudioStream* s) { SDL_DestroyAudioStream(s); }
bool ops_open_url(const char* url) { return SDL_OpenURL(url); }

void draw_menu(uint32_t* pixels, int w, int h, int pitch_bytes) {
    settings_menu_draw(menu_port()->menu, pixels, w, h, pitch_bytes);
}
}  // namespace

const MenuItemOps k_menu_sdl_ops = {
    .set_fullscreen = window_set_fullscreen,
    .reset_size = window_reset_size,
    .set_vsync = window_set_vsync,
    .presenter_configure = presenter_configure,
    .presenter_apply = window_apply_presenter,
    .hd_mode7_bind = hd_mode7_bind,
    .audio_open = ops_audio_open,
    .audio_close = ops_audio_close,
    .open_url = ops_open_url,
};
// A copy, so a replacement table need not outlive menu_items_set_ops, and pointers already handed
// out by menu_items_ops see the new entries.
static MenuItemOps s_menu_ops = k_menu_sdl_ops;
const MenuItemOps* menu_items_ops() { return &s_menu_ops; }
void menu_items_set_ops(const MenuItemOps* ops) { s_menu_ops = *ops; }

SDL_AudioStream* audio_stream_open(int rate) {
    const SDL_AudioSpec spec = {SDL_AUDIO_S16LE, 2, rate};
    SDL_AudioStream* s = SDL_OpenAudioDeviceStream(SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK, &spec, nullptr, nullptr);
    // SDL opens this kind of stream paused, so without the resume it would stay silent. Destroying
    // the stream also closes the device opened with it.
    if (s && !SDL_ResumeAudioStreamDevice(s)) {
        SDL_DestroyAudioStream(s);  // the error of the resume stays set
        s = nullptr;
    }
    return s;
}

void menu_items_describe(SettingsMenuDesc* d) {
    *d = SettingsMenuDesc{};
    d->title = "The Amber Crown";
    d->root = "Settings";
    d->items = menu_port()->items;
    d->item_count = MENU_ITEM_COUNT;
    d->user = nullptr;
    d->get_value = port_get_value;
    d->set_value = port_set_value;
    d->run_action = port_run_action;
    d->item_enabled = port_item_enabled;
    d->on_changed = port_settings_changed;
    d->on_open_changed = port_menu_open_changed;
    d->platform = "snes";
    d->accept_label = "Enter/A";
    d->back_label = "Esc/B";
    d->flags = 0;
}

int menu_create() {
    // Calling this again replaces the old menu instead of leaking it, and a failed creation leaves
    // neither a menu nor a draw hook behind.
    menu_free();
    SettingsMenuDesc d;
    menu_items_describe(&d);
    menu_port()->menu = settings_menu_create(&d);
    if (!menu_port()->menu) return 0;
    const FrontendSettings* s = settings_current();
    // The settings hold percentages and the style takes fractions: a menu_dim of 60 is passed as
    // 0.6.
    settings_menu_set_style(menu_port()->menu, s->menu_dim / 100.0f, s->menu_opacity / 100.0f);
    // Hooked in only once the menu exists, because draw_menu passes the port's pointer on without
    // checking it.
    compose_state()->draw_menu = draw_menu;
    return 1;
}

void menu_free() {
    if (!menu_port()->menu) return;
    // The hook goes before the memory, so composition cannot draw a freed menu. The port's pointer
    // is cleared last, so menu_current() still answers during the close callback.
    compose_state()->draw_menu = nullptr;
    SettingsMenu* m = menu_port()->menu;
    settings_menu_free(m);  // tells a still open menu's close first
    menu_port()->menu = nullptr;
}

SettingsMenu* menu_current() { return menu_port()->menu; }
