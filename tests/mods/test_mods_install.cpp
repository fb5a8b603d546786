// Archive install: refusals that leave no trace, publishing, replacement
// by exchange (and without one), crashes at each step, received bytes.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>

#include "mods/mods_catalog.h"
#include "mods/mods_fs.h"
#include "mods/mods_install.h"
#include "mods/mods_manifest.h"
#include "mods/mod_ops.h"
#include "mods_fixture.h"

namespace {

struct Install : ::testing::Test, ModRoot {
    ModRuntime& rt = mods_runtime();
    void SetUp() override { ASSERT_TRUE(load()); }
    void TearDown() override {
        mods_fs_set_seam(nullptr);
        rt = ModRuntime{};
    }
    std::string good_manifest(const std::string& version = "1.0") {
        return manifest_text("pkg", version, feature_text("f"));
    }
    std::string archive(const std::string& name, const std::string& bytes) { return file(name, bytes); }
    bool install(const std::string& path, std::string* error, bool replace = false) {
        std::string id, version;
        return mods_install_archive(rt, path, &id, &version, error, replace);
    }
};

// Fails (or kills the process at) one named step of the file layer.
struct StepSeam {
    const char* step;
    int err;
    bool die;
    static int hit(void* user, const char* s) {
        auto* self = static_cast<StepSeam*>(user);
        if (std::strcmp(s, self->step) != 0) return 0;
        if (self->die) _exit(9);
        return self->err;
    }
};

// A deflated entry of `count` copies of one byte, built without ever
// holding them: a small archive that decodes to a large file.
ZipItem repeated_entry(const std::string& name, char byte, size_t count) {
    const std::string chunk(1u << 20, byte);
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    ZipItem it;
    it.name = it.local_name = name;
    it.method = 8;
    uLong crc = ::crc32(0L, Z_NULL, 0);
    char out[1 << 16];
    for (size_t left = count; ;) {
        const size_t n = left < chunk.size() ? left : chunk.size();
        left -= n;
        crc = ::crc32(crc, reinterpret_cast<const Bytef*>(chunk.data()), uInt(n));
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(chunk.data()));
        z.avail_in = uInt(n);
        const int flush = left ? Z_NO_FLUSH : Z_FINISH;
        do {
            z.next_out = reinterpret_cast<Bytef*>(out);
            z.avail_out = sizeof out;
            deflate(&z, flush);
            it.payload.append(out, sizeof out - z.avail_out);
        } while (z.avail_out == 0);
        if (!left) break;
    }
    deflateEnd(&z);
    it.crc = uint32_t(crc);
    it.csize = uint32_t(it.payload.size());
    it.usize = uint32_t(count);
    return it;
}

}  // namespace

TEST_F(Install, RefusalsLeaveNoTrace) {
    ZipBuilder bad_crc;
    bad_crc.add("manifest.toml", good_manifest());
    bad_crc.add("data/one.bin", "one");
    bad_crc.add("data/two.bin", "two").crc ^= 1;
    ZipBuilder dir_manifest;
    dir_manifest.add("manifest.toml/", "");
    dir_manifest.items.back().usize = dir_manifest.items.back().csize = 0;
    struct Case {
        const char* why;
        std::string name, bytes, error_prefix;
    };
    const std::string m = good_manifest();
    const Case cases[] = {
        {"capital extension", "p.SNESMOD", archive_of({{"manifest.toml", m}}),
         "SNES mod archives must use the .snesmod extension"},
        {"a bare .snesmod name", ".snesmod", archive_of({{"manifest.toml", m}}),
         "SNES mod archives must use the .snesmod extension"},
        {"dot dot", "a.snesmod", archive_of({{"manifest.toml", m}, {"../x", "x"}}), "unsafe ZIP path: ../x"},
        {"absolute", "b.snesmod", archive_of({{"manifest.toml", m}, {"/abs", "x"}}), "unsafe ZIP path: /abs"},
        {"backslashes", "c.snesmod", archive_of({{"manifest.toml", m}, {"a\\..\\..\\x", "x"}}), "unsafe ZIP path: "},
        {"drive", "d.snesmod", archive_of({{"manifest.toml", m}, {"C:x", "x"}}), "unsafe ZIP path: C:x"},
        {"NUL in a name", "e.snesmod", archive_of({{"manifest.toml", m}, {std::string("a\0b", 3), "x"}}),
         "unsafe ZIP path: "},
        {"manifest in a folder", "f.snesmod", archive_of({{"sub/manifest.toml", m}}),
         "archive has no root manifest.toml"},
        {"manifest as a folder", "g.snesmod", dir_manifest.build(), "archive has no root manifest.toml"},
        {"bad CRC in the third entry", "h.snesmod", bad_crc.build(), "ZIP entry checksum failed: data/two.bin"},
        {"manifest that does not parse", "i.snesmod", archive_of({{"manifest.toml", "format_version = 1\n"}}), ""},
        {"version with a slash", "j.snesmod", archive_of({{"manifest.toml", good_manifest("1/2")}}),
         "package version is not a safe folder name: 1/2"},
        {"version with a control byte", "k.snesmod", archive_of({{"manifest.toml", good_manifest("1\x01")}}),
         "package version is not a safe folder name: "},
        {"reserved id", "l.snesmod",
         archive_of({{"manifest.toml", manifest_text(MOD_ENGINE_PACKAGE_ID, "1.0.0", feature_text("f"))}}),
         MOD_ENGINE_REPLACED_TEXT},
        {"file then folder of one name", "m.snesmod", archive_of({{"manifest.toml", m}, {"a", "1"}, {"a/b", "2"}}),
         "cannot create archive parent directory: "},
    };
    for (const Case& c : cases) {
        const std::string path = archive(c.name, c.bytes);
        const std::string before = tree_listing(root);
        std::string error;
        EXPECT_FALSE(install(path, &error)) << c.why;
        EXPECT_FALSE(error.empty()) << c.why;
        EXPECT_EQ(error.substr(0, c.error_prefix.size()), c.error_prefix) << c.why << ": " << error;
        EXPECT_EQ(error.find("ZIP") != std::string::npos, c.error_prefix.find("ZIP") != std::string::npos) << c.why;
        EXPECT_EQ(tree_listing(root), before) << c.why;
    }
    std::string error;
    EXPECT_FALSE(install(dir.path + "/missing.snesmod", &error));
    EXPECT_EQ(error, "cannot open " + dir.path + "/missing.snesmod");
}

// The manifest's size is checked from the ZIP directory before anything is
// extracted (a small deflated archive could write a huge manifest.toml to
// disk before the refusal), and the message names the package, never the
// internal staging or incoming folder.
TEST_F(Install, OversizedManifestIsRefusedBeforeExtraction) {
    const std::string big = archive_of({{"manifest.toml", std::string(MOD_MANIFEST_MAX_BYTES + 1, '#')}});
    const std::string path = archive("big.snesmod", big);
    const std::string before = tree_listing(root);
    // Any staging step would fail with its own message: none may run.
    StepSeam no_staging{"stage-mkdir", EIO, false};
    const ModsFsSeam seam{StepSeam::hit, &no_staging};
    mods_fs_set_seam(&seam);
    std::string error;
    EXPECT_FALSE(install(path, &error));
    EXPECT_EQ(error, "manifest is too large: big.snesmod");
    mods_fs_set_seam(nullptr);
    EXPECT_EQ(tree_listing(root), before);

    // At the limit it is read (and here refused by the parser, not its size).
    const std::string edge = archive("edge.snesmod", archive_of({{"manifest.toml", std::string(MOD_MANIFEST_MAX_BYTES, '#')}}));
    EXPECT_FALSE(install(edge, &error));
    EXPECT_EQ(error.find("too large"), std::string::npos) << error;
    EXPECT_EQ(error.find(".staging-"), std::string::npos) << error;

    // The same bytes sent by a netplay host.
    char id[16], version[16], text[160];
    EXPECT_EQ(mods_install_received(big.data(), int(big.size()), sha_hex(big).c_str(), id, sizeof id, version,
                                    sizeof version, text, sizeof text),
              0);
    EXPECT_STREQ(text, "manifest is too large: the package the host sent");
    EXPECT_EQ(tree_listing(root), before);
}

// An entry is judged by where it lands: another spelling of the manifest's
// name is the manifest (size check included), and two entries that land
// on one path are refused, all before a staging folder exists.
TEST_F(Install, EntriesAreJudgedByTheirTarget) {
    const std::string big(MOD_MANIFEST_MAX_BYTES + 1, '#');
    const std::string m = good_manifest();
    struct Case {
        const char* why;
        std::vector<std::pair<std::string, std::string>> entries;
        std::string error;   // after the archive's file name is known
    };
    const Case cases[] = {
        {"dot-slash spelling of an oversized manifest", {{"./manifest.toml", big}}, "manifest is too large: "},
        {"climb-back spelling of an oversized manifest", {{"x/../manifest.toml", big}}, "manifest is too large: "},
        {"alias after the real manifest", {{"manifest.toml", m}, {"./manifest.toml", big}},
         "duplicate entry ./manifest.toml"},
        {"climb-back alias before it", {{"x/../manifest.toml", m}, {"manifest.toml", m}},
         "duplicate entry manifest.toml"},
        {"one name twice", {{"manifest.toml", m}, {"data/a", "1"}, {"data/a", "2"}}, "duplicate entry data/a"},
        {"a doubled slash", {{"manifest.toml", m}, {"data/a", "1"}, {"data//a", "2"}}, "duplicate entry data//a"},
        {"a folder and a file of one name", {{"manifest.toml", m}, {"d/", ""}, {"d", "x"}}, "duplicate entry d"},
    };
    StepSeam no_staging{"stage-mkdir", EIO, false};
    const ModsFsSeam seam{StepSeam::hit, &no_staging};
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = "alias" + std::to_string(n++) + ".snesmod";
        const std::string path = archive(name, archive_of(c.entries));
        const std::string before = tree_listing(root);
        mods_fs_set_seam(&seam);
        std::string error;
        EXPECT_FALSE(install(path, &error)) << c.why;
        mods_fs_set_seam(nullptr);
        const std::string want = c.error == "manifest is too large: " ? c.error + name : c.error;
        EXPECT_EQ(error, want) << c.why;
        EXPECT_EQ(tree_listing(root), before) << c.why;
    }

    // The spelling of a lone, sound manifest does not matter.
    const std::string path = archive("dot.snesmod", archive_of({{"./manifest.toml", m}, {"x/../data/a", "1"}}));
    std::string error;
    ASSERT_TRUE(install(path, &error)) << error;
    EXPECT_EQ(read_text(root + "/packages/pkg/1.0/manifest.toml"), m);
    EXPECT_EQ(read_text(root + "/packages/pkg/1.0/data/a"), "1");
    EXPECT_FALSE(std::filesystem::exists(root + "/packages/pkg/1.0/x"));
}

// A small archive holding a sound manifest and, spelt another way, a second
// one that decodes to 64 MiB over it: refused from its directory, so the
// process never grows by the decoded size and nothing reaches the disk.
TEST_F(Install, AliasedHugeManifestIsNeverDecoded) {
    ZipBuilder z;
    z.add("manifest.toml", good_manifest());
    z.items.push_back(repeated_entry("./manifest.toml", ' ', size_t(64) << 20));
    const std::string bytes = z.build();
    ASSERT_LT(bytes.size(), size_t(1) << 20);
    const std::string path = archive("huge.snesmod", bytes);
    const std::string before = tree_listing(root);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The peak resident size of a fresh child starts at its size now.
        struct rusage start{}, end{};
        getrusage(RUSAGE_SELF, &start);
        std::string error;
        const bool ok = install(path, &error);
        getrusage(RUSAGE_SELF, &end);
        const long grown_kib = end.ru_maxrss - start.ru_maxrss;
        _exit((ok || error != "duplicate entry ./manifest.toml" ? 1 : 0) | (grown_kib < 16 * 1024 ? 0 : 2));
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status) & 1, 0) << "not refused as a duplicate entry";
    EXPECT_EQ(WEXITSTATUS(status) & 2, 0) << "the process grew by 16 MiB or more";
    EXPECT_EQ(tree_listing(root), before);
}

// A step of the file layer failing leaves the root as it was.
TEST_F(Install, FailingStepLeavesNoTrace) {
    const std::string path =
        archive("p.snesmod", archive_of({{"manifest.toml", good_manifest()}, {"d/a.bin", "A"}, {"b.bin", "B"}}));
    struct Case {
        const char* step;
        const char* error_prefix;
    };
    const Case cases[] = {
        {"stage-mkdir", "cannot create staging directory: "},
        {"stage-file", "cannot extract archive entry: manifest.toml"},
        {"stage-sync", "cannot extract archive entry: "},
        {"publish-mkdir", "cannot publish installed package: "},
        {"publish-rename", "cannot publish installed package: "},
    };
    for (const Case& c : cases) {
        const std::string before = tree_listing(root);
        StepSeam fail{c.step, EIO, false};
        const ModsFsSeam seam{StepSeam::hit, &fail};
        mods_fs_set_seam(&seam);
        std::string error;
        EXPECT_FALSE(install(path, &error)) << c.step;
        mods_fs_set_seam(nullptr);
        EXPECT_EQ(error.substr(0, std::strlen(c.error_prefix)), c.error_prefix) << c.step << ": " << error;
        EXPECT_EQ(tree_listing(root), before) << c.step;
    }
    std::string error;
    EXPECT_TRUE(install(path, &error)) << error;
}

// A link planted in the staging folder under an entry's name is not
// followed: the file it points at stays as it was.
TEST_F(Install, PlantedLinkIsNotFollowed) {
    const std::string victim = file("victim.txt", "keep me");
    const std::string path = archive("p.snesmod", archive_of({{"manifest.toml", good_manifest()}}));
    struct Plant {
        std::string root, victim;
        static int hit(void* user, const char* s) {
            auto* self = static_cast<Plant*>(user);
            if (std::strcmp(s, "stage-file") != 0) return 0;
            for (const auto& e : std::filesystem::directory_iterator(self->root))
                if (e.path().filename().string().starts_with(".staging-"))
                    std::filesystem::create_symlink(self->victim, e.path() / "manifest.toml");
            return 0;
        }
    } plant{root, victim};
    const ModsFsSeam seam{Plant::hit, &plant};
    mods_fs_set_seam(&seam);
    std::string error;
    EXPECT_FALSE(install(path, &error));
    mods_fs_set_seam(nullptr);
    EXPECT_EQ(error, "cannot extract archive entry: manifest.toml");
    EXPECT_EQ(read_text(victim), "keep me");
    EXPECT_FALSE(std::filesystem::exists(root + "/packages/pkg"));
}

TEST_F(Install, SlotSevenInstallsOnceAndSelects) {
    const std::string path =
        archive("p.snesmod", archive_of({{"manifest.toml", good_manifest()}, {"data/a.bin", "AAA"}, {"data/", ""}}));
    const ModOps* ops = mods_get_ops();
    ASSERT_NE(ops, nullptr);
    rt.last_error = "stale";
    ASSERT_EQ(ops->install_package(nullptr, path.c_str()), 1) << rt.last_error;
    EXPECT_EQ(rt.last_error, "");
    EXPECT_EQ(read_text(root + "/packages/pkg/1.0/data/a.bin"), "AAA");
    EXPECT_EQ(rt.package_states.at("pkg").selected_version, "1.0");
    ASSERT_EQ(rt.catalog.at("pkg").count("1.0"), 1u);
    EXPECT_EQ(rt.catalog.at("pkg").at("1.0").package_dir, root + "/packages/pkg/1.0");
    const std::string before = tree_listing(root);
    EXPECT_EQ(ops->install_package(nullptr, path.c_str()), 0);
    EXPECT_EQ(rt.last_error, "pkg 1.0 is already installed");
    EXPECT_EQ(tree_listing(root), before);
    EXPECT_EQ(ops->install_package(nullptr, nullptr), 0);
    EXPECT_FALSE(std::filesystem::exists(root + "/state.toml")) << "the selection lives in memory";
}

TEST_F(Install, ReplaceSwapsWithAndWithoutExchange) {
    const std::string v1 = archive("v1.snesmod", archive_of({{"manifest.toml", good_manifest()}, {"old.bin", "1"}}));
    const std::string v2 = archive("v2.snesmod", archive_of({{"manifest.toml", good_manifest()}, {"new.bin", "2"}}));
    std::string error;
    ASSERT_TRUE(install(v1, &error)) << error;
    const std::string pkg = root + "/packages/pkg/1.0";
    ASSERT_TRUE(install(v2, &error, true)) << error;
    EXPECT_TRUE(std::filesystem::exists(pkg + "/new.bin"));
    EXPECT_FALSE(std::filesystem::exists(pkg + "/old.bin"));

    // A file system without the exchange: the old version steps aside and
    // comes back when the new one cannot take its place.
    StepSeam no_exchange{"publish-swap", EINVAL, false};
    const ModsFsSeam seam{StepSeam::hit, &no_exchange};
    mods_fs_set_seam(&seam);
    ASSERT_TRUE(install(v1, &error, true)) << error;
    EXPECT_TRUE(std::filesystem::exists(pkg + "/old.bin"));
    EXPECT_FALSE(std::filesystem::exists(pkg + "/new.bin"));

    struct Both {
        StepSeam a{"publish-swap", EINVAL, false};
        StepSeam b{"publish-rename", EIO, false};
        static int hit(void* user, const char* s) {
            auto* self = static_cast<Both*>(user);
            if (int e = StepSeam::hit(&self->a, s)) return e;
            return StepSeam::hit(&self->b, s);
        }
    } both;
    const ModsFsSeam seam2{Both::hit, &both};
    mods_fs_set_seam(&seam2);
    const std::string before = tree_listing(root);
    EXPECT_FALSE(install(v2, &error, true));
    EXPECT_EQ(error.substr(0, 34), "cannot publish installed package: ");
    EXPECT_EQ(tree_listing(root), before) << "old version back, nothing else left";

    StepSeam swap_fails{"publish-swap", EIO, false};
    const ModsFsSeam seam3{StepSeam::hit, &swap_fails};
    mods_fs_set_seam(&seam3);
    EXPECT_FALSE(install(v2, &error, true));
    EXPECT_EQ(error.substr(0, 38), "cannot replace the installed package: ");
    EXPECT_EQ(tree_listing(root), before);
}

// A process killed at any step finds the previous version (or, once the
// publishing step is done, the new one) whole, and the catalog loads.
TEST_F(Install, CrashAtEachStepKeepsWholeVersions) {
    const std::string v1 = archive("v1.snesmod", archive_of({{"manifest.toml", good_manifest()}, {"old.bin", "1"}}));
    const std::string v2 = archive("v2.snesmod", archive_of({{"manifest.toml", good_manifest()}, {"new.bin", "2"}}));
    const std::string fresh =
        archive("f.snesmod", archive_of({{"manifest.toml", manifest_text("fresh", "1", feature_text("f"))}}));
    auto packages = [&] { return tree_listing(root + "/packages"); };
    std::string error;
    ASSERT_TRUE(install(v1, &error)) << error;
    const std::string old_tree = packages(), old_root = tree_listing(root);
    ASSERT_TRUE(install(v2, &error, true));
    const std::string new_tree = packages(), new_root = tree_listing(root);
    ASSERT_TRUE(install(v1, &error, true));
    std::filesystem::copy(root + "/packages/pkg/1.0", root + "/../old-copy", std::filesystem::copy_options::recursive);
    struct Case {
        const char* step;
        bool exchange;   // the file system can swap
        int found;       // 0 the old version, 1 the new one, 2 the old one set aside
    };
    const Case cases[] = {
        {"stage-mkdir", true, 0},   {"stage-file", true, 0},      {"stage-sync", true, 0},
        {"publish-mkdir", true, 0}, {"publish-swap", true, 0},    {"old-remove", true, 1},
        {"publish-dirsync", true, 1},
        // Without an exchange there is one window between the two renames:
        // the old version then waits whole under a name the scan skips.
        {"publish-rename", false, 2}, {"old-remove", false, 1},
    };
    for (const Case& c : cases) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            struct Seam {
                const char* step;
                bool exchange;
                static int hit(void* user, const char* s) {
                    auto* self = static_cast<Seam*>(user);
                    if (std::strcmp(s, self->step) == 0) _exit(9);
                    if (!self->exchange && std::strcmp(s, "publish-swap") == 0) return EINVAL;
                    return 0;
                }
            } kill{c.step, c.exchange};
            const ModsFsSeam seam{Seam::hit, &kill};
            mods_fs_set_seam(&seam);
            std::string e;
            install(v2, &e, true);
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 9) << c.step;
        const char* how = c.exchange ? "" : " (no exchange)";
        if (c.found == 2) {
            EXPECT_EQ(packages(), "D pkg\n") << c.step << how;
            int aside = 0;
            for (const auto& e : std::filesystem::directory_iterator(root)) {
                if (!e.path().filename().string().starts_with(".replaced-")) continue;
                ++aside;
                EXPECT_EQ(tree_listing(e.path().string()), tree_listing(root + "/../old-copy")) << c.step;
            }
            EXPECT_EQ(aside, 1) << c.step;
        } else {
            EXPECT_EQ(packages(), c.found ? new_tree : old_tree) << c.step << how;
        }
        // The next catalog load puts right what the kill left: the whole
        // mod root holds one whole version and nothing staged or set aside.
        ASSERT_TRUE(load()) << c.step << ": " << rt.last_error;
        EXPECT_EQ(tree_listing(root), c.found == 1 ? new_root : old_root) << c.step << how;
        EXPECT_EQ(rt.catalog.count("pkg"), 1u) << c.step << how;
        // Put version 1 back for the next case.
        ASSERT_TRUE(install(v1, &error, true)) << error;
    }
    // A fresh install killed before its rename publishes nothing.
    const pid_t child = fork();
    if (child == 0) {
        StepSeam die{"publish-rename", 0, true};
        const ModsFsSeam seam{StepSeam::hit, &die};
        mods_fs_set_seam(&seam);
        std::string e;
        install(fresh, &e);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_FALSE(std::filesystem::exists(root + "/packages/fresh/1"));
    EXPECT_TRUE(load());
    // Only the package folder made for it stays, empty (the scan passes it over).
    std::string with_parent = old_root;
    with_parent.insert(with_parent.find("D packages/pkg\n"), "D packages/fresh\n");
    EXPECT_EQ(tree_listing(root), with_parent) << "the staged copy was left behind";
}

// A kill during a received install leaves its bytes under .incoming-*; the
// next catalog load removes them, and a .replaced-* version whose place was
// taken is removed rather than kept forever.
TEST_F(Install, LoadClearsWhatAKilledReceiveLeft) {
    const std::string v1 = archive("v1.snesmod", archive_of({{"manifest.toml", good_manifest()}, {"old.bin", "1"}}));
    std::string error;
    ASSERT_TRUE(install(v1, &error)) << error;
    const std::string whole = tree_listing(root);
    write_file(root + "/.incoming-123.snesmod", std::string(4096, 'z'));
    make_dirs(root + "/.staging-456/deep");
    write_file(root + "/.staging-456/deep/big.bin", std::string(4096, 'y'));
    std::filesystem::copy(root + "/packages/pkg/1.0", root + "/.replaced-789", std::filesystem::copy_options::recursive);
    ASSERT_TRUE(load());
    EXPECT_EQ(tree_listing(root), whole);
    EXPECT_EQ(rt.catalog.count("pkg"), 1u);
}

TEST_F(Install, ReceivedBytes) {
    const std::string bytes = archive_of({{"manifest.toml", good_manifest()}, {"x.bin", "xyz"}});
    std::string upper = sha_hex(bytes);
    for (char& ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    char id[16], version[16], error[160];
    const char* mismatch =
        "the package that arrived is not the one the host sent (digest mismatch); nothing was installed";
    struct Case {
        const char* why;
        const void* data;
        int size;
        std::string digest;
        int ok;
        const char* error;
    };
    const Case cases[] = {
        {"nothing", bytes.data(), 0, upper, 0, "nothing was received"},
        {"negative size", bytes.data(), -5, upper, 0, "nothing was received"},
        {"null data", nullptr, 10, upper, 0, "nothing was received"},
        {"no digest", bytes.data(), int(bytes.size()), "", 0, "refusing to install without a digest to check against"},
        {"63 digits", bytes.data(), int(bytes.size()), upper.substr(0, 63), 0, mismatch},
        {"other bytes", bytes.data(), int(bytes.size()) - 1, upper, 0, mismatch},
        {"upper-case digest", bytes.data(), int(bytes.size()), upper, 1, ""},
        {"again: replaces", bytes.data(), int(bytes.size()), sha_hex(bytes), 1, ""},
    };
    for (const Case& c : cases) {
        std::strcpy(error, "stale");
        EXPECT_EQ(mods_install_received(c.data, c.size, c.digest.c_str(), id, sizeof id, version, sizeof version, error,
                                        sizeof error),
                  c.ok)
            << c.why;
        EXPECT_STREQ(error, c.error) << c.why;
        EXPECT_STREQ(id, c.ok ? "pkg" : "") << c.why;
    }
    EXPECT_EQ(rt.package_states.at("pkg").selected_version, "1.0");
    for (const auto& e : std::filesystem::directory_iterator(root))
        EXPECT_TRUE(e.path().filename() == "packages") << "left behind: " << e.path();
    // Buffers given with a size of 0 or below are no buffers.
    EXPECT_EQ(mods_install_received(bytes.data(), int(bytes.size()), upper.c_str(), id, -1, version, 0, nullptr, 0), 1);
    rt.initialised = false;
    EXPECT_EQ(mods_install_received(bytes.data(), int(bytes.size()), upper.c_str(), nullptr, 0, nullptr, 0, error,
                                    sizeof error),
              0);
    EXPECT_STREQ(error, "mod runtime is not initialized");
}
