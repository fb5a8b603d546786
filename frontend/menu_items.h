// The port's in-game settings menu: its 38 rows over FrontendSettings, what
// each change does to the running program, the labels built at run time
// (binding rows, the level Start row, the shader choices) and the binding
// capture the key and button handlers complete. The callbacks identify a row
// by its position in the table, never by its id.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frontend/settings.h"
#include "frontend/settings_menu.h"

struct SDL_AudioStream;

constexpr size_t MENU_ITEM_COUNT = 38;
constexpr int SHADER_PRESET_COUNT = 5;
constexpr size_t MENU_START_LABEL_CAP = 48;
constexpr size_t MENU_BINDING_LABEL_CAP = 64;

// Positions in the table.
enum MenuRow : int {
    MENU_ROW_SCALE = 0,
    MENU_ROW_FULLSCREEN = 1,
    MENU_ROW_VSYNC = 2,
    MENU_ROW_ASPECT = 3,
    MENU_ROW_DIM = 4,
    MENU_ROW_OPACITY = 5,
    MENU_ROW_SHADER = 6,
    MENU_ROW_HD_MODE7 = 7,
    MENU_ROW_WIDESCREEN = 8,
    MENU_ROW_WIDESCREEN_HUD = 9,
    MENU_ROW_WIDESCREEN_ENEMIES = 10,
    MENU_ROW_SMOOTH = 11,
    MENU_ROW_INTEGER_SCALE = 12,
    MENU_ROW_AUDIO = 13,
    MENU_ROW_VOLUME = 14,
    MENU_ROW_LEVEL = 15,
    MENU_ROW_INVUL = 16,
    MENU_ROW_START = 17,
    MENU_ROW_PRACTICE = 18,
    MENU_ROW_BIND_FIRST = 19,  // binding row 0 ("B") .. 12 ("Turbo") at 19..31
    MENU_ROW_RESET_BINDINGS = 32,
    MENU_ROW_RESUME = 33,
    MENU_ROW_QUIT = 34,
    MENU_ROW_ABOUT = 35,
    MENU_ROW_AUTHOR = 36,
    MENU_ROW_SOURCE = 37,
};

struct ShaderChoice {
    const char* path;  // "" = no shader
    const char* label;
};
extern const ShaderChoice k_shader_choices[SHADER_PRESET_COUNT];

// What the rows reach outside the menu. The defaults drive SDL, the window
// and the presenter; tests put recording fakes in their place.
struct MenuItemOps {
    void (*set_fullscreen)(bool on);
    void (*reset_size)();               // window_reset_size
    void (*set_vsync)(int interval);    // the effective interval, pacing already applied
    void (*presenter_configure)(const char* shader, int aspect, int smooth);
    void (*presenter_apply)();          // the OpenGL presenter's apply_settings
    void (*hd_mode7_bind)();
    SDL_AudioStream* (*audio_open)(int rate);  // null with the SDL error set
    void (*audio_close)(SDL_AudioStream* stream);
    bool (*open_url)(const char* url);         // false: no browser could be started
};
extern const MenuItemOps k_menu_sdl_ops;
// The table the rows use (k_menu_sdl_ops until replaced); copied in.
const MenuItemOps* menu_items_ops();
void menu_items_set_ops(const MenuItemOps* ops);

struct MenuPort {
    SettingsMenu* menu;
    SettingsMenuItem items[MENU_ITEM_COUNT];
    const char* shader_labels[SHADER_PRESET_COUNT + 1];
    char custom_shader[1024];  // the configured path that is no preset, or ""
    int level_choice;          // 0..13, never saved
    int invul_choice;          // 0..2, never saved
    bool gl_running;           // the OpenGL presenter runs: the Shader row is live
    bool imgui_running;        // the Dear ImGui host started: the About row is live
    bool booted;               // the runtime is up: switching practice on starts it
    char start_label[MENU_START_LABEL_CAP];
    char binding_labels[SETTINGS_BINDING_ROWS][MENU_BINDING_LABEL_CAP];
};
// The one menu port (file-static in menu_items.cpp).
MenuPort* menu_port();

// Fills the table from the settings: the shader choices (a sixth "custom"
// keeping a path that is no preset), the binding labels and the Start label.
void menu_items_prepare();
// The descriptor the menu is created from.
void menu_items_describe(SettingsMenuDesc* desc);
// Creates the menu (style from menu_dim and menu_opacity) and hooks its
// software view into window composition; 1 on success.
int menu_create();
void menu_free();
SettingsMenu* menu_current();

int port_get_value(void* user, const SettingsMenuItem* item, int* out);
int port_set_value(void* user, const SettingsMenuItem* item, int value);
int port_run_action(void* user, const SettingsMenuItem* item);
int port_item_enabled(void* user, const SettingsMenuItem* item);
void port_settings_changed(void* user);
void port_menu_open_changed(void* user, int open);

void bindings_format_labels();
void start_label_format();

// Opens an address of the About rows or window in the browser; 1 when one
// started. Otherwise the notice says so and a box above the menu shows the
// address to open by hand, until the menu closes (also on stderr).
int menu_open_address(const char* url);
// The address cut into lines of at most MENU_ADDRESS_LINE characters, after
// a slash where one is near, joined by line feeds (as the box shows them).
constexpr size_t MENU_ADDRESS_LINE = 40;
void menu_address_lines(const char* url, char* out, size_t size);
// The label of an SDL gamepad button as the binding rows show it.
const char* binding_button_label(int button);

// Ends a pending binding capture: `code` becomes the key (is_key) or
// gamepad binding of the captured row, the labels are rebuilt, the file is
// written and the row's label (or "Cannot write the ini") shows.
void binding_capture_finish(bool is_key, int32_t code);
// Escape or Guide during a capture: nothing changes but "Cancelled".
void binding_capture_cancel();

// The audio stream of start-up and the Audio row: the default playback
// device, signed 16-bit stereo at `rate`, resumed. Null with the SDL error set.
SDL_AudioStream* audio_stream_open(int rate);
