// Display choices: window, filters, aspect modes, renderers, resolutions,
// sync, effects, rewind, fullscreen and language.
#include <cstdio>
#include <cstring>

#include "launcher/launcher_internal.h"
#include "launcher/launcher_ops.h"

namespace {

int clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Indexed by display_aspect when the descriptor brings no aspect names. The order must match the
// mode numbers used by aspect_mask and by the height formula in launcher_window_size_text.
const char* const k_aspect_modes[] = {"4:3 (Native)", "16:9 (Widescreen)", "21:9 (Ultrawide)"};
// Indexed by settings.fullscreen, so the order fixes what the stored 0, 1 and 2 mean.
const char* const k_fullscreen[] = {"Off", "Borderless", "Exclusive"};
// Used when the console supplies no screen models. launcher_screen_model_cycle and
// launcher_screen_model_name both hard-code the length 4, so a new entry means changing them too.
const char* const k_screen_models[] = {"Raw", "CRT", "Composite", "Trinitron"};

bool has_aspect_names(const LauncherModel* m) { return m->aspect_names && m->aspect_count > 0; }
// Tests the pointer only. An id list with a count of 0 still counts as having ids, which is why
// the callers check renderer_count themselves before indexing.
bool has_renderer_ids(const LauncherModel* m) { return m->renderer_ids != nullptr; }
bool has_filter_list(const LauncherModel* m) {
    return m->texture_filter_ids && m->texture_filter_names && m->texture_filter_count > 0;
}
// The saved setting counts only where the descriptor offers it, so a leftover adaptive_aspect has
// no effect on a model without the option.
bool adaptive_on(const LauncherModel* m) { return m->adaptive_offered && m->settings.adaptive_aspect; }

// The next built-in aspect mode after `mode` that the mask allows, -1 after
// the last.
int next_mask_mode(const LauncherModel* m, int mode) {
    // A negative mode is treated as 0, so the search starts at 1. With only bit 2 set in the mask,
    // mode 0 leads to 2, and mode 2 leads to -1.
    for (int next = mode < 0 ? 1 : mode + 1; next <= 2; ++next)
        if (launcher_aspect_mode_offered(m, next)) return next;
    return -1;
}

// Keeps the stored id in step with renderer_index. The id must follow each index change in a list
// with ids, because launcher_renderer_sync trusts the id and would otherwise bring back the former
// renderer.
void copy_renderer_id(LauncherModel* m, int i) {
    launcher_copy_text(m->settings.renderer, sizeof m->settings.renderer,
                       i >= 0 && i < m->renderer_count ? m->renderer_ids[i] : "");
}

// For models without renderer ids: the length of the label list, or 2 for the built-in Software
// and OpenGL pair.
int renderer_label_count(const LauncherModel* m) { return m->renderer_labels ? m->renderer_count : 2; }

}  // namespace

int launcher_window_scale_cycle(LauncherModel* m) {
    if (!m) return 0;
    int32_t& v = m->settings.window_scale;
    // The wrap happens above 5, so 5 still goes to 6 and 6 goes to 1. Values outside the range,
    // such as 0 or 9, also restart at 1.
    v = v < 1 || v > 5 ? 1 : v + 1;
    return v;
}

void launcher_window_scale_set(LauncherModel* m, int n) {
    if (m) m->settings.window_scale = clamp(n, 1, 6);
}

void launcher_linear_filter_toggle(LauncherModel* m) {
    if (!m) return;
    m->settings.linear_filtering = !m->settings.linear_filtering;
    // Sharp fractional takes precedence over linear in launcher_scaling_filter_name, so it has to
    // be cleared here or the newly enabled linear filter would not show.
    if (m->settings.linear_filtering && m->scaling_filter_offered) m->settings.sharp_fractional = 0;
}

void launcher_scaling_filter_cycle(LauncherModel* m) {
    if (!m || !m->scaling_filter_offered) return;
    LauncherSettings& s = m->settings;
    // Two flags encode three choices. The sharp flag is tested first, as in
    // launcher_scaling_filter_name, so a state with both flags set counts as sharp and moves on to
    // Nearest with both cleared.
    if (s.sharp_fractional) {
        s.sharp_fractional = 0;
        s.linear_filtering = 0;
    } else if (s.linear_filtering) {
        s.linear_filtering = 0;
        s.sharp_fractional = 1;
    } else {
        s.linear_filtering = 1;
    }
}

const char* launcher_scaling_filter_name(const LauncherModel* m) {
    if (!m) return "";
    if (m->settings.sharp_fractional) return "Sharp fractional";
    return m->settings.linear_filtering ? "Linear" : "Nearest";
}

void launcher_affine_smoothing_toggle(LauncherModel* m) {
    if (m && m->affine_smoothing_offered) m->settings.affine_smoothing = !m->settings.affine_smoothing;
}

void launcher_frame_blend_toggle(LauncherModel* m) {
    if (m && m->frame_blending_offered) m->settings.frame_blend = !m->settings.frame_blend;
}

void launcher_run_ahead_set(LauncherModel* m, int n) {
    if (m && m->run_ahead_offered) m->settings.run_ahead = clamp(n, 0, 4);
}

void launcher_widescreen_toggle(LauncherModel* m) {
    if (m && m->widescreen_offered) m->settings.widescreen = !m->settings.widescreen;
}

void launcher_adaptive_toggle(LauncherModel* m) {
    if (m && m->adaptive_offered) m->settings.adaptive_aspect = !m->settings.adaptive_aspect;
}

void launcher_display_mode_cycle(LauncherModel* m) {
    if (!m) return;
    LauncherSettings& s = m->settings;
    // 6u covers bits 1 and 2, the modes beyond 4:3. Bit 0 alone gives nothing to cycle through, so
    // such a model takes the widescreen and adaptive path below.
    if (has_aspect_names(m) || (m->aspect_mask & 6u)) {
        // Adaptive is the last stop of the cycle, so leaving it returns to the first aspect mode.
        if (adaptive_on(m)) {
            s.adaptive_aspect = 0;
            s.display_aspect = 0;
            return;
        }
        // -1 stands for the end of the modes. With three names and no adaptive option, index 0
        // goes to 1, 1 to 2, and 2 gives -1 and then 0. A negative index in a named list also
        // counts as the end.
        int next;
        if (has_aspect_names(m)) next = s.display_aspect + 1 < m->aspect_count && s.display_aspect >= 0 ? s.display_aspect + 1 : -1;
        else next = next_mask_mode(m, s.display_aspect);
        if (next >= 0) s.display_aspect = next;
        else if (m->adaptive_offered) s.adaptive_aspect = 1;  // the index stays
        else s.display_aspect = 0;
        return;
    }
    // Without aspect modes the order is Native, 16:9 fixed, Adaptive, Native, skipping what is not
    // offered. Adaptive is tested first because it overrides widescreen in the displayed name;
    // leaving it clears both flags to land on Native.
    if (adaptive_on(m)) {
        s.adaptive_aspect = 0;
        s.widescreen = 0;
    } else if (s.widescreen && m->widescreen_offered) {
        s.widescreen = 0;
        if (m->adaptive_offered) s.adaptive_aspect = 1;
    } else if (m->widescreen_offered) {
        s.widescreen = 1;
    } else if (m->adaptive_offered) {
        s.adaptive_aspect = 1;
    }
}

const char* launcher_display_mode_name(const LauncherModel* m) {
    if (!m) return "Native";
    // Adaptive is checked before the aspect name because display_aspect keeps its last index while
    // adaptive is on.
    if (adaptive_on(m)) return "Adaptive";
    if (has_aspect_names(m) || (m->aspect_mask & 6u)) return launcher_aspect_name(m);
    return m->settings.widescreen ? "16:9 fixed" : "Native";
}

bool launcher_aspect_mode_offered(const LauncherModel* m, int mode) {
    if (!m) return false;
    if (mode == 0) return true;
    if (mode == 1 || mode == 2) return (m->aspect_mask >> mode) & 1u;
    return false;
}

void launcher_aspect_cycle(LauncherModel* m) {
    if (!m) return;
    LauncherSettings& s = m->settings;
    // In any fullscreen mode with adaptive on the index is frozen; in a window it can still be
    // changed, and launcher_window_size_text derives the window's height from it.
    if (adaptive_on(m) && s.fullscreen != 0) return;
    if (has_aspect_names(m)) {
        // Wraps to 0 after the last name; a negative or too large index also restarts at 0.
        s.display_aspect = s.display_aspect + 1 >= m->aspect_count || s.display_aspect < 0 ? 0 : s.display_aspect + 1;
    } else if (m->aspect_mask & 6u) {
        const int next = next_mask_mode(m, s.display_aspect);
        s.display_aspect = next < 0 ? 0 : next;
    }
}

const char* launcher_aspect_name(const LauncherModel* m) {
    if (!m) return "";
    if (has_aspect_names(m)) {
        // The clamp guards the array against a stored index that no longer fits the list: index 5
        // with three names reads entry 2. The setting itself is not corrected.
        const char* n = m->aspect_names[clamp(m->settings.display_aspect, 0, m->aspect_count - 1)];
        return n ? n : "";
    }
    return k_aspect_modes[clamp(m->settings.display_aspect, 0, 2)];
}

void launcher_screen_layout_cycle(LauncherModel* m) {
    if (!m || !m->screen_layouts || m->screen_layout_count <= 0) return;
    int32_t& i = m->settings.screen_layout;
    // A negative index is shown as layout 0 by launcher_screen_layout_name, so the step from it
    // goes to 1. With a single layout that 1 wraps straight back to 0.
    const int next = i < 0 ? 1 : i + 1;
    i = next >= m->screen_layout_count ? 0 : next;
}

const char* launcher_screen_layout_name(const LauncherModel* m) {
    if (!m) return "";
    if (!m->screen_layouts || m->screen_layout_count <= 0) return "Default";
    const char* n = m->screen_layouts[clamp(m->settings.screen_layout, 0, m->screen_layout_count - 1)];
    return n ? n : "";
}

int launcher_widescreen_cells_step(LauncherModel* m, int d) {
    if (!m) return 0;
    int32_t& c = m->settings.widescreen_cells;
    if (!m->console || !m->console->widescreen_cells) return c;
    // A stored 0 stands for the default of 8, so one step up from it stores 9 and one step down
    // stores 7. The same default is applied in launcher_widescreen_cells_text, and the two must
    // agree.
    const long v = long(c == 0 ? 8 : c) + d;
    c = v < 1 ? 1 : v > 16 ? 16 : int32_t(v);
    return c;
}

const char* launcher_widescreen_cells_text(const LauncherModel* m) {
    static char buf[16];
    if (!m) return "";
    const int c = m->settings.widescreen_cells;
    std::snprintf(buf, sizeof buf, "%d cells", clamp(c == 0 ? 8 : c, 1, 16));
    return buf;
}

void launcher_window_width_cycle(LauncherModel* m) {
    if (!m) return;
    int32_t& w = m->settings.window_width;
    // The cycle is 960, 1280, 1600, 1920 and back. Any other width moves to 1280, which fits an
    // unset width of 0, since launcher_window_size_text shows that as 960.
    w = w == 960 ? 1280 : w == 1280 ? 1600 : w == 1600 ? 1920 : w == 1920 ? 960 : 1280;
}

const char* launcher_window_size_text(const LauncherModel* m) {
    static char buf[32];
    if (!m) return "";
    const int w = m->settings.window_width > 0 ? m->settings.window_width : 960;
    const int mode = m->settings.display_aspect;
    // Multiplying before dividing keeps the precision; the remainder is dropped. A width of 1280
    // gives 960 for mode 0, 720 for mode 1 and 548 for mode 2 or higher.
    const long h = mode <= 0 ? long(w) * 3 / 4 : mode == 1 ? long(w) * 9 / 16 : long(w) * 9 / 21;
    std::snprintf(buf, sizeof buf, "%d \xC3\x97 %ld", w, h);
    return buf;
}

int launcher_renderer_count(const LauncherModel* m) {
    if (!m) return 0;
    // The answer 2 is for the built-in pair, used when the descriptor has neither ids nor labels.
    return has_renderer_ids(m) || m->renderer_labels ? m->renderer_count : 2;
}

bool launcher_renderer_available(const LauncherModel* m) {
    return m && m->renderer_choice && (!has_renderer_ids(m) || m->renderer_count > 0);
}

const char* launcher_renderer_label(const LauncherModel* m, int i) {
    if (!m) return "";
    if (has_renderer_ids(m)) {
        if (i < 0 || i >= m->renderer_count) return "";
        // A missing or empty label falls back to the renderer's id, so a listed renderer still has
        // something to show.
        if (m->renderer_labels && m->renderer_labels[i] && *m->renderer_labels[i]) return m->renderer_labels[i];
        return m->renderer_ids[i] ? m->renderer_ids[i] : "";
    }
    // Without ids there are three sources in order: the descriptor's label, the console's own pair
    // for 0 and 1, then the built-in names. A null entry in the descriptor's list falls through to
    // the next source.
    if (m->renderer_labels && i >= 0 && i < m->renderer_count && m->renderer_labels[i]) return m->renderer_labels[i];
    if (m->console && m->console->renderer_labels && (i == 0 || i == 1)) return m->console->renderer_labels[i];
    return i == 0 ? "Software" : "OpenGL";
}

const char* launcher_renderer_current_label(const LauncherModel* m) {
    if (!m) return "";
    // The count has to come from the same source the label is read from, or the clamp could let a
    // stale index past the end.
    const int n = has_renderer_ids(m) ? m->renderer_count : renderer_label_count(m);
    return launcher_renderer_label(m, n > 0 ? clamp(m->settings.renderer_index, 0, n - 1) : 0);
}

void launcher_renderer_select(LauncherModel* m, int i) {
    if (!m || !m->renderer_choice) return;
    if (has_renderer_ids(m)) {
        if (m->renderer_count <= 0) return;
        m->settings.renderer_index = clamp(i, 0, m->renderer_count - 1);
        // Uses the clamped index, not i, so the id written always belongs to the index just
        // stored.
        copy_renderer_id(m, m->settings.renderer_index);
    } else if (m->renderer_labels) {
        // A list with labels alone has no ids to store, so settings.renderer is left untouched.
        if (m->renderer_count > 0) m->settings.renderer_index = clamp(i, 0, m->renderer_count - 1);
    } else {
        m->settings.renderer_index = i > 0 ? 1 : 0;
    }
}

void launcher_renderer_select_id(LauncherModel* m, const char* id) {
    // Ids are compared exactly, and one that is not in the list leaves the current choice alone.
    // Going through launcher_renderer_select updates index and id together.
    if (!m || !m->renderer_choice || !has_renderer_ids(m) || !id) return;
    for (int i = 0; i < m->renderer_count; ++i)
        if (m->renderer_ids[i] && std::strcmp(m->renderer_ids[i], id) == 0) {
            launcher_renderer_select(m, i);
            return;
        }
}

void launcher_renderer_cycle(LauncherModel* m) {
    if (!m) return;
    int32_t& i = m->settings.renderer_index;
    if (has_renderer_ids(m)) {
        if (m->renderer_count <= 0) return;
        i = i + 1 >= m->renderer_count || i < 0 ? 0 : i + 1;
        copy_renderer_id(m, i);
    } else if (m->renderer_labels) {
        if (m->renderer_count > 0) i = i + 1 >= m->renderer_count || i < 0 ? 0 : i + 1;
    } else {
        i = i == 0 ? 1 : 0;
    }
}

const char* launcher_renderer_id(const LauncherModel* m) { return m ? m->settings.renderer : ""; }

void launcher_renderer_sync(LauncherModel* m) {
    if (!m || !m->renderer_choice) return;
    if (has_renderer_ids(m)) {
        if (m->renderer_count <= 0) return;
        // Starting at 0 makes the first renderer the fallback for an unknown or empty stored id.
        // The id is then rewritten below, so the unknown one is not kept.
        int found = 0;
        for (int i = 0; i < m->renderer_count; ++i)
            if (m->renderer_ids[i] && std::strcmp(m->renderer_ids[i], m->settings.renderer) == 0) {
                found = i;
                break;
            }
        m->settings.renderer_index = found;
        copy_renderer_id(m, found);
        return;
    }
    // With labels only there is no id to compare, so an index in range is accepted as it is.
    // Otherwise the first label containing "OpenGL" wins, or entry 0 if none does: with the
    // built-in pair a stored 7 becomes 1.
    const int n = renderer_label_count(m);
    if (m->settings.renderer_index >= 0 && m->settings.renderer_index < n) return;
    int pick = 0;
    for (int i = 0; i < n; ++i)
        if (std::strstr(launcher_renderer_label(m, i), "OpenGL")) {
            pick = i;
            break;
        }
    m->settings.renderer_index = pick;
}

const char* launcher_renderer_note(const LauncherModel* m) {
    return m && m->renderer_note ? m->renderer_note : "";
}

void launcher_vsync_mode_set(LauncherModel* m, int mode) {
    if (m && m->vsync_offered && mode >= 1 && mode <= 3) m->settings.vsync_mode = mode;
}

void launcher_vsync_mode_cycle(LauncherModel* m) {
    if (!m || !m->vsync_offered) return;
    int32_t& v = m->settings.vsync_mode;
    // An unlisted value such as 0 is displayed as On, so it steps to 2 (Off) just as 1 does.
    v = v == 1 ? 2 : v == 2 ? 3 : v == 3 ? 1 : 2;
}

void launcher_vsync_toggle(LauncherModel* m) {
    // Anything but Off turns Off, Adaptive included. Toggling again gives On, so a previous
    // Adaptive choice is not restored.
    if (m && m->vsync_offered) m->settings.vsync_mode = m->settings.vsync_mode == 2 ? 1 : 2;
}

const char* launcher_vsync_mode_name(const LauncherModel* m) {
    if (!m) return "";
    return m->settings.vsync_mode == 2 ? "Off" : m->settings.vsync_mode == 3 ? "Adaptive" : "On";
}

void launcher_supersampling_cycle(LauncherModel* m) {
    if (!m) return;
    int32_t& v = m->settings.supersampling;
    // 0 and 1 both display as 1x, so both step to 2; 4 and above return to 1.
    v = v <= 0 ? 2 : v >= 4 ? 1 : v + 1;
}

const char* launcher_supersampling_text(const LauncherModel* m) {
    static char buf[16];
    if (!m) return "";
    const int v = m->settings.supersampling;
    if (v <= 1) return "1x";
    std::snprintf(buf, sizeof buf, "%dx", v > 4 ? 4 : v);
    return buf;
}

bool launcher_render_thread_available(const LauncherModel* m) {
    // The thread is tied to renderer index 1, whatever that entry is called in the descriptor's
    // list.
    return m && m->render_thread_offered && m->settings.renderer_index == 1;
}

bool launcher_render_thread_enabled(const LauncherModel* m) {
    return launcher_render_thread_available(m) && m->settings.render_thread;
}

bool launcher_resolution_available(const LauncherModel* m) {
    // The labels and ids are parallel arrays under one count. The other resolution functions rely
    // on this test before they index either of them.
    return m && m->internal_resolution && m->resolution_labels && m->resolution_ids && m->resolution_count > 0;
}

int launcher_resolution_count(const LauncherModel* m) {
    return launcher_resolution_available(m) ? m->resolution_count : 0;
}

const char* launcher_resolution_label(const LauncherModel* m, int i) {
    if (!launcher_resolution_available(m) || i < 0 || i >= m->resolution_count || !m->resolution_labels[i]) return "";
    return m->resolution_labels[i];
}

const char* launcher_resolution_note(const LauncherModel* m) {
    return launcher_resolution_available(m) ? m->resolution_note : nullptr;
}

int launcher_resolution_index(const LauncherModel* m) {
    if (!launcher_resolution_available(m)) return -1;
    for (int i = 0; i < m->resolution_count; ++i)
        if (m->resolution_ids[i] == m->settings.resolution_id) return i;
    return -1;
}

const char* launcher_resolution_current_label(const LauncherModel* m) {
    const int i = launcher_resolution_index(m);
    return i < 0 ? "" : launcher_resolution_label(m, i);
}

void launcher_resolution_select(LauncherModel* m, int i) {
    if (launcher_resolution_available(m) && i >= 0 && i < m->resolution_count)
        m->settings.resolution_id = m->resolution_ids[i];
}

void launcher_resolution_sync(LauncherModel* m) {
    if (launcher_resolution_available(m) && launcher_resolution_index(m) < 0)
        m->settings.resolution_id = m->resolution_ids[0];
}

void launcher_antialiasing_cycle(LauncherModel* m) {
    if (!m) return;
    int32_t& v = m->settings.antialiasing;
    // Runs 0, 2, 4, 8 and back to 0. Any other value, shown as On by launcher_antialiasing_name,
    // goes to 0.
    v = v == 0 ? 2 : v == 2 ? 4 : v == 4 ? 8 : 0;
}

const char* launcher_antialiasing_name(const LauncherModel* m) {
    if (!m) return "";
    switch (m->settings.antialiasing) {
    case 0: return "Off";
    case 2: return "2x";
    case 4: return "4x";
    case 8: return "8x";
    default: return "On";
    }
}

int launcher_texture_filter_index(const LauncherModel* m, int value) {
    if (!m) return 0;
    if (!has_filter_list(m)) return value ? 1 : 0;
    for (int i = 0; i < m->texture_filter_count; ++i)
        if (m->texture_filter_ids[i] == value) return value;
    return m->texture_filter_ids[0];
}

void launcher_texture_filter_cycle(LauncherModel* m) {
    if (!m) return;
    int32_t& v = m->settings.texture_filter;
    if (!has_filter_list(m)) {
        v = v ? 0 : 1;
        return;
    }
    for (int i = 0; i < m->texture_filter_count; ++i)
        if (m->texture_filter_ids[i] == v) {
            // The modulo wraps from the last entry to the first: with ids 0, 3 and 5, a stored 5
            // is at position 2 and (2 + 1) % 3 gives position 0. A value missing from the list
            // falls out of the loop and becomes the first id.
            v = m->texture_filter_ids[(i + 1) % m->texture_filter_count];
            return;
        }
    v = m->texture_filter_ids[0];
}

const char* launcher_texture_filter_name(const LauncherModel* m) {
    if (!m) return "";
    if (!has_filter_list(m)) return m->settings.texture_filter ? "Bilinear" : "Nearest";
    int pick = 0;
    for (int i = 0; i < m->texture_filter_count; ++i)
        if (m->texture_filter_ids[i] == m->settings.texture_filter) {
            pick = i;
            break;
        }
    return m->texture_filter_names[pick] ? m->texture_filter_names[pick] : "";
}

void launcher_fmv_filter_cycle(LauncherModel* m) {
    if (!m || !m->fmv_filter_offered) return;
    int32_t& v = m->settings.fmv_filter;
    // Runs 1 to 4 and wraps. An unset 0 is displayed as Bicubic, like 4, and so also continues
    // with 1 (Nearest).
    v = v >= 1 && v <= 3 ? v + 1 : 1;
}

const char* launcher_fmv_filter_name(const LauncherModel* m) {
    if (!m) return "Bicubic";
    switch (m->settings.fmv_filter) {
    case 1: return "Nearest";
    case 2: return "Bilinear";
    case 3: return "Sharp";
    default: return "Bicubic";
    }
}

void launcher_shader_set(LauncherModel* m, const char* path) {
    if (!m || !m->shader_offered) return;
    launcher_copy_text(m->settings.shader_path, sizeof m->settings.shader_path, path);
    // Checks the copied text rather than path. An empty result leaves the output method and
    // renderer as they were.
    if (!m->settings.shader_path[0]) return;
    m->settings.output_method = 2;
    m->settings.renderer_index = 1;
    // The index was just set to 1, so the stored id must become the second id too; otherwise
    // launcher_renderer_sync would restore the earlier renderer from the old id.
    const bool has_second = m->renderer_ids && m->renderer_count >= 2;
    launcher_copy_text(m->settings.renderer, sizeof m->settings.renderer, has_second ? m->renderer_ids[1] : "");
}

void launcher_shader_clear(LauncherModel* m) {
    if (m && m->shader_offered) m->settings.shader_path[0] = 0;
}

void launcher_native_res_option_toggle(LauncherModel* m) {
    if (m) m->settings.native_res_option = !m->settings.native_res_option;
}

bool launcher_native_res_option_active(const LauncherModel* m) {
    if (!m) return false;
    // Where a resolution list exists, native is the entry with id 1, not the entry at position 1.
    // Without one, a supersampling value below 2 counts as native, which includes the unset 0.
    const bool native = launcher_resolution_available(m) ? m->settings.resolution_id == 1 : m->settings.supersampling < 2;
    return native && m->settings.native_res_option;
}

void launcher_persp_textures_toggle(LauncherModel* m) {
    if (m) m->settings.perspective_textures = !m->settings.perspective_textures;
}

void launcher_screen_model_cycle(LauncherModel* m) {
    if (!m) return;
    // The count must be chosen by the same test as in launcher_screen_model_name, so that the
    // cycle covers exactly the names that can be shown.
    const int n = m->console && m->console->screen_models && m->console->screen_model_count > 0
                      ? m->console->screen_model_count
                      : 4;
    int32_t& v = m->settings.screen_model;
    v = v + 1 >= n || v < 0 ? 0 : v + 1;
}

const char* launcher_screen_model_name(const LauncherModel* m) {
    if (!m) return "";
    if (m->console && m->console->screen_models && m->console->screen_model_count > 0)
        return m->console->screen_models[clamp(m->settings.screen_model, 0, m->console->screen_model_count - 1)];
    return k_screen_models[clamp(m->settings.screen_model, 0, 3)];
}

void launcher_scanlines_toggle(LauncherModel* m) {
    if (!m || !m->scanlines_offered) return;
    m->settings.scanlines = !m->settings.scanlines;
    // A strength of 0 means none was chosen, since the setter stores at least 1. Turning scanlines
    // on then starts at 50, while a strength picked earlier is kept.
    if (m->settings.scanlines && m->settings.scanline_strength == 0) m->settings.scanline_strength = 50;
}

void launcher_scanline_strength_set(LauncherModel* m, int n) {
    if (m && m->scanlines_offered) m->settings.scanline_strength = clamp(n, 1, 100);
}

int launcher_scanline_strength(const LauncherModel* m) {
    if (!m) return 0;
    const int v = m->settings.scanline_strength;
    return v >= 1 && v <= 100 ? v : 50;
}

void launcher_frame_interp_toggle(LauncherModel* m) {
    if (m) m->settings.frame_interpolation = !m->settings.frame_interpolation;
}

void launcher_presentation_target_cycle(LauncherModel* m) {
    if (!m) return;
    int32_t& v = m->settings.presentation_target;
    // Runs 0, 90, 120, 144, 165, 240 and back to 0, where 0 follows the display's refresh. An
    // unlisted value such as 60 is shown as "60 fps" and moves to 90.
    v = v == 0 ? 90 : v == 90 ? 120 : v == 120 ? 144 : v == 144 ? 165 : v == 165 ? 240 : v == 240 ? 0 : 90;
}

const char* launcher_presentation_target_text(const LauncherModel* m) {
    static char buf[16];
    if (!m) return "";
    if (m->settings.presentation_target == 0) return "Display refresh";
    std::snprintf(buf, sizeof buf, "%d fps", m->settings.presentation_target);
    return buf;
}

void launcher_spu_hq_toggle(LauncherModel* m) {
    if (m) m->settings.spu_hq = !m->settings.spu_hq;
}

void launcher_skip_fmv_toggle(LauncherModel* m) {
    if (m) m->settings.skip_fmv = !m->settings.skip_fmv;
}

void launcher_rewind_toggle(LauncherModel* m) {
    if (m && m->rewind_offered) m->settings.rewind_enabled = !m->settings.rewind_enabled;
}

void launcher_rewind_depth_cycle(LauncherModel* m) {
    if (!m || !m->rewind_offered) return;
    int32_t& v = m->settings.rewind_depth;
    // An unlisted depth is displayed as 50 by launcher_rewind_depth_text, so it steps to 100 as a
    // real 50 would. Changing the steps means changing both functions.
    v = v == 50 ? 100 : v == 100 ? 150 : v == 150 ? 200 : v == 200 ? 50 : 100;
}

const char* launcher_rewind_depth_text(const LauncherModel* m) {
    static char buf[16];
    if (!m) return "";
    const int v = m->settings.rewind_depth;
    std::snprintf(buf, sizeof buf, "%d", v == 50 || v == 100 || v == 150 || v == 200 ? v : 50);
    return buf;
}

void launcher_rewind_interval_cycle(LauncherModel* m) {
    if (!m || !m->rewind_offered) return;
    int32_t& v = m->settings.rewind_interval;
    // An unlisted interval is shown as 15, so the final fallback is 30, the step after 15. The
    // listed order is 1, 4, 8, 12, 15, 30 and back to 1.
    v = v == 1 ? 4 : v == 4 ? 8 : v == 8 ? 12 : v == 12 ? 15 : v == 15 ? 30 : v == 30 ? 1 : 30;
}

const char* launcher_rewind_interval_text(const LauncherModel* m) {
    static char buf[16];
    if (!m) return "";
    const int v = m->settings.rewind_interval;
    std::snprintf(buf, sizeof buf, "%d", v == 1 || v == 4 || v == 8 || v == 12 || v == 30 ? v : 15);
    return buf;
}

void launcher_fullscreen_set(LauncherModel* m, int n) {
    if (m) m->settings.fullscreen = clamp(n, 0, 2);
}

int launcher_fullscreen_cycle(LauncherModel* m) {
    if (!m) return 0;
    int32_t& v = m->settings.fullscreen;
    // A negative value displays as Off, so it steps to Borderless exactly as 0 does.
    v = v < 0 ? 1 : v >= 2 ? 0 : v + 1;
    return v;
}

void launcher_fullscreen_toggle(LauncherModel* m) {
    // Borderless and Exclusive both turn off, and turning on always picks Borderless, so Exclusive
    // is not remembered across two toggles.
    if (m) m->settings.fullscreen = m->settings.fullscreen ? 0 : 1;
}

const char* launcher_fullscreen_name(const LauncherModel* m) {
    return m ? k_fullscreen[clamp(m->settings.fullscreen, 0, 2)] : "";
}

void launcher_language_cycle(LauncherModel* m) {
    if (!m || !m->languages || m->language_count <= 0) return;
    int32_t& v = m->settings.language;
    // Wraps to 0 after the last language; a negative or too large index restarts there as well,
    // whereas launcher_language_name only clamps for display and leaves the setting alone.
    v = v + 1 >= m->language_count || v < 0 ? 0 : v + 1;
}

const char* launcher_language_name(const LauncherModel* m) {
    if (!m || !m->languages || m->language_count <= 0) return "";
    const char* n = m->languages[clamp(m->settings.language, 0, m->language_count - 1)];
    return n ? n : "";
}
