// The game window and the plain SDL presenter: a 256x224 streaming texture
// drawn through the SDL renderer, fitted to the window with the chosen aspect.
#pragma once

#include <cstdint>

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct FrontendSettings;

constexpr int FRAME_WIDTH = 256;
constexpr int FRAME_HEIGHT = 224;
constexpr int FRAME_PITCH = FRAME_WIDTH * 4;  // bytes, XRGB8888

struct GameWindow {
    SDL_Window* window;
    SDL_Renderer* renderer;
    SDL_Texture* texture;
    bool gl_available;  // an OpenGL 3.3 core context could be created
};

// Window size for the settings: height = scale * 224; width from the
// widescreen mode or the aspect (4:3, 8:7, 1:1).
void window_size_for(const FrontendSettings* s, int* w, int* h);

// Opens the window (probing OpenGL 3.3 first when `opengl` is set) and the
// SDL renderer. False with "SDL window: %s" printed when either fails.
bool window_open(GameWindow* gw, const FrontendSettings* s, bool pacing);

// Uploads the frame (FRAME_PITCH bytes per line) and shows it.
void window_present(GameWindow* gw, const uint32_t* frame);

void window_close(GameWindow* gw);

// Applies the current settings' size to the open window.
void window_reset_size();

// What the settings menu changes on the open window: fullscreen, the swap
// interval (the OpenGL presenter's forced interval, else the SDL renderer's
// vsync) and a reload of the OpenGL presenter's settings.
void window_set_fullscreen(bool on);
void window_set_vsync(int interval);
void window_apply_presenter();
