// The Controller page's panel: one player's input source with the
// console's profile buttons and deadzone, the controller pak, mouse,
// motion sensor, 3D camera keys, binding tables, Zapper and host shortcuts.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "imgui.h"
#include "launcher/bindings/binds.h"
#include "launcher/launcher_console_ops.h"
#include "launcher/launcher_entry.h"
#include "launcher/launcher_input_ops.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_platform.h"
#include "launcher/ui/controller_page_internal.h"
#include "launcher/ui/dash_settings.h"
#include "launcher/ui/launcher_pages.h"
#include "launcher/ui/launcher_ui.h"
#include "launcher/ui/page_shared.h"
#include "launcher/ui/ui_internal.h"

namespace {

// Draws the settings page for one player as a stack of bordered sections, each shown only when the
// model offers it or the player's input source calls for it. The entry point picks the player,
// then passes the model, theme and player index down to the section functions. Those copy a
// setting into a local, let the widget edit the copy and hand changes to launcher or binding calls
// instead of writing the model here. The rename dialogs and the saved notice outlive a frame, so
// they sit in one file-wide state that the profile row fills and the modals read on later draws.
const char* T(const char* s) { return launcher_text(s); }

// Text being edited plus the flag that keeps the modal alive between frames. Setting open requests
// the dialog; Cancel, a completed rename or the title bar's close button clears it.
struct RenameDialog {
    char buffer[64];
    bool open;
};

// Static storage starts zeroed, so no dialog is open and the saved notice is already expired on
// the first draw. The state is not kept per player: a modal acts on the player index passed in the
// current frame.
struct {
    RenameDialog snes, n64, psx;
    double n64_saved_until;
} s_panel;

// Output value at which the meter's bar reaches its end on either side; motion_section clamps to
// it before scaling.
constexpr float GYRO_FULL = 1536.0f;

float spacing(const LauncherTheme& t) { return t.space[2]; }

void dim_label(const LauncherTheme& t, const char* text) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(ui_vec(t.text_dim), "%s", text);
    ImGui::SameLine(0, spacing(t));
}

// The matching EndChild must run even when this returns false, so callers put it outside the if.
// The zero height with auto-resize lets each section grow to fit its contents.
bool begin_section(const char* id) {
    return ImGui::BeginChild(id, ImVec2(0, 0), ImGuiChildFlags_Borders | ImGuiChildFlags_AutoResizeY);
}

// The display name into a rename buffer, cut on a character boundary.
void load_rename(RenameDialog& d, const char* name) {
    // The name slot is 64 bytes and may come unterminated from a port.
    const char* src = name ? name : "";
    // At most 63 bytes are copied, which leaves room for the terminator written below even when
    // the source fills all 64 bytes.
    const size_t n = utf8_cut(src, strnlen(src, 64), sizeof d.buffer - 1);
    std::memcpy(d.buffer, src, n);
    d.buffer[n] = 0;
    d.open = true;
}

// Source 2 is a gamepad, and an empty GUID means that no particular pad was chosen. The profile
// buttons need both, since a profile belongs to an identified controller.
bool pad_enabled(const LauncherModel* m, int p) {
    return m->settings.input_source[p] == 2 && m->settings.pad_guid[p][0];
}

// A fixed width is a minimum: a label that needs more (another font, a
// translation) widens the button rather than be cut.
float row_button_width(const char* label, float width) {
    // The third argument leaves any "##id" suffix out of the measurement. With a padding of 8 and
    // a width of 130, a label 100 wide needs 116 and stays at 130, while one 140 wide grows to
    // 156. A width of 0 is returned unchanged and lets the button size itself.
    const float fit = ImGui::CalcTextSize(label, nullptr, true).x + 2.0f * ImGui::GetStyle().FramePadding.x;
    return width > 0 && fit > width ? fit : width;
}

bool row_button(const char* label, bool enabled, float width = 0) {
    width = row_button_width(label, width);
    ImGui::BeginDisabled(!enabled);
    const bool clicked = ui_button(label, ImVec2(width, 0));
    ImGui::EndDisabled();
    return clicked && enabled;
}

void tooltip_if(bool enabled, const char* text) {
    if (enabled && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", text);
}

// Runs every frame and returns at once while its dialog is closed. The title doubles as the popup
// id, so it goes to OpenPopup and BeginPopupModal in the same untranslated form. The rename
// callback takes a player number counted from 1, hence p + 1.
void rename_modal(LauncherModel* m, int p, RenameDialog& d, const char* title, const char* prompt, const char* field,
                  void (*rename)(LauncherModel*, int, const char*)) {
    if (!d.open) return;
    // If another dialog keeps this one from opening now, d.open stays set and the next frame tries
    // again.
    if (ui_dialog_may_open(title)) ImGui::OpenPopup(title);
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    // EndPopup may be called only after a true result, so a false one leaves the function here.
    if (!ImGui::BeginPopupModal(title, &d.open, ImGuiWindowFlags_AlwaysAutoResize)) return;
    ImGui::TextUnformatted(T(prompt));
    ImGui::SetNextItemWidth(320);
    const bool enter = ImGui::InputText(field, d.buffer, sizeof d.buffer, ImGuiInputTextFlags_EnterReturnsTrue);
    ImGui::Spacing();
    if (ui_button(T("Cancel"), ImVec2(120, 0))) {
        d.open = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    const bool empty = d.buffer[0] == 0;
    ImGui::BeginDisabled(empty);
    const bool ok = ui_button(T("OK"), ImVec2(120, 0));
    ImGui::EndDisabled();
    // Enter bypasses the disabled OK button, so the empty name is tested again. The d.open test
    // keeps a Cancel from the same frame from also renaming.
    if ((ok || enter) && !empty && d.open) {
        rename(m, p + 1, d.buffer);
        d.open = false;
        ImGui::CloseCurrentPopup();
    }
    if (!d.open) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

// Continues the input source line with the buttons of the running console; other consoles get
// none. Each button is disabled unless pad_enabled holds, and the binding calls receive a player
// number counted from 1.
void profile_row(LauncherModel* m, const LauncherTheme& t, int p) {
    const bool on = pad_enabled(m, p);
    if (controller_console_is(m, "snes")) {
        ImGui::SameLine();
        if (row_button("Save Profile", on)) binds_snes_profile_save(m, p + 1);
        tooltip_if(on, "Store this controller's mapping, name and deadzone so it comes back next time it is selected");
        ImGui::SameLine();
        if (row_button("Rename", on)) load_rename(s_panel.snes, m->pad_name[p]);
        // The alignment needs the width the button will really have, so it uses the same label and
        // minimum as the row_button call that follows. If the two differed, the button would miss
        // the right edge.
        controller_same_line_right(row_button_width("Delete Profile", 130));
        if (row_button("Delete Profile", on, 130)) binds_snes_profile_forget(m, p + 1);
        tooltip_if(on, "Forget this controller's saved profile. The mapping in use is not changed.");
    } else if (controller_console_is(m, "n64")) {
        ImGui::SameLine();
        if (row_button(T("Save Profile"), on)) {
            binds_n64_profile_save(m, p + 1);
            // ImGui time counts in seconds, so a save at 10.0 shows the notice until 12.5. Another
            // save in between restarts the period.
            s_panel.n64_saved_until = ImGui::GetTime() + 2.5;
        }
        tooltip_if(on, "Store this controller's mapping, name and deadzone so it comes back next time it is selected");
        ImGui::SameLine();
        if (row_button(T("Rename Gamepad"), on)) load_rename(s_panel.n64, m->pad_name[p]);
        controller_same_line_right(row_button_width(T("Delete Gamepad"), 130));
        if (row_button(T("Delete Gamepad"), on, 130)) binds_n64_profile_forget(m, p + 1);
        tooltip_if(on, "Forget this controller's saved mapping, name and deadzone.");
        if (ImGui::GetTime() < s_panel.n64_saved_until)
            ImGui::TextColored(ui_vec(t.brand), "%s", T("Input Profile Saved!"));
    } else if (controller_console_is(m, "psx")) {
        ImGui::SameLine();
        if (row_button(T("Rename Gamepad"), on)) load_rename(s_panel.psx, m->pad_name[p]);
        controller_same_line_right(row_button_width(T("Delete Gamepad"), 130));
        if (row_button(T("Delete Gamepad"), on, 130)) binds_psx_profile_forget(m, p + 1);
    }
    // The modals are drawn outside the console branches and on every frame, because a popup has to
    // be submitted continuously to stay up. A button above only fills the buffer and sets the
    // flag.
    rename_modal(m, p, s_panel.snes, "Rename Controller", "Display name for this controller:", "##snes_rename_pad",
                 binds_snes_profile_rename);
    rename_modal(m, p, s_panel.n64, "Rename Gamepad", "Display name for this gamepad:", "##n64_rename_pad",
                 binds_n64_profile_rename);
    rename_modal(m, p, s_panel.psx, "Rename Gamepad", "Display name for this gamepad:", "##rename_pad",
                 binds_psx_profile_rename);
}

void source_section(LauncherModel* m, const LauncherTheme& t, int p) {
    ImGui::TextColored(ui_vec(t.brand), "%s %d", T("CONTROLLER - PLAYER"), p + 1);
    ImGui::Spacing();
    dim_label(t, T("Input source"));
    ImGui::SetNextItemWidth(200);
    if (ImGui::BeginCombo("##csrc", launcher_player_source_name(m, p))) {
        draw_input_source_combo(m, p);
        ImGui::EndCombo();
    }
    profile_row(m, t, p);
    dim_label(t, T("Deadzone"));
    int dz = m->settings.deadzone[p];
    ImGui::SetNextItemWidth(240);
    // The slider normally ends at 50. A stored value of 51 or more, say 60, widens the range to
    // 100 so that the setting remains reachable; once the stored value is 50 or lower, the next
    // draw returns to 0..50.
    if (ImGui::SliderInt("##dz", &dz, 0, dz >= 51 ? 100 : 50, "%d%%", ImGuiSliderFlags_AlwaysClamp))
        launcher_deadzone_set(m, p, dz);
}

void pak_section(LauncherModel* m, const LauncherTheme& t, int p) {
    draw_section_header(T("CONTROLLER PAK"));
    ImGui::PushID(p);
    draw_pak_kind_combo(m, p, ImGui::GetContentRegionAvail().x);
    ImGui::PopID();
    int count = 0;
    const LauncherPakKind* kinds = launcher_pak_kinds(&count);
    // Any nonzero kind selects row 1 of the table and zero selects row 0. The row is used only if
    // the table is long enough and the kind has a body to draw.
    const int kind = launcher_pak_kind(m, p) ? 1 : 0;
    if (kind < count && kinds[kind].body) {
        ImGui::Dummy(ImVec2(0, 8));
        kinds[kind].body(m, t, p);
    }
}

void mouse_section(LauncherModel* m, const LauncherTheme& t) {
    draw_section_header(T("MOUSE"));
    dim_label(t, T("Sensitivity"));
    float sens = m->settings.mouse_sensitivity;
    ImGui::SetNextItemWidth(200);
    if (ImGui::SliderFloat("##msens", &sens, 0.01f, 0.5f, "%.2f")) launcher_mouse_sensitivity_set(m, sens);
    // The checkboxes flip these local copies only. The toggle calls change the setting itself, and
    // the next draw reads it back.
    bool ix = m->settings.mouse_invert_x != 0, iy = m->settings.mouse_invert_y != 0;
    if (ImGui::Checkbox(T("Invert X"), &ix)) launcher_mouse_invert_x_toggle(m);
    ImGui::SameLine();
    if (ImGui::Checkbox(T("Invert Y"), &iy)) launcher_mouse_invert_y_toggle(m);
    static const char* const rows[3] = {"Left click", "Right click", "Middle click"};
    // Without a console the count is 0, so each list offers only "None". Otherwise it is held to
    // 0..24, which also bounds the loop below.
    const int n = m->console ? std::clamp(m->console->input_count, 0, 24) : 0;
    for (int b = 0; b < 3; ++b) {
        ImGui::PushID(b);
        dim_label(t, T(rows[b]));
        const int bound = m->settings.mouse_buttons[b];
        // A negative or out-of-range binding shows as "None": with 12 inputs, both -1 and 15 do.
        // Drawing does not alter the stored number.
        const bool valid = bound >= 0 && bound < n && m->console->inputs;
        ImGui::SetNextItemWidth(200);
        if (ImGui::BeginCombo("##mbtn", valid ? m->console->inputs[bound].name : "None")) {
            if (ImGui::Selectable("None", bound < 0)) launcher_mouse_button_set(m, b, -1);
            for (int i = 0; i < n && m->console->inputs; ++i) {
                // The index serves as id, so two inputs with the same or an empty name remain
                // separate entries.
                ImGui::PushID(i);
                if (ImGui::Selectable(m->console->inputs[i].name ? m->console->inputs[i].name : "", i == bound))
                    launcher_mouse_button_set(m, b, i);
                ImGui::PopID();
            }
            ImGui::EndCombo();
        }
        ImGui::PopID();
    }
}

// Edits the sensitivity and shows the live sensor reading of player 1's pad as a needle around a
// centre line. Without a sensor the rate is 0, so the needle rests in the middle in the warning
// colour.
void motion_section(LauncherModel* m, const LauncherTheme& t) {
    draw_section_header(T("MOTION"));
    dim_label(t, T("Gyro sensitivity"));
    float gs = m->settings.gyro_sensitivity;
    ImGui::SetNextItemWidth(200);
    if (ImGui::SliderFloat("##gyrosens", &gs, 0.25f, 4.0f, "%.2fx")) launcher_gyro_sensitivity_set(m, gs);
    int count = 0;
    const GamepadInfo* pads = launcher_open_gamepads(&count);
    const int at = controller_open_pad_index(m, 0);
    const GamepadInfo* pad = at >= 0 ? &pads[at] : nullptr;
    const bool gyro = pad && pad->gyro_present;
    float rate = gyro ? pad->gyro_sample : 0.0f;
    if (!std::isfinite(rate)) rate = 0.0f;  // a broken sample must not move the needle off the meter
    float sens = m->settings.gyro_sensitivity;
    if (!std::isfinite(sens)) sens = 0.0f;
    // The sign is reversed, so a positive rate moves the needle left. At 2 rad/s and sensitivity 1
    // the output is -256, n is about -0.17 and the needle on a 360-wide meter sits 30 pixels left
    // of centre. Full deflection comes at 12 rad/s.
    float output = std::clamp(-128.0f * rate * sens, -GYRO_FULL, GYRO_FULL);
    if (output == 0.0f) output = 0.0f;  // no "-0" for a still pad
    const float n = output / GYRO_FULL;
    ImGui::Spacing();
    ImGui::TextUnformatted(gyro ? pad->name : pad ? T("Selected controller has no gyro sensor")
                                                  : T("No gyro controller detected"));
    const float w = std::min(ImGui::GetContentRegionAvail().x, 360.0f);
    const float h = 26.0f;
    const ImVec2 a = ImGui::GetCursorScreenPos();
    // Reserves the meter's space in the layout, since draw list shapes take none. ImGui does not
    // accept a zero-sized invisible button, hence the minimum width of 1.
    ImGui::InvisibleButton("##gyro_meter", ImVec2(w > 1 ? w : 1, h));
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float c = a.x + w * 0.5f;
    const float r = t.metric[0];
    dl->AddRectFilled(a, ImVec2(a.x + w, a.y + h), ui_colour(t.control), r);
    dl->AddRect(a, ImVec2(a.x + w, a.y + h), ui_colour(t.border), r, 0, 1.0f);
    // Five marks at 0, 0.2 and 0.4 of the width to either side. The outer ones stand at 80% of
    // full output, because the full range covers half the width.
    for (int k = -2; k <= 2; ++k) {
        const float x = c + float(k) * 0.2f * w;
        dl->AddLine(ImVec2(x, a.y + 7), ImVec2(x, a.y + h - 7), ui_colour(k == 0 ? t.text_dim : t.border),
                    k == 0 ? 2.0f : 1.0f);
    }
    const float needle = c + n * w / 2;
    if (n != 0.0f)
        dl->AddRectFilled(ImVec2(std::min(c, needle), a.y + 9), ImVec2(std::max(c, needle), a.y + h - 9),
                          ui_colour(t.accent), 3.0f);
    dl->AddLine(ImVec2(needle, a.y + 3), ImVec2(needle, a.y + h - 3), ui_colour(gyro ? t.good : t.warn), 3.0f);
    ImGui::Text("Output %+.0f / 1536   Sensor %+.2f rad/s", double(output), double(rate));
    ImGui::PushTextWrapPos(0);
    ImGui::TextColored(ui_vec(t.text_dim), "%s",
                       T("A compatible controller motion sensor is used automatically. Mouse drag remains available "
                         "as a fallback."));
    ImGui::PopTextWrapPos();
}

void zapper_section(LauncherModel* m, const LauncherTheme& t) {
    ImGui::TextColored(ui_vec(t.accent), "%s", T("ZAPPER (LIGHT GUN)"));
    ImGui::Spacing();
    ImGui::TextColored(ui_vec(t.text_dim), "%s", T("The mouse is the Zapper: move to aim, left-click to fire."));
    ImGui::Dummy(ImVec2(0, 4));
    bool mouse = m->zapper_mouse != 0, cross = m->zapper_crosshair != 0;
    if (ImGui::Checkbox(T("Mouse acts as the Zapper"), &mouse)) launcher_zapper_mouse_toggle(m);
    if (ImGui::Checkbox(T("Show crosshair (hides the OS cursor)"), &cross)) launcher_zapper_crosshair_toggle(m);
}

}  // namespace

void controller_same_line_right(float width) {
    ImGui::SameLine();
    const float right = ImGui::GetWindowContentRegionMax().x;
    // No room left on this row: the item goes to the right end of the next.
    if (ImGui::GetCursorPosX() + width > right) ImGui::NewLine();
    // With a right edge of 400 and a width of 130 the item starts at 270. From a cursor at 200 it
    // stays on this row; from 300 it would end at 430, so it moves to the next row first. An item
    // wider than the region keeps the cursor where it is.
    const float x = right - width;
    if (x > ImGui::GetCursorPosX()) ImGui::SetCursorPosX(x);
}

void draw_controller_config_panel(LauncherModel* m, const LauncherTheme& theme) {
    if (!m) return;
    const int p = controller_player(m);
    // An assigned pad whose name is still empty gets its name looked up before the source section
    // draws, as the rename button there copies that name.
    if (controller_console_is(m, "psx") && m->settings.input_source[p] == 2 && m->settings.pad_guid[p][0] &&
        !m->pad_name[p][0])
        binds_psx_pad_names(m);
    if (begin_section("cfg_src")) source_section(m, theme, p);
    ImGui::EndChild();
    // Only the first players have a pak slot: with two slots, players 0 and 1 get this section.
    if (p < launcher_pak_slot_count(m)) {
        if (begin_section("cfg_pak")) pak_section(m, theme, p);
        ImGui::EndChild();
    }
    if (m->mouse_offered && m->settings.input_source[p] == 1) {
        if (begin_section("cfg_mouse")) mouse_section(m, theme);
        ImGui::EndChild();
    }
    // Limited to the first player because motion_section reads the pad of player index 0.
    if (m->gyro_offered && p == 0) {
        if (begin_section("cfg_motion")) motion_section(m, theme);
        ImGui::EndChild();
    }
    if (p == 0 && controller_camera_condition(m)) {
        // The labels are loaded before the table is drawn, on each draw that shows it.
        binds_nes_camera_load_labels(m);
        if (begin_section("cfg_camera")) draw_camera_section(m, theme);
        ImGui::EndChild();
    }
    // Leaves out everything below as well: with the bindings hidden, neither the Zapper nor the
    // shortcut section appears.
    if (m->bindings_hidden) return;
    if (begin_section("cfg_binds")) draw_binding_tables(m, theme);
    ImGui::EndChild();
    if (m->zapper_offered) {
        if (begin_section("cfg_zapper")) zapper_section(m, theme);
        ImGui::EndChild();
    }
    if (m->shortcut_count >= 1 && m->shortcut_names) {
        if (begin_section("cfg_assist_binds"))
            draw_shortcut_table(m, theme, ShortcutTableStyle{false});
        ImGui::EndChild();
    }
}
