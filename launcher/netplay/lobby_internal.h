// Helpers the Lobby page and the match dialogs share: outside texts made
// safe to draw, coloured lines and the launcher's text hook.
#pragma once

#include <cstddef>
#include <string>

#include "launcher/launcher_theme.h"

struct LauncherModel;

// peer_text_clean: field[0..size) up to its first NUL into out[out_size]
// as strict UTF-8, always terminated and cut on a character boundary, with
// malformed sequences, controls, bidirectional controls and private-use
// code points replaced by U+FFFD.
void lobby_clean(const char* field, size_t size, char* out, size_t out_size);
std::string lobby_clean_string(const char* field, size_t size);
template <size_t N>
std::string lobby_field(const char (&f)[N]) {
    return lobby_clean_string(f, N);
}
// As lobby_clean, then the emoji runs swapped for their colour glyphs.
void lobby_display(const char* field, size_t size, char* out, size_t out_size);

// Copies a whole text into out[size], cut on a character boundary.
void lobby_copy(char* out, size_t size, const char* text);
const char* lobby_t(const char* text);  // launcher_text
void lobby_text(const LauncherColor& colour, const char* text);
void lobby_text_wrapped(const LauncherColor& colour, const char* text, float wrap_width = 0.0f);
// A selectable row or a button showing an outside text: the widget id is
// fixed (`id`, under the caller's id stack) and the text is only drawn, so
// no "##" or "###" in it can change an id or cut what is shown.
bool lobby_selectable(const char* id, const char* text, bool selected);
bool lobby_button(const char* id, const char* text, float width, float height);
// ImGui seconds, 0 outside a frame.
double lobby_now();
bool lobby_is_psx(const LauncherModel* m);

struct LobbySnapshot;
struct LauncherNetplayOps;

// The Lobby page's modals, drawn in this order after its columns.
void lobby_settings_modal(LauncherModel* m, const LauncherTheme& theme, const LauncherNetplayOps* ops,
                          const LobbySnapshot& snap);
void lobby_swap_prompt(LauncherModel* m, const LauncherTheme& theme, const LauncherNetplayOps* ops,
                       const LobbySnapshot& snap);
void lobby_rom_prompt(LauncherModel* m, const LauncherTheme& theme, const LobbySnapshot& snap);
