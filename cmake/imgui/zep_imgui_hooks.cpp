// The four item hooks ImGui calls when built with them, forwarding to the
// recorder a test installs, and the replaceable failed-check handler.
#include "zep_imgui_hooks.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {

// Routes ImGui's item hooks to one process-wide recorder and its failed checks to one replaceable
// function. Each hook tests g_recorder_set and then its own callback, so a recorder may fill in
// just the entries it wants. Installing or removing a recorder also sets the hook flag of the
// current ImGui context.
ZepImguiRecorder g_recorder;
bool g_recorder_set = false;

void default_assert(const char* expr, const char* file, int line) {
    std::fprintf(stderr, "[imgui] check failed: %s (%s:%d)\n", expr ? expr : "", file ? file : "", line);
#ifndef NDEBUG
    std::abort();
#endif
}

ZepImguiAssertHandler g_assert = default_assert;

}  // namespace

void zep_imgui_assert_failed(const char* expr, const char* file, int line) { g_assert(expr, file, line); }

ZepImguiAssertHandler zep_imgui_set_assert_handler(ZepImguiAssertHandler handler) {
    ZepImguiAssertHandler old = g_assert;
    // g_assert is never null, so zep_imgui_assert_failed calls it untested. The handler returned
    // lets a test put the previous one back.
    g_assert = handler ? handler : default_assert;
    return old;
}

void zep_imgui_set_recorder(const ZepImguiRecorder* recorder) {
    g_recorder_set = recorder != nullptr;
    g_recorder = recorder ? *recorder : ZepImguiRecorder{};
    // With no current context the table is kept but no hook flag is set, so create the context
    // before installing the recorder.
    if (ImGuiContext* ctx = ImGui::GetCurrentContext()) ctx->TestEngineHookItems = g_recorder_set;
}

const ZepImguiRecorder* zep_imgui_recorder() { return g_recorder_set ? &g_recorder : nullptr; }

void ImGuiTestEngineHook_ItemAdd(ImGuiContext* ctx, ImGuiID id, const ImRect& bb, const ImGuiLastItemData* data) {
    if (g_recorder_set && g_recorder.item_add) g_recorder.item_add(g_recorder.user, ctx, id, bb, data);
}

void ImGuiTestEngineHook_ItemInfo(ImGuiContext* ctx, ImGuiID id, const char* label, ImGuiItemStatusFlags flags) {
    if (g_recorder_set && g_recorder.item_info) g_recorder.item_info(g_recorder.user, ctx, id, label, flags);
}

void ImGuiTestEngineHook_Log(ImGuiContext* ctx, const char* fmt, ...) {
    if (!g_recorder_set || !g_recorder.log || !fmt) return;
    // Text past 511 characters is cut. The buffer ends with this call, so a recorder that keeps
    // the line must copy it.
    char line[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(line, sizeof line, fmt, ap);
    va_end(ap);
    g_recorder.log(g_recorder.user, ctx, line);
}

const char* ImGuiTestEngine_FindItemDebugLabel(ImGuiContext* ctx, ImGuiID id) {
    if (g_recorder_set && g_recorder.find_label) return g_recorder.find_label(g_recorder.user, ctx, id);
    return nullptr;
}
