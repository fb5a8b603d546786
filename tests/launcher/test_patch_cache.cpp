// The patched-ROM cache and the MSU-1 image, through a small test applier
// installed on the launcher's patch link: IPS records after the source's
// CRC-32, so a patch refuses any other source (as BPS does).
#include <cstdlib>
#include <cstring>
#include <string>

#include <dirent.h>

#include "launcher/launcher_patch_cache.h"
#include "media_fixture.h"
#include "mods/patch_encoder.h"

namespace {

// Writes the n low bytes of v with the highest first: be(16, 3) gives the bytes 0, 0, 16. Bits
// above those n bytes are dropped without notice.
std::string be(uint32_t v, int n) {
    std::string s;
    for (int i = n - 1; i >= 0; --i) s.push_back(char((v >> (8 * i)) & 0xFF));
    return s;
}

// "PATCH", one record writing `data` at `offset`, "EOF".
std::string ips(uint32_t offset, const std::string& data) {
    // The offset gets 3 bytes and the length 2, so a record can start no later than 0xFFFFFF and
    // carry at most 0xFFFF bytes.
    return "PATCH" + be(offset, 3) + be(uint32_t(data.size()), 2) + data + "EOF";
}

// Works on a copy of the source and writes the records into it, so the result has the same size as
// the source. On success the caller owns the malloc'd buffer; on failure neither output is set.
int ips_apply_test(const uint8_t* src, size_t n, const uint8_t* p, size_t pn, uint8_t** out, size_t* out_n) {
    if (pn < 8 || std::memcmp(p, "PATCH", 5) != 0) return 0;
    size_t size = n;
    // malloc(0) may return null, which the next line would take for lack of memory, so an empty
    // source still asks for one byte.
    uint8_t* o = static_cast<uint8_t*>(std::malloc(n ? n : 1));
    if (!o) return 0;
    std::memcpy(o, src, n);
    size_t i = 5;
    // The end mark is looked for where the next record's offset would start. The length test comes
    // first and keeps the three compared bytes inside the patch.
    while (i + 3 <= pn && std::memcmp(p + i, "EOF", 3) != 0) {
        if (i + 5 > pn) break;
        // Both fields are big-endian. The record made by ips(16, "PATCHED") has the offset bytes
        // 0, 0, 16 and the length bytes 0, 7, so off is 16 and len is 7.
        const size_t off = size_t(p[i]) << 16 | size_t(p[i + 1]) << 8 | p[i + 2];
        const size_t len = size_t(p[i + 3]) << 8 | p[i + 4];
        i += 5;
        // Checked before the copy: i + len keeps the read inside the patch and off + len keeps the
        // write inside the buffer. A length of zero, which marks a run-length record in IPS, is
        // refused.
        if (len == 0 || i + len > pn || off + len > size) {
            // The caller has not been given the buffer yet, so it has to be freed here.
            std::free(o);
            return 0;
        }
        std::memcpy(o + off, p + i, len);
        i += len;
    }
    *out = o;
    *out_n = size;
    return 1;
}

// Takes the first four bytes as the big-endian CRC-32 of the expected source and passes the rest
// on as a plain IPS patch. The CRC-32 is compared first, so a patch made for other data is refused
// before any record is read.
int checked_apply(const uint8_t* src, size_t n, const uint8_t* p, size_t pn, uint8_t** out, size_t* out_n) {
    if (pn < 4) return 0;
    const uint32_t want = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    if (launcher_crc32(src, n) != want) return 0;
    return ips_apply_test(src, n, p + 4, pn - 4, out, out_n);
}


// Looks at the names directly inside dir and not in its subfolders. A folder that cannot be opened
// counts as holding none.
bool any_tmp(const std::string& dir) {
    DIR* d = opendir(dir.c_str());
    if (!d) return false;
    bool found = false;
    while (dirent* e = readdir(d)) {
        const std::string n = e->d_name;
        // The size test comes first because size() - 4 would wrap round for a shorter name.
        found = found || (n.size() > 4 && n.substr(n.size() - 4) == ".tmp");
    }
    closedir(d);
    return found;
}

class PatchCache : public MediaTest {
protected:
    void SetUp() override {
        MediaTest::SetUp();
        // Static, so the address handed to the launcher is still valid after SetUp returns.
        static const LauncherPatchLink link{checked_apply, ips_apply_test};
        launcher_set_patch_link(&link);
        source_ = std::string(4096, 'S');
        spit("game.sfc", source_);
        sha1_ = sha1_text(source_);
        // Borrows the text of sha1_, which therefore must not be reassigned while the descriptor
        // is in use.
        list_[0] = sha1_.c_str();
        d_.expected_sha1 = list_;
        d_.expected_sha1_count = 1;
        d_.rom_patch = 1;
        // Neither level of this folder exists yet, so the first build has to create both.
        cache_ = path("cache/nested");
        d_.patch_cache_dir = cache_.c_str();
    }
    void TearDown() override {
        // The link stays installed after the fixture is gone, so it is cleared for the tests that
        // follow.
        launcher_set_patch_link(nullptr);
        MediaTest::TearDown();
    }
    std::string patch_for(const std::string& src) {
        // The CRC-32 belongs to src, which need not be source_: given other text, this makes a
        // well-formed patch that checked_apply refuses.
        return be(launcher_crc32(src.data(), src.size()), 4) + ips(16, "PATCHED");
    }
    std::string source_, sha1_, cache_;
    const char* list_[1];
};

TEST_F(PatchCache, PublishesUnderBothDigests) {
    const std::string patch = patch_for(source_);
    spit("fix.ips", patch);
    LauncherModel* m = init("game.sfc");
    ASSERT_TRUE(m->sha1_ok);
    launcher_rom_patch_set(m, "fix.ips");
    ASSERT_EQ(patched_rom_cache_build(m), 1) << m->patch_status;
    // Built from the source's SHA-1, the patch's SHA-1 and the media's extension. A change to
    // either input therefore gives another file name and cannot be mistaken for an older result.
    const std::string name = cache_ + "/" + sha1_ + "-" + sha1_text(patch) + ".sfc";
    EXPECT_EQ(std::string(m->published_launch_path), name);
    // No digest of the result was compared (an IPS patch carries none and no
    // release SHA-1 is declared): the status must not claim one.
    EXPECT_STREQ(m->patch_status, "Patch prepared.");
    std::string want = source_;
    want.replace(16, 7, "PATCHED");
    EXPECT_EQ(slurp(name), want);
    EXPECT_EQ(std::string(m->settings.patched_sha1), sha1_text(want));
    // Once a patched image is published, the launch path is that image and no longer the selected
    // media.
    EXPECT_EQ(std::string(launcher_launch_path(m)), name);
    EXPECT_FALSE(any_tmp(cache_));
    // Twice: the same file again.
    ASSERT_EQ(patched_rom_cache_build(m), 1);
    EXPECT_EQ(std::string(m->published_launch_path), name);
    // A trailing slash gives no doubled separator.
    static std::string slash;
    // The descriptor keeps only a pointer to the text, so the string has static storage.
    slash = cache_ + "/";
    d_.patch_cache_dir = slash.c_str();
    ASSERT_EQ(patched_rom_cache_build(m), 1);
    EXPECT_EQ(std::string(m->published_launch_path), name);
}

// "Checksum-verified" only when the release's patched SHA-1 was compared
// with the result.
TEST_F(PatchCache, VerifiedOnlyWhenADigestWasCompared) {
    spit("fix.ips", patch_for(source_));
    std::string want = source_;
    want.replace(16, 7, "PATCHED");
    // The release digest is worked out from a result patched by hand, independently of the cache.
    const std::string release = sha1_text(want);
    d_.patched_rom_sha1 = release.c_str();
    LauncherModel* m = init("game.sfc");
    launcher_rom_patch_set(m, "fix.ips");
    ASSERT_EQ(patched_rom_cache_build(m), 1) << m->patch_status;
    EXPECT_STREQ(m->patch_status, "Patch prepared and checksum-verified.");
    // release ends with this function while the descriptor lives on in the fixture, so the pointer
    // is taken back.
    d_.patched_rom_sha1 = nullptr;
}

TEST_F(PatchCache, HeaderedSourceRetriesTheHashedPart) {
    // The file is 512 + 4,096 = 4,608 bytes, but the patch carries the CRC-32 of the 4,096-byte
    // image. checked_apply refuses the whole file, so only a second try on the part after the
    // header can succeed.
    spit("game.smc", std::string(512, 'H') + source_);
    spit("fix.ips", patch_for(source_));  // made for the bare image
    LauncherModel* m = init("game.smc");
    ASSERT_TRUE(m->sha1_ok);
    launcher_rom_patch_set(m, "fix.ips");
    ASSERT_EQ(patched_rom_cache_build(m), 1) << m->patch_status;
    // The header is not put back: the published image is as long as the bare one.
    EXPECT_EQ(slurp(m->published_launch_path).size(), source_.size());
    EXPECT_NE(std::string(m->published_launch_path).find(".smc"), std::string::npos);
}

TEST_F(PatchCache, Refusals) {
    spit("fix.ips", patch_for(source_));
    spit("wrong.ips", patch_for("another source"));
    struct Case {
        const char* name;
        std::string patch;
        const char* release;
        const char* status;
    } cases[] = {
        {"wrong source", "wrong.ips", nullptr, "Patch rejected: wrong source, invalid data, or checksum failure."},
        {"unreadable", "missing.ips", nullptr, "Could not read the source ROM or patch file."},
        {"other release", "fix.ips", "0000000000000000000000000000000000000000",
         "This executable was built for a different patch release."},
    };
    for (const Case& c : cases) {
        // A null release leaves the patched digest undeclared. In the third row the patch itself
        // is good, so only the declared release can cause the refusal.
        d_.patched_rom_sha1 = c.release;
        LauncherModel* m = init("game.sfc");
        launcher_rom_patch_set(m, c.patch.c_str());
        EXPECT_EQ(patched_rom_cache_build(m), 0) << c.name;
        EXPECT_STREQ(m->patch_status, c.status) << c.name;
        EXPECT_STREQ(m->published_launch_path, "") << c.name;
    }
    d_.patched_rom_sha1 = nullptr;
    // Only a CRC-32 declared: never verified enough.
    d_.expected_sha1_count = 0;
    d_.check_crc32 = 1;
    d_.expected_crc32 = launcher_crc32(source_.data(), source_.size());
    LauncherModel* m = init("game.sfc");
    launcher_rom_patch_set(m, "fix.ips");
    EXPECT_EQ(patched_rom_cache_build(m), 0);
    EXPECT_STREQ(m->patch_status, "The source ROM must verify before applying a patch.");
    // The cache folder cannot be made: nothing is left behind.
    d_.expected_sha1_count = 1;
    spit("blocker", "file");
    static std::string blocked;
    // The parent is a regular file, so no folder can be made below it, even by a user whom
    // permissions would not stop.
    blocked = path("blocker/sub");
    d_.patch_cache_dir = blocked.c_str();
    m = init("game.sfc");
    launcher_rom_patch_set(m, "fix.ips");
    EXPECT_EQ(patched_rom_cache_build(m), 0);
    EXPECT_STREQ(m->patch_status, "Could not write the patched-ROM cache.");
    EXPECT_FALSE(any_tmp(dir_));
}

TEST_F(PatchCache, ToggleAndExtensions) {
    LauncherModel* m = init("game.sfc");
    launcher_rom_patch_toggle(m);
    EXPECT_STREQ(m->patch_status, "Select a patch file first.");
    // Without a patch file the toggle only sets the message and stays off.
    EXPECT_EQ(m->settings.rom_patch_enabled, 0);
    EXPECT_EQ(patched_rom_cache_build(m), 1);  // nothing to patch
    // With patching off the build counts as a success and records the plain media as its source.
    EXPECT_STREQ(m->settings.patched_source_path, "game.sfc");
    spit("fix.ips", patch_for(source_));
    spit("noext", source_);
    spit("long.extension_over", source_);
    // The first name has no extension and the second one has 15 characters with its dot. Both fall
    // back to ".rom".
    for (const char* media : {"noext", "long.extension_over"}) {
        m = init(media);
        launcher_rom_patch_set(m, "fix.ips");
        ASSERT_EQ(patched_rom_cache_build(m), 1) << media;
        const std::string p = m->published_launch_path;
        EXPECT_EQ(p.substr(p.size() - 4), ".rom") << media;
    }
}

TEST_F(PatchCache, Msu1ImageBecomesTheMedia) {
    d_.check_crc32 = 1;
    d_.expected_crc32 = launcher_crc32(source_.data(), source_.size());
    d_.msu1 = 1;
    d_.msu1_patch_path = "msu.ips";
    // This patch has no CRC-32 in front. checked_apply would read "PATC" as the checksum and
    // refuse it, so it has to go through the link's second function.
    spit("msu.ips", ips(0, "MSU"));
    LauncherModel* m = init("game.sfc");
    ASSERT_TRUE(m->msu1_offer);
    msu1_rom_write(m);
    // The new name puts ".msu1" between stem and extension, and the media selection moves to it.
    EXPECT_STREQ(m->media_path, "game.msu1.sfc");
    EXPECT_EQ(slurp("game.msu1.sfc").substr(0, 3), "MSU");
    EXPECT_FALSE(m->msu1_offer);  // written: not offered again
    EXPECT_FALSE(file_exists("game.msu1.sfc.tmp"));
    // A bad patch leaves the media.
    m = init("game.sfc");
    // At 7 bytes this is below the 8-byte minimum, so ips_apply_test refuses it before reading any
    // record.
    spit("msu.ips", "garbage");
    msu1_rom_write(m);
    EXPECT_STREQ(m->media_path, "game.sfc");
    launcher_msu1_offer_skip(m);
    EXPECT_FALSE(m->msu1_offer);
    EXPECT_TRUE(m->msu1_offer_done);
}

}  // namespace

// The mod system's real appliers, installed when a visit starts with no
// patch link set.
class RealAppliers : public PatchCache {
protected:
    void SetUp() override {
        PatchCache::SetUp();
        // Has to follow the base SetUp, which installs the test applier. Cleared again, the link
        // is empty when init() starts the visit.
        launcher_set_patch_link(nullptr);
    }
};

TEST_F(RealAppliers, IpsAndBpsPublishAndAWrongSourceIsRefused) {
    penc::Bps bps;
    bps.source = source_;
    bps.target = source_.substr(0, 100) + "BPS!";
    // 100 bytes read from the source and 4 literal ones make a 104-byte target, so this patch also
    // shows a result shorter than its source.
    bps.actions = penc::sread(100) + penc::tread("BPS!");
    penc::Bps other = bps;
    // Target and actions are already copied, so only the expected source differs.
    other.source = "another source";
    struct Row {
        const char* file;
        std::string patch;
        std::string want;   // empty: refused
    } rows[] = {
        {"fix.ips", penc::ips(penc::rec(16, "PATCHED")), std::string(source_).replace(16, 7, "PATCHED")},
        {"fix.bps", bps.build(), bps.target},
        {"other.bps", other.build(), ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.file);
        spit(r.file, r.patch);
        LauncherModel* m = init("game.sfc");
        launcher_rom_patch_set(m, r.file);
        // An empty expected result stands for a refusal, where no published file may be read.
        if (r.want.empty()) {
            EXPECT_EQ(patched_rom_cache_build(m), 0);
            EXPECT_STREQ(m->patch_status, "Patch rejected: wrong source, invalid data, or checksum failure.");
            continue;
        }
        ASSERT_EQ(patched_rom_cache_build(m), 1) << m->patch_status;
        EXPECT_EQ(slurp(m->published_launch_path), r.want);
    }
}
