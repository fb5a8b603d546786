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

// ---- Netplay browser, identity and dialogs ----------------------------------

// ---- Lobby page and match dialogs -------------------------------------------
