// The launcher's own window: an SDL3 window with an OpenGL 3.3 core context,
// sized to fit the display's usable area, its UI scale kept current; the
// boot timing trace; picture loading into GL textures; and the table of
// gamepads the launcher keeps open. UI thread only.
#pragma once

#include <cstdint>

struct SDL_Window;
struct SDL_GLContextState;

struct LauncherPlatform {
    SDL_Window* window;         // null when closed
    SDL_GLContextState* gl;     // null when closed
    int32_t logical_width;      // the UI's coordinate space
    int32_t logical_height;
    int32_t pixel_width;        // drawable size
    int32_t pixel_height;
    float ui_scale;             // 1.0 by default
    float pixel_ratio;          // window width / logical width; 1.0 by default
    bool quit_requested;        // the run loop saw the window's close
};

bool platform_open(LauncherPlatform* p, const char* title, int width, int height);
void platform_update_scale(LauncherPlatform* p);
void platform_set_icon(LauncherPlatform* p, const char* image_path);
void platform_swap(LauncherPlatform* p);
void platform_close(LauncherPlatform* p);
// Whether closing the platform also shuts SDL down (true at start).
void platform_set_quits_sdl(bool quits);
bool platform_quits_sdl();

// One "[boot-timing]" line on stderr when PSX_LAUNCHER_BOOT_TIMING or
// HUX_BOOT_TIMING switches the trace on (decided on the first call).
void boot_timing_mark(const char* tag);

// ---- the two fits, as pure functions ----
// A usable area: origin and size; `valid` false when there is none.
struct PlatformArea {
    bool valid;
    int x, y, w, h;
};
// The size the window is created with for a requested logical size.
void platform_first_fit(int width, int height, PlatformArea usable, int* out_w, int* out_h);
struct PlatformSecondFit {
    int w, h;       // the size to set
    bool set_size;  // false: leave the window as it is
    bool maximize;  // the target did not fit: maximise afterwards
    bool centre;    // SDL_WINDOWPOS_CENTERED on both axes
    bool place;     // move to (x, y)
    int x, y;
};
// borders: top, left, bottom, right.
PlatformSecondFit platform_second_fit(int width, int height, float ratio, PlatformArea usable,
                                      const int borders[4]);
// "%dx%d" with both sides positive; anything else is no area.
PlatformArea platform_parse_bounds(const char* text);

// ---- pictures ----
struct LauncherTexture {
    uint32_t name;  // GL texture name, 0 none
    int32_t width;
    int32_t height;
};
// 8-bit RGBA, rows top to bottom; null on any failure. Free with image_free.
uint8_t* image_load_rgba(const char* path, int* width, int* height);
void image_free(uint8_t* pixels);
// Makes every pixel within `tolerance` (largest channel difference) of the
// top-left pixel's colour transparent; nothing for a negative tolerance.
void image_color_key(uint8_t* rgba, int width, int height, int tolerance);
LauncherTexture texture_load_keyed(const char* path, int tolerance);
LauncherTexture texture_load(const char* path);
LauncherTexture texture_load_colorkey(const char* path, int tolerance);
void texture_delete(LauncherTexture* t);

// ---- gamepads ----
struct GamepadInfo {
    uint32_t instance;
    char name[64];  // "Gamepad" when SDL has none
    char guid[40];
    uint32_t gyro_present;
    float gyro_sample;  // third component of the gyro sample
};
constexpr int LAUNCHER_GAMEPAD_SLOTS = 8;
int gamepads_open_all(GamepadInfo* rows, int max_rows, bool read_gyro);
void gamepads_close_all();
bool gamepad_idle(uint32_t instance);
uint32_t gamepad_button_mask(uint32_t instance);
