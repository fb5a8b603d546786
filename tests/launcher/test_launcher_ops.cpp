// The page operations: one table of (start state, operation, what shows),
// then the null model, disc presence on real files and the page switch's
// calls to the port.
#include <cstring>
#include <memory>
#include <string>

#include "launcher/launcher_ops.h"
#include "launcher_test_util.h"

namespace {

using M = LauncherModel;
std::string I(long v) { return std::to_string(v); }
std::string B(bool v) { return v ? "true" : "false"; }

// Positions 0 to 2 are the values display_aspect takes when names are supplied. Adaptive is not
// listed here: the operations add it after the last name when it is offered.
const char* const k_aspects[] = {"Stretch", "4:3", "Pixel"};
const char* const k_layouts[] = {"Top", "Side", "Single"};
// Runs parallel to k_rids. The empty label at index 1 is what makes the label lookup fall back to
// the id "gl".
const char* const k_rlabels[] = {"Vulkan", "", "GL core"};
// The id at index 1 matters beyond lookups: setting a shader selects that entry, so reordering
// this list changes the shader case too.
const char* const k_rids[] = {"vk", "gl", "glcore"};
const char* const k_res_labels[] = {"Native", "2x", "4x"};
// The ids differ from the positions (index 2 holds id 4), so a mix-up between the two shows in the
// results.
const int32_t k_res_ids[] = {1, 2, 4};
const char* const k_tf_names[] = {"Point", "Smooth", "xBR"};
// The gaps matter: 4 and 7 are used below as ids that are not in the list.
const int32_t k_tf_ids[] = {3, 5, 9};
const char* const k_langs[] = {"English", "Deutsch"};
// Entry 0 has its own number and label. The other two leave both unset, so the number comes from
// the position plus one and the label is built from it, as in "Disc 3". Entry 1 uses backslashes
// to exercise the file name split.
const LauncherDiscEntry k_discs[] = {{1, "Disc One", "/g/one.cue"}, {0, nullptr, "C:\\g\\two.cue"},
                                     {0, nullptr, "/g/dir/three.cue"}};

// Sets the pointer and its count together. The model only points at the array, which has static
// storage and so outlives every model.
void with_aspect_names(M& m) {
    m.aspect_names = k_aspects;
    m.aspect_count = 3;
}
// Also raises renderer_choice; with ids and a count alone the selection stays where it is.
void with_renderer_ids(M& m) {
    m.renderer_choice = 1;
    m.renderer_labels = k_rlabels;
    m.renderer_ids = k_rids;
    m.renderer_count = 3;
}
// Sets the flag, both parallel lists and the note, which is the full state in which resolutions
// are available. A case can then take one part away and watch the effect.
void with_resolutions(M& m) {
    m.internal_resolution = 1;
    m.resolution_labels = k_res_labels;
    m.resolution_ids = k_res_ids;
    m.resolution_count = 3;
    m.resolution_note = "needs a fast GPU";
}
void with_discs(M& m) {
    m.discs = k_discs;
    m.disc_count = 3;
}
// Shared by all cases that install apply_preset and not reset by the table loop, so a case that
// reads it must set it to 0 first.
int s_preset_calls = 0;
// Writes a value that depends on n, so the result shows which preset arrived: preset 2 leaves
// antialiasing at 4.
void apply_preset(int n, LauncherSettings* s) {
    ++s_preset_calls;
    s->antialiasing = n * 2;
}
// 3 is a preset the launcher knows and 9 is not, which gives redetection one answer to accept and
// one to ignore.
int detect_three() { return 3; }
int detect_nine() { return 9; }
// Linear search by id in the launcher's own table; the result points into that table. An unknown
// id gives null, which would quietly put a case on the path without a console instead of failing
// here.
const ConsoleDescriptor* console(const char* id) {
    int n = 0;
    const ConsoleDescriptor* t = launcher_consoles(&n);
    for (int i = 0; i < n; ++i)
        if (std::strcmp(t[i].id, id) == 0) return &t[i];
    return nullptr;
}

// One row of the table. run is a plain function pointer, so the lambdas can't capture anything:
// what a case needs must come from the model, the constants above or the file's static counters.
struct OpCase {
    // Shown through SCOPED_TRACE when the row fails, and the only thing that tells one row from
    // another in the output.
    const char* why;
    std::string (*run)(M& m);  // start state, operation, observation
    // Compared with a std::string, so the text is compared and not the pointer.
    const char* expect;
};

// Each row starts from a value-initialised model and sets only what differs from that. Many rows
// rely on settings starting at 0 and on offering flags starting off, so a new nonzero default in
// the model would change their results.
const OpCase k_ops[] = {
    // ---- window and filters ----
    {"scale 5 cycles to 6", [](M& m) { m.settings.window_scale = 5; return I(launcher_window_scale_cycle(&m)); }, "6"},
    {"scale 6 restarts at 1", [](M& m) { m.settings.window_scale = 6; return I(launcher_window_scale_cycle(&m)); }, "1"},
    {"scale 0 restarts at 1", [](M& m) { m.settings.window_scale = 0; return I(launcher_window_scale_cycle(&m)); }, "1"},
    {"scale set clamps to 1..6", [](M& m) {
         // The high result is saved before the second call overwrites it: 9 is held at 6, then -2
         // at 1.
         launcher_window_scale_set(&m, 9);
         const int hi = m.settings.window_scale;
         launcher_window_scale_set(&m, -2);
         return I(hi) + "," + I(m.settings.window_scale);
     }, "6,1"},
    {"linear on clears sharp fractional when the filter row is offered", [](M& m) {
         // With the row offered, linear and sharp fractional exclude each other: linear goes from
         // 0 to 1 and sharp fractional from 1 to 0, giving "10".
         m.scaling_filter_offered = 1;
         m.settings.sharp_fractional = 1;
         launcher_linear_filter_toggle(&m);
         return I(m.settings.linear_filtering) + I(m.settings.sharp_fractional);
     }, "10"},
    {"linear on keeps sharp fractional without the row", [](M& m) {
         // The offering flag stays off here, so the toggle touches linear alone and both end up at
         // 1.
         m.settings.sharp_fractional = 1;
         launcher_linear_filter_toggle(&m);
         return I(m.settings.linear_filtering) + I(m.settings.sharp_fractional);
     }, "11"},
    {"scaling filter walks Nearest, Linear, Sharp fractional", [](M& m) {
         m.scaling_filter_offered = 1;
         // The starting name is recorded before the loop, so three steps give four names and the
         // last one proves the wrap.
         std::string out = launcher_scaling_filter_name(&m);
         for (int i = 0; i < 3; ++i) {
             launcher_scaling_filter_cycle(&m);
             out += std::string(",") + launcher_scaling_filter_name(&m);
         }
         return out;
     }, "Nearest,Linear,Sharp fractional,Nearest"},
    {"scaling filter needs its flag", [](M& m) { launcher_scaling_filter_cycle(&m); return std::string(launcher_scaling_filter_name(&m)); }, "Nearest"},
    {"toggles need their offering flags", [](M& m) {
         // No offering flag is set, so each of these calls must leave its setting alone. One
         // setting that moved would lift the sum above 0; run-ahead alone would add 3.
         launcher_affine_smoothing_toggle(&m);
         launcher_frame_blend_toggle(&m);
         launcher_widescreen_toggle(&m);
         launcher_adaptive_toggle(&m);
         launcher_run_ahead_set(&m, 3);
         launcher_rewind_toggle(&m);
         launcher_scanlines_toggle(&m);
         const LauncherSettings& s = m.settings;
         return I(s.affine_smoothing + s.frame_blend + s.widescreen + s.adaptive_aspect + s.run_ahead +
                  s.rewind_enabled + s.scanlines);
     }, "0"},
    {"offered toggles flip", [](M& m) {
         // These flags cover the first five toggles below. The other five, from perspective
         // textures to the native resolution option, are called with no flag raised and still
         // flip.
         m.affine_smoothing_offered = m.frame_blending_offered = m.widescreen_offered = m.adaptive_offered = 1;
         m.rewind_offered = 1;
         launcher_affine_smoothing_toggle(&m);
         launcher_frame_blend_toggle(&m);
         launcher_widescreen_toggle(&m);
         launcher_adaptive_toggle(&m);
         launcher_rewind_toggle(&m);
         launcher_persp_textures_toggle(&m);
         launcher_frame_interp_toggle(&m);
         launcher_spu_hq_toggle(&m);
         launcher_skip_fmv_toggle(&m);
         launcher_native_res_option_toggle(&m);
         const LauncherSettings& s = m.settings;
         // One digit per setting, in the order of the calls, so a 0 points to the toggle that
         // failed.
         return I(s.affine_smoothing) + I(s.frame_blend) + I(s.widescreen) + I(s.adaptive_aspect) +
                I(s.rewind_enabled) + I(s.perspective_textures) + I(s.frame_interpolation) + I(s.spu_hq) +
                I(s.skip_fmv) + I(s.native_res_option);
     }, "1111111111"},
    {"run-ahead clamps to 0..4", [](M& m) {
         // Out-of-range requests are clamped and not rejected: 7 is stored as 4 and -1 as 0.
         m.run_ahead_offered = 1;
         launcher_run_ahead_set(&m, 7);
         const int hi = m.settings.run_ahead;
         launcher_run_ahead_set(&m, -1);
         return I(hi) + "," + I(m.settings.run_ahead);
     }, "4,0"},
    // ---- display modes and aspect ----
    {"display mode with names ends at Adaptive, then the first", [](M& m) {
         with_aspect_names(m);
         // Adds a fourth stop after the three names, so four steps are needed to get back to
         // Stretch.
         m.adaptive_offered = 1;
         std::string out = launcher_display_mode_name(&m);
         for (int i = 0; i < 4; ++i) {
             launcher_display_mode_cycle(&m);
             out += std::string(",") + launcher_display_mode_name(&m);
         }
         return out;
     }, "Stretch,4:3,Pixel,Adaptive,Stretch"},
    {"display mode with names, no Adaptive, wraps", [](M& m) {
         with_aspect_names(m);
         // Index 2 is the last name. With Adaptive not offered, the next step goes straight back
         // to index 0.
         m.settings.display_aspect = 2;
         launcher_display_mode_cycle(&m);
         return std::string(launcher_display_mode_name(&m));
     }, "Stretch"},
    {"display mode with a mask skips modes it lacks", [](M& m) {
         // Bit n of the mask stands for mode n, so 4 offers mode 2 only. Mode 0 is there without a
         // bit, mode 1 is skipped, and Adaptive follows the last offered mode.
         m.aspect_mask = 4;
         m.adaptive_offered = 1;
         std::string out = launcher_display_mode_name(&m);
         for (int i = 0; i < 3; ++i) {
             launcher_display_mode_cycle(&m);
             out += std::string(",") + launcher_display_mode_name(&m);
         }
         return out;
     }, "4:3 (Native),21:9 (Ultrawide),Adaptive,4:3 (Native)"},
    {"display mode with neither: Native, 16:9 fixed, Adaptive", [](M& m) {
         // With neither names nor a mask the cycle is built from the two offering flags: Native,
         // then the widescreen setting, then the adaptive one.
         m.widescreen_offered = m.adaptive_offered = 1;
         std::string out = launcher_display_mode_name(&m);
         for (int i = 0; i < 3; ++i) {
             launcher_display_mode_cycle(&m);
             out += std::string(",") + launcher_display_mode_name(&m);
         }
         return out;
     }, "Native,16:9 fixed,Adaptive,Native"},
    {"display mode with neither and only Adaptive", [](M& m) {
         // The widescreen stop drops out when its flag is off, leaving a cycle of two.
         m.adaptive_offered = 1;
         launcher_display_mode_cycle(&m);
         std::string out = launcher_display_mode_name(&m);
         launcher_display_mode_cycle(&m);
         return out + "," + launcher_display_mode_name(&m);
     }, "Adaptive,Native"},
    {"aspect modes offered by the mask", [](M& m) {
         // Mask 2 has only bit 1 set, yet mode 0 is offered as well: the first mode doesn't depend
         // on its bit. Modes 2 and 3 have none and are refused.
         m.aspect_mask = 2;
         return B(launcher_aspect_mode_offered(&m, 0)) + B(launcher_aspect_mode_offered(&m, 1)) +
                B(launcher_aspect_mode_offered(&m, 2)) + B(launcher_aspect_mode_offered(&m, 3));
     }, "truetruefalsefalse"},
    {"aspect cycle waits while Adaptive runs fullscreen", [](M& m) {
         with_aspect_names(m);
         m.adaptive_offered = 1;
         // Adaptive and fullscreen are both on, so the cycle leaves the index at 0. It would
         // otherwise have moved to 1, since the names are present.
         m.settings.adaptive_aspect = 1;
         m.settings.fullscreen = 1;
         launcher_aspect_cycle(&m);
         return I(m.settings.display_aspect);
     }, "0"},
    {"aspect cycle with names wraps", [](M& m) {
         with_aspect_names(m);
         // Starts on the last name, so one step must return to 0. The number and the name are read
         // together to show that they agree.
         m.settings.display_aspect = 2;
         launcher_aspect_cycle(&m);
         return I(m.settings.display_aspect) + launcher_aspect_name(&m);
     }, "0Stretch"},
    {"aspect cycle with a mask: negative restarts at 1, skips 2", [](M& m) {
         // A negative index counts as 0, so the first step from -4 lands on 1. Mode 2 has no bit
         // in this mask, so the second step skips it and returns to 0. The expected "10" is those
         // two indices.
         m.aspect_mask = 2;
         m.settings.display_aspect = -4;
         launcher_aspect_cycle(&m);
         const int a = m.settings.display_aspect;
         launcher_aspect_cycle(&m);
         return I(a) + I(m.settings.display_aspect);
     }, "10"},
    {"aspect name clamps the built-in index", [](M& m) { m.settings.display_aspect = 7; return std::string(launcher_aspect_name(&m)); }, "21:9 (Ultrawide)"},
    {"screen layouts wrap, a negative index moves to 1", [](M& m) {
         m.screen_layouts = k_layouts;
         m.screen_layout_count = 3;
         // -1 counts as 0, so the first step gives index 1, Side. Two more steps pass Single and
         // wrap to Top.
         m.settings.screen_layout = -1;
         launcher_screen_layout_cycle(&m);
         std::string out = launcher_screen_layout_name(&m);
         launcher_screen_layout_cycle(&m);
         launcher_screen_layout_cycle(&m);
         return out + "," + launcher_screen_layout_name(&m);
     }, "Side,Top"},
    {"no layouts reads Default", [](M& m) { launcher_screen_layout_cycle(&m); return std::string(launcher_screen_layout_name(&m)); }, "Default"},
    {"widescreen cells step from the default 8", [](M& m) {
         // An unset cell count counts as 8: 8 + 3 = 11, then 11 + 40 is held at 16 and 16 - 40 at
         // 1. Each call returns the new count.
         m.console = console("genesis");
         const int up = launcher_widescreen_cells_step(&m, 3);
         const int top = launcher_widescreen_cells_step(&m, 40);
         const int low = launcher_widescreen_cells_step(&m, -40);
         return I(up) + "," + I(top) + "," + I(low) + "," + launcher_widescreen_cells_text(&m);
     }, "11,16,1,1 cells"},
    {"widescreen cells need the console's setting", [](M& m) {
         // This console doesn't take the setting, so the step is ignored. The stored value stays 0
         // while the text shows the default, hence "08 cells".
         m.console = console("snes");
         launcher_widescreen_cells_step(&m, 3);
         return I(m.settings.widescreen_cells) + launcher_widescreen_cells_text(&m);
     }, "08 cells"},
    {"window widths cycle; others become 1280", [](M& m) {
         // 1920 is the end of the list and wraps to 960. A width outside the list, such as 1000,
         // goes to 1280 and not to its nearest neighbour.
         m.settings.window_width = 1920;
         launcher_window_width_cycle(&m);
         const int a = m.settings.window_width;
         m.settings.window_width = 1000;
         launcher_window_width_cycle(&m);
         return I(a) + "," + I(m.settings.window_width);
     }, "960,1280"},
    {"1280 wide at mode 2 reads 1280 x 548", [](M& m) {
         // The height agrees with 21:9 cut to a whole number: 1280 * 9 / 21 = 548.57, shown as
         // 548.
         m.settings.window_width = 1280;
         m.settings.display_aspect = 2;
         return std::string(launcher_window_size_text(&m));
     }, "1280 \xC3\x97 548"},
    {"unset width at mode 1 reads 960 x 540", [](M& m) { m.settings.display_aspect = 1; return std::string(launcher_window_size_text(&m)); }, "960 \xC3\x97 540"},
    {"negative mode uses 3/4", [](M& m) {
         // A negative mode is handled like 4:3: 1600 * 3 / 4 = 1200.
         m.settings.window_width = 1600;
         m.settings.display_aspect = -1;
         return std::string(launcher_window_size_text(&m));
     }, "1600 \xC3\x97 1200"},
    // ---- renderers ----
    {"renderer count without lists is 2", [](M& m) { return I(launcher_renderer_count(&m)); }, "2"},
    {"renderer needs its flag", [](M& m) {
         // The lists alone don't make the choice available. The select is ignored and the index
         // stays 0; raising renderer_choice afterwards is enough to turn the answer to true.
         m.renderer_ids = k_rids;
         m.renderer_count = 3;
         const bool off = launcher_renderer_available(&m);
         launcher_renderer_select(&m, 2);
         m.renderer_choice = 1;
         return B(off) + I(m.settings.renderer_index) + B(launcher_renderer_available(&m));
     }, "false0true"},
    {"labels fall back to the ids", [](M& m) {
         // Index 1 has an empty label and shows its id. Index 3 is past the end and gives an empty
         // string, which the closing bar makes visible.
         with_renderer_ids(m);
         return std::string(launcher_renderer_label(&m, 0)) + "," + launcher_renderer_label(&m, 1) + "," +
                launcher_renderer_label(&m, 3) + "|";
     }, "Vulkan,gl,|"},
    {"without ids: the console's labels, then Software and OpenGL", [](M& m) {
         // The same two indices are named differently with and without a console: index 0 is
         // Accelerated on this one and Software when there is none. Index 5 is past the built-in
         // pair and reads OpenGL.
         m.console = console("nes");
         std::string out = std::string(launcher_renderer_label(&m, 0)) + "," + launcher_renderer_label(&m, 1);
         m.console = nullptr;
         return out + "," + launcher_renderer_label(&m, 0) + "," + launcher_renderer_label(&m, 5);
     }, "Accelerated,Software,Software,OpenGL"},
    {"select with ids clamps and copies the id", [](M& m) {
         // 7 is clamped to 2 and -1 to 0. The index and the stored id must move together, because
         // a later sync trusts the id.
         with_renderer_ids(m);
         launcher_renderer_select(&m, 7);
         std::string out = I(m.settings.renderer_index) + m.settings.renderer;
         launcher_renderer_select(&m, -1);
         return out + "," + I(m.settings.renderer_index) + m.settings.renderer + "," +
                launcher_renderer_current_label(&m);
     }, "2glcore,0vk,Vulkan"},
    {"select without labels: any positive index is 1", [](M& m) {
         // Only two renderers exist without lists, so 5 is reduced to index 1.
         m.renderer_choice = 1;
         launcher_renderer_select(&m, 5);
         return I(m.settings.renderer_index);
     }, "1"},
    {"select by id", [](M& m) {
         // An id that isn't in the list leaves the selection alone: after "none" the index is
         // still 1 and the id still "gl".
         with_renderer_ids(m);
         launcher_renderer_select_id(&m, "gl");
         launcher_renderer_select_id(&m, "none");
         return I(m.settings.renderer_index) + launcher_renderer_id(&m);
     }, "1gl"},
    {"cycle with ids wraps and rewrites the id", [](M& m) {
         // The index is written directly and the id left unset, so the "vk" afterwards can only
         // have been written by the cycle as it wrapped from 2 to 0.
         with_renderer_ids(m);
         m.settings.renderer_index = 2;
         launcher_renderer_cycle(&m);
         return I(m.settings.renderer_index) + m.settings.renderer;
     }, "0vk"},
    {"cycle without lists toggles", [](M& m) {
         // renderer_choice stays off here and the cycle still moves the index from 0 to 1 and
         // back, unlike select, which needs the flag.
         launcher_renderer_cycle(&m);
         const int a = m.settings.renderer_index;
         launcher_renderer_cycle(&m);
         return I(a) + I(m.settings.renderer_index);
     }, "10"},
    {"sync with ids finds the stored id, else the first", [](M& m) {
         // The stored id decides and the index follows: "glcore" gives 2. An id no longer in the
         // list falls back to entry 0 and is overwritten with "vk", so index and id agree again.
         with_renderer_ids(m);
         std::strcpy(m.settings.renderer, "glcore");
         launcher_renderer_sync(&m);
         std::string out = I(m.settings.renderer_index);
         std::strcpy(m.settings.renderer, "gone");
         launcher_renderer_sync(&m);
         return out + I(m.settings.renderer_index) + m.settings.renderer;
     }, "20vk"},
    {"sync without ids picks the first OpenGL label", [](M& m) {
         // With no id to look up, sync ignores the stored index 9 and searches the labels. In the
         // built-in pair OpenGL is at index 1.
         m.renderer_choice = 1;
         m.settings.renderer_index = 9;
         launcher_renderer_sync(&m);
         return I(m.settings.renderer_index);
     }, "1"},
    {"renderer note", [](M& m) {
         // An unset note reads as an empty string and not null, so it can build a std::string. The
         // resolution note differs: it returns null when there is nothing to show.
         std::string a = launcher_renderer_note(&m);
         m.renderer_note = "restart needed";
         return a + "|" + launcher_renderer_note(&m);
     }, "|restart needed"},
    // ---- sync, supersampling, threads, resolutions ----
    {"vsync set takes 1..3 only, when offered", [](M& m) {
         // The first call comes before the flag is raised and is dropped, leaving 0. Of the later
         // two, 3 is stored and 4 is ignored, not clamped.
         launcher_vsync_mode_set(&m, 3);
         const int off = m.settings.vsync_mode;
         m.vsync_offered = 1;
         launcher_vsync_mode_set(&m, 3);
         launcher_vsync_mode_set(&m, 4);
         return I(off) + I(m.settings.vsync_mode) + launcher_vsync_mode_name(&m);
     }, "03Adaptive"},
    {"vsync cycle: invalid becomes 2, 3 wraps to 1", [](M& m) {
         m.vsync_offered = 1;
         // The start value 0 is no valid mode and becomes 2, Off. From 3, Adaptive, the cycle
         // returns to 1, On.
         launcher_vsync_mode_cycle(&m);
         std::string out = launcher_vsync_mode_name(&m);
         m.settings.vsync_mode = 3;
         launcher_vsync_mode_cycle(&m);
         return out + launcher_vsync_mode_name(&m);
     }, "OffOn"},
    {"vsync toggle: 2 to 1, others to 2", [](M& m) {
         m.vsync_offered = 1;
         // Adaptive turns to Off first: 3 gives 2, and the next toggle turns 2 into 1.
         m.settings.vsync_mode = 3;
         launcher_vsync_toggle(&m);
         const int a = m.settings.vsync_mode;
         launcher_vsync_toggle(&m);
         return I(a) + I(m.settings.vsync_mode);
     }, "21"},
    {"supersampling: 0 gives 2, 4 wraps to 1", [](M& m) {
         // An unset 0 behaves like 1x, so the first step gives 2x. From 4 the cycle returns to 1.
         launcher_supersampling_cycle(&m);
         std::string out = launcher_supersampling_text(&m);
         m.settings.supersampling = 4;
         launcher_supersampling_cycle(&m);
         out += launcher_supersampling_text(&m);
         // Written directly, without the cycle, to check the text alone: a value beyond the range
         // reads as 4x.
         m.settings.supersampling = 9;
         return out + launcher_supersampling_text(&m);
     }, "2x1x4x"},
    {"software renderer: no render thread whatever the flag says", [](M& m) {
         // Index 0 is Software in the built-in pair. The setting is on, yet both questions answer
         // false; moving to index 1 is enough to let the same setting count.
         m.render_thread_offered = 1;
         m.settings.render_thread = 1;
         const std::string soft = B(launcher_render_thread_available(&m)) + B(launcher_render_thread_enabled(&m));
         m.settings.renderer_index = 1;
         return soft + B(launcher_render_thread_enabled(&m));
     }, "falsefalsetrue"},
    {"resolutions", [](M& m) {
         with_resolutions(m);
         m.settings.resolution_id = 4;
         // Reads the count 3, index 2 for id 4, its label "4x", and an empty label for index 9,
         // which is out of range.
         std::string out = I(launcher_resolution_count(&m)) + I(launcher_resolution_index(&m)) +
                           launcher_resolution_current_label(&m) + launcher_resolution_label(&m, 9) + "|" +
                           launcher_resolution_note(&m);
         // select takes a position and stores an id: position 1 stores 2.
         launcher_resolution_select(&m, 1);
         out += "|" + I(m.settings.resolution_id);
         // Id 3 is in no entry, so the index is -1 and the label empty. sync then replaces it with
         // the first id, 1.
         m.settings.resolution_id = 3;
         out += I(launcher_resolution_index(&m)) + launcher_resolution_current_label(&m);
         launcher_resolution_sync(&m);
         return out + "|" + I(m.settings.resolution_id);
     }, "324x|needs a fast GPU|2-1|1"},
    {"resolutions need the flag and both lists", [](M& m) {
         with_resolutions(m);
         // Taking away one of the two lists disables the whole feature: the count drops to 0 and
         // the note becomes null although its text is still set.
         m.resolution_ids = nullptr;
         return B(launcher_resolution_available(&m)) + I(launcher_resolution_count(&m)) +
                (launcher_resolution_note(&m) ? "note" : "null");
     }, "false0null"},
    {"antialiasing cycle and names", [](M& m) {
         // Four steps from Off visit each level and return to Off.
         std::string out = launcher_antialiasing_name(&m);
         for (int i = 0; i < 4; ++i) {
             launcher_antialiasing_cycle(&m);
             out += std::string(",") + launcher_antialiasing_name(&m);
         }
         // 3 is not a level of the cycle. It reads as On, and the next step goes to 0.
         m.settings.antialiasing = 3;
         out += std::string(",") + launcher_antialiasing_name(&m);
         launcher_antialiasing_cycle(&m);
         return out + "," + I(m.settings.antialiasing);
     }, "Off,2x,4x,8x,Off,On,0"},
    {"texture filter list", [](M& m) {
         m.texture_filter_names = k_tf_names;
         m.texture_filter_ids = k_tf_ids;
         m.texture_filter_count = 3;
         // Despite its name the function returns an id and not a position: 5 is in the list and
         // comes back as 5, while 4 is not and gives the first id, 3.
         std::string out = I(launcher_texture_filter_index(&m, 5)) + I(launcher_texture_filter_index(&m, 4));
         m.settings.texture_filter = 9;
         launcher_texture_filter_cycle(&m);
         out += I(m.settings.texture_filter);
         // An unknown id shows the first name and cycles to the first id, 3, rather than to the
         // second. The cycle from 9 above gave 3 by wrapping.
         m.settings.texture_filter = 7;
         out += launcher_texture_filter_name(&m);
         launcher_texture_filter_cycle(&m);
         return out + I(m.settings.texture_filter);
     }, "533Point3"},
    {"texture filter without list toggles", [](M& m) {
         // Without a list there are only two states. 0 becomes 1, Bilinear, and a larger number
         // such as 5 is reduced to 1.
         launcher_texture_filter_cycle(&m);
         return std::string(launcher_texture_filter_name(&m)) + I(launcher_texture_filter_index(&m, 5));
     }, "Bilinear1"},
    {"FMV filter: invalid gives 1, 4 wraps", [](M& m) {
         m.fmv_filter_offered = 1;
         // The start value 0 is invalid and becomes 1, Nearest. 4 is Bicubic, the last filter, and
         // returns to 1.
         launcher_fmv_filter_cycle(&m);
         std::string out = launcher_fmv_filter_name(&m);
         m.settings.fmv_filter = 4;
         out += launcher_fmv_filter_name(&m);
         launcher_fmv_filter_cycle(&m);
         return out + launcher_fmv_filter_name(&m);
     }, "NearestBicubicNearest"},
    {"shader set switches to OpenGL and renderer id 1", [](M& m) {
         // A shader changes more than its path: output_method becomes 2 and the renderer moves to
         // index 1 with its id "gl". That is read as "21gl" after the path.
         with_renderer_ids(m);
         m.shader_offered = 1;
         launcher_shader_set(&m, "crt.glslp");
         std::string out = std::string(m.settings.shader_path) + I(m.settings.output_method) +
                            I(m.settings.renderer_index) + m.settings.renderer;
         // The settings were copied to out before this call, so the last part shows only that
         // clearing empties the path.
         launcher_shader_clear(&m);
         return out + "|" + m.settings.shader_path;
     }, "crt.glslp21gl|"},
    {"shader set with fewer than two ids empties the id", [](M& m) {
         // There is no id at index 1 to copy, so "old" must be erased. Keeping it would leave an
         // id that doesn't match the new index.
         m.shader_offered = 1;
         std::strcpy(m.settings.renderer, "old");
         launcher_shader_set(&m, "a.glslp");
         return std::string(m.settings.renderer) + "|";
     }, "|"},
    {"shader set with an empty path changes only the path", [](M& m) {
         // Null counts as an empty path. The old path goes away, but output_method stays 0, since
         // the switch to OpenGL belongs to a real shader only.
         m.shader_offered = 1;
         std::strcpy(m.settings.shader_path, "old");
         launcher_shader_set(&m, nullptr);
         return std::string(m.settings.shader_path) + I(m.settings.output_method);
     }, "0"},
    {"shader needs its flag", [](M& m) { launcher_shader_set(&m, "a"); return std::string(m.settings.shader_path) + "|"; }, "|"},
    {"native option is active only at native resolution", [](M& m) {
         // Without a resolution list supersampling decides what counts as native: unset is native,
         // 2 is not.
         m.settings.native_res_option = 1;
         std::string out = B(launcher_native_res_option_active(&m));
         m.settings.supersampling = 2;
         out += B(launcher_native_res_option_active(&m));
         // Once the resolution list is available it decides instead. Id 1 is native, so the option
         // is active again although supersampling is still 2.
         with_resolutions(m);
         m.settings.resolution_id = 1;
         return out + B(launcher_native_res_option_active(&m));
     }, "truefalsetrue"},
    {"screen models of the console wrap", [](M& m) {
         // 4 is the last model of this console, so the cycle returns to the first one, Raw. The
         // stored 12 is out of range and still reads as a real name.
         m.console = console("gba");
         m.settings.screen_model = 4;
         launcher_screen_model_cycle(&m);
         std::string out = launcher_screen_model_name(&m);
         m.settings.screen_model = 12;
         return out + "," + launcher_screen_model_name(&m);
     }, "Raw,Classic"},
    {"default screen models", [](M& m) {
         // Without a console the shorter built-in list applies: here 3 is already the last model
         // and wraps to Raw.
         m.settings.screen_model = 3;
         launcher_screen_model_cycle(&m);
         std::string out = launcher_screen_model_name(&m);
         m.settings.screen_model = 2;
         return out + "," + launcher_screen_model_name(&m);
     }, "Raw,Composite"},
    {"scanlines on with strength 0 sets 50", [](M& m) {
         // The strength starts at 0, so turning scanlines on also stores 50.
         m.scanlines_offered = 1;
         launcher_scanlines_toggle(&m);
         std::string out = I(m.settings.scanlines) + I(m.settings.scanline_strength);
         launcher_scanline_strength_set(&m, 0);
         out += I(launcher_scanline_strength(&m));
         // Written directly, past the setter, so the reader has to deal with the out-of-range
         // value itself.
         m.settings.scanline_strength = 300;
         return out + I(launcher_scanline_strength(&m));
     }, "150150"},
    {"presentation targets; others give 90", [](M& m) {
         // 0 stands for the display's own refresh rate, and 240, the last target, wraps to it. 60
         // isn't in the list and moves to 90.
         std::string out = launcher_presentation_target_text(&m);
         m.settings.presentation_target = 240;
         launcher_presentation_target_cycle(&m);
         out += I(m.settings.presentation_target);
         m.settings.presentation_target = 60;
         launcher_presentation_target_cycle(&m);
         return out + "," + launcher_presentation_target_text(&m);
     }, "Display refresh0,90 fps"},
    {"rewind depth: others give 100; text 50 off the table", [](M& m) {
         m.rewind_offered = 1;
         // A depth off the table counts as 50: the text says 50, and the next step gives 100. From
         // 200 the cycle returns to 50.
         m.settings.rewind_depth = 7;
         std::string out = launcher_rewind_depth_text(&m);
         launcher_rewind_depth_cycle(&m);
         out += "," + I(m.settings.rewind_depth);
         m.settings.rewind_depth = 200;
         launcher_rewind_depth_cycle(&m);
         return out + "," + launcher_rewind_depth_text(&m);
     }, "50,100,50"},
    {"rewind interval: 15 to 30 to 1; others give 30", [](M& m) {
         m.rewind_offered = 1;
         // 15 moves to 30 and 30 wraps to 1. The unknown 7 counts as 15, so it reads as 15 and its
         // next step is 30.
         m.settings.rewind_interval = 15;
         launcher_rewind_interval_cycle(&m);
         std::string out = launcher_rewind_interval_text(&m);
         launcher_rewind_interval_cycle(&m);
         out += std::string(",") + launcher_rewind_interval_text(&m);
         m.settings.rewind_interval = 7;
         out += std::string(",") + launcher_rewind_interval_text(&m);
         launcher_rewind_interval_cycle(&m);
         return out + "," + I(m.settings.rewind_interval);
     }, "30,1,15,30"},
    {"rewind cycles need the flag", [](M& m) {
         // rewind_offered stays off, so the depth is still 50 and the interval still 0, read
         // together as "500".
         m.settings.rewind_depth = 50;
         launcher_rewind_depth_cycle(&m);
         launcher_rewind_interval_cycle(&m);
         return I(m.settings.rewind_depth) + I(m.settings.rewind_interval);
     }, "500"},
    {"fullscreen set, cycle, toggle, name", [](M& m) {
         // 5 is reduced to the last mode, Exclusive, and the cycle from there returns 0.
         launcher_fullscreen_set(&m, 5);
         std::string out = launcher_fullscreen_name(&m);
         out += I(launcher_fullscreen_cycle(&m));
         // A negative mode counts as 0, so the cycle gives 1. The two toggles then go to 0 and
         // back to 1, Borderless.
         m.settings.fullscreen = -3;
         out += I(launcher_fullscreen_cycle(&m));
         launcher_fullscreen_toggle(&m);
         out += I(m.settings.fullscreen);
         launcher_fullscreen_toggle(&m);
         return out + I(m.settings.fullscreen) + launcher_fullscreen_name(&m);
     }, "Exclusive0101Borderless"},
    {"languages wrap", [](M& m) {
         // The name is empty and not null while there is no list. With two languages, index 1 is
         // the last and wraps to English.
         std::string out = std::string(launcher_language_name(&m)) + "|";
         m.languages = k_langs;
         m.language_count = 2;
         m.settings.language = 1;
         launcher_language_cycle(&m);
         return out + launcher_language_name(&m);
     }, "|English"},
    // ---- presets ----
    {"preset 3 without mask bit 3 does nothing", [](M& m) {
         // Bit n allows preset n, so 0x6 allows 1 and 2. For preset 3 the callback must not run at
         // all, which is why the calls are counted as well as the setting read.
         m.preset_mask = 0x6;
         m.preset_apply = apply_preset;
         s_preset_calls = 0;
         launcher_quality_preset_apply(&m, 3);
         return I(s_preset_calls) + I(m.settings.quality_preset);
     }, "00"},
    {"a preset applied, then a changed filter makes it Custom", [](M& m) {
         // 0x1E sets bits 1 to 4. Applying preset 2 stores antialiasing 4 through the callback and
         // also records a snapshot for later comparison.
         m.preset_mask = 0x1E;
         m.preset_apply = apply_preset;
         launcher_quality_preset_apply(&m, 2);
         std::string out = I(m.settings.antialiasing) + I(m.settings.quality_preset);
         // Nothing has changed since the preset was applied, so tracking keeps 2.
         launcher_quality_preset_track(&m);
         out += I(m.settings.quality_preset);
         // Now a setting differs from the snapshot. The preset becomes 5, Custom, while
         // base_preset still remembers the 2 it started from.
         m.settings.texture_filter = 1;
         launcher_quality_preset_track(&m);
         return out + "," + I(m.settings.quality_preset) + I(m.settings.base_preset) +
                launcher_quality_preset_name(m.settings.quality_preset);
     }, "422,52Custom"},
    {"tracking without a snapshot takes one first", [](M& m) {
         // The preset is set directly, without apply, so there is no snapshot. The first track
         // records the current state, changed filter included; the second compares against that,
         // finds no difference and keeps 1.
         m.settings.quality_preset = 1;
         m.settings.texture_filter = 1;
         launcher_quality_preset_track(&m);
         const int a = m.settings.quality_preset;
         launcher_quality_preset_track(&m);
         return I(a) + I(m.settings.quality_preset);
     }, "11"},
    {"redetect applies a known preset", [](M& m) {
         // 0x8 has only bit 3 set, matching the detected 3. The result is stored in
         // detected_preset and then applied.
         m.preset_mask = 0x8;
         m.preset_apply = apply_preset;
         m.preset_detect = detect_three;
         launcher_quality_preset_redetect(&m);
         return I(m.detected_preset) + I(m.settings.quality_preset) + B(launcher_quality_preset_available(&m));
     }, "33true"},
    {"redetect ignores an unknown preset", [](M& m) {
         // 9 is outside the known presets, so the earlier result 2 is kept. Without a mask and an
         // apply callback presets also count as unavailable.
         m.preset_detect = detect_nine;
         m.detected_preset = 2;
         launcher_quality_preset_redetect(&m);
         return I(m.detected_preset) + B(launcher_quality_preset_available(&m));
     }, "2false"},
    {"preset names", [](M&) {
         // 0, 6 and -1 have no name and give an empty string, never null; the bars make the empty
         // results visible.
         return std::string(launcher_quality_preset_name(0)) + "|" + launcher_quality_preset_name(4) + "|" +
                launcher_quality_preset_name(6) + "|" + launcher_quality_preset_name(-1);
     }, "|Ultra||"},
    // ---- audio and input ----
    {"audio 22050 cycles to 32000, 32040 to 32000", [](M& m) {
         // 22050 moves up to 32000. 32040 is not a rate of the list and settles on 32000 too, from
         // where the next step is 44100.
         m.settings.audio_freq = 22050;
         launcher_audio_rate_cycle(&m);
         std::string out = launcher_audio_rate_text(&m);
         m.settings.audio_freq = 32040;
         launcher_audio_rate_cycle(&m);
         out += std::string(",") + launcher_audio_rate_text(&m);
         launcher_audio_rate_cycle(&m);
         return out + "," + launcher_audio_rate_text(&m);
     }, "32000 Hz,32000 Hz,44100 Hz"},
    {"volume clamps to 0..100", [](M& m) {
         // 95 + 10 is held at 100, and 100 - 500 at 0.
         m.settings.volume = 95;
         launcher_volume_adjust(&m, 10);
         const int a = m.settings.volume;
         launcher_volume_adjust(&m, -500);
         return I(a) + "," + I(m.settings.volume);
     }, "100,0"},
    {"deadzone steps by 5 and wraps after 50; player 2 follows", [](M& m) {
         // The step goes to the next multiple of 5, so 12 becomes 15 and not 17. Player 1's new
         // value is copied to player 2.
         m.settings.deadzone[0] = 12;
         launcher_deadzone_step(&m);
         std::string out = launcher_deadzone_text(&m) + I(m.settings.deadzone[1]);
         m.settings.deadzone[0] = 50;
         launcher_deadzone_step(&m);
         out += std::string(",") + launcher_deadzone_text(&m);
         // Only the text is limited here: a stored 90 reads as 50%.
         m.settings.deadzone[0] = 90;
         return out + "," + launcher_deadzone_text(&m);
     }, "15%15,0%,50%"},
    // ---- discs and media ----
    {"disc numbers and labels", [](M& m) {
         // Index 2 has no label and is named after its number. Index 1 has no number of its own
         // and gives 2, while index 3 is past the end and gives 0.
         with_discs(m);
         return std::string(launcher_disc_label(&m, 0)) + "," + launcher_disc_label(&m, 2) + "," +
                I(launcher_disc_number(&m, 1)) + I(launcher_disc_number(&m, 3)) + launcher_disc_label(&m, 5) + "|";
     }, "Disc One,Disc 3,20|"},
    {"disc paths: override, else default", [](M& m) {
         with_discs(m);
         // Overrides are stored per slot: slot 1 changes and slot 0 keeps its default path. Index
         // -1 gives an empty string.
         std::strcpy(m.disc_override[1], "/mine/two.bin");
         return std::string(launcher_disc_path(&m, 0)) + "," + launcher_disc_path(&m, 1) + "," +
                launcher_disc_path(&m, -1) + "|";
     }, "/g/one.cue,/mine/two.bin,|"},
    {"default names after the last slash or backslash", [](M& m) {
         // Both separators count on every platform, so the path with backslashes yields "two.cue"
         // even where a backslash is an ordinary character.
         with_discs(m);
         return std::string(launcher_disc_default_name(&m, 1)) + "," + launcher_disc_default_name(&m, 2);
     }, "two.cue,three.cue"},
    {"current disc clamps; -1 without slots", [](M& m) {
         // -1 means there is no slot at all, which differs from 0, the first slot. With three
         // discs 7 is reduced to 2 and -1 raised to 0.
         std::string out = I(launcher_disc_current(&m));
         with_discs(m);
         m.current_disc = 7;
         out += I(launcher_disc_current(&m));
         m.current_disc = -1;
         return out + I(launcher_disc_current(&m)) + I(launcher_disc_count(&m));
     }, "-1203"},
    {"verified needs a selected file and some check", [](M& m) {
         // All results are good from the start, yet the first answer is false for want of a file
         // and the second for want of a requested check. Once CRC-32 is asked for, its result
         // decides, even with the other two still good.
         m.crc32_ok = m.sha256_ok = m.sha1_ok = 1;
         std::string out = B(launcher_rom_verified(&m));
         m.media_selected = 1;
         out += B(launcher_rom_verified(&m));
         m.check_crc32 = 1;
         out += B(launcher_rom_verified(&m));
         m.crc32_ok = 0;
         return out + B(launcher_rom_verified(&m));
     }, "falsefalsetruefalse"},
    {"a SHA-256 list must match; a SHA-1 list decides", [](M& m) {
         static const uint8_t sha[1][32] = {};
         static const char* const sha1[] = {"da39a3ee5e6b4b0d3255bfef95601890afd80709"};
         // The results are set by hand, so no hashing is needed here. A list with entries turns
         // its check on without a separate check flag.
         m.media_selected = 1;
         m.expected_sha256 = sha;
         m.expected_sha256_count = 1;
         std::string out = B(launcher_rom_verified(&m));
         m.sha256_ok = 1;
         out += B(launcher_rom_verified(&m));
         // Adding the SHA-1 list turns the answer back to false although SHA-256 still matches:
         // from here on sha1_ok decides.
         m.expected_sha1 = sha1;
         m.expected_sha1_count = 1;
         out += B(launcher_rom_verified(&m));
         m.sha1_ok = 1;
         return out + B(launcher_rom_verified(&m));
     }, "falsetruefalsetrue"},
    {"launch path prefers the published cache", [](M& m) {
         // With no published copy both functions return the media path. Afterwards only the launch
         // path changes; the media path still names the file the user picked.
         std::strcpy(m.media_path, "/g/rom.sfc");
         std::string out = std::string(launcher_launch_path(&m)) + "," + launcher_media_path(&m);
         std::strcpy(m.published_launch_path, "/cache/abc.sfc");
         return out + "," + launcher_launch_path(&m) + "," + launcher_media_path(&m);
     }, "/g/rom.sfc,/g/rom.sfc,/cache/abc.sfc,/g/rom.sfc"},
    // ---- pages and defaults ----
    {"pages above 9 are ignored", [](M& m) {
         // Out-of-range pages are ignored rather than clamped, so both calls leave page 4.
         m.page = 4;
         launcher_set_page(&m, 10);
         launcher_set_page(&m, -1);
         return I(m.page);
     }, "4"},
    {"leaving the lobby browser for Mods clears joining and connecting", [](M& m) {
         m.page = 3;
         m.joining = m.lobby_connecting = 1;
         // Setting the page that is already shown is not leaving it, so both flags survive. The
         // move to page 4 then clears them.
         launcher_set_page(&m, 3);
         std::string out = I(m.joining) + I(m.lobby_connecting);
         launcher_set_page(&m, 4);
         return out + I(m.joining) + I(m.lobby_connecting) + I(m.page);
     }, "11004"},
    {"controller config clamps the player", [](M& m) {
         // Players are indexed from 0 to 7, so 12 becomes 7. The call also switches to page 2.
         launcher_open_controller_config(&m, 12);
         return I(m.page) + I(m.configured_player);
     }, "27"},
    {"restore defaults keeps an interval of 30", [](M& m) {
         // These values are all ones the settings can take, so they must come through unchanged.
         // The request opens the confirmation and restoring closes it, read as the leading "10".
         m.has_default_settings = 1;
         m.default_settings.rewind_interval = 30;
         m.default_settings.rewind_depth = 150;
         m.default_settings.run_ahead = 3;
         m.default_settings.volume = 66;
         launcher_restore_defaults_request(&m);
         std::string out = I(m.restore_defaults_confirm);
         launcher_restore_defaults(&m);
         return out + I(m.restore_defaults_confirm) + "," + I(m.settings.rewind_interval) + "," +
                I(m.settings.rewind_depth) + "," + I(m.settings.run_ahead) + "," + I(m.settings.volume);
     }, "10,30,150,3,66"},
    {"restore defaults repairs what the cycles do not offer", [](M& m) {
         // Restoring works without the dialog having been opened. The copied values are then
         // repaired: interval 2 becomes 15, depth 600 becomes 50 and run-ahead 9 is clamped to 4.
         m.has_default_settings = 1;
         m.default_settings.rewind_interval = 2;
         m.default_settings.rewind_depth = 600;
         m.default_settings.run_ahead = 9;
         launcher_restore_defaults(&m);
         return I(m.settings.rewind_interval) + "," + I(m.settings.rewind_depth) + "," + I(m.settings.run_ahead);
     }, "15,50,4"},
    {"no defaults: no dialog, nothing copied", [](M& m) {
         // has_default_settings is off, so these defaults must not be used even though the
         // structure holds a value.
         m.default_settings.volume = 66;
         m.settings.volume = 10;
         launcher_restore_defaults_request(&m);
         launcher_restore_defaults(&m);
         return I(m.restore_defaults_confirm) + I(m.settings.volume) + B(launcher_has_defaults(&m));
     }, "010false"},
    {"cancel closes the dialog", [](M& m) {
         // Cancelling lowers the flag that the request raised, so the dialog doesn't stay open.
         m.has_default_settings = 1;
         launcher_restore_defaults_request(&m);
         launcher_restore_defaults_cancel(&m);
         return I(m.restore_defaults_confirm);
     }, "0"},
};

// Runs the rows in order. EXPECT_EQ doesn't stop the loop, so one run reports every failing row.
TEST(LauncherOps, Table) {
    for (const OpCase& c : k_ops) {
        SCOPED_TRACE(c.why);
        // A new model for each row keeps settings, page and snapshot from leaking into the next
        // one.
        auto m = std::make_unique<M>();
        EXPECT_EQ(c.run(*m), c.expect);
    }
}

// Static because the port's callback is a plain function without a context argument and has
// nowhere else to record.
std::string s_calls;
// Appends instead of overwriting, so the order and number of calls are checked as well as the
// values.
void record_screen(int shown, int page) { s_calls += "(" + I(shown) + "," + I(page) + ")"; }

// Seven switches may produce only three calls: entering the netplay pages with the page number,
// leaving them as (0,0), and entering again.
TEST(LauncherOps, PageSwitchTellsThePortOnce) {
    auto m = std::make_unique<M>();
    // The callback alone is not enough; the second half of this test leaves this flag off.
    m->netplay_available = 1;
    m->netplay_screen = record_screen;
    // The text outlives the test, so it is emptied before each part; otherwise a repeated run
    // would add to the old calls.
    s_calls.clear();
    launcher_set_page(m.get(), LAUNCHER_PAGE_SETTINGS);
    launcher_set_page(m.get(), LAUNCHER_PAGE_LOBBY);  // from Settings to the Lobby: told
    launcher_set_page(m.get(), LAUNCHER_PAGE_LOBBY_BROWSER);  // still on netplay pages: not again
    launcher_set_page(m.get(), LAUNCHER_PAGE_MODS);
    launcher_set_page(m.get(), LAUNCHER_PAGE_DASHBOARD);  // left
    launcher_set_page(m.get(), LAUNCHER_PAGE_DASHBOARD);  // already left
    launcher_set_page(m.get(), LAUNCHER_PAGE_SIGN_IN);
    EXPECT_EQ(s_calls, "(1,7)(0,0)(1,9)");
    // Without netplay the port hears nothing.
    s_calls.clear();
    // The assignment also destroys the first model, so the second part starts with no page
    // history.
    m = std::make_unique<M>();
    m->netplay_screen = record_screen;
    launcher_set_page(m.get(), LAUNCHER_PAGE_NETPLAY_MODE);
    launcher_set_page(m.get(), LAUNCHER_PAGE_DASHBOARD);
    EXPECT_EQ(s_calls, "");
    // The page itself still changes; only the notification is held back.
    EXPECT_EQ(m->page, LAUNCHER_PAGE_DASHBOARD);
}

// Readers must return a usable fallback for a null model and mutators must simply return. The
// fallbacks are not all zero or empty, so each one is checked on its own.
TEST(LauncherOps, NullModelDoesNothing) {
    M* n = nullptr;
    EXPECT_EQ(launcher_disc_count(n), 0);
    // -1 and not 0, because 0 would name the first disc.
    EXPECT_EQ(launcher_disc_current(n), -1);
    EXPECT_EQ(launcher_disc_number(n, 0), 0);
    EXPECT_STREQ(launcher_disc_label(n, 0), "");
    EXPECT_STREQ(launcher_disc_path(n, 0), "");
    EXPECT_STREQ(launcher_disc_default_name(n, 0), "");
    EXPECT_FALSE(launcher_disc_present(n, 0));
    EXPECT_EQ(launcher_disc_present_count(n), 0);
    EXPECT_FALSE(launcher_rom_verified(n));
    EXPECT_STREQ(launcher_launch_path(n), "");
    EXPECT_STREQ(launcher_media_path(n), "");
    // Mode names give a real name even without a model, so a caller can print them without a
    // check.
    EXPECT_STREQ(launcher_display_mode_name(n), "Native");
    EXPECT_STREQ(launcher_fmv_filter_name(n), "Bicubic");
    EXPECT_FALSE(launcher_has_defaults(n));
    EXPECT_FALSE(launcher_renderer_available(n));
    EXPECT_FALSE(launcher_quality_preset_available(n));
    EXPECT_EQ(launcher_resolution_index(n), -1);
    // Unlike the text functions above, this one returns null, so a caller has to test it before
    // printing.
    EXPECT_EQ(launcher_resolution_note(n), nullptr);
    EXPECT_EQ(launcher_window_scale_cycle(n), 0);
    EXPECT_EQ(launcher_fullscreen_cycle(n), 0);
    EXPECT_EQ(launcher_widescreen_cells_step(n, 1), 0);
    // Mutators return without touching anything.
    launcher_set_page(n, 1);
    // No expectation follows these calls: the test passes if each one returns without crashing.
    launcher_open_controller_config(n, 1);
    launcher_restore_defaults_request(n);
    launcher_restore_defaults(n);
    launcher_restore_defaults_cancel(n);
    launcher_window_scale_set(n, 1);
    launcher_linear_filter_toggle(n);
    launcher_scaling_filter_cycle(n);
    launcher_display_mode_cycle(n);
    launcher_aspect_cycle(n);
    launcher_screen_layout_cycle(n);
    launcher_window_width_cycle(n);
    launcher_renderer_select(n, 1);
    launcher_renderer_select_id(n, "x");
    launcher_renderer_cycle(n);
    launcher_renderer_sync(n);
    launcher_vsync_mode_set(n, 1);
    launcher_vsync_mode_cycle(n);
    launcher_vsync_toggle(n);
    launcher_supersampling_cycle(n);
    launcher_resolution_select(n, 0);
    launcher_resolution_sync(n);
    launcher_antialiasing_cycle(n);
    launcher_texture_filter_cycle(n);
    launcher_fmv_filter_cycle(n);
    launcher_shader_set(n, "x");
    launcher_shader_clear(n);
    launcher_screen_model_cycle(n);
    launcher_scanlines_toggle(n);
    launcher_scanline_strength_set(n, 3);
    launcher_presentation_target_cycle(n);
    launcher_rewind_depth_cycle(n);
    launcher_rewind_interval_cycle(n);
    launcher_fullscreen_set(n, 1);
    launcher_fullscreen_toggle(n);
    launcher_language_cycle(n);
    launcher_quality_preset_apply(n, 1);
    launcher_quality_preset_redetect(n);
    launcher_quality_preset_track(n);
    launcher_audio_rate_cycle(n);
    launcher_volume_adjust(n, 1);
    launcher_deadzone_step(n);
}

// Adds nothing of its own; it gives the disc tests a suite name on top of the temporary directory.
class DiscPresenceTest : public TempDirTest {};

// Four paths of different kinds go into four slots, and only the regular file may count. An
// existence check alone would also accept the FIFO and the folder.
TEST_F(DiscPresenceTest, OnlyRegularFilesArePresent) {
    // The disc entries below hold pointers into these strings, so the strings must stay alive and
    // unchanged until the last check.
    const std::string file = path("one.cue");
    const std::string fifo = path("two.cue");
    const std::string folder = path("three.cue");
    const std::string missing = path("missing.cue");
    spit(file, "FILE \"one.bin\" BINARY\n");
    // ASSERT and not EXPECT: without the FIFO and the folder the later answers would be false only
    // because the paths are missing, and would prove nothing.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const LauncherDiscEntry discs[] = {{0, nullptr, file.c_str()},
                                       {0, nullptr, fifo.c_str()},
                                       {0, nullptr, folder.c_str()},
                                       {0, nullptr, missing.c_str()}};
    // Declared after the entries it points at, so it is destroyed before them.
    auto m = std::make_unique<M>();
    m->discs = discs;
    m->disc_count = 4;
    // By default the signal ends the process, which turns an endless wait into a failure after 10
    // seconds.
    alarm(10);  // a FIFO opened for reading would wait for a writer
    EXPECT_TRUE(launcher_disc_present(m.get(), 0));
    EXPECT_FALSE(launcher_disc_present(m.get(), 1));
    EXPECT_FALSE(launcher_disc_present(m.get(), 2));
    EXPECT_FALSE(launcher_disc_present(m.get(), 3));
    // Must agree with the four single answers above: only slot 0 is present.
    EXPECT_EQ(launcher_disc_present_count(m.get()), 1);
    // The override path is the one tested.
    std::strcpy(m->disc_override[3], file.c_str());
    // Slot 3's own path is missing, so true can only come from the override, which names the
    // regular file.
    EXPECT_TRUE(launcher_disc_present(m.get(), 3));
    // Cancels the timer; a pending alarm would otherwise end the process during a later test.
    alarm(0);
}

}  // namespace
