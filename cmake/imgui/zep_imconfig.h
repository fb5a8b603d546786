// Build configuration of the Dear ImGui library every program here links.
// 32-bit character codes: the launcher's fonts and emoji glyphs use code
// points above U+FFFF. The item hooks are compiled in so a test can record
// every item a frame submits; they do nothing until a recorder is set
// (zep_imgui_hooks.h). Failed ImGui checks go to a handler a test can swap.
#pragma once

#define IMGUI_USE_WCHAR32
#define IMGUI_ENABLE_TEST_ENGINE

// Called with the failed expression, its file and line. Defined in
// zep_imgui_hooks.cpp; the handler it calls is replaceable.
void zep_imgui_assert_failed(const char* expr, const char* file, int line);
#define IM_ASSERT(_EXPR) ((_EXPR) ? (void)0 : zep_imgui_assert_failed(#_EXPR, __FILE__, __LINE__))
