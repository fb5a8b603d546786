// Mod roots for the catalog, install, pack and set tests: packages written
// into root/packages/<id>/<version>, archives built from them, and a
// listing of a whole tree with file digests to prove nothing changed.
#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/util/checksum.h"
#include "mods/mods.h"
#include "mods/mods_catalog.h"
#include "mods_test_util.h"
#include "zip_builder.h"

// The image every fixture targets: 32 KiB of a counting pattern.
inline std::string fixture_rom() {
    std::string rom(32768, '\0');
    for (size_t i = 0; i < rom.size(); ++i) rom[i] = char(i * 7 + (i >> 8));
    return rom;
}

inline std::string sha_hex(const std::string& bytes) {
    uint8_t d[32];
    sha256(bytes.data(), bytes.size(), d);
    return mods_hex_lower(d);
}

inline const std::string& fixture_sha() {
    static const std::string sha = sha_hex(fixture_rom());
    return sha;
}

// A manifest targeting the fixture image; `body` adds feature and other
// sections after the target.
inline std::string manifest_text(const std::string& id, const std::string& version, const std::string& body,
                                 const std::string& package_extra = "") {
    return "format_version = 1\nid = \"" + id + "\"\nversion = \"" + version + "\"\nname = \"Name " + id + "\"\n" +
           package_extra + "[[target]]\ngame_id = \"amber\"\nrom_sha256 = \"" + fixture_sha() + "\"\n" + body;
}

// "[[feature]]" with an id and optional extra lines.
inline std::string feature_text(const std::string& id, const std::string& extra = "") {
    return "[[feature]]\nid = \"" + id + "\"\nname = \"Feature " + id + "\"\n" + extra;
}

inline void make_dirs(const std::string& path) { std::filesystem::create_directories(path); }

// Writes root/packages/<id>/<version>/manifest.toml and returns the folder.
inline std::string put_package(const std::string& root, const std::string& id, const std::string& version,
                               const std::string& body, const std::string& package_extra = "") {
    const std::string dir = root + "/packages/" + id + "/" + version;
    make_dirs(dir);
    write_file(dir + "/manifest.toml", manifest_text(id, version, body, package_extra));
    return dir;
}

inline std::string read_text(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Every entry below `root` with its kind and, for files, a digest of the
// bytes: equal listings mean an equal tree.
inline std::string tree_listing(const std::string& root) {
    std::vector<std::string> rows;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        const std::string rel = std::filesystem::relative(it->path(), root).generic_string();
        if (it->is_symlink()) rows.push_back("L " + rel);
        else if (it->is_directory()) rows.push_back("D " + rel);
        else rows.push_back("F " + rel + " " + sha_hex(read_text(it->path().string())));
    }
    std::sort(rows.begin(), rows.end());
    std::string out;
    for (const std::string& r : rows) out += r + "\n";
    return out;
}

// An archive of (name, bytes) entries, stored.
inline std::string archive_of(const std::vector<std::pair<std::string, std::string>>& entries) {
    ZipBuilder z;
    for (const auto& [name, bytes] : entries) z.add(name, bytes);
    return z.build();
}

// A fixture runtime: a fresh root loaded for the fixture image.
struct ModRoot {
    TempDir dir;
    std::string root = dir.path + "/mods";
    bool load() { return mods_init(root.c_str(), "amber", fixture_sha().c_str()) == 1; }
    std::string file(const std::string& name, const std::string& bytes) {
        const std::string p = dir.path + "/" + name;
        make_dirs(std::filesystem::path(p).parent_path().string());
        write_file(p, bytes);
        return p;
    }
};
