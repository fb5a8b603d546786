// Pieces one launcher page builds and other pages reuse: the input
// widgets, the system and disc panels' bodies, the game-file pickers, the
// folder check and the mod option rows. UI thread only, inside an ImGui
// frame unless it says otherwise.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include <SDL3/SDL_gamepad.h>

#include "launcher/launcher_picker.h"
#include "launcher/launcher_theme.h"

struct LauncherModel;
struct LauncherModProvider;
struct VarnLauncherCModFeature;
struct VarnLauncherCModOption;
struct VarnLauncherCModResource;

// ---- input widgets (Dashboard and Settings) -------------------------------

// The items of an input source combo the caller has opened; applies the
// choice for `player`.
void draw_input_source_combo(LauncherModel* m, int player);
// The token of one pad button ("select", "l1", ...; "button" when unnamed).
const char* pad_button_token(SDL_GamepadButton button);
// The text of a BindingCode, snprintf-style into out[size].
void binding_code_text(int code, char* out, size_t size);
// Whether a host shortcut table shows its Controller column.
bool shortcut_pad_column_visible(LauncherModel* m);
// The controller-pak kind combo of one player, `width` wide.
void draw_pak_kind_combo(LauncherModel* m, int player, float width);
// The hint line under a psx shortcut table.
void draw_ps1_shortcut_hint(LauncherModel* m, const LauncherTheme& theme);

// ---- panel bodies and pickers ---------------------------------------------

void draw_system_controls(LauncherModel* m, const LauncherTheme& theme);
void draw_disc_checklist(LauncherModel* m, const LauncherTheme& theme, float width);
// The password line and the battery save line.
void draw_save_row(LauncherModel* m, const LauncherTheme& theme);
// A file picker for a BIOS image; the choice goes to bios_select.
void request_bios_picker(LauncherModel* m, const char* title, int flag);
// A file picker for the game file; the choice goes to rom_select.
void request_rom_picker(LauncherModel* m, const char* title, const char* const* patterns, int count,
                        const char* filter_label, int value);
// request_rom_picker titled "Select <media noun>" with the model's or the
// console's patterns.
void request_media_picker(LauncherModel* m);
// Fills a game-file request (kind 0) with its default path.
void make_game_file_request(PickerRequest* out, LauncherModel* m, const char* title, const char* const* patterns,
                            int count, const char* filter_label, int value);

// ---- folders ----------------------------------------------------------------

// The file URI of an existing folder, or false with a reason in `error`.
bool folder_open_url(const char* folder, std::string* url, std::string* error);

// ---- mod features -----------------------------------------------------------

// One feature option, drawn and committed through the provider.
void draw_mod_option_row(LauncherModel* m, const VarnLauncherCModFeature* feature, const VarnLauncherCModOption* option);
bool launcher_mod_feature_listed(const LauncherModProvider* provider, const VarnLauncherCModFeature* feature);
bool launcher_mod_package_listed(const LauncherModProvider* provider, const char* package_id);
int launcher_mod_feature_listed_count(const LauncherModProvider* provider);
// Opens the picker for one resource; `done` (may be empty) gets the path.
void pick_mod_feature_resource(LauncherModel* m, const char* package_id, const char* feature_id,
                               const VarnLauncherCModResource& resource,
                               std::function<void(const char* path, bool ok)> done);
// Asks for the first required resource without a path at or after `start`.
void prompt_missing_mod_resources(LauncherModel* m, const std::string& package_id, const std::string& feature_id,
                                  int start);
