// The key and gamepad names written into every binding file. SDL's name
// tables answer without SDL_Init; everything in the stores goes through
// these few calls.
#pragma once

#include <cstdint>

// Scancode name, "" when SDL has none.
const char* binds_sdl_scancode_name(int32_t scancode);
// Scancode for a name, 0 when SDL knows none.
int32_t binds_sdl_scancode_from_name(const char* name);
// Key name of an SDL keycode, "" when SDL has none.
const char* binds_sdl_key_name(uint32_t keycode);
// SDL gamepad names of a button and an axis ("" when none).
const char* binds_sdl_pad_button_name(int32_t button);
const char* binds_sdl_pad_axis_name(int32_t axis);
