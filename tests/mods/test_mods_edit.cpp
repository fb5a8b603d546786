// Edits of the user's choices, version removal, the stash's return and the
// launch gate.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "apu/msu1.h"
#include "mods/mods_catalog.h"
#include "mods/mods_edit.h"
#include "mods/mods_feature.h"
#include "mods/mods_plugin.h"
#include "mods_fixture.h"

namespace {

// An empty body is enough, because these tests look at which feature holds the plugin id and never
// need the entry to do anything.
void rival_entry() {}

// The id is fixed and the feature name is a slot, so two features given this block claim the same
// plugin and become rivals.
const std::string PLUGIN = "[[plugin]]\nfeature = \"%F\"\nid = \"edit-shared\"\n";

// Fills the two-character slot in a copy of the template, so "fa" gives a block with feature =
// "fa". Only the first slot is replaced, and the template must contain one, since replace throws
// if find returns npos.
std::string plugin_of(const std::string& feature) {
    std::string s = PLUGIN;
    s.replace(s.find("%F"), 2, feature);
    return s;
}

// The runtime is one object shared by the whole process, so TearDown assigns a fresh one.
// Otherwise the catalog, choices and errors of one test would reach the next.
struct Edits : ::testing::Test, ModRoot {
    ModRuntime& rt = mods_runtime();
    void SetUp() override { mods_register_plugin("edit-shared", rival_entry); }
    void TearDown() override { rt = ModRuntime{}; }
    // Reads with at() rather than [], so a package or feature without a state throws instead of
    // being created by the check itself.
    uint8_t chosen(const char* pkg, const char* feature) {
        return rt.package_states.at(pkg).features.at(feature).set_by_user;
    }
};

}  // namespace

TEST_F(Edits, PluginRivals) {
    put_package(root, "a", "1", feature_text("fa") + plugin_of("fa"));
    put_package(root, "b", "1", feature_text("fb", "default_enabled = true\n") + plugin_of("fb"));
    // Both features of c claim the plugin that a and b also use, which sets up a rivalry inside
    // one package as well as between packages.
    put_package(root, "c", "1", feature_text("x") + feature_text("y") + plugin_of("x") + plugin_of("y"));
    ASSERT_TRUE(load());
    // Defaults alone clash only once two are on: b is on by default.
    EXPECT_TRUE(rt.analysis_ok);
    // Switching fa on must switch fb off, since both claim edit-shared.
    ASSERT_EQ(mods_set_feature_enabled(nullptr, "a", "fa", 1), 1);
    EXPECT_EQ(mods_feature_enabled("a", "fa"), 1);
    EXPECT_EQ(mods_feature_enabled("b", "fb"), 0);
    // The rival is marked as chosen by the user. Without that mark fb would read its manifest
    // default again, which is on, and the clash would return.
    EXPECT_EQ(chosen("b", "fb"), 1);
    ASSERT_EQ(mods_set_feature_enabled(nullptr, "a", "fa", 0), 1);
    EXPECT_EQ(mods_feature_enabled("b", "fb"), 0) << "switching a off does not bring b back";

    // A whole package whose two features share a plugin: the later wins.
    ASSERT_EQ(mods_set_package_enabled(nullptr, "c", 1), 1);
    EXPECT_EQ(mods_feature_enabled("c", "x"), 0);
    EXPECT_EQ(mods_feature_enabled("c", "y"), 1);
    EXPECT_TRUE(rt.analysis_ok);
    // One binding for three packages' claims shows that the analysis was redone after the last
    // edit and that y alone holds the plugin.
    ASSERT_EQ(rt.analysis_bindings.size(), 1u);
    EXPECT_EQ(rt.analysis_bindings[0].feature_id, "y");

    // An unknown feature, a null package and an unknown package are each refused with 0.
    EXPECT_EQ(mods_set_feature_enabled(nullptr, "c", "nope", 1), 0);
    EXPECT_EQ(mods_set_feature_enabled(nullptr, nullptr, "x", 1), 0);
    EXPECT_EQ(mods_set_package_enabled(nullptr, "nope", 1), 0);
}

TEST_F(Edits, OptionsVersionsAndResources) {
    put_package(root, "p", "1",
                feature_text("f") +
                    "[[option]]\nfeature = \"f\"\nid = \"n\"\nlabel = \"Level\"\ntype = \"integer\"\ndefault = 0\n"
                    "min = 0\nmax = 10\nstep = 2\n"
                    "[[option]]\nfeature = \"f\"\nid = \"b\"\nlabel = \"Flag\"\n"
                    "[[resource]]\nfeature = \"f\"\nid = \"own\"\nlabel = \"Own\"\n"
                    "[[resource]]\nfeature = \"f\"\nid = \"sh\"\nlabel = \"Shared\"\nshared_key = \"key\"\n");
    // Version 2 has the same feature but no options or resources, so the result of an edit depends
    // on which version is selected.
    put_package(root, "p", "2", feature_text("f"));
    ASSERT_TRUE(load());
    struct Case {
        const char* option;
        const char* value;
        int ok;
        const char* error;
        const char* stored;
    };
    // The rows share one state and run in order. After " 6 " is stored, the refused "5" (5 % 2 is
    // 1, off the step) and "0x6" must both leave "6" in place. A null in the last column skips the
    // check of the stored value.
    const Case cases[] = {
        {"n", " 6 ", 1, "", "6"},   // stored without its blanks
        {"n", "5", 0, "Level is outside its allowed range", "6"},
        {"n", "0x6", 0, "Level is outside its allowed range", "6"},
        {"b", "True", 0, "Flag must be true or false", nullptr},
        {"b", "true", 1, "", "true"},
        {"missing", "1", 0, "", nullptr},
    };
    // Version 1 has to be selected by hand, because the greatest version is taken by default and
    // version 2 declares none of these options.
    rt.package_states["p"].selected_version = "1";
    for (const Case& c : cases) {
        // A leftover text is planted before each call, so an accepted value has to clear it to
        // match the empty error expected.
        rt.last_error = "stale";
        EXPECT_EQ(mods_set_option(nullptr, "p", "f", c.option, c.value), c.ok) << c.option << c.value;
        // The "missing" row is refused with no text listed, so its error is left unchecked rather
        // than compared with an empty string.
        if (c.ok || c.error[0]) {
            EXPECT_EQ(rt.last_error, c.error) << c.value;
        }
        const auto& values = rt.package_states.at("p").features.at("f").option_values;
        if (c.stored) {
            EXPECT_EQ(values.at(c.option), c.stored) << c.value;
        }
    }

    EXPECT_EQ(mods_select_version(nullptr, "p", "3"), 0);
    EXPECT_EQ(rt.last_error, "Unknown package version.");
    EXPECT_EQ(mods_select_version(nullptr, "p", "2"), 1);
    EXPECT_EQ(rt.last_error, "");
    EXPECT_EQ(mods_selected_manifest(rt, "p")->version, "2");
    // Version 2 does not declare n, yet its value stays, so going back to version 1 finds the
    // earlier choice.
    EXPECT_EQ(rt.package_states.at("p").features.at("f").option_values.at("n"), "6") << "states stay";
    // The resources below exist in version 1 alone, so it must be selected again before their
    // paths can be set.
    ASSERT_EQ(mods_select_version(nullptr, "p", "1"), 1);

    ASSERT_EQ(mods_set_resource_path(nullptr, "p", "f", "own", "/o"), 1);
    ASSERT_EQ(mods_set_resource_path(nullptr, "p", "f", "sh", "/s"), 1);
    // A resource without a shared key keeps its path in the feature's own state, while one with a
    // key is stored in the runtime's shared map under that key.
    EXPECT_EQ(rt.package_states.at("p").features.at("f").resource_paths.at("own"), "/o");
    EXPECT_EQ(rt.shared_resource_paths.at("key"), "/s");
    EXPECT_EQ(mods_set_resource_path(nullptr, "p", "f", "none", "/x"), 0);
}

TEST_F(Edits, Removal) {
    put_package(root, "p", "1", feature_text("f"));
    put_package(root, "p", "2", feature_text("f"));
    ASSERT_TRUE(load());
    // With the feature on, version 2 is in use and must be refused below, while version 1 stays
    // removable.
    ASSERT_EQ(mods_set_feature_enabled(nullptr, "p", "f", 1), 1);   // on version 2, the greatest
    struct Case {
        const char* package;
        const char* version;
        int ok;
        const char* error;
    };
    // The refusals come first and the one real removal last, so each refusal is tried with both
    // versions still installed. "1/../2" would reach version 2's folder if it were joined to a
    // path unchecked, and ".." as a package would leave the packages folder.
    const Case cases[] = {
        {"p", "2", 0, "Disable this package's features before removing it."},
        {"p", "9", 0, "Cannot remove package version."},
        {"p", "..", 0, "Cannot remove package version."},
        {"p", "1/../2", 0, "Cannot remove package version."},
        {"..", "p", 0, "Cannot remove package version."},
        {MOD_ENGINE_PACKAGE_ID, "1.0.0", 0, "stale"},   // refused without a text
        {"p", "1", 1, ""},
    };
    for (const Case& c : cases) {
        // The planted text tells three outcomes apart: success clears it, most refusals replace
        // it, and the engine package leaves it as it was.
        rt.last_error = "stale";
        EXPECT_EQ(mods_remove_version(nullptr, c.package, c.version), c.ok) << c.package << "/" << c.version;
        EXPECT_EQ(rt.last_error, c.error) << c.package << "/" << c.version;
    }
    // The removal must show both on disk and in the catalog, with version 2 intact in each.
    EXPECT_FALSE(std::filesystem::exists(root + "/packages/p/1"));
    EXPECT_TRUE(std::filesystem::exists(root + "/packages/p/2/manifest.toml"));
    EXPECT_EQ(rt.catalog.at("p").size(), 1u);
    // Nothing of the removal is left under the root.
    for (const auto& e : std::filesystem::directory_iterator(root))
        EXPECT_TRUE(e.path().filename() == "packages") << e.path();
}

TEST_F(Edits, RestoreAndMissingResources) {
    // Alpha and beta each need a resource, while gamma's is marked as not required and so must not
    // be counted.
    put_package(root, "p", "1",
                feature_text("alpha") + feature_text("beta") + feature_text("gamma") +
                    "[[option]]\nfeature = \"alpha\"\nid = \"o\"\nlabel = \"O\"\n"
                    "[[resource]]\nfeature = \"alpha\"\nid = \"r\"\nlabel = \"R\"\n"
                    "[[resource]]\nfeature = \"beta\"\nid = \"r\"\nlabel = \"R\"\n"
                    "[[resource]]\nfeature = \"gamma\"\nid = \"r\"\nlabel = \"R\"\nrequired = false\n");
    ASSERT_TRUE(load());
    // Ten bytes hold the ten characters of "alpha,beta" but not the NUL. The list is then cut at a
    // whole name, and the returned count still says 2.
    char buf[10];
    EXPECT_EQ(mods_missing_resources("p", buf, sizeof buf), 2);
    EXPECT_STREQ(buf, "alpha");   // "alpha,beta" needs 11 bytes
    char wide[32];
    EXPECT_EQ(mods_missing_resources("p", wide, sizeof wide), 2);
    EXPECT_STREQ(wide, "alpha,beta");
    EXPECT_EQ(mods_missing_resources("nope", wide, sizeof wide), 0);

    const ModStates before = rt.package_states;
    mods_restore_state();   // nothing held: nothing changes
    EXPECT_EQ(rt.package_states.size(), before.size());

    // The edits that follow are made on top of the held state, so the restore has something to
    // undo.
    ASSERT_EQ(mods_stash_state(), 1);
    mods_set_feature_enabled(nullptr, "p", "alpha", 1);
    mods_set_option(nullptr, "p", "alpha", "o", "true");
    mods_set_resource_path(nullptr, "p", "alpha", "r", "/x");
    mods_set_cosmetic_allowlist("p@1");
    mods_restore_state();
    // The reference is taken after the restore, so it reads the state as it was put back.
    const ModFeatureState& st = rt.package_states.at("p").features.at("alpha");
    // The restore treats the edits differently: the feature switch, resource path and allowlist go
    // back, while the option value stays.
    EXPECT_EQ(mods_feature_enabled("p", "alpha"), 0);
    EXPECT_EQ(st.option_values.at("o"), "true") << "options carry over";
    EXPECT_EQ(st.resource_paths.count("r"), 0u);
    EXPECT_FALSE(rt.stash_held);
    EXPECT_EQ(rt.cosmetic_allowlist, "");
}

// The variable is cleared before and after each test, so neither the caller's shell nor an earlier
// test can decide what the launch check finds.
struct Gate : Edits {
    std::string rom_path;
    void SetUp() override {
        Edits::SetUp();
        rom_path = file("rom.sfc", fixture_rom());
        unsetenv(msu1_env_name());
    }
    void TearDown() override {
        unsetenv(msu1_env_name());
        Edits::TearDown();
    }
};

TEST_F(Gate, RomAndConflicts) {
    ASSERT_EQ(mods_check_launch("/nowhere.sfc"), 1) << "before a catalog load the gate passes";
    EXPECT_FALSE(std::filesystem::exists(root + "/state.toml"));
    put_package(root, "p", "1", feature_text("f") + plugin_of("f"));
    ASSERT_TRUE(load());
    // The same ROM behind 512 extra bytes must still match, while one extra byte at the end makes
    // it a different ROM.
    const std::string headered = file("headered.smc", std::string(512, '\x11') + fixture_rom());
    const std::string other = file("other.sfc", fixture_rom() + "x");
    struct Case {
        std::string rom;
        int ok;
        std::string error;
    };
    const Case cases[] = {
        {headered, 1, ""},
        {"", 1, ""},
        {other, 0, "The selected ROM does not match this mod catalog target."},
        {root + "/missing.sfc", 0, "cannot open " + root + "/missing.sfc"},
    };
    for (const Case& c : cases) {
        // Removing the file first ties its presence afterwards to this one call: a passed check
        // writes the state, a refused one does not.
        std::filesystem::remove(root + "/state.toml");
        EXPECT_EQ(mods_check_launch(c.rom.c_str()), c.ok) << c.rom;
        EXPECT_EQ(rt.last_error, c.error) << c.rom;
        EXPECT_EQ(std::filesystem::exists(root + "/state.toml"), c.ok == 1) << c.rom;
    }

    // A conflict: the feature's plugin is taken elsewhere, or missing.
    ASSERT_EQ(mods_launch_gate(nullptr, rom_path.c_str()), 1);
    const std::string saved = read_text(root + "/state.toml");
    mods_set_feature_enabled(nullptr, "p", "f", 1);
    // The catalog is changed in memory after the feature was switched on, leaving an enabled
    // feature whose plugin nobody registered here.
    rt.catalog.at("p").at("1").features[0].plugin_ids = {"edit-absent"};
    EXPECT_EQ(mods_launch_gate(nullptr, rom_path.c_str()), 0);
    EXPECT_EQ(rt.last_error, "Resolve the highlighted mod conflicts before Play.");
    EXPECT_EQ(rt.conflicts.size(), 1u);
    // The feature was switched on after this text was saved, so a write during the refused launch
    // could show up as a difference.
    EXPECT_EQ(read_text(root + "/state.toml"), saved) << "a refused launch writes nothing";
}

TEST_F(Gate, MsuPackSetsAndClearsTheVariable) {
    const std::string msu = "[[resource]]\nfeature = \"m\"\nid = \"pack\"\nlabel = \"Pack\"\nformat = \"folder\"\n"
                            "identity = \"snes.msu1.pack\"\n";
    put_package(root, "a", "1", feature_text("m") + msu);
    put_package(root, "b", "1", feature_text("m") + msu);
    ASSERT_TRUE(load());
    const std::string first = dir.path + "/msu-a";
    make_dirs(first);
    mods_set_resource_path(nullptr, "a", "m", "pack", first.c_str());
    mods_set_feature_enabled(nullptr, "a", "m", 1);
    mods_set_resource_path(nullptr, "b", "m", "pack", (dir.path + "/msu-b").c_str());
    mods_set_feature_enabled(nullptr, "b", "m", 1);
    // b's folder is missing: the analysis already refuses it.
    EXPECT_EQ(mods_check_launch(""), 0);
    // With the second folder in place both packs are usable, and the child can test which of them
    // wins.
    make_dirs(dir.path + "/msu-b");
    // Run in a child: the environment is the process's.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Each failed check sets its own bit, so the exit status names them: 10 would mean that
        // checks 2 and 8 failed.
        int bad = 0;
        setenv(msu1_env_name(), "/stale", 1);
        if (mods_check_launch("") != 1) bad |= 1;
        const char* v = std::getenv(msu1_env_name());
        if (!v || first != v) bad |= 2;   // the earlier package provides it
        // Both packages go off, since b also offers a pack and the next check needs none enabled.
        mods_set_feature_enabled(nullptr, "a", "m", 0);
        mods_set_feature_enabled(nullptr, "b", "m", 0);
        if (mods_check_launch("") != 1) bad |= 4;
        if (std::getenv(msu1_env_name())) bad |= 8;   // no pack: the old value goes
        // _exit ends the child without running exit handlers or flushing output buffers copied
        // from the parent, and keeps it from carrying on as a second test run.
        _exit(bad);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // The exit status has a meaning only if the child ended normally, so a crash is caught here
    // first.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(std::getenv(msu1_env_name()), nullptr);
}
