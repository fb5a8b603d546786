// The port's user settings: one process-wide record filled with built-in
// defaults, then from the settings file "zep_sdl.ini", then from the command
// line for one run. Readers get it as `const FrontendSettings*`; a change is
// a copy edited and handed to settings_apply. The settings menu, the binding
// capture and the image dialog rewrite the whole file from the record.
#pragma once

#include <cstddef>
#include <cstdint>

// Larger settings files are refused unread: the writer produces about 2 KiB.
constexpr uint64_t SETTINGS_FILE_MAX = 1u << 20;
// Longest line read; the writer's longest ("rom = " and 1023 characters) fits.
constexpr size_t SETTINGS_LINE_MAX = 4096;
// Messages of one kind the loader prints for a file; the rest are counted on
// one line.
constexpr uint32_t SETTINGS_WARN_SHOWN = 10;
constexpr int SETTINGS_BINDING_ROWS = 13;  // rows 0..11 are controller bits, 12 is turbo
constexpr int SETTINGS_TURBO_ROW = 12;

struct FrontendSettings {
    char rom[1024];          // image path saved by the image dialog
    int32_t scale;           // window height in multiples of 224
    int32_t fullscreen;
    int32_t vsync;
    int32_t audio;           // 0 = no audio device
    int32_t audio_rate;      // Hz
    int32_t volume;          // percent
    char shader[1024];       // preset or GLSL path; empty = none
    int32_t aspect;          // 0 = 4:3, 1 = 8:7, 2 = 1:1
    int32_t smooth;
    int32_t integer_scale;
    int32_t opengl;
    int32_t hd_mode7;        // 0 off, else 2..4
    int32_t widescreen;      // 0 off, 1 16:9, 2 21:9, 3 adaptive
    int32_t widescreen_hud;  // 1 = at the edges, 0 = in place
    int32_t widescreen_enemies;
    int32_t turbo_speed;     // 2..16
    int32_t speedrun;        // practice mode
    int32_t menu_dim;        // percent, 0..100
    int32_t menu_opacity;    // percent, 0..100
    uint32_t keys[SETTINGS_BINDING_ROWS];  // SDL keycodes
    int32_t pads[SETTINGS_BINDING_ROWS];   // SDL gamepad buttons
};

// The record as it stands; the pointer stays valid for the whole run.
const FrontendSettings* settings_current();
// Makes `next` the record and tells each owner below of the change to its
// setting, so that owner's switch and the record never disagree.
void settings_apply(const FrontendSettings* next);

// Where a setting takes effect outside the record. An unset hook is skipped;
// installing one does not call it (the caller brings the owner up to date).
struct SettingsOwnersLink {
    void (*widescreen_enable)(bool on);  // the widescreen renderer's switch
};
void settings_set_owners_link(const SettingsOwnersLink* owners);

// Names of the binding rows in the file ("b" ... "turbo") and their defaults.
extern const char* const k_binding_names[SETTINGS_BINDING_ROWS];
extern const uint32_t k_default_keys[SETTINGS_BINDING_ROWS];
extern const int32_t k_default_pads[SETTINGS_BINDING_ROWS];

// Built-in defaults for every field, bindings included.
void settings_reset_defaults(FrontendSettings* s);
// Copies the default binding tables into the record.
void settings_reset_bindings(FrontendSettings* s);

// Reads the file into the record. A missing or unreadable file is ignored.
// A line or value that cannot be used is named with the file and line and
// what is used instead ("config: FILE:LINE: KEY 'VALUE' ...; using X").
void settings_load(const char* path);
// The reading of settings_load over text already in memory (changed in
// place; `size` bytes, NULs included, plus one writable byte after them).
// `path` names the file in messages.
void settings_parse(char* text, size_t size, const char* path);
// Rewrites the file at the remembered path from the record, through a
// temporary file renamed over it so that a failed write never truncates the
// user's file. 1 when written, 0 with "cannot write <path>" on stderr.
int settings_save();

// Where the settings file lives; its directory also holds the recording, the
// state slots and the practice files.
void settings_set_path(const char* path);
const char* settings_path();
// The settings file's directory without a trailing slash ("." when the path
// has none).
void settings_dir(char* out, size_t size);

// Chooses the settings file. `candidate` is the last --config value, else
// ZEP_SDL_INI's value, else "zep_sdl.ini"; `env_set` tells whether
// ZEP_SDL_INI is set. An explicit name is used as it is; otherwise the working
// directory is used when writable, else the user preference directory.
void settings_choose_path(const char* candidate, bool env_set, char* out, size_t size);
// Whether new files can be created in the working directory. Never follows or
// removes an entry it did not create itself.
bool settings_cwd_writable();
