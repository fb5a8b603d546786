// Archives of any shape installed into a fixture root: a refusal leaves
// the whole scratch folder as it was, and a success adds nothing but the
// installed version (removing it gives the folder back).
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz/fuzz_entry.h"
#include "mods/mods_catalog.h"
#include "mods/mods_install.h"
#include "mods_fixture.h"
#include "mods_fuzz_root.h"

namespace {

struct Fixture {
    FuzzScratch scratch, input;
    std::string root = scratch.path + "/mods";
    std::string archive = input.path + "/in.snesmod";
    std::string baseline;
    Fixture() {
        put_package(root, "keep", "1", feature_text("f"));
        if (mods_init(root.c_str(), "amber", fixture_sha().c_str()) != 1) std::abort();
        baseline = tree_listing(scratch.path);
    }
};

}  // namespace

int zep_fuzz_one(const uint8_t* data, size_t size) {
    static Fixture fx;
    write_file(fx.archive, std::string(reinterpret_cast<const char*>(data), size));
    std::string id, version, error;
    const bool replace = size % 2 == 1;
    const bool ok = mods_install_archive(mods_runtime(), fx.archive, &id, &version, &error, replace);
    if (!ok) {
        if (error.empty() || tree_listing(fx.scratch.path) != fx.baseline) std::abort();
        return 0;
    }
    if (!mods_valid_id(id) || version.empty() || version.find('/') != std::string::npos) std::abort();
    const std::string dest = fx.root + "/packages/" + id + "/" + version;
    if (!std::filesystem::is_regular_file(dest + "/manifest.toml")) std::abort();
    std::filesystem::remove_all(dest);
    if (id == "keep" && version == "1") {
        put_package(fx.root, "keep", "1", feature_text("f"));
    } else {
        std::error_code ec;
        std::filesystem::remove(fx.root + "/packages/" + id, ec);   // only when empty
    }
    if (tree_listing(fx.scratch.path) != fx.baseline) std::abort();
    return 0;
}
