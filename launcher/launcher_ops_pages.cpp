// Disc slots, page switching, restoring defaults, graphics presets, audio
// and the Settings page's input rows.
#include <cstdio>
#include <cstring>

#include "launcher/launcher_internal.h"
#include "launcher/launcher_ops.h"

namespace {

int clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Covers a null model, a missing disc table and an index outside 0..disc_count - 1, so callers may
// use discs[i] straight after it.
bool slot_ok(const LauncherModel* m, int i) { return m && m->discs && i >= 0 && i < m->disc_count; }

}  // namespace

// ---- disc slots and media ----

int launcher_disc_count(const LauncherModel* m) { return m ? m->disc_count : 0; }

// -1 stands for no discs. Otherwise a stale current_disc is pulled into range for the caller
// without being written back: with 2 discs, a stored 5 reads as 1.
int launcher_disc_current(const LauncherModel* m) {
    if (!m || m->disc_count <= 0) return -1;
    return clamp(m->current_disc, 0, m->disc_count - 1);
}

int launcher_disc_number(const LauncherModel* m, int i) {
    if (!slot_ok(m, i)) return 0;
    return m->discs[i].number >= 1 ? m->discs[i].number : i + 1;
}

const char* launcher_disc_label(LauncherModel* m, int i) {
    if (!slot_ok(m, i)) return "";
    const char* label = m->discs[i].label;
    if (label && *label) return label;
    // The fallback is built in the model's own buffer for this slot, so the labels of two slots
    // can be held together. This write is why the model is not const here.
    std::snprintf(m->disc_label[i], sizeof m->disc_label[i], "Disc %d", launcher_disc_number(m, i));
    return m->disc_label[i];
}

const char* launcher_disc_path(const LauncherModel* m, int i) {
    if (!slot_ok(m, i)) return "";
    if (m->disc_override[i][0]) return m->disc_override[i];
    return m->discs[i].default_path ? m->discs[i].default_path : "";
}

const char* launcher_disc_default_name(const LauncherModel* m, int i) {
    if (!slot_ok(m, i) || !m->discs[i].default_path) return "";
    const char* path = m->discs[i].default_path;
    const char* slash = std::strrchr(path, '/');
    const char* back = std::strrchr(path, '\\');
    // Either separator may end the folder part, and the later one wins: for "a/b\c.bin" the cut is
    // the backslash and the name is "c.bin".
    const char* cut = slash > back ? slash : back;
    return cut ? cut + 1 : path;
}

bool launcher_disc_present(const LauncherModel* m, int i) {
    return slot_ok(m, i) && launcher_file_present(launcher_disc_path(m, i));
}

int launcher_disc_present_count(const LauncherModel* m) {
    int n = 0;
    for (int i = 0; m && i < m->disc_count; ++i) n += launcher_disc_present(m, i) ? 1 : 0;
    return n;
}

bool launcher_rom_verified(const LauncherModel* m) {
    if (!m || !m->media_selected) return false;
    const bool sha256_list = m->expected_sha256 && m->expected_sha256_count > 0;
    const bool sha1_list = m->expected_sha1 && m->expected_sha1_count > 0;
    // With no check configured there is nothing to verify against, so the result is false. Past
    // this point each configured check has to pass; one match does not make up for another's
    // failure.
    if (!m->check_crc32 && !sha256_list && !sha1_list) return false;
    if (m->check_crc32 && !m->crc32_ok) return false;
    if (sha256_list && !m->sha256_ok) return false;
    if (sha1_list) return m->sha1_ok != 0;
    return true;
}

// ---- pages and defaults ----

void launcher_set_page(LauncherModel* m, int page) {
    if (!m || page < 0 || page > 9) return;
    // The end of netplay is reported when the dashboard opens, and netplay_screen_told pairs each
    // start with one end. The flag changes before the callback, so a nested page change would not
    // report it again.
    if (page == LAUNCHER_PAGE_DASHBOARD && m->netplay_screen_told) {
        m->netplay_screen_told = 0;
        if (m->netplay_screen) m->netplay_screen(0, 0);
    }
    const bool netplay_page = page == LAUNCHER_PAGE_LOBBY_BROWSER || page == LAUNCHER_PAGE_LOBBY ||
                              page == LAUNCHER_PAGE_NETPLAY_MODE || page == LAUNCHER_PAGE_SIGN_IN;
    if (netplay_page && m->netplay_available && !m->netplay_screen_told) {
        m->netplay_screen_told = 1;
        if (m->netplay_screen) m->netplay_screen(1, page);
    }
    // Has to run before m->page is overwritten, since it compares the old page with the new one.
    // Selecting the browser again keeps the join flags.
    if (m->page == LAUNCHER_PAGE_LOBBY_BROWSER && page != LAUNCHER_PAGE_LOBBY_BROWSER) {
        m->joining = 0;
        m->lobby_connecting = 0;
    }
    m->page = page;
}

void launcher_open_controller_config(LauncherModel* m, int player) {
    if (!m) return;
    launcher_set_page(m, LAUNCHER_PAGE_CONTROLLER);
    m->configured_player = clamp(player, 0, 7);
}

bool launcher_has_defaults(const LauncherModel* m) { return m && m->has_default_settings; }

void launcher_restore_defaults_request(LauncherModel* m) {
    if (launcher_has_defaults(m)) m->restore_defaults_confirm = 1;
}

void launcher_restore_defaults(LauncherModel* m) {
    if (!launcher_has_defaults(m)) return;
    LauncherSettings& s = m->settings;
    // The whole struct is replaced first; the checks below then repair default values outside the
    // offered choices, such as a rewind depth of 75 becoming 50.
    s = m->default_settings;
    const int d = s.rewind_depth;
    if (d != 50 && d != 100 && d != 150 && d != 200) s.rewind_depth = 50;
    // 30 is one of the offered intervals and stays.
    const int iv = s.rewind_interval;
    if (iv != 1 && iv != 4 && iv != 8 && iv != 12 && iv != 15 && iv != 30) s.rewind_interval = 15;
    s.run_ahead = clamp(s.run_ahead, 0, 4);
    m->restore_defaults_confirm = 0;
}

void launcher_restore_defaults_cancel(LauncherModel* m) {
    if (m) m->restore_defaults_confirm = 0;
}

// ---- graphics presets ----

bool launcher_quality_preset_available(const LauncherModel* m) {
    // The mask holds preset n at bit n, and 0x1E covers bits 1 to 4.
    return m && (m->preset_mask & 0x1Eu) && m->preset_apply;
}

const char* launcher_quality_preset_name(int n) {
    static const char* const k_names[] = {"", "Low", "Medium", "High", "Ultra", "Custom"};
    return n >= 0 && n <= 5 ? k_names[n] : "";
}

void launcher_quality_preset_apply(LauncherModel* m, int n) {
    if (!launcher_quality_preset_available(m) || n < 1 || n > 4 || !(m->preset_mask & (1u << n))) return;
    m->preset_apply(n, &m->settings);
    m->settings.quality_preset = n;
    m->settings.base_preset = n;
    // Taken after preset_apply and both preset fields are written, so
    // launcher_quality_preset_track does not mistake the preset's own changes for an edit.
    m->preset_snapshot = m->settings;
    m->has_preset_snapshot = 1;
}

void launcher_quality_preset_redetect(LauncherModel* m) {
    if (!m || !m->preset_detect) return;
    const int n = m->preset_detect();
    if (n < 1 || n > 4) return;
    m->detected_preset = n;
    launcher_quality_preset_apply(m, n);
}

void launcher_quality_preset_track(LauncherModel* m) {
    if (!m) return;
    LauncherSettings& s = m->settings;
    if (s.quality_preset < 1 || s.quality_preset > 4) return;
    if (!m->has_preset_snapshot) {
        m->preset_snapshot = s;
        m->has_preset_snapshot = 1;
        return;
    }
    const LauncherSettings& p = m->preset_snapshot;
    // Fields outside this list, such as volume, can change without leaving the preset. A new
    // graphics option that presets control has to be added here to be noticed.
    const bool changed = s.resolution_id != p.resolution_id || s.supersampling != p.supersampling ||
                         s.dynamic_resolution != p.dynamic_resolution || s.lowest_resolution != p.lowest_resolution ||
                         s.render_thread != p.render_thread || s.present_thread != p.present_thread ||
                         s.smooth_motion != p.smooth_motion || s.antialiasing != p.antialiasing ||
                         s.texture_filter != p.texture_filter || s.native_res_option != p.native_res_option ||
                         s.frame_interpolation != p.frame_interpolation ||
                         s.presentation_target != p.presentation_target || s.fmv_filter != p.fmv_filter;
    if (!changed) return;
    // The preset edited from is saved before 5, "Custom", replaces it: an edited High gives base 3
    // and quality 5. Later calls then stop at the range check above.
    s.base_preset = s.quality_preset;
    s.quality_preset = 5;
}

// ---- audio ----

void launcher_audio_rate_cycle(LauncherModel* m) {
    if (!m) return;
    int32_t& r = m->settings.audio_freq;
    // The cycle is 32000, 44100, 48000, 32040 and back to 32000; a rate outside it also lands on
    // 32000.
    r = r == 32000 ? 44100 : r == 44100 ? 48000 : r == 48000 ? 32040 : 32000;
}

const char* launcher_audio_rate_text(const LauncherModel* m) {
    static char buf[16];
    if (!m) return "";
    std::snprintf(buf, sizeof buf, "%d Hz", m->settings.audio_freq);
    return buf;
}

void launcher_volume_adjust(LauncherModel* m, int d) {
    if (!m) return;
    const long v = long(m->settings.volume) + d;
    m->settings.volume = v < 0 ? 0 : v > 100 ? 100 : int32_t(v);
}

// ---- input on the Settings page ----

void launcher_deadzone_step(LauncherModel* m) {
    if (!m) return;
    // Rounds down to a multiple of 5 before stepping: 12 gives 10 + 5 = 15, while 50 gives 55,
    // which wraps to 0 on the next line.
    int v = clamp(m->settings.deadzone[0], 0, 50) / 5 * 5 + 5;
    if (v > 50) v = 0;
    m->settings.deadzone[0] = v;
    m->settings.deadzone[1] = v;
}

const char* launcher_deadzone_text(const LauncherModel* m) {
    static char buf[16];
    if (!m) return "";
    std::snprintf(buf, sizeof buf, "%d%%", clamp(m->settings.deadzone[0], 0, 50));
    return buf;
}
