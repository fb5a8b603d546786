// Effective feature state, option values, resource paths and the option
// check, read through the runtime as the flat getters see it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "mods/mods_feature.h"

namespace {

// The label matters to the table below, because error texts begin with it. The owning feature and
// the default are left for the caller to fill in.
ModOption integer_option(int64_t min, int64_t max, int64_t step) {
    ModOption o;
    o.id = "n";
    o.label = "Count";
    o.type = MOD_OPTION_INTEGER;
    o.min = min;
    o.max = max;
    o.step = step;
    return o;
}

// Builds the manifest in memory with one feature on by default, one option whose default 4 fits 0
// to 10 in steps of 2, and one resource without a shared key. Tests that need a key add it before
// installing.
PackageManifest package(const std::string& id, const std::string& version) {
    PackageManifest m;
    m.id = id;
    m.version = version;
    ModFeature f;
    f.id = "f";
    f.name = "F";
    f.default_enabled = true;
    m.features.push_back(f);
    ModOption o = integer_option(0, 10, 2);
    o.feature = "f";
    o.default_value = "4";
    m.options.push_back(o);
    ModResource r;
    r.feature = "f";
    r.id = "rom";
    r.label = "ROM";
    m.resources.push_back(r);
    return m;
}

// No catalog is read from disk here, so SetUp raises the initialised flag by hand. Without it the
// getters would answer 0 whatever is installed.
struct Features : ::testing::Test {
    ModRuntime& rt = mods_runtime();
    void SetUp() override {
        rt = ModRuntime{};
        rt.initialised = true;
    }
    void TearDown() override { rt = ModRuntime{}; }
    // Stores a copy under id and version, so later changes to the caller's manifest have no effect
    // and tests edit rt.catalog instead.
    void install(const PackageManifest& m) { rt.catalog[m.id][m.version] = m; }
};

}  // namespace

TEST(ModsOptionCheck, Table) {
    ModOption b;
    b.label = "Flag";
    ModOption c;
    c.label = "Mode";
    c.type = MOD_OPTION_CHOICE;
    // The first part of each pair is the value and the second its label, so "slow" is valid and
    // "Slow" is not.
    c.choices = {{"fast", "Fast"}, {"slow", "Slow"}};
    const ModOption n = integer_option(0, 10, 2);
    const ModOption zero_step = integer_option(0, 10, 0);
    // The span from min to max is 2^64 - 1, which no signed 64-bit integer can hold. It divides by
    // 3, so the maximum is on the step, while one less leaves a remainder of 2 and is refused.
    const ModOption wide = integer_option(INT64_MIN, INT64_MAX, 3);
    struct Case { const ModOption* o; const char* value; const char* error; };   // null: valid
    // The numeric rows fail for different reasons under one text: 12 is on the step but above the
    // maximum, -2 is below the minimum, and "0x6" and "" are not decimal numbers.
    const Case cases[] = {
        {&b, "true", nullptr},
        {&b, "false", nullptr},
        {&b, "True", "Flag must be true or false"},
        {&b, " true", "Flag must be true or false"},   // no trimming for booleans
        {&c, "slow", nullptr},
        {&c, "Slow", "Mode has an unknown choice"},
        {&n, "4", nullptr},
        {&n, " 6 ", nullptr},
        {&n, "5", "Count is outside its allowed range"},   // off the step
        {&n, "12", "Count is outside its allowed range"},
        {&n, "-2", "Count is outside its allowed range"},
        {&n, "0x6", "Count is outside its allowed range"},
        {&n, "", "Count is outside its allowed range"},
        {&zero_step, "0", "Count is outside its allowed range"},   // a step of 0 accepts nothing
        {&wide, "9223372036854775807", nullptr},   // (max - min) % 3 == 0 without overflow
        {&wide, "9223372036854775806", "Count is outside its allowed range"},
    };
    for (const Case& k : cases) {
        // The planted text shows that a valid value leaves the message untouched.
        std::string msg = "none";
        const int ok = mods_validate_option_value(*k.o, k.value, &msg);
        EXPECT_EQ(ok, k.error ? 0 : 1) << k.value;
        EXPECT_EQ(msg, k.error ? k.error : "none") << k.value;
    }
}

TEST_F(Features, EffectiveStateFollowsDefaultUntilSet) {
    install(package("p", "1.0"));
    // This call must come before the [] access below. It creates the state and fills in the
    // version, whereas [] alone would add one with an empty version.
    EXPECT_EQ(mods_feature_enabled("p", "f"), 1) << "the manifest default";
    ModFeatureState& st = rt.package_states["p"].features["f"];
    EXPECT_EQ(rt.package_states["p"].selected_version, "1.0") << "a created state takes the version";
    EXPECT_EQ(st.enabled, 1);
    EXPECT_EQ(st.set_by_user, 0);
    // The stored state still says enabled, but without the user's mark it gives way to the changed
    // default.
    rt.catalog["p"]["1.0"].features[0].default_enabled = false;
    EXPECT_EQ(mods_feature_enabled("p", "f"), 0) << "an unset state reads the default again";
    st.enabled = 1;
    st.set_by_user = 1;
    EXPECT_EQ(mods_feature_enabled("p", "f"), 1) << "the user's choice holds";

    EXPECT_EQ(mods_feature_enabled("p", "missing"), 0);
    EXPECT_EQ(mods_feature_enabled("q", "f"), 0);
    EXPECT_EQ(mods_feature_enabled(nullptr, "f"), 0);
    rt.initialised = false;
    EXPECT_EQ(mods_feature_enabled("p", "f"), 0) << "nothing before a catalog load";
}

TEST_F(Features, OptionValues) {
    install(package("p", "1.0"));
    char buf[8] = "xxxxxxx";
    EXPECT_EQ(mods_option_value("p", "f", "n", buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "4") << "the default";
    // Written straight into the state, past the option check, so the getter is seen to return
    // stored text as it is. Eight bytes leave room for seven characters and the NUL.
    rt.package_states["p"].features["f"].option_values["n"] = "a long value";
    EXPECT_EQ(mods_option_value("p", "f", "n", buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "a long ") << "cut to size - 1";
    // An unknown option and a size of 0 must both fail without touching this text.
    std::strcpy(buf, "keep");
    EXPECT_EQ(mods_option_value("p", "f", "other", buf, sizeof buf), 0);
    EXPECT_EQ(mods_option_value("p", "f", "n", buf, 0), 0);
    EXPECT_STREQ(buf, "keep") << "a failure leaves the buffer";
}

TEST_F(Features, ResourcePathsAndSharedKeys) {
    PackageManifest a = package("a", "1.0");
    PackageManifest b = package("b", "1.0");
    a.resources[0].shared_key = "base-rom";
    b.resources[0].shared_key = "base-rom";
    install(a);
    install(b);
    char buf[32];
    // Unlike a failed option read, this failure empties the buffer, which had no set content
    // before the call.
    EXPECT_EQ(mods_resource_path("a", "f", "rom", buf, sizeof buf), 0) << "nothing chosen";
    EXPECT_STREQ(buf, "");

    // The path sits in b's own state and not yet in the shared map. Asking for a's resource finds
    // it through the common key and also copies it to the map.
    rt.package_states["b"].features["f"].resource_paths["rom"] = "/roms/base.z64";
    EXPECT_EQ(mods_resource_path("a", "f", "rom", buf, sizeof buf), 1) << "b's choice serves a's key";
    EXPECT_STREQ(buf, "/roms/base.z64");
    EXPECT_EQ(rt.shared_resource_paths["base-rom"], "/roms/base.z64") << "stored under the key";

    // The path is 14 bytes: a buffer of exactly 14 has no room for the NUL.
    char tight[14];
    std::strcpy(tight, "junk");
    EXPECT_EQ(mods_resource_path("a", "f", "rom", tight, sizeof tight), 0);
    EXPECT_STREQ(tight, "") << "emptied, not half-written";
    char fits[15];
    EXPECT_EQ(mods_resource_path("a", "f", "rom", fits, sizeof fits), 1);

    // This package keeps the empty key, so the path already shared by a and b must not be used for
    // it.
    PackageManifest c = package("c", "1.0");
    install(c);
    rt.package_states["c"].features["f"].resource_paths["rom"] = "/own";
    EXPECT_EQ(mods_resource_path("c", "f", "rom", buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "/own") << "without a key the feature's own path";
}

TEST_F(Features, SharedKeyTakesFirstPackageInIdOrder) {
    PackageManifest a = package("a", "1.0"), b = package("b", "1.0"), z = package("z", "1.0");
    for (PackageManifest* m : {&a, &b, &z}) {
        m->resources[0].shared_key = "k";
        install(*m);
    }
    // z's path is stored first and z is also the one asked, so neither order of storing nor
    // ownership can explain the result. Package a has no path and is passed over, which leaves b
    // as the first in id order.
    rt.package_states["z"].features["f"].resource_paths["rom"] = "/from-z";
    rt.package_states["b"].features["f"].resource_paths["rom"] = "/from-b";
    char buf[32];
    ASSERT_EQ(mods_resource_path("z", "f", "rom", buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "/from-b") << "the first path in package id order wins, even over z's own";
}
