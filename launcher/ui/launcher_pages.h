// The pages, panels and dialogs the frame and the registry call. Each is
// drawn inside the current ImGui window with the model and theme.
#pragma once

#include "launcher/launcher_theme.h"

struct LauncherModel;
struct VarnLauncherCModFeature;
union SDL_Event;

void draw_dashboard_page(LauncherModel* m, const LauncherTheme& theme, int window_width);  // Dashboard page
void draw_settings_page(LauncherModel* m, const LauncherTheme& theme);  // Settings page
void draw_netplay_page(LauncherModel* m, const LauncherTheme& theme);  // lobby browser
void draw_netplay_mode_page(LauncherModel* m, const LauncherTheme& theme);  // netplay mode page
void draw_netplay_sign_in_page(LauncherModel* m, const LauncherTheme& theme);  // sign-in page
void draw_mod_features(LauncherModel* m, const LauncherTheme& theme);  // Features tab
void draw_mod_packages(LauncherModel* m, const LauncherTheme& theme);  // Installed packages tab
void draw_assist_tools_page(LauncherModel* m, const LauncherTheme& theme);  // Assist Tools page
void draw_lobby_page(LauncherModel* m, const LauncherTheme& theme);  // Lobby page
void draw_game_panel(LauncherModel* m, const LauncherTheme& theme);  // panel "game"
void draw_controller_panel(LauncherModel* m, const LauncherTheme& theme);  // panel "controller"
void draw_identity_panel(LauncherModel* m, const LauncherTheme& theme);  // panel "identity"
void draw_saves_panel(LauncherModel* m, const LauncherTheme& theme);  // panel "save"
void draw_tpak_panel(LauncherModel* m, const LauncherTheme& theme);  // panel "tpak"
void draw_video_panel(LauncherModel* m, const LauncherTheme& theme);  // panel "video"
void draw_audio_panel(LauncherModel* m, const LauncherTheme& theme);  // panel "audio"
void draw_input_panel(LauncherModel* m, const LauncherTheme& theme);  // panel "input"
void draw_system_panel(LauncherModel* m, const LauncherTheme& theme);  // panel "system"
void draw_solar_panel(LauncherModel* m, const LauncherTheme& theme);  // panel "solar"
void draw_hotkeys_panel(LauncherModel* m, const LauncherTheme& theme);  // panel "hotkeys"
void draw_controller_config_panel(LauncherModel* m, const LauncherTheme& theme);  // panel "controller_config"
void pak_body_transfer(LauncherModel* m, const LauncherTheme& theme, int player);  // Transfer Pak body
void draw_setup_wizard_modal(LauncherModel* m, const LauncherTheme& theme);  // first-run setup
void draw_player_name_modal(LauncherModel* m, const LauncherTheme& theme);  // Player Name dialog
void draw_host_lobby_modal(LauncherModel* m, const LauncherTheme& theme);  // Host Lobby dialog
void draw_automatch_modal(LauncherModel* m, const LauncherTheme& theme);  // automatch dialogs
void draw_report_message_modal(LauncherModel* m, const LauncherTheme& theme);  // report dialog
void draw_network_settings_modal(LauncherModel* m, const LauncherTheme& theme);  // "Network Settings"
void draw_join_lobby_modal(LauncherModel* m, const LauncherTheme& theme);  // "Join Lobby"
void draw_join_direct_modal(LauncherModel* m, const LauncherTheme& theme);  // "Join Direct"
void draw_moderation_modal(LauncherModel* m, const LauncherTheme& theme);  // "Ignored & Blocked"
void draw_player_name_button(LauncherModel* m, const LauncherTheme& theme);  // header player-name button

void draw_lobby_sidebar(LauncherModel* m, const LauncherTheme& theme, float x, float y, float width);  // Lobby page sidebar
void draw_netplay_sidebar_actions(LauncherModel* m, const LauncherTheme& theme, float x, float y, float width);  // lobby browser actions
// Binding capture: takes every event while a capture runs; the d-pad poll
// once a frame; whether the controller panel's pad walk is idle.
void binding_capture_event(LauncherModel* m, const SDL_Event* event);
void binding_capture_dpad_poll(LauncherModel* m);
bool binding_walk_idle(const LauncherModel* m);
