// The state file's reader on any text: it must not crash, and what it
// accepts must survive a round trip. The text the writer makes of what was
// read, read again, gives the same text, so that a launch that saves the
// choices it loaded never drifts. Over a catalog with one package, so that
// a [[resource]] item without feature_id is resolved through the manifest.
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_entry.h"
#include "mods/mods.h"
#include "mods/mods_catalog.h"

namespace {

ModRuntime fresh_runtime() {
    ModRuntime rt;
    PackageManifest m;
    m.id = "pkg";
    m.version = "1";
    for (const char* id : {"a", "b"}) {
        ModFeature f;
        f.id = id;
        m.features.push_back(f);
    }
    // Declared by the second feature first: the first feature (manifest
    // order) that declares an id wins.
    for (const auto& [feature, id] : {std::pair{"b", "rom"}, std::pair{"a", "rom"}, std::pair{"a", "pal"}}) {
        ModResource r;
        r.feature = feature;
        r.id = id;
        m.resources.push_back(r);
    }
    rt.catalog["pkg"]["1"] = m;
    return rt;
}

}  // namespace

int zep_fuzz_one(const uint8_t* data, size_t size) {
    static const ModRuntime base = fresh_runtime();
    ModRuntime first = base;
    mods_read_state_text(first, std::string_view(reinterpret_cast<const char*>(data), size));
    const std::string text = mods_state_text(first.package_states, first.shared_resource_paths);

    ModRuntime second = base;
    mods_read_state_text(second, text);
    if (mods_state_text(second.package_states, second.shared_resource_paths) != text) std::abort();
    // Every written feature comes back as the user's choice, with its byte.
    for (const auto& [pid, ps] : second.package_states) {
        const auto was = first.package_states.find(pid);
        if (was == first.package_states.end()) std::abort();
        if (ps.selected_version != was->second.selected_version) std::abort();
        for (const auto& [fid, fs] : ps.features) {
            const auto f = was->second.features.find(fid);
            if (f == was->second.features.end()) std::abort();
            if (fs.option_values != f->second.option_values) std::abort();
            if (!fid.empty() && (fs.set_by_user != 1 || fs.enabled != f->second.enabled)) std::abort();
        }
    }
    if (second.shared_resource_paths != first.shared_resource_paths) std::abort();
    return 0;
}
