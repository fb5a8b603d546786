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
