// The host shell's save-state menu: Select+R opens it over the game, the
// player picks one of twelve numbered slots or the quick slot (12) and loads
// or saves the whole console there. Each slot shows a 128 x 112 thumbnail
// kept in "<state file>.thumb" and the state file's modification time. The
// menu draws itself into a 512 x 448 ARGB surface, and in a netplay session
// it goes through the host's netplay operations: every peer pauses on one
// frame, only the session's host drives it, loads and saves are requested on
// every peer (slots 0 to 11 only).
//
// Slot files hold the complete console state (the system stream first, so a
// plain stream reader still reads them); a plain system-stream slot loads
// too. Writes are crash-safe: a failed save keeps the old file.
//
// Per frame a host calls `host_savemenu_poll_open` while the menu is closed,
// else `host_savemenu_input`, then `host_savemenu_filter_pad` on the word it
// gives the game. Single-threaded, on the emulation thread.
#pragma once

#include <cstdint>

constexpr int32_t HOST_THUMB_W = 128;
constexpr int32_t HOST_THUMB_H = 112;
constexpr int32_t HOST_THUMB_PIXELS = HOST_THUMB_W * HOST_THUMB_H;
constexpr uint32_t HOST_THUMB_FILE_SIZE = 12 + HOST_THUMB_PIXELS * 4;  // 57,356
constexpr int32_t HOST_SAVEMENU_W = 512;
constexpr int32_t HOST_SAVEMENU_H = 448;
constexpr int32_t HOST_SAVEMENU_SLOTS = 13;       // 0-11 numbered, 12 quick
constexpr int32_t HOST_SAVEMENU_QUICK = 12;
constexpr int32_t HOST_GRAB_PIXELS = 262144;      // the frame-grab buffer

// Copies the current picture into pixels (capacity in pixels); non-zero
// when it did, with the picture's size.
using HostFrameGrab = int32_t (*)(uint32_t* pixels, int32_t capacity, int32_t* width, int32_t* height);

// --- the menu ------------------------------------------------------------------------------
int32_t host_savemenu_poll_open(uint32_t pad);
void host_savemenu_input(uint32_t pad, uint32_t now_ms);
void host_savemenu_key(int32_t keycode, int32_t repeat);
void host_savemenu_act(int32_t save);
int32_t host_savemenu_is_open();
int32_t host_savemenu_selected();
void host_savemenu_select(int32_t slot);
// The notice is the format filled with slot + 1 and the two arguments
// (cut to 47 characters).
void host_savemenu_set_notice(const char* format, int32_t slot, int32_t a, int32_t b);
int32_t host_savemenu_save_slot(int32_t slot);
int32_t host_savemenu_open_remote();
uint32_t host_savemenu_close();
void host_savemenu_back();
uint32_t host_savemenu_filter_pad(uint32_t pad);
int32_t host_savemenu_surface(const uint32_t** pixels, int32_t* width, int32_t* height);
// The menu's current notice ("" when none).
const char* host_savemenu_notice();
// Everything back to its start-up state (closed, slot 0, empty cache, no
// pending thumbnail, no grabber).
void host_savemenu_reset();

// Loads a slot file as the menu does: a complete state, or a plain system
// stream. 1 on success; 0 leaves the machine untouched.
int32_t host_savemenu_load_file(const char* path);
// The same over bytes in memory (what the file holds).
int32_t host_savemenu_load_bytes(const uint8_t* bytes, uint64_t length);
// Writes the complete state to path, crash-safe; 1 on success.
int32_t host_savemenu_write_file(const char* path);

// --- thumbnails ------------------------------------------------------------------------------
// The one downscaler: 128 x 112 nearest pixels of a w x h picture whose rows
// are `stride` pixels apart, alpha forced to 0xFF.
void host_thumb_downscale(const uint32_t* pixels, int32_t stride, int32_t w, int32_t h, uint32_t* out);
void host_thumb_set_grabber(HostFrameGrab grab);
void host_thumb_capture(const uint32_t* pixels, int32_t width, int32_t height);
int32_t host_thumb_capture_save(int32_t slot);
void host_thumb_store(int32_t slot);
void host_thumb_write(int32_t slot);
int32_t host_thumb_read(int32_t slot, uint32_t* pixels);
// The reader over any path: 1 when it holds a valid thumbnail.
int32_t host_thumb_read_path(const char* path, uint32_t* pixels);
// The file form of a thumbnail (HOST_THUMB_FILE_SIZE bytes).
void host_thumb_encode(const uint32_t* pixels, uint8_t* out);

void host_fit_4x3(int32_t width, int32_t height, int32_t* x, int32_t* y, int32_t* w, int32_t* h);
