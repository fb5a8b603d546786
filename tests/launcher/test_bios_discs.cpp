// The BIOS check and choice through a recording fake of the port's check,
// the two prompts, and the disc slots' autolocate and path setter.
#include <cstring>
#include <string>
#include <vector>

#include "media_fixture.h"

namespace {

// Drives the BIOS and disc functions on a real model and compares the fields, texts and cfg files
// they leave behind. The port's check is replaced by callbacks that note what they were asked and
// hand back the record and return value stored in g_check. A test sets g_check first, then calls
// init(), bios_verify() or bios_select(), and reads the model. The disc tests need no callback and
// work on image names in the test's folder.
struct FakeCheck {
    int ret = 1;
    BiosCheck rec{};
    std::vector<std::string> seen;  // bios paths asked about
    std::vector<std::string> media;
};
// Global because the plain callback has no user pointer through which a test could pass its own
// state; the Bios fixture resets it before each test.
FakeCheck g_check;

// The record is filled in even when the return is 0, which lets a test show that the caller
// ignores it then.
int fake_verify(const char* bios, BiosCheck* out) {
    g_check.seen.push_back(bios);
    *out = g_check.rec;
    return g_check.ret;
}
// Goes on through fake_verify, so one disc check adds an entry to both media and seen.
int fake_verify_disc(void*, const char* bios, const char* media, BiosCheck* out) {
    g_check.media.push_back(media);
    return fake_verify(bios, out);
}

BiosCheck rec(int usable, int needs, const char* msg, int no_choice = 0, int style = 0) {
    BiosCheck r{};
    r.usable = usable;
    r.needs_prepare = needs;
    r.no_choice_needed = no_choice;
    r.style = style;
    std::snprintf(r.message, sizeof r.message, "%s", msg);
    return r;
}

class Bios : public MediaTest {
protected:
    void SetUp() override {
        MediaTest::SetUp();
        // Has to come before init(), which already runs the check and would otherwise add to the
        // previous test's log.
        g_check = FakeCheck{};
        d_.bios_required = 1;
        spit("old.bin", "o");
        spit("new.bin", "n");
    }
    std::string real(const char* name) { return path(name); }
};

TEST_F(Bios, WithoutCallbacks) {
    LauncherModel* m = init();
    EXPECT_TRUE(m->bios_ok);
    EXPECT_STREQ(m->bios_message, "Using OpenBIOS.");
    // Written straight into the settings, past bios_select, so that bios_verify meets a path whose
    // file does not exist.
    launcher_copy_text(m->settings.bios_path, 512, "nope.bin");
    bios_verify(m);
    EXPECT_FALSE(m->bios_ok);
    EXPECT_STREQ(m->bios_message, "BIOS file not found.");
    bios_select(m, "new.bin");  // accepted as it is: the real path is stored
    EXPECT_EQ(std::string(m->settings.bios_path), real("new.bin"));
    EXPECT_TRUE(m->bios_ok);
    EXPECT_EQ(slurp("bios.cfg"), real("new.bin") + "\n");
    // The same missing file passes once the port does not require a BIOS.
    d_.bios_required = 0;
    m = init();
    launcher_copy_text(m->settings.bios_path, 512, "nope.bin");
    bios_verify(m);
    EXPECT_TRUE(m->bios_ok);
}

// ret and r are what the fake answers, the fields after bios_name are what the model must show. An
// empty bios path selects OpenBIOS.
struct VerifyCase {
    const char* name;
    const char* bios;  // current path
    int ret;
    BiosCheck r;
    const char* bios_name;
    bool ok, needs, hide;
    const char* msg;
};

TEST_F(Bios, VerifyBranches) {
    // "zero return" carries a record that says usable, which must not count. "openbios quiet" asks
    // for preparation, yet with no message and no port name it passes under the default text.
    // "openbios named" differs by having a name, and its message then stays empty.
    const VerifyCase cases[] = {
        {"zero return", "old.bin", 0, rec(1, 1, "ignored"), nullptr, false, false, false, "BIOS verification failed."},
        {"usable", "old.bin", 1, rec(1, 0, "fine"), nullptr, true, false, false, "fine"},
        {"needs prepare", "old.bin", 1, rec(0, 1, "build it"), nullptr, false, true, false, "build it"},
        {"no choice", "old.bin", 1, rec(0, 0, "", 1), nullptr, true, false, true, ""},
        {"openbios quiet", "", 1, rec(1, 1, ""), nullptr, true, false, false, "Using OpenBIOS."},
        {"openbios named", "", 1, rec(1, 0, ""), "SCPH", true, false, false, ""},
        {"openbios message", "", 1, rec(0, 0, "nope"), nullptr, false, false, false, "nope"},
    };
    for (const VerifyCase& c : cases) {
        d_.bios_verify = fake_verify;
        d_.bios_name = c.bios_name;
        g_check.ret = c.ret;
        g_check.rec = c.r;
        LauncherModel* m = init();
        // The path goes in after init(), so bios_verify has to be run again for the case's own
        // BIOS.
        launcher_copy_text(m->settings.bios_path, 512, c.bios);
        bios_verify(m);
        EXPECT_EQ(bool(m->bios_ok), c.ok) << c.name;
        EXPECT_EQ(bool(m->bios_needs_rebuild), c.needs) << c.name;
        EXPECT_EQ(bool(m->bios_hide_panel), c.hide) << c.name;
        EXPECT_STREQ(m->bios_message, c.msg) << c.name;
    }
}

TEST_F(Bios, VerifyDiscTakesPrecedenceAndSeesTheMedia) {
    d_.bios_verify = fake_verify;
    d_.bios_verify_disc = fake_verify_disc;
    spit("disc.cue", "d");
    LauncherModel* m = init("disc.cue");
    ASSERT_FALSE(g_check.media.empty());
    EXPECT_EQ(g_check.media.back(), "disc.cue");
    // Counted after init() has done its own checks, so the difference of 1 belongs to rom_select
    // alone, even though the same disc is picked again.
    const size_t asked = g_check.seen.size();
    rom_select(m, "disc.cue");  // a disc-dependent check runs again
    EXPECT_EQ(g_check.seen.size(), asked + 1);
}

TEST_F(Bios, SelectBranches) {
    d_.bios_verify = fake_verify;
    LauncherModel* m = init();
    launcher_copy_text(m->settings.bios_path, 512, real("old.bin").c_str());

    // Rejected: the old BIOS stays.
    g_check.rec = rec(0, 0, "");
    // Return 1 with neither usable nor needs_prepare is a plain refusal: no prompt, and the empty
    // message is replaced by a standard one.
    bios_select(m, "new.bin");
    EXPECT_TRUE(m->bios_rejected);
    EXPECT_STREQ(m->bios_message, "That file is not a usable BIOS.");
    EXPECT_EQ(std::string(m->settings.bios_path), real("old.bin"));

    // The same file again (by real path): nothing, not even the text.
    const size_t asked = g_check.seen.size();
    // The marker would be overwritten if the check ran or any message were set, so it proves the
    // early return. The /./ in the path makes the spelling differ while the file is the same.
    std::snprintf(m->bios_message, sizeof m->bios_message, "marker");
    bios_select(m, (dir_ + "/./old.bin").c_str());
    EXPECT_EQ(g_check.seen.size(), asked);
    EXPECT_STREQ(m->bios_message, "marker");

    // A zero return for a file: pending behind the prompt.
    g_check.ret = 0;
    // The record is still the refusing one from above; the zero return alone turns the refusal
    // into a pending choice.
    bios_select(m, "new.bin");
    EXPECT_TRUE(m->bios_switch_open);
    EXPECT_EQ(std::string(m->bios_pending), real("new.bin"));
    EXPECT_STREQ(m->bios_message, "BIOS verification failed.");
    EXPECT_EQ(std::string(m->settings.bios_path), real("old.bin"));
    // Dismissing drops the pending path and leaves the current BIOS in place.
    launcher_bios_switch_dismiss(m);
    EXPECT_FALSE(m->bios_switch_open);
    EXPECT_STREQ(m->bios_pending, "");

    // Needs prepare with no message: the build text.
    g_check.ret = 1;
    g_check.rec = rec(0, 1, "");
    bios_select(m, "new.bin");
    EXPECT_TRUE(m->bios_switch_open);
    EXPECT_STREQ(m->bios_message,
                 "This retail BIOS is not compiled into the current build. Generate & rebuild to add it (or Use "
                 "OpenBIOS).");

    // Usable: adopted, files rewritten.
    g_check.rec = rec(1, 0, "good");
    // Adoption stores the resolved path, clears the pending one left by the prompt and rewrites
    // bios.cfg in one step.
    bios_select(m, "new.bin");
    EXPECT_EQ(std::string(m->settings.bios_path), real("new.bin"));
    EXPECT_STREQ(m->bios_pending, "");
    EXPECT_EQ(slurp("bios.cfg"), real("new.bin") + "\n");

    // The replacement BIOS through the prompt.
    m->bios_prompt_open = 1;
    // Choosing OpenBIOS is stored as an empty path, and bios.cfg is removed rather than written
    // empty.
    launcher_bios_use_openbios(m);
    EXPECT_FALSE(m->bios_prompt_open);
    EXPECT_STREQ(m->settings.bios_path, "");
    EXPECT_FALSE(file_exists("bios.cfg"));
}

TEST_F(Bios, SetupWizardAdoptsAPendingBiosAndRemembersTheFirstOnly) {
    d_.bios_verify = fake_verify;
    LauncherModel* m = init();
    launcher_copy_text(m->settings.bios_path, 512, real("old.bin").c_str());
    // In the wizard a BIOS that needs preparation is adopted at once, where the same answer
    // outside it opens the switch prompt.
    m->setup_wizard = 1;
    g_check.rec = rec(0, 1, "prep me");
    bios_select(m, "new.bin");
    EXPECT_FALSE(m->bios_switch_open);
    EXPECT_EQ(std::string(m->settings.bios_path), real("new.bin"));
    EXPECT_TRUE(m->bios_previous_saved);
    EXPECT_EQ(std::string(m->bios_previous), real("old.bin"));
    EXPECT_STREQ(m->bios_message, "prep me");
    spit("third.bin", "t");
    // After old, new, third the remembered BIOS is still old: a second choice must not replace the
    // one to go back to.
    bios_select(m, "third.bin");
    EXPECT_EQ(std::string(m->bios_previous), real("old.bin"));
}

TEST_F(Bios, PathSetStoresChecksAndWrites) {
    LauncherModel* m = init();
    // Set by hand to show that storing a path directly also forgets the remembered BIOS.
    m->bios_previous_saved = 1;
    bios_path_set(m, "new.bin");
    EXPECT_EQ(std::string(m->settings.bios_path), real("new.bin"));
    EXPECT_FALSE(m->bios_previous_saved);
    EXPECT_TRUE(m->bios_ok);
    EXPECT_EQ(slurp("bios.cfg"), real("new.bin") + "\n");
    // 600 characters do not fit the 512-byte field, and a cut path would name another file, so the
    // previous one stays.
    bios_path_set(m, std::string(600, 'b').c_str());  // refused, not cut
    EXPECT_EQ(std::string(m->settings.bios_path), real("new.bin"));
}

class Discs : public MediaTest {};

TEST_F(Discs, AutolocateReplacesTheDiscNumber) {
    ASSERT_EQ(mkdir("Game Disc 10", 0755), 0);
    spit("Game (Disc 1).cue", "1");
    spit("Game (Disc 2).cue", "2");
    spit("Game Disc 10/Game (Disc 1) CD1.cue", "x");
    spit("Game Disc 10/Game (Disc 2) CD1.cue", "y");
    static const LauncherDiscEntry set[] = {
        {1, nullptr, "Game (Disc 1).cue"}, {2, nullptr, "missing2.cue"}, {10, nullptr, "missing10.cue"}};
    d_.discs = set;
    d_.disc_count = 3;
    LauncherModel* m = init();
    // The return value counts the slots filled. Slot 0 exists and serves as the pattern: "Disc 1"
    // becomes "Disc 2" for the second slot, which is found.
    EXPECT_EQ(launcher_discs_autolocate(m), 1);
    EXPECT_STREQ(m->disc_override[1], "Game (Disc 2).cue");
    EXPECT_STREQ(m->disc_override[2], "");  // "Disc 10" is not there to find

    // "Disc 10" in the folder name is left alone.
    static const LauncherDiscEntry twice[] = {{1, nullptr, "Game Disc 10/Game (Disc 1) CD1.cue"},
                                              {2, nullptr, "gone.cue"}};
    d_.discs = twice;
    d_.disc_count = 2;
    m = init();
    // The trailing CD1 stays as it is too; only the "(Disc 1)" part changes to 2.
    EXPECT_EQ(launcher_discs_autolocate(m), 1);
    EXPECT_STREQ(m->disc_override[1], "Game Disc 10/Game (Disc 2) CD1.cue");
}

TEST_F(Discs, AutolocateDoubledNeedleAndCase) {
    spit("disc1-DISC1.iso", "a");
    spit("disc2-DISC2.iso", "b");
    static const LauncherDiscEntry set[] = {{1, nullptr, "disc1-DISC1.iso"}, {2, nullptr, "none.iso"}};
    d_.discs = set;
    d_.disc_count = 2;
    LauncherModel* m = init();
    // Both places that carry the number change together, each in its own case; changing just one
    // would give disc2-DISC1.iso, which does not exist.
    EXPECT_EQ(launcher_discs_autolocate(m), 1);
    EXPECT_STREQ(m->disc_override[1], "disc2-DISC2.iso");  // capitals kept
}

TEST_F(Discs, SetPathAndSelect) {
    spit("a.cue", "a");
    spit("b.cue", "b");
    static const LauncherDiscEntry set[] = {{1, nullptr, "a.cue"}, {2, nullptr, "b.cue"}};
    d_.discs = set;
    d_.disc_count = 2;
    // The starting image matches slot 0's path, which makes that slot the current one.
    LauncherModel* m = init("a.cue");
    EXPECT_EQ(m->current_disc, 0);
    launcher_disc_select(m, 1);
    EXPECT_EQ(m->current_disc, 1);
    EXPECT_STREQ(m->media_path, "b.cue");
    launcher_disc_set_path(m, 0, "x.sbi");  // slot 0 has a path, but no resolver
    EXPECT_STREQ(m->status_line, "Select a supported disc first, then select its matching SBI file.");
    EXPECT_STREQ(m->disc_override[0], "");
    // c.cue was not created, so setting a slot's path does not depend on the file being there.
    launcher_disc_set_path(m, 1, "c.cue");  // the current slot: selected too
    EXPECT_STREQ(m->media_path, "c.cue");
    // Too long for the field: the slot keeps its earlier override.
    launcher_disc_set_path(m, 1, std::string(700, 'c').c_str());
    EXPECT_STREQ(m->disc_override[1], "c.cue");
}

}  // namespace
