// The settings view drawn with Dear ImGui: one centred window with the
// category list, the current page's rows, a footer with hints, the notice and
// Resume, plus the message window. All state is the engine's; the view
// changes it through the engine's operations and the cursor, page, edit and
// notice fields.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "frontend/menu_host.h"
#include "frontend/settings_menu.h"
#include "imgui.h"

namespace {
ImVec4 v4(OverlayColor c) { return ImVec4(c.r, c.g, c.b, c.a); }
ImVec4 v4a(OverlayColor c, float alpha) { return ImVec4(c.r, c.g, c.b, c.a * alpha); }

void text_in(OverlayColor c, const char* text) {
    ImGui::PushStyleColor(ImGuiCol_Text, v4(c));
    ImGui::TextUnformatted(text);
    ImGui::PopStyleColor();
}

// Puts the next item so that it ends at the window's right padding.
void align_right(float width) {
    // With a 780 pixel window, 24 of padding and an item 100 wide, the item starts at 656. If the
    // cursor is already past that point it stays put, so a wide item follows the previous one
    // instead of being drawn over it.
    const float x = ImGui::GetWindowWidth() - ImGui::GetStyle().WindowPadding.x - width;
    if (x > ImGui::GetCursorPosX()) ImGui::SetCursorPosX(x);
}

// The layout metrics: the theme's, or enlarged for touch.
struct Layout {
    OverlayTheme t;
    bool touch;
    ImVec2 size;
    // Window width in pixels from which categories and rows are drawn side by side; below it
    // runtime_overlay_draw shows one list at a time.
    float threshold;
};

Layout layout_for(const OverlayTheme& theme, bool touch, float W, float H) {
    Layout l{theme, touch, {}, 640.0f};
    const float m = std::min(W, H);
    if (!touch) {
        l.size = ImVec2(std::min(W - 48.0f, 780.0f), std::min(H - 48.0f, 680.0f));
        return l;
    }
    // One factor scales every metric, so their proportions hold. It is the wanted row height over
    // the theme's: a short side of 1200 asks for 102 pixels, 102 / 44 is about 2.32, and the 8
    // pixel gap becomes about 18.5.
    const float k = std::clamp(0.085f * m, 92.0f, 124.0f) / theme.row_height;
    l.t.gap *= k;
    l.t.pad_small *= k;
    l.t.pad *= k;
    l.t.rounding_small *= k;
    l.t.rounding *= k;
    l.t.row_height *= k;
    const float margin = std::max(20.0f, 0.025f * m);
    l.size = ImVec2(W - 2.0f * margin, H - 2.0f * margin);
    l.threshold = 900.0f;
    return l;
}

// Needs the enlarged font already pushed, since GetFrameHeight follows the current font. Both
// callers, the list height and the footer, run after the push and so agree on the height.
float touch_button_height(const OverlayTheme& t) {
    return std::max(0.82f * t.row_height, ImGui::GetFrameHeight());
}

void back_and_breadcrumb(SettingsMenu* menu, bool to_categories, OverlayColor crumb_colour) {
    if (ImGui::SmallButton("< Back")) {
        // Going up a folder comes first. The category list is the fallback for when there was no
        // folder to leave, and just in the single-column layout, where that list isn't on screen.
        if (!settings_menu_folder_up(menu) && to_categories) settings_menu_show_categories(menu);
    }
    ImGui::SameLine();
    char crumb[256];
    settings_menu_breadcrumb(menu, crumb, sizeof crumb);
    text_in(crumb_colour, crumb);
}

void footer(SettingsMenu* menu, const Layout& l) {
    const OverlayTheme& t = l.t;
    ImGui::Separator();
    if (l.touch) {
        text_in(t.text_dim, "Tap a section or setting");
    } else {
        char hint[160];
        const char* accept = menu->desc.accept_label ? menu->desc.accept_label : "Select";
        const char* back = menu->desc.back_label ? menu->desc.back_label : "Back";
        snprintf(hint, sizeof hint, "%s  Select    %s  Back    D-pad / Arrows  Navigate", accept, back);
        text_in(t.text_dim, hint);
    }
    if (menu->notice_frames > 0) {
        ImGui::SameLine();
        text_in(t.accent, menu->notice);
        // The notice's life is counted in 1/60 s frames of elapsed time, so
        // it lasts as long at any refresh rate.
        float elapsed = 60.0f * ImGui::GetIO().DeltaTime;
        // At 144 Hz a frame adds about 0.417: the first two leave the counter alone and the third
        // reaches 1.25, which takes one off and carries 0.25 over. A zero delta changes nothing.
        if (elapsed > 0.0f) {
            elapsed += menu->notice_fraction;
            // Tested before subtracting, so a long stall cannot push the count below zero.
            if (elapsed >= static_cast<float>(menu->notice_frames)) {
                menu->notice_frames = 0;
                menu->notice_fraction = 0.0f;
            } else {
                const int whole = static_cast<int>(elapsed);
                menu->notice_frames -= whole;
                menu->notice_fraction = elapsed - static_cast<float>(whole);
            }
        }
    }
    ImGui::SameLine();
    float bw = ImGui::CalcTextSize("Resume").x + 2.0f * t.pad;
    float bh = 0.0f;
    if (l.touch) {
        bw = std::max(bw, 320.0f);
        bh = touch_button_height(t);
    }
    align_right(bw);
    if (ImGui::Button("Resume", ImVec2(bw, bh))) settings_menu_close(menu);
}
}  // namespace

// Call this once per frame between NewFrame and Render: footer() takes the frame's elapsed time
// off the notice, so a second call would shorten it. The path is theme, layout, style pushes, the
// window with its lists and footer, then the pops and the message window. With the menu closed
// just the message window is drawn, using the unscaled theme.
void runtime_overlay_draw(SettingsMenu* menu) {
    if (!menu || !ImGui::GetCurrentContext()) return;
    OverlayTheme theme;
    runtime_overlay_theme(&theme, menu->desc.platform);
    if (!menu->open) {
        if (settings_menu_has_overlay(menu)) runtime_overlay_toast(menu, &theme);
        return;
    }
    const ImGuiIO& io = ImGui::GetIO();
    const float W = io.DisplaySize.x, H = io.DisplaySize.y;
    if (!(W > 0.0f) || !(H > 0.0f)) return;
    const bool touch = (menu->desc.flags & 1u) != 0;
    const float m = std::min(W, H);

    const int dim_alpha = static_cast<int>(255.0f * std::clamp(menu->dim, 0.0f, 1.0f) + 0.5f);
    ImGui::GetBackgroundDrawList()->AddRectFilled(ImVec2(0, 0), ImVec2(W, H), IM_COL32(0, 0, 0, dim_alpha));

    const Layout l = layout_for(theme, touch, W, H);
    const OverlayTheme& t = l.t;
    const float opacity = std::clamp(menu->opacity, 0.0f, 1.0f);

    ImGui::SetNextWindowPos(ImVec2(W * 0.5f, H * 0.5f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(l.size, ImGuiCond_Always);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, t.rounding);
    ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, t.rounding_small);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, t.rounding_small);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(t.pad, t.pad));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(t.gap, t.gap));
    int style_vars = 5;
    if (touch) {
        const float bar = std::max(30.0f, 1.5f * t.pad);
        ImGui::PushStyleVar(ImGuiStyleVar_ScrollbarSize, bar);
        ImGui::PushStyleVar(ImGuiStyleVar_GrabMinSize, bar);
        style_vars += 2;
    }
    // Opacity thins the two backgrounds alone; text and buttons stay at full strength. Eleven
    // colours are pushed here, and the literal in PopStyleColor must match that number.
    ImGui::PushStyleColor(ImGuiCol_WindowBg, v4a(t.window_bg, 0.98f * opacity));
    ImGui::PushStyleColor(ImGuiCol_ChildBg, v4a(t.panel_bg, 0.96f * opacity));
    ImGui::PushStyleColor(ImGuiCol_Border, v4(t.border));
    ImGui::PushStyleColor(ImGuiCol_Text, v4(t.text));
    ImGui::PushStyleColor(ImGuiCol_TextDisabled, v4(t.text_dim));
    ImGui::PushStyleColor(ImGuiCol_Header, v4(t.header));
    ImGui::PushStyleColor(ImGuiCol_HeaderHovered, v4(t.header_hovered));
    ImGui::PushStyleColor(ImGuiCol_HeaderActive, v4(t.active));
    ImGui::PushStyleColor(ImGuiCol_Button, v4(t.button));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, v4(t.header));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, v4(t.active));

    ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                             ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse |
                             ImGuiWindowFlags_NoSavedSettings;
    // The cursor belongs to the engine, so Dear ImGui's own keyboard and gamepad navigation is
    // kept out of this window except while text is being edited.
    if (!menu->editing_text) flags |= ImGuiWindowFlags_NoNav;
    ImGui::Begin("##varn-runtime-ui", nullptr, flags);
    // Touch text is sized for fingers: the font grows to 34..48 pixels. The
    // font size is pushed rather than scaling the window's font, which this
    // Dear ImGui keeps only for older code.
    bool pushed_font = false;
    if (touch) {
        const ImGuiStyle& st = ImGui::GetStyle();
        const float base = st.FontSizeBase * st.FontScaleMain;
        if (base > 0.0f) {
            // A short side of 1080 asks for 38.9 pixels; over a base of 13 that is a factor of
            // about 2.99. The lower bound of 1 keeps an already large font from shrinking.
            const float k = std::clamp(std::clamp(0.036f * m, 34.0f, 48.0f) / base, 1.0f, 4.0f);
            // The size passed leaves FontScaleMain out, because Dear ImGui applies that scale on
            // top; passing base x k would apply it twice.
            ImGui::PushFont(nullptr, st.FontSizeBase * k);
            pushed_font = true;
        }
    }

    text_in(t.accent, menu->desc.title ? menu->desc.title : "Settings");
    if (menu->desc.root && menu->desc.root[0]) {
        ImGui::SameLine();
        align_right(ImGui::CalcTextSize(menu->desc.root).x);
        text_in(t.text_dim, menu->desc.root);
    }
    ImGui::Separator();

    const float footer_h = touch ? 2.0f * t.gap + touch_button_height(t)
                                 : ImGui::GetTextLineHeightWithSpacing() + t.pad + 2.0f;
    // Dear ImGui measures a child height of zero or less from the space left instead of taking it
    // as a size, which would eat the footer's room, so the height is at least 1.
    const float list_h = std::max(1.0f, ImGui::GetContentRegionAvail().y - footer_h);
    if (l.size.x >= l.threshold) {
        const float sections_w = touch ? std::clamp(0.2f * l.size.x, 280.0f, 520.0f) : 190.0f;
        ImGui::BeginChild("##sections", ImVec2(sections_w, list_h), ImGuiChildFlags_Borders);
        runtime_overlay_sections(menu, &t, false);
        ImGui::EndChild();
        ImGui::SameLine();
        ImGui::BeginChild("##items", ImVec2(0, list_h), ImGuiChildFlags_Borders);
        if (menu->path[0]) back_and_breadcrumb(menu, false, t.accent);
        ImGui::Separator();
        runtime_overlay_row(menu, &t, touch);
        ImGui::EndChild();
    } else {
        ImGui::BeginChild("##content", ImVec2(0, list_h), ImGuiChildFlags_Borders);
        if (menu->in_category) {
            back_and_breadcrumb(menu, true, t.text);
            ImGui::Separator();
            runtime_overlay_row(menu, &t, touch);
        } else {
            runtime_overlay_sections(menu, &t, true);
        }
        ImGui::EndChild();
    }

    footer(menu, l);
    if (pushed_font) ImGui::PopFont();
    ImGui::End();
    // What was pushed comes off: the scrollbar and grab sizes are touch only.
    ImGui::PopStyleColor(11);
    ImGui::PopStyleVar(style_vars);
    // Comes after End and the pops, so the message window doesn't inherit this window's styles and
    // font; it gets the enlarged metrics through the theme instead.
    if (settings_menu_has_overlay(menu)) runtime_overlay_toast(menu, &t);
}

void runtime_overlay_sections(SettingsMenu* menu, const OverlayTheme* theme, bool single_column) {
    if (!menu || !theme) return;
    for (size_t i = 0; i < menu->category_count; ++i) {
        ImGui::PushID(static_cast<int>(i));
        const bool selected = i == menu->category;
        const bool clicked = ImGui::Selectable(menu->categories[i], selected, 0, ImVec2(0, theme->row_height));
        const bool hovered = ImGui::IsItemHovered();
        // In one column a click opens the page, while hovering just moves the selection. Beside
        // the rows, both click and hover change the selection and leave in_category as it was. A
        // pointer resting on the selected category doesn't select it again each frame.
        if (clicked && single_column) {
            settings_menu_select_category(menu, i);
        } else if ((hovered && i != menu->category) || clicked) {
            // The right panel follows the pointer without entering the page.
            const int32_t keep = menu->in_category;
            settings_menu_select_category(menu, i);
            menu->in_category = keep;
        }
        ImGui::PopID();
    }
}

// The result is terminated and cut to cap; a null menu or item gives an empty string. Actions and
// texts are handled before the integer value is read, since a failure of that read turns the
// result into "Unavailable".
void runtime_overlay_value_text(const SettingsMenu* menu, const SettingsMenuItem* item, char* out, size_t cap) {
    if (!out || cap == 0) return;
    out[0] = '\0';
    if (!menu || !item) return;
    char buf[128];
    if (item->kind == SETTINGS_ITEM_ACTION) {
        snprintf(out, cap, "OPEN");
        return;
    }
    if (item->kind == SETTINGS_ITEM_TEXT) {
        settings_menu_item_text(menu, item, buf, sizeof buf);
        snprintf(out, cap, "%.127s", buf[0] ? buf : "(not set)");
        return;
    }
    int v = 0;
    if (!settings_menu_item_value(menu, item, &v)) {
        snprintf(out, cap, "Unavailable");
        return;
    }
    if (item->kind == SETTINGS_ITEM_TOGGLE) {
        snprintf(out, cap, "%s", v ? "On" : "Off");
        return;
    }
    if (item->kind == SETTINGS_ITEM_CHOICE && item->choices) {
        // A choice_count of zero means the labels cover min to max, so 2 to 5 gives 4. The sum is
        // done in long long because the full int range has more values than an int can count.
        const long long count = item->choice_count ? static_cast<long long>(item->choice_count)
                                                   : static_cast<long long>(item->max) - item->min + 1;
        long long index = -1;
        if (item->choice_values) {
            for (long long j = 0; j < count; ++j)
                if (item->choice_values[j] == v) {
                    index = j;
                    break;
                }
        } else {
            // Without a value list the labels run from min: with min 2, value 4 takes label 2,
            // counting from 0.
            index = static_cast<long long>(v) - item->min;
        }
        const char* label = (index >= 0 && index < count) ? item->choices[index] : nullptr;
        snprintf(out, cap, "%.127s", label ? label : "Unavailable");
        return;
    }
    // This setting is stored in hundredths, so 125 prints as "1.25x".
    if (item->id && !strcmp(item->id, "input.gyro_sensitivity")) snprintf(out, cap, "%.2fx", v / 100.0);
    else snprintf(out, cap, "%d", v);
}
