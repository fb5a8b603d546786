// Emoji runs in UTF-8 text, the platform emoji provider's queries (this
// system has none) and the country-flag sheet `assets/img/flags.png`: a
// 26 x 26 grid indexed by the two regional-indicator letters. UI thread.
#pragma once

#include <cstddef>
#include <cstdint>

struct EmojiBitmap {
    int32_t width;
    int32_t height;
    uint8_t* pixels;  // RGBA, rows top to bottom; owned, emoji_bitmap_free
};

// Length 1..4; U+FFFD with length 1 for anything malformed.
int utf8_decode(const uint8_t* bytes, size_t available, uint32_t* code_point);
size_t emoji_sequence_length(const uint8_t* bytes, size_t available);
int emoji_find_run(const char* text, size_t length, size_t start, size_t* out_offset, size_t* out_length);

const char* emoji_provider_name();
bool emoji_provider_available();
int emoji_render_flag(const char* text, size_t length, int height, EmojiBitmap* out);
void emoji_bitmap_free(EmojiBitmap* bitmap);

int flag_atlas_load(const char* path);
// The same over a picture already in memory.
int flag_atlas_load_memory(const uint8_t* bytes, size_t size);
bool flag_atlas_loaded();
bool flag_atlas_has(char first, char second);
int flag_pair_parse(const char* text, size_t length, char* first, char* second);
int flag_atlas_render(char first, char second, int height, EmojiBitmap* out);
void flag_atlas_unload();
