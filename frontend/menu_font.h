// The menu font's check before Dear ImGui loads it.
#pragma once

#include <cstddef>
#include <cstdint>

// True when the bytes are a TrueType font whose table directory and the
// tables Dear ImGui's reader looks up lie inside them; else false with the
// reason in `why`.
bool menu_font_usable(const uint8_t* data, size_t size, char* why, size_t why_size);
