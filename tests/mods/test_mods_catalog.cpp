// The catalog load and scan, the state file's text and its read-back, the
// flat catalog queries, the stash and the presentation-only claim.
#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "mods/mod_ops.h"
#include "mods/mods_catalog.h"
#include "mods/mods_edit.h"
#include "mods/mods_feature.h"
#include "mods/mods_fs.h"
#include "mods/mods_plugin.h"
#include "mods_fixture.h"

namespace {

// Loading is left to each test, as many prepare packages or a state file first. The teardown
// blanks the shared runtime, so no catalog reaches the next test.
struct Catalog : ::testing::Test, ModRoot {
    ModRuntime& rt = mods_runtime();
    void TearDown() override { rt = ModRuntime{}; }
};

void presentation_entry() {}

// Takes root's permission bypass out of this process's effective set, so
// that mode 000 keeps it out of a folder like anybody else. True when the
// modes now bind (always for another user).
bool bound_by_modes() {
    // The change below lasts for the rest of the calling process, so this is called in forked
    // children, never in the test process itself.
    if (geteuid() != 0) return true;
    __user_cap_header_struct head{_LINUX_CAPABILITY_VERSION_3, 0};
    // Version 3 of the interface splits the capability sets into two 32-bit words, hence an array.
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    if (syscall(SYS_capget, &head, data) != 0) return false;
    // cap / 32 picks the word and cap % 32 the bit: CAP_DAC_OVERRIDE is 1, so bit 1 of data[0] is
    // cleared. The other capabilities stay as capget returned them.
    for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) data[cap / 32].effective &= ~(1u << (cap % 32));
    return syscall(SYS_capset, &head, data) == 0;
}

// Whether a child can be bound by the mode bits, asked of a child.
bool modes_can_bind() {
    // The trial runs in a child because dropping the capabilities cannot be confined to a single
    // call; the parent keeps its own and can still clean up the folders.
    const pid_t child = fork();
    if (child == 0) _exit(bound_by_modes() ? 0 : 1);
    int status = 0;
    // A failed fork or wait and an abnormal exit all count as no, which makes the caller skip the
    // rows that need the mode bits.
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Splits at line feeds. "a\nb" and "a\nb\n" both give two lines, because a final line feed adds no
// empty line; empty text gives none.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    for (size_t at = 0; at < text.size();) {
        size_t lf = text.find('\n', at);
        if (lf == std::string::npos) lf = text.size();
        out.push_back(text.substr(at, lf - at));
        at = lf + 1;
    }
    return out;
}

}  // namespace

TEST_F(Catalog, EmptyRootHoldsOnlyTheEnginePackage) {
    ASSERT_TRUE(load());
    // The load itself creates the packages folder below the root.
    EXPECT_TRUE(std::filesystem::is_directory(root + "/packages"));
    ASSERT_EQ(rt.catalog.size(), 1u);
    const PackageManifest& m = rt.catalog.at(MOD_ENGINE_PACKAGE_ID).at("1.0.0");
    EXPECT_TRUE(m.engine_owned);
    EXPECT_EQ(m.name, "Developer diagnostics");
    ASSERT_EQ(m.features.size(), 1u);
    EXPECT_EQ(m.features[0].id, "capture");
    EXPECT_EQ(m.features[0].group, "Developer");
    EXPECT_FALSE(m.features[0].default_enabled);
    ASSERT_EQ(m.targets.size(), 1u);
    // The engine's package takes the digest the catalog was loaded for as its target, so it fits
    // whatever ROM is in use.
    EXPECT_EQ(m.targets[0].rom_sha256, fixture_sha());
    EXPECT_TRUE(rt.analysis_ok);
    EXPECT_TRUE(rt.initialised);
    EXPECT_STREQ(mods_last_error_text(), "");
    // Nothing exists yet to be written: the load does not write the state.
    EXPECT_FALSE(std::filesystem::exists(root + "/state.toml"));
}

TEST_F(Catalog, LoadFailures) {
    struct Case {
        const char* why;
        std::string game, sha;
        // Null where the root needs no preparation, as when the identity alone is at fault.
        void (*setup)(const std::string& root);
        std::string error_prefix;
        // A refused identity leaves the runtime's last error empty, while a state file that cannot
        // be read is recorded there too. The caller's error string is filled in both cases.
        bool last_error_empty;
    };
    const std::string sha = fixture_sha();
    std::string upper = sha;
    // toupper takes an int that must be in the range of unsigned char or EOF, hence the cast.
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    const Case cases[] = {
        {"capital hex identity", "amber", upper, nullptr, "invalid SNES mod target identity", true},
        {"empty game id", "", sha, nullptr, "invalid SNES mod target identity", true},
        {"63 digits", "amber", sha.substr(1), nullptr, "invalid SNES mod target identity", true},
        {"state file is a folder", "amber", sha, [](const std::string& r) { make_dirs(r + "/state.toml"); },
         "cannot read mod state", false},
        {"state file above 16 MiB", "amber", sha,
         [](const std::string& r) {
             make_dirs(r);
             // One byte above 16 MiB, so it is the size that refuses it.
             write_file(r + "/state.toml", std::string((16u << 20) + 1, '#'));
         },
         "cannot read mod state", false},
    };
    for (const Case& c : cases) {
        // Starts each row from nothing, so that one row's broken state file cannot cause the next
        // row's failure.
        std::filesystem::remove_all(root);
        if (c.setup) c.setup(root);
        std::string error;
        EXPECT_FALSE(mods_load_catalog(root, c.game, c.sha, &error)) << c.why;
        EXPECT_EQ(error.substr(0, c.error_prefix.size()), c.error_prefix) << c.why << ": " << error;
        EXPECT_FALSE(error.empty()) << c.why;
        EXPECT_EQ(rt.last_error.empty(), c.last_error_empty) << c.why;
        EXPECT_FALSE(rt.initialised) << c.why;
        // The C-string entry must refuse the same input, reporting it as 0.
        EXPECT_EQ(mods_init(root.c_str(), c.game.c_str(), c.sha.c_str()), 0) << c.why;
    }
}

// A package that cannot be loaded is passed over with its path and reason;
// the other packages still load and the catalog load succeeds.
TEST_F(Catalog, UnreadablePackagesAreSkippedByName) {
    struct Case {
        const char* why;
        void (*setup)(const std::string& root);
        std::string path;   // below the root
        std::string message_prefix;
    };
    const Case cases[] = {
        {"folder and manifest disagree",
         [](const std::string& r) {
             make_dirs(r + "/packages/pkg/1.0");
             // Folder "1.0" and manifest "1.0.0" differ as text, and versions are compared that
             // way.
             write_file(r + "/packages/pkg/1.0/manifest.toml", manifest_text("pkg", "1.0.0", feature_text("f")));
         },
         "/packages/pkg/1.0/manifest.toml", "package directory does not match manifest: "},
        {"engine-owned id on disk",
         [](const std::string& r) { put_package(r, MOD_ENGINE_PACKAGE_ID, "1.0.0", feature_text("f")); },
         std::string("/packages/") + MOD_ENGINE_PACKAGE_ID + "/1.0.0/manifest.toml", MOD_ENGINE_REPLACED_TEXT},
        {"manifest that does not parse",
         [](const std::string& r) {
             make_dirs(r + "/packages/pkg/1.0");
             // Too little for a manifest. The row's empty prefix matches any message, so what it
             // checks is that there is a message and which path it names.
             write_file(r + "/packages/pkg/1.0/manifest.toml", "id = \"pkg\"\n");
         },
         "/packages/pkg/1.0/manifest.toml", ""},
    };
    const ModOps* ops = mods_ops_table();
    for (const Case& c : cases) {
        std::filesystem::remove_all(root);
        c.setup(root);
        // A sound package next to the broken one shows that the scan carries on past the failure.
        put_package(root, "good", "2", feature_text("g"));
        std::string error;
        ASSERT_TRUE(mods_load_catalog(root, "amber", fixture_sha(), &error)) << c.why << ": " << error;
        EXPECT_TRUE(rt.initialised) << c.why;
        EXPECT_EQ(rt.catalog.count("good"), 1u) << c.why;
        EXPECT_EQ(rt.catalog.count(MOD_ENGINE_PACKAGE_ID), 1u) << c.why;
        // "good" and the engine's package; the broken one leaves no entry behind.
        EXPECT_EQ(rt.catalog.size(), 2u) << c.why;
        ASSERT_EQ(rt.failed_packages.size(), 1u) << c.why;
        EXPECT_EQ(rt.failed_packages[0].path, root + c.path) << c.why;
        const std::string& msg = rt.failed_packages[0].message;
        EXPECT_FALSE(msg.empty()) << c.why;
        EXPECT_EQ(msg.substr(0, c.message_prefix.size()), c.message_prefix) << c.why << ": " << msg;

        // The launcher reads them through the table's failed-package slots.
        ASSERT_NE(ops->failed_package_count, nullptr);
        EXPECT_EQ(ops->failed_package_count(ops->user), 1) << c.why;
        // The record is read as raw bytes to check its layout: the path begins at offset 4 and has
        // 160 bytes, the message begins at 164 and has 736, which ends at 900.
        alignas(8) char rec[900];
        // With no zero bytes to begin with, the terminators found below must have been written by
        // the call.
        std::memset(rec, 0x55, sizeof rec);
        ASSERT_EQ(ops->get_failed_package(ops->user, 0, reinterpret_cast<VarnLauncherCModFailedPackage*>(rec)), 1);
        // At most 159 characters fit in front of the terminator, so a longer path is expected to
        // be cut there.
        EXPECT_EQ(std::string(rec + 4), (root + c.path).substr(0, 159)) << c.why;
        EXPECT_EQ(std::string(rec + 164), msg.substr(0, 735)) << c.why;
        EXPECT_EQ(rec[899], 0);
        EXPECT_EQ(ops->get_failed_package(ops->user, 1, reinterpret_cast<VarnLauncherCModFailedPackage*>(rec)), 0);
    }
    // A later scan with the package mended forgets it.
    std::filesystem::remove_all(root + "/packages/pkg");
    std::string error;
    // A scan alone is enough: the list of failures is built afresh each time, without loading the
    // state again.
    ASSERT_TRUE(mods_scan_catalog(rt, &error)) << error;
    EXPECT_TRUE(rt.failed_packages.empty());
}

// A fault of the file system inside one package (a link that leads nowhere
// or loops, a folder that cannot be read, a manifest that is not a file)
// names that package and its reason; the scan goes on and every sound
// package loads. What is simply not a package is passed over unnamed.
TEST_F(Catalog, FileSystemFaultsNameTheirPackage) {
    namespace fs = std::filesystem;
    // Each row plants one fault and gives the path and the start of the reason expected for it.
    struct Case {
        const char* why;
        void (*setup)(const std::string& packages);
        const char* path;   // below packages/
        const char* message_prefix;
        bool needs_modes;   // unreadable only where the mode bits bind
    };
    const Case cases[] = {
        {"a package link that leads nowhere",
         [](const std::string& p) { fs::create_symlink(p + "/nowhere", p + "/dangling"); }, "dangling",
         "cannot read package folder: ", false},
        {"a package link that loops", [](const std::string& p) { fs::create_symlink("loop", p + "/loop"); },
         "loop", "cannot read package folder: ", false},
        {"a version link that leads nowhere",
         [](const std::string& p) {
             make_dirs(p + "/vd");
             // The package folder itself is real here, so the report names the version below it.
             fs::create_symlink(p + "/nowhere", p + "/vd/1.0");
         },
         "vd/1.0", "cannot read package folder: ", false},
        {"a manifest link that loops",
         [](const std::string& p) {
             make_dirs(p + "/ml/1.0");
             // The link's target is its own name, so resolving it goes round in circles.
             fs::create_symlink("manifest.toml", p + "/ml/1.0/manifest.toml");
         },
         "ml/1.0/manifest.toml", "cannot read manifest: ", false},
        {"a manifest link that leads nowhere",
         [](const std::string& p) {
             make_dirs(p + "/md/1.0");
             fs::create_symlink(p + "/nowhere.toml", p + "/md/1.0/manifest.toml");
         },
         "md/1.0/manifest.toml", "cannot read manifest: ", false},
        {"a manifest that is a folder", [](const std::string& p) { make_dirs(p + "/mf/1.0/manifest.toml"); },
         "mf/1.0/manifest.toml", "manifest.toml is not a regular file", false},
        {"a manifest that is a FIFO",
         [](const std::string& p) {
             make_dirs(p + "/mp/1.0");
             // The kind of file has to be known before it is opened for reading, since a blocking
             // open of a FIFO waits for a writer.
             mkfifo((p + "/mp/1.0/manifest.toml").c_str(), 0644);
         },
         "mp/1.0/manifest.toml", "manifest.toml is not a regular file", false},
        {"a package folder nobody may read",
         [](const std::string& p) {
             make_dirs(p + "/locked/1.0");
             // The inner folder is made first, as nothing can be added once the mode is 0. The
             // scan cannot list the versions, so the path stops at "locked".
             chmod((p + "/locked").c_str(), 0);
         },
         "locked", "cannot read package folder: ", true},
        {"a manifest nobody may read",
         [](const std::string& p) {
             // put_package() expects the root, which is the parent of the packages folder passed
             // in.
             put_package(fs::path(p).parent_path().string(), "mr", "1.0", feature_text("f"));
             chmod((p + "/mr/1.0/manifest.toml").c_str(), 0);
         },
         "mr/1.0/manifest.toml", "cannot open manifest: ", true},
    };
    const std::string packages = root + "/packages";
    make_dirs(packages);
    put_package(root, "good", "2", feature_text("g"));
    // Not packages at all: passed over without a word.
    write_file(packages + "/stray.txt", "x");
    // A link that resolves, but to a file: unlike a dangling link it is no fault, only not a
    // package.
    fs::create_symlink(packages + "/stray.txt", packages + "/file-link");
    // A version folder without any manifest is not a package either.
    make_dirs(packages + "/empty/1.0");
    write_file(packages + "/good/notes.txt", "x");
    // Decided once, because three places have to agree on it: the setup, the child and the count
    // of expected failures.
    const bool modes = modes_can_bind();
    // All rows share one tree, so a single scan meets every planted fault together.
    for (const Case& c : cases) {
        if (c.needs_modes && !modes)
            std::printf("skipped row (root cannot drop its permission bypass here): %s\n", c.why);
        else
            c.setup(packages);
    }

    // The scan runs in a child bound by the mode bits; it sends back one
    // line per failed package and one per catalog entry.
    int pipe_fd[2];
    ASSERT_EQ(pipe(pipe_fd), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipe_fd[0]);
        // Exit code 2 tells a child that could not drop the bypass from one whose report could not
        // be sent.
        if (modes && !bound_by_modes()) _exit(2);
        std::string out, error;
        out += mods_load_catalog(root, "amber", fixture_sha(), &error) ? "loaded\n" : "error " + error + "\n";
        // Both maps are sorted, so the lines come in order of package id and then version.
        for (const auto& [id, versions] : rt.catalog)
            for (const auto& [version, m] : versions) out += "catalog " + id + "/" + version + "\n";
        for (const ModFailedPackage& f : rt.failed_packages) out += "failed " + f.path + "\t" + f.message + "\n";
        const bool sent = write(pipe_fd[1], out.data(), out.size()) == ssize_t(out.size());
        // _exit skips destructors; an ordinary return would let the child's fixture delete the
        // folders the parent still needs.
        _exit(sent ? 0 : 1);
    }
    // While the parent holds this end open, its read below would never see the end of the data.
    close(pipe_fd[1]);
    std::string got;
    char buf[4096];
    // Reads to the end before waiting: a child blocked on a full pipe could not exit, and the two
    // would wait for each other.
    for (ssize_t n; (n = read(pipe_fd[0], buf, sizeof buf)) > 0;) got.append(buf, size_t(n));
    close(pipe_fd[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // Done before the assertion, which may leave the test at once.
    chmod((packages + "/locked").c_str(), 0755);   // so that the fixture can remove it
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << got;

    std::vector<std::string> catalog;
    std::vector<std::pair<std::string, std::string>> failed;
    bool loaded = false;
    for (const std::string& line : lines_of(got)) {
        if (line == "loaded") loaded = true;
        if (line.starts_with("catalog ")) catalog.push_back(line.substr(8));
        if (line.starts_with("failed ")) {
            const size_t tab = line.find('\t');
            // "failed " has 7 characters, so the path runs from there to the tab, and the rest of
            // the line is the message.
            failed.emplace_back(line.substr(7, tab - 7), line.substr(tab + 1));
        }
    }
    ASSERT_TRUE(loaded) << got;
    // An exact comparison: neither a stray file nor a faulty package may have become an entry.
    EXPECT_EQ(catalog, (std::vector<std::string>{"good/2", std::string(MOD_ENGINE_PACKAGE_ID) + "/1.0.0"})) << got;
    size_t expected_failures = 0;
    for (const Case& c : cases) {
        // The same rows are left out as in the setup, because their faults were not planted.
        if (c.needs_modes && !modes) continue;
        ++expected_failures;
        const std::string path = packages + "/" + c.path;
        // Looked up by path, so the order in which the scan met the faults does not matter.
        auto it = std::find_if(failed.begin(), failed.end(), [&](const auto& f) { return f.first == path; });
        ASSERT_NE(it, failed.end()) << c.why << "\n" << got;
        EXPECT_TRUE(it->second.starts_with(c.message_prefix)) << c.why << ": " << it->second;
    }
    // Equal counts rule out extra reports, such as one for the stray file, the link to it or the
    // empty version folder. With the mode bits in force that is 9 failures, otherwise 7.
    EXPECT_EQ(failed.size(), expected_failures) << got;
}

TEST_F(Catalog, StateFileTextIsExact) {
    ModStates states;
    ModPackageState& a = states["b.pkg"];
    a.selected_version = "2.0";
    ModFeatureState& f = a.features["wide"];
    f.enabled = 1;
    // Holds a quote, which must be escaped, and a '#', which must not be taken for the start of a
    // comment when read back.
    f.option_values["mode"] = "a \"q\" # b";
    f.option_values["level"] = "3";
    f.resource_paths["rom"] = "/roms/x.sfc";
    // An unset path of a feature gets no [[resource]] record, whereas the shared resource with an
    // empty path below is written.
    f.resource_paths["unset"] = "";
    // The subscript alone creates the feature with its defaults, and that is enough for it to be
    // written, together with an empty version for its package.
    states["a.pkg"].features["off"];   // never chosen, default off, no version
    const std::map<std::string, std::string> shared = {{"n64", "/r/n.z64"}, {"empty", ""}};
    // Shared resources come first, then packages, features with their values, and resources. Each
    // group is sorted by key, so "a.pkg" precedes "b.pkg" although it was added later.
    const std::string golden =
        "format_version = 1\n"
        "\n[[shared_resource]]\nid = \"empty\"\npath = \"\"\n"
        "\n[[shared_resource]]\nid = \"n64\"\npath = \"/r/n.z64\"\n"
        "\n[[package]]\nid = \"a.pkg\"\nversion = \"\"\n"
        "\n[[package]]\nid = \"b.pkg\"\nversion = \"2.0\"\n"
        "\n[[feature]]\npackage_id = \"a.pkg\"\nid = \"off\"\nenabled = false\n"
        "\n[[feature]]\npackage_id = \"b.pkg\"\nid = \"wide\"\nenabled = true\n"
        "\n[feature.values]\nlevel = \"3\"\nmode = \"a \\\"q\\\" # b\"\n"
        "\n[[resource]]\npackage_id = \"b.pkg\"\nfeature_id = \"wide\"\nid = \"rom\"\npath = \"/roms/x.sfc\"\n";
    EXPECT_EQ(mods_state_text(states, shared), golden);
    EXPECT_EQ(mods_state_text({}, {}), "format_version = 1\n");

    // Read back, every choice comes back chosen by the user.
    ModRuntime back;
    // The reader needs no catalog: a blank runtime takes the whole text.
    mods_read_state_text(back, golden);
    const ModFeatureState& off = back.package_states.at("a.pkg").features.at("off");
    EXPECT_EQ(off.enabled, 0);
    // The file does not say whether a value was a default or a choice, so even the untouched "off"
    // returns as chosen.
    EXPECT_EQ(off.set_by_user, 1);
    const ModFeatureState& wide = back.package_states.at("b.pkg").features.at("wide");
    EXPECT_EQ(wide.set_by_user, 1);
    EXPECT_EQ(wide.option_values.at("mode"), "a \"q\" # b");
    EXPECT_EQ(wide.resource_paths.at("rom"), "/roms/x.sfc");
    EXPECT_EQ(back.package_states.at("b.pkg").selected_version, "2.0");
    EXPECT_EQ(back.shared_resource_paths, shared);
    // Writing what was read gives the same text again, so repeated saves do not drift.
    EXPECT_EQ(mods_state_text(back.package_states, back.shared_resource_paths), golden);
}

TEST_F(Catalog, StateReaderSkipsWhatDoesNotRead) {
    // "rom" is declared by the second feature alone, which matters for the resource record without
    // a feature_id below.
    put_package(root, "pkg", "1.0",
                feature_text("first") + feature_text("second") +
                    "[[resource]]\nfeature = \"second\"\nid = \"rom\"\nlabel = \"ROM\"\n");
    make_dirs(root);
    // Bad lines are dropped one at a time: version = 7 is unquoted and leaves "1.0" standing, and
    // enabled = yes is passed over while the true after it counts. The text ends in the middle of
    // a string, as a cut-off file would.
    write_file(root + "/state.toml",
               "id = \"before-any-section\"\n"
               "[[package]]\nid = \"pkg\"\nversion = \"1.0\"\nversion = 7\n"
               "[[feature]]\nid = \"first\"\nenabled = true\n"   // no package id yet: nothing stored
               "[[feature]]\npackage_id = \"pkg\"\nid = \"second\"\nenabled = yes\nenabled = true\n"
               "[[resource]]\npackage_id = \"pkg\"\nid = \"rom\"\npath = \"/r.sfc\"\n"   // no feature_id
               "[[other]]\nid = \"ignored\"\n"
               "[[shared_resource]]\npath = \"/nokey\"\nid = \"k\"\npath = \"/p\"\n"
               "torn line without equals\n[[feature]]\npackage_id = \"pkg\"\nid = \"th");
    ASSERT_TRUE(load());
    const ModPackageState& ps = rt.package_states.at("pkg");
    EXPECT_EQ(ps.selected_version, "1.0");
    // The analysis reads it (and so creates it), but the file set nothing.
    EXPECT_EQ(ps.features.at("first").set_by_user, 0);
    EXPECT_EQ(ps.features.at("second").enabled, 1);
    // The record named no feature, and its path is found under "second", the one that declares
    // "rom".
    EXPECT_EQ(ps.features.at("second").resource_paths.at("rom"), "/r.sfc");
    EXPECT_EQ(rt.package_states.count("before-any-section"), 0u);
    EXPECT_EQ(rt.package_states.count("ignored"), 0u);
    // "/nokey" came before its section's id and was dropped; the path after the id is kept.
    EXPECT_EQ(rt.shared_resource_paths, (std::map<std::string, std::string>{{"k", "/p"}}));
}

TEST_F(Catalog, WriteReadBackAndStash) {
    put_package(root, "pkg", "1.0",
                feature_text("wide", "default_enabled = true\n") +
                    "[[resource]]\nfeature = \"wide\"\nid = \"rom\"\nlabel = \"ROM\"\nrequired = false\n");
    ASSERT_TRUE(load());
    EXPECT_EQ(mods_feature_enabled("pkg", "wide"), 1);   // the default, not yet chosen
    // Remembers which features are enabled now, so that changes made from here on do not reach the
    // file as the enabled state.
    ASSERT_EQ(mods_stash_state(), 1);
    ASSERT_EQ(mods_set_feature_enabled(nullptr, "pkg", "wide", 0), 1);
    ASSERT_EQ(mods_set_resource_path(nullptr, "pkg", "wide", "rom", "/new.sfc"), 1);
    // Were this call to replace the first stash, it would remember the feature as disabled and the
    // check for "enabled = true" would fail.
    ASSERT_EQ(mods_stash_state(), 1);   // the first stash holds
    std::string error;
    ASSERT_TRUE(mods_write_state(rt, &error)) << error;
    // The stashed enabled state (the default, chosen once written) with the
    // path chosen since.
    const std::string text = read_text(root + "/state.toml");
    EXPECT_NE(text.find("enabled = true"), std::string::npos) << text;
    EXPECT_NE(text.find("path = \"/new.sfc\""), std::string::npos) << text;
    // The temporary file has become the state file and no longer exists under its own name.
    EXPECT_FALSE(std::filesystem::exists(root + "/state.toml.tmp"));

    ASSERT_TRUE(load());
    // The user never turned this feature on, but once its default has been written it reads back
    // as a choice.
    EXPECT_EQ(rt.package_states.at("pkg").features.at("wide").set_by_user, 1);
    EXPECT_EQ(mods_feature_enabled("pkg", "wide"), 1);
}

TEST_F(Catalog, FailedWriteKeepsThePreviousFile) {
    put_package(root, "pkg", "1.0", feature_text("f"));
    ASSERT_TRUE(load());
    std::string error;
    ASSERT_TRUE(mods_write_state(rt, &error));
    const std::string before = read_text(root + "/state.toml");
    // Changes the state after the first write, so that the new text differs from the file;
    // otherwise finding the old contents would prove nothing.
    mods_set_feature_enabled(nullptr, "pkg", "f", 1);
    struct Case {
        const char* step;
        const char* text;
    };
    const Case cases[] = {
        {"state-open", "cannot write mod state"},
        {"state-write", "cannot finish writing mod state"},
        {"state-sync", "cannot finish writing mod state"},
        {"state-rename", "cannot publish mod state: "},
    };
    for (const Case& c : cases) {
        // The hook is called with the name of each step. It answers EIO for the step under test,
        // which makes that step fail, and 0 for the others, which lets them go on. A static member
        // is used because the seam takes a plain function and a user pointer.
        struct Fail {
            const char* step;
            static int hit(void* user, const char* s) { return std::strcmp(s, static_cast<Fail*>(user)->step) ? 0 : EIO; }
        } fail{c.step};
        const ModsFsSeam seam{Fail::hit, &fail};
        mods_fs_set_seam(&seam);
        error.clear();
        EXPECT_FALSE(mods_write_state(rt, &error)) << c.step;
        // Removed before the results are examined; the hook and its data are locals of this
        // iteration.
        mods_fs_set_seam(nullptr);
        // Compared as a prefix, because the rename message goes on after the colon.
        EXPECT_EQ(error.substr(0, std::strlen(c.text)), c.text) << c.step;
        EXPECT_EQ(read_text(root + "/state.toml"), before) << c.step;
        EXPECT_FALSE(std::filesystem::exists(root + "/state.toml.tmp")) << c.step;
    }
}

// A process killed at any step of the write leaves the old state or the
// new one, never a torn or missing file.
TEST_F(Catalog, CrashDuringWriteLeavesAWholeFile) {
    put_package(root, "pkg", "1.0", feature_text("f"));
    ASSERT_TRUE(load());
    std::string error;
    ASSERT_TRUE(mods_write_state(rt, &error));
    const std::string before = read_text(root + "/state.toml");
    mods_set_feature_enabled(nullptr, "pkg", "f", 1);
    // The text a finished write would produce, worked out before any child is started.
    const std::string after = mods_state_text(rt.package_states, rt.shared_resource_paths);
    for (const char* step : {"state-open", "state-write", "state-sync", "state-rename", "state-dirsync"}) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            struct Die {
                const char* step;
                static int hit(void* user, const char* s) {
                    // Ends the child on the spot with no cleanup, much as a kill would. A
                    // temporary it leaves behind is then in the way of the next child, which must
                    // cope with it.
                    if (std::strcmp(s, static_cast<Die*>(user)->step) == 0) _exit(9);
                    return 0;
                }
            } die{step};
            const ModsFsSeam seam{Die::hit, &die};
            mods_fs_set_seam(&seam);
            std::string e;
            mods_write_state(rt, &e);
            // Reached when the named step was never announced; the parent insists on code 9, so a
            // renamed or dropped step fails the test.
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 9) << step;
        const std::string now = read_text(root + "/state.toml");
        // The hook runs ahead of its step: dying at "state-rename" leaves the old file, and the
        // new one is in place by the time "state-dirsync" is announced.
        const bool renamed = std::strcmp(step, "state-dirsync") == 0;
        EXPECT_EQ(now, renamed ? after : before) << step;
    }
}

// Whatever was planted at "state.toml.tmp" (a hard link to another file, a
// symbolic link to one or to nothing) neither receives the text nor stops
// this or any later write, and the file it pointed at is unchanged.
TEST_F(Catalog, PlantedTemporaryIsNeverWrittenThrough) {
    put_package(root, "pkg", "1.0", feature_text("f"));
    ASSERT_TRUE(load());
    mods_set_feature_enabled(nullptr, "pkg", "f", 1);
    const std::string expect = mods_state_text(rt.package_states, rt.shared_resource_paths);
    const std::string victim = root + "/victim.txt";
    const std::string tmp = root + "/state.toml.tmp";
    struct Case {
        const char* why;
        // Returns 0 on success, as link() and symlink() do.
        int (*plant)(const char* victim, const char* tmp);
    };
    const Case cases[] = {
        {"hard link", [](const char* v, const char* t) { return link(v, t); }},
        {"symbolic link", [](const char* v, const char* t) { return symlink(v, t); }},
        {"dangling symbolic link", [](const char*, const char* t) { return symlink("gone", t); }},
    };
    for (const Case& c : cases) {
        write_file(victim, "precious");
        // Removes the entry itself and not what a link points to. link() and symlink() both refuse
        // a name that is already taken.
        std::filesystem::remove(tmp);
        ASSERT_EQ(c.plant(victim.c_str(), tmp.c_str()), 0) << c.why;
        std::string error;
        // The first run meets the planted entry, the second whatever the first left in its place.
        for (int run = 0; run < 2; ++run) {   // and every later write too
            EXPECT_TRUE(mods_write_state(rt, &error)) << c.why << ": " << error;
            EXPECT_EQ(read_text(root + "/state.toml"), expect) << c.why;
        }
        EXPECT_EQ(read_text(victim), "precious") << c.why;
        // symlink_status looks at the link itself. A plain exists() follows it and would call a
        // dangling link absent.
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(tmp))) << c.why;
    }
}

TEST_F(Catalog, Queries) {
    put_package(root, "pkg", "2.0", feature_text("f"));
    put_package(root, "pkg", "10.0", feature_text("f"));
    const std::string long_id(96, 'z');
    put_package(root, long_id, "1", feature_text("f"));
    ASSERT_TRUE(load());

    ModInstalledRecord recs[8];
    // The pattern shows that the reserved bytes are cleared by the call.
    std::memset(recs, 0x55, sizeof recs);
    ASSERT_EQ(mods_installed_list(recs, 8), 2);   // the 96-byte id gets no row; no engine row
    EXPECT_STREQ(recs[0].package_id, "pkg");
    EXPECT_STREQ(recs[0].version, "10.0");   // byte order
    EXPECT_STREQ(recs[1].version, "2.0");
    EXPECT_STREQ(recs[0].name, "Name pkg");
    EXPECT_EQ(recs[0].reserved[191], 0);
    // With room for one row the result is the number of rows written, not the number available.
    EXPECT_EQ(mods_installed_list(recs, 1), 1);
    EXPECT_EQ(mods_installed_list(nullptr, 3), 0);

    char name[16];
    EXPECT_EQ(mods_package_installed("pkg", nullptr, name, sizeof name), 1);
    EXPECT_STREQ(name, "Name pkg");
    // 0 means the package is known but not in this version; an unknown package gives -1 and also
    // empties the name.
    EXPECT_EQ(mods_package_installed("pkg", "3.0", name, sizeof name), 0);
    // The name is optional: a null buffer still gets the answer.
    EXPECT_EQ(mods_package_installed("pkg", "2.0", nullptr, 0), 1);
    EXPECT_EQ(mods_package_installed("nope", nullptr, name, sizeof name), -1);
    EXPECT_STREQ(name, "");

    // The selected version is the greatest: "2.0" sorts after "10.0".
    const std::string dir = root + "/packages/pkg/2.0";
    // Exactly the path and its terminator.
    std::vector<char> buf(dir.size() + 1);
    // One byte short: the call refuses and leaves an empty string rather than a cut path, which
    // could name another folder.
    EXPECT_EQ(mods_package_directory("pkg", nullptr, buf.data(), dir.size()), 0);
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(mods_package_directory("pkg", nullptr, buf.data(), buf.size()), 1);
    EXPECT_EQ(std::string(buf.data()), dir);
    EXPECT_EQ(mods_package_directory("pkg", "9.9", buf.data(), buf.size()), 0);
}

TEST_F(Catalog, AllowlistTextAndItsLine) {
    ASSERT_TRUE(load());
    testing::internal::CaptureStderr();
    // Three calls give two lines: setting the same text again is silent, and null clears the list
    // and says so.
    mods_set_cosmetic_allowlist("a@1");
    mods_set_cosmetic_allowlist("a@1");
    mods_set_cosmetic_allowlist(nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "mods: cosmetic allowlist = a@1\nmods: cosmetic allowlist = (nothing exempt)\n");
    mods_set_cosmetic_allowlist("abcdef");
    char buf[4];
    // The full length comes back although three characters and the terminator are all that fit in
    // 4 bytes, so a result of at least the buffer's size means the text was cut.
    EXPECT_EQ(mods_cosmetic_allowlist(buf, sizeof buf), 6u);
    EXPECT_STREQ(buf, "abc");
    // With no buffer the call serves to ask for the length.
    EXPECT_EQ(mods_cosmetic_allowlist(nullptr, 0), 6u);
    ASSERT_TRUE(load());   // a load empties it
    EXPECT_EQ(mods_cosmetic_allowlist(nullptr, 0), 0u);
}

TEST_F(Catalog, PresentationClaim) {
    mods_register_presentation_plugin("cat-look", presentation_entry);
    // The same feature goes into all three packages, so the files lying beside the manifest make
    // the difference.
    const std::string body = feature_text("look", "presentation_only = true\n") +
                             "[[plugin]]\nfeature = \"look\"\nid = \"cat-look\"\n";
    const std::string clean = put_package(root, "clean", "1", body);
    make_dirs(clean + "/sub");
    // A file called manifest.toml does not count against the claim, even in a subfolder.
    write_file(clean + "/sub/manifest.toml", "x");
    const std::string extra = put_package(root, "extra", "1", body);
    make_dirs(extra + "/deep/er");
    // Two levels down, so the walk has to go below the first folder to find it.
    write_file(extra + "/deep/er/pic.png", "x");
    const std::string linked = put_package(root, "linked", "1", body);
    // The link leads back to its own folder. It is not followed, but its presence is enough to
    // refuse the claim.
    std::filesystem::create_directory_symlink(linked, linked + "/loop");   // would never end if entered
    ASSERT_TRUE(load());
    // Looks the manifest up in the catalog on each call and passes its own first feature.
    auto claim = [&](const char* id) {
        PackageManifest& m = rt.catalog.at(id).at("1");
        return mods_presentation_claim_ok(rt, m, m.features[0]);
    };
    EXPECT_TRUE(claim("clean"));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(claim("extra"));
    EXPECT_FALSE(claim("extra"));   // cached, and said again
    EXPECT_FALSE(claim("linked"));
    const std::string said = testing::internal::GetCapturedStderr();
    const std::string line = "mods: extra claims presentation_only but ships files beyond its manifest -- the claim "
                             "is refused\n";
    // "extra" is reported twice and "linked" once: a remembered refusal still prints its line.
    EXPECT_EQ(said, line + line +
                        "mods: linked claims presentation_only but ships files beyond its manifest -- the claim is "
                        "refused\n");

    // A plugin the build does not class as presentation refuses first.
    PackageManifest& m = rt.catalog.at("clean").at("1");
    // Works on a copy, so the catalog keeps its plugin. The files of "clean" passed above, which
    // leaves the plugin id as the reason for this refusal.
    ModFeature f = m.features[0];
    f.plugin_ids = {"cat-unknown"};
    testing::internal::CaptureStderr();
    EXPECT_FALSE(mods_presentation_claim_ok(rt, m, f));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("plugin 'cat-unknown' as presentation"), std::string::npos);
}
