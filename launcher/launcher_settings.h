// The port's block of user settings and its config.ini map.
//
// The port owns a `LauncherSettings` and hands it to the launcher, which
// edits a working copy and gives it back at the end of a visit. For the
// SNES port the block is also kept in config.ini: `config_ini_load` fills
// it before the launcher opens and `config_ini_save` writes back only the
// keys whose values changed, leaving the rest of the file as it was.
// Integers are 32-bit signed, flags 0/1 integers, texts NUL-terminated
// arrays; arrays of 8 are per player.
#pragma once

#include <cstddef>
#include <cstdint>

#include "launcher/launcher_netplay_ops.h"

struct LauncherDescriptor;

struct LauncherSettings {
    int32_t output_method;  // 0 SDL, 1 SDL-Software, 2 OpenGL
    int32_t window_scale;   // 1..8 in config.ini; the launcher sets 1..6
    int32_t fullscreen;     // 0 Off, 1 Borderless, 2 Exclusive
    int32_t ignore_aspect_ratio;
    int32_t linear_filtering;
    int32_t widescreen;  // 16:9 fixed display
    int32_t enable_audio;
    int32_t audio_freq;  // Hz
    int32_t volume;      // 0..100
    int32_t input_source[8];  // 0 none, 1 keyboard, 2 gamepad
    int32_t deadzone[8];      // 0..100
    int32_t skip_launcher;
    int32_t msu1_enabled;
    char msu1_dir[512];
    int32_t device_kind[8];
    int32_t display_aspect;
    int32_t window_width;  // 960, 1280, 1600 or 1920
    int32_t renderer_index;
    int32_t supersampling;  // 1..4
    int32_t antialiasing;   // 0, 2, 4, 8
    int32_t texture_filter;
    int32_t screen_model;
    int32_t frame_interpolation;
    int32_t presentation_target;  // 0 display refresh, else fps
    int32_t spu_hq;
    int32_t skip_fmv;
    int32_t language;
    char bios_path[512];
    char memcard_path[2][512];
    int32_t memcard_enabled[2];  // negative: off
    char audio_output[128];      // "": system default
    char tpak_rom[4][512];
    char tpak_save[4][512];
    int32_t pak_kind[4];  // -1 none, 0 Transfer Pak while a cartridge is set, 1 Transfer Pak
    int32_t mouse_enabled;
    float mouse_sensitivity;  // 0.01..0.5
    int32_t mouse_invert_x;
    int32_t mouse_invert_y;
    int32_t mouse_buttons[3];  // input bound to left, right, middle; -1 none
    int32_t integer_scale;
    int32_t hd_textures;
    char hd_pack_dir[512];
    int32_t widescreen_cells;  // 1..16; 0 means 8
    int32_t adaptive_aspect;
    char player_name[64];
    NetplayMatchInfo netplay_match;  // the pages call it netplay_session
    char pad_guid[8][40];
    float gyro_sensitivity;  // 0.25..4.0
    int32_t sharp_fractional;
    int32_t affine_smoothing;
    char solar_postal_code[16];
    char solar_country[8];
    int32_t solar_fixed;     // 0 live light, 1 fixed level
    int32_t solar_level;     // 0..8
    int32_t solar_full_sun;  // 300..1200 W/m^2
    int32_t screen_layout;
    int32_t native_res_option;
    int32_t perspective_textures;
    int32_t multitap;
    int32_t multitap_analog;  // the pages call it multitap_analog_hack
    int32_t assist_tools;
    int32_t key_bindings[8][24];
    int32_t pad_bindings[8][24];
    int32_t fast_forward_speed;
    int32_t shortcut_keys[8];
    int32_t shortcut_pads[8];
    int32_t rewind_depth;     // snapshots
    int32_t rewind_interval;  // frames
    char console_nickname[64];
    char shader_path[512];
    int32_t fmv_filter;  // 1 Nearest, 2 Bilinear, 3 Sharp, 4 Bicubic
    int32_t vsync_mode;  // 1 On, 2 Off, 3 Adaptive
    int32_t rom_patch_enabled;
    char rom_patch_path[512];
    // The published patched-ROM cache entry.
    char patched_source_path[512];
    char patched_sha1[41];
    char patched_crc[9];
    int32_t rewind_enabled;
    int32_t disc_number;  // 1-based
    int32_t stylus;
    int32_t frame_blend;
    int32_t run_ahead;  // 0..4 frames
    char renderer[64];  // id text of the chosen renderer
    int32_t pad_slot[8];  // pad id plus one, 0 none
    int32_t scanlines;
    int32_t scanline_strength;  // 1..100
    int32_t profile_index;
    int32_t resolution_id;
    int32_t zapper_mouse;      // -1 off, 0 or 1 on
    int32_t zapper_crosshair;  // -1 off, 0 or 1 on
    int32_t dynamic_resolution;
    int32_t lowest_resolution;
    int32_t render_thread;
    int32_t present_thread;
    int32_t smooth_motion;
    int32_t quality_preset;  // 0 none, 1..4 Low..Ultra, 5 Custom
    int32_t base_preset;
    int32_t netplay_view;  // index into the port's netplay display sizes
};

enum ConfigValueType : uint8_t {
    CONFIG_INT = 0,
    CONFIG_BOOL = 1,
    CONFIG_TEXT = 2,
    CONFIG_OUTPUT_METHOD = 3,
    CONFIG_VSYNC = 4,
    CONFIG_DISPLAY_ASPECT = 5,
};

// One config.ini key. A row applies only while its gate (a flag of the
// descriptor, at that offset) is non-zero; CONFIG_NO_GATE means always.
struct ConfigIniSchema {
    const char* section;
    const char* key;
    uint32_t offset;  // into LauncherSettings
    uint32_t size;    // bytes
    int32_t gate;     // offset into LauncherDescriptor, or CONFIG_NO_GATE
    uint8_t type;     // ConfigValueType
    int32_t min;
    int32_t max;
};
constexpr int32_t CONFIG_NO_GATE = -1;
constexpr int CONFIG_INI_ROWS = 26;

// The 26 rows, in file-matching order.
const ConfigIniSchema* config_ini_schema();

// Fills `s` from config.ini (the descriptor's config path, else
// "config.ini"). Only for the SNES platform; a missing or unreadable file,
// unknown keys and bad values change nothing.
void config_ini_load(LauncherSettings* s, const LauncherDescriptor* d);
// Writes each key whose value differs between `live` and `snapshot`, plus
// the gamepad switches when a player's input source changed.
void config_ini_save(const LauncherSettings* live, const LauncherSettings* snapshot, const LauncherDescriptor* d);
