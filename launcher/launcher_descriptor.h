// The port's description of itself and the launcher's console table.
//
// A port fills one `LauncherDescriptor` and hands it to the launcher, which
// never writes to it. Texts are NUL-terminated and owned by the port (they
// must outlive the launcher visit); a null text means the port gives none.
// Flags are 32-bit words, any non-zero value meaning yes. List fields are
// arrays of text pointers with a separate count. Every callback may be
// null; the launcher calls them on its UI thread unless a job runs them.
#pragma once

#include <cstdint>

struct LauncherSettings;
struct LauncherNetplayOps;
struct LauncherModProvider;
struct LauncherModel;
// Records the ports fill; each belongs to the launcher part that reads it.
struct DiscVerdict;
struct BiosCheck;
struct LauncherMemcardRecord;
struct LauncherTpakInfo;
struct LauncherJob;

// A job callback's progress report (worker thread; the job is opaque).
typedef void (*LauncherJobReport)(LauncherJob* job, const char* text, float fraction);

// One entry of the port's disc list. Only the leading entries with a
// non-empty default path count, at most 8.
struct LauncherDiscEntry {
    int32_t number;            // below 1: the position plus one
    const char* label;         // null: "Disc %d"
    const char* default_path;
};

struct LauncherDescriptor {
    const char* title;  // "Unknown Game" when null
    const char* subtitle;
    uint32_t expected_crc32;
    int32_t check_crc32;
    const uint8_t (*expected_sha256)[32];
    uint64_t expected_sha256_count;
    const char* const* expected_sha1;  // 40 hex digits each, any case
    uint64_t expected_sha1_count;
    int32_t widescreen;
    int32_t players;  // 0 means 2; 1..8
    int32_t msu1;
    const char* msu1_help;
    const char* msu1_patch_path;
    const char* battery_save_path;
    const char* platform_name;  // "SUPER NINTENDO", "PLAYSTATION", ...
    const char* family_tag;
    const char* config_path;
    const char* bindings_path;
    int32_t device_kinds;
    int32_t multitap;
    int32_t default_device_kind;
    int32_t controller_paks;
    uint32_t aspect_mask;  // bit 1: mode 1 offered, bit 2: mode 2
    int32_t window_sizes;
    int32_t renderer_choice;
    int32_t internal_resolution;
    int32_t antialiasing;
    int32_t texture_filtering;
    int32_t screen_model;
    int32_t presentation_target;
    int32_t spu_hq;
    int32_t skip_fmv;
    int32_t bios_required;
    int32_t deadzone_steps;
    const char* media_noun;  // "ROM" when null
    const char* const* languages;
    uint32_t language_count;
    int (*identify_disc)(const char* media_path, DiscVerdict* out);
    int (*memcard_inspect)(const char* card_path, LauncherMemcardRecord* out);
    void* gyro_config;
    const char* const* aspect_names;
    uint32_t aspect_count;
    int32_t aspect_help;
    const char* const* audio_devices;
    uint32_t audio_device_count;
    const char* const* renderer_labels;
    uint32_t renderer_count;
    const char* const* renderer_ids;
    const char* renderer_note;
    int32_t pak_count;  // clamped to 0..4
    int (*tpak_inspect)(const char* rom_path, const char* save_path, LauncherTpakInfo* out);
    int32_t bindings_hidden;
    int32_t mouse_input;
    int32_t integer_scale;
    int32_t hd_textures;
    const char* password_file;
    const char* password_label;  // "Password" when null or empty
    const char* password_save_path;
    const char* password_help;
    int32_t password_save_size;  // 2048 when not positive
    int32_t password_offset;
    int32_t zapper_options;
    int32_t solar_sensor;
    int32_t adaptive_aspect;
    int32_t netplay;
    const LauncherNetplayOps* netplay_ops;
    uint32_t start_in_netplay;
    const char* start_in_netplay_text;
    int32_t force_setup;
    int (*bios_verify)(const char* bios_path, BiosCheck* out);
    int (*disc_prepare)(const char* input, char* result, int result_size, char* message, int message_size);
    const char* disc_prepare_button;
    const char* disc_prepare_help;
    const char* media_path_file;  // "rom.cfg" when null or empty
    void (*media_handoff)(void* data, const char* media_path, const char* bios_path);
    void* media_handoff_data;
    const LauncherModProvider* mod_provider;
    int32_t gyro;
    int32_t scaling_filter;
    int32_t affine_smoothing;
    const char* const* screen_layouts;
    int32_t screen_layout_count;
    int32_t disc_prepare_needs_disc;
    const char* disc_prepare_title;
    const char* disc_prepare_busy_text;
    const char* disc_prepare_done_text;
    int (*disc_prepare_progress)(const char* input, char* result, int result_size, char* message, int message_size,
                                 LauncherJobReport report, LauncherJob* job);
    int (*rebuild)(const char* input, char* result, int result_size, char* message, int message_size,
                   LauncherJobReport report, LauncherJob* job);
    int32_t rebuild_after_prepare;
    int32_t restart_after_rebuild;
    const char* rebuild_busy_text;
    const char* rebuild_done_text;  // "Build complete." when empty
    int (*fmv_optimize)(const char* input, char* result, int result_size, char* message, int message_size,
                        LauncherJobReport report, LauncherJob* job);
    const char* fmv_optimize_busy_text;
    const char* fmv_optimize_done_text;
    int (*fmv_timing)(const char* input, char* result, int result_size, char* message, int message_size,
                      LauncherJobReport report, LauncherJob* job);
    const char* fmv_timing_busy_text;
    const char* fmv_timing_done_text;
    int32_t generate_required;
    int32_t toolchain_required;
    int (*toolchain_present)();
    int (*toolchain_install)(int mode, const char* zip_path, char* message, int message_size,
                             LauncherJobReport report, LauncherJob* job);
    int32_t perspective_textures;
    int32_t rewind;
    int32_t vsync;
    int32_t toolchain_setup;
    int (*toolchain_version)(char* version, int version_size, char* path, int path_size);
    const char* (*status_text)();
    const char* aspect_help_text;
    const char* aspect_note_text;
    const LauncherSettings* default_settings;
    int32_t assist_tools;
    const char* assist_tools_text;
    const char* assist_tools_note;
    int32_t bindings_in_settings;
    const char* const* shortcut_names;
    int32_t shortcut_count;  // clamped to 0..8
    int32_t console_nickname;
    const char* console_nickname_note;
    int32_t shader;
    int32_t fmv_filter;
    const int32_t* default_shortcut_keys;  // 8 key codes
    const int32_t* default_shortcut_pads;  // 8 BindingCodes
    int32_t fast_forward_min;  // 2 when below 1
    int32_t fast_forward_max;  // at least the minimum
    int32_t rom_patch;
    const char* patch_cache_dir;
    const char* patched_rom_sha1;
    const LauncherDiscEntry* discs;
    int32_t disc_count;
    const char* window_icon;
    void (*disc_handoff)(void* data, const char* const* paths, int count, const char* bios_path);
    int32_t stylus;
    int (*resolve_sbi)(const char* media_path, const char* sbi_path, char* out, int out_size, char* status,
                       int status_size);
    int32_t frame_blending;
    int32_t run_ahead;
    int32_t display_aspect;
    int32_t in_game;
    int32_t open_launcher_hotkey;
    int32_t scanlines;
    const char* const* profiles;
    int32_t profile_count;  // clamped to 0..16
    const char* const* media_patterns;
    int32_t media_pattern_count;
    const char* media_filter_label;
    const char* bios_name;
    const char* const* bios_patterns;
    int32_t bios_pattern_count;
    const char* sources_ready_text;
    int (*bios_verify_disc)(void* data, const char* bios_path, const char* media_path, BiosCheck* out);
    void* bios_verify_disc_data;
    int32_t keeps_media_paths;
    const char* const* resolution_labels;
    const int32_t* resolution_ids;
    uint32_t resolution_count;
    const char* resolution_note;
    int32_t dynamic_resolution;
    int32_t render_thread;
    void (*netplay_screen)(int shown, int page);  // (1, page) entering, (0, 0) back on the dashboard
    int (*bios_prepare)(const char* bios_path, char* message, int message_size, LauncherJobReport report,
                        LauncherJob* job);
    const char* bios_prepare_title;
    const char* bios_prepare_text;
    const char* bios_prepare_button;
    const char* bios_prepare_busy_text;
    const char* bios_prepare_done_text;
    int32_t chord_shortcut;  // 1-based; outside 1..shortcut_count: none
    uint32_t preset_mask;    // bits 1..4: Low, Medium, High, Ultra offered
    int32_t detected_preset;
    const char* preset_note;
    void (*preset_apply)(int preset, LauncherSettings* settings);
    int (*preset_detect)();
    const char* const* texture_filter_names;
    const int32_t* texture_filter_ids;
    int32_t texture_filter_count;
};

// The descriptor's own defaults and clamps, as the model copies them.
const char* descriptor_title(const LauncherDescriptor* d);       // "Unknown Game"
const char* descriptor_subtitle(const LauncherDescriptor* d);    // ""
const char* descriptor_media_noun(const LauncherDescriptor* d);  // "ROM"
const char* descriptor_media_path_file(const LauncherDescriptor* d);  // "rom.cfg"
const char* descriptor_password_label(const LauncherDescriptor* d);   // "Password"
int descriptor_players(const LauncherDescriptor* d);         // 0 gives 2; 1..8
int descriptor_pak_count(const LauncherDescriptor* d);       // 0..4
int descriptor_shortcut_count(const LauncherDescriptor* d);  // 0..8
int descriptor_profile_count(const LauncherDescriptor* d);   // 0..16
int descriptor_disc_count(const LauncherDescriptor* d);      // leading entries with a path, at most 8
int descriptor_password_save_size(const LauncherDescriptor* d);  // 2048 when not positive
int descriptor_fast_forward_min(const LauncherDescriptor* d);    // 2 when below 1
int descriptor_fast_forward_max(const LauncherDescriptor* d);    // at least the minimum
// 0-based chord shortcut, -1 for none.
int descriptor_chord_shortcut(const LauncherDescriptor* d);

// True for a non-null descriptor whose platform name is "SUPER NINTENDO"
// in any letter case (and nothing after it).
bool descriptor_is_snes(const LauncherDescriptor* d);
// ASCII case-insensitive equality of two texts; false when either is null.
bool text_ieq(const char* a, const char* b);

// ---- console table ----

struct ConsoleInput {
    const char* name;
    int32_t index;
};

struct ConsoleDeviceKind {
    int32_t id;
    const char* name;
    int32_t input_count;
};

struct ConsoleDescriptor {
    const char* id;  // "snes", "psx", ...: picks the binding store and console rules
    const ConsoleInput* inputs;
    int32_t input_count;  // binding rows per player, at most 24
    const char* pad_image;         // "pad.tga" when null
    const char* pad_image_analog;  // null when the console has none
    int32_t keyboard_binding_kind;  // 2: primary and alternate key slots; else one key
    const ConsoleDeviceKind* device_kind_list;
    int32_t device_kind_count;
    int32_t pak_support;
    int32_t save_panel;  // 0 none, 1 battery save when the title has one, 2 memory cards
    int (*memcard_status)(const char* card_path, LauncherMemcardRecord* out);
    int32_t widescreen_cells;
    int32_t disc_identity;
    int (*identify)(const char* media_path, DiscVerdict* out);
    uint32_t hotkey_mask;  // bit i: hotkey action i offered
    const char* const* dashboard_panels;   // null-terminated panel ids
    const char* const* settings_panels;
    const char* const* controller_panels;
    const char* const* screen_models;
    int32_t screen_model_count;
    const char* const* patterns;
    int32_t pattern_count;
    const char* filter_label;
    const char* const* renderer_labels;  // two labels when the port gives none
    int32_t fixed_sample_rate;
    const char* brand_image;  // null: "brand_mark.tga"; "": none
    const char* wordmark_image;
    // What the pages read besides.
    const char* display_name;
    int32_t gamepad_column;
    const int32_t* binding_layout;  // column-major input indexes, or null
    int32_t layout_columns;
    int32_t layout_rows;
    int32_t memcard_count;
    int32_t disc_checklist;
    const char* pad_image_digital;
};

// The static table of console families, 11 rows.
const ConsoleDescriptor* launcher_consoles(int* count);
// Keyboard slots per input: 2 when the console keeps a primary and an
// alternate key, else 1 (1 without a console).
int console_keyboard_slots(const ConsoleDescriptor* c);
// Offered hotkey actions; 0x7FF without a console.
uint32_t console_hotkey_mask(const ConsoleDescriptor* c);
