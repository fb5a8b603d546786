/*
 * Tracks which controls are held, in one static record that starts out zeroed. Key events change
 * the keyboard word as they arrive, while the gamepad is read afresh on each input_poll_pad or
 * turbo_held call; the two words are handed out separately. The release wait silences the gamepad
 * but not the keyboard. It ends inside input_poll_pad alone, so gamepad turbo stays off until a
 * poll has found everything released.
 */
#include "frontend/input.h"

#include <SDL3/SDL.h>
#include <cstdio>

#include "frontend/frame_loop.h"
#include "frontend/settings.h"

namespace {
struct InputState {
    SDL_Gamepad* gamepad;
    uint16_t keyboard_word;  // bit i: key binding i held
    uint8_t turbo_key;       // keyboard turbo key held
    uint8_t release_wait;
};
InputState s_in;

// A binding outside SDL's button range, such as -1, reads as not held. Callers check first that a
// gamepad is open.
bool pad_button(int binding) {
    if (binding < 0 || binding >= SDL_GAMEPAD_BUTTON_COUNT) return false;
    return SDL_GetGamepadButton(s_in.gamepad, static_cast<SDL_GamepadButton>(binding));
}
}  // namespace

void gamepad_open() {
    if (s_in.gamepad) return;
    int count = 0;
    SDL_JoystickID* ids = SDL_GetGamepads(&count);
    if (ids && count > 0) s_in.gamepad = SDL_OpenGamepad(ids[0]);
    SDL_free(ids);
    if (s_in.gamepad) {
        char text[64];
        const char* name = SDL_GetGamepadName(s_in.gamepad);
        snprintf(text, sizeof text, "Gamepad: %.50s", name ? name : "");
        notice_post(text);
    }
}

void gamepad_close() {
    if (s_in.gamepad) SDL_CloseGamepad(s_in.gamepad);
    s_in.gamepad = nullptr;
}

SDL_Gamepad* input_gamepad() { return s_in.gamepad; }

bool input_gamepad_removed(SDL_JoystickID id) {
    if (!s_in.gamepad || SDL_GetGamepadID(s_in.gamepad) != id) return false;
    // Closing comes first because gamepad_open returns early while the old pointer is still set.
    gamepad_close();
    notice_post("Gamepad disconnected");
    gamepad_open();
    return true;
}

uint16_t input_poll_pad() {
    if (!s_in.gamepad) return 0;
    uint16_t word = 0;
    for (int row = 0; row < 12; ++row)
        if (pad_button(settings_current()->pads[row])) word |= static_cast<uint16_t>(1u << row);
    // Stick and triggers add to the bound buttons. SDL's Y axis grows downwards, so a negative
    // value is Up; exactly 16000 does not press yet.
    const int lx = SDL_GetGamepadAxis(s_in.gamepad, SDL_GAMEPAD_AXIS_LEFTX);
    const int ly = SDL_GetGamepadAxis(s_in.gamepad, SDL_GAMEPAD_AXIS_LEFTY);
    if (lx < -INPUT_AXIS_THRESHOLD) word |= 1u << 6;  // Left
    if (lx > INPUT_AXIS_THRESHOLD) word |= 1u << 7;   // Right
    if (ly < -INPUT_AXIS_THRESHOLD) word |= 1u << 4;  // Up
    if (ly > INPUT_AXIS_THRESHOLD) word |= 1u << 5;   // Down
    if (SDL_GetGamepadAxis(s_in.gamepad, SDL_GAMEPAD_AXIS_LEFT_TRIGGER) > INPUT_AXIS_THRESHOLD) word |= 1u << 10;
    if (SDL_GetGamepadAxis(s_in.gamepad, SDL_GAMEPAD_AXIS_RIGHT_TRIGGER) > INPUT_AXIS_THRESHOLD) word |= 1u << 11;
    // Tested after the word is complete, since sticks and triggers must be released too. The poll
    // that ends the wait still returns 0.
    if (s_in.release_wait) {
        // The button that closed the menu must not reach the game.
        if (word == 0 && !SDL_GetGamepadButton(s_in.gamepad, SDL_GAMEPAD_BUTTON_GUIDE)) s_in.release_wait = 0;
        return 0;
    }
    return word;
}

int turbo_held() {
    if (s_in.turbo_key) return 1;
    if (!s_in.gamepad || s_in.release_wait) return 0;
    return pad_button(settings_current()->pads[SETTINGS_TURBO_ROW]) ? 1 : 0;
}

void input_key(SDL_Keycode key, bool down) {
    for (int row = 0; row < 12; ++row) {
        if (settings_current()->keys[row] != key) continue;
        if (down) s_in.keyboard_word |= static_cast<uint16_t>(1u << row);
        else s_in.keyboard_word &= static_cast<uint16_t>(~(1u << row));
    }
    if (settings_current()->keys[SETTINGS_TURBO_ROW] == key) s_in.turbo_key = down ? 1 : 0;
}

uint16_t input_keyboard_word() { return s_in.keyboard_word; }

void input_clear_keyboard() {
    s_in.keyboard_word = 0;
    s_in.turbo_key = 0;
}

void input_wait_release() { s_in.release_wait = 1; }
