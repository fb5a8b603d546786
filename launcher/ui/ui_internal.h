// Helpers the launcher page sources share.
#pragma once

#include <cstddef>

#include "imgui.h"
#include "launcher/launcher_theme.h"

// A theme colour as ImGui's packed colour, its alpha multiplied by `alpha`.
ImU32 ui_colour(const LauncherColor& c, float alpha = 1.0f);
ImVec4 ui_vec(const LauncherColor& c);
// The largest prefix of s[0..len) of at most `max` bytes that ends on a
// UTF-8 character boundary.
size_t utf8_cut(const char* s, size_t len, size_t max);
