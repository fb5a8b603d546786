// The Mods views over the real mod runtime's operations table, on a temp
// mods root: the list shows the fixture package, a feature is switched on,
// an option set, a package file installed, a version selected and a
// package removed, each checked through the runtime's own records.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "cpu/coverage.h"
#include "launcher/imgui_harness.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_picker.h"
#include "launcher/ui/launcher_pages.h"
#include "launcher/ui/launcher_ui.h"
#include "mod_page_fixture.h"
#include "mods/mod_ops.h"
#include "mods/mods_fixture.h"

namespace {

class ModPagesOverModOps : public ::testing::Test, public ModRoot {
protected:
    ImguiHarness h{ImVec2(1280, 800)};
    std::unique_ptr<LauncherModel> m{new LauncherModel()};
    LauncherTheme theme = launcher_ui_theme();
    const ModOps* ops = nullptr;
    bool packages_view = false;

    void SetUp() override {
        setenv("VARN_UI_BUILTIN_FILE_PICKER", "1", 1);
        browser_state() = BrowserState{};
        mods_runtime() = ModRuntime{};
        coverage_set_cli(0, -1, -1);
        const std::string option =
            "[[option]]\nfeature = \"f\"\nid = \"n\"\nlabel = \"Strength\"\ntype = \"integer\"\ndefault = 2\n"
            "min = 0\nmax = 10\nstep = 2\n";
        put_package(root, "pkg", "1.0", feature_text("f") + option);
        put_package(root, "pkg", "2.0", feature_text("f") + option);
        ASSERT_TRUE(load());
        ops = mods_get_ops();
        ASSERT_NE(ops, nullptr);
        m->mod_provider = ops;
    }
    void TearDown() override {
        browser_state() = BrowserState{};
        mods_runtime() = ModRuntime{};
    }
    PageDriver page{h, [this] { draw_mods_view(m.get(), theme, packages_view); }};
    void body() { page.body(); }
    void draw() { page.draw(); }
    void settle() { page.settle(); }
    void click(const char* label, int nth = 0) { page.click(label, nth); }
    int index_of_feature(const char* package_id, const char* feature_id) {
        VarnLauncherCModFeature f;
        for (int i = 0; i < ops->feature_count(nullptr); ++i)
            if (ops->get_feature(nullptr, i, &f) && !std::strcmp(f.package_id, package_id) &&
                !std::strcmp(f.feature_id, feature_id))
                return i;
        return -1;
    }
    VarnLauncherCModFeature feature(const char* package_id, const char* feature_id) {
        VarnLauncherCModFeature f{};
        const int i = index_of_feature(package_id, feature_id);
        if (i >= 0) ops->get_feature(nullptr, i, &f);
        return f;
    }
};

TEST_F(ModPagesOverModOps, ListSwitchOptionInstallVersionRemove) {
    draw();
    EXPECT_TRUE(h.drew("Feature f")) << h.drawn_text();
    EXPECT_NE(h.find("Install .snesmod"), nullptr);

    // Switch the feature on from its row; the runtime records it.
    m->mod_feature_selected = index_of_feature("pkg", "f");
    ASSERT_GE(m->mod_feature_selected, 0);
    // The engine's own work-in-progress feature is off, so not listed: the
    // only switch is ours.
    EXPECT_EQ(feature("pkg", "f").enabled, 0);
    click("##enabled");
    EXPECT_EQ(feature("pkg", "f").enabled, 1);

    // The option row of the selected feature: "+" steps 2 -> 4.
    m->mod_feature_selected = index_of_feature("pkg", "f");
    click("+");
    VarnLauncherCModOption o;
    ASSERT_EQ(ops->get_option(nullptr, "pkg", "f", 0, &o), 1);
    EXPECT_STREQ(o.current_value, "4");

    // Install a package file through the toolbar and the picker.
    const std::string archive =
        file("new.snesmod", archive_of({{"manifest.toml", manifest_text("other", "1.0", feature_text("g"))}}));
    click("Install .snesmod");
    ASSERT_TRUE(browser_state().open);
    picker_deliver_result(archive.c_str());
    EXPECT_STREQ(m->mod_status, "Package installed. Changes apply when you press PLAY.");
    EXPECT_GE(index_of_feature("other", "g"), 0);

    // Packages view: pick version 1.0 of "pkg" from the combo.
    packages_view = true;
    int pkg_index = -1;
    VarnLauncherCModPackage p;
    for (int i = 0; i < ops->package_count(nullptr); ++i)
        if (ops->get_package(nullptr, i, &p) && !std::strcmp(p.id, "pkg")) pkg_index = i;
    ASSERT_GE(pkg_index, 0);
    m->mod_package_selected = pkg_index;
    draw();
    ASSERT_TRUE(h.drew("Namepkg"));
    const std::string text = h.drawn_text();
    // The combo previews the selected version: the last "2.0" drawn in the pane.
    const size_t at = text.rfind("2.0");
    ASSERT_NE(at, std::string::npos);
    h.click(ImVec2(h.glyphs()[at].pos.x + 3, h.glyphs()[at].pos.y + 6));
    settle();
    const size_t one = h.drawn_text().rfind("1.0");
    ASSERT_NE(one, std::string::npos);
    h.click(ImVec2(h.glyphs()[one].pos.x + 3, h.glyphs()[one].pos.y + 6));
    settle();
    ASSERT_EQ(ops->get_package(nullptr, pkg_index, &p), 1);
    EXPECT_STREQ(p.version, "1.0") << m->mod_status;

    // Remove the installed "other" package through the modal.
    int other_index = -1;
    for (int i = 0; i < ops->package_count(nullptr); ++i)
        if (ops->get_package(nullptr, i, &p) && !std::strcmp(p.id, "other")) other_index = i;
    ASSERT_GE(other_index, 0);
    m->mod_package_selected = other_index;
    const int count = ops->package_count(nullptr);
    click("Remove");
    click("Remove", 1);
    EXPECT_EQ(ops->package_count(nullptr), count - 1) << m->mod_status;
    EXPECT_LT(index_of_feature("other", "g"), 0);
}

}  // namespace
