// The reproducible package archive, package digests and the transfer of a
// package from one mod root to another.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>

#include "mods/mods_catalog.h"
#include "mods/mods_install.h"
#include "mods/mods_zip.h"
#include "mods_fixture.h"

namespace {

// Shared base for the cases. rt is a reference to the process-wide runtime, so the assignment in
// TearDown overwrites that object itself, and a root loaded by one case does not reach the next.
struct Pack : ::testing::Test, ModRoot {
    ModRuntime& rt = mods_runtime();
    void TearDown() override { rt = ModRuntime{}; }
    // Gives an empty vector on failure, so empty() is the refusal check in the cases below. The
    // error text is written only on failure; after a success the caller's string keeps what it
    // held before.
    std::vector<uint8_t> pack(const std::string& dir_path, std::string* error = nullptr) {
        std::vector<uint8_t> out;
        std::string e;
        if (!mods_pack_package(dir_path, &out, &e)) {
            if (error) *error = e;
            out.clear();
        }
        return out;
    }
    // Lists the names in directory order without sorting, which lets a caller check the order of
    // the archive. The check inside is an EXPECT because the ASSERT macros need a function that
    // returns void.
    std::vector<std::string> names(const std::vector<uint8_t>& zip) {
        std::vector<ZipEntry> entries;
        std::string e;
        EXPECT_TRUE(zip_read_directory(zip.data(), zip.size(), &entries, &e)) << e;
        std::vector<std::string> out;
        for (const ZipEntry& z : entries) out.push_back(z.name);
        return out;
    }
};

void set_time(const std::string& path, time_t sec) {
    const struct timespec t[2] = {{sec, 0}, {sec, 0}};
    utimensat(AT_FDCWD, path.c_str(), t, 0);
}

}  // namespace

TEST_F(Pack, BytesDependOnlyOnPathsAndContents) {
    const std::string a = dir.path + "/one", b = dir.path + "/two";
    make_dirs(a + "/a");
    write_file(a + "/a/b", "inner");
    write_file(a + "/a-b", "beside");
    write_file(a + "/manifest.toml", "m");
    // The same tree made in another order, with other dates.
    write_file(dir.path + "/tmp-first", "");
    make_dirs(b);
    write_file(b + "/manifest.toml", "m");
    write_file(b + "/a-b", "beside");
    make_dirs(b + "/a");
    make_dirs(b + "/empty");   // folders themselves are not recorded
    write_file(b + "/a/b", "inner");
    // The two dates lie on either side of what matters: 1000 seconds after the epoch is before
    // 1980, where zip dates begin, and 2000000000 falls in 2033. Any use of the file dates would
    // make the two archives differ.
    set_time(b + "/a/b", 1000);
    set_time(b + "/a-b", 2000000000);
    const std::vector<uint8_t> pa = pack(a), pb = pack(b);
    // Needed before the comparison: two failed packs would both be empty and so compare equal.
    ASSERT_FALSE(pa.empty());
    EXPECT_EQ(pa, pb);
    set_time(a + "/manifest.toml", 5);
    EXPECT_EQ(pack(a), pa) << "touching a file changes nothing";
    // Component order: the file inside "a" before "a-b" ("-" sorts below
    // "/", so a whole-path byte order would give the opposite).
    EXPECT_EQ(names(pa), (std::vector<std::string>{"a/b", "a-b", "manifest.toml"}));
    // Stored, zero dates, the reader takes it back byte for byte.
    std::vector<ZipEntry> entries;
    std::string e;
    ASSERT_TRUE(zip_read_directory(pa.data(), pa.size(), &entries, &e));
    ZipData d;
    // Entry 0 is "a/b" by the order checked above, hence the expected text "inner".
    ASSERT_TRUE(zip_read_entry(pa.data(), pa.size(), entries[0], &d, &e)) << e;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(d.data), d.size), "inner");
    EXPECT_EQ(entries[0].method, 0);
    // Bytes 10 to 13 of the first local header are its time and date fields, two bytes each. The
    // OR is zero only when all four bytes are.
    EXPECT_EQ(pa[10] | pa[11] | pa[12] | pa[13], 0) << "no time or date";
}

// One file "a" holding "x": local header, name and byte (32), central
// record and name (47), end record (22).
TEST_F(Pack, SmallestArchiveLayout) {
    const std::string one = dir.path + "/one";
    make_dirs(one);
    write_file(one + "/a", "x");
    const std::vector<uint8_t> z = pack(one);
    // The fixed parts are 30, 46 and 22 bytes; the name is stored twice and the data once, so
    // 30+1+1 + 46+1 + 22 = 101. An ASSERT, because the reads below index the vector by fixed
    // offsets.
    ASSERT_EQ(z.size(), 101u);
    // Zip fields are little-endian. The shift binds tighter than the OR, so the second byte
    // becomes the high one: 14 00 gives 20.
    auto u16 = [&](size_t at) { return unsigned(z[at] | z[at + 1] << 8); };
    // u16 returns unsigned, so moving the upper half up by 16 bits cannot overflow a signed int.
    auto u32 = [&](size_t at) { return uint32_t(u16(at) | u16(at + 2) << 16); };
    EXPECT_EQ(u32(0), 0x04034B50u);
    EXPECT_EQ(u32(14), crc32("x", 1));
    EXPECT_EQ(u32(18), 1u);
    // The name follows the 30 fixed bytes and the data follows the name directly, which leaves no
    // room for an extra field.
    EXPECT_EQ(z[30], 'a');
    EXPECT_EQ(z[31], 'x');
    EXPECT_EQ(u32(32), 0x02014B50u);
    EXPECT_EQ(u16(36), 20u) << "made by host 0, version 2.0";
    EXPECT_EQ(u16(38), 20u);
    EXPECT_EQ(u32(32 + 38), 0u) << "no external attributes";
    EXPECT_EQ(u32(32 + 42), 0u) << "the local header's offset";
    // The end record starts where the directory stops: 32 + 47 = 79.
    EXPECT_EQ(u32(79), 0x06054B50u);
    EXPECT_EQ(u16(79 + 8), 1u);
    EXPECT_EQ(u32(79 + 12), 47u) << "directory size";
    EXPECT_EQ(u32(79 + 16), 32u) << "directory offset";
}

TEST_F(Pack, Refusals) {
    const std::string only_dir = dir.path + "/only-dir";
    // Only a folder inside: since folders are not recorded there is nothing to pack, and the
    // result is the same error as for a path that does not exist.
    make_dirs(only_dir + "/sub");
    std::string error;
    EXPECT_TRUE(pack(only_dir, &error).empty());
    EXPECT_EQ(error, "package directory is empty");
    EXPECT_TRUE(pack(dir.path + "/absent", &error).empty());
    EXPECT_EQ(error, "package directory is empty");

    const std::string linked = dir.path + "/linked";
    make_dirs(linked);
    write_file(dir.path + "/secret", "from elsewhere");
    write_file(linked + "/inside", "x");
    // What counts is where a link leads, not that it is a link: this target lies inside the
    // package, the one of "leak" below lies beside it.
    std::filesystem::create_symlink(linked + "/inside", linked + "/ok-link");
    EXPECT_FALSE(pack(linked).empty()) << "a link to a file of the package is fine";
    std::filesystem::create_symlink(dir.path + "/secret", linked + "/leak");
    // One bad link refuses the whole package, although "inside" and "ok-link" packed well a moment
    // ago. The message names the path relative to the package.
    EXPECT_TRUE(pack(linked, &error).empty());
    EXPECT_EQ(error, "unsafe path in package: leak");

    if (geteuid() != 0) {   // root reads any folder
        const std::string closed = dir.path + "/closed";
        make_dirs(closed + "/locked");
        write_file(closed + "/a", "x");
        write_file(closed + "/locked/b", "y");
        // Mode 0 stops the listing of "locked" while "a" stays readable. The pack must then fail
        // as a whole, not give an archive that lacks "locked/b".
        chmod((closed + "/locked").c_str(), 0);
        EXPECT_TRUE(pack(closed, &error).empty());
        // The fixed prefix is 25 characters long; the rest of the message is not compared.
        EXPECT_EQ(error.substr(0, 25), "cannot walk the package: ");
        // Gives the folder its rights back, without which a later removal of the tree could not
        // enter it.
        chmod((closed + "/locked").c_str(), 0755);
    }
}

TEST_F(Pack, FileCountLimit) {
    const std::string many = dir.path + "/many";
    make_dirs(many);
    // Files f0 to f4095 are exactly 4096 and still accepted; "one-more" is number 4097 and tips it
    // over. The files are empty, so the count alone decides.
    for (int i = 0; i < 4096; ++i) write_file(many + "/f" + std::to_string(i), "");
    EXPECT_FALSE(pack(many).empty());
    write_file(many + "/one-more", "");
    std::string error;
    EXPECT_TRUE(pack(many, &error).empty());
    EXPECT_EQ(error, "package has too many files");
}

TEST_F(Pack, DigestsAndTransferToASecondRoot) {
    const std::string pkg = put_package(root, "pkg", "1.0", feature_text("f"));
    write_file(pkg + "/data.bin", std::string(1000, 'd'));
    ASSERT_TRUE(load());
    char digest[65];
    // A digest is 64 hex digits and a terminator, so 64 bytes are one too few. The call then
    // leaves an empty string, not a cut digest.
    EXPECT_EQ(mods_package_digest("pkg", "1.0", digest, 64), 0);
    EXPECT_STREQ(digest, "");
    ASSERT_EQ(mods_package_digest("pkg", nullptr, digest, 65), 1);
    // The digest is the hash of the packed archive itself. pack runs twice here, once for the
    // pointer and once for the size; both results live until the end of the full expression and
    // hold the same bytes because packing is reproducible.
    EXPECT_EQ(std::string(digest), sha_hex(std::string(reinterpret_cast<const char*>(pack(pkg).data()), pack(pkg).size())));
    EXPECT_EQ(mods_package_digest("pkg", "2.0", nullptr, 0), 0);

    void* data = nullptr;
    int size = 0;
    char sent[65], error[128];
    // The refused calls come first, while data is still null, so the check below also shows that a
    // failure hands out no buffer.
    EXPECT_EQ(mods_pack_for_transfer("pkg", "1.0", &data, &size, sent, 64, error, sizeof error), 0);
    EXPECT_STREQ(error, "digest buffer too small");
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(mods_pack_for_transfer("nope", "1.0", &data, &size, sent, 65, error, sizeof error), 0);
    EXPECT_STREQ(error, "not installed: nope");
    EXPECT_EQ(mods_pack_for_transfer("pkg", "9", &data, &size, sent, 65, error, sizeof error), 0);
    EXPECT_STREQ(error, "pkg is not installed at version 9");
    EXPECT_EQ(mods_pack_for_transfer("pkg", "1.0", nullptr, &size, sent, 65, error, sizeof error), 0);
    EXPECT_STREQ(error, "bad arguments");
    ASSERT_EQ(mods_pack_for_transfer("pkg", "1.0", &data, &size, sent, 65, error, sizeof error), 1) << error;
    EXPECT_STREQ(sent, digest);
    // The buffer belongs to the caller and goes back through mods_free, so the bytes are copied
    // out before that.
    const std::string bytes(static_cast<const char*>(data), size_t(size));
    mods_free(data);

    // The peer: its own root in the same process.
    ModRoot peer;
    // From here on the calls work on the peer's root: mods_install_received takes no root
    // argument, and data.bin is later found under peer.root.
    ASSERT_TRUE(peer.load());
    char id[96], version[32];
    ASSERT_EQ(mods_install_received(bytes.data(), int(bytes.size()), sent, id, sizeof id, version, sizeof version,
                                    error, sizeof error),
              1)
        << error;
    char peer_digest[65];
    ASSERT_EQ(mods_package_digest("pkg", "1.0", peer_digest, sizeof peer_digest), 1);
    // The peer's digest comes from its installed files, so equality means that unpacking and
    // packing again gave the sender's bytes.
    EXPECT_STREQ(peer_digest, digest);
    EXPECT_EQ(read_text(peer.root + "/packages/pkg/1.0/data.bin"), std::string(1000, 'd'));
}

// An install or removal of a version drops its cached digest: a stale one
// would let changed content through a digest-pinned allowlist.
TEST_F(Pack, ReinstallDropsTheCachedDigest) {
    ASSERT_TRUE(load());
    std::string digest;
    EXPECT_FALSE(mods_compute_package_digest(rt, "pkg", "1.0", &digest)) << "not installed yet";
    // The two archives share id and version and differ in the single byte of "x", so the second
    // install replaces the first under the same key.
    const std::string one = archive_of({{"manifest.toml", manifest_text("pkg", "1.0", feature_text("f"))}, {"x", "1"}});
    const std::string two = archive_of({{"manifest.toml", manifest_text("pkg", "1.0", feature_text("f"))}, {"x", "2"}});
    char error[128];
    ASSERT_EQ(mods_install_received(one.data(), int(one.size()), sha_hex(one).c_str(), nullptr, 0, nullptr, 0, error,
                                    sizeof error),
              1)
        << error;
    std::string first;
    // This call also fills the cache; without it the second install would have no old digest to
    // drop.
    ASSERT_TRUE(mods_compute_package_digest(rt, "pkg", "1.0", &first));
    ASSERT_EQ(mods_install_received(two.data(), int(two.size()), sha_hex(two).c_str(), nullptr, 0, nullptr, 0, error,
                                    sizeof error),
              1);
    std::string second;
    ASSERT_TRUE(mods_compute_package_digest(rt, "pkg", "1.0", &second));
    EXPECT_NE(first, second);
}
