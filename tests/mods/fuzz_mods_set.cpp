// A host's netplay set text against a fixture root: the compare and the
// adopt answer with their codes and bounded messages, and a set the adopt
// saved reads back from the state file as the same set.
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_entry.h"
#include "mods/mods_catalog.h"
#include "mods/mods_edit.h"
#include "mods/mods_plugin.h"
#include "mods/mods_set.h"
#include "mods_fixture.h"
#include "mods_fuzz_root.h"

namespace {

void look_entry() {}

struct Fixture {
    FuzzScratch scratch;
    std::string root = scratch.path + "/mods";
    ModRuntime loaded;
    Fixture() {
        mods_register_presentation_plugin("fz-look", look_entry);
        const std::string sim =
            feature_text("speed") + feature_text("other", "default_enabled = true\n") +
            "[[option]]\nfeature = \"speed\"\nid = \"level\"\nlabel = \"Level\"\ntype = \"integer\"\ndefault = 5\n"
            "min = 0\nmax = 10\n"
            "[[option]]\nfeature = \"speed\"\nid = \"mode\"\nlabel = \"Mode\"\ntype = \"choice\"\n"
            "default = \"slow\"\n[[option.choice]]\nvalue = \"slow\"\nlabel = \"S\"\n"
            "[[option.choice]]\nvalue = \"a b%\"\nlabel = \"F\"\n"
            "[[option]]\nfeature = \"other\"\nid = \"on\"\nlabel = \"On\"\n";
        put_package(root, "sim", "1", sim);
        put_package(root, "sim", "2", sim);
        put_package(root, "gfx", "1",
                    feature_text("look", "presentation_only = true\n") +
                        "[[plugin]]\nfeature = \"look\"\nid = \"fz-look\"\n");
        if (mods_init(root.c_str(), "amber", fixture_sha().c_str()) != 1) std::abort();
        mods_set_cosmetic_allowlist("gfx@1");
        mods_set_feature_enabled(nullptr, "gfx", "look", 1);
        mods_set_feature_enabled(nullptr, "sim", "speed", 1);
        loaded = mods_runtime();
    }
};

std::string local_text() {
    char buf[8192];
    const int n = mods_set_text(buf, sizeof buf);
    if (n < 0 || size_t(n) >= sizeof buf || std::strlen(buf) != size_t(n)) std::abort();
    return buf;
}

}  // namespace

int zep_fuzz_one(const uint8_t* data, size_t size) {
    static Fixture fx;
    ModRuntime& rt = mods_runtime();
    rt = fx.loaded;
    const std::string host(reinterpret_cast<const char*>(data), size);
    char msg[97];
    msg[96] = 0x5A;
    const int code = mods_compare_set(host.c_str(), msg, 96);
    if (code < 0 || code > 4 || std::strlen(msg) > 95 || msg[96] != 0x5A) std::abort();
    const int adopted = mods_adopt_set(host.c_str(), msg, 96);
    if (adopted < 0 || adopted > 4 || std::strlen(msg) > 95) std::abort();
    // The adopt runs the compare first: codes other than "differs" agree.
    if (code != MOD_SET_DIFFERS && adopted != code) std::abort();
    if (code == MOD_SET_DIFFERS && adopted != MOD_SET_EQUAL && adopted != MOD_SET_DIFFERS) std::abort();
    if (code == MOD_SET_DIFFERS && adopted == MOD_SET_EQUAL) {
        // Saved: a fresh load of the root gives the same set.
        const std::string after = local_text();
        if (mods_init(fx.root.c_str(), "amber", fixture_sha().c_str()) != 1) std::abort();
        mods_runtime().cosmetic_allowlist = fx.loaded.cosmetic_allowlist;   // quietly
        if (local_text() != after) std::abort();
    }
    return 0;
}
