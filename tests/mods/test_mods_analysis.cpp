// Conflict analysis, resource status texts with the digest cache, the ROM
// digest and the whole-file reader, on generated files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "core/util/checksum.h"
#include "mods/mods_analysis.h"
#include "mods/mods_plugin.h"
#include "mods_test_util.h"

namespace {

// Has the length of a real digest, and serves both as the manifests' target and as the runtime's,
// so that targets match unless a test changes one.
const std::string ROM_SHA(64, 'c');

// Two separate functions, so that a binding's entry pointer tells which plugin it came from; what
// they do does not matter.
void entry_one() {}
void entry_two() {}

// Builds a manifest that matches the fixture's target and has no features yet. The version is
// fixed, so install() files it under "1.0".
PackageManifest package(const std::string& id) {
    PackageManifest m;
    m.id = id;
    m.version = "1.0";
    m.targets.push_back({"amber", ROM_SHA});
    return m;
}

// Returns a reference into the manifest's vector. The next call may move the vector's contents, so
// callers use the reference within the same statement.
ModFeature& feature(PackageManifest& m, const std::string& id, bool enabled = true) {
    ModFeature f;
    f.id = id;
    f.name = id;
    f.default_enabled = enabled;
    m.features.push_back(f);
    return m.features.back();
}

// Builds the runtime by hand instead of loading it from disk: the target is set, two plugins are
// registered, and install() puts manifests straight into the catalog.
struct Analysis : ::testing::Test {
    ModRuntime& rt = mods_runtime();
    TempDir dir;
    void SetUp() override {
        rt = ModRuntime{};
        rt.initialised = true;
        rt.target_game_id = "amber";
        rt.target_rom_sha256 = ROM_SHA;
        // "an-missing", used by the tests below, is left unregistered on purpose.
        mods_register_plugin("an-one", entry_one);
        mods_register_plugin("an-two", entry_two);
    }
    void TearDown() override { rt = ModRuntime{}; }
    // Stores a copy. Changing the local manifest afterwards has no effect; a test that needs that
    // edits rt.catalog.
    void install(const PackageManifest& m) { rt.catalog[m.id][m.version] = m; }
    std::string file(const std::string& name, const std::string& bytes) {
        const std::string p = dir.path + "/" + name;
        write_file(p, bytes);
        return p;
    }
};

// Computes the expected digest from bytes in memory, so that it does not depend on the file
// reading under test.
std::string hex_of(const std::string& bytes) {
    uint8_t d[32];
    sha256(bytes.data(), bytes.size(), d);
    return mods_hex_lower(d);
}

// Sets the access and modification times to a whole second, which puts the time part of the digest
// cache's key in the test's hands.
void set_mtime(const std::string& path, time_t sec) {
    const struct timespec t[2] = {{sec, 0}, {sec, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), t, 0), 0);
}

}  // namespace

TEST_F(Analysis, TargetsResourcesAndPlugins) {
    PackageManifest a = package("a");
    feature(a, "wide").plugin_ids = {"an-one"};
    feature(a, "off", false).plugin_ids = {"an-missing"};   // disabled: never examined
    feature(a, "twice").plugin_ids = {"an-two", "an-two"};  // one feature, listed twice
    // One resource object is pushed twice with changes in between; each push stores a copy. It
    // starts out as required, so "pack" without a path is a conflict.
    ModResource r;
    r.feature = "wide";
    r.id = "pack";
    r.label = "Pack";
    a.resources.push_back(r);
    r.id = "extra";
    r.required = false;   // optional and unchosen: no entry
    a.resources.push_back(r);
    PackageManifest b = package("b");
    feature(b, "rival").plugin_ids = {"an-one", "an-missing"};
    PackageManifest c = package("c");
    c.targets.clear();   // a manifest the reader would refuse; built here to show the rule
    feature(c, "c1").plugin_ids = {"an-missing"};
    // Installed out of order: the results still come out as a, b, c, because the order follows the
    // package id.
    install(b);
    install(a);
    install(c);

    const ModAnalysis an = mods_analyse_conflicts(rt);
    EXPECT_FALSE(an.ok);
    struct Want { const char* pkg; const char* feat; const char* opkg; const char* ofeat; const char* subject; const char* msg; };
    // Compared position by position. A clash over a plugin gives two entries, the later claimant's
    // first and then the holder's. "c1" gets its target entry alone: its missing plugin goes
    // unmentioned because a mismatched feature's plugins are not examined.
    const Want want[] = {
        {"a", "wide", "", "", "resource:pack", "Required: select a file"},
        {"b", "rival", "a", "wide", "plugin:an-one", "Two enabled features claim the same trusted plugin."},
        {"a", "wide", "b", "rival", "plugin:an-one", "Two enabled features claim the same trusted plugin."},
        {"b", "rival", "", "", "plugin:an-missing", "The executable does not provide this trusted plugin."},
        {"c", "c1", "", "", "target:amber", "This feature does not support the selected stock ROM."},
    };
    // Stops the test on a wrong count, since the loop below indexes both lists.
    ASSERT_EQ(an.conflicts.size(), std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
        const ModConflict& got = an.conflicts[i];
        EXPECT_EQ(got.package_id, want[i].pkg) << i;
        EXPECT_EQ(got.feature_id, want[i].feat) << i;
        EXPECT_EQ(got.other_package_id, want[i].opkg) << i;
        EXPECT_EQ(got.other_feature_id, want[i].ofeat) << i;
        EXPECT_EQ(got.subject, want[i].subject) << i;
        EXPECT_EQ(got.message, want[i].msg) << i;
    }
    // "an-missing" gets no binding, and "an-two", listed twice by one feature, gets a single one
    // without clashing with itself.
    ASSERT_EQ(an.bindings.size(), 2u) << "one binding per plugin, ascending plugin id";
    EXPECT_EQ(an.bindings[0].plugin_id, "an-one");
    EXPECT_EQ(an.bindings[0].package_id, "a") << "the claim stays with the first in package id order";
    EXPECT_EQ(an.bindings[0].feature_id, "wide");
    EXPECT_EQ(an.bindings[0].entry, &entry_one);
    EXPECT_EQ(an.bindings[1].plugin_id, "an-two");
    EXPECT_EQ(an.bindings[1].feature_id, "twice");
}

// Resources are found per feature through an index: each feature still
// reports its own, in manifest order, whatever order the manifest lists
// the features and resources in, and a feature id that is the start of
// another's takes none of the other's.
TEST_F(Analysis, ResourcesFollowTheirFeatureInManifestOrder) {
    PackageManifest a = package("a");
    feature(a, "wide");
    feature(a, "w");
    feature(a, "none");
    // "w" is the start of "wide", and "ghost" names no feature, so r3 must turn up nowhere.
    const char* rows[][2] = {
        {"wide", "r1"}, {"w", "r2"}, {"ghost", "r3"}, {"wide", "r4"}, {"w", "r5"}, {"wide", "r0"},
    };
    for (const auto& row : rows) {
        ModResource r;
        r.feature = row[0];
        r.id = row[1];
        // Required by default and without a path, so each resource shows itself as one conflict.
        a.resources.push_back(r);
    }
    install(a);
    const ModAnalysis an = mods_analyse_conflicts(rt);
    std::vector<std::string> got;
    for (const ModConflict& c : an.conflicts) got.push_back(c.feature_id + "/" + c.subject);
    // Grouped by feature, and within a feature in the order of the rows: r0 comes last for "wide"
    // because it is listed last, not first by name.
    const std::vector<std::string> want = {"wide/resource:r1", "wide/resource:r4", "wide/resource:r0",
                                           "w/resource:r2", "w/resource:r5"};
    EXPECT_EQ(got, want);
}

TEST_F(Analysis, CleanSetPassesAndTargetMustMatchBothFields) {
    PackageManifest a = package("a");
    feature(a, "f").plugin_ids = {"an-one"};
    install(a);
    ModAnalysis an = mods_analyse_conflicts(rt);
    EXPECT_TRUE(an.ok);
    EXPECT_TRUE(an.conflicts.empty());
    ASSERT_EQ(an.bindings.size(), 1u);

    // Edits the installed copy. The digest still matches, so the game id is the one difference.
    rt.catalog["a"]["1.0"].targets[0].game_id = "other";
    an = mods_analyse_conflicts(rt);
    ASSERT_EQ(an.conflicts.size(), 1u) << "the game id alone differing is a target conflict";
    EXPECT_TRUE(an.bindings.empty()) << "plugins of a mismatched feature are not claimed";
}

TEST_F(Analysis, ResourceStatusTexts) {
    // A default resource is a required file with no size or digest to meet; the variants below
    // each change one thing.
    ModResource file_r;
    ModResource folder_r;
    folder_r.format = "directory";
    ModResource optional_r;
    optional_r.required = false;
    ModResource sized = file_r;
    sized.size = 4;
    ModResource sha1 = file_r;
    // A SHA-1 alone is not checked at this point: the status passes and its text defers the check
    // to launch.
    sha1.normalized_sha1 = std::string(40, 'a');
    const std::string five = file("five.bin", "12345");
    const std::string four = file("four.bin", "1234");
    struct Case { const ModResource* r; std::string path; bool ok; const char* text; };
    // The rows follow the checks: no path chosen, then existence and kind, then size, then
    // identity. With a wanted size of 4, "12345" fails and "1234" passes.
    const Case cases[] = {
        {&file_r, "", false, "Required: select a file"},
        {&folder_r, "", false, "Required: select a folder"},
        {&optional_r, "", true, "Not selected"},
        {&file_r, dir.path + "/nope", false, "File not found"},
        {&file_r, dir.path, false, "File not found"},   // a folder where a file belongs
        {&folder_r, five, false, "Folder not found"},
        {&folder_r, dir.path, true, "Selected"},
        {&sized, five, false, "File size does not match"},
        {&sized, four, true, "Selected"},
        {&sha1, four, true, "Selected; identity verified at launch"},
        {&optional_r, five, true, "Selected"},
    };
    for (const Case& c : cases) {
        std::string text;
        EXPECT_EQ(mods_resource_status(*c.r, c.path, &text), c.ok) << c.text;
        EXPECT_EQ(text, c.text);
    }
}

TEST_F(Analysis, RomDigestSkipsCopierHeaderAndCaches) {
    std::string rom(3u << 20, '\0');
    // The added block number makes neighbouring 4096-byte blocks differ, so a read that starts or
    // resumes at the wrong place changes the digest.
    for (size_t i = 0; i < rom.size(); ++i) rom[i] = char(i * 7 + (i >> 12));
    const std::string plain = file("plain.sfc", rom);
    // 512 bytes of filler stand in front of the same ROM bytes.
    const std::string headed = file("headed.smc", std::string(512, '\xEE') + rom);
    std::string d1, d2, error;
    ASSERT_TRUE(mods_rom_sha256(plain, &d1, &error)) << error;
    ASSERT_TRUE(mods_rom_sha256(headed, &d2, &error)) << error;
    EXPECT_EQ(d1, hex_of(rom));
    EXPECT_EQ(d2, d1) << "3 MiB + 512 hashes as the 3 MiB without the header";
    const std::string odd = file("odd.bin", std::string(511, 'x'));
    ASSERT_TRUE(mods_rom_sha256(odd, &d2, &error));
    EXPECT_EQ(d2, hex_of(std::string(511, 'x'))) << "below 512 bytes nothing is skipped";
    const std::string exact = file("exact.bin", std::string(512, 'y'));
    ASSERT_TRUE(mods_rom_sha256(exact, &d2, &error));
    EXPECT_EQ(d2, hex_of("")) << "exactly 512 bytes is a header alone";

    ModResource r;
    // The wanted digest is that of the bare ROM, and the headed file must meet it.
    r.normalized_sha256 = d1;
    set_mtime(headed, 1000000);
    std::string text;
    EXPECT_TRUE(mods_resource_status(r, headed, &text));
    EXPECT_EQ(text, "ROM verified");

    // Same size and time with other bytes: the cache answers, unread.
    std::string changed = std::string(512, '\xEE') + rom;
    // Offset 600 is byte 88 of the ROM once the 512-byte header is skipped, so this flip would
    // change the digest. The size stays the same.
    changed[600] ^= 1;
    write_file(headed, changed);
    // The write moved the modification time, so it is put back to restore the old cache key.
    set_mtime(headed, 1000000);
    EXPECT_TRUE(mods_resource_status(r, headed, &text)) << "unchanged key: no rehash";
    // A new time rehashes, and the new bytes no longer match.
    set_mtime(headed, 1000001);
    EXPECT_FALSE(mods_resource_status(r, headed, &text));
    EXPECT_EQ(text, "Wrong ROM: select the original supported version");
    // Touched back to the original bytes: rehashed and verified again.
    write_file(headed, std::string(512, '\xEE') + rom);
    // A time not used before, so that the answer comes from a new hash rather than an earlier
    // result.
    set_mtime(headed, 1000002);
    EXPECT_TRUE(mods_resource_status(r, headed, &text));
    EXPECT_EQ(text, "ROM verified");

    const std::string big = dir.path + "/big.sfc";
    { std::ofstream f(big); }
    // Extends the empty file to one byte above the limit without writing the contents.
    ASSERT_EQ(truncate(big.c_str(), off_t(MOD_ROM_MAX_BYTES) + 1), 0);
    EXPECT_FALSE(mods_resource_status(r, big, &text));
    EXPECT_EQ(text, "ROM size is invalid");
    const std::string unreadable = file("locked.sfc", "x");
    chmod(unreadable.c_str(), 0);
    // Asks whether the mode really keeps this process out, because the expectation holds only
    // then.
    if (access(unreadable.c_str(), R_OK) != 0) {   // root reads anything
        EXPECT_FALSE(mods_resource_status(r, unreadable, &text));
        EXPECT_EQ(text, "Cannot read ROM");
    }
}

TEST_F(Analysis, WholeFileReader) {
    ModBytes b;
    std::string error;
    const std::string empty = file("empty", "");
    ASSERT_TRUE(mods_read_file(empty, &b, &error));
    // An empty file is a success with no bytes, not an error.
    EXPECT_EQ(b.size, 0u);
    const std::string some = file("some", "abc");
    // The same buffer is used again, and holds the new file's bytes alone.
    ASSERT_TRUE(mods_read_file(some, &b, &error));
    EXPECT_EQ(b.view(), "abc");
    EXPECT_FALSE(mods_read_file(dir.path + "/none", &b, &error));
    EXPECT_EQ(error, "cannot open " + dir.path + "/none");
    const std::string fifo = dir.path + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A plain blocking open of a FIFO would wait for a writer and hang the test here.
    EXPECT_FALSE(mods_read_file(fifo, &b, &error)) << "returns at once, no writer needed";
    EXPECT_EQ(error, "cannot read " + fifo);
    EXPECT_FALSE(mods_read_file(dir.path, &b, &error));
    // Linux lets a folder be opened for reading, so the refusal is about reading, unlike the
    // missing file above, which cannot be opened.
    EXPECT_EQ(error, "cannot read " + dir.path);
    const std::string huge = dir.path + "/huge";
    { std::ofstream f(huge); }
    ASSERT_EQ(truncate(huge.c_str(), off_t(MOD_READ_MAX_BYTES) + 1), 0);
    EXPECT_FALSE(mods_read_file(huge, &b, &error));
    EXPECT_EQ(error, "archive is too large");
}
