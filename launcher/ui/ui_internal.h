// Helpers the launcher page sources share.
#pragma once

#include <cstddef>

#include "imgui.h"
#include "launcher/launcher_theme.h"
#include "launcher/ui/launcher_ui.h"

// A theme colour as ImGui's packed colour, its alpha multiplied by `alpha`.
ImU32 ui_colour(const LauncherColor& c, float alpha = 1.0f);
ImVec4 ui_vec(const LauncherColor& c);
// The largest prefix of s[0..len) of at most `max` bytes that ends on a
// UTF-8 character boundary.
size_t utf8_cut(const char* s, size_t len, size_t max);

struct LauncherModel;

// The frame's own confirmation dialogs, each open while its model flag is.
void dialog_switch_bios(LauncherModel* m, const LauncherTheme& theme);
void dialog_bios_not_ready(LauncherModel* m, const LauncherTheme& theme);
void dialog_fmv_optimize(LauncherModel* m, const LauncherTheme& theme);
void dialog_fmv_timing(LauncherModel* m, const LauncherTheme& theme);
void dialog_skip_launcher(LauncherModel* m, const LauncherTheme& theme);
void dialog_restore_defaults(LauncherModel* m, const LauncherTheme& theme);
