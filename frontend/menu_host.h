// The Dear ImGui overlay: a host that starts Dear ImGui with its SDL3 and
// OpenGL3 backends over the presenter's context, loads the menu font, passes
// events on and shrinks the interface for small windows; and the settings
// view that draws the settings menu engine's state as one centred window
// with a theme picked by the descriptor's platform word. Main thread only,
// with the presenter's GL context current.
#pragma once

#include <cstddef>
#include <cstdint>

union SDL_Event;
struct SDL_Window;
struct SettingsMenu;
struct SettingsMenuItem;

// --- host ----------------------------------------------------------------------------
// True when the host runs (also when it already ran). False without a current
// GL context or when a backend refuses; no ImGui context is left behind then.
// A missing or unusable font file falls back to ImGui's own font.
bool menu_host_init(SDL_Window* window, const char* font_path, float font_px);
bool menu_host_running();
// Keyboard and pad events turn ImGui's mouse off, mouse events back on; mouse
// positions are divided by the interface scale while it is below 1.
void menu_host_event(const SDL_Event* event);
void menu_host_frame(SettingsMenu* menu, int* about_open);
void menu_host_shutdown();
// The interface scale of the last frame: min(w / 768, h / 672, 1).
float menu_host_ui_scale();
// The scale rule itself, for a window of w x h screen units.
float menu_host_scale_for(int w, int h);

// The About window's texts; drawn styled with the default theme.
void menu_host_about_window(int* about_open);

// --- settings view ---------------------------------------------------------------------
struct OverlayColor {
    float r, g, b, a;
};

struct OverlayTheme {
    OverlayColor window_bg;
    OverlayColor panel_bg;
    OverlayColor header_hovered;
    OverlayColor button;
    OverlayColor header;
    OverlayColor border;
    OverlayColor active;
    OverlayColor accent;
    OverlayColor text;
    OverlayColor text_dim;
    float gap;
    float pad_small;
    float pad;
    float rounding_small;
    float rounding;
    float row_height;
};

// Inside an ImGui frame: the open menu (and the message window), or only the
// message window when the menu is closed. Nothing without an ImGui context.
void runtime_overlay_draw(SettingsMenu* menu);
OverlayTheme* runtime_overlay_theme(OverlayTheme* out, const char* platform);
void runtime_overlay_sections(SettingsMenu* menu, const OverlayTheme* theme, bool single_column);
void runtime_overlay_row(SettingsMenu* menu, const OverlayTheme* theme, bool touch);
void runtime_overlay_toast(SettingsMenu* menu, const OverlayTheme* theme);

// The value text of an item row as the view shows it (at most 127 characters).
void runtime_overlay_value_text(const SettingsMenu* menu, const SettingsMenuItem* item, char* out,
                                size_t cap);

// --- presenter hook --------------------------------------------------------------------
// The OpenGL presenter's overlay callback: the Dear ImGui menu and About
// window while the menu is open and the host runs, then a pending window
// dump of the finished drawable.
void gl_overlay_hook(int drawable_w, int drawable_h);
