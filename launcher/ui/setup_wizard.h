// The first-run setup: the wizard modal, the progress modal that replaces
// it while a job runs, and the per-slot disc picker it opens.
#pragma once

#include <cstddef>

#include "launcher/launcher_theme.h"

struct LauncherModel;

// "Setup progress": requested every call; its body is draw_setup_progress.
void draw_setup_progress_modal(LauncherModel* m, const LauncherTheme& theme);
void draw_setup_progress(LauncherModel* m, const LauncherTheme& theme);
// The picker of one disc slot; the choice goes to launcher_disc_set_path.
void request_disc_slot_picker(LauncherModel* m, int slot, int embedded);
// The longest prefix of `text` that, with "…" appended, wraps at `width`
// into at most `max_height`; the whole text when it fits. `out` holds 260.
void setup_fit_two_lines(const char* text, float width, float max_height, char* out, size_t size);
// The console family the wizard words itself for.
enum SetupFamily : int { SETUP_OTHER = 0, SETUP_PSX, SETUP_GBA, SETUP_SNES };
SetupFamily setup_family(const char* platform_name);
