// manifest.toml: what a package version is, which image it targets and
// what it offers. The reader checks everything and names the first fault.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "mods/mods.h"

// Manifests above this many bytes are refused unread.
constexpr size_t MOD_MANIFEST_MAX_BYTES = 1u << 20;
// Each list a manifest declares (targets, features, options, the choices of
// one option, plugins, resources, variants, patches) holds at most this
// many entries; a manifest with more is refused ("manifest has more than
// 4096 features"). Far above what a package needs, it keeps a hostile
// manifest from costing every start-up.
constexpr size_t MOD_MANIFEST_MAX_ENTRIES = 4096;

// Fills a freshly created manifest; on failure its content is the caller's
// to drop and `error` (may be null) receives the message. The package
// directory is left to the caller. Never touches the runtime.
bool mods_parse_manifest(const std::string& path, PackageManifest* m, std::string* error);
// The same over the file's bytes.
bool mods_parse_manifest_text(std::string_view text, PackageManifest* m, std::string* error);
