// The netplay pages' own pieces that other screens reuse. UI thread only.
#pragma once

#include "launcher/launcher_theme.h"

// One choice card of the netplay mode page (`width` by 150 pixels); true
// when it was clicked.
bool draw_mode_card(const LauncherTheme& theme, const char* id, const char* title, const char* body, bool accent,
                    float width);
