// Placeholder until the launcher pages are built: every page, panel and
// dialog the frame and the panel registry reach draws nothing yet, and the
// pieces pages share answer as if nothing were set up. Each page's own
// change removes its entries; the last one removes the file.
#include <SDL3/SDL_gamepad.h>

#include "launcher/launcher_netplay_ops.h"
#include "launcher/netplay/netplay_widgets.h"
#include "launcher/ui/launcher_pages.h"
#include "launcher/ui/page_shared.h"

// ---- Dashboard and Settings pages -------------------------------------------

// ---- Controller page and binding capture ------------------------------------
void draw_assist_tools_page(LauncherModel*, const LauncherTheme&) {}
void draw_solar_panel(LauncherModel*, const LauncherTheme&) {}
void draw_controller_config_panel(LauncherModel*, const LauncherTheme&) {}
void binding_capture_event(LauncherModel*, const SDL_Event*) {}
void binding_capture_dpad_poll(LauncherModel*) {}
bool binding_walk_idle(const LauncherModel*) { return true; }
bool folder_open_url(const char*, std::string* url, std::string* error) {
    if (url) url->clear();
    if (error) *error = "No folder selected.";
    return false;
}

// ---- Mods pages and first-run setup -----------------------------------------
void draw_mod_features(LauncherModel*, const LauncherTheme&) {}
void draw_mod_packages(LauncherModel*, const LauncherTheme&) {}
void draw_setup_wizard_modal(LauncherModel*, const LauncherTheme&) {}
void draw_mod_option_row(LauncherModel*, const VarnLauncherCModFeature*, const VarnLauncherCModOption*) {}
bool launcher_mod_feature_listed(const LauncherModProvider*, const VarnLauncherCModFeature* feature) {
    return feature != nullptr;
}
bool launcher_mod_package_listed(const LauncherModProvider*, const char* package_id) { return package_id != nullptr; }
int launcher_mod_feature_listed_count(const LauncherModProvider*) { return 0; }
void pick_mod_feature_resource(LauncherModel*, const char*, const char*, const VarnLauncherCModResource&,
                               std::function<void(const char*, bool)>) {}
void prompt_missing_mod_resources(LauncherModel*, const std::string&, const std::string&, int) {}

// ---- Netplay browser, identity and dialogs ----------------------------------
void draw_netplay_page(LauncherModel*, const LauncherTheme&) {}
void draw_netplay_mode_page(LauncherModel*, const LauncherTheme&) {}
void draw_netplay_sign_in_page(LauncherModel*, const LauncherTheme&) {}
void draw_identity_panel(LauncherModel*, const LauncherTheme&) {}
void draw_player_name_modal(LauncherModel*, const LauncherTheme&) {}
void draw_report_message_modal(LauncherModel*, const LauncherTheme&) {}
void draw_network_settings_modal(LauncherModel*, const LauncherTheme&) {}
void draw_join_lobby_modal(LauncherModel*, const LauncherTheme&) {}
void draw_join_direct_modal(LauncherModel*, const LauncherTheme&) {}
void draw_moderation_modal(LauncherModel*, const LauncherTheme&) {}
void draw_player_name_button(LauncherModel*, const LauncherTheme&) {}
void draw_netplay_sidebar_actions(LauncherModel*, const LauncherTheme&, float, float, float) {}
void draw_chat(LauncherModel*, const LauncherTheme&, const ChatOps&, const char*, const char*, const char*, const char*,
               const char*, char*, uint32_t*, uint8_t*) {}
void draw_player_menu(LauncherModel*, const LauncherTheme&, const char*, const char*, const char*) {}
void draw_room_panel(LauncherModel*, const LauncherTheme&, const LauncherNetplayOps*) {}
void draw_copyable_field(const char*, char*, size_t, const LauncherTheme&) {}
void draw_mod_files_needed_modal(LauncherModel*, const LauncherTheme&, const LauncherNetplayOps*, bool) {}
const char* online_display_name(const LauncherModel*) { return ""; }
void lobby_connect(LauncherModel*) {}
void lobby_join_selected(LauncherModel*) {}
void automatch_join(LauncherModel*, const AutomatchQueue&) {}

// ---- Lobby page and match dialogs -------------------------------------------
