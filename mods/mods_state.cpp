// "state.toml": the user's choices written and read back.
#include <unistd.h>

#include <cstdio>

#include "core/util/file_io.h"
#include "mods/mods_catalog.h"
#include "mods/mods_fs.h"
#include "mods/mods_toml.h"

// Turns the user's mod choices into the text of "state.toml", reads such text back into the
// runtime, and replaces the file on disk. The writer emits shared resources, then packages, then
// features, each feature directly followed by its values and resource paths. The reader walks the
// lines once, remembering the current section and ids, and merges what it finds into the maps of
// `rt`. Saving builds the text, from the stash when one is held, and passes it to an atomic file,
// so that a failed write does not touch the old state.
std::string mods_state_text(const ModStates& states, const std::map<std::string, std::string>& shared) {
    std::string out = "format_version = 1\n";
    for (const auto& [key, path] : shared)
        out += "\n[[shared_resource]]\nid = " + toml_quote(key) + "\npath = " + toml_quote(path) + "\n";
    for (const auto& [id, ps] : states)
        out += "\n[[package]]\nid = " + toml_quote(id) + "\nversion = " + toml_quote(ps.selected_version) + "\n";
    for (const auto& [id, ps] : states) {
        for (const auto& [fid, fst] : ps.features) {
            out += "\n[[feature]]\npackage_id = " + toml_quote(id) + "\nid = " + toml_quote(fid) +
                   "\nenabled = " + (fst.enabled ? "true" : "false") + "\n";
            if (!fst.option_values.empty()) {
                // This table carries no ids. The reader applies it to the package and feature ids
                // of the [[feature]] block above, so it has to come before any [[resource]] block,
                // which clears them.
                out += "\n[feature.values]\n";
                for (const auto& [oid, value] : fst.option_values) out += oid + " = " + toml_quote(value) + "\n";
            }
            for (const auto& [rid, path] : fst.resource_paths) {
                // The reader creates an empty path for a resource whose id it saw without a path;
                // that is no choice, so it is not written.
                if (path.empty()) continue;
                out += "\n[[resource]]\npackage_id = " + toml_quote(id) + "\nfeature_id = " + toml_quote(fid) +
                       "\nid = " + toml_quote(rid) + "\npath = " + toml_quote(path) + "\n";
            }
        }
    }
    return out;
}

namespace {

enum StateSection { SEC_NONE, SEC_PACKAGE, SEC_FEATURE, SEC_VALUES, SEC_RESOURCE, SEC_SHARED };

// The feature of the package's selected manifest that first declares a
// resource with this id; empty when none does.
std::string feature_declaring(ModRuntime& rt, const std::string& package_id, const std::string& resource_id) {
    const PackageManifest* m = mods_selected_manifest(rt, package_id);
    if (!m) return {};
    // Feature order decides, not resource order: with features A, B and resources listed as B/x,
    // A/x, looking up x gives A.
    for (const ModFeature& f : m->features)
        for (const ModResource& r : m->resources)
            if (r.feature == f.id && r.id == resource_id) return f.id;
    return {};
}

}  // namespace

// Merges into the present maps: entries are added or overwritten, none are removed. A key that is
// unknown, or whose value does not parse, is skipped without an error.
void mods_read_state_text(ModRuntime& rt, std::string_view text) {
    StateSection sec = SEC_NONE;
    std::string pid, fid, rid;
    TomlScanner sc;
    toml_scan_begin(&sc, text);
    TomlLine line;
    while (toml_scan_next(&sc, &line)) {
        const std::string_view t = line.text;
        // Each of these headers starts a new entry. Clearing the ids keeps a block without its own
        // package id from changing the package of the block before it.
        if (t == "[[package]]" || t == "[[feature]]" || t == "[[resource]]") {
            sec = t == "[[package]]" ? SEC_PACKAGE : t == "[[feature]]" ? SEC_FEATURE : SEC_RESOURCE;
            pid.clear();
            fid.clear();
            rid.clear();
            continue;
        }
        if (t == "[[shared_resource]]") {
            sec = SEC_SHARED;
            rid.clear();
            continue;
        }
        if (t == "[feature.values]") {
            sec = SEC_VALUES;
            continue;
        }
        if (t.starts_with("[") && t.ends_with("]")) {
            // A section of another kind: its keys are skipped.
            sec = SEC_NONE;
            continue;
        }
        if (line.kind != TOML_KEY_VALUE || sec == SEC_NONE) continue;
        const std::string_view key = line.key;
        std::string s;
        bool b = false;
        switch (sec) {
        case SEC_PACKAGE:
            if (key == "id" && toml_read_string(line.value, &s)) {
                pid = s;
                // The lookup is made for its side effect: a package listed without a version still
                // gets an entry.
                rt.package_states[pid];
            } else if (key == "version" && !pid.empty() && toml_read_string(line.value, &s)) {
                rt.package_states[pid].selected_version = s;
            }
            break;
        case SEC_FEATURE:
            if (key == "package_id" && toml_read_string(line.value, &s)) {
                pid = s;
                rt.package_states[pid];
            } else if (key == "id" && toml_read_string(line.value, &s)) {
                fid = s;
                if (!pid.empty()) rt.package_states[pid].features[fid];
            } else if (key == "enabled" && !pid.empty() && !fid.empty() && toml_read_bool(line.value, &b)) {
                ModFeatureState& st = rt.package_states[pid].features[fid];
                st.enabled = b ? 1 : 0;
                st.set_by_user = 1;
            }
            break;
        case SEC_VALUES:
            // Only quoted strings are taken: `speed = "2"` is stored, `speed = 2` is skipped. The
            // option id is the bare key.
            if (!pid.empty() && !fid.empty() && toml_read_string(line.value, &s))
                rt.package_states[pid].features[fid].option_values[std::string(key)] = s;
            break;
        case SEC_RESOURCE:
            if (key == "package_id" && toml_read_string(line.value, &s)) {
                pid = s;
                rt.package_states[pid];
            } else if (key == "feature_id" && toml_read_string(line.value, &s)) {
                fid = s;
                if (!pid.empty()) rt.package_states[pid].features[fid];
            } else if (key == "id" && toml_read_string(line.value, &s)) {
                rid = s;
                if (pid.empty()) break;
                // An entry may omit feature_id. The manifest then supplies the feature, and `fid`
                // keeps it for the path line that follows.
                if (fid.empty()) fid = feature_declaring(rt, pid, rid);
                // emplace leaves a path that is already known in place; only a path line
                // overwrites it.
                if (!fid.empty()) rt.package_states[pid].features[fid].resource_paths.emplace(rid, std::string());
            } else if (key == "path" && !pid.empty() && !fid.empty() && !rid.empty() &&
                       toml_read_string(line.value, &s)) {
                rt.package_states[pid].features[fid].resource_paths[rid] = s;
            }
            break;
        case SEC_SHARED:
            if (key == "id" && toml_read_string(line.value, &s)) {
                rid = s;
            } else if (key == "path" && !rid.empty() && toml_read_string(line.value, &s)) {
                rt.shared_resource_paths[rid] = s;
            }
            break;
        case SEC_NONE: break;
        }
    }
}

bool mods_write_state(ModRuntime& rt, std::string* error) {
    auto fail = [&](std::string text) {
        if (error) *error = std::move(text);
        return false;
    };
    const ModStates* states = &rt.package_states;
    ModStates merged;
    if (rt.stash_held) {
        // The stashed choices, with the resource paths chosen since.
        merged = rt.stash;
        // Flags, option values and versions stay as stashed. Each path map is replaced whole, so a
        // path dropped since the stash does not return, and a feature the stash lacks is created
        // to hold its paths.
        for (const auto& [pid, ps] : rt.package_states)
            for (const auto& [fid, fst] : ps.features) merged[pid].features[fid].resource_paths = fst.resource_paths;
        states = &merged;
    }
    const std::string text = mods_state_text(*states, rt.shared_resource_paths);
    const std::string root = rt.root.empty() ? "." : rt.root;
    mods_fs_mkdirs(root);
    const std::string target = root + "/state.toml";
    // Through the project's atomic writer, as every user file: it never
    // opens a planted "state.toml.tmp" (a hard link's target would be
    // overwritten, a symbolic link would fail every later write) and
    // follows a link at "state.toml" only when this user made it.
    AtomicFile out;
    // A nonzero mods_fs_step counts as a failure of the named step, and the real call after it is
    // then not made.
    if (mods_fs_step("state-open") || !atomic_file_open(&out, target.c_str(), nullptr, 0))
        return fail("cannot write mod state");
    bool ok = !mods_fs_step("state-write") && std::fwrite(text.data(), 1, text.size(), out.f) == text.size();
    // Synced here, so that a failure to finish the file is told apart from
    // a failure to publish it; the commit's own sync then finds nothing left.
    ok = ok && !mods_fs_step("state-sync") && std::fflush(out.f) == 0 && (out.direct || fsync(fileno(out.f)) == 0);
    if (!ok) {
        // Once the file is open, each failure before the commit has to abort it before returning.
        atomic_file_abort(&out);
        return fail("cannot finish writing mod state");
    }
    // One rename: the old file stays whole until the new one replaces it.
    if (const int err = mods_fs_step("state-rename")) {
        atomic_file_abort(&out);
        return fail("cannot publish mod state: " + mods_fs_message(err));
    }
    char why[256] = {};
    if (!atomic_file_commit(&out, true, why, sizeof why)) return fail(std::string("cannot publish mod state: ") + why);
    mods_fs_step("state-dirsync");   // the commit synced the folder: the new file is in place
    return true;
}
