// What the pages ask before enabling Play, hand-over, netplay and Generate,
// the BIOS prepare texts, and the explicit commit of the media set.
#include <cstring>

#include "launcher/launcher_internal.h"
#include "launcher/launcher_media.h"

namespace {

// Answers yes or no questions about the LauncherModel and, at the end, writes the chosen media
// paths. The small helpers each test one condition and read the model without a null check, so the
// public functions test it first. A condition the descriptor doesn't ask for counts as met.
// launcher_media_commit repeats the conditions of launcher_can_hand_over_media before it writes,
// so a change to one belongs in the other too.
bool needs_bios(const LauncherModel* m) { return m->descriptor && m->descriptor->bios_required; }

// A size text of "--" counts as no usable medium, even when a path is selected.
bool media_ready(const LauncherModel* m) {
    return m->media_selected && m->media_path[0] && std::strcmp(m->size_text, "--") != 0;
}

// Verdicts 0 and 3 refuse the disc and other values pass. Consoles without discs pass whatever the
// verdict holds.
bool disc_accepted(const LauncherModel* m) {
    return !launcher_disc_console(m) || (m->disc.verdict != 0 && m->disc.verdict != 3);
}

// Each digest counts only when the descriptor asks for it, and all those asked for must match.
// With check_crc32 set and one expected SHA-1, both crc32_ok and sha1_ok are needed while
// sha256_ok is ignored.
bool identity_matched(const LauncherModel* m) {
    const LauncherDescriptor* d = m->descriptor;
    if (!d) return true;
    if (d->check_crc32 && !m->crc32_ok) return false;
    if (d->expected_sha256_count && !m->sha256_ok) return false;
    if (d->expected_sha1_count && !m->sha1_ok) return false;
    return true;
}

// A count of 0 or 1 passes without a search; a set of 3 with 2 found fails.
bool all_discs_found(const LauncherModel* m) {
    return m->disc_count <= 1 || launcher_disc_found_count(m) == m->disc_count;
}

bool setup_done(const LauncherModel* m) {
    return !m->descriptor || !m->descriptor->generate_required || m->setup_done;
}

bool netplay_on(const LauncherModel* m) { return m->descriptor && m->descriptor->netplay && m->descriptor->netplay_ops; }

bool setup_offered(const LauncherModel* m) { return m->descriptor && m->descriptor->toolchain_setup; }

// Goes through launcher_setup_group, so a prepare callback without toolchain_setup doesn't count.
bool has_disc_prepare(const LauncherModel* m) {
    const LauncherDescriptor* g = launcher_setup_group(m);
    return g && (g->disc_prepare_progress || g->disc_prepare);
}

bool bios_wants_prepare(const LauncherModel* m) {
    return setup_offered(m) && needs_bios(m) && m->settings.bios_path[0] && m->bios_needs_rebuild;
}

const char* text_or(const char* text, const char* fallback) { return text && *text ? text : fallback; }

}  // namespace

// Folds three checks into one pointer: callers that get a non-null result may read the prepare
// callbacks from it directly.
const LauncherDescriptor* launcher_setup_group(const LauncherModel* m) {
    return m && m->descriptor && m->descriptor->toolchain_setup ? m->descriptor : nullptr;
}

// Looser than the hand-over test: neither the other discs of a set nor a finished setup is asked
// for here.
bool launcher_play_ready(const LauncherModel* m) {
    if (!m || !m->media_selected || std::strcmp(m->size_text, "--") == 0) return false;
    const LauncherDescriptor* d = m->descriptor;
    if (d && d->rom_patch && m->settings.rom_patch_enabled && !m->settings.rom_patch_path[0]) return false;
    // Disc consoles are judged by the verdict alone and the others by their digests, so a digest
    // mismatch doesn't stop a disc.
    if (launcher_disc_console(m) ? !disc_accepted(m) : !identity_matched(m)) return false;
    if (needs_bios(m) && !m->bios_ok) return false;
    return !m->job_running;
}

bool launcher_can_hand_over_media(const LauncherModel* m) {
    if (!m || m->job_running || !m->media_selected || !m->media_path[0]) return false;
    if (needs_bios(m) && !m->bios_ok) return false;
    if (!all_discs_found(m) || !setup_done(m)) return false;
    if (!launcher_disc_console(m)) return true;
    if (!disc_accepted(m)) return false;
    // Track checks matter only when netplay is on; without it an accepted disc is enough.
    if (netplay_on(m)) return m->disc.tracks_ok != 0;
    return true;
}

bool launcher_netplay_allowed(const LauncherModel* m) {
    if (!m || !netplay_on(m)) return false;
    if (!launcher_disc_console(m)) return true;
    if (!m->media_selected) return false;
    // Stricter than disc_accepted: a verdict of 2 passes there but not here, and the disc must
    // also have an identity text.
    return m->disc.verdict == 1 && m->disc.tracks_ok && m->disc.identity[0];
}

bool launcher_system_panel_visible(const LauncherModel* m) { return m && needs_bios(m) && !m->bios_hide_panel; }

// A hidden panel silences this answer, yet launcher_play_ready still refuses while bios_ok is 0.
bool launcher_bios_missing(const LauncherModel* m) {
    return m && needs_bios(m) && !m->bios_hide_panel && !m->bios_ok;
}

bool launcher_play_needs_bios_prepare(const LauncherModel* m) {
    if (!m || !needs_bios(m) || m->job_running || !media_ready(m) || !disc_accepted(m)) return false;
    if (!m->settings.bios_path[0]) return false;
    // With a bios_name or a raised flag, the rebuild flag decides alone: a named BIOS with the
    // flag at 0 gives false even if bios_ok is 0. Only an unnamed BIOS falls through to bios_ok.
    if (m->descriptor->bios_name || m->bios_needs_rebuild) return m->bios_needs_rebuild != 0;
    return !m->bios_ok;
}

bool launcher_generate_available(const LauncherModel* m) {
    return m && setup_offered(m) && !m->descriptor->generate_required && has_disc_prepare(m);
}

bool launcher_setup_bios_needs_prepare(const LauncherModel* m) { return m && bios_wants_prepare(m); }

bool launcher_bios_prepare_available(const LauncherModel* m) {
    const LauncherDescriptor* g = launcher_setup_group(m);
    return g && g->bios_prepare;
}

// A null model, no descriptor and an empty title all give the built-in text. The result belongs to
// the descriptor or is a literal, so the caller must not free it.
const char* launcher_bios_prepare_title(const LauncherModel* m) {
    return text_or(m && m->descriptor ? m->descriptor->bios_prepare_title : nullptr, "Prepare this BIOS");
}

const char* launcher_bios_prepare_text(const LauncherModel* m) {
    return text_or(m && m->descriptor ? m->descriptor->bios_prepare_text : nullptr,
                   "This BIOS is not part of the build yet. Preparing it compiles a backend from your own image on "
                   "this machine, once; no disc or rebuild is needed. Or switch back to OpenBIOS to play now.");
}

const char* launcher_bios_prepare_button(const LauncherModel* m) {
    return text_or(m && m->descriptor ? m->descriptor->bios_prepare_button : nullptr, "Prepare BIOS");
}

// Null means either that nothing is in the way or that no BIOS waits for preparing, which is why
// launcher_generate_ready tests bios_wants_prepare as well. The first failing check supplies the
// text, so the order decides which message is seen.
const char* launcher_generate_blocker(const LauncherModel* m) {
    if (!m || !bios_wants_prepare(m)) return nullptr;
    if (m->job_running) return "Wait for the current job to finish";
    // A descriptor with bios_prepare needs no disc, so the disc checks below are skipped.
    if (launcher_bios_prepare_available(m)) return nullptr;
    if (!has_disc_prepare(m)) return "Generate is unavailable (project/SDK not found)";
    if (!media_ready(m)) return "Select a disc image first";
    if (m->disc_count > 1 && !all_discs_found(m)) return "Locate every disc of the set first";
    if (launcher_disc_console(m) && !disc_accepted(m)) return "Disc image not accepted";
    return nullptr;
}

bool launcher_generate_ready(const LauncherModel* m) {
    return m && bios_wants_prepare(m) && launcher_generate_blocker(m) == nullptr;
}

// Returns without a message when a condition fails, leaving the wizard and both texts as they
// were.
void launcher_media_commit(LauncherModel* m) {
    if (!m || m->job_running || !m->media_selected || !m->media_path[0]) return;
    if (needs_bios(m) && !m->bios_ok) return;
    if (!all_discs_found(m) || !setup_done(m)) return;
    if (launcher_disc_console(m) && (!disc_accepted(m) || (netplay_on(m) && !m->disc.tracks_ok))) return;
    media_paths_write(m);
    m->setup_wizard = 0;
    m->job_message[0] = 0;
    m->status_line[0] = 0;
}
