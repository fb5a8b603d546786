// Outside texts of the lobby records made safe to draw, and the small
// drawing helpers of the Lobby page and the match dialogs.
#include <cstdint>
#include <cstring>

#include "imgui.h"
#include "launcher/launcher_entry.h"
#include "launcher/launcher_model.h"
#include "launcher/netplay/emoji_glyphs.h"
#include "launcher/netplay/lobby_internal.h"
#include "launcher/netplay/peer_text.h"
#include "launcher/ui/ui_internal.h"

// Cleans and copies text for display, and wraps ImGui calls so that labels are drawn exactly as
// given. Record text goes through lobby_clean, and lobby_display then adds the emoji glyph step.
// The widget helpers give ImGui an id and paint the visible text themselves, which keeps "##" in a
// name from being taken as id syntax.
void lobby_clean(const char* field, size_t size, char* out, size_t out_size) {
    peer_text_clean(field, size, out, out_size);
}

std::string lobby_clean_string(const char* field, size_t size) {
    const size_t n = field ? strnlen(field, size) : 0;
    // Leaves room for three output bytes per input byte plus the terminator. A null field still
    // gets a one-byte buffer.
    std::string buf(n * 3 + 1, '\0');
    lobby_clean(field, size, &buf[0], buf.size());
    // Drops the unused zero bytes, which would otherwise count towards size() and break
    // comparisons.
    buf.resize(std::strlen(buf.c_str()));
    return buf;
}

void lobby_display(const char* field, size_t size, char* out, size_t out_size) {
    if (!out || out_size == 0) return;
    char clean[1024];
    // Cleaning comes first, so the glyph step works on cleaned text. The limit is the smaller of
    // the local buffer and the caller's.
    lobby_clean(field, size, clean, sizeof clean < out_size ? sizeof clean : out_size);
    emoji_text_to_glyphs(clean, out, out_size);
}

// Null text gives an empty string, and the result is always terminated. Cutting "ab…" for a size
// of 5 would split the three-byte "…", so k moves from 4 back to 2 and "ab" remains.
void lobby_copy(char* out, size_t size, const char* text) {
    if (!out || size == 0) return;
    const size_t n = text ? std::strlen(text) : 0;
    size_t k = n < size - 1 ? n : size - 1;
    // Back off to the start of a character the cut would split.
    if (k < n)
        while (k > 0 && (static_cast<unsigned char>(text[k]) & 0xC0) == 0x80) --k;
    if (k) std::memcpy(out, text, k);
    out[k] = 0;
}

const char* lobby_t(const char* text) { return launcher_text(text); }

void lobby_text(const LauncherColor& c, const char* text) {
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(c.r, c.g, c.b, c.a));
    ImGui::TextUnformatted(text ? text : "");
    ImGui::PopStyleColor();
}

void lobby_text_wrapped(const LauncherColor& c, const char* text, float wrap_width) {
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(c.r, c.g, c.b, c.a));
    // ImGui takes the wrap position in window coordinates, hence the cursor offset. A width of 0
    // or less wraps at the window's edge.
    ImGui::PushTextWrapPos(wrap_width > 0 ? ImGui::GetCursorPosX() + wrap_width : 0.0f);
    ImGui::TextUnformatted(text ? text : "");
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
}

bool lobby_selectable(const char* id, const char* text, bool selected) {
    // Taken before the Selectable, which moves the cursor to the next line.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const bool pressed = ImGui::Selectable(id, selected, 0, ImVec2(0, ImGui::GetTextLineHeight()));
    ImGui::GetWindowDrawList()->AddText(at, ImGui::GetColorU32(ImGuiCol_Text), text ? text : "");
    return pressed;
}

bool lobby_button(const char* id, const char* text, float width, float height) {
    const bool pressed = ui_button(id, ImVec2(width, height));
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    const char* t = text ? text : "";
    // The false keeps "##" and what follows in the measurement, matching what AddText draws.
    const ImVec2 size = ImGui::CalcTextSize(t, nullptr, false);
    const ImGuiStyle& style = ImGui::GetStyle();
    // Text 60 wide in a button 100 wide starts 20 in. Text too wide to centre starts at the left
    // padding, and the clip rectangle cuts off its end.
    const float x = size.x < b.x - a.x ? a.x + (b.x - a.x - size.x) * 0.5f : a.x + style.FramePadding.x;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->PushClipRect(a, b, true);
    dl->AddText(ImVec2(x, a.y + (b.y - a.y - size.y) * 0.5f), ImGui::GetColorU32(ImGuiCol_Text), t);
    dl->PopClipRect();
    return pressed;
}

// ImGui::GetTime needs a current context, so callers without one get 0.
double lobby_now() { return ImGui::GetCurrentContext() ? ImGui::GetTime() : 0.0; }

bool lobby_is_psx(const LauncherModel* m) {
    return m && m->console && m->console->id && std::strcmp(m->console->id, "psx") == 0;
}
