// The operations table: its slots, and the records it fills from a
// fixture catalog.
#include <gtest/gtest.h>

#include <cstring>

#include "cpu/coverage.h"
#include "mods/mod_ops.h"
#include "mods/mods_catalog.h"
#include "mods/mods_plugin.h"
#include "mods_fixture.h"

namespace {

// The tests share one runtime object and one set of capture switches, so both are put back before
// and after each test. The base ModRoot supplies the package root and load().
struct Ops : ::testing::Test, ModRoot {
    ModRuntime& rt = mods_runtime();
    // Null until open() has run; a test that wants the table earlier asks mods_ops_table().
    const ModOps* ops = nullptr;
    void SetUp() override {
        // rt is a reference, so this assigns a blank value into the shared runtime itself and
        // drops what an earlier test loaded.
        rt = ModRuntime{};
        // As the tests below use them, the second argument speaks for the configuration and the
        // third for the launch; -1 means that source has no opinion.
        coverage_set_cli(0, -1, -1);
    }
    void TearDown() override {
        // The capture keeps its own copy of the feature choice outside ModRuntime, so blanking rt
        // alone would leave it running for the next test.
        coverage_set_feature_enabled(0);
        coverage_set_cli(0, -1, -1);
        rt = ModRuntime{};
    }
    // Packages must be on disk before this call, since load() scans them, and mods_get_ops() gives
    // null until a load has succeeded.
    void open() {
        ASSERT_TRUE(load());
        ops = mods_get_ops();
        ASSERT_NE(ops, nullptr);
    }
};

}  // namespace

TEST_F(Ops, TableBeforeAndAfterInit) {
    // The runtime is blank here: this getter withholds the table, while mods_ops_table() hands it
    // out regardless.
    EXPECT_EQ(mods_get_ops(), nullptr);
    const ModOps* t = mods_ops_table();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->user, nullptr);
    EXPECT_STREQ(t->package_extension, ".snesmod");
    EXPECT_STREQ(t->package_filter_label, "Orvik mod package (.snesmod)");
    EXPECT_EQ(t->clear_for_match, nullptr);
    // The packages the catalog scan passed over are reported.
    EXPECT_NE(t->failed_package_count, nullptr);
    EXPECT_NE(t->get_failed_package, nullptr);
    EXPECT_EQ(t->hide_dev_features, 0);
    EXPECT_EQ(t->mods_enabled, 0);
    EXPECT_EQ(t->prepare, nullptr);
    EXPECT_EQ(t->plan_token, nullptr);
    // Every one of the first 28 words but 0 and 24 is filled.
    const void* const* words = reinterpret_cast<const void* const*>(t);
    // Reads the table by word position, so a slot that moved is noticed even if its name still
    // resolves. For i = 24 the right side is false and the word must be null; for i = 5 it is true
    // and the word must be set.
    for (int i = 1; i < 28; ++i) EXPECT_EQ(words[i] != nullptr, i != 24) << "word " << i;
    open();
    // Loading does not swap the table, so a pointer taken before the load stays good.
    EXPECT_EQ(ops, t);
}

TEST_F(Ops, EngineFeatureOnlyCatalog) {
    open();
    // The engine's package is in the catalog but stays out of the package count while idle,
    // although its feature is already listed.
    EXPECT_EQ(ops->package_count(nullptr), 0);
    ASSERT_EQ(ops->feature_count(nullptr), 1);
    VarnLauncherCModFeature f;
    ASSERT_EQ(ops->get_feature(nullptr, 0, &f), 1);
    EXPECT_STREQ(f.package_id, MOD_ENGINE_PACKAGE_ID);
    EXPECT_STREQ(f.feature_id, "capture");
    EXPECT_STREQ(f.group, "Developer");
    EXPECT_STREQ(f.status, "Disabled (default)");
    EXPECT_EQ(f.work_in_progress, 1);
    ASSERT_EQ(ops->set_feature_enabled(nullptr, MOD_ENGINE_PACKAGE_ID, "capture", 1), 1);
    EXPECT_EQ(ops->package_count(nullptr), 1) << "listed while capturing";
    VarnLauncherCModPackage p;
    ASSERT_EQ(ops->get_package(nullptr, 0, &p), 1);
    EXPECT_EQ(p.user_package, 0u);
    ASSERT_EQ(ops->get_feature(nullptr, 0, &f), 1);
    EXPECT_STREQ(f.status, "Capturing (mod)");
    // The id and version both match an entry, yet the engine's own package cannot be removed.
    EXPECT_EQ(ops->remove_package(nullptr, MOD_ENGINE_PACKAGE_ID, "1.0.0"), 0);

    // The feature goes off first, so that the package can be listed below for one reason alone:
    // the exposure switch.
    ops->set_feature_enabled(nullptr, MOD_ENGINE_PACKAGE_ID, "capture", 0);
    coverage_set_cli(1, -1, -1);
    EXPECT_EQ(ops->package_count(nullptr), 1) << "listed while exposed";
    ASSERT_EQ(ops->get_feature(nullptr, 0, &f), 1);
    EXPECT_EQ(f.work_in_progress, 0);
}

// The capture's own switches outrank the stored choice, and the status
// names the switch that decided.
TEST_F(Ops, EngineFeatureFollowsTheCaptureSwitches) {
    open();
    VarnLauncherCModFeature f;
    coverage_set_cli(0, -1, 0);  // the launch says off
    // Storing the choice succeeds even though the launch overrules it. The choice is kept and
    // takes effect below once the launch switch is withdrawn, without being set again.
    ASSERT_EQ(ops->set_feature_enabled(nullptr, MOD_ENGINE_PACKAGE_ID, "capture", 1), 1);
    ASSERT_EQ(ops->get_feature(nullptr, 0, &f), 1);
    EXPECT_EQ(f.enabled, 0);
    EXPECT_STREQ(f.status, "Disabled (launch)");
    // Asked of the capture directly, to show that the record and the real state agree.
    EXPECT_EQ(coverage_enabled(), 0);

    coverage_set_cli(0, -1, -1);
    ASSERT_EQ(ops->get_feature(nullptr, 0, &f), 1);
    EXPECT_EQ(f.enabled, 1);
    EXPECT_STREQ(f.status, "Capturing (mod)");
    EXPECT_NE(coverage_enabled(), 0) << "the switch reached the capture";

    ASSERT_EQ(ops->set_feature_enabled(nullptr, MOD_ENGINE_PACKAGE_ID, "capture", 0), 1);
    EXPECT_EQ(coverage_enabled(), 0) << "switching off reaches it at once";
    // The stored choice is now off, so the enabled state that follows can come from the
    // configuration alone.
    coverage_set_cli(0, 1, -1);  // the configuration says on
    ASSERT_EQ(ops->get_feature(nullptr, 0, &f), 1);
    EXPECT_EQ(f.enabled, 1);
    EXPECT_STREQ(f.status, "Capturing (config)");
}

TEST_F(Ops, RecordsFromAFixtureCatalog) {
    const std::string long_text(600, 'd');
    put_package(root, "pkg", "1.9", feature_text("f"));
    // Package "pkg" 1.10 carries features "f" and "g". Both options and the resource belong to
    // "f"; "g" has none. The last argument adds package-level keys.
    put_package(root, "pkg", "1.10",
                feature_text("f", "description = \"" + long_text + "\"\ngroup = \"Looks\"\n") + feature_text("g") +
                    "[[option]]\nfeature = \"f\"\nid = \"mode\"\nlabel = \"Mode\"\ntype = \"choice\"\n"
                    "default = \"b\"\n[[option.choice]]\nvalue = \"a\"\nlabel = \"A\"\n"
                    "[[option.choice]]\nvalue = \"b\"\nlabel = \"B\"\n"
                    "[[option]]\nfeature = \"f\"\nid = \"n\"\nlabel = \"N\"\ntype = \"integer\"\ndefault = 2\n"
                    "min = -4\nmax = 10\nstep = 2\n"
                    "[[resource]]\nfeature = \"f\"\nid = \"rom\"\nlabel = \"ROM\"\nformat = \"folder\"\n"
                    "file_patterns = \"*.x\"\n",
                "author = \"Me\"\nlicense = \"MIT\"\ndescription = \"" + long_text + "\"\n");
    open();
    // "1.9" is the greatest version text.
    ASSERT_EQ(ops->select_package_version(nullptr, "pkg", "1.10"), 1);
    // Two versions of one id make one package, and the idle engine package is not counted.
    ASSERT_EQ(ops->package_count(nullptr), 1);
    VarnLauncherCModPackage p;
    // Filled with a non-zero pattern, so that a field the call fails to write cannot pass as zero.
    std::memset(&p, 0x55, sizeof p);
    ASSERT_EQ(ops->get_package(nullptr, 0, &p), 1);
    EXPECT_STREQ(p.id, "pkg");
    EXPECT_STREQ(p.version, "1.10");
    EXPECT_STREQ(p.author, "Me");
    EXPECT_STREQ(p.license, "MIT");
    EXPECT_EQ(std::strlen(p.description), 511u) << "cut to the field";
    EXPECT_STREQ(p.status, "Installed");
    EXPECT_EQ(p.option_count, 2);
    EXPECT_EQ(p.user_package, 1u);
    // The OR is zero when the first byte of one reserved area and the last byte of the other are
    // both cleared.
    EXPECT_EQ(p.reserved_a[0] | p.reserved_b[383], 0);
    EXPECT_EQ(ops->get_package(nullptr, 1, &p), 0);

    ASSERT_EQ(ops->package_version_count(nullptr, "pkg"), 2);
    VarnLauncherCModVersion v;
    ASSERT_EQ(ops->get_package_version(nullptr, "pkg", 0, &v), 1);
    // After the common "1." the byte '1' sorts before '9', so 1.10 has index 0. Being selected
    // plays no part in the order.
    EXPECT_STREQ(v.version, "1.10") << "byte order, not numeric";
    EXPECT_EQ(v.selected, 1u);
    EXPECT_EQ(v.removable, 1u);
    // Enabling a feature is what pins the selected version: it was removable a moment ago and is
    // refused now, while 1.9 stays removable.
    ASSERT_EQ(ops->set_feature_enabled(nullptr, "pkg", "f", 1), 1);
    ASSERT_EQ(ops->get_package_version(nullptr, "pkg", 0, &v), 1);
    EXPECT_EQ(v.removable, 0u);
    ASSERT_EQ(ops->get_package_version(nullptr, "pkg", 1, &v), 1);
    EXPECT_EQ(v.selected, 0u);
    EXPECT_EQ(v.removable, 1u);

    // The folder resource is missing: the feature needs attention.
    ASSERT_EQ(ops->get_package(nullptr, 0, &p), 1);
    EXPECT_STREQ(p.status, "Needs attention");
    EXPECT_EQ(p.needs_attention, 1);
    EXPECT_EQ(p.enabled, 1);
    // The engine's capture feature is counted as well and takes index 0, which puts "f" at 1 and
    // "g" at 2.
    ASSERT_EQ(ops->feature_count(nullptr), 3);
    VarnLauncherCModFeature f;
    ASSERT_EQ(ops->get_feature(nullptr, 1, &f), 1);
    EXPECT_STREQ(f.feature_id, "f");
    EXPECT_STREQ(f.package_version, "1.10");
    EXPECT_STREQ(f.group, "Looks");
    EXPECT_STREQ(f.status, "Needs attention");
    EXPECT_EQ(std::strlen(f.description), 511u);
    EXPECT_EQ(f.option_count, 2);
    EXPECT_EQ(f.work_in_progress, 0);
    ASSERT_EQ(ops->get_feature(nullptr, 2, &f), 1);
    EXPECT_STREQ(f.status, "Disabled");

    ASSERT_EQ(ops->conflict_count(nullptr, "pkg", "f"), 1);
    VarnLauncherCModConflict c;
    ASSERT_EQ(ops->get_conflict(nullptr, "pkg", "f", 0, &c), 1);
    EXPECT_EQ(c.kind, 2);
    EXPECT_STREQ(c.subject, "resource:rom");
    EXPECT_STREQ(c.message, "Required: select a folder");
    EXPECT_EQ(ops->get_conflict(nullptr, "pkg", "f", 1, &c), 0);

    VarnLauncherCModOption o;
    std::memset(&o, 0x55, sizeof o);
    EXPECT_EQ(ops->get_option(nullptr, "pkg", "f", 2, &o), 0);
    // Four bytes of 0x55 read as this integer, so the refused call wrote nothing here.
    EXPECT_EQ(o.type, 0x55555555) << "an index past the end leaves the record";
    ASSERT_EQ(ops->get_option(nullptr, "pkg", "f", 1, &o), 1);
    EXPECT_STREQ(o.option_id, "n");
    EXPECT_EQ(o.type, 2);
    EXPECT_EQ(o.min, -4);
    EXPECT_EQ(o.step, 2);
    // Allowed values run from -4 to 10 in steps of 2: 6 is -4 plus five steps. Only the current
    // value changes; the default stays "2".
    ASSERT_EQ(ops->set_option_text(nullptr, "pkg", "f", "n", "6"), 1);
    ASSERT_EQ(ops->get_option(nullptr, "pkg", "f", 1, &o), 1);
    EXPECT_STREQ(o.current_value, "6");
    EXPECT_STREQ(o.default_value, "2");
    // 5 lies between the limits but is 9 above the minimum, which is no multiple of 2, so it is
    // refused with the range message.
    EXPECT_EQ(ops->set_option_text(nullptr, "pkg", "f", "n", "5"), 0);
    EXPECT_STREQ(ops->last_error(nullptr), "N is outside its allowed range");
    VarnLauncherCModChoice ch;
    ASSERT_EQ(ops->get_choice(nullptr, "pkg", "f", "mode", 1, &ch), 1);
    EXPECT_STREQ(ch.value, "b");
    EXPECT_EQ(ops->get_choice(nullptr, "pkg", "f", "mode", 2, &ch), 0);
    EXPECT_EQ(ops->get_choice(nullptr, "pkg", "f", "none", 0, &ch), 0);

    ASSERT_EQ(ops->resource_count(nullptr, "pkg", "f"), 1);
    const std::string folder = dir.path + "/pack";
    // The folder has to exist before it is picked for the resource to count as selected.
    make_dirs(folder);
    ASSERT_EQ(ops->pick_resource(nullptr, "pkg", "f", "rom", folder.c_str()), 1);
    VarnLauncherCModResource r;
    ASSERT_EQ(ops->get_resource(nullptr, "pkg", "f", 0, &r), 1);
    EXPECT_EQ(std::string(r.path), folder);
    EXPECT_STREQ(r.status, "Selected");
    EXPECT_EQ(r.ok, 1u);
    EXPECT_EQ(r.required, 1u);
    EXPECT_STREQ(r.format, "folder");
    EXPECT_STREQ(r.file_patterns, "*.x");
    // Read again, because a record is a snapshot: with the folder chosen the package moves from
    // "Needs attention" to "Enabled".
    ASSERT_EQ(ops->get_package(nullptr, 0, &p), 1);
    EXPECT_STREQ(p.status, "Enabled");

    // The refusals.
    EXPECT_EQ(ops->get_package_option(nullptr, "pkg", 0, &o), 0);
    EXPECT_EQ(ops->get_package_option_choice(nullptr, "pkg", "n", 0, &ch), 0);
    EXPECT_EQ(ops->set_package_option(nullptr, "pkg", "n", "1"), 0);
    EXPECT_STREQ(ops->last_error(nullptr), "Package-level options are not used; edit the feature.");
    EXPECT_EQ(ops->get_feature(nullptr, -1, &f), 0);
    // Null and unknown ids are answered with 0, like an index out of range.
    EXPECT_EQ(ops->get_option(nullptr, nullptr, "f", 0, &o), 0);
    EXPECT_EQ(ops->resource_count(nullptr, "pkg", "nope"), 0);
    EXPECT_EQ(ops->conflict_count(nullptr, nullptr, "f"), 0);
    EXPECT_EQ(ops->package_version_count(nullptr, "nope"), 0);
    EXPECT_EQ(ops->commit(nullptr, ""), 1) << "the launch gate passes with nothing wrong";
}
