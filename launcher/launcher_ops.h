// The small operations the pages call for display, audio, disc-slot and
// page choices. Each knows its option's legal values, cycling order, the
// descriptor flag that offers it and the text to show. Every operation
// accepts a null model and then does nothing (queries answer 0, false, -1
// or ""); one whose offering flag is off changes nothing. Texts returned by
// formatting operations live in a buffer of that operation, valid until its
// next call. UI thread only.
#pragma once

#include "launcher/launcher_model.h"

// ---- disc slots and media ----
int launcher_disc_count(const LauncherModel* m);
int launcher_disc_current(const LauncherModel* m);
int launcher_disc_number(const LauncherModel* m, int i);
const char* launcher_disc_label(LauncherModel* m, int i);
const char* launcher_disc_path(const LauncherModel* m, int i);
const char* launcher_disc_default_name(const LauncherModel* m, int i);
bool launcher_disc_present(const LauncherModel* m, int i);  // a regular file that opens
int launcher_disc_present_count(const LauncherModel* m);
bool launcher_rom_verified(const LauncherModel* m);

// ---- pages and defaults ----
void launcher_set_page(LauncherModel* m, int page);
void launcher_open_controller_config(LauncherModel* m, int player);
bool launcher_has_defaults(const LauncherModel* m);
void launcher_restore_defaults_request(LauncherModel* m);
void launcher_restore_defaults(LauncherModel* m);
void launcher_restore_defaults_cancel(LauncherModel* m);

// ---- display ----
int launcher_window_scale_cycle(LauncherModel* m);
void launcher_window_scale_set(LauncherModel* m, int n);
void launcher_linear_filter_toggle(LauncherModel* m);
void launcher_scaling_filter_cycle(LauncherModel* m);
const char* launcher_scaling_filter_name(const LauncherModel* m);
void launcher_affine_smoothing_toggle(LauncherModel* m);
void launcher_frame_blend_toggle(LauncherModel* m);
void launcher_run_ahead_set(LauncherModel* m, int n);
void launcher_widescreen_toggle(LauncherModel* m);
void launcher_adaptive_toggle(LauncherModel* m);
// Walks every picture shape in one cycle, Adaptive included where it is offered.
// launcher_aspect_cycle moves the aspect index alone and leaves the adaptive setting as it was.
void launcher_display_mode_cycle(LauncherModel* m);
const char* launcher_display_mode_name(const LauncherModel* m);
// Mode 0 is offered whatever the mask says, modes 1 and 2 need their bit in aspect_mask, and any
// other number is refused.
bool launcher_aspect_mode_offered(const LauncherModel* m, int mode);
void launcher_aspect_cycle(LauncherModel* m);
const char* launcher_aspect_name(const LauncherModel* m);
void launcher_screen_layout_cycle(LauncherModel* m);
const char* launcher_screen_layout_name(const LauncherModel* m);
// Adds d to the cell count, holds the result to 1 to 16 and returns it. On a console without the
// cells option the stored value comes back unchanged.
int launcher_widescreen_cells_step(LauncherModel* m, int d);
const char* launcher_widescreen_cells_text(const LauncherModel* m);
void launcher_window_width_cycle(LauncherModel* m);
const char* launcher_window_size_text(const LauncherModel* m);
int launcher_renderer_count(const LauncherModel* m);
bool launcher_renderer_available(const LauncherModel* m);
const char* launcher_renderer_label(const LauncherModel* m, int i);
const char* launcher_renderer_current_label(const LauncherModel* m);
// An index outside the list is clamped to its nearest end, whereas launcher_resolution_select
// ignores one.
void launcher_renderer_select(LauncherModel* m, int i);
void launcher_renderer_select_id(LauncherModel* m, const char* id);
void launcher_renderer_cycle(LauncherModel* m);
const char* launcher_renderer_id(const LauncherModel* m);
// Makes the stored renderer valid for the descriptor's current list. With ids the stored id
// decides and the index follows; without ids only the index is checked.
void launcher_renderer_sync(LauncherModel* m);
const char* launcher_renderer_note(const LauncherModel* m);
// Accepts 1 (On), 2 (Off) and 3 (Adaptive); any other number leaves the setting alone.
void launcher_vsync_mode_set(LauncherModel* m, int mode);
void launcher_vsync_mode_cycle(LauncherModel* m);
void launcher_vsync_toggle(LauncherModel* m);
const char* launcher_vsync_mode_name(const LauncherModel* m);
void launcher_supersampling_cycle(LauncherModel* m);
const char* launcher_supersampling_text(const LauncherModel* m);
// Depends on the selected renderer as well as on the offering flag, so the answer can change after
// any renderer change, including the one made by launcher_shader_set.
bool launcher_render_thread_available(const LauncherModel* m);
bool launcher_render_thread_enabled(const LauncherModel* m);
bool launcher_resolution_available(const LauncherModel* m);
int launcher_resolution_count(const LauncherModel* m);
const char* launcher_resolution_label(const LauncherModel* m, int i);
const char* launcher_resolution_note(const LauncherModel* m);  // null unless available
// Position of the stored resolution id in the list, or -1 when the list is unavailable or does not
// hold that id.
int launcher_resolution_index(const LauncherModel* m);
const char* launcher_resolution_current_label(const LauncherModel* m);
void launcher_resolution_select(LauncherModel* m, int i);
void launcher_resolution_sync(LauncherModel* m);
void launcher_antialiasing_cycle(LauncherModel* m);
const char* launcher_antialiasing_name(const LauncherModel* m);
// Returns a filter value, not a list position: the given value if the list has it, otherwise the
// list's first value. Without a list the answer is 0 or 1.
int launcher_texture_filter_index(const LauncherModel* m, int value);
void launcher_texture_filter_cycle(LauncherModel* m);
const char* launcher_texture_filter_name(const LauncherModel* m);
void launcher_fmv_filter_cycle(LauncherModel* m);
const char* launcher_fmv_filter_name(const LauncherModel* m);
// A non-empty path also changes the output method and the renderer. launcher_shader_clear empties
// the path but does not put those two back.
void launcher_shader_set(LauncherModel* m, const char* path);
void launcher_shader_clear(LauncherModel* m);
void launcher_native_res_option_toggle(LauncherModel* m);
// True only when the option is set and the picture is at native resolution; the stored option
// survives while another resolution is chosen.
bool launcher_native_res_option_active(const LauncherModel* m);
void launcher_persp_textures_toggle(LauncherModel* m);
void launcher_screen_model_cycle(LauncherModel* m);
const char* launcher_screen_model_name(const LauncherModel* m);
void launcher_scanlines_toggle(LauncherModel* m);
void launcher_scanline_strength_set(LauncherModel* m, int n);
// The strength to use: a stored value outside 1 to 100 reads as 50.
int launcher_scanline_strength(const LauncherModel* m);
void launcher_frame_interp_toggle(LauncherModel* m);
void launcher_presentation_target_cycle(LauncherModel* m);
const char* launcher_presentation_target_text(const LauncherModel* m);
void launcher_spu_hq_toggle(LauncherModel* m);
void launcher_skip_fmv_toggle(LauncherModel* m);
void launcher_rewind_toggle(LauncherModel* m);
void launcher_rewind_depth_cycle(LauncherModel* m);
const char* launcher_rewind_depth_text(const LauncherModel* m);
void launcher_rewind_interval_cycle(LauncherModel* m);
const char* launcher_rewind_interval_text(const LauncherModel* m);
void launcher_fullscreen_set(LauncherModel* m, int n);
// Returns the mode now stored: 0 Off, 1 Borderless, 2 Exclusive.
int launcher_fullscreen_cycle(LauncherModel* m);
void launcher_fullscreen_toggle(LauncherModel* m);
const char* launcher_fullscreen_name(const LauncherModel* m);
void launcher_language_cycle(LauncherModel* m);
const char* launcher_language_name(const LauncherModel* m);

// ---- graphics presets ----
bool launcher_quality_preset_available(const LauncherModel* m);
const char* launcher_quality_preset_name(int n);
void launcher_quality_preset_apply(LauncherModel* m, int n);
void launcher_quality_preset_redetect(LauncherModel* m);
void launcher_quality_preset_track(LauncherModel* m);

// ---- audio ----
void launcher_audio_rate_cycle(LauncherModel* m);
const char* launcher_audio_rate_text(const LauncherModel* m);
void launcher_volume_adjust(LauncherModel* m, int d);

// ---- input on the Settings page ----
void launcher_deadzone_step(LauncherModel* m);
const char* launcher_deadzone_text(const LauncherModel* m);
