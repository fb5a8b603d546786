// The chat box's text conversions: display text (emoji as private-use glyph
// code points) back to the plain UTF-8 that is sent, and the live
// re-encoding of the input line while the player types. UI thread only.
#pragma once

#include <cstddef>

struct ImGuiInputTextCallbackData;

constexpr size_t EMOJI_PLAIN_TEXT_SIZE = 1024;

// Every glyph code point of the emoji cache replaced by the sequence it was
// made from; everything else copied unchanged, a stray byte as itself. Cut
// before the first unit that does not fit `size` - 1 bytes; always
// terminated (size at least 1).
void emoji_glyphs_to_text(const char* text, char* out, size_t size = EMOJI_PLAIN_TEXT_SIZE);

// The live re-encoding on a buffer of `capacity` bytes holding `*length`
// bytes, the cursor at `*cursor`: when the text shown for what was typed
// differs from the buffer and fits, the buffer is replaced, `*length` and
// `*cursor` (placed after the same characters, on a code-point boundary)
// updated, and true returned.
bool chat_reencode(char* buffer, size_t capacity, int* length, int* cursor);
// ImGui's edit callback for the input line; acts only on edit events.
int chat_input_callback_thunk(ImGuiInputTextCallbackData* data);
void chat_input_callback(ImGuiInputTextCallbackData* data);
