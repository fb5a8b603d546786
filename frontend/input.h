// Live controller input: the keyboard word kept from key events, the one open
// SDL gamepad read through the bindings, turbo, and the wait for release
// after the settings menu closes.
#pragma once

#include <SDL3/SDL_gamepad.h>
#include <SDL3/SDL_keycode.h>
#include <cstdint>

constexpr int16_t INPUT_AXIS_THRESHOLD = 16000;  // stick or trigger beyond this presses

// Opens the first gamepad SDL lists when none is open; posts "Gamepad: %.50s".
void gamepad_open();
void gamepad_close();
SDL_Gamepad* input_gamepad();
// A gamepad went away: closes it when it is the open one, posts "Gamepad
// disconnected" and opens the next one at once. True when it was the open one.
bool input_gamepad_removed(SDL_JoystickID id);

// Controller word (controller order) from the open gamepad; 0 without one and
// while waiting for release.
uint16_t input_poll_pad();
// 1 while turbo is held on the keyboard or the gamepad.
int turbo_held();

// Keyboard side: a key press sets, a release clears, the bits of every
// binding row 0..11 bound to `key`; row 12 drives the turbo key flag.
void input_key(SDL_Keycode key, bool down);
uint16_t input_keyboard_word();
// Focus loss and menu opening: nothing stays held.
void input_clear_keyboard();
// Menu closing: the gamepad contributes nothing until every bound input and
// Guide are released.
void input_wait_release();
