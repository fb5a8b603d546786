// The picker requests every page uses for a game file and a BIOS image:
// titles, patterns and the default path, with completions that hand the
// chosen file to rom_select or bios_select.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/launcher_diag.h"
#include "core/util/file_io.h"
#include "launcher/launcher_entry.h"
#include "launcher/launcher_media.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_picker.h"
#include "launcher/ui/dash_settings.h"
#include "launcher/ui/launcher_ui.h"
#include "launcher/ui/page_shared.h"

namespace {

// Builds the picker requests for game files and BIOS images and sends them off.
// make_game_file_request fills in the shared part of a game request; request_rom_picker adds the
// completion and dispatches it, and request_media_picker sits on top, choosing the title and
// patterns from the model. request_bios_picker follows the same steps with its own defaults.
const char* T(const char* s) { return launcher_text(s); }

// A regular file that opens without blocking: a folder, a FIFO or a
// missing path is no default.
bool regular_file(const char* path) {
    if (!path || !*path) return false;
    // Only the success of the open matters, so the descriptor is closed again at once.
    const int fd = file_open_regular(path, UINT64_MAX, nullptr, nullptr, 0);
    if (fd < 0) return false;
    close(fd);
    return true;
}

const char* noun(const LauncherModel* m) { return m->media_noun && *m->media_noun ? m->media_noun : "ROM"; }

}  // namespace

bool builtin_picker_forced() {
    // Read as the picker dispatch reads it, so both always agree.
    const char* v = launcher_env_builtin_file_picker();
    // Unset, empty, "0", "false" and "FALSE" mean off. Any other text turns it on, even "False" or
    // "no", since the comparison is exact.
    return v && *v && std::strcmp(v, "0") != 0 && std::strcmp(v, "false") != 0 && std::strcmp(v, "FALSE") != 0;
}

// Overwrites the whole request, so a caller must set completion afterwards, never before. Empty
// titles and null pattern entries are tolerated.
void make_game_file_request(PickerRequest* out, LauncherModel* m, const char* title, const char* const* patterns,
                            int count, const char* filter_label, int value) {
    if (!out) return;
    *out = PickerRequest{};
    out->kind = PICKER_OPEN;
    out->title = title && *title ? title : T("Select game file");
    if (patterns && count > 0)
        for (int i = 0; i < count; ++i)
            if (patterns[i]) out->patterns.emplace_back(patterns[i]);
    out->label = filter_label ? filter_label : "";
    // Any nonzero value becomes 1; a bare cast would turn 256 into 0.
    out->embedded = uint8_t(value != 0);
    // The picker starts at the current game file if it still opens, else at the hint from the
    // environment, else with no initial path.
    if (m && regular_file(m->media_path)) {
        out->initial_path = m->media_path;
    } else {
        const char* hint = launcher_env_disc_hint();
        if (regular_file(hint)) out->initial_path = hint;
    }
}

void request_rom_picker(LauncherModel* m, const char* title, const char* const* patterns, int count,
                        const char* filter_label, int value) {
    if (!m) return;
    PickerRequest r;
    make_game_file_request(&r, m, title, patterns, count, filter_label, value);
    r.completion = picked_path_completion(m, PICKED_ROM);
    picker_dispatch(m, r);
}

void request_media_picker(LauncherModel* m) {
    if (!m) return;
    char title[64];
    std::snprintf(title, sizeof title, "%s %s", T("Select"), noun(m));
    // The model's own patterns win over the console's, in the same order as the game panel's
    // button. With neither, the request carries no patterns and an empty label.
    if (m->media_pattern_count > 0 && m->media_patterns) {
        request_rom_picker(m, title, m->media_patterns, m->media_pattern_count, m->media_filter_label, 0);
    } else if (m->console && m->console->patterns && m->console->pattern_count > 0) {
        request_rom_picker(m, title, m->console->patterns, m->console->pattern_count, m->console->filter_label, 0);
    } else {
        request_rom_picker(m, title, nullptr, 0, nullptr, 0);
    }
}

void request_bios_picker(LauncherModel* m, const char* title, int flag) {
    if (!m) return;
    PickerRequest r;
    r.kind = PICKER_OPEN;
    r.title = title && *title ? title : T("Select BIOS file");
    if (m->bios_patterns && m->bios_pattern_count > 0) {
        for (int i = 0; i < m->bios_pattern_count; ++i)
            if (m->bios_patterns[i]) r.patterns.emplace_back(m->bios_patterns[i]);
        // The label is replaced only when missing; the model's patterns stay in use with the
        // general wording.
        r.label = m->bios_filter_label && *m->bios_filter_label ? m->bios_filter_label : T("BIOS image");
    } else {
        // Patterns and label are set as a pair here, because the label names the two extensions.
        r.patterns = {"*.bin", "*.rom"};
        r.label = T("BIOS image (.bin .rom)");
    }
    // With no BIOS chosen yet, initial_path keeps its default.
    if (m->settings.bios_path[0]) r.initial_path = m->settings.bios_path;
    r.embedded = uint8_t(flag != 0);
    r.completion = picked_path_completion(m, PICKED_BIOS);
    picker_dispatch(m, r);
}
