// Placeholder until the launcher pages are built: every page, panel and
// dialog the frame and the panel registry reach draws nothing yet. Each
// page's own change removes its entries; the last one removes the file.
#include "launcher/ui/launcher_pages.h"

void draw_dashboard_page(LauncherModel*, const LauncherTheme&, int) {}
void draw_settings_page(LauncherModel*, const LauncherTheme&) {}
void draw_netplay_page(LauncherModel*, const LauncherTheme&) {}
void draw_netplay_mode_page(LauncherModel*, const LauncherTheme&) {}
void draw_netplay_sign_in_page(LauncherModel*, const LauncherTheme&) {}
void draw_mod_features(LauncherModel*, const LauncherTheme&) {}
void draw_mod_packages(LauncherModel*, const LauncherTheme&) {}
void draw_assist_tools_page(LauncherModel*, const LauncherTheme&) {}
void draw_lobby_page(LauncherModel*, const LauncherTheme&) {}
void draw_game_panel(LauncherModel*, const LauncherTheme&) {}
void draw_controller_panel(LauncherModel*, const LauncherTheme&) {}
void draw_identity_panel(LauncherModel*, const LauncherTheme&) {}
void draw_saves_panel(LauncherModel*, const LauncherTheme&) {}
void draw_tpak_panel(LauncherModel*, const LauncherTheme&) {}
void draw_video_panel(LauncherModel*, const LauncherTheme&) {}
void draw_audio_panel(LauncherModel*, const LauncherTheme&) {}
void draw_input_panel(LauncherModel*, const LauncherTheme&) {}
void draw_system_panel(LauncherModel*, const LauncherTheme&) {}
void draw_solar_panel(LauncherModel*, const LauncherTheme&) {}
void draw_hotkeys_panel(LauncherModel*, const LauncherTheme&) {}
void draw_controller_config_panel(LauncherModel*, const LauncherTheme&) {}
void pak_body_transfer(LauncherModel*, const LauncherTheme&, int) {}
void draw_setup_wizard_modal(LauncherModel*, const LauncherTheme&) {}
void draw_player_name_modal(LauncherModel*, const LauncherTheme&) {}
void draw_host_lobby_modal(LauncherModel*, const LauncherTheme&) {}
void draw_automatch_modal(LauncherModel*, const LauncherTheme&) {}
void draw_report_message_modal(LauncherModel*, const LauncherTheme&) {}
void draw_network_settings_modal(LauncherModel*, const LauncherTheme&) {}
void draw_join_lobby_modal(LauncherModel*, const LauncherTheme&) {}
void draw_join_direct_modal(LauncherModel*, const LauncherTheme&) {}
void draw_moderation_modal(LauncherModel*, const LauncherTheme&) {}
void draw_player_name_button(LauncherModel*, const LauncherTheme&) {}

void draw_lobby_sidebar(LauncherModel*, const LauncherTheme&, float, float, float) {}
void draw_netplay_sidebar_actions(LauncherModel*, const LauncherTheme&, float, float, float) {}void binding_capture_event(LauncherModel*, const SDL_Event*) {}
void binding_capture_dpad_poll(LauncherModel*) {}
bool binding_walk_idle(const LauncherModel*) { return true; }

bool launcher_mod_feature_listed(const LauncherModel*, const VarnLauncherCModFeature* feature) { return feature != nullptr; }
