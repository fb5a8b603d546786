// The binding capture: while a page has started one, the run loop hands
// every SDL event here instead of to ImGui, until one input is recorded,
// Escape cancels or Backspace clears the binding. Codes go to the
// console's binding stores, or for settings-held shortcuts into the
// settings block through the capture store operations.
#include <SDL3/SDL_events.h>
#include <SDL3/SDL_gamepad.h>
#include <SDL3/SDL_keycode.h>

#include <bit>
#include <cstring>

#include "launcher/bindings/binds.h"
#include "launcher/launcher_input_ops.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_platform.h"
#include "launcher/ui/controller_page_internal.h"
#include "launcher/ui/dash_settings.h"
#include "launcher/ui/launcher_pages.h"
#include "launcher/ui/page_shared.h"

namespace {

constexpr int AXIS_PRESSED = 20000;
constexpr int DPAD_FIRST = SDL_GAMEPAD_BUTTON_DPAD_UP;  // 11: up, down, left, right follow

AutoMapState s_auto_map;

bool multi_slot(const LauncherModel* m) { return m->console && console_keyboard_slots(m->console) > 1; }

// The capture's code goes into the settings block: a host shortcut, or
// any binding of a port that keeps its bindings there (its tables show
// the settings block, so a file store would change nothing they show).
bool settings_target(const LauncherModel* m) { return m->shortcut_capture || m->bindings_in_settings; }

void finish(LauncherModel* m) {
    if (m->map_all)
        launcher_capture_walk_next(m);
    else
        launcher_capture_cancel(m);
}

// A key scancode the stores can keep: 1..511 (512 and up are mouse codes).
bool storable_scancode(int sc) { return sc > 0 && sc < 512; }

bool modifier_scancode(int sc) { return sc >= SDL_SCANCODE_LCTRL && sc <= SDL_SCANCODE_RGUI; }

void clear_binding(LauncherModel* m, int player) {
    if (settings_target(m)) {
        if (m->capture_pad)
            launcher_capture_store_pad(m, 0);
        else
            launcher_capture_store_key(m, 0);
    } else if (m->capture_pad) {
        binds_set_pad(m, player, m->capture_input, 0, 0, 0);
    } else if (multi_slot(m)) {
        if (controller_console_is(m, "n64"))
            binds_n64_set(m, player, m->capture_input, m->capture_alternate, 0, -1);
        else
            binds_set_key_slot(m, player, m->capture_input, m->capture_alternate, 0);
    } else {
        binds_set_key(m, player, m->capture_input, 0);
    }
    finish(m);
}

void key_down(LauncherModel* m, const SDL_KeyboardEvent& k) {
    const int player = controller_player(m) + 1;
    const int sc = static_cast<int>(k.scancode);
    if (k.key == SDLK_ESCAPE) {
        // Auto Map would start its next capture on the following frame:
        // the Escape that ends this one must end the walk too, as ImGui
        // never sees a key the capture takes.
        s_auto_map = AutoMapState{};
        launcher_capture_cancel(m);
        launcher_hotkey_capture_cancel(m);
        launcher_camera_capture_cancel(m);
        return;
    }
    // One kind of capture answers, the camera first, then a binding, then
    // a chord, for Backspace as for any other key.
    if (k.key == SDLK_BACKSPACE && !k.repeat) {
        if (m->camera_capture) {
            binds_nes_camera_set(m, m->camera_action, 0);
            launcher_camera_capture_cancel(m);
        } else if (m->capture_active) {
            clear_binding(m, player);
        } else if (m->hotkey_capture) {
            binds_snes_hotkey_set(m, m->hotkey_action, 0, 0);
            launcher_hotkey_capture_cancel(m);
        }
        return;
    }
    if (m->camera_capture) {
        if (!storable_scancode(sc)) return;
        binds_nes_camera_set(m, m->camera_action, sc);
        launcher_camera_capture_cancel(m);
        return;
    }
    if (m->capture_active) {
        if (m->capture_pad) return;
        if (m->map_all && k.repeat) return;
        if (!storable_scancode(sc)) return;
        if (settings_target(m)) {
            launcher_capture_store_key(m, sc);
        } else if (multi_slot(m)) {
            if (controller_console_is(m, "n64"))
                binds_n64_set(m, player, m->capture_input, m->capture_alternate, 1, sc);
            else
                binds_set_key_slot(m, player, m->capture_input, m->capture_alternate, sc);
        } else {
            binds_set_key(m, player, m->capture_input, sc);
        }
        finish(m);
        return;
    }
    if (m->hotkey_capture) {
        if (modifier_scancode(sc) || k.key == 0) return;
        binds_snes_hotkey_set(m, m->hotkey_action, k.key, k.mod);
        launcher_hotkey_capture_cancel(m);
    }
}

void mouse_down(LauncherModel* m, const SDL_MouseButtonEvent& b) {
    // Only a player's key capture takes mouse buttons; the camera, chord
    // and shortcut captures store key names, which a mouse button has not.
    if (m->camera_capture || !m->capture_active || m->capture_pad || settings_target(m)) return;
    if (!multi_slot(m) || !m->capture_mouse) return;
    if (b.button < 1 || b.button > 5) return;
    binds_set_key_slot(m, controller_player(m) + 1, m->capture_input, m->capture_alternate, 512 + b.button);
    finish(m);
}

void shortcut_pad(LauncherModel* m, const SDL_Event& e) {
    if (e.type == SDL_EVENT_GAMEPAD_BUTTON_DOWN) {
        const int button = e.gbutton.button;
        if (button < 0 || button >= SDL_GAMEPAD_BUTTON_COUNT) return;
        uint32_t mask = gamepad_button_mask(e.gbutton.which);
        if (button < 32) mask |= 1u << button;
        if (std::popcount(mask) >= 2) {
            launcher_capture_store_pad(m, 1000 + static_cast<BindingCode>(mask));
            launcher_capture_cancel(m);
            return;
        }
        // Select only counts inside a shortcut's chord; a console input
        // bound in the settings block takes it like any button.
        if (m->shortcut_capture) {
            if (std::strcmp(pad_button_token(static_cast<SDL_GamepadButton>(button)), "select") == 0) return;
            launcher_capture_store_pad(m, launcher_binding_code(m, m->capture_input, button));
        } else {
            launcher_capture_store_pad(m, button + 1);
        }
        launcher_capture_cancel(m);
    } else if (e.type == SDL_EVENT_GAMEPAD_AXIS_MOTION) {
        const int axis = e.gaxis.axis;
        const int v = e.gaxis.value;
        if (axis < 0 || axis >= SDL_GAMEPAD_AXIS_COUNT) return;
        if (v > -AXIS_PRESSED && v < AXIS_PRESSED) return;
        launcher_capture_store_pad(m, 100 + axis * 2 + (v > 0 ? 1 : 0));
        launcher_capture_cancel(m);
    }
}

void player_pad(LauncherModel* m, const SDL_Event& e) {
    const bool button_down = e.type == SDL_EVENT_GAMEPAD_BUTTON_DOWN;
    const bool button_up = e.type == SDL_EVENT_GAMEPAD_BUTTON_UP;
    const bool axis = e.type == SDL_EVENT_GAMEPAD_AXIS_MOTION;
    if (!button_down && !button_up && !axis) return;
    const uint32_t which = axis ? e.gaxis.which : e.gbutton.which;
    const int p = controller_player(m);
    const uint32_t pad = controller_player_pad(m, p);
    const bool psx = controller_console_is(m, "psx");
    if (pad != 0 && which != pad) return;
    if (pad == 0 && (psx || controller_console_is(m, "n64"))) return;
    if (m->capture_wait_release) {
        if (gamepad_idle(which)) m->capture_wait_release = 0;
        return;
    }
    const int input = m->capture_input;
    if (button_down) {
        const int button = e.gbutton.button;
        if (button < 0 || button >= SDL_GAMEPAD_BUTTON_COUNT) return;
        if (psx) {
            const bool dpad = button >= DPAD_FIRST && button <= DPAD_FIRST + 3;
            if (input >= 0 && input <= 3 ? button != DPAD_FIRST + input : dpad) return;
        }
        binds_set_pad(m, p + 1, input, 1, button, 0);
        finish(m);
    } else if (axis) {
        const int a = e.gaxis.axis;
        const int v = e.gaxis.value;
        if (a < 0 || a >= SDL_GAMEPAD_AXIS_COUNT) return;
        if (v > -AXIS_PRESSED && v < AXIS_PRESSED) return;
        const bool stick = a <= SDL_GAMEPAD_AXIS_RIGHTY;
        if (psx && stick && (input < 16 || input > 23)) return;
        binds_set_pad(m, p + 1, input, 2, a, v < 0 ? -1 : 1);
        finish(m);
    }
}

}  // namespace

AutoMapState& controller_auto_map() { return s_auto_map; }

bool controller_console_is(const LauncherModel* m, const char* id) {
    return m && m->console && m->console->id && std::strcmp(m->console->id, id) == 0;
}

int controller_player(const LauncherModel* m) {
    const int p = m ? m->configured_player : 0;
    return p < 0 ? 0 : p > 7 ? 7 : p;
}

uint32_t controller_player_pad(const LauncherModel* m, int player) {
    if (!m || player < 0 || player > 7) return 0;
    if (m->pad_instance[player] != 0) return static_cast<uint32_t>(m->pad_instance[player]);
    const char* guid = m->settings.pad_guid[player];
    if (m->settings.input_source[player] != 2 || !guid[0]) return 0;
    int count = 0;
    const GamepadInfo* pads = launcher_open_gamepads(&count);
    for (int i = 0; i < count && i < LAUNCHER_GAMEPAD_SLOTS; ++i)
        if (std::strcmp(pads[i].guid, guid) == 0) return pads[i].instance;
    return 0;
}

int controller_open_pad_index(const LauncherModel* m, int player) {
    if (!m || player < 0 || player > 7 || m->settings.input_source[player] != 2) return -1;
    int count = 0;
    const GamepadInfo* pads = launcher_open_gamepads(&count);
    const char* guid = m->settings.pad_guid[player];
    for (int i = 0; i < count && i < LAUNCHER_GAMEPAD_SLOTS; ++i) {
        if (m->pad_instance[player] != 0 && pads[i].instance == static_cast<uint32_t>(m->pad_instance[player]))
            return i;
        if (pads[i].guid[0] && std::strcmp(pads[i].guid, guid) == 0) return i;
    }
    return -1;
}

void binding_capture_event(LauncherModel* m, const SDL_Event* event) {
    if (!m || !event) return;
    const SDL_Event& e = *event;
    if (e.type == SDL_EVENT_KEY_DOWN) {
        key_down(m, e.key);
        return;
    }
    if (m->camera_capture || !m->capture_active) return;  // the camera and chord captures take keys only
    if (e.type == SDL_EVENT_MOUSE_BUTTON_DOWN) {
        mouse_down(m, e.button);
        return;
    }
    if (!m->capture_pad) return;
    if (settings_target(m))
        shortcut_pad(m, e);
    else
        player_pad(m, e);
}

void binding_capture_dpad_poll(LauncherModel* m) {
    if (!m || !m->capture_active || !m->capture_pad || m->camera_capture) return;
    const int p = controller_player(m);
    const uint32_t pad = m->pad_instance[p] != 0 ? static_cast<uint32_t>(m->pad_instance[p]) : 0;
    if (pad == 0) return;
    if (m->capture_wait_release) {
        if (gamepad_idle(pad)) m->capture_wait_release = 0;
        return;
    }
    if (settings_target(m) || !controller_console_is(m, "psx")) return;
    const int input = m->capture_input;
    if (input < 0 || input > 3) return;
    if (gamepad_button_mask(pad) & (1u << (DPAD_FIRST + input))) {
        binds_set_pad(m, p + 1, input, 1, DPAD_FIRST + input, 0);
        finish(m);
    }
}

bool binding_walk_idle(const LauncherModel*) { return s_auto_map.step < 0; }
