// The variant picker overlay: on the game's own title screen (while the
// active variant's selector byte in work RAM holds its value) the player
// steps through the variants of the active variant's group and a save
// profile with the pad; a band across the top of the frame shows the
// choice. Process-wide, called once per frame on the game's thread.
#pragma once

#include <cstdint>

struct Variant;

// Pad word bits: 0 B, 1 Y, 2 Select, 3 Start, 4 Up, 5 Down, 6 Left, 7 Right,
// 8 A, 9 X, 10 L, 11 R; bits above 11 pass through untouched.
constexpr uint32_t PICKER_PAD_LEFT = 0x040;
constexpr uint32_t PICKER_PAD_RIGHT = 0x080;
constexpr uint32_t PICKER_PAD_UP = 0x010;
constexpr uint32_t PICKER_PAD_DOWN = 0x020;
constexpr uint32_t PICKER_PAD_PLAY = 0x108;       // Start or A
constexpr uint32_t PICKER_PAD_BACK = 0x203;       // B, Y or X
constexpr uint32_t PICKER_PAD_WITHHELD = 0x3FB;   // all but Select, L and R

// Rebuilds the list: the active variant's group by ascending order.
void variant_picker_collect();
// Resets the picker on the active variant; the list's count.
int variant_picker_open();
// Filters the pad word the game is about to read (work RAM may be null).
uint32_t variant_picker_update(uint32_t pad, const uint8_t* wram);
// Draws the band into the game's finished ARGB frame.
void variant_picker_draw(uint32_t* frame, int32_t pitch_bytes, int32_t width, int32_t height);
// 1 once per choice, with the chosen variant and profile.
int variant_picker_take_launch(Variant** variant, int* profile);
uint32_t variant_picker_visible();
int variant_picker_index();
int variant_picker_profile();
