// Helpers the netplay pages and dialogs share. UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imgui.h"
#include "launcher/launcher_theme.h"

struct LauncherModel;
struct LauncherNetplayOps;

// The outside account service the sign-in screens name.
constexpr const char* NETPLAY_ACCOUNT_SERVICE = "Discord";

// `format` (one "%s") through the text hook, filled with the account
// service's name.
void netplay_service_text(char* out, size_t size, const char* format);

// Outside text (names, chat, lobby and queue names) made safe to draw: read
// within its `field` bytes (it may arrive unterminated) through
// peer_text_clean (malformed sequences, controls, bidirectional controls and
// private-use code points, where this launcher's own glyphs live, become
// U+FFFD), then emoji turned into glyphs. Always terminated within
// `out_size` (at least 1). Draw the result only with TextUnformatted or the
// draw list: never as a format or an ImGui id.
void netplay_outside_text(const char* field, size_t field_size, char* out, size_t out_size);

// The table when netplay is available with one, else null.
const LauncherNetplayOps* netplay_table(const LauncherModel* m);

// Copies a text (null reads as empty) into a fixed field, cut at a UTF-8
// boundary, always terminated.
void netplay_copy(char* dst, size_t size, const char* src);
// The status line.
void netplay_set_status(LauncherModel* m, const char* text);

// Plain texts in one colour, never formatted.
void netplay_text(const LauncherColor& c, const char* text);
void netplay_wrapped(const LauncherColor& c, const char* text, float wrap_width);

// The status line in the warning colour while it is not empty; it can hold
// a port's text, so it is drawn as outside text.
void netplay_status_line(const LauncherTheme& theme, const LauncherModel* m);

// Opens the modal `title` while `open` is set, centred when it first shows,
// `width` wide with the height of its contents (0: both fit the contents);
// a cleared flag closes it. True while it is drawn: end it with EndPopup.
bool netplay_begin_dialog(const char* title, uint8_t open, float width);

// The "Your display" combo of both netplay pages, when the port offers more
// than one view size.
void netplay_view_combo(LauncherModel* m);

// The time-outs of the sign-in check (the mode page) and of the sign-in
// wait (the sign-in page): the ImGui time each began, negative while it is
// not running.
double* netplay_sign_in_check_clock();
double* netplay_sign_in_wait_clock();
void netplay_sign_in_clocks_reset();

// Makes the next lobby browser display count as the first in the process
// (the network settings file is read again); for tests.
void netplay_page_first_display_reset();
