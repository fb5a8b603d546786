// Item hooks and the failed-check handler of our Dear ImGui build.
// Programs leave the recorder null: the hooks then return at once. A test
// installs one to see every item (id, rectangle, label, status flags) a
// frame submits, and may replace the failed-check handler to record instead
// of stopping the process.
#pragma once

#include "imgui.h"
#include "imgui_internal.h"

struct ZepImguiRecorder {
    void* user = nullptr;
    // Every item ImGui adds: id and rectangle in screen pixels; the item
    // data carries the in-flags (null for a few internal items).
    void (*item_add)(void* user, ImGuiContext* ctx, ImGuiID id, const ImRect& bb,
                     const ImGuiLastItemData* data) = nullptr;
    // The label and status flags of the item last added (buttons, inputs...).
    void (*item_info)(void* user, ImGuiContext* ctx, ImGuiID id, const char* label,
                      ImGuiItemStatusFlags flags) = nullptr;
    // ImGui's own log lines for a test engine, already formatted.
    void (*log)(void* user, ImGuiContext* ctx, const char* text) = nullptr;
    // A debug label for an id (ImGui's id tools ask for it); null for none.
    const char* (*find_label)(void* user, ImGuiContext* ctx, ImGuiID id) = nullptr;
};

// Installs the recorder (null removes it) and switches the item hooks of
// the current context on or off to match. The table is copied.
void zep_imgui_set_recorder(const ZepImguiRecorder* recorder);
const ZepImguiRecorder* zep_imgui_recorder();

// Failed-check handler: null restores the default, which writes one line to
// standard error and aborts in builds with checks (continues under NDEBUG).
using ZepImguiAssertHandler = void (*)(const char* expr, const char* file, int line);
ZepImguiAssertHandler zep_imgui_set_assert_handler(ZepImguiAssertHandler handler);
