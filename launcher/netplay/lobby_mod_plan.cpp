// Files needed by the lobby's mod plan, and the netplay launch gate.
#include "launcher/netplay/lobby_mod_plan.h"

#include <cstdio>
#include <cstring>

#include "launcher/launcher_media.h"
#include "launcher/launcher_model.h"

namespace {

// A record's text as far as its field goes, whatever the port left in it.
template <size_t N>
std::string field(const char (&f)[N]) {
    // strnlen stops at N, so a field filled to its last byte without a terminator is not read past
    // its end.
    return std::string(f, strnlen(f, N));
}

// The most mods, and resources per feature, asked for in one call: the
// counts come from the port, and the list is rebuilt every frame.
constexpr int MAX_ASKED = 1024;

// A negative count becomes 0, so the loop over it does not run; 5000 becomes 1024.
int bounded(int n) { return n < 0 ? 0 : n > MAX_ASKED ? MAX_ASKED : n; }

}  // namespace

std::vector<FilesNeededEntry> lobby_mod_files_needed(const LauncherModel* m) {
    std::vector<FilesNeededEntry> out;
    if (!m) return out;
    const LauncherModProvider* p = m->mod_provider;
    const LauncherNetplayOps* ops = m->netplay_ops;
    // The loops below call these four operations without testing them again, so a further call
    // added there needs its own test.
    if (!p || !p->resource_count || !p->get_resource || !ops || !ops->lobby_mod_count || !ops->get_lobby_mod)
        return out;
    const int mods = bounded(ops->lobby_mod_count(ops->user));
    for (int i = 0; i < mods; ++i) {
        LobbyModInfo info;
        // Zeroed for each mod, so a field the port leaves unwritten reads as 0 or as empty text,
        // not as the previous mod's.
        std::memset(&info, 0, sizeof info);
        if (!ops->get_lobby_mod(ops->user, i, &info) || !info.installed) continue;
        const std::string package = field(info.package_id);
        const std::string features = field(info.features);
        size_t at = 0;
        // Splits the comma-separated list. "a,b" gives "a" with at = 2, then "b" with at = 4,
        // which is past size 3 and ends the loop. An empty list still makes one pass, whose empty
        // piece is skipped, as are the pieces between doubled commas.
        while (at <= features.size()) {
            size_t comma = features.find(',', at);
            if (comma == std::string::npos) comma = features.size();
            const std::string feature = features.substr(at, comma - at);
            at = comma + 1;
            if (feature.empty()) continue;
            const int count = bounded(p->resource_count(p->user, package.c_str(), feature.c_str()));
            for (int r = 0; r < count; ++r) {
                FilesNeededEntry e;
                std::memset(&e.resource, 0, sizeof e.resource);
                if (!p->get_resource(p->user, package.c_str(), feature.c_str(), r, &e.resource)) continue;
                if (!e.resource.required || e.resource.ok) continue;
                // strcmp below needs a terminated label. The other text fields are not terminated
                // here, so they have to be read through field().
                e.resource.label[sizeof e.resource.label - 1] = 0;
                bool seen = false;
                // The search covers the whole list, not just this mod: when two mods ask for the
                // same label, the first one in lobby order keeps the entry and gives it its
                // package and feature.
                for (const FilesNeededEntry& old : out)
                    seen = seen || std::strcmp(old.resource.label, e.resource.label) == 0;
                if (seen) continue;
                e.package_id = package;
                e.feature_id = feature;
                e.package_name = field(info.name);
                out.push_back(e);
            }
        }
    }
    return out;
}

FilesNeededState* files_needed_state() {
    // Starting with an empty signature makes the first list that needs a file count as growth,
    // which opens the modal.
    static FilesNeededState s_state{std::string(), false};
    return &s_state;
}

std::string files_needed_signature(const std::vector<FilesNeededEntry>& list) {
    // Two resources give "pkg/feat/r1;pkg/feat/r2;". The order of the list is part of the text, so
    // the same entries in another order give a different signature.
    std::string sig;
    for (const FilesNeededEntry& e : list)
        sig += e.package_id + "/" + e.feature_id + "/" + field(e.resource.resource_id) + ";";
    return sig;
}

void files_needed_update(FilesNeededState* s, const std::vector<FilesNeededEntry>& list) {
    const std::string sig = files_needed_signature(list);
    if (sig != s->signature) {
        // The lengths are compared before the stored signature is replaced. Choosing one of two
        // files shortens the text, so it is stored and the open flag stays as it was.
        if (sig.size() > s->signature.size()) s->open = true;
        s->signature = sig;
    }
    if (list.empty()) s->open = false;
}

void netplay_launch_gate(LauncherModel* m) {
    if (!m || !m->netplay_available || !m->netplay_ops || !m->netplay_ops->session_info) return;
    const LauncherNetplayOps* ops = m->netplay_ops;
    NetplayMatchInfo session;
    std::memset(&session, 0, sizeof session);
    // An inactive session ends the gate here, before any status text or setting is touched.
    if (!ops->session_info(ops->user, &session) || session.active == 0) return;
    const char* noun = m->media_noun && *m->media_noun ? m->media_noun : "ROM";
    if (!launcher_play_ready(m)) {
        std::fprintf(stderr, "netplay: launch refused: no verified %s selected\n", noun);
        std::snprintf(m->netplay_status, sizeof m->netplay_status, "Cannot start: select your %s first.", noun);
        if (ops->launch_committed) ops->launch_committed(ops->user);
        return;
    }
    const LauncherModProvider* p = m->mod_provider;
    // This runs after the media check because it is handed the media path. A provider without this
    // operation skips the step, and the launch goes on.
    if (p && p->clear_for_match && !p->clear_for_match(p->user, launcher_media_path(m))) {
        const char* err = p->last_error ? p->last_error(p->user) : nullptr;
        std::snprintf(m->mod_status, sizeof m->mod_status, "%s", err && *err ? err : "The mod operation failed.");
        // The status line is shorter than the mod status: the text is cut to fit.
        std::snprintf(m->netplay_status, sizeof m->netplay_status, "Cannot start: %.145s", m->mod_status);
        return;
    }
    // Reached only when both checks have passed, so a refusal above leaves the settings and
    // launch_state unchanged.
    m->settings.netplay_match = session;
    if (ops->launch_committed) ops->launch_committed(ops->user);
    m->launch_state = 1;
}
