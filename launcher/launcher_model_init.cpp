// One visit's model from the port's descriptor, its settings and a start path.
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "launcher/launcher_console_ops.h"
#include "launcher/launcher_internal.h"
#include "launcher/launcher_media.h"
#include "launcher/launcher_model_init.h"
#include "launcher/launcher_ops.h"
#include "launcher/launcher_patch_cache.h"

namespace {

// The low bound is tested first. Callers that pass `count - 1` as `hi` check that the count is
// positive, because a range ending below its start would give -1 for an index of 0 or more.
int clampi(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }
// Tests for non-zero instead of narrowing, since a cast to uint8_t would turn a value such as 256
// into 0.
uint8_t flag(int32_t v) { return v ? 1 : 0; }
bool one_of(int v, std::initializer_list<int> set) {
    for (int s : set)
        if (v == s) return true;
    return false;
}

// Rows without an id are skipped and the match is exact. Null is returned when no row fits, so
// users of `m->console` have to test it. `id` itself must not be null.
const ConsoleDescriptor* console_by_id(const char* id) {
    int count = 0;
    const ConsoleDescriptor* rows = launcher_consoles(&count);
    for (int i = 0; i < count; ++i)
        if (rows[i].id && !std::strcmp(rows[i].id, id)) return &rows[i];
    return nullptr;
}

// Tries the platform name first, then the features the port offers, then a fixed fallback, so
// there is always an id and `*limit` is written on every path. `d` may be null, `limit` may not.
// The limit later caps the player count.
const char* pick_console(const LauncherDescriptor* d, int* limit) {
    struct Row {
        const char* name;
        const char* id;
        int limit;
    };
    // Several names may lead to one id, as the four names for "nes" do. The table is searched from
    // the top and the first match wins.
    static const Row k_rows[] = {
        {"PLAYSTATION", "psx", 8},      {"SUPER NINTENDO", "snes", 2},
        {"NINTENDO 64", "n64", 4},      {"SEGA GENESIS", "genesis", 4},
        {"genesis", "genesis", 4},      {"GAME BOY ADVANCE", "gba", 1},
        {"NINTENDO ENTERTAINMENT SYSTEM", "nes", 4}, {"nintendo", "nes", 4},
        {"famicom", "nes", 4},          {"FAMICOM DISK SYSTEM", "nes", 4},
        {"GAME BOY COLOR", "gbc", 1},   {"GAME BOY", "gb", 1},
        {"NINTENDO DS", "nds", 1},      {"MASTER SYSTEM", "smsgg", 2},
        {"VIRTUAL BOY", "vb", 2},
    };
    if (d && d->platform_name && *d->platform_name)
        for (const Row& r : k_rows)
            if (launcher_strcaseeq(d->platform_name, r.name)) {
                *limit = r.limit;
                return r.id;
            }
    // Also reached when a platform name is given but not in the table: an unlisted name with
    // `bios_required` set becomes "psx" with a limit of 8, and without any of these five features
    // it becomes "snes" with 2.
    if (d && (d->device_kinds || d->window_sizes || d->renderer_choice || d->bios_required || d->internal_resolution)) {
        *limit = 8;
        return "psx";
    }
    *limit = 2;
    return "snes";
}

// Needs a non-null `d` and a model already zeroed, because the conditional blocks below leave
// their fields untouched when the port supplies nothing. Texts, tables and callbacks are stored as
// pointers, so the descriptor and what it points to must outlive the model.
void copy_descriptor(LauncherModel* m, const LauncherDescriptor* d) {
    m->descriptor = d;
    m->title = descriptor_title(d);
    m->subtitle = descriptor_subtitle(d);
    m->platform_name = d->platform_name;
    m->media_path_file = d->media_path_file;
    m->media_noun = descriptor_media_noun(d);
    m->bios_name = d->bios_name;
    m->family_tag = d->family_tag;
    m->widescreen_offered = flag(d->widescreen);
    m->msu1_offered = flag(d->msu1);
    m->device_kinds_offered = flag(d->device_kinds);
    m->multitap_offered = flag(d->multitap);
    m->controller_paks_offered = flag(d->controller_paks);
    m->window_sizes_offered = flag(d->window_sizes);
    m->renderer_choice = flag(d->renderer_choice);
    m->internal_resolution = flag(d->internal_resolution);
    m->antialiasing_offered = flag(d->antialiasing);
    m->texture_filtering_offered = flag(d->texture_filtering);
    m->screen_model_offered = flag(d->screen_model);
    m->presentation_target_offered = flag(d->presentation_target);
    m->spu_hq_offered = flag(d->spu_hq);
    m->skip_fmv_offered = flag(d->skip_fmv);
    m->bios_required = flag(d->bios_required);
    m->deadzone_steps = flag(d->deadzone_steps);
    m->bindings_hidden = flag(d->bindings_hidden);
    m->mouse_offered = flag(d->mouse_input);
    m->integer_scale_offered = flag(d->integer_scale);
    m->hd_textures_offered = flag(d->hd_textures);
    m->zapper_offered = flag(d->zapper_options);
    m->solar_offered = flag(d->solar_sensor);
    m->adaptive_offered = flag(d->adaptive_aspect);
    m->gyro_offered = flag(d->gyro);
    m->scaling_filter_offered = flag(d->scaling_filter);
    m->affine_smoothing_offered = flag(d->affine_smoothing);
    m->rewind_offered = flag(d->rewind);
    m->vsync_offered = flag(d->vsync);
    m->toolchain_setup = flag(d->toolchain_setup);
    m->assist_tools_offered = flag(d->assist_tools);
    m->bindings_in_settings = flag(d->bindings_in_settings);
    m->console_nickname_offered = flag(d->console_nickname);
    m->shader_offered = flag(d->shader);
    m->fmv_filter_offered = flag(d->fmv_filter);
    m->rom_patch_offered = flag(d->rom_patch);
    m->stylus_offered = flag(d->stylus);
    m->frame_blending_offered = flag(d->frame_blending);
    m->run_ahead_offered = flag(d->run_ahead);
    m->display_aspect_offered = flag(d->display_aspect);
    m->in_game = flag(d->in_game);
    m->open_launcher_hotkey = flag(d->open_launcher_hotkey);
    m->scanlines_offered = flag(d->scanlines);
    m->keeps_media_paths = flag(d->keeps_media_paths);
    m->dynamic_resolution_offered = flag(d->dynamic_resolution);
    m->render_thread_offered = flag(d->render_thread);
    m->aspect_help = flag(d->aspect_help);
    m->aspect_mask = d->aspect_mask;
    m->languages = d->languages;
    m->language_count = int32_t(d->language_count);
    m->audio_devices = d->audio_devices;
    m->audio_device_count = int32_t(d->audio_device_count);
    m->renderer_labels = d->renderer_labels;
    m->renderer_ids = d->renderer_ids;
    m->renderer_count = int32_t(d->renderer_count);
    m->renderer_note = d->renderer_note;
    m->resolution_labels = d->resolution_labels;
    m->resolution_ids = d->resolution_ids;
    m->resolution_count = int32_t(d->resolution_count);
    m->resolution_note = d->resolution_note;
    // Names, ids and count are taken together or not at all. A partial set leaves the count at 0,
    // and repair_display then treats the filter setting as a plain on/off value.
    if (d->texture_filter_names && d->texture_filter_ids && d->texture_filter_count > 0) {
        m->texture_filter_names = d->texture_filter_names;
        m->texture_filter_ids = d->texture_filter_ids;
        m->texture_filter_count = d->texture_filter_count;
    }
    m->msu1_help = d->msu1_help;
    m->aspect_help_text = d->aspect_help_text;
    m->aspect_note_text = d->aspect_note_text;
    m->assist_tools_text = d->assist_tools_text;
    m->assist_tools_note = d->assist_tools_note;
    m->console_nickname_note = d->console_nickname_note;
    if (d->media_patterns && d->media_pattern_count > 0) {
        m->media_patterns = d->media_patterns;
        m->media_pattern_count = d->media_pattern_count;
    }
    m->media_filter_label = d->media_filter_label;
    if (d->bios_patterns && d->bios_pattern_count > 0) {
        m->bios_patterns = d->bios_patterns;
        m->bios_pattern_count = d->bios_pattern_count;
    }
    m->preset_mask = d->preset_mask;
    m->detected_preset = d->detected_preset;
    m->preset_note = d->preset_note;
    m->preset_apply = d->preset_apply;
    m->preset_detect = d->preset_detect;
    m->netplay_screen = d->netplay_screen;
    m->resolve_sbi = d->resolve_sbi;
    m->battery_save_path = d->battery_save_path;
    m->password_labels[0] = descriptor_password_label(d);
    m->aspect_names = d->aspect_names;
    m->aspect_count = int32_t(d->aspect_count);
    m->screen_layouts = d->screen_layouts;
    // A negative count becomes 0, which makes repair_display fall back to layout 0.
    m->screen_layout_count = d->screen_layout_count > 0 ? d->screen_layout_count : 0;
    m->shortcut_names = d->shortcut_names;
    m->shortcut_count = descriptor_shortcut_count(d);
    m->chord_shortcut = descriptor_chord_shortcut(d);
    m->fast_forward_min = descriptor_fast_forward_min(d);
    m->fast_forward_max = descriptor_fast_forward_max(d);
    m->players = descriptor_players(d);
    m->expected_crc32 = d->expected_crc32;
    m->check_crc32 = flag(d->check_crc32);
    m->expected_sha256 = d->expected_sha256;
    m->expected_sha256_count = d->expected_sha256_count;
    m->expected_sha1 = d->expected_sha1;
    m->expected_sha1_count = d->expected_sha1_count;
    m->disc_count = descriptor_disc_count(d);
    // The disc table is kept only with a positive count, so a null `discs` and a zero or negative
    // count go together.
    m->discs = m->disc_count > 0 ? d->discs : nullptr;
    // Without toolchain setup these fields stay 0, whatever the descriptor says in them. Either of
    // the two prepare callbacks is enough to offer disc preparation.
    if (d->toolchain_setup) {
        m->generate_required = flag(d->generate_required);
        m->toolchain_required = flag(d->toolchain_required);
        m->rebuild_after_prepare = flag(d->rebuild_after_prepare);
        m->restart_after_rebuild = flag(d->restart_after_rebuild);
        m->disc_prepare_needs_disc = flag(d->disc_prepare_needs_disc);
        m->disc_prepare_offered = (d->disc_prepare || d->disc_prepare_progress) ? 1 : 0;
    }
    m->netplay_ops = d->netplay_ops;
    m->mod_provider = d->mod_provider;
    m->profiles = d->profiles;
    // Both the feature flag and the table are required, so `netplay_available` implies a non-null
    // `netplay_ops`; later code relies on that and tests only the flag. Otherwise the profile
    // count stays 0.
    if (d->netplay && d->netplay_ops) {
        m->netplay_available = 1;
        m->profile_count = d->profiles ? descriptor_profile_count(d) : 0;
    }
}

// Has to run after the descriptor and the settings have been copied in, because its ranges come
// from the model's counts and limits.
void repair_settings(LauncherModel* m) {
    const LauncherDescriptor* d = m->descriptor;
    LauncherSettings& s = m->settings;
    // With a profile count of 0 any index fails this test and becomes 0.
    if (s.profile_index < 0 || s.profile_index >= m->profile_count) s.profile_index = 0;
    // `disc_number` counts from 1 and `current_disc` from 0. With two discs, a stored 3 gives
    // index 1 and a stored 0 gives index 0; -1 stands for a port without discs.
    m->current_disc = m->disc_count > 0 ? clampi(s.disc_number - 1, 0, m->disc_count - 1) : -1;
    if (!one_of(s.rewind_depth, {50, 100, 150, 200})) s.rewind_depth = 50;
    // 30 is one of the interval cycle's own values, so it stays.
    if (!one_of(s.rewind_interval, {1, 4, 8, 12, 15, 30})) s.rewind_interval = 15;
    // Patching cannot stay enabled without a path, and a port that does not offer it loses both
    // the switch and the stored path.
    if (d && d->rom_patch) {
        if (!s.rom_patch_path[0]) s.rom_patch_enabled = 0;
    } else {
        s.rom_patch_enabled = 0;
        s.rom_patch_path[0] = 0;
    }
    s.patched_source_path[0] = 0;
    s.patched_sha1[0] = 0;
    s.patched_crc[0] = 0;
    // Without a descriptor both fast-forward limits are still 0, and clamping would force the
    // speed to 0, so the stored value is left alone.
    if (d) {
        if (s.fast_forward_speed < 1) s.fast_forward_speed = m->fast_forward_min;
        s.fast_forward_speed = clampi(s.fast_forward_speed, m->fast_forward_min, m->fast_forward_max);
    }
}

// Needs `m->console` to be chosen already, since the number of screen models comes from it. Most
// settings are repaired only when the port offers them; the others keep their stored value.
void repair_display(LauncherModel* m) {
    LauncherSettings& s = m->settings;
    const ConsoleDescriptor* c = m->console;
    // With a list of names the setting is an index into it. Otherwise it is a choice from 0 to 2
    // checked against the mask, and with neither it is not touched.
    if (m->aspect_names && m->aspect_count > 0) {
        s.display_aspect = clampi(s.display_aspect, 0, m->aspect_count - 1);
    } else if (m->aspect_mask) {
        if (s.display_aspect < 1) {
            s.display_aspect = 0;
        } else {
            // Bit n of the mask allows choice n. Values above 2 count as 2, and a refused 2 falls
            // back to 1 before 0: with mask 3 a stored 5 becomes 2, bit 2 is clear, bit 1 is set,
            // so the result is 1. With mask 5 a stored 1 ends at 0. Choice 0 is accepted without
            // looking at its bit.
            const int mm = s.display_aspect > 2 ? 2 : s.display_aspect;
            if (m->aspect_mask & (1u << mm))
                s.display_aspect = mm;
            else if ((m->aspect_mask & 2u) && s.display_aspect != 1)
                s.display_aspect = 1;
            else
                s.display_aspect = 0;
        }
    }
    s.screen_layout = m->screen_layout_count > 0 ? clampi(s.screen_layout, 0, m->screen_layout_count - 1) : 0;
    if (m->window_sizes_offered && !one_of(s.window_width, {960, 1280, 1600, 1920})) s.window_width = 960;
    if (m->internal_resolution) {
        s.supersampling = clampi(s.supersampling, 1, 4);
        // The setting holds an id, not a position, so it is searched for by value. An id the port
        // does not list is replaced by the first one listed.
        if (m->resolution_ids && m->resolution_count > 0) {
            bool found = false;
            for (int i = 0; i < m->resolution_count; ++i) found = found || m->resolution_ids[i] == s.resolution_id;
            if (!found) s.resolution_id = m->resolution_ids[0];
        }
    }
    if (m->screen_model_offered) {
        // A console without its own screen model list gets four choices, so the valid range is
        // then 0 to 3.
        const int n = c && c->screen_models && c->screen_model_count > 0 ? c->screen_model_count : 4;
        s.screen_model = clampi(s.screen_model, 0, n - 1);
    }
    if (m->texture_filtering_offered) {
        // With a list the setting is one of its ids and an unknown one becomes the first entry.
        // Without a list any non-zero value becomes 1.
        if (m->texture_filter_count > 0) {
            bool found = false;
            for (int i = 0; i < m->texture_filter_count; ++i)
                found = found || m->texture_filter_ids[i] == s.texture_filter;
            if (!found) s.texture_filter = m->texture_filter_ids[0];
        } else {
            s.texture_filter = s.texture_filter ? 1 : 0;
        }
    }
    if (m->fmv_filter_offered && (s.fmv_filter < 1 || s.fmv_filter > 4)) s.fmv_filter = 4;
    launcher_renderer_sync(m);
    if (m->presentation_target_offered && !one_of(s.presentation_target, {0, 90, 120, 144, 165, 240}))
        s.presentation_target = 0;
    if (m->vsync_offered && (s.vsync_mode < 1 || s.vsync_mode > 3)) s.vsync_mode = 1;
    if (m->languages && m->language_count > 0) s.language = clampi(s.language, 0, m->language_count - 1);
    if (m->deadzone_steps) {
        // Integer division rounds down to a multiple of 5 within 0 to 50: 23 becomes 20, 70
        // becomes 50 and -3 becomes 0. Both entries take the value of the first, so whatever was
        // stored in the second is overwritten.
        int dz = s.deadzone[0] < 0 ? 0 : (s.deadzone[0] > 50 ? 50 : s.deadzone[0] / 5 * 5);
        s.deadzone[0] = dz;
        s.deadzone[1] = dz;
    }
}

void repair_input(LauncherModel* m) {
    LauncherSettings& s = m->settings;
    if (m->mouse_offered) {
        // A sensitivity that is not above zero marks the mouse settings as never filled in, and
        // the whole group gets its defaults, including the input source of the first player.
        // Written as a negated comparison, the test also catches NaN, which `<= 0` would let
        // through.
        if (!(s.mouse_sensitivity > 0.0f)) {
            s.input_source[0] = 1;
            s.mouse_enabled = 1;
            s.mouse_sensitivity = 0.06f;
            s.mouse_invert_x = 0;
            s.mouse_invert_y = 1;
            s.mouse_buttons[0] = 0;
            s.mouse_buttons[1] = 2;
            s.mouse_buttons[2] = -1;
        } else {
            s.mouse_sensitivity = s.mouse_sensitivity < 0.01f ? 0.01f : (s.mouse_sensitivity > 0.5f ? 0.5f : s.mouse_sensitivity);
        }
    }
    // Zero, negative and NaN values count as unset and become 1.0. Other values are held within
    // 0.25 to 4.0, so 0.1 becomes 0.25.
    if (m->gyro_offered)
        s.gyro_sensitivity = s.gyro_sensitivity > 0.0f
                                 ? (s.gyro_sensitivity < 0.25f ? 0.25f : (s.gyro_sensitivity > 4.0f ? 4.0f : s.gyro_sensitivity))
                                 : 1.0f;
    // Zero means unset and becomes 8, while other values are clamped: -3 gives 1 and 40 gives 16.
    if (m->console && m->console->widescreen_cells)
        s.widescreen_cells = s.widescreen_cells == 0 ? 8 : clampi(s.widescreen_cells, 1, 16);
}

// The sources are tried in order: the start path if its file is present, the port's own path file,
// "rom.cfg", then "disc.cfg". The name comparisons keep a file that was already tried from being
// read twice.
void pick_media(LauncherModel* m, const char* initial) {
    const char* name = descriptor_media_path_file(m->descriptor);
    char found[1024] = {};
    // Remains the choice when no path file yields anything, so rom_select may receive a null path
    // or one whose file is absent.
    const char* use = initial;
    if (!(initial && *initial && launcher_file_present(initial))) {
        if (media_path_read(name, found) ||
            (!file_name_caseeq(name, "rom.cfg") && media_path_read("rom.cfg", found)) ||
            (!file_name_caseeq(name, "disc.cfg") && media_path_read("disc.cfg", found)))
            use = found;
    }
    rom_select(m, use);
    password_store_read(m);
}

// Call it only with a descriptor in the model, and after the start page and the netplay defaults
// are set, because it replaces the page and may replace rollback and input delay.
void start_in_netplay(LauncherModel* m) {
    const LauncherDescriptor* d = m->descriptor;
    const LauncherNetplayOps* ops = m->netplay_ops;
    if (!d->start_in_netplay || !m->netplay_available) return;
    // The flag records that the port has been told about the netplay page, so other code testing
    // it does not announce the page a second time.
    if (m->netplay_screen && !m->netplay_screen_told) {
        m->netplay_screen(1, LAUNCHER_PAGE_LOBBY_BROWSER);
        m->netplay_screen_told = 1;
    }
    m->joining = 1;
    m->page = LAUNCHER_PAGE_LOBBY_BROWSER;
    m->lobby_text_shown = 0;
    m->lobby_start_text[0] = 0;
    // If the host is already in a lobby, that lobby's rollback and input delay take precedence
    // over the launcher's defaults.
    if (ops->in_lobby && ops->in_lobby(ops->user)) {
        if (d->start_in_netplay_text && *d->start_in_netplay_text) {
            m->lobby_text_shown = 1;
            launcher_copy_text(m->lobby_start_text, sizeof m->lobby_start_text, d->start_in_netplay_text);
        }
        if (ops->lobby_rollback) m->rollback = ops->lobby_rollback(ops->user) ? 1 : 0;
        if (ops->lobby_input_delay) {
            const int v = ops->lobby_input_delay(ops->user);
            // A delay below 2 is taken as unusable and becomes 6, the same default that
            // launcher_model_init sets. Larger values pass through without an upper limit.
            m->input_delay = v < 2 ? 6 : v;
        }
    }
}

}  // namespace

// The order of the steps matters: the descriptor goes in before the settings are repaired, the
// console is chosen before the display and input repairs, and the media and BIOS checks come
// before the decision about the setup wizard.
void launcher_model_init(LauncherModel* m, const LauncherSettings* settings, const LauncherDescriptor* d,
                         const char* initial_path) {
    if (!m) return;
    launcher_patch_link_install_default();
    // Nothing from an earlier visit survives. Much of the code below counts on fields it skips
    // being zero or null.
    std::memset(m, 0, sizeof *m);
    // These five values hold only without a descriptor, since copy_descriptor overwrites each of
    // them.
    m->players = 2;
    m->chord_shortcut = -1;
    m->media_noun = "ROM";
    m->subtitle = "";
    m->title = "Unknown Game";
    if (d) copy_descriptor(m, d);
    // Null settings leave the working copy all zero. The repairs then turn zeros into usable
    // values where zero is not valid, such as a rewind depth of 50 and an interval of 15.
    if (settings) m->settings = *settings;
    repair_settings(m);
    LauncherSettings& s = m->settings;

    // Both tables are needed, and each must have eight entries because all eight are read whatever
    // the shortcut count is.
    if (d && d->default_shortcut_keys && d->default_shortcut_pads) {
        for (int i = 0; i < 8; ++i) {
            m->default_shortcut_keys[i] = d->default_shortcut_keys[i];
            m->default_shortcut_pads[i] = d->default_shortcut_pads[i];
        }
        // A zero key or pad counts as unset and takes the port's default, each independently of
        // the other.
        for (int i = 0; i < m->shortcut_count; ++i) {
            if (!s.shortcut_keys[i]) s.shortcut_keys[i] = m->default_shortcut_keys[i];
            if (!s.shortcut_pads[i]) s.shortcut_pads[i] = m->default_shortcut_pads[i];
        }
    } else {
        // Without defaults from the port, the bindings this visit starts with serve as the
        // defaults.
        std::memcpy(m->default_shortcut_keys, s.shortcut_keys, sizeof s.shortcut_keys);
        std::memcpy(m->default_shortcut_pads, s.shortcut_pads, sizeof s.shortcut_pads);
    }
    if (m->scaling_filter_offered) {
        s.linear_filtering = s.linear_filtering ? 1 : 0;
        // The two filters exclude each other and linear wins: if both are stored as on, the sharp
        // one is switched off.
        s.sharp_fractional = s.linear_filtering ? 0 : (s.sharp_fractional ? 1 : 0);
    }
    if (m->frame_blending_offered) s.frame_blend = s.frame_blend ? 1 : 0;
    if (m->run_ahead_offered) s.run_ahead = clampi(s.run_ahead, 0, 4);
    // Cleared so that a match record stored in the settings does not carry over into this visit.
    std::memset(&s.netplay_match, 0, sizeof s.netplay_match);

    const LauncherNetplayOps* ops = m->netplay_ops;
    // A stored name wins over the host's. This needs only the table, so it also works when the
    // netplay feature itself is off.
    if (!s.player_name[0] && ops && ops->local_player_name)
        launcher_copy_text(s.player_name, sizeof s.player_name, ops->local_player_name(ops->user));
    launcher_copy_text(m->player_name, sizeof m->player_name, s.player_name);
    if (ops && ops->lobby_url) launcher_copy_text(m->lobby_url, sizeof m->lobby_url, ops->lobby_url(ops->user));
    // The precision cuts the name to 63 bytes. Without a player name the lobby name stays empty
    // instead of becoming "'s Lobby".
    if (m->player_name[0]) std::snprintf(m->lobby_name, sizeof m->lobby_name, "%.63s's Lobby", m->player_name);
    launcher_copy_text(m->host_port, sizeof m->host_port, "7777");
    launcher_copy_text(m->public_address, sizeof m->public_address, "Detecting...");
    launcher_copy_text(m->direct_address, sizeof m->direct_address, "127.0.0.1");
    launcher_copy_text(m->direct_port, sizeof m->direct_port, "7777");
    // These are starting values. Further down, the host's answer for the seat count may change
    // rollback, and a lobby already joined may change both rollback and input delay.
    m->input_delay = 6;
    m->prediction = 10;
    m->rollback = 1;
    m->selected_lobby = -1;

    // Taken by value and without the repairs above. The extra flag is needed because an all-zero
    // copy could not be told from missing defaults.
    if (d && d->default_settings) {
        m->default_settings = *d->default_settings;
        m->has_default_settings = 1;
    }
    s.adaptive_aspect = m->adaptive_offered ? (s.adaptive_aspect ? 1 : 0) : 0;
    // Only a negative value switches a card off. Zero counts as enabled, so zeroed settings start
    // with both cards on.
    for (int i = 0; i < 2; ++i) s.memcard_enabled[i] = s.memcard_enabled[i] >= 0 ? 1 : 0;

    int limit = 2;
    m->console = console_by_id(pick_console(d, &limit));
    if (m->players > limit) m->players = limit;
    // The player count has already been cut to the console's limit, but a single player still gets
    // two seats. A "GAME BOY" port asking for 4 players ends with 1 player and 2 seats.
    int seats = m->players == 1 ? 2 : (m->players > 8 ? 8 : m->players);
    if (m->netplay_available) {
        // The host may override the seat count. Answers of 1 or less are ignored and those above 8
        // become 8.
        if (ops->seat_count) {
            const int v = ops->seat_count(ops->user, 0, m->players);
            if (v > 1) seats = v > 8 ? 8 : v;
        }
        // Asked with the final number of seats, so it has to follow the block above. A negative
        // answer keeps the rollback value set earlier.
        if (ops->rollback_for_players) {
            const int r = ops->rollback_for_players(ops->user, seats);
            if (r >= 0) m->rollback = r ? 1 : 0;
        }
    }
    m->seat_count = seats;

    if (d && d->device_kinds) {
        const ConsoleDescriptor* c = m->console;
        for (int p = 0; p < 8; ++p) {
            // A reference, so the assignments below write straight into the working settings.
            int& k = s.device_kind[p];
            // Without a multitap the stored kinds are discarded and all eight entries take the
            // port's default. With one, the stored kind stays if the console lists it, or else
            // becomes the first listed.
            if (!d->multitap) {
                k = clampi(d->default_device_kind, 0, 2);
            } else if (c && c->device_kind_list && c->device_kind_count > 0) {
                bool listed = false;
                for (int i = 0; i < c->device_kind_count; ++i) listed = listed || c->device_kind_list[i].id == k;
                if (!listed) k = c->device_kind_list[0].id;
            } else {
                // Without a console list, kind 0 becomes 1. The source test comes second so that
                // source 1 ends with kind 2 whatever was stored.
                if (k == 0) k = 1;
                if (s.input_source[p] == 1) k = 2;
            }
        }
    }
    for (int i = 0; i < launcher_pak_slot_count(m); ++i) launcher_tpak_inspect(m, i);
    repair_display(m);
    repair_input(m);

    pick_media(m, initial_path);
    if (d && d->memcard_inspect)
        for (int i = 0; i < 2; ++i)
            if (s.memcard_path[i][0]) launcher_memcard_set_path(m, i, s.memcard_path[i]);

    m->page = LAUNCHER_PAGE_DASHBOARD;
    m->launch_state = 0;
    m->configured_player = 0;
    m->job_running = 0;
    m->job_progress = -1.0f;
    m->job_display_progress = -1.0f;
    m->status_line[0] = 0;
    m->toolchain_auto_download = 1;

    // Must precede the wizard decision below, which reads `bios_ok` and `bios_pending`.
    bios_verify(m);
    if (d) start_in_netplay(m);

    const LauncherDescriptor* g = launcher_setup_group(m);
    if (g) {
        // `d` is used here without a test, so this block relies on a setup group being returned
        // only when there is a descriptor.
        const bool bios_open = d->bios_required && !m->bios_ok && !m->bios_pending[0];
        // The wizard opens if no media is selected, the path is the placeholder "--", a required
        // BIOS is neither accepted nor pending, or the port forces it.
        m->setup_wizard = (!m->media_selected || !std::strcmp(m->media_path, "--") || bios_open || d->force_setup) ? 1 : 0;
    }
    if (g && g->toolchain_required) {
        if (g->toolchain_present && g->toolchain_present()) {
            m->toolchain_present = 1;
            char ver[64] = {}, path[64] = {};
            // The version is optional: if the callback is absent or answers zero, the toolchain
            // still counts as present, only with its version unknown.
            if (g->toolchain_version && g->toolchain_version(ver, sizeof ver, path, sizeof path)) {
                m->toolchain_version_known = 1;
                launcher_copy_field(m->toolchain_version, sizeof m->toolchain_version, ver, sizeof ver);
                launcher_copy_field(m->toolchain_path, sizeof m->toolchain_path, path, sizeof path);
            }
        } else if (g->status_text) {
            const char* t = g->status_text();
            if (t && *t) launcher_copy_field(m->status_line, sizeof m->status_line, t, 255);
        }
        // The first matching case wins. Without the wizard the state is 1; with it, a missing
        // toolchain gives 0, a known version takes `toolchain_kept`, and a toolchain of unknown
        // version gives 1.
        m->toolchain_state = !m->setup_wizard ? 1
                             : !m->toolchain_present ? 0
                             : m->toolchain_version_known ? m->toolchain_kept
                                                          : 1;
    } else {
        // A port that requires no toolchain is reported as having one, so tests of these two
        // fields pass for it as well.
        m->toolchain_present = 1;
        m->toolchain_state = 1;
    }

    const ConsoleDescriptor* c = m->console;
    // At most 24 inputs get labels, and 12 are assumed without a console. The test that follows
    // skips a count of zero or less.
    const int inputs = c ? (c->input_count < 24 ? c->input_count : 24) : 12;
    if (inputs > 0) {
        static const char* const k_names[12] = {"Up", "Down", "Left", "Right", "A", "B", "X", "Y", "L", "R",
                                                "Start", "Select"};
        // The first key column gets the fixed names for its first twelve inputs, whatever the
        // console is. With 16 inputs, 0 to 11 are named and 12 to 15 read "(unbound)", as do the
        // second key column and both pad columns.
        for (int i = 0; i < inputs; ++i) {
            launcher_copy_text(m->key_labels[0][i], 32, i < 12 ? k_names[i] : "(unbound)");
            launcher_copy_text(m->key_labels[1][i], 32, "(unbound)");
            launcher_copy_text(m->pad_labels[0][i], 32, "(unbound)");
            launcher_copy_text(m->pad_labels[1][i], 32, "(unbound)");
        }
    }
    for (auto& h : m->hotkey_labels) h[0] = 0;
}
