// The launcher pages' shared pieces: the panel registry and its lookup,
// the published theme, asset paths, the widgets that give the launcher its
// look, the picked-path completions, and the frame that draws one whole
// launcher frame. Everything here runs on the UI thread inside an ImGui
// frame unless it says otherwise.
#pragma once

#include <cstddef>
#include <string>

#include "launcher/launcher_picker.h"
#include "launcher/launcher_theme.h"

struct LauncherModel;
struct ImVec2;

// ---- panel registry ----------------------------------------------------------

enum LauncherPanelColumn : int { PANEL_LEFT = 0, PANEL_RIGHT = 1, PANEL_FULL = 2 };

struct LauncherPanel {
    const char* id;  // null ends the table
    int page;        // 0 Dashboard, 1 Settings, 2 Controller
    int column;      // LauncherPanelColumn
    int (*visible)(const LauncherModel* m);  // null: always
    void (*draw)(LauncherModel* m, const LauncherTheme& theme);
};

// The registry row for `id` when `list` (null-terminated ids of one page
// of the console) names it and its predicate answers non-zero; else null.
const LauncherPanel* panel_find(const char* const* list, const char* id, const LauncherModel* m);
const LauncherPanel* launcher_panel_lookup(const char* id);
bool launcher_panel_visible(const LauncherPanel* panel, const LauncherModel* m);
const LauncherPanel* launcher_panel_table();
const char* launcher_ui_backend_name();

int panel_visible_save(const LauncherModel* m);
int panel_visible_solar(const LauncherModel* m);
int panel_visible_identity(const LauncherModel* m);
int panel_visible_tpak(const LauncherModel* m);
int panel_visible_system(const LauncherModel* m);
int panel_visible_input(const LauncherModel* m);

// The two controller-pak kinds: 0 "None" without a body, 1 "Transfer Pak".
struct LauncherPakKind {
    int kind;
    const char* label;
    void (*body)(LauncherModel* m, const LauncherTheme& theme, int player);
};
const LauncherPakKind* launcher_pak_kinds(int* count);

// ---- theme and assets --------------------------------------------------------

// The theme the run loop publishes for the widgets; a neutral built-in one
// until then.
const LauncherTheme& launcher_ui_theme();
void launcher_ui_set_theme(const LauncherTheme* theme);

// Path of an asset beside the executable; absolute paths pass unchanged.
std::string launcher_asset_path(const char* relative);

// ---- widgets -----------------------------------------------------------------

// ImGui::Button with its label centred in any height: a button lower than
// the font and both frame paddings would keep the label one padding from
// its top, below the middle. The back end's file browser uses it too.
bool ui_button(const char* label, const ImVec2& size);
void draw_backdrop(const ImVec2& pos, const ImVec2& size);
void draw_section_header(const char* text);
void draw_verdict_glyph(bool ok, const LauncherTheme& theme);
// Fits `text` into `width` pixels by cutting whole characters from the
// front behind "…"; `out` is always terminated within `size` (at least 4).
void ellipsize_front(const char* text, char* out, size_t size, float width);
void draw_image_fit(unsigned texture, int tw, int th, float bw, float bh);
// Whether the dialog `title` may open this frame: it is open already, it is
// opened from inside another dialog (and stacks over it), or no dialog or
// popup shows. Two dialogs that each opened every frame regardless would
// replace each other and neither would show; the waiting one opens on the
// frame after the other closes.
bool ui_dialog_may_open(const char* title);
bool draw_sidebar_button(const char* id, const char* label, bool enabled, bool triangle, const ImVec2& size);

// ---- picked-path completions -------------------------------------------------
// Each ignores a cancelled pick (null path) and hands the path to one
// operation; the model and slot are captured by value.

enum PickedPathTarget : int {
    PICKED_ROM,            // rom_select
    PICKED_BIOS,           // bios_select
    PICKED_BATTERY_SAVE,   // launcher_battery_save_import
    PICKED_SHADER,         // launcher_shader_set
    PICKED_HD_PACK,        // launcher_hd_pack_set
    PICKED_MSU1_DIR,       // launcher_msu1_dir_set
    PICKED_ROM_PATCH,      // launcher_rom_patch_set
    PICKED_TOOLCHAIN_ZIP,  // the model's toolchain zip path
    PICKED_DISC_PREPARE,   // job_start_disc_prepare
    PICKED_DISC_SLOT,      // launcher_disc_set_path (slot)
    PICKED_MEMCARD,        // launcher_memcard_set_path (slot)
    PICKED_MEMCARD_NEW,    // launcher_memcard_create (slot)
    PICKED_TPAK_SAVE,      // launcher_tpak_set_save (slot)
    PICKED_TPAK_ROM,       // launcher_tpak_set_rom (slot)
};
PickerCompletion picked_path_completion(LauncherModel* m, PickedPathTarget target, int slot = 0);

// ---- the frame ---------------------------------------------------------------

// One whole launcher frame, between ImGui::NewFrame and ImGui::Render.
void draw_launcher_frame(LauncherModel* m, const LauncherTheme& theme, int window_width);
void draw_rom_patch(LauncherModel* m, const LauncherTheme& theme);
// The action strip below the page body: PLAY (or RESUME) and its gate,
// the page's own controls.
void draw_launcher_sidebar(LauncherModel* m, const LauncherTheme& theme);

// ---- fonts -------------------------------------------------------------------

// Rebuilds the font atlas (Latin base font, or ImGui's own when that file
// is missing or damaged, with the other three merged when they check out)
// and the style from the theme. Between frames, on the UI thread.
bool launcher_fonts_build(const LauncherTheme& theme, const char* latin, const char* japanese, const char* symbols,
                          const char* emoji, float display_scale);
// The font file's header and table directory lie within its bytes.
bool launcher_font_data_valid(const unsigned char* data, size_t size);

// ---- process-wide objects -------------------------------------------------------

// Constructs, empty and in this order, the built-in browser's state, the
// emoji glyph cache and the "Mod files needed" signature; a static
// initialiser calls it before main, and backend_run touches none of them.
void init_launcher_statics();
