// Builds the model for one launcher visit.
#pragma once

#include "launcher/launcher_model.h"

// Zeroes `m`, copies and clamps the descriptor (may be null), takes a
// repaired working copy of `settings` (may be null), picks the console,
// restores the last media selection (the initial path when it is present,
// else the media path files) and checks it, then sets the start page.
void launcher_model_init(LauncherModel* m, const LauncherSettings* settings, const LauncherDescriptor* d,
                         const char* initial_path);
