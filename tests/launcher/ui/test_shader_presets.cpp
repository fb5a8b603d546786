// The shader preset scan over a tree beside this test program, the stored
// path match and the video panel's Shader row.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "launcher/launcher_ops.h"
#include "page_fixture.h"

namespace {

// Builds small shader trees on disk, scans them and checks the resulting names, the stored path
// match and the combo that writes a choice into the settings. The tree is removed before and after
// each test, so file() creates just what one case needs. names() rescans and so refreshes the list
// that shader_presets() returns. The row tests call init() first, then draw, click and run frames
// until idle before looking at the settings or the drawn text.
class Shaders : public PageTest {
protected:
    std::string root;

    void SetUp() override {
        PageTest::SetUp();
        root = shader_presets_root();
        // file() puts root before its paths, so an empty one would send its writes to the top of
        // the filesystem.
        ASSERT_FALSE(root.empty());
        clear();
    }
    void TearDown() override {
        clear();
        PageTest::TearDown();
    }
    void clear() {
        // The chmod comes first because a test may leave a folder with mode 0, which rm could not
        // list; its errors are dropped since the tree may not exist.
        std::system(("chmod -R u+rwx '" + root + "' 2>/dev/null; rm -rf '" + root + "'").c_str());
    }
    void file(const std::string& rel) {
        const std::string p = root + "/" + rel;
        const std::string parent = p.substr(0, p.rfind('/'));
        struct stat st;
        // The stat spares a shell for each file once the folder exists, which counts when one test
        // writes 500 of them.
        if (stat(parent.c_str(), &st) != 0) std::system(("mkdir -p '" + parent + "'").c_str());
        spit(p, "// shader\n");
    }
    std::vector<std::string> names() {
        scan_shader_presets();
        std::vector<std::string> out;
        for (const ShaderPreset& p : shader_presets()) out.push_back(p.name);
        return out;
    }
    void row() {
        draw([&] { draw_shader_row(m.get(), theme); }, ImVec2(700, 400));
    }
    void open_combo() {
        // The combo must have been drawn once before its item can be found and clicked.
        row();
        const HarnessItem* c = h.find_id(page_id("##shader_preset"));
        ASSERT_NE(c, nullptr);
        h.click(c->centre());
        h.frames_until_idle([&] { window([&] { draw_shader_row(m.get(), theme); }, ImVec2(700, 400)); });
        row();
    }
};

TEST_F(Shaders, MissingAndEmptyTreesListNothing) {
    EXPECT_TRUE(names().empty());
    mkdir(root.c_str(), 0755);
    EXPECT_TRUE(names().empty());
}

TEST_F(Shaders, NamesHiddenPartsAndOrder) {
    for (const char* f : {"crt.glsl", "crt.glslp", "CRT.GLSLP", "_lib/inner.glslp", ".test.glslp", "sub/.hid/x.glsl",
                          "crt/crt-lottes.glslp", "blur_soft-x.glsl", "readme.txt", "a.glslp.bak"})
        file(f);
    // By file: CRT.GLSLP, crt.glsl, crt.glslp, crt/crt-lottes.glslp, blur_soft-x.glsl. Parts
    // starting with "_" or "." hide a file at any depth, and other extensions are skipped. "CRT"
    // beside "Crt" needs a case-sensitive filesystem.
    const std::vector<std::string> want = {"CRT", "Crt", "Crt", "Crt Crt Lottes", "Blur Soft X"};
    std::vector<std::string> got = names();
    std::vector<std::string> sorted = want;
    // Byte order puts capitals first: Blur Soft X, CRT, Crt, Crt, Crt Crt Lottes.
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(got, sorted);
    for (const ShaderPreset& p : shader_presets()) {
        EXPECT_EQ(p.path.rfind(root + "/", 0), 0u) << p.path;
        EXPECT_EQ(p.path.find('\\'), std::string::npos);
    }
}

TEST_F(Shaders, LinksAndOddNames) {
    file("real/a.glslp");
    file("odd##name.glsl");
    file(std::string("ctl\x01") + "x.glsl");
    ASSERT_EQ(symlink((root + "/real/a.glslp").c_str(), (root + "/link.glslp").c_str()), 0);
    ASSERT_EQ(symlink((root + "/real").c_str(), (root + "/folderlink").c_str()), 0);
    // Points back at the root, so a walk that followed folder links would go round in circles.
    ASSERT_EQ(symlink(root.c_str(), (root + "/real/loop").c_str()), 0);
    // Has a shader extension but no target; the count of 4 below leaves no room for it.
    ASSERT_EQ(symlink((root + "/nowhere.glsl").c_str(), (root + "/dangling.glsl").c_str()), 0);
    const std::vector<std::string> got = names();
    // a (real), the file link, the odd names; folder links are not walked.
    EXPECT_EQ(got.size(), 4u);
    EXPECT_NE(std::find(got.begin(), got.end(), "Link"), got.end());
    EXPECT_NE(std::find(got.begin(), got.end(), "Odd##name"), got.end());
    EXPECT_EQ(std::find(got.begin(), got.end(), "Folderlink A"), got.end());
    init("snes", [](LauncherDescriptor& d) { d.shader = 1; });
    open_combo();
    EXPECT_TRUE(h.drew("Odd##name"));  // outside text keeps its "##"
}

TEST_F(Shaders, UnreadableSubfolderEndsTheWalkWithoutFailing) {
    file("a/one.glsl");
    file("z/two.glsl");
    chmod((root + "/z").c_str(), 0);
    const std::vector<std::string> got = names();
    // Two is allowed because a superuser can read the folder despite mode 0.
    EXPECT_LE(got.size(), 2u);
    EXPECT_GE(got.size(), 1u);
}

TEST_F(Shaders, FiveHundredFiles) {
    for (int i = 0; i < 500; ++i) file("many/s" + std::to_string(i) + ".glsl");
    EXPECT_EQ(names().size(), 500u);
}

TEST_F(Shaders, StoredPathMatchesThroughTheProgramFolder) {
    file("crt.glslp");
    const std::string full = root + "/crt.glslp";
    EXPECT_TRUE(shader_path_matches(full, full.c_str()));
    // The working directory is a temp folder, not the program's.
    EXPECT_TRUE(shader_path_matches(full, "assets/shaders/crt.glslp"));
    EXPECT_FALSE(shader_path_matches(full, "assets/shaders/other.glslp"));
    EXPECT_FALSE(shader_path_matches(full, ""));
    EXPECT_FALSE(shader_path_matches(full, nullptr));
    // Here the file does not exist, so the relative path must not match although it ends in the
    // same name.
    EXPECT_FALSE(shader_path_matches(root + "/missing.glslp", "assets/shaders/missing.glslp"));
}

TEST_F(Shaders, RowPreviewAndChoice) {
    file("crt.glslp");
    file("scan/lines.glsl");
    init("snes", [](LauncherDescriptor& d) { d.shader = 1; });
    row();
    EXPECT_TRUE(h.drew("None"));
    EXPECT_TRUE(h.find("Clear##shader")->disabled());
    // A path outside the scanned tree, which the combo must show as one disabled "Custom" entry.
    std::snprintf(m->settings.shader_path, sizeof m->settings.shader_path, "%s", "/elsewhere/mine.glsl");
    open_combo();
    int customs = 0;
    for (const HarnessItem& it : h.items())
        if (it.label == "Custom") {
            ++customs;
            EXPECT_TRUE(it.disabled());
        }
    EXPECT_EQ(customs, 1);
    // Choosing a preset on the SNES stores it under assets/shaders/.
    const HarnessItem* second = h.find("##preset", 1);
    ASSERT_NE(second, nullptr);
    h.click(second->centre());
    h.frames_until_idle([&] { window([&] { draw_shader_row(m.get(), theme); }, ImVec2(700, 400)); });
    EXPECT_STREQ(m->settings.shader_path, "assets/shaders/scan/lines.glsl");
    row();
    EXPECT_TRUE(h.drew("Scan Lines"));
    EXPECT_FALSE(h.find("Clear##shader")->disabled());
    // Elsewhere the stored path is relative to the working directory.
    init("psx", [](LauncherDescriptor& d) { d.shader = 1; });
    open_combo();
    h.click(h.find("##preset", 0)->centre());
    h.frames_until_idle([&] { window([&] { draw_shader_row(m.get(), theme); }, ImVec2(700, 400)); });
    // Checked by its parts, since the exact text depends on where the temporary working directory
    // lies.
    const std::string stored = m->settings.shader_path;
    EXPECT_NE(stored.find("crt.glslp"), std::string::npos);
    EXPECT_NE(stored[0], '/');
    EXPECT_TRUE(shader_path_matches(root + "/crt.glslp", stored.c_str()));
}

}  // namespace
