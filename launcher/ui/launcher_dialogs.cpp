// The frame's confirmation dialogs and the Mods page's ROM PATCH block.
// Each dialog is a modal opened every frame its model flag is set and
// closed as soon as the flag is clear; its buttons call the back end's
// operations, which clear the flag.
#include <cstring>

#include "imgui.h"
#include "launcher/launcher_entry.h"
#include "launcher/launcher_media.h"
#include "launcher/launcher_input_ops.h"
#include "launcher/launcher_jobs.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_ops.h"
#include "launcher/launcher_patch_cache.h"
#include "launcher/launcher_picker.h"
#include "launcher/ui/launcher_ui.h"
#include "launcher/ui/ui_internal.h"

namespace {

// Text is looked up through launcher_text as it is drawn. Modal titles skip this step:
// begin_dialog passes the same raw title to OpenPopup and BeginPopupModal, and ImGui derives the
// popup's identity from it, so both must get the same string.
const char* T(const char* s) { return launcher_text(s); }

// Opens, places and begins the modal; false when it is not showing.
bool begin_dialog(const char* title, uint8_t flag) {
    // Runs on each frame the flag is set and ui_dialog_may_open agrees. ImGui keeps a popup that
    // is already open, so repeating the call does not restart it.
    if (flag && ui_dialog_may_open(title)) ImGui::OpenPopup(title);
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    // Centred by its middle (pivot 0.5, 0.5), but only on the frame it appears, so the dialog can
    // be dragged afterwards.
    ImGui::SetNextWindowPos(vp->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    // EndPopup may only follow a true result, so callers return at once on false and call EndPopup
    // themselves on true.
    if (!ImGui::BeginPopupModal(title, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return false;
    // The flag was cleared while the popup was still open. It can only be closed from inside its
    // own begin/end pair, and since the caller gets false and skips EndPopup, that call has to be
    // made here.
    if (!flag) {
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        return false;
    }
    return true;
}

// The wrap position is an x inside the window, so adding width to the cursor's x gives a column
// that wide starting where the text starts. The text is looked up here, so callers pass it raw; a
// null colour keeps the current one, and the push and pop depend on the same test.
void wrapped(const char* text, float width, const ImVec4* colour = nullptr) {
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
    if (colour) ImGui::PushStyleColor(ImGuiCol_Text, *colour);
    ImGui::TextUnformatted(T(text));
    if (colour) ImGui::PopStyleColor();
    ImGui::PopTextWrapPos();
}

// Either callback is enough to offer a build from the disc; a model without a descriptor offers
// none.
bool disc_prepare_offered(const LauncherModel* m) {
    const LauncherDescriptor* d = m->descriptor;
    return d && (d->disc_prepare || d->disc_prepare_progress);
}

// The BIOS dialogs' action button with its enable rule and tooltip.
bool bios_action(const LauncherModel* m) {
    const bool prepare = launcher_bios_prepare_available(m);
    // The back end's label may be null, in which case the button is drawn with an empty one. The
    // escape bytes are the UTF-8 form of the ellipsis.
    const char* label = prepare ? launcher_bios_prepare_button(m) : "Generate & rebuild\xE2\x80\xA6";
    // Three things are needed together: a verified disc, a non-empty disc path and a prepare
    // callback. If one is missing, the button is greyed and the tooltip below says why.
    const bool enabled = m->media_verified && m->media_path[0] && disc_prepare_offered(m);
    ImGui::BeginDisabled(!enabled);
    const bool pressed = ui_button(T(label ? label : ""), ImVec2(200, 32));
    ImGui::EndDisabled();
    // A disabled item reports no hover without AllowWhenDisabled. The test refers to the last item
    // drawn, so no other widget may come between the button and this line. If preparing is
    // offered, the disc must be what is missing, which picks the first text.
    if (!enabled && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("%s", T(disc_prepare_offered(m)
                                      ? "Select a disc image first"
                                      : "Generate is unavailable (project/SDK not found).\nLaunch from Tavrin Launcher, "
                                        "or run the game from its source tree (src/current)."));
    return pressed && enabled;
}

// Shows the back end's latest BIOS message between the selection and the buttons, and takes up no
// space when there is none.
void bios_status(const LauncherModel* m, const LauncherTheme& theme) {
    if (!m->bios_message[0]) return;
    ImGui::TextColored(ui_vec(theme.warn), "%s", m->bios_message);
}

}  // namespace

// Confirms the choice held in bios_pending, which is not yet the saved setting. The buttons only
// call operations on the model; the popup itself goes away when begin_dialog next finds
// bios_switch_open clear.
void dialog_switch_bios(LauncherModel* m, const LauncherTheme& theme) {
    if (!begin_dialog("Switch BIOS?", m->bios_switch_open)) return;
    const bool prepare = launcher_bios_prepare_available(m);
    const char* text = prepare ? launcher_bios_prepare_text(m) : nullptr;
    // The back end's explanation is used when it can prepare the BIOS and supplies one; in both
    // other cases the built-in text stands in.
    wrapped(text ? text
                 : "This retail BIOS is not compiled into the current build yet. Generate & rebuild will emit its BIOS C "
                   "and rebuild the game binary with your current disc and toolchain. OpenBIOS switches never need "
                   "this \xE2\x80\x94 use Use OpenBIOS instead.",
            420);
    ImGui::Dummy(ImVec2(0, 8));
    // An empty pending path means OpenBIOS. A real path is drawn as it is, without a text lookup.
    if (m->bios_pending[0]) {
        ImGui::TextColored(ui_vec(theme.text_dim), "%s", T("Selected:"));
        ImGui::SameLine();
        ImGui::TextUnformatted(m->bios_pending);
    } else {
        ImGui::TextUnformatted(T("Selected: OpenBIOS"));
    }
    bios_status(m, theme);
    ImGui::Dummy(ImVec2(0, 2));
    if (bios_action(m)) launcher_bios_switch_accept(m);
    ImGui::SameLine(0, 8);
    if (ui_button(T("Use OpenBIOS"), ImVec2(130, 32))) {
        // The pending switch is dismissed before OpenBIOS is selected, so the dismissal cannot act
        // on the state the selection leaves behind.
        launcher_bios_switch_dismiss(m);
        bios_select(m, "");
    }
    ImGui::SameLine(0, 8);
    if (ui_button(T("Cancel"), ImVec2(100, 32))) launcher_bios_switch_dismiss(m);
    ImGui::EndPopup();
}

// Same layout as dialog_switch_bios, but about the BIOS already saved in the settings, so it shows
// settings.bios_path rather than bios_pending and has its own accept and close operations.
void dialog_bios_not_ready(LauncherModel* m, const LauncherTheme& theme) {
    if (!begin_dialog("BIOS not ready to Play", m->bios_prompt_open)) return;
    const bool prepare = launcher_bios_prepare_available(m);
    const char* text = prepare ? launcher_bios_prepare_text(m) : nullptr;
    wrapped(text ? text
                 : "The selected retail BIOS is not compiled into this build. Generate & rebuild with it (same disc "
                   "and toolchain), switch to OpenBIOS to Play without rebuilding, or cancel and keep the current "
                   "selection.",
            440);
    ImGui::Dummy(ImVec2(0, 8));
    if (m->settings.bios_path[0]) {
        ImGui::TextColored(ui_vec(theme.text_dim), "%s", T("Current selection:"));
        ImGui::SameLine();
        ImGui::TextUnformatted(m->settings.bios_path);
    } else {
        ImGui::TextUnformatted(T("Current selection: OpenBIOS"));
    }
    bios_status(m, theme);
    ImGui::Dummy(ImVec2(0, 2));
    if (bios_action(m)) launcher_bios_prompt_accept(m);
    ImGui::SameLine(0, 8);
    if (ui_button(T("Use OpenBIOS"), ImVec2(130, 32))) launcher_bios_use_openbios(m);
    ImGui::SameLine(0, 8);
    if (ui_button(T("Cancel"), ImVec2(100, 32))) launcher_bios_prompt_close(m);
    ImGui::EndPopup();
}

// Start hands over to a job and Cancel to a model operation. Neither closes the popup here; that
// is left to begin_dialog once fmv_optimize_confirm is clear.
void dialog_fmv_optimize(LauncherModel* m, const LauncherTheme& theme) {
    if (!begin_dialog("Optimize FMV Playback?", m->fmv_optimize_confirm)) return;
    // Named copies are needed because wrapped takes the colour by pointer.
    const ImVec4 warn = ui_vec(theme.warn), dim = ui_vec(theme.text_dim);
    wrapped("This will rebuild an instrumented binary, run the intro FMV in PGO training mode (video window open "
            "\xE2\x80\x94 do not close or interact with it), then rebuild the game with those profiles. Existing "
            "generated C is reused; the setup wizard is not run.",
            460);
    ImGui::Dummy(ImVec2(0, 8));
    wrapped("Expect several minutes. Keep this launcher open until training finishes, then the optimized binary "
            "relaunches.",
            460, &warn);
    ImGui::Dummy(ImVec2(0, 2));
    wrapped("Each peer may run this independently for rollback netplay. Digests must still match.", 460, &dim);
    ImGui::Dummy(ImVec2(0, 8));
    if (ui_button(T("Start training"), ImVec2(160, 32))) job_start_fmv_optimize(m);
    ImGui::SameLine(0, 8);
    if (ui_button(T("Cancel"), ImVec2(100, 32))) launcher_fmv_optimize_cancel(m);
    ImGui::EndPopup();
}

// Works like dialog_fmv_optimize, with its own flag and job: this one regenerates the game's C
// before rebuilding.
void dialog_fmv_timing(LauncherModel* m, const LauncherTheme& theme) {
    if (!begin_dialog("Apply FMV Timing Opt?", m->fmv_timing_confirm)) return;
    const ImVec4 warn = ui_vec(theme.warn), dim = ui_vec(theme.text_dim);
    wrapped("This regenerates game C from game.toml (including load_charge_batch for VLC leaves), then rebuilds. It "
            "does not disable load-delay and does not run PGO training.",
            460);
    ImGui::Dummy(ImVec2(0, 8));
    wrapped("Expect a few minutes for generate + rebuild. The launcher will relaunch the new binary when done.", 460,
            &warn);
    ImGui::Dummy(ImVec2(0, 2));
    wrapped("Both peers need the same load_charge_batch setting for matching rollback digests.", 460, &dim);
    ImGui::Dummy(ImVec2(0, 8));
    if (ui_button(T("Generate & rebuild"), ImVec2(180, 32))) job_start_fmv_timing(m);
    ImGui::SameLine(0, 8);
    if (ui_button(T("Cancel"), ImVec2(100, 32))) launcher_fmv_timing_cancel(m);
    ImGui::EndPopup();
}

void dialog_skip_launcher(LauncherModel* m, const LauncherTheme&) {
    if (!begin_dialog("Skip the launcher on boot?", m->skip_launcher_confirm)) return;
    // Unlike wrapped, this measures from the window's left edge and grows with the font: at a font
    // size of 18 the text wraps at 540.
    ImGui::PushTextWrapPos(ImGui::GetFontSize() * 30.0f);
    ImGui::TextUnformatted(T("The launcher will no longer appear - the game boots straight in. Run with "
                             "\"--launcher\" or set \"SkipLauncher = 0\" in config.ini to bring it back."));
    ImGui::PopTextWrapPos();
    ImGui::Dummy(ImVec2(0, 8));
    // Both buttons also close the popup directly, so it does not wait for a later frame to see the
    // cleared flag.
    if (ui_button(T("Cancel"), ImVec2(120, 0))) {
        launcher_skip_launcher_cancel(m);
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine(0, 8);
    if (ui_button(T("Skip on Boot"), ImVec2(140, 32))) {
        launcher_skip_launcher_confirm(m);
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

// Follows dialog_skip_launcher: each button calls its model operation and then closes the popup
// itself.
void dialog_restore_defaults(LauncherModel* m, const LauncherTheme&) {
    if (!begin_dialog("Restore default settings?", m->restore_defaults_confirm)) return;
    ImGui::PushTextWrapPos(ImGui::GetFontSize() * 30.0f);
    ImGui::TextUnformatted(T("This resets display, audio, controller, and launcher choices. Your selected ROM, SRAM, "
                             "and save states are not changed."));
    ImGui::PopTextWrapPos();
    ImGui::Dummy(ImVec2(0, 8));
    if (ui_button(T("Cancel"), ImVec2(120, 32))) {
        launcher_restore_defaults_cancel(m);
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine(0, 8);
    if (ui_button(T("Restore Defaults"), ImVec2(150, 32))) {
        launcher_restore_defaults(m);
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

void draw_rom_patch(LauncherModel* m, const LauncherTheme& theme) {
    if (!m) return;
    ImGui::BeginChild("##rom_patch", ImVec2(0, 170), ImGuiChildFlags_Borders);
    draw_section_header("ROM PATCH");
    // The checkbox edits a local copy; the setting is changed only by launcher_rom_patch_toggle,
    // and the box is read from the setting again next frame.
    bool enabled = m->settings.rom_patch_enabled != 0;
    if (ImGui::Checkbox(T("Enable ROM patch"), &enabled)) launcher_rom_patch_toggle(m);
    // Right-aligns Browse (95), a gap (8) and Clear (70). The cursor is at the start of a new line
    // here, so the available width is the full row: with 600 available and a start at 8, Browse
    // begins at 600 - 173 + 8 = 435 and Clear ends at 608, the right edge. A change to either
    // button's width must be repeated here.
    ImGui::SameLine(ImGui::GetContentRegionAvail().x - 95 - 70 - 8 + ImGui::GetCursorStartPos().x);
    // The chosen path is handed to the completion for PICKED_ROM_PATCH, so nothing is read back
    // from this call.
    if (ui_button(T("Browse..."), ImVec2(95, 28)))
        launcher_pick_file(m, T("Select ROM patch"), {"*.ips", "*.ips32", "*.bps"}, T("ROM patches"),
                           picked_path_completion(m, PICKED_ROM_PATCH));
    ImGui::SameLine(0, 8);
    const bool chosen = m->settings.rom_patch_path[0] != 0;
    ImGui::BeginDisabled(!chosen);
    if (ui_button(T("Clear"), ImVec2(70, 28))) launcher_rom_patch_clear(m);
    ImGui::EndDisabled();
    char shown[384];
    // The path is shortened to the width left in the block; the full one is in the tooltip, which
    // is offered only when a patch is chosen.
    ellipsize_front(chosen ? m->settings.rom_patch_path : T("No patch selected"), shown, sizeof shown,
                    ImGui::GetContentRegionAvail().x);
    ImGui::TextColored(ui_vec(theme.text_dim), "%s", shown);
    if (chosen && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", m->settings.rom_patch_path);
    if (m->patch_status[0]) {
        ImGui::PushTextWrapPos(0);
        ImGui::TextUnformatted(m->patch_status);
        ImGui::PopTextWrapPos();
    }
    if (m->patch_error[0]) ImGui::TextColored(ui_vec(theme.accent), "%s", m->patch_error);
    // ImGui wants EndChild whatever BeginChild returned, which is why that result is not tested.
    ImGui::EndChild();
}
