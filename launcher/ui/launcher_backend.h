// The launcher pages' run loop, as the launcher entry calls it.
#pragma once

#include "launcher/launcher_theme.h"

struct LauncherPlatform;
struct LauncherModel;

// Runs the pages until the model's launch state is set or the window is
// closed; returns the state: 1 play, 2 quit, 3 restart.
int backend_run(LauncherPlatform* platform, LauncherModel* model, const LauncherTheme& theme);
