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
void draw_dashboard_page(LauncherModel*, const LauncherTheme&, int) {}
void draw_settings_page(LauncherModel*, const LauncherTheme&) {}
void draw_game_panel(LauncherModel*, const LauncherTheme&) {}
void draw_controller_panel(LauncherModel*, const LauncherTheme&) {}
void draw_saves_panel(LauncherModel*, const LauncherTheme&) {}
void draw_tpak_panel(LauncherModel*, const LauncherTheme&) {}
void draw_video_panel(LauncherModel*, const LauncherTheme&) {}
void draw_audio_panel(LauncherModel*, const LauncherTheme&) {}
void draw_input_panel(LauncherModel*, const LauncherTheme&) {}
void draw_system_panel(LauncherModel*, const LauncherTheme&) {}
void draw_hotkeys_panel(LauncherModel*, const LauncherTheme&) {}
void pak_body_transfer(LauncherModel*, const LauncherTheme&, int) {}
void draw_input_source_combo(LauncherModel*, int) {}
const char* pad_button_token(SDL_GamepadButton) { return "button"; }
void binding_code_text(int, char* out, size_t size) { if (out && size) out[0] = 0; }
bool shortcut_pad_column_visible(LauncherModel*) { return true; }
void draw_pak_kind_combo(LauncherModel*, int, float) {}
void draw_ps1_shortcut_hint(LauncherModel*, const LauncherTheme&) {}
void draw_system_controls(LauncherModel*, const LauncherTheme&) {}
void draw_disc_checklist(LauncherModel*, const LauncherTheme&, float) {}
void draw_save_row(LauncherModel*, const LauncherTheme&) {}
void request_bios_picker(LauncherModel*, const char*, int) {}
void request_rom_picker(LauncherModel*, const char*, const char* const*, int, const char*, int) {}
void request_media_picker(LauncherModel*) {}
void make_game_file_request(PickerRequest* out, LauncherModel*, const char*, const char* const*, int, const char*,
                            int) { if (out) *out = PickerRequest{}; }

// ---- Controller page and binding capture ------------------------------------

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

// ---- Lobby page and match dialogs -------------------------------------------
