// The patched-ROM cache with the mod system's real appliers, installed when
// a launcher visit starts with no patch link set.
#include <string>

#include "launcher/launcher_patch_cache.h"
#include "media_fixture.h"
#include "mods/patch_encoder.h"

namespace {

class RealAppliers : public MediaTest {
protected:
    void SetUp() override {
        MediaTest::SetUp();
        // The link is shared by the whole process, so one left by another test has to be cleared
        // before init() starts the visit.
        launcher_patch_link_set(nullptr);
        source_ = std::string(4096, 'S');
        spit("game.sfc", source_);
        sha1_ = sha1_text(source_);
        // Points into sha1_, so that string must not change while the descriptor is in use. The
        // strings are members because the descriptor keeps raw pointers to them for the whole
        // test.
        list_[0] = sha1_.c_str();
        d_.expected_sha1 = list_;
        d_.expected_sha1_count = 1;
        d_.rom_patch = 1;
        cache_ = path("cache");
        d_.patch_cache_dir = cache_.c_str();
    }
    void TearDown() override {
        launcher_patch_link_set(nullptr);
        MediaTest::TearDown();
    }
    std::string source_, sha1_, cache_;
    const char* list_[1];
};

}  // namespace

TEST_F(RealAppliers, IpsAndBpsPublishAndAWrongSourceIsRefused) {
    penc::Bps bps;
    bps.source = source_;
    bps.target = source_.substr(0, 100) + "BPS!";
    // Copies the first 100 source bytes and then adds 4 literal ones, which gives the 104-byte
    // target.
    bps.actions = penc::sread(100) + penc::tread("BPS!");
    penc::Bps other = bps;
    // Changed after the copy, so this patch differs from the good one only in the source it was
    // made for.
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
        // An empty result marks a patch that must be refused, and there is no published file to
        // compare.
        if (r.want.empty()) {
            EXPECT_EQ(patched_rom_cache_build(m), 0);
            EXPECT_STREQ(m->patch_status, "Patch rejected: wrong source, invalid data, or checksum failure.");
            continue;
        }
        ASSERT_EQ(patched_rom_cache_build(m), 1) << m->patch_status;
        EXPECT_EQ(slurp(m->published_launch_path), r.want);
    }
}
