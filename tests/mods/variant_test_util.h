// A mod package with variants set straight into the mod runtime, and a
// program module registered under the digest of a given image.
#pragma once

#include <cstring>
#include <string>

#include "core/util/checksum.h"
#include "core/run/runtime.h"
#include "mods/mods.h"
#include "mods/variant.h"

// Package "pkg" version "1.0.0" in `dir` with the feature "f" enabled by the
// user; variants, patches and resources are added by the caller.
inline PackageManifest& variant_test_package(const std::string& dir, bool enabled = true) {
    ModRuntime& rt = mods_runtime();
    rt.initialised = true;
    PackageManifest& m = rt.catalog["pkg"]["1.0.0"];
    m = PackageManifest{};
    m.id = "pkg";
    m.version = "1.0.0";
    m.package_dir = dir;
    ModFeature f;
    f.id = "f";
    m.features.push_back(f);
    ModFeatureState& st = rt.package_states["pkg"].features["f"];
    st.enabled = enabled ? 1 : 0;
    st.set_by_user = 1;
    return m;
}

inline ModVariant variant_test_record(const std::string& id, const std::string& module = "main") {
    ModVariant v;
    v.feature = "f";
    v.id = id;
    v.module = module;
    return v;
}

// A module that accepts exactly `image` (kept alive for the process, since
// the registry holds the pointer).
inline const ProgramModule* variant_test_module(const char* id, const std::string& image) {
    if (const ProgramModule* m = find_program_module(id)) return m;
    auto* m = new ProgramModule{};
    m->id = id;
    m->display_name = id;
    m->image_size = uint32_t(image.size());
    sha256(image.data(), image.size(), m->image_sha256);
    return register_program_module(m) ? m : nullptr;
}

inline std::string variant_test_hex(const std::string& bytes) {
    uint8_t d[32];
    sha256(bytes.data(), bytes.size(), d);
    char h[65];
    digest_hex(d, 32, h);
    return h;
}
