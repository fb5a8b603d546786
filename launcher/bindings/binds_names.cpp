/*
 * Wraps SDL's name lookups so that callers can pass on raw stored numbers: out-of-range codes and
 * null results become "", and a missing name becomes scancode 0.
 */
#include "launcher/bindings/binds_names.h"

#include <SDL3/SDL.h>

namespace {
const char* or_empty(const char* s) { return s ? s : ""; }
}  // namespace

const char* binds_sdl_scancode_name(int32_t scancode) {
    // Checked before the cast. SDL_SCANCODE_COUNT is 512, so the mouse codes 513 to 517 give ""
    // here.
    if (scancode <= 0 || scancode >= SDL_SCANCODE_COUNT) return "";
    return or_empty(SDL_GetScancodeName(static_cast<SDL_Scancode>(scancode)));
}

int32_t binds_sdl_scancode_from_name(const char* name) {
    if (!name || !*name) return 0;
    return int32_t(SDL_GetScancodeFromName(name));
}

const char* binds_sdl_key_name(uint32_t keycode) {
    if (keycode == 0) return "";
    return or_empty(SDL_GetKeyName(static_cast<SDL_Keycode>(keycode)));
}

const char* binds_sdl_pad_button_name(int32_t button) {
    if (button < 0 || button >= SDL_GAMEPAD_BUTTON_COUNT) return "";
    return or_empty(SDL_GetGamepadStringForButton(static_cast<SDL_GamepadButton>(button)));
}

const char* binds_sdl_pad_axis_name(int32_t axis) {
    if (axis < 0 || axis >= SDL_GAMEPAD_AXIS_COUNT) return "";
    return or_empty(SDL_GetGamepadStringForAxis(static_cast<SDL_GamepadAxis>(axis)));
}
