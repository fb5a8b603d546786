// The panel registry the pages look their panels up in, its visibility
// predicates and accessors, and the controller-pak kinds.
#include <cstring>

#include "launcher/launcher_console_ops.h"
#include "launcher/launcher_media.h"
#include "launcher/launcher_model.h"
#include "launcher/ui/launcher_pages.h"
#include "launcher/ui/launcher_ui.h"

namespace {

// Builds the fixed table that ties a panel id to its column, visibility predicate and draw
// function, and answers lookups against it. A page passes its console's id list to panel_find,
// which checks the list, then this table, then the predicate, and yields a row or null. A null
// predicate means the panel is not conditional. The row with a null id ends the scan in
// launcher_panel_lookup, so it must stay last.
const LauncherPanel PANELS[] = {
    {"game", 0, PANEL_LEFT, nullptr, draw_game_panel},
    {"controller", 0, PANEL_RIGHT, nullptr, draw_controller_panel},
    {"identity", 0, PANEL_RIGHT, panel_visible_identity, draw_identity_panel},
    {"save", 0, PANEL_FULL, panel_visible_save, draw_saves_panel},
    {"tpak", 0, PANEL_RIGHT, panel_visible_tpak, draw_tpak_panel},
    {"video", 1, PANEL_LEFT, nullptr, draw_video_panel},
    {"audio", 1, PANEL_RIGHT, nullptr, draw_audio_panel},
    {"input", 1, PANEL_RIGHT, panel_visible_input, draw_input_panel},
    {"system", 1, PANEL_RIGHT, panel_visible_system, draw_system_panel},
    {"solar", 1, PANEL_RIGHT, panel_visible_solar, draw_solar_panel},
    {"hotkeys", 1, PANEL_FULL, nullptr, draw_hotkeys_panel},
    {"controller_config", 2, PANEL_FULL, nullptr, draw_controller_config_panel},
    {nullptr, 0, 0, nullptr, nullptr},
};

// The row's position is the pak kind: panel_visible_tpak indexes this table with 0 or 1, so the
// order must match those values.
const LauncherPakKind PAK_KINDS[] = {
    {0, "None", nullptr},
    {1, "Transfer Pak", pak_body_transfer},
};

}  // namespace

// The table has no end marker, so a caller that walks it needs the count; a null count pointer is
// accepted.
const LauncherPakKind* launcher_pak_kinds(int* count) {
    if (count) *count = int(sizeof PAK_KINDS / sizeof PAK_KINDS[0]);
    return PAK_KINDS;
}

// Mode 2 shows the panel with or without a save, mode 1 only while a battery save is present, and
// other values hide it.
int panel_visible_save(const LauncherModel* m) {
    if (!m || !m->console) return 0;
    const int mode = m->console->save_panel;
    return mode == 2 || (mode == 1 && m->battery_save_present);
}

int panel_visible_solar(const LauncherModel* m) { return m && m->solar_offered; }

// The identity panel edits the console nickname: it shows when the port
// offers one.
int panel_visible_identity(const LauncherModel* m) { return m && m->console_nickname_offered; }

int panel_visible_tpak(const LauncherModel* m) {
    if (!m || !m->controller_paks_offered) return 0;
    const int slots = launcher_pak_slot_count(m);
    for (int i = 0; i < slots; ++i) {
        // Folding the kind to 0 or 1 keeps the index inside the two-row table. One slot of kind 1
        // is enough to show the panel, since only that row has a body.
        const int kind = launcher_pak_kind(m, i) ? 1 : 0;
        if (PAK_KINDS[kind].body) return 1;
    }
    return 0;
}

int panel_visible_system(const LauncherModel* m) { return launcher_system_panel_visible(m); }

int panel_visible_input(const LauncherModel* m) {
    return launcher_multitap_available(m) || launcher_multitap_analog_available(m) || launcher_stylus_available(m);
}

const LauncherPanel* launcher_panel_table() { return PANELS; }

const LauncherPanel* launcher_panel_lookup(const char* id) {
    if (!id) return nullptr;
    for (const LauncherPanel* p = PANELS; p->id; ++p)
        if (std::strcmp(p->id, id) == 0) return p;
    return nullptr;
}

bool launcher_panel_visible(const LauncherPanel* panel, const LauncherModel* m) {
    if (!panel) return false;
    return !panel->visible || panel->visible(m) != 0;
}

// Returns null alike for an id the console does not list, an unknown id and a hidden panel, so
// callers need a single null check. The list must end with a null pointer.
const LauncherPanel* panel_find(const char* const* list, const char* id, const LauncherModel* m) {
    if (!list || !id) return nullptr;
    bool listed = false;
    for (const char* const* p = list; *p; ++p)
        if (std::strcmp(*p, id) == 0) {
            listed = true;
            break;
        }
    if (!listed) return nullptr;
    const LauncherPanel* row = launcher_panel_lookup(id);
    if (!row) return nullptr;
    if (row->visible && row->visible(m) == 0) return nullptr;
    return row;
}

const char* launcher_ui_backend_name() { return "Dear ImGui"; }
