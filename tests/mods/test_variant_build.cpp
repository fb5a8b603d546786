// A package variant's image build: each failure text in the order the
// build tries them, the copier-header rule, and the image handed out.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "mods/variant.h"
#include "mods_test_util.h"
#include "patch_encoder.h"
#include "variant_test_util.h"

namespace {

// Byte i is i * 37 + seed + i / 512, modulo 256. Without the last term the bytes would repeat
// every 256, and a file with its first 512 bytes cut off would look like the start of the whole
// file. With it, seed 3 gives byte 0 the value 3 and byte 512 the value 4, so a wrong skip shows.
std::string pattern(size_t n, uint8_t seed) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = char(uint8_t(i * 37 + seed + (i >> 9)));
    return s;
}

// The variant `v` lives for a whole test and keeps what earlier steps set, so a step changes just
// the fields it is about. The package state is in the global runtime, not in `v`; the two meet
// through the ids "pkg", "f" and "rom", which have to agree.
struct VariantBuild : ::testing::Test {
    TempDir dir;
    PackageManifest* m = nullptr;
    Variant v{};
    void SetUp() override {
        m = &variant_test_package(dir.path);
        ModResource r;
        r.feature = "f";
        r.id = "rom";
        m->resources.push_back(r);
        std::snprintf(v.id, sizeof v.id, "hack");
        std::snprintf(v.package_id, sizeof v.package_id, "pkg");
        std::snprintf(v.feature, sizeof v.feature, "f");
    }
    // The runtime is global, so enabled flags and resource paths set here would otherwise reach
    // the next test.
    void TearDown() override { mods_runtime() = ModRuntime{}; }
    void set_module(const char* id) { std::snprintf(v.module, sizeof v.module, "%s", id); }
    // Takes effect only while `v.source_rom` names "rom"; with that field empty the build uses the
    // launched image.
    void set_resource(const std::string& path) {
        mods_runtime().package_states["pkg"].features["f"].resource_paths["rom"] = path;
    }
    // The build's result; the image, when one was made, lands in `image`.
    int build(const std::string* launched, std::string* image = nullptr) {
        uint8_t* out = nullptr;
        uint64_t size = 0;
        const int r = build_variant_image(&v, launched ? reinterpret_cast<const uint8_t*>(launched->data()) : nullptr,
                                          launched ? launched->size() : 0, &out, &size);
        // Copied before the free below, as the caller owns the buffer.
        if (r && image) image->assign(reinterpret_cast<const char*>(out), size_t(size));
        if (!r) {
            EXPECT_EQ(out, nullptr) << "nothing handed out on failure";
        }
        std::free(out);
        return r;
    }
};

}  // namespace

// Each step cures the failure before it and meets the next one, so the steps depend on their order
// and can't be shuffled.
TEST_F(VariantBuild, FailuresInTheOrderTheyAreTried) {
    const std::string src = pattern(4096, 1);
    std::string patched = src;
    patched.replace(0x10, 4, "HACK");
    // The module expects the patched bytes, so the bare source can't pass for it. The other
    // module's image has the same length, which leaves content as the only difference.
    variant_test_module("vb-mod", patched);
    variant_test_module("vb-other", pattern(4096, 9));
    const std::string patch_path = dir.path + "/hack.ips";

    mods_runtime().package_states["pkg"].features["f"].enabled = 0;
    EXPECT_EQ(build(&src), 0);
    EXPECT_STREQ(v.status, "enable it in Mods");
    mods_runtime().package_states["pkg"].features["f"].enabled = 1;

    set_module("absent");
    EXPECT_EQ(build(&src), 0);
    EXPECT_STREQ(v.status, "module 'absent' is not part of this build");
    EXPECT_EQ(v.program_module, nullptr);
    set_module("vb-mod");

    // Naming a resource switches the source from the launched image to a file. No path is chosen
    // yet, then one is chosen that doesn't exist: two separate texts.
    std::snprintf(v.source_rom, sizeof v.source_rom, "rom");
    EXPECT_EQ(build(&src), 0);
    EXPECT_STREQ(v.status, "select the required ROM in Mods");
    set_resource(dir.path + "/missing.sfc");
    EXPECT_EQ(build(&src), 0);
    EXPECT_STREQ(v.status, "ROM file not found");
    // Back to the launched image, so that passing none is what fails next.
    v.source_rom[0] = 0;

    EXPECT_EQ(build(nullptr), 0);
    EXPECT_STREQ(v.status, "no source ROM");

    v.has_source_sha256 = 1;
    EXPECT_EQ(build(&src), 0);
    EXPECT_STREQ(v.status, "ROM does not match the required image");
    sha256(src.data(), src.size(), v.source_sha256);

    std::snprintf(v.patch, sizeof v.patch, "%s", patch_path.c_str());
    EXPECT_EQ(build(&src), 0);
    EXPECT_STREQ(v.status, "patch file missing");
    write_file(patch_path, "PATCH" + penc::rec(0x10, "HACK"));   // no "EOF"
    EXPECT_EQ(build(&src), 0);
    EXPECT_STREQ(v.status, "patch is not a valid IPS or BPS file");
    // The target is right and the actions carry it whole, never reading the source. Only the
    // source checksum can refuse this patch.
    penc::Bps other;
    other.source = pattern(4096, 2);
    other.target = patched;
    other.actions = penc::tread(patched);
    write_file(patch_path, other.build());
    EXPECT_EQ(build(&src), 0);
    EXPECT_STREQ(v.status, "patch was made for a different source ROM");

    // This patch applies, so the build now gets as far as the target digest, which is filled in
    // only after the mismatch.
    write_file(patch_path, penc::ips(penc::rec(0x10, "HACK")));
    v.has_target_sha256 = 1;
    EXPECT_EQ(build(&src), 0);
    EXPECT_STREQ(v.status, "patched ROM does not match its declared digest");
    sha256(patched.data(), patched.size(), v.target_sha256);

    // Both digests hold by now, which shows the module's own image check comes after them.
    set_module("vb-other");
    EXPECT_EQ(build(&src), 0);
    EXPECT_STREQ(v.status, "image does not match module 'vb-other'");

    set_module("vb-mod");
    std::string image;
    ASSERT_EQ(build(&src, &image), 1) << v.status;
    EXPECT_STREQ(v.status, "");
    EXPECT_EQ(image, patched);
    EXPECT_NE(v.program_module, nullptr);
    EXPECT_EQ(build_variant_image(&v, reinterpret_cast<const uint8_t*>(src.data()), src.size(), nullptr, nullptr), 1)
        << "without an output the image is only checked";
}

TEST_F(VariantBuild, ACopierHeaderIsSkippedOnlyAtHalfAKilobyteOver) {
    struct HeaderCase { size_t file_size; size_t skip; const char* module; };
    const HeaderCase k_cases[] = {
        {(1u << 20) + 512, 512, "vb-1m"},    // 1 MiB plus a copier header
        {(1u << 20) + 511, 0, "vb-odd"},     // read whole
    };
    for (const HeaderCase& c : k_cases) {
        const std::string file = pattern(c.file_size, 3);
        // Module and digest both describe the bytes after the skip. For 1049088 bytes that is the
        // last 1048576; for 1049087 it is the whole file. Skipping wrongly in either case fails
        // the build.
        variant_test_module(c.module, file.substr(c.skip));
        set_module(c.module);
        const std::string path = dir.path + "/" + c.module + ".sfc";
        write_file(path, file);
        set_resource(path);
        std::snprintf(v.source_rom, sizeof v.source_rom, "rom");
        v.has_source_sha256 = 1;
        sha256(file.data() + c.skip, file.size() - c.skip, v.source_sha256);
        std::string image;
        // Differs from the file, so the build passes only if the named resource wins over the
        // launched image.
        const std::string unused = "launched image is not the source";
        ASSERT_EQ(build(&unused, &image), 1) << c.file_size << ": " << v.status;
        EXPECT_EQ(image.size(), c.file_size - c.skip);
        EXPECT_EQ(image, file.substr(c.skip));
    }
}

TEST_F(VariantBuild, ActivationRunsTheBuiltImageAndOwnsIt) {
    const std::string src = pattern(2048, 5);
    std::string patched = src;
    patched.replace(0, 2, "OK");
    variant_test_module("vb-act", patched);
    write_file(dir.path + "/p.ips", penc::ips(penc::rec(0, "OK")));
    // The record names its patch by id; the manifest entry "p" of feature "f" supplies the file
    // name and the target digest, hence the flag checked below.
    ModVariant mv = variant_test_record("act", "vb-act");
    mv.patch = "p";
    m->variants.push_back(mv);
    m->patches.push_back({"f", "p", "p.ips", variant_test_hex(patched)});
    // Gives the removal at the end of the test a builtin to fall back on.
    register_builtin_variant("base", 0, 0, 0, 0, 0, 0, 0);
    register_mod_variants(mods_runtime());
    Variant* act = find_variant("act");
    ASSERT_NE(act, nullptr);
    EXPECT_EQ(act->has_target_sha256, 1u);

    refresh_variant_readiness(reinterpret_cast<const uint8_t*>(src.data()), src.size());
    EXPECT_EQ(act->ready, 1u) << act->status;
    // Readiness follows the source passed in. The activation below still succeeds after this,
    // because it is given its own source.
    refresh_variant_readiness(nullptr, 0);
    EXPECT_EQ(act->ready, 0u);
    EXPECT_STREQ(act->status, "no source ROM");

    const uint8_t* out = nullptr;
    uint64_t size = 0;
    int owned = 0;
    char err[160];
    ASSERT_EQ(activate_variant("act", 2, reinterpret_cast<const uint8_t*>(src.data()), src.size(), &out, &size,
                               &owned, err, sizeof err),
              1)
        << err;
    // Owned means the caller frees the image, so the const is cast away below.
    EXPECT_EQ(owned, 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out), size_t(size)), patched);
    std::free(const_cast<uint8_t*>(out));
    EXPECT_EQ(active_variant(), act);
    EXPECT_EQ(current_module(), act->program_module) << "the variant's module is current";

    // With its patch gone the variant can't be built again. The second call asks for profile 1, so
    // finding 2 afterwards proves the failed activation changed nothing there.
    std::remove((dir.path + "/p.ips").c_str());
    EXPECT_EQ(activate_variant("act", 1, reinterpret_cast<const uint8_t*>(src.data()), src.size(), &out, &size,
                               &owned, err, sizeof err),
              0);
    EXPECT_STREQ(err, "patch file missing") << "the build's text is the activation's";
    EXPECT_EQ(act->ready, 0u);
    EXPECT_EQ(active_profile(), 2) << "the active state stays";

    ASSERT_EQ(active_variant(), act);
    remove_package_variants();
    ASSERT_NE(active_variant(), nullptr);
    EXPECT_STREQ(active_variant()->id, "base") << "an active package variant gives way to the first builtin";
}
