// Key tables outside the console's own inputs: the 3D camera keys of a
// mod feature that renders in 3D, and the port's host shortcuts (one
// routine for the Controller page and the Assist Tools page).
#include <SDL3/SDL_keyboard.h>
#include <SDL3/SDL_scancode.h>

#include <cfloat>
#include <cstdio>
#include <cstring>

#include "imgui.h"
#include "launcher/bindings/binds.h"
#include "launcher/launcher_entry.h"
#include "launcher/launcher_input_ops.h"
#include "launcher/launcher_mod_provider.h"
#include "launcher/launcher_model.h"
#include "launcher/ui/controller_page_internal.h"
#include "launcher/ui/launcher_ui.h"
#include "launcher/ui/page_shared.h"
#include "launcher/ui/ui_internal.h"

namespace {

// Draws two tables of rebindable inputs, one button per binding. A click on a button starts a
// capture through the launcher's input calls, and the capture state lives in the model, so the
// following frames find the listening row there and draw it as an accented prompt. The camera
// table reads ready-made labels, while the shortcut table turns stored key and controller codes
// into text as it draws. controller_camera_condition asks the mod provider whether an enabled
// feature uses the camera keys.
const char* T(const char* s) { return launcher_text(s); }

// The position is the action's number: the same index goes to camera_labels, camera_action and
// launcher_camera_capture_start, so a reordering here has to be matched there.
const char* const CAMERA_ACTIONS[12] = {"Look up",      "Look down",  "Look left",       "Look right",
                                        "Roll left",    "Roll right", "Zoom in",         "Zoom out",
                                        "Sprites smaller", "Sprites larger", "Reset view", "Toggle Voxel 3D"};
// Belongs to the first four actions; the later rows show "-".
const char* const CAMERA_PAD_DEFAULTS[4] = {"Right stick up", "Right stick down", "Right stick left",
                                            "Right stick right"};

// The SDL name of a stored key code, "(unbound)" when it has none.
const char* key_name(int32_t code) {
    // Checked before the cast, so a code outside SDL's range never reaches the lookup. SDL answers
    // an empty string for a scancode without a name, which also becomes "(unbound)".
    if (code <= 0 || code >= SDL_SCANCODE_COUNT) return "(unbound)";
    const char* name = SDL_GetScancodeName(static_cast<SDL_Scancode>(code));
    return name && *name ? name : "(unbound)";
}

// The model holds one capture at a time, so the row number alone is not enough: the capture must
// also be a shortcut capture and on the same side, keyboard or controller.
bool capturing_shortcut(const LauncherModel* m, int r, bool pad) {
    return m->capture_active && m->shortcut_capture && (m->capture_pad != 0) == pad && m->capture_input == r;
}

}  // namespace

bool controller_camera_condition(const LauncherModel* m) {
    const LauncherModProvider* mp = m ? m->mod_provider : nullptr;
    // Without a provider, or without both callbacks, there are no features to ask about.
    if (!mp || !mp->feature_count || !mp->get_feature) return false;
    const int count = mp->feature_count(mp->user);
    for (int i = 0; i < count; ++i) {
        static VarnLauncherCModFeature f;  // 4 KiB: kept off the stack, refilled per call
        // The buffer still holds the previous feature; clearing it makes fields the provider
        // leaves alone read as zero.
        std::memset(&f, 0, sizeof f);
        if (!mp->get_feature(mp->user, i, &f)) continue;
        // The camera-input flag is the word after needs_attention.
        int32_t camera = 0;
        // Copies the bytes instead of casting the pointer, which avoids alignment and aliasing
        // trouble.
        std::memcpy(&camera, f.reserved_c, sizeof camera);
        // One enabled feature with the flag is enough, so the remaining ones are not queried. A
        // disabled feature does not count even when its flag is set.
        if (f.enabled && camera) return true;
    }
    return false;
}

void draw_camera_section(LauncherModel* m, const LauncherTheme& t) {
    draw_section_header(T("3D CAMERA"));
    ImGui::PushTextWrapPos(0);
    ImGui::TextColored(ui_vec(t.text_dim), "%s",
                       T("Active while the enabled Voxel mod is running. Right-stick look is the gamepad default; "
                         "keyboard actions use the numpad."));
    ImGui::PopTextWrapPos();
    ImGui::Spacing();
    if (ImGui::BeginTable("camera_binds", 3, ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingStretchProp)) {
        ImGui::TableSetupColumn(T("Action"), ImGuiTableColumnFlags_WidthStretch, 1.2f);
        ImGui::TableSetupColumn(T("Keyboard"), ImGuiTableColumnFlags_WidthStretch, 1.0f);
        ImGui::TableSetupColumn(T("Gamepad default"), ImGuiTableColumnFlags_WidthStretch, 1.0f);
        ImGui::TableHeadersRow();
        for (int r = 0; r < 12; ++r) {
            // Button texts can repeat between rows, so the row number keeps their ImGui ids apart.
            ImGui::PushID(r);
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ImGui::AlignTextToFramePadding();
            ImGui::TextUnformatted(T(CAMERA_ACTIONS[r]));
            ImGui::TableNextColumn();
            // A width of -FLT_MIN makes the button reach the right edge of its column.
            const ImVec2 fill(-FLT_MIN, 0);
            bool clicked;
            if (m->camera_capture && m->camera_action == r)
                clicked = controller_accent_button(t, T("[ press a key... ]"), fill);
            else
                clicked = ui_button(m->camera_labels[r], fill);
            // Also true for the accented button, so clicking the listening row starts its capture
            // again.
            if (clicked) launcher_camera_capture_start(m, r);
            ImGui::TableNextColumn();
            ImGui::TextColored(ui_vec(t.text_dim), "%s", r < 4 ? CAMERA_PAD_DEFAULTS[r] : "-");
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    ImGui::Spacing();
    // Acts on the whole set of camera bindings, not on a row.
    if (ImGui::Button(T("Reset Camera Bindings"))) binds_nes_camera_reset(m);
    if (m->camera_capture)
        ImGui::TextColored(ui_vec(t.warn), "%s", T("Listening... (Esc cancels, Backspace unbinds)"));
}

// The style picks the layout (fixed columns and a reset button for the assist page, stretched
// columns otherwise), while the model's shortcuts_are_assist picks the wording. The two are
// independent.
void draw_shortcut_table(LauncherModel* m, const LauncherTheme& t, const ShortcutTableStyle& style) {
    const bool assist = m->shortcuts_are_assist != 0;
    const bool page = style.assist_page;
    if (page) {
        ImGui::TextColored(ui_vec(t.brand), "%s", assist ? "ASSIST CONTROLS" : "HOST SHORTCUTS");
        ImGui::TextColored(ui_vec(t.text_dim), "%s",
                           T(assist ? "Global controls; they only operate while Assist Tools is enabled."
                                    : "Press a controller button or chord."));
    } else {
        ImGui::TextColored(ui_vec(t.brand), "%s", T(assist ? "ASSIST SHORTCUTS" : "HOST SHORTCUTS"));
        ImGui::SameLine();
        ImGui::TextColored(ui_vec(t.text_dim), "%s",
                           T(assist ? "(global; requires Assist Tools)" : "(keyboard and controller)"));
    }
    const bool pad_column = shortcut_pad_column_visible(m);
    const bool psx = controller_console_is(m, "psx");
    // Keeps the row loop within eight entries: a count of -1 draws none and 12 draws eight.
    const int count = m->shortcut_count < 0 ? 0 : m->shortcut_count > 8 ? 8 : m->shortcut_count;
    const ImGuiTableFlags flags =
        ImGuiTableFlags_RowBg | (page ? ImGuiTableFlags_SizingFixedFit : ImGuiTableFlags_SizingStretchProp);
    // The column count given here has to agree with the setup calls and the cells below, which all
    // test pad_column. The table id differs by page, so ImGui keeps separate table state for each.
    if (ImGui::BeginTable(page ? "assist_binds" : "controller_assist_binds", pad_column ? 3 : 2, flags)) {
        if (page) {
            ImGui::TableSetupColumn(T("Action"), ImGuiTableColumnFlags_WidthFixed, 150);
            ImGui::TableSetupColumn(T("Keyboard"), ImGuiTableColumnFlags_WidthFixed, 180);
            if (pad_column) ImGui::TableSetupColumn(T("Controller"), ImGuiTableColumnFlags_WidthFixed, 180);
        } else {
            ImGui::TableSetupColumn(T("Action"), ImGuiTableColumnFlags_WidthStretch, 1.1f);
            ImGui::TableSetupColumn(T("Keyboard"), ImGuiTableColumnFlags_WidthStretch, 1.0f);
            if (pad_column) ImGui::TableSetupColumn(T("Controller"), ImGuiTableColumnFlags_WidthStretch, 1.0f);
        }
        ImGui::TableHeadersRow();
        // On the assist page the button is 170 wide inside a 180 column; elsewhere it fills the
        // column.
        const ImVec2 size(page ? 170.0f : -FLT_MIN, 0);
        for (int r = 0; r < count; ++r) {
            ImGui::PushID(r);
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ImGui::AlignTextToFramePadding();
            const char* name = m->shortcut_names[r];
            ImGui::TextUnformatted(name ? name : "");
            ImGui::TableNextColumn();
            // Both buttons of a row may read "(unbound)"; the "key" and "pad" scopes keep their
            // ids distinct.
            ImGui::PushID("key");
            bool clicked;
            if (capturing_shortcut(m, r, false))
                clicked = controller_accent_button(t, page ? "[ press a key... ]" : "[ key... ]", size);
            else
                clicked = ui_button(key_name(m->settings.shortcut_keys[r]), size);
            // The last argument chooses the device to listen to: false for the keyboard, true for
            // the controller in the next column.
            if (clicked) launcher_capture_hotkey_start(m, r, false);
            ImGui::PopID();
            if (pad_column) {
                ImGui::TableNextColumn();
                ImGui::PushID("pad");
                const int32_t code = m->settings.shortcut_pads[r];
                char text[96];
                binding_code_text(code, text, sizeof text);
                char shown[112];
                // On the PSX, codes 1 to 999 are shown as a chord with Select, so a code named "X"
                // reads "select + X". The buffer has room for the nine extra characters: 95 of
                // text, 9 of prefix and the terminator make 105 of 112.
                snprintf(shown, sizeof shown, psx && code >= 1 && code <= 999 ? "select + %s" : "%s", text);
                if (capturing_shortcut(m, r, true))
                    clicked = controller_accent_button(t, page ? "[ press a button... ]" : "[ button... ]", size);
                else
                    clicked = ui_button(shown, size);
                if (clicked) launcher_capture_hotkey_start(m, r, true);
                ImGui::PopID();
            }
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    // With the controller column hidden, the line under the table tells why: source 2 is a gamepad
    // that is not connected, another value means that none is selected.
    if (pad_column) {
        draw_ps1_shortcut_hint(m, t);
    } else {
        ImGui::TextColored(ui_vec(t.text_dim), "%s",
                           T(m->settings.input_source[0] == 2
                                 ? "Controller shortcuts hidden: Player 1's gamepad is not connected."
                                 : "Controller shortcuts hidden: set Player 1's input source to a gamepad."));
    }
    if (page && ImGui::Button(T(assist ? "Reset Assist Controls" : "Reset Host Shortcuts"))) launcher_hotkeys_reset(m);
    // Limited to shortcut captures, so listening for another kind of binding does not show this
    // prompt here.
    if (m->capture_active && m->shortcut_capture)
        ImGui::TextColored(ui_vec(t.warn), "%s", T("Listening... (Esc cancels, Backspace unbinds)"));
}
