// The netplay mod set between a host root and a peer root in one process:
// the text, compare and adopt, the allowlist and the host's views.
#include <gtest/gtest.h>

#include <cstring>

#include "mods/mods_catalog.h"
#include "mods/mods_edit.h"
#include "mods/mods_feature.h"
#include "mods/mods_fs.h"
#include "mods/mods_install.h"
#include "mods/mods_plugin.h"
#include "mods/mods_set.h"
#include "mods_fixture.h"

namespace {

// Plays both sides of a netplay session in one process: loading a root decides whose packages and
// choices the following calls act on, so a test takes the host's text first and then loads the
// peer. That text is the only thing passed between the two sides. Adopting it should leave the
// peer with the same text, in memory and after a reload, while a refused text should leave the
// peer as it was. The remaining tests cover cosmetic features that an allowlist takes out of the
// set, and the package records made from it.
void look_entry() {}

// The body names no version, so one text serves both sim packages. The integer option has the
// range 0 to 10, which makes 11 a refused value later. The second choice holds two blanks and a
// percent sign, so it cannot travel unencoded.
const std::string SIM_BODY =
    feature_text("speed") + feature_text("other") +
    "[[option]]\nfeature = \"speed\"\nid = \"level\"\nlabel = \"Level\"\ntype = \"integer\"\ndefault = 5\nmin = 0\n"
    "max = 10\n"
    "[[option]]\nfeature = \"speed\"\nid = \"mode\"\nlabel = \"Mode\"\ntype = \"choice\"\ndefault = \"slow\"\n"
    "[[option.choice]]\nvalue = \"slow\"\nlabel = \"Slow\"\n"
    "[[option.choice]]\nvalue = \"fast  mode%\"\nlabel = \"Fast\"\n";
// The plugin id has to be the one SetUp registers.
const std::string GFX_BODY = feature_text("look", "presentation_only = true\n") +
                             "[[plugin]]\nfeature = \"look\"\nid = \"set-look\"\n";

// Two roots with the same packages: `host` chooses, `peer` follows.
struct Set : ::testing::Test {
    // This is a reference to the process-wide runtime, not a copy, so what a test does to it
    // outlives the test until TearDown clears it.
    ModRuntime& rt = mods_runtime();
    ModRoot host, peer;
    void SetUp() override {
        mods_register_presentation_plugin("set-look", look_entry);
        // Both roots get the same packages, so the sides can differ only in what they choose. Two
        // versions of sim make the version part of that choice.
        for (ModRoot* r : {&host, &peer}) {
            put_package(r->root, "sim", "1", SIM_BODY);
            put_package(r->root, "sim", "2", SIM_BODY);
            put_package(r->root, "gfx", "1", GFX_BODY);
        }
    }
    void TearDown() override { rt = ModRuntime{}; }
    // mods_set_text returns the length of the whole text even when it had to cut it, so a result
    // equal to strlen proves that the 4096 bytes were enough.
    std::string text() {
        char buf[4096];
        const int n = mods_set_text(buf, sizeof buf);
        EXPECT_EQ(size_t(n), std::strlen(buf));
        return buf;
    }
    // Leaves the runtime on the host's root, so a caller has to load the peer afterwards. Version
    // 1 is picked because 2 would be the default, which makes a lost version choice show up in the
    // text.
    std::string host_text() {
        EXPECT_TRUE(host.load());
        mods_select_version(nullptr, "sim", "1");
        mods_set_feature_enabled(nullptr, "sim", "speed", 1);
        mods_set_option(nullptr, "sim", "speed", "level", " 7 ");
        mods_set_option(nullptr, "sim", "speed", "mode", "fast  mode%");
        return text();
    }
};

}  // namespace

TEST_F(Set, TextWithEncodedValues) {
    ModRoot empty;
    ASSERT_TRUE(empty.load());
    EXPECT_EQ(text(), "(none)\n");
    char msg[96];
    EXPECT_EQ(mods_compare_set("(none)\n", msg, sizeof msg), MOD_SET_EQUAL);
    EXPECT_STREQ(msg, "");
    // Blanks and "%" inside a value travel encoded; an integer is trimmed.
    EXPECT_EQ(host_text(), "sim@1/speed level=7 mode=fast%20%20mode%25\n");
    char small[8];
    // The whole text is 43 bytes with its line feed. The buffer of 8 takes 7 of them and the
    // terminator, and the result still reports 43.
    EXPECT_EQ(mods_set_text(small, sizeof small), 43);
    EXPECT_STREQ(small, "sim@1/s");
}

TEST_F(Set, CompareAndAdopt) {
    const std::string ht = host_text();
    ASSERT_TRUE(peer.load());
    // The peer starts with a feature on that the host has off, so adopting must also switch things
    // off and not only on.
    mods_set_feature_enabled(nullptr, "sim", "other", 1);
    const std::string long_id(90, 'q');
    struct Case {
        const char* why;
        std::string host;
        int code;
        std::string message;
    };
    // The peer has version 2 selected, yet the sim@1 rows get as far as the option checks: an
    // installed version is enough to pass. "fast%20mode" decodes to one blank where the declared
    // choice has two, and the message shows the decoded value. Lines that do not read get the
    // general message.
    const Case cases[] = {
        {"missing mod", "ghost@1/f\n", MOD_SET_MISSING_MOD, "missing mod: ghost"},
        {"message cut by the caller's buffer", long_id + "@1/f\n", MOD_SET_MISSING_MOD,
         ("missing mod: " + long_id).substr(0, 95)},
        {"wrong version", "sim@9/speed\n", MOD_SET_MISSING_VERSION, "sim needs version 9"},
        {"no feature", "sim@2/nope\n", MOD_SET_DIFFERS, "sim has no feature nope"},
        {"no option", "sim@1/speed bogus=1\n", MOD_SET_DIFFERS, "sim has no option bogus"},
        {"refused value", "sim@1/speed level=11\n", MOD_SET_DIFFERS, "level=11 not available here"},
        {"refused encoded value", "sim@1/speed mode=fast%20mode\n", MOD_SET_DIFFERS,
         "mode=fast mode not available here"},
        {"lines that do not read", "(none)\nno-at-sign\nsim@1 no slash\n", MOD_SET_DIFFERS,
         "your selection differs; match the host's"},
    };
    for (const Case& c : cases) {
        char msg[96];
        EXPECT_EQ(mods_compare_set(c.host.c_str(), msg, sizeof msg), c.code) << c.why;
        EXPECT_EQ(msg, c.message) << c.why;
    }
    // This buffer is larger than the one in the loop, yet the message from the refused adoption
    // below still ends at 95 bytes: 13 of "missing mod: " and 82 of the id. That cut does not
    // depend on the caller's size.
    char msg[200];
    EXPECT_EQ(mods_compare_set(nullptr, msg, sizeof msg), MOD_SET_DIFFERS);
    EXPECT_STREQ(msg, "no set supplied");

    // Adopting a refused set changes nothing.
    const std::string before = text();
    EXPECT_EQ(mods_adopt_set((long_id + "@1/f\n").c_str(), msg, sizeof msg), MOD_SET_MISSING_MOD);
    EXPECT_EQ(std::string(msg), ("missing mod: " + long_id).substr(0, 95));
    EXPECT_EQ(text(), before);
    // No state file yet: neither the refused adoption nor the peer's earlier switch of "other" has
    // saved anything.
    EXPECT_FALSE(std::filesystem::exists(peer.root + "/state.toml"));

    // The host's text without its last newline is another text, but every
    // line passes: the sets differ only in what the peer has on.
    EXPECT_EQ(mods_compare_set(ht.substr(0, ht.size() - 1).c_str(), msg, sizeof msg), MOD_SET_DIFFERS);
    ASSERT_EQ(mods_adopt_set(ht.c_str(), msg, sizeof msg), MOD_SET_EQUAL) << msg;
    EXPECT_STREQ(msg, "");
    EXPECT_EQ(text(), ht);
    // The host's text does not mention "other", and adopting turned it off.
    EXPECT_EQ(mods_feature_enabled("sim", "other"), 0);
    EXPECT_EQ(mods_compare_set(ht.c_str(), msg, sizeof msg), MOD_SET_EQUAL);
    // Adopting the set already in place succeeds too.
    EXPECT_EQ(mods_adopt_set(ht.c_str(), msg, sizeof msg), MOD_SET_EQUAL);
    // Saved: a fresh load of the peer gives the same set.
    ASSERT_TRUE(peer.load());
    EXPECT_EQ(text(), ht);

    // "(none)" switches everything counted off and saves.
    ASSERT_EQ(mods_adopt_set("(none)\n", msg, sizeof msg), MOD_SET_EQUAL);
    EXPECT_EQ(text(), "(none)\n");
    ASSERT_TRUE(peer.load());
    EXPECT_EQ(text(), "(none)\n");
}

TEST_F(Set, AdoptThatCannotSave) {
    const std::string ht = host_text();
    ASSERT_TRUE(peer.load());
    struct Fail {
        // The seam is asked by step name and answers with an errno value to make that step fail,
        // or 0 to let it go on. Only opening the state file fails here.
        static int hit(void*, const char* s) { return std::strcmp(s, "state-open") == 0 ? EACCES : 0; }
    };
    const ModsFsSeam seam{Fail::hit, nullptr};
    mods_fs_set_seam(&seam);
    char msg[96];
    EXPECT_EQ(mods_adopt_set(ht.c_str(), msg, sizeof msg), MOD_SET_DIFFERS);
    // Removed before the checks, so that later file work runs normally and no pointer to the local
    // seam stays behind.
    mods_fs_set_seam(nullptr);
    EXPECT_STREQ(msg, "cannot write mod state");
    // The choices are applied before the save, so the result says MOD_SET_DIFFERS although the
    // peer's text now equals the host's. A reload would lose them.
    EXPECT_EQ(text(), ht) << "the adopted choices stay in memory";
    EXPECT_FALSE(std::filesystem::exists(peer.root + "/state.toml"));
}

TEST_F(Set, CosmeticFeaturesAndTheAllowlist) {
    ASSERT_TRUE(peer.load());
    mods_set_feature_enabled(nullptr, "gfx", "look", 1);
    char buf[512];
    // Not allowlisted: it counts, and the host is told so.
    EXPECT_EQ(text(), "gfx@1/look\n");
    mods_unlisted_cosmetic_features(buf, sizeof buf);
    EXPECT_STREQ(buf, "gfx@1/look\n");
    mods_cosmetic_packages_text(buf, sizeof buf);
    EXPECT_STREQ(buf, "");

    char digest[65];
    ASSERT_EQ(mods_package_digest("gfx", "1", digest, sizeof digest), 1);
    // It has the full 64 digits, so its rows test the comparison and not the length. The row with
    // the first digit removed tests the length.
    const std::string wrong(64, '0');
    struct Case {
        std::string list;
        bool allowed;
    };
    std::string upper = digest;
    for (char& ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    // Items are split at semicolons and trimmed, also around the "#". One matching item is enough,
    // an item without a digest accepts the version as it is, and the digest's letter case does not
    // matter. "gfx@10" begins with "gfx@1" but must not match version 1.
    const Case cases[] = {
        {"gfx@1", true},
        {" ; gfx@2 ;gfx@1 ", true},
        {"gfx@1#" + wrong, false},
        {"gfx@1#" + wrong + "; gfx@1 # " + upper, true},   // the second item's digest matches
        {"gfx@1#" + std::string(digest).substr(1), false},
        {"gfx@10", false},
        {"", false},
    };
    for (const Case& c : cases) {
        // Each call replaces the list before it, or the refused rows would still pass on the first
        // one.
        mods_set_cosmetic_allowlist(c.list.c_str());
        EXPECT_EQ(mods_cosmetic_allowed(rt, *mods_selected_manifest(rt, "gfx")), c.allowed) << c.list;
        // An allowed feature leaves the set text, so the two sides no longer have to agree on it.
        EXPECT_EQ(text(), c.allowed ? "(none)\n" : "gfx@1/look\n") << c.list;
    }
    mods_set_cosmetic_allowlist("gfx@1");
    mods_cosmetic_packages_text(buf, sizeof buf);
    // The list gave no digest, but the text carries the installed package's own, in the form of an
    // allowlist item.
    EXPECT_EQ(std::string(buf), "gfx@1#" + std::string(digest) + "\n");
    mods_unlisted_cosmetic_features(buf, sizeof buf);
    EXPECT_STREQ(buf, "");
    // An exempt feature keeps its state through an adoption.
    char msg[96];
    mods_set_feature_enabled(nullptr, "sim", "speed", 1);
    ASSERT_EQ(mods_adopt_set("(none)\n", msg, sizeof msg), MOD_SET_EQUAL) << msg;
    EXPECT_EQ(mods_feature_enabled("gfx", "look"), 1);
    EXPECT_EQ(mods_feature_enabled("sim", "speed"), 0);
}

TEST_F(Set, PackageRecords) {
    // This is the longest id the id rule allows. Its feature is on by default, so it counts
    // without being switched on here.
    const std::string long_id(96, 'z');
    put_package(peer.root, long_id, "1", feature_text("f", "default_enabled = true\n"));
    ASSERT_TRUE(peer.load());
    mods_set_feature_enabled(nullptr, "sim", "speed", 1);
    mods_set_feature_enabled(nullptr, "sim", "other", 1);
    mods_set_feature_enabled(nullptr, "gfx", "look", 1);
    ModSetPackage recs[4];
    // The fill pattern makes sure that the zero found at the end of features was written by the
    // call and was not there before.
    std::memset(recs, 0x55, sizeof recs);
    ASSERT_EQ(mods_set_packages(recs, 4), 2) << "the 96-byte id gets no record";
    EXPECT_STREQ(recs[0].package_id, "gfx");
    EXPECT_STREQ(recs[1].package_id, "sim");
    EXPECT_STREQ(recs[1].version, "2");
    EXPECT_STREQ(recs[1].name, "Name sim");
    // Two features of one package share a record, joined by a comma.
    EXPECT_STREQ(recs[1].features, "speed,other");
    EXPECT_EQ(recs[1].features[191], 0);
    // The result is the number of records written and stops at the capacity, unlike mods_set_text,
    // which reports the full length.
    EXPECT_EQ(mods_set_packages(recs, 1), 1);
    EXPECT_EQ(mods_set_packages(recs, 0), 0);
    EXPECT_NE(text().find(long_id + "@1/f\n"), std::string::npos) << "it still counts in the text";
}
