// The `LauncherModel` record, region by region; include launcher_model.h.
#pragma once

struct LauncherModel {
    // ---- 1. descriptor copies (texts by pointer, flags as bytes) ----
    const LauncherDescriptor* descriptor;
    const char* title;
    const char* subtitle;
    const char* platform_name;
    const char* media_path_file;
    const char* media_noun;
    const char* bios_name;
    const char* family_tag;
    uint8_t widescreen_offered;
    uint8_t msu1_offered;
    uint8_t device_kinds_offered;
    uint8_t multitap_offered;
    uint8_t controller_paks_offered;
    uint8_t window_sizes_offered;
    uint8_t renderer_choice;
    uint8_t internal_resolution;
    uint8_t antialiasing_offered;
    uint8_t texture_filtering_offered;
    uint8_t screen_model_offered;
    uint8_t presentation_target_offered;
    uint8_t spu_hq_offered;
    uint8_t skip_fmv_offered;
    uint8_t bios_required;
    uint8_t deadzone_steps;
    uint8_t bindings_hidden;
    uint8_t mouse_offered;
    uint8_t integer_scale_offered;
    uint8_t hd_textures_offered;
    uint8_t zapper_offered;
    uint8_t solar_offered;
    uint8_t adaptive_offered;
    uint8_t gyro_offered;
    uint8_t scaling_filter_offered;
    uint8_t affine_smoothing_offered;
    uint8_t rewind_offered;
    uint8_t vsync_offered;
    uint8_t toolchain_setup;  // setup_offered in the pages
    uint8_t assist_tools_offered;
    uint8_t shortcuts_are_assist;
    uint8_t bindings_in_settings;
    uint8_t console_nickname_offered;
    uint8_t shader_offered;
    uint8_t fmv_filter_offered;
    uint8_t rom_patch_offered;
    uint8_t stylus_offered;
    uint8_t frame_blending_offered;
    uint8_t run_ahead_offered;
    uint8_t display_aspect_offered;
    uint8_t in_game;  // opened over a running game: Play reads RESUME
    uint8_t open_launcher_hotkey;
    uint8_t scanlines_offered;
    uint8_t keeps_media_paths;
    uint8_t dynamic_resolution_offered;
    uint8_t render_thread_offered;
    uint8_t aspect_help;
    uint8_t generate_required;
    uint8_t toolchain_required;
    uint8_t rebuild_after_prepare;
    uint8_t restart_after_rebuild;
    uint8_t disc_prepare_needs_disc;
    uint8_t gamepad_open_option;
    uint32_t aspect_mask;
    const char* const* languages;
    int32_t language_count;
    const char* const* audio_devices;
    int32_t audio_device_count;
    const char* const* renderer_labels;
    const char* const* renderer_ids;
    int32_t renderer_count;
    const char* renderer_note;
    const char* const* resolution_labels;
    const int32_t* resolution_ids;
    int32_t resolution_count;
    const char* resolution_note;
    const char* const* texture_filter_names;
    const int32_t* texture_filter_ids;
    int32_t texture_filter_count;
    const char* msu1_help;
    const char* aspect_help_text;
    const char* aspect_note_text;
    const char* assist_tools_text;  // may be null
    const char* assist_tools_note;
    const char* console_nickname_note;
    const char* identity_note;
    const char* box_art_path;
    const char* credits_text;
    const char* const* netplay_view_labels;
    int32_t netplay_view_count;
    const char* const* media_patterns;
    int32_t media_pattern_count;
    const char* media_filter_label;
    const char* const* bios_patterns;
    int32_t bios_pattern_count;
    const char* bios_filter_label;
    uint32_t preset_mask;
    int32_t detected_preset;
    const char* preset_note;
    void (*preset_apply)(int preset, LauncherSettings* settings);
    int (*preset_detect)();
    void (*netplay_screen)(int shown, int page);
    int (*resolve_sbi)(const char*, const char*, char*, int, char*, int);
    uint16_t memcard_status[2];  // bits 0..14: used blocks
    uint8_t memcard_valid[2];
    uint8_t memcard1_inspected;
    char password[128];
    const char* password_labels[2];
    LauncherTpakInfo tpak_info[4];
    uint8_t tpak_valid[4];
    uint8_t msu1_offer;
    uint8_t msu1_offer_done;
    char msu1_offer_text[256];
    uint8_t battery_save_present;
    const char* battery_save_path;
    char job_result_path[512];

    // ---- 2. host tables ----
    uint8_t netplay_available;    // the port offers netplay and gave a table
    uint8_t netplay_screen_told;  // the port was told a netplay page shows
    const LauncherNetplayOps* netplay_ops;
    const LauncherModProvider* mod_provider;
    const char* const* profiles;
    int32_t profile_count;  // 0..16

    // ---- 3. patch and cache state ----
    char published_launch_path[512];
    char published_sha1[41];
    char patch_status[256];
    char patch_error[256];

    // ---- 4. display lists ----
    const char* const* aspect_names;
    int32_t aspect_count;
    const char* const* screen_layouts;
    int32_t screen_layout_count;
    const char* const* shortcut_names;
    int32_t shortcut_count;  // 0..8
    int32_t chord_shortcut;  // 0-based, -1 none
    int32_t fast_forward_min;
    int32_t fast_forward_max;
    int32_t default_shortcut_keys[8];
    int32_t default_shortcut_pads[8];

    // ---- 5. media ----
    int32_t players;  // 1..8
    uint32_t expected_crc32;
    uint8_t check_crc32;
    const uint8_t (*expected_sha256)[32];
    uint64_t expected_sha256_count;
    const char* const* expected_sha1;
    uint64_t expected_sha1_count;
    const ConsoleDescriptor* console;
    uint8_t media_selected;
    char media_path[512];
    char media_name[128];
    char media_check[4];  // "--": the game file did not pass
    uint8_t media_verified;
    uint8_t crc32_ok;
    uint8_t sha256_ok;
    uint8_t sha1_ok;
    char region[32];
    char disc_id[32];
    uint8_t disc_result_present;
    int32_t disc_verdict;  // 1 verified, 2 with warnings, 3 failed, else not recognised
    uint8_t disc_layout_ok;
    char disc_serial[32];
    uint8_t disc_iso_header_ok;
    int32_t disc_sbi_state;  // 2 present, 1 missing, else not applicable
    int32_t disc_track_count;
    int32_t disc_tracks_good;
    char disc_tracks_note[128];

    // ---- 6. disc slots ----
    const LauncherDiscEntry* discs;
    int32_t disc_count;    // 0..8
    int32_t current_disc;  // -1 none
    char disc_override[8][512];
    char disc_label[8][32];

    // ---- 7, 8. settings ----
    LauncherSettings settings;          // the live block the pages edit
    LauncherSettings default_settings;  // the port's defaults
    uint8_t has_default_settings;
    LauncherSettings preset_snapshot;  // taken when a graphics preset is applied
    uint8_t has_preset_snapshot;

    // ---- 9. UI state ----
    uint8_t saved_on_exit_notice;
    int32_t page;  // LauncherPage
    int32_t launch_state;  // 0 running, 1 play, 2 quit, 3 restart
    int32_t configured_player;  // 0..7
    uint8_t setup_wizard;  // setup_required in the pages
    int32_t toolchain_state;  // 1 nothing to do, 0 the toolchain step is pending
    uint8_t toolchain_present;
    uint8_t toolchain_version_known;
    uint8_t toolchain_kept;
    char toolchain_version[64];
    char toolchain_path[64];
    int32_t toolchain_step;
    uint8_t toolchain_passed;
    uint8_t toolchain_auto_download;
    uint8_t toolchain_update_checked;
    uint8_t toolchain_update_available;
    uint8_t toolchain_update_skipped;
    char toolchain_installed[64];
    char toolchain_latest[64];
    char toolchain_zip[512];
    char bios_console[64];
    uint8_t bios_ok;
    uint8_t bios_rejected;
    uint8_t bios_needs_rebuild;
    char bios_message[160];
    uint8_t bios_message_warning;
    uint8_t bios_found_auto;
    uint8_t bios_hide_panel;
    uint8_t bios_skip_missing;
    int32_t job_state;
    uint8_t job_running;
    float job_progress;          // -1 indeterminate
    float job_display_progress;  // used when 0 or more
    char job_title[128];
    char job_message[256];
    char status_line[256];  // job_detail in the pages
    char generate_label[64];
    char generate_text[256];
    char generate_title[128];
    uint8_t generate_rebuilds;
    uint8_t prepare_uses_selected_media;
    uint8_t media_prepare_required;
    uint8_t disc_prepare_offered;
    // Dialogs the frame draws.
    uint8_t bios_switch_open;             // "Switch BIOS?"
    uint8_t bios_prompt_open;             // "BIOS not ready to Play"
    uint8_t fmv_optimize_confirm;         // "Optimize FMV Playback?"
    uint8_t fmv_timing_confirm;           // "Apply FMV Timing Opt?"
    uint8_t skip_launcher_confirm;        // "Skip the launcher on boot?"
    uint8_t restore_defaults_confirm;     // "Restore default settings?"
    uint8_t host_lobby_open;
    uint8_t name_prompt_open;
    uint8_t network_settings_open;
    uint8_t join_password_open;
    uint8_t join_direct_open;
    uint8_t moderation_list_open;
    uint8_t report_open;
    uint8_t automatch_open;
    uint8_t match_found_open;
    // Mods.
    char mod_status[256];
    char mod_search[96];
    int32_t mod_feature_selected;
    int32_t mod_package_selected;
    int32_t mods_view;

    // ---- 10. netplay UI ----
    uint8_t lobby_text_shown;
    char player_name[64];
    char lobby_url[256];
    char lobby_name[96];
    char host_port[16];        // "7777"; lobby_port in the pages
    char public_address[64];   // "Detecting..."; public_ip in the pages
    uint8_t public_ip_asked;
    char direct_address[64];   // "127.0.0.1"
    char direct_port[16];      // "7777"
    char lobby_start_text[96];
    uint8_t joining;  // opened on the netplay pages, waiting for the host
    uint8_t lobby_connecting;
    int32_t input_delay;  // 6; 2..20
    int32_t prediction;   // 10; 2..16
    uint8_t manual_input_delay;
    uint8_t manual_prediction;
    uint8_t rollback;     // 1
    int32_t seat_count;   // 2..8
    char netplay_status[160];
    int32_t browse_mode;  // 1 LAN / Direct IP, 2 online
    int32_t selected_lobby;  // -1 none
    uint8_t lobby_is_lan;
    uint8_t host_lan;
    int32_t host_max_players;  // 2..8
    char lobby_password[64];
    char lobby_address[64];
    char lan_lobby_address[96];
    char preferred_ip[64];
    int32_t local_address_count;
    NetplayAddressEntry local_addresses[8];
    char match_relay_info[200];
    uint8_t name_prompted;
    char name_edit[64];
    char name_error[128];
    char lobby_name_error[128];
    char join_password[64];
    char report_message_id[40];
    char report_player_name[64];
    int32_t report_reason;  // 0..6
    char report_note[512];
    char report_error[160];
    uint8_t lobby_settings_open;
    uint8_t lobby_mods_open;
    char chat_input[256];
    uint32_t chat_seen_serial;
    uint8_t chat_refocus;
    char server_chat_input[256];
    uint32_t server_chat_seen_serial;
    uint8_t server_chat_refocus;
    char netplay_refusal[256];
    uint8_t in_lobby;           // set by the lobby pages when the host has no in_lobby operation
    uint8_t lobby_page_primed;  // the Lobby page's one-shot set-up ran

    // ---- 11. input ----
    uint8_t capture_active;
    int32_t capture_input;
    uint8_t capture_alternate;  // capture_slot in the pages: 1 the alternate key
    uint8_t capture_pad;
    uint8_t capture_mouse;
    uint8_t map_all;              // capture_walk in the pages: a Map All walk runs
    uint8_t map_all_pad;          // the walk binds the gamepad
    uint8_t capture_wait_release; // the pad must be idle before a press counts
    int32_t map_all_step;         // 0..23
    uint8_t shortcut_capture;  // capture_hotkey in the pages
    uint8_t hotkey_capture;    // hotkey_chord_capture in the pages
    int32_t hotkey_action;
    uint8_t camera_capture;
    int32_t camera_action;
    int32_t pad_instance[8];  // SDL instance id, 0 none
    int32_t nes_pad[8];       // instance id + 1, 0 none
    char pad_name[8][64];
    uint8_t zapper_mouse;
    uint8_t zapper_crosshair;
    char key_labels[8][24][32];
    char alt_key_labels[8][24][32];
    char pad_labels[8][24][32];
    char camera_labels[12][32];
    char hotkey_labels[18][32];

    // ---- 12. media, BIOS and job bookkeeping ----
    char size_text[48];    // "%.2f MB (%ld Mbit)", "--" without a readable file
    char source_sha1[41];  // of the hashed image, when the port lists SHA-1s
    DiscVerdict disc;      // the selected disc's identity (disc consoles)
    char bios_pending[512];   // waiting behind "Switch BIOS?"
    char bios_previous[512];  // in use before a pending BIOS was adopted
    uint8_t bios_previous_saved;
    uint8_t return_to_setup;  // the running action came from the setup wizard
    uint8_t setup_done;       // a disc prepare or rebuild succeeded this visit
    float job_spinner;        // 0..1
    uint8_t memcard_formatted[2];
    uint8_t memcard_created[2];  // formatted by this launcher
    // The first-run setup's web addresses, given by the port (null: no link).
    const char* toolchain_repo_url;     // the toolchain release channel's repository page
    const char* toolchain_release_url;  // its release page
    const char* dump_tool_url;          // the disc-dumping tool's page
};
