// The launch gate: the chosen image, the conflicts, the state file, the
// plugins to activate and the MSU-1 pack, in that order.
#include <cstdlib>
#include <string>

#include "apu/msu1.h"
#include "mods/mods_analysis.h"
#include "mods/mods_catalog.h"
#include "mods/mods_edit.h"
#include "mods/mods_feature.h"

namespace {

// What the last successful gate hands to the launched game through the
// environment, waiting for the main thread: setenv is not safe while any
// other thread reads the environment, and the table's commit runs on the
// launcher's worker. Written by the gate, read after the worker is joined.
struct {
    bool pending = false;
    std::string msu1;   // empty: the variable is removed
} s_env;

}  // namespace

bool mods_prepare_launch(const std::string& rom_path, std::string* error) {
    ModRuntime& rt = mods_runtime();
    auto fail = [&](const std::string& text) {
        rt.last_error = text;
        if (error) *error = text;
        return false;
    };
    if (!rt.initialised) return true;
    if (!rom_path.empty()) {
        std::string digest, why;
        if (!mods_rom_sha256(rom_path, &digest, &why)) return fail(why);
        if (digest != rt.target_rom_sha256) return fail("The selected ROM does not match this mod catalog target.");
    }
    mods_refresh_analysis_of(rt);
    if (!rt.analysis_ok) return fail("Resolve the highlighted mod conflicts before Play.");
    std::string why;
    if (!mods_write_state(rt, &why)) return fail(why);
    rt.launch_ok = rt.analysis_ok;
    rt.launch_conflicts = rt.conflicts;
    rt.active_bindings = rt.analysis_bindings;

    std::string pack;
    for (auto& [package_id, versions] : rt.catalog) {
        (void)versions;
        PackageManifest* m = mods_selected_manifest(rt, package_id);
        if (!m) continue;
        for (const ModFeature& f : m->features) {
            if (!mods_effective_enabled(rt, *m, f)) continue;
            for (const ModResource& r : m->resources) {
                if (r.feature != f.id || r.identity != "snes.msu1.pack") continue;
                const std::string path = mods_resolve_resource_path(rt, *m, f, r);
                std::string status;
                if (!mods_resource_status(r, path, &status)) return fail(status);
                if (pack.empty() && !path.empty()) pack = path;
            }
        }
    }
    s_env.msu1 = pack;
    s_env.pending = true;
    mods_register_variants(rt);
    rt.last_error.clear();
    return true;
}

int mods_apply_launch_environment() {
    if (!s_env.pending) return 1;
    s_env.pending = false;
    ModRuntime& rt = mods_runtime();
    if (!s_env.msu1.empty()) {
        if (setenv(msu1_env_name(), s_env.msu1.c_str(), 1) != 0) {
            rt.last_error = "cannot set MSU-1 resource environment";
            return 0;
        }
    } else if (unsetenv(msu1_env_name()) != 0) {
        rt.last_error = "cannot clear MSU-1 resource environment";
        return 0;
    }
    return 1;
}

int mods_launch_gate(void*, const char* rom_path) {
    std::string error;
    return mods_prepare_launch(rom_path ? rom_path : "", &error) ? 1 : 0;
}

int mods_check_launch(const char* rom_path) {
    // The flat entry point runs on the caller's (main) thread: the
    // environment is set at once.
    if (!mods_launch_gate(nullptr, rom_path)) return 0;
    return mods_apply_launch_environment();
}
