// The variant registry without a console: registration rules, package
// variants from the mod runtime, save folders, the last selection and
// activation. Each test runs in its own process under ctest; the first one
// needs the registry as the process starts.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/run/runtime.h"
#include "core/run/saves.h"
#include "mods/variant.h"
#include "mods_test_util.h"
#include "variant_test_util.h"

namespace {

namespace fs = std::filesystem;

// The saves root every activation of this process starts from.
struct SavesRoot : ::testing::Environment {
    // Other cases reach this path through g_root to work out the folders they expect.
    TempDir dir;
    // googletest runs environments before the first test, so the root is in place before any
    // activation.
    void SetUp() override { saves_set_dir(dir.path.c_str()); }
};
// googletest takes ownership of the environment and deletes it, so g_root is a borrowed pointer.
// The registration happens during static initialisation, ahead of RUN_ALL_TESTS.
SavesRoot* g_root = static_cast<SavesRoot*>(::testing::AddGlobalTestEnvironment(new SavesRoot));

// Everything but the id and the module stays zero or empty, so the registry's defaults apply and
// the variant starts out not ready. snprintf cuts a text that is too long for its field and still
// terminates it.
Variant package_image(const char* id) {
    Variant v{};
    std::snprintf(v.id, sizeof v.id, "%s", id);
    std::snprintf(v.module, sizeof v.module, "main");
    return v;
}

// Takes a plain function pointer, so a lambda passed here cannot capture variables. googletest
// allows one capture of stderr at a time, so the body must not start another.
std::string captured(void (*body)()) {
    testing::internal::CaptureStderr();
    body();
    return testing::internal::GetCapturedStderr();
}

// Stands for a launched ROM. For a builtin the registry hands it back unchanged, so four bytes are
// enough.
const uint8_t k_rom[4] = {1, 2, 3, 4};

// The registry has no reset: every case starts from the registry of a new
// process, which ctest gives each test.
struct VariantRegistry : ::testing::Test {
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running.
        if (variant_count() != 0) GTEST_SKIP() << "needs a fresh process (ctest runs each test alone)";
    }
};

}  // namespace

TEST_F(VariantRegistry, RemovalWithNoBuiltinLeavesNothingActive) {
    EXPECT_EQ(active_variant(), nullptr);
    Variant img = package_image("only-pkg");
    ASSERT_NE(register_package_variant(&img), nullptr);
    EXPECT_EQ(active_variant(), nullptr) << "a package variant never becomes active by registering";
    // Removal has to cope with a registry that has no builtin to fall back on.
    remove_package_variants();
    EXPECT_EQ(variant_count(), 0u);
    EXPECT_EQ(active_variant(), nullptr);
    char err[64];
    const uint8_t* out = nullptr;
    uint64_t out_size = 0;
    int owned = 0;
    // The id was valid until the removal, so this also shows that a removed variant can no longer
    // be found.
    EXPECT_EQ(activate_variant("only-pkg", 1, k_rom, 4, &out, &out_size, &owned, err, sizeof err), 0);
    EXPECT_STREQ(err, "unknown variant") << "an empty registry";
}

TEST_F(VariantRegistry, RegistrationRulesAndDefaults) {
    // The empty strings ask for the defaults checked below: the id serves as display name and save
    // namespace, "main" as the module and "default" as the group.
    Variant* base = register_builtin_variant("base", "", "", "", 5, 1, 0x1234, 7);
    ASSERT_NE(base, nullptr);
    EXPECT_STREQ(base->display_name, "base");
    EXPECT_STREQ(base->module, "main");
    EXPECT_STREQ(base->save_namespace, "base");
    EXPECT_STREQ(base->selector_group, "default");
    EXPECT_EQ(base->selector_wram.address, 0x1234u);
    EXPECT_EQ(base->ready, 1u);
    EXPECT_EQ(active_variant(), base) << "the first builtin becomes active";
    // A lower selector order than base, which makes no difference to which builtin is active.
    ASSERT_NE(register_builtin_variant("second", "Second", "mod2", "g", 1, 0, 0, 0), nullptr);
    EXPECT_EQ(active_variant(), base);

    Variant img = package_image("hack");
    // More than the variant can hold. The count must be cut, because a later loop up to poke_count
    // would otherwise run past the array.
    img.boot.poke_count = 50;
    Variant* hack = register_package_variant(&img);
    ASSERT_NE(hack, nullptr);
    EXPECT_STREQ(hack->status, "not yet checked");
    EXPECT_EQ(hack->boot.poke_count, VARIANT_BOOT_POKES_MAX) << "clamped to 8";
    EXPECT_STREQ(hack->save_namespace, "hack");
    EXPECT_STREQ(hack->selector_group, "default");
    EXPECT_EQ(hack->builtin, 0u);

    // run does the refused registration and returns what it printed; line is the exact text
    // expected, so an extra message fails too.
    struct Refusal { const char* what; std::string (*run)(); const char* line; };
    const Refusal k_refusals[] = {
        {"builtin twice", [] { return captured([] { EXPECT_EQ(register_builtin_variant("base", 0, 0, 0, 0, 0, 0, 0), nullptr); }); },
         "[variant] duplicate builtin id 'base'\n"},
        {"builtin over a package id",
         [] { return captured([] { EXPECT_EQ(register_builtin_variant("hack", 0, 0, 0, 0, 0, 0, 0), nullptr); }); },
         "[variant] duplicate builtin id 'hack'\n"},
        {"package over a builtin id", [] {
             return captured([] {
                 Variant i = package_image("base");
                 EXPECT_EQ(register_package_variant(&i), nullptr);
             });
         },
         "[variant] package variant 'base' collides with the title's builtin variant; ignored\n"},
    };
    for (const Refusal& r : k_refusals) EXPECT_EQ(r.run(), r.line) << r.what;
    EXPECT_EQ(variant_count(), 3u) << "refusals change nothing";
    EXPECT_EQ(register_builtin_variant("", 0, 0, 0, 0, 0, 0, 0), nullptr);
    // A missing id is refused like an empty one, while the other text arguments may be null and
    // then take their defaults.
    EXPECT_EQ(register_builtin_variant(nullptr, 0, 0, 0, 0, 0, 0, 0), nullptr);
    EXPECT_EQ(register_package_variant(nullptr), nullptr);

    // Set by hand so that the replacement below has a flag to keep; the new image itself has ready
    // at 0.
    hack->ready = 1;
    Variant again = package_image("hack");
    std::snprintf(again.display_name, sizeof again.display_name, "Hack v2");
    // The same slot is reused, so a pointer to the variant obtained earlier stays good and shows
    // the new contents.
    Variant* replaced = register_package_variant(&again);
    EXPECT_EQ(replaced, hack) << "replaced in place";
    EXPECT_STREQ(hack->display_name, "Hack v2");
    EXPECT_EQ(hack->ready, 1u) << "its ready flag stays";
    EXPECT_EQ(variant_count(), 3u);
    EXPECT_EQ(find_variant("hack"), hack);
    EXPECT_EQ(find_variant(nullptr), nullptr);
    // With three entries the valid indices are 0 to 2; the first one past the end gives null.
    EXPECT_EQ(variant_at(3), nullptr);
}

// A package (one a netplay host sent, say) must not take another package's
// variant id, nor a save namespace that writes into the title's saves or
// another package's.
TEST_F(VariantRegistry, PackagesCannotTakeOverIdsOrSaveFolders) {
    ASSERT_NE(register_builtin_variant("base", 0, 0, 0, 0, 0, 0, 0), nullptr);
    ASSERT_NE(register_builtin_variant("second", 0, 0, 0, 0, 0, 0, 0), nullptr);
    // Builds an image that has an owner. An empty ns makes the registry use the id as the
    // namespace, so a1 also claims the folder name "a1".
    auto of = [](const char* package, const char* id, const char* ns) {
        Variant v = package_image(id);
        std::snprintf(v.package_id, sizeof v.package_id, "%s", package);
        std::snprintf(v.save_namespace, sizeof v.save_namespace, "%s", ns);
        return v;
    };
    Variant a1 = of("pkg-a", "a1", "");
    Variant* first = register_package_variant(&a1);
    ASSERT_NE(first, nullptr);
    // Same namespace as a1, but also the same package, so it is allowed; the row with "b2" below
    // tries the same from pkg-b and is refused.
    Variant a_shared = of("pkg-a", "a2", "a1");
    EXPECT_NE(register_package_variant(&a_shared), nullptr) << "a package may share its own namespace";

    struct Refusal {
        const char* why;
        Variant image;
        const char* line;
    };
    // The first row has a namespace of its own, so the id alone causes the refusal; the next two
    // have free ids, so the namespace does. In the last row both the id and the default namespace
    // clash, and the message shows that the builtin id is checked first.
    const Refusal k_refusals[] = {
        {"another package's variant id", of("pkg-b", "a1", "b-own"),
         "[variant] package variant 'a1' of package 'pkg-b' is already registered by package 'pkg-a'; ignored\n"},
        {"a builtin id as namespace", of("pkg-b", "b1", "base"),
         "[variant] package variant 'b1' of package 'pkg-b': save namespace 'base' belongs to the title's variant "
         "'base'; ignored\n"},
        {"another package's namespace", of("pkg-b", "b2", "a1"),
         "[variant] package variant 'b2' of package 'pkg-b': save namespace 'a1' belongs to package 'pkg-a'; "
         "ignored\n"},
        {"a default namespace (the id) equal to a builtin's", of("pkg-b", "second", ""),
         "[variant] package variant 'second' collides with the title's builtin variant; ignored\n"},
    };
    for (const Refusal& r : k_refusals) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(register_package_variant(&r.image), nullptr) << r.why;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), r.line) << r.why;
    }
    // Two builtins plus a1 and a2.
    EXPECT_EQ(variant_count(), 4u) << "refusals change nothing";
    // The refused registration by pkg-b must not have changed the owner of the existing entry
    // either.
    EXPECT_STREQ(find_variant("a1")->package_id, "pkg-a");

    // The owner re-registering its own id replaces it in place.
    Variant again = of("pkg-a", "a1", "");
    std::snprintf(again.display_name, sizeof again.display_name, "A1 v2");
    // The check against taken ids goes by package, so the owner gets its old slot back.
    EXPECT_EQ(register_package_variant(&again), first);
    EXPECT_STREQ(first->display_name, "A1 v2");
    EXPECT_EQ(variant_count(), 4u);
}

TEST_F(VariantRegistry, TheThirtyThirdOfEitherKindIsDropped) {
    register_builtin_variant("b0", 0, 0, 0, 0, 0, 0, 0);
    // Starts at 1 because b0 is there already, which makes the ids p1 to p31 and fills all 32
    // places.
    for (uint32_t i = variant_count(); i < VARIANT_MAX; ++i) {
        Variant img = package_image(("p" + std::to_string(i)).c_str());
        ASSERT_NE(register_package_variant(&img), nullptr);
    }
    ASSERT_EQ(variant_count(), 32u);
    EXPECT_EQ(captured([] { EXPECT_EQ(register_builtin_variant("b33", 0, 0, 0, 0, 0, 0, 0), nullptr); }),
              "[variant] registry full (32); 'b33' dropped\n");
    EXPECT_EQ(captured([] {
                  Variant img = package_image("p33");
                  EXPECT_EQ(register_package_variant(&img), nullptr);
              }),
              "[variant] registry full (32); 'p33' dropped\n");
    // p5 is one of the ids registered in the loop, so this replaces an entry and the full registry
    // does not matter.
    Variant same = package_image("p5");
    EXPECT_NE(register_package_variant(&same), nullptr) << "a replacement needs no room";
}

TEST_F(VariantRegistry, RemovalKeepsBuiltinsInOrderAndReseatsTheActive) {
    // The registration order is pa, one, pb, two, so both builtins have a package variant in front
    // of them and must move when those go.
    Variant a = package_image("pa");
    register_package_variant(&a);
    Variant* one = register_builtin_variant("one", 0, 0, 0, 0, 0, 0, 0);
    Variant b = package_image("pb");
    register_package_variant(&b);
    register_builtin_variant("two", 0, 0, 0, 0, 0, 0, 0);
    ASSERT_EQ(active_variant(), one);
    remove_package_variants();
    ASSERT_EQ(variant_count(), 2u);
    // Looked up again by index: removal shifts the entries down, so the pointer in "one" may no
    // longer lead to that variant.
    EXPECT_STREQ(variant_at(0)->id, "one");
    EXPECT_STREQ(variant_at(1)->id, "two");
    EXPECT_STREQ(active_variant()->id, "one") << "an active builtin stays active after moving down";

    const uint8_t* out = nullptr;
    uint64_t out_size = 0;
    int owned = 0;
    // A null error buffer of size 0 is accepted when the caller does not want the text.
    ASSERT_EQ(activate_variant("two", 1, k_rom, 4, &out, &out_size, &owned, nullptr, 0), 1);
    // Puts a package variant back so that the second removal has something to take away while
    // "two" is active.
    register_package_variant(&a);
    remove_package_variants();
    EXPECT_STREQ(active_variant()->id, "two") << "a builtin stays active";
}

TEST_F(VariantRegistry, SaveFoldersAndProfileClamps) {
    Variant* b = register_builtin_variant("base", 0, 0, 0, 0, 0, 0, 0);
    Variant img = package_image("hack");
    // Differs from the id, so the expected folders show that the namespace names the folder.
    std::snprintf(img.save_namespace, sizeof img.save_namespace, "hack-saves");
    Variant* p = register_package_variant(&img);
    struct DirCase { const Variant* v; int profile; const char* root; const char* want; };
    // Profiles are clamped to 1 to 3, so 0 and -4 act as 1 and 7 as 3. A null or empty root
    // becomes "saves", and without a variant the root comes back as it is.
    const DirCase k_dirs[] = {
        {b, 1, "r", "r"},                        // profile 1 of a builtin: the plain root
        {b, 0, nullptr, "saves"},
        {b, 2, "", "saves/variants/base/p2"},
        {b, 7, "r", "r/variants/base/p3"},
        {p, 1, "r", "r/variants/hack-saves/p1"}, // package variants always get a folder
        {p, -4, "r", "r/variants/hack-saves/p1"},
        {nullptr, 3, "r", "r"},
    };
    for (const DirCase& c : k_dirs) {
        char buf[128];
        EXPECT_EQ(variant_save_dir(c.v, c.profile, c.root, buf, sizeof buf), int(strlen(c.want)));
        EXPECT_STREQ(buf, c.want) << c.profile;
    }
    // Too small on purpose. The result counts as snprintf does: "root" 4, "/variants" 9, "/base" 5
    // and "/p2" 3 make 21, so a caller can tell a cut path by comparing it with the buffer size.
    char cut[4];
    EXPECT_EQ(variant_save_dir(b, 2, "root", cut, sizeof cut), 21) << "the full length when cut";

    const uint8_t* out = nullptr;
    uint64_t out_size = 0;
    // Starts at 1, so the 0 checked below must have been written by the activation.
    int owned = 1;
    const std::string root = g_root->dir.path;
    testing::internal::CaptureStderr();
    // Profile 0 is clamped to 1, and for a builtin that means the plain root without a variants
    // folder.
    ASSERT_EQ(activate_variant("base", 0, k_rom, 4, &out, &out_size, &owned, nullptr, 0), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[variant] active 'base' (module default) profile 1 saves=" + root + "\n");
    EXPECT_EQ(out, k_rom);
    EXPECT_EQ(out_size, 4u);
    EXPECT_EQ(owned, 0) << "the launched image stays the caller's";
    EXPECT_EQ(active_profile(), 1);
    EXPECT_STREQ(saves_dir(), root.c_str());

    // Profile 7 is clamped to 3, and the activation creates the folder it names.
    ASSERT_EQ(activate_variant("base", 7, k_rom, 4, &out, &out_size, &owned, nullptr, 0), 1);
    EXPECT_EQ(active_profile(), 3);
    EXPECT_EQ(std::string(saves_dir()), root + "/variants/base/p3");
    EXPECT_TRUE(fs::is_directory(root + "/variants/base/p3"));
    // The current saves folder is now the one of p3. Building on that would give a variants folder
    // inside p3, so the registry has to go back to the root it started from.
    ASSERT_EQ(activate_variant("base", 2, k_rom, 4, &out, &out_size, &owned, nullptr, 0), 1);
    EXPECT_EQ(std::string(saves_dir()), root + "/variants/base/p2") << "the first root, never nested";

    char id[64];
    int profile = 0;
    // No explicit write came before: a successful activation records its own selection, here the
    // last of the three.
    EXPECT_EQ(read_last_selection(root.c_str(), id, sizeof id, &profile), 1);
    EXPECT_STREQ(id, "base");
    EXPECT_EQ(profile, 2);
    // No temporary file may be left next to the finished one.
    EXPECT_FALSE(fs::exists(root + "/variants/last-selection.txt.tmp"));
}

TEST_F(VariantRegistry, ActivationFailuresChangeNoActiveState) {
    Variant* b = register_builtin_variant("base", 0, 0, 0, 0, 0, 0, 0);
    register_builtin_variant("other", 0, 0, 0, 0, 0, 0, 0);
    const uint8_t* out = nullptr;
    uint64_t out_size = 0;
    int owned = 0;
    // Old text in the buffer, so a failure that forgot to write its reason would be noticed.
    char err[64] = "stale";
    // outs says whether the call gets a place to store the image pointer; without one the request
    // is invalid even though the id and the image are fine.
    struct Fail { const char* id; const uint8_t* image; uint64_t size; bool outs; const char* text; };
    const Fail k_fail[] = {
        {nullptr, k_rom, 4, true, "invalid variant request"},
        {"other", k_rom, 4, false, "invalid variant request"},
        {"ghost", k_rom, 4, true, "unknown variant"},
        {"other", nullptr, 4, true, "no launched ROM"},   // ready, but nothing to run
        {"other", k_rom, 0, true, "no launched ROM"},
    };
    for (const Fail& f : k_fail) {
        // Most rows ask for "other" with profile 2, neither of which is current, so a failure that
        // switched too early would show in the two checks after the loop.
        EXPECT_EQ(activate_variant(f.id, 2, f.image, f.size, f.outs ? &out : nullptr, &out_size, &owned, err,
                                   sizeof err),
                  0);
        EXPECT_STREQ(err, f.text);
    }
    EXPECT_EQ(active_variant(), b);
    EXPECT_EQ(active_profile(), 1);
}

TEST_F(VariantRegistry, LastSelectionFileCases) {
    register_builtin_variant("base", 0, 0, 0, 0, 0, 0, 0);
    TempDir dir;
    const std::string file = dir.path + "/variants/last-selection.txt";
    char id[64];
    int profile = 9;
    EXPECT_EQ(read_last_selection(dir.path.c_str(), id, sizeof id, &profile), 0) << "no file";
    // A null id marks a case where the outputs are not looked at.
    struct Case { const char* text; int result; const char* id; int profile; };
    static const Case k_cases[] = {
        {"base\n2\n", 1, "base", 2},
        {"base\r\n3\r\n", 1, "base", 3},
        {"\r\n2\n", 0, nullptr, 0},          // an empty first line is no selection
        {"base\n5\n", 1, "base", 1},         // out of range reads as 1
        {"base\n", 1, "base", 1},
        {"ghost\n2\n", 0, "ghost", 2},       // copied, but no variant has it
    };
    fs::create_directories(dir.path + "/variants");
    for (const Case& c : k_cases) {
        write_file(file, c.text);
        // Reset before each case, so values left by the one before cannot pass for this one's
        // result.
        std::snprintf(id, sizeof id, "-");
        profile = 0;
        EXPECT_EQ(read_last_selection(dir.path.c_str(), id, sizeof id, &profile), c.result) << c.text;
        if (c.id) {
            EXPECT_STREQ(id, c.id) << c.text;
            EXPECT_EQ(profile, c.profile) << c.text;
        }
    }
    write_file(file, "base\n2\n");
    // The file is valid here, so the 0 comes from the missing buffer alone.
    EXPECT_EQ(read_last_selection(dir.path.c_str(), nullptr, 0, &profile), 0) << "a null buffer gives 0";
    // Room for two letters and the terminator. The call still gives 1 although no variant is
    // called "ba", so the full id from the file is what gets looked up. The profile pointer may be
    // null.
    char small[3];
    EXPECT_EQ(read_last_selection(dir.path.c_str(), small, sizeof small, nullptr), 1);
    EXPECT_STREQ(small, "ba");

    // Neither a nor b exists yet.
    const std::string nested = dir.path + "/a/b";
    // 7 goes into the file unclamped; the range is applied on reading, where 5 came back as 1
    // above.
    EXPECT_EQ(write_last_selection(nested.c_str(), find_variant("base"), 7), 1);
    std::ifstream in(nested + "/variants/last-selection.txt");
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(all, "base\n7\n") << "folders made on the way; the profile as passed";
    // A null variant writes an empty first line, which the reader takes as no selection, so this
    // is how a selection is cleared.
    EXPECT_EQ(write_last_selection(nested.c_str(), nullptr, 1), 1);
    std::ifstream in2(nested + "/variants/last-selection.txt");
    std::string all2((std::istreambuf_iterator<char>(in2)), std::istreambuf_iterator<char>());
    EXPECT_EQ(all2, "\n1\n");
    // A plain file in the place of the root makes it impossible to create the variants folder
    // below it.
    write_file(dir.path + "/blocked", "x");
    EXPECT_EQ(write_last_selection((dir.path + "/blocked").c_str(), nullptr, 1), 0) << "a file where the folder goes";
}

TEST_F(VariantRegistry, PackageVariantsComeFromTheSelectedManifests) {
    TempDir dir;
    // A reference into the global mod runtime: the records added to m are what
    // register_mod_variants(mods_runtime()) sees.
    PackageManifest& m = variant_test_package(dir.path);
    ModVariant v = variant_test_record("hack", "hackmod");
    v.display_name = "The Hack";
    v.selector_group = "title";
    // 2^32 + 3 has 3 in its low 32 bits, which is the order expected further down.
    v.selector_order = (int64_t(1) << 32) + 3;   // truncated to 32 bits
    v.selector_wram_set = true;
    v.selector_wram_address = 0x1F00;
    v.selector_wram_value = 2;
    v.source_rom = "rom";
    v.patch = "p";
    // Ten pokes with rising addresses. Eight are kept, the first ones, so the last kept is number
    // 7 at 0x7E0107.
    for (uint32_t i = 0; i < 10; ++i) v.boot_pokes.push_back({0x7E0100 + i, uint8_t(i)});
    v.boot_entry = 0x8000;
    m.variants.push_back(v);
    ModResource r;
    r.feature = "f";
    r.id = "rom";
    // 64 digits make 32 bytes: 31 times 0xAA and then 0x0F, so checking bytes 0 and 31 covers the
    // order as well as the upper-case digit.
    r.sha256 = std::string(62, 'a') + "0F";   // upper case accepted
    m.resources.push_back(r);
    // The length is right and one digit is wrong, so the digest is dropped while the variant
    // itself is still registered.
    ModPatch p{"f", "p", "patches/hack.ips", std::string(63, 'b') + "g"};   // not all hex
    m.patches.push_back(p);
    ModVariant bad_ns = variant_test_record("climb");
    // As a folder name this would lead out of the variants folder.
    bad_ns.save_namespace = "..";
    m.variants.push_back(bad_ns);
    ModVariant nested = variant_test_record("nested");
    // A separator would make two folder levels out of one name.
    nested.save_namespace = "a/b";
    m.variants.push_back(nested);
    ModVariant long_id = variant_test_record(std::string(70, 'x'));
    m.variants.push_back(long_id);
    // 64 characters leave no room for the terminator. Such a name is refused rather than cut,
    // since a cut name would mean a different module.
    ModVariant long_module = variant_test_record("longmod", std::string(64, 'm'));
    m.variants.push_back(long_module);
    ModVariant long_ns = variant_test_record("longns");
    // One more than the 63 characters that ASaveFolderThatWouldBeCutFails registers successfully.
    long_ns.save_namespace = std::string(64, 'n');
    m.variants.push_back(long_ns);

    register_builtin_variant("base", 0, 0, 0, 0, 0, 0, 0);
    // One capture covers all five refusals; the checks below search for the texts and so do not
    // depend on their order.
    testing::internal::CaptureStderr();
    register_mod_variants(mods_runtime());
    const std::string lines = testing::internal::GetCapturedStderr();
    EXPECT_NE(lines.find("[variant] package variant 'climb': save namespace '..' is not one folder name; ignored"),
              std::string::npos) << lines;
    EXPECT_NE(lines.find("'nested': save namespace 'a/b'"), std::string::npos) << lines;
    EXPECT_NE(lines.find("'" + std::string(70, 'x') + "': its id is too long"), std::string::npos) << lines;
    EXPECT_NE(lines.find("'longmod': its module is too long"), std::string::npos) << lines;
    EXPECT_NE(lines.find("'longns': its save namespace is too long"), std::string::npos) << lines;
    // The builtin and hack, out of six records in the manifest.
    ASSERT_EQ(variant_count(), 2u) << "only the variant that fits is registered";
    const Variant* h = find_variant("hack");
    ASSERT_NE(h, nullptr);
    EXPECT_STREQ(h->display_name, "The Hack");
    EXPECT_STREQ(h->module, "hackmod");
    // The record named no namespace, so the id is used.
    EXPECT_STREQ(h->save_namespace, "hack");
    EXPECT_STREQ(h->selector_group, "title");
    EXPECT_EQ(h->selector_order, 3);
    EXPECT_EQ(h->selector_wram.set, 1);
    EXPECT_EQ(h->selector_wram.address, 0x1F00u);
    EXPECT_STREQ(h->package_id, "pkg");
    EXPECT_STREQ(h->source_rom, "rom");
    EXPECT_EQ(h->has_source_sha256, 1u);
    EXPECT_EQ(h->source_sha256[31], 0x0F);
    EXPECT_EQ(h->source_sha256[0], 0xAA);
    EXPECT_EQ(std::string(h->patch), dir.path + "/patches/hack.ips") << "joined with one separator";
    EXPECT_EQ(h->has_target_sha256, 0u) << "a non-hex digit leaves the digest unset";
    EXPECT_EQ(h->boot.poke_count, 8u);
    EXPECT_EQ(h->boot.pokes[7].address, 0x7E0107u);
    EXPECT_EQ(h->boot.entry, 0x8000u);
    EXPECT_STREQ(h->status, "not yet checked");

    // The same folder with a trailing slash. Registering again replaces hack in place, and the
    // joined path must not get a second separator.
    m.package_dir = dir.path + "/";
    register_mod_variants(mods_runtime());
    EXPECT_EQ(std::string(find_variant("hack")->patch), dir.path + "/patches/hack.ips");
    // The runtime is global, so it is emptied before the case ends and no manifest for this
    // temporary folder stays behind.
    mods_runtime() = ModRuntime{};
}

TEST_F(VariantRegistry, FrameDriversBindByModule) {
    Variant* b = register_builtin_variant("base", 0, "m1", 0, 0, 0, 0, 0);
    Variant* o = register_builtin_variant("other", 0, "m2", 0, 0, 0, 0, 0);
    // Static because the table hands back the very pointers it was given, so the descriptors have
    // to outlive the registration.
    static PortDescriptor own{};
    static PortDescriptor newer{};
    register_frame_driver("m1", &own);
    EXPECT_EQ(frame_driver_for(b), &own);
    register_frame_driver("m1", &newer);
    EXPECT_EQ(frame_driver_for(b), &newer) << "a second binding replaces the first";
    // No driver is bound to "m2", so the generic one comes back, named after the variant it was
    // asked for.
    PortDescriptor* generic = frame_driver_for(o);
    ASSERT_NE(generic, nullptr);
    EXPECT_STREQ(generic->name, "other");
    EXPECT_STREQ(generic->save_prefix, "save");
    EXPECT_EQ(generic->run_frame, frame_driver_run);
    EXPECT_EQ(generic->render_frame, frame_driver_render);
    EXPECT_EQ(generic->stop, frame_driver_stop);
    // The generic driver leaves this entry null.
    EXPECT_EQ(generic->reset, nullptr);
    EXPECT_EQ(frame_driver_for(nullptr), nullptr);
    // Without an id the name is left alone, here the one from the call for o.
    EXPECT_STREQ(generic_frame_driver(nullptr)->name, "other") << "keeps the last id";
    register_frame_driver("m1", nullptr);
    // The same address as before: there is one generic descriptor shared by all variants without a
    // driver of their own, and asking for another variant changes what it holds.
    EXPECT_EQ(frame_driver_for(b), generic) << "a null driver falls back to the generic one";
    // Uses more names than the table has places, so the binding for "m2" that follows finds no
    // room.
    for (int i = 0; i < 20; ++i) register_frame_driver(("x" + std::to_string(i)).c_str(), &own);
    register_frame_driver("m2", &own);
    EXPECT_EQ(frame_driver_for(o), generic) << "a full table ignores new bindings";
}

TEST_F(VariantRegistry, ASaveFolderThatWouldBeCutFails) {
    Variant img = package_image("long");
    // 63 characters are the most that fit the field, so registration succeeds and the length
    // becomes a problem later, when root, variants, namespace and profile are joined into one
    // path.
    std::snprintf(img.save_namespace, sizeof img.save_namespace, "%s", std::string(63, 'n').c_str());
    register_builtin_variant("base", 0, 0, 0, 0, 0, 0, 0);
    Variant* v = register_package_variant(&img);
    ASSERT_NE(v, nullptr);
    // The build needs a module that takes the image: without one the build
    // fails first, so this only checks the folder rule with a fitting module.
    variant_test_module("main", std::string(reinterpret_cast<const char*>(k_rom), 4));
    TempDir dir;
    variant_test_package(dir.path);
    // Filled in through the returned pointer after registration, since the image had no owner.
    // These are the package and feature names used for the test package elsewhere in this file.
    std::snprintf(v->package_id, sizeof v->package_id, "pkg");
    std::snprintf(v->feature, sizeof v->feature, "f");
    const uint8_t* out = nullptr;
    uint64_t out_size = 0;
    int owned = 0;
    char err[64];
    EXPECT_EQ(activate_variant("long", 2, k_rom, 4, &out, &out_size, &owned, err, sizeof err), 0);
    // The text proves that the activation got as far as the folder rule and did not stop at the
    // build.
    EXPECT_STREQ(err, "variant save folder is too long");
    // A failed activation must not mark the variant as checked, and the builtin stays the active
    // one.
    EXPECT_EQ(v->ready, 0u);
    EXPECT_STREQ(active_variant()->id, "base");
    mods_runtime() = ModRuntime{};
}
