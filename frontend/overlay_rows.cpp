// The rows of the overlay view's current page (items with their values,
// steppers and the text box, and folders) and the message window.
#include <algorithm>
#include <cstdio>

#include "frontend/menu_host.h"
#include "frontend/settings_menu.h"
#include "imgui.h"

namespace {
ImVec4 v4(OverlayColor c) { return ImVec4(c.r, c.g, c.b, c.a); }
ImU32 u32(OverlayColor c) { return ImGui::ColorConvertFloat4ToU32(v4(c)); }

// Sets both fields together, because a row is highlighted only when in_category is set and the
// cursor matches. settings_menu_activate is given no row index, so callers select the row first.
void select_row(SettingsMenu* menu, size_t i) {
    menu->cursor = i;
    menu->in_category = 1;
}

// Returns true when the folder was entered (the page changed under us).
bool folder_row(SettingsMenu* menu, const OverlayTheme& t, size_t i, const char* name) {
    // Callers pass names of at most 95 characters, so with the three-character suffix and the
    // terminator 99 bytes are needed.
    char label[112];
    snprintf(label, sizeof label, "%s  >", name);
    const bool selected = menu->in_category && i == menu->cursor;
    if (ImGui::Selectable(label, selected, 0, ImVec2(0, t.row_height))) {
        select_row(menu, i);
        // When entering fails, false is returned and the caller goes on drawing the current page.
        if (settings_menu_enter_folder(menu, i)) return true;
    } else if (ImGui::IsItemHovered()) {
        select_row(menu, i);
    }
    return false;
}

void edit_box(SettingsMenu* menu, const SettingsMenuItem* item, const OverlayTheme& t, bool touch, ImVec2 mn,
              ImVec2 mx, float h) {
    // In touch mode the box takes 42% of the row within limits: a row 1000 wide gives 420, one 400
    // wide gives 168, raised to 240.
    const float width = touch ? std::clamp(0.42f * (mx.x - mn.x), 240.0f, 520.0f) : 200.0f;
    const float frame_h = ImGui::GetFrameHeight();
    const float box_h = touch ? std::max(0.72f * h, frame_h) : frame_h;
    ImGui::SetCursorScreenPos(ImVec2(mx.x - t.pad_small - width, mn.y + (h - box_h) * 0.5f));
    ImGui::SetNextItemWidth(width);
    if (touch) {
        // ImGui derives an input's height from the font size plus twice the padding, so the
        // padding is worked back from the wanted height: box 50 and font 20 give 15 above and
        // below.
        const float pad_y = std::max(0.0f, (box_h - ImGui::GetFontSize()) * 0.5f);
        ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(ImGui::GetStyle().FramePadding.x, pad_y));
    }
    // Takes the keyboard only while no widget is active, so it does not pull focus away from one
    // the user has just clicked.
    if (!ImGui::IsAnyItemActive()) ImGui::SetKeyboardFocusHere();
    const bool enter = ImGui::InputText("##edit", menu->edit_text, sizeof menu->edit_text,
                                        ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_AutoSelectAll);
    // Must directly follow the InputText, since it asks about the last item. An inactive box alone
    // does not end the edit below, because requested focus may not have arrived yet; another item
    // must also be active.
    const bool box_active = ImGui::IsItemActive();
    if (touch) ImGui::PopStyleVar();
    if (enter) {
        settings_menu_commit_text(menu, item, menu->edit_text);
        menu->editing_text = 0;
    } else if (ImGui::IsKeyPressed(ImGuiKey_Escape, false) || (!box_active && ImGui::IsAnyItemActive())) {
        menu->editing_text = 0;  // the edit is dropped
    }
}

void steppers(SettingsMenu* menu, const OverlayTheme& t, size_t i, float sw, float g, float box_h, ImVec2 mn,
              ImVec2 mx, float h) {
    // Right-aligns the pair: with a right edge of 800, gap 8, buttons 38 and spacing 6, "-" starts
    // at 710 and "+" at 754, ending at 792.
    const float x = mx.x - t.gap - 2.0f * sw - g;
    const float y = mn.y + (h - box_h) * 0.5f;
    ImGui::SetCursorScreenPos(ImVec2(x, y));
    if (ImGui::Button("-", ImVec2(sw, box_h))) {
        select_row(menu, i);
        settings_menu_activate(menu, -1, 1, 0);
    }
    ImGui::SetCursorScreenPos(ImVec2(x + sw + g, y));
    if (ImGui::Button("+", ImVec2(sw, box_h))) {
        select_row(menu, i);
        settings_menu_activate(menu, +1, 1, 0);
    }
}

void item_row(SettingsMenu* menu, const OverlayTheme& t, bool touch, size_t i, const SettingsMenuItem* item) {
    const bool enabled = settings_menu_item_enabled(menu, item) != 0;
    const bool selected = menu->in_category && i == menu->cursor;
    const bool range = item->kind == SETTINGS_ITEM_RANGE;
    const bool text_row = item->kind == SETTINGS_ITEM_TEXT;
    const bool has_help = item->help && item->help[0];
    char value[128];
    runtime_overlay_value_text(menu, item, value, sizeof value);

    if (!enabled) ImGui::BeginDisabled();
    const float h = t.row_height + (has_help ? t.gap : 0.0f);
    const float sw = touch ? std::max(76.0f, 0.9f * h) : 38.0f;
    const float g = touch ? 12.0f : 6.0f;
    // Mirrors the width steppers() uses, so the value text ends left of the buttons; change both
    // together. A disabled range draws no buttons but keeps the space.
    const float reserved = range ? 2.0f * sw + g + t.gap : 0.0f;
    const ImVec2 start = ImGui::GetCursorScreenPos();
    // The selectable spans the whole row and is submitted first; without this flag it would keep
    // the mouse from the steppers or edit box placed over it.
    const ImGuiSelectableFlags sflags = (range || text_row) ? ImGuiSelectableFlags_AllowOverlap : 0;
    const bool clicked = ImGui::Selectable("##setting", selected, sflags, ImVec2(0, h));
    const bool hovered = ImGui::IsItemHovered();
    // Read before another item is submitted, as these calls describe the last one. Everything
    // drawn later is placed from this rectangle.
    const ImVec2 mn = ImGui::GetItemRectMin(), mx = ImGui::GetItemRectMax();
    if (clicked) {
        select_row(menu, i);
        // Clicking a range row only selects it; its value changes through the steppers.
        if (!range) settings_menu_activate(menu, +1, 1, 0);
    } else if (hovered) {
        select_row(menu, i);
    }

    ImDrawList* dl = ImGui::GetWindowDrawList();
    OverlayColor label_colour = t.text;
    // Text added straight to the draw list with its own colour ignores the fading of
    // BeginDisabled, so a disabled label is dimmed by hand.
    if (!enabled) {
        label_colour = t.text_dim;
        label_colour.a *= 0.65f;
    }
    dl->AddText(ImVec2(mn.x + t.pad_small, mn.y + t.gap), u32(label_colour), item->label ? item->label : "");
    // The menu has a single edit buffer, so only the selected text row shows the box, and its
    // value text is left out meanwhile.
    const bool editing = text_row && menu->editing_text && selected;
    if (!editing) {
        const float vx = mx.x - t.pad_small - reserved - ImGui::CalcTextSize(value).x;
        dl->AddText(ImVec2(vx, mn.y + t.gap), u32(selected && enabled ? t.accent : t.text_dim), value);
    }
    if (has_help)
        dl->AddText(ImVec2(mn.x + t.pad_small, mn.y + t.gap + ImGui::GetTextLineHeight() + 2.0f), u32(t.text_dim),
                    item->help);

    const float frame_h = ImGui::GetFrameHeight();
    const float box_h = touch ? std::max(0.72f * h, frame_h) : frame_h;
    const bool overlaid = editing || (range && enabled);
    if (editing) edit_box(menu, item, t, touch, mn, mx, h);
    if (range && enabled) steppers(menu, t, i, sw, g, box_h, mn, mx, h);
    if (overlaid) {
        // Back to where the row ends, with an item so the layout owns the move.
        ImGui::SetCursorScreenPos(ImVec2(start.x, start.y + h));
        ImGui::Dummy(ImVec2(0, 0));
    }
    if (!enabled) ImGui::EndDisabled();
}
}  // namespace

void runtime_overlay_row(SettingsMenu* menu, const OverlayTheme* theme, bool touch) {
    if (!menu || !theme) return;
    const size_t rows = settings_menu_row_count(menu);
    for (size_t i = 0; i < rows; ++i) {
        char name[96];
        const SettingsMenuItem* item = settings_menu_row(menu, i, name, sizeof name);
        // Item rows all use the same widget names, such as "##setting" and "-"; the row index
        // keeps their ImGui ids apart.
        ImGui::PushID(static_cast<int>(i));
        bool stop = false;
        if (item) item_row(menu, *theme, touch, i, item);
        else if (name[0]) stop = folder_row(menu, *theme, i, name);
        // Popped before the break below, so the id stack stays balanced when a folder is entered.
        ImGui::PopID();
        if (stop) break;  // a new page: its rows are drawn next frame
    }
}

void runtime_overlay_toast(SettingsMenu* menu, const OverlayTheme* theme) {
    if (!menu || !theme || !ImGui::GetCurrentContext()) return;
    const ImGuiIO& io = ImGui::GetIO();
    // Written as a negated comparison so that a NaN size is turned away along with zero and
    // negative ones.
    if (!(io.DisplaySize.x > 0.0f) || !(io.DisplaySize.y > 0.0f)) return;
    const OverlayTheme& t = *theme;
    const float opacity = std::clamp(menu->opacity, 0.0f, 1.0f);
    // The pivot puts the window's top centre at this point, so it stays centred whatever width its
    // text gives it.
    ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, t.pad), ImGuiCond_Always, ImVec2(0.5f, 0.0f));
    // Replaces the panel colour's own alpha: at opacity 0.5 the background is drawn at 0.46, while
    // text and border do not fade.
    ImGui::SetNextWindowBgAlpha(0.92f * opacity);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, t.rounding);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(t.pad, t.pad_small));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
    OverlayColor border = t.accent;
    border.a *= 0.85f;
    ImGui::PushStyleColor(ImGuiCol_WindowBg, v4(t.panel_bg));
    ImGui::PushStyleColor(ImGuiCol_Border, v4(border));
    ImGui::PushStyleColor(ImGuiCol_Text, v4(t.text));
    // The message takes no mouse, navigation or focus, so the rows beneath stay usable while it
    // shows.
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                   ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollbar |
                                   ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
                                   ImGuiWindowFlags_NoMouseInputs | ImGuiWindowFlags_NoFocusOnAppearing |
                                   ImGuiWindowFlags_NoNav | ImGuiWindowFlags_AlwaysAutoResize;
    if (ImGui::Begin("##varn-runtime-ui-toast", nullptr, flags)) {
        const bool title = menu->overlay_title[0] != '\0';
        const bool body = menu->overlay_body[0] != '\0';
        if (title) {
            ImGui::PushStyleColor(ImGuiCol_Text, v4(t.accent));
            ImGui::TextUnformatted(menu->overlay_title);
            ImGui::PopStyleColor();
        }
        if (title && body) ImGui::Separator();
        // Drawn unformatted, so a percent sign in the message appears as written.
        if (body) ImGui::TextUnformatted(menu->overlay_body);
    }
    // ImGui requires End even when Begin returned false, and the pops must match the three colours
    // and three style variables pushed above.
    ImGui::End();
    ImGui::PopStyleColor(3);
    ImGui::PopStyleVar(3);
}
