// The media gates over one table of model states, and the model's set-up
// repairs over another.
#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "launcher/launcher_console_ops.h"
#include "media_fixture.h"

namespace {

// GenerateBlockerOrder installs these two callbacks part-way through, and the blocker's answer
// changes once they are set.
int prep_cb(const char*, char*, int, char*, int) { return 1; }
int bios_prep_cb(const char*, char*, int, LauncherJobReport, LauncherJob*) { return 1; }
int in_lobby_no(void*) { return 0; }

class Gates : public MediaTest {
protected:
    // The base fixture is set up before the file is written. The file gives init("game.bin")
    // existing media, so a closed gate in the table comes from the row and not from a missing
    // file.
    void SetUp() override {
        MediaTest::SetUp();
        spit("game.bin", "bytes");
    }
};

// `desc` edits the port's descriptor before the model is built and `state` edits the model
// afterwards. A setting put in the wrong one would be missed by the set-up or overwritten by it.
struct GateCase {
    const char* name;
    std::function<void(LauncherDescriptor&)> desc;
    std::function<void(LauncherModel&)> state;
    bool play, hand_over, netplay;
};

TEST_F(Gates, PlayHandOverNetplay) {
    // Static, so the lambdas can name it without a capture and the pointer kept in d_ stays valid
    // after the test body. Its slots are all null: the gates need only the table to be there.
    static LauncherNetplayOps ops{};
    auto disc = [](LauncherDescriptor& d) { d.platform_name = "PLAYSTATION"; };
    auto disc_net = [](LauncherDescriptor& d) {
        d.platform_name = "PLAYSTATION";
        d.netplay = 1;
        d.netplay_ops = &ops;
    };
    // Builds a state step for a disc. The captures are by copy because `v`, `tracks` and `id` are
    // gone by the time the step runs.
    auto verdict = [](int v, int tracks, const char* id) {
        return [=](LauncherModel& m) {
            m.disc.verdict = v;
            m.disc.tracks_ok = tracks;
            std::snprintf(m.disc.identity, sizeof m.disc.identity, "%s", id);
        };
    };
    // Verdict 1 is a verified disc, 2 one with warnings, 3 a failed one and 0 an unrecognised one.
    // Play accepts 1 and 2. Netplay wants exactly 1, good tracks and a non-empty identity. Bad
    // tracks stop the hand-over only if the port offers netplay: verdict(1, 0, "id") gives false
    // with disc_net and true with disc.
    const GateCase cases[] = {
        {"no identity declared", [](LauncherDescriptor&) {}, [](LauncherModel&) {}, true, true, false},
        {"job running", [](LauncherDescriptor&) {}, [](LauncherModel& m) { m.job_running = 1; }, false, false, false},
        {"stale flags, size --",
         [](LauncherDescriptor& d) { d.check_crc32 = 1; },
         [](LauncherModel& m) {
             // The matched flag alone does not open Play: a size text of "--" overrides it, though
             // the media can still be handed over.
             m.crc32_ok = 1;
             std::strcpy(m.size_text, "--");
         },
         false, true, false},
        {"crc declared, not matched", [](LauncherDescriptor& d) { d.check_crc32 = 1; }, [](LauncherModel&) {}, false,
         true, false},
        {"patch enabled without file",
         [](LauncherDescriptor& d) { d.rom_patch = 1; },
         [](LauncherModel& m) { m.settings.rom_patch_enabled = 1; }, false, true, false},
        {"bios not ready",
         [](LauncherDescriptor& d) { d.bios_required = 1; },
         [](LauncherModel& m) { m.bios_ok = 0; }, false, false, false},
        {"set-up not done",
         [](LauncherDescriptor& d) { d.toolchain_setup = 1, d.generate_required = 1; },
         [](LauncherModel&) {}, true, false, false},
        {"disc verified", disc, verdict(1, 1, "id"), true, true, false},
        {"disc with warnings, netplay", disc_net, verdict(2, 1, "id"), true, true, false},
        {"disc verified, netplay", disc_net, verdict(1, 1, "id"), true, true, true},
        {"disc without identity, netplay", disc_net, verdict(1, 1, ""), true, true, false},
        {"tracks failed, netplay", disc_net, verdict(1, 0, "id"), true, false, false},
        {"tracks failed, no netplay", disc, verdict(1, 0, "id"), true, true, false},
        {"disc failed", disc, verdict(3, 1, "id"), false, false, false},
        {"disc not recognised", disc, verdict(0, 1, "id"), false, false, false},
        {"cartridge, netplay", [](LauncherDescriptor& d) { d.netplay = 1, d.netplay_ops = &ops; },
         [](LauncherModel&) {}, true, true, true},
    };
    for (const GateCase& c : cases) {
        // Each row starts from an empty descriptor, so requirements set by one row do not leak
        // into the next.
        d_ = LauncherDescriptor{};
        c.desc(d_);
        // The model is built after `desc` and before `state`, because building it fills in the
        // fields that `state` then replaces.
        LauncherModel* m = init("game.bin");
        c.state(*m);
        EXPECT_EQ(launcher_play_ready(m), c.play) << c.name;
        EXPECT_EQ(launcher_can_hand_over_media(m), c.hand_over) << c.name;
        EXPECT_EQ(launcher_netplay_allowed(m), c.netplay) << c.name;
    }
    EXPECT_FALSE(launcher_play_ready(nullptr));
}

// Removes one obstacle at a time, so each message shows which check comes next. The order is:
// nothing to prepare, job running, Generate unavailable, no disc, incomplete set, refused disc.
TEST_F(Gates, GenerateBlockerOrder) {
    d_.toolchain_setup = 1;
    d_.bios_required = 1;
    d_.platform_name = "PLAYSTATION";
    // Static because d_ keeps only the pointer. The second disc names a file that does not exist
    // yet.
    static const LauncherDiscEntry set[] = {{1, nullptr, "game.bin"}, {2, nullptr, "two.bin"}};
    LauncherModel* m = init();
    EXPECT_EQ(launcher_generate_blocker(m), nullptr);  // the BIOS needs no preparing
    m->job_running = 1;
    EXPECT_EQ(launcher_generate_blocker(m), nullptr);  // still: the first test decides
    // A BIOS path together with the rebuild flag makes preparation necessary, and only then do the
    // later checks count.
    std::strcpy(m->settings.bios_path, "/b.bin");
    m->bios_needs_rebuild = 1;
    EXPECT_STREQ(launcher_generate_blocker(m), "Wait for the current job to finish");
    m->job_running = 0;
    EXPECT_STREQ(launcher_generate_blocker(m), "Generate is unavailable (project/SDK not found)");
    d_.disc_prepare = prep_cb;
    d_.discs = set;
    d_.disc_count = 2;
    // Building the model again drops the BIOS path and the rebuild flag, so both are set once
    // more.
    m = init();
    std::strcpy(m->settings.bios_path, "/b.bin");
    m->bios_needs_rebuild = 1;
    EXPECT_STREQ(launcher_generate_blocker(m), "Select a disc image first");
    // Selecting the first disc is not enough, since two.bin is still absent. Creating it below
    // moves the blocker on to the verdict.
    rom_select(m, "game.bin");
    EXPECT_STREQ(launcher_generate_blocker(m), "Locate every disc of the set first");
    spit("two.bin", "2");
    // The verdict is set by hand to reach the last check; 3 is refused and 1 passes.
    m->disc.verdict = 3;
    EXPECT_STREQ(launcher_generate_blocker(m), "Disc image not accepted");
    m->disc.verdict = 1;
    EXPECT_EQ(launcher_generate_blocker(m), nullptr);
    EXPECT_TRUE(launcher_generate_ready(m));
    // The model is not rebuilt here, so the blocker must read the descriptor as it is now. With a
    // BIOS callback present, verdict 3 no longer matters.
    d_.bios_prepare = bios_prep_cb;
    m->disc.verdict = 3;
    EXPECT_EQ(launcher_generate_blocker(m), nullptr);  // the BIOS job needs no disc
    EXPECT_TRUE(launcher_bios_prepare_available(m));
    // The button text has a default for a null model.
    EXPECT_STREQ(launcher_bios_prepare_button(nullptr), "Prepare BIOS");
    EXPECT_STREQ(launcher_bios_prepare_title(m), "Prepare this BIOS");
}

TEST_F(Gates, BiosPanelsAndPreparePredicate) {
    d_.bios_required = 1;
    LauncherModel* m = init("game.bin");
    m->bios_ok = 0;
    EXPECT_TRUE(launcher_system_panel_visible(m));
    EXPECT_TRUE(launcher_bios_missing(m));
    // Hiding the panel also silences the missing-BIOS state, even though bios_ok is still 0.
    m->bios_hide_panel = 1;
    EXPECT_FALSE(launcher_system_panel_visible(m));
    EXPECT_FALSE(launcher_bios_missing(m));
    EXPECT_FALSE(launcher_play_needs_bios_prepare(m));  // empty BIOS path
    std::strcpy(m->settings.bios_path, "/b.bin");
    EXPECT_TRUE(launcher_play_needs_bios_prepare(m));   // unnamed BIOS: not ready
    // Naming a BIOS changes which flag decides. bios_ok stays 0 throughout, yet the answer turns
    // false here and true again only when bios_needs_rebuild is set.
    d_.bios_name = "SCPH";
    EXPECT_FALSE(launcher_play_needs_bios_prepare(m));  // named: the prepare flag
    m->bios_needs_rebuild = 1;
    EXPECT_TRUE(launcher_play_needs_bios_prepare(m));
}

TEST_F(Gates, MediaCommitWritesAndClosesTheWizard) {
    LauncherModel* m = init("game.bin");
    m->setup_wizard = 1;
    std::strcpy(m->status_line, "old");
    // While a job runs the commit must write nothing. Once it ends, the same call writes the path
    // with a newline, closes the wizard and clears the old status.
    m->job_running = 1;
    launcher_media_commit(m);
    EXPECT_FALSE(file_exists("rom.cfg"));
    m->job_running = 0;
    launcher_media_commit(m);
    EXPECT_EQ(slurp("rom.cfg"), "game.bin\n");
    EXPECT_FALSE(m->setup_wizard);
    EXPECT_STREQ(m->status_line, "");
}

class Init : public MediaTest {};

TEST_F(Init, ConsolePickAndPlayers) {
    // `players` is what the port declares and `want_players` what is left after the console's
    // limit. "game boy" cuts 4 to 1, "NINTENDO 64" cuts 9 to 4, and 0 on "PLAYSTATION" becomes 2.
    // An unknown platform is taken as "psx" if it needs a BIOS, otherwise as "snes".
    struct Row {
        const char* platform;
        int players;
        int bios;
        const char* id;
        int want_players;
    } rows[] = {
        {"game boy", 4, 0, "gb", 1},       {"Game Boy Color", 4, 0, "gbc", 1}, {"PLAYSTATION", 0, 0, "psx", 2},
        {"something", 4, 1, "psx", 4},     {"something", 4, 0, "snes", 2},     {"FAMICOM", 4, 0, "nes", 4},
        {"", 3, 0, "snes", 2},             {"NINTENDO 64", 9, 0, "n64", 4},
    };
    for (const Row& r : rows) {
        d_ = LauncherDescriptor{};
        d_.platform_name = r.platform;
        d_.players = r.players;
        d_.bios_required = r.bios;
        LauncherModel* m = init();
        ASSERT_NE(m->console, nullptr);
        EXPECT_STREQ(m->console->id, r.id) << r.platform;
        EXPECT_EQ(m->players, r.want_players) << r.platform;
    }
    // With all three pointers null, the set-up must still leave a usable model with a console, a
    // title and a player count.
    launcher_model_init(m_.get(), nullptr, nullptr, nullptr);
    EXPECT_STREQ(m_->console->id, "snes");
    EXPECT_STREQ(m_->title, "Unknown Game");
    EXPECT_EQ(m_->players, 2);
}

TEST_F(Init, SettingsRepairs) {
    // Each value lies off the steps its control offers, apart from the interval of 30. The set-up
    // moves them onto a step: 75 to 50, 1024 to 960, 37 to 35 and 0.7 to 0.5.
    LauncherSettings s{};
    s.rewind_depth = 75;
    s.rewind_interval = 30;
    s.window_width = 1024;
    s.deadzone[0] = 37;
    s.mouse_sensitivity = 0.7f;
    std::strcpy(s.patched_sha1, "stale");
    s.rom_patch_enabled = 1;
    d_.window_sizes = 1;
    d_.deadzone_steps = 1;
    d_.mouse_input = 1;
    LauncherModel* m = init(nullptr, &s);
    EXPECT_EQ(m->settings.rewind_depth, 50);
    EXPECT_EQ(m->settings.rewind_interval, 30);  // one of the cycle's values
    EXPECT_EQ(m->settings.window_width, 960);
    EXPECT_EQ(m->settings.deadzone[0], 35);
    // Never set above, so the second player's 0 is repaired to 35 as well.
    EXPECT_EQ(m->settings.deadzone[1], 35);
    EXPECT_FLOAT_EQ(m->settings.mouse_sensitivity, 0.5f);
    EXPECT_STREQ(m->settings.patched_sha1, "");
    EXPECT_EQ(m->settings.rom_patch_enabled, 0);  // the port offers no patch
    // `s` still holds the caller's 1024 at this point, because the repairs go into the model's own
    // copy. This round covers an interval off the cycle and values beyond the ends: a dead zone of
    // 80 drops to 50 and a sensitivity of -1 rises to 0.06.
    s.rewind_interval = 7;
    s.deadzone[0] = 80;
    s.mouse_sensitivity = -1;
    d_.window_sizes = 0;
    m = init(nullptr, &s);
    EXPECT_EQ(m->settings.rewind_interval, 15);
    EXPECT_EQ(m->settings.window_width, 1024);  // not offered: left alone
    EXPECT_EQ(m->settings.deadzone[0], 50);
    EXPECT_FLOAT_EQ(m->settings.mouse_sensitivity, 0.06f);
    // `s` has 0 in both of these fields, so 1 and -1 are supplied by the set-up.
    EXPECT_EQ(m->settings.mouse_invert_y, 1);
    EXPECT_EQ(m->settings.mouse_buttons[2], -1);
}

TEST_F(Init, MediaFromThePathFiles) {
    spit("real.sfc", "r");
    spit("rom.cfg", "real.sfc\n");
    // The path passed in does not exist, so the one saved in rom.cfg is used.
    LauncherModel* m = init("/no/such/file.sfc");
    EXPECT_STREQ(m->media_path, "real.sfc");
    // mine.cfg is never created, so naming it does not keep the search from reaching disc.cfg.
    d_.media_path_file = "mine.cfg";
    spit("other.cue", "o");
    // The old rom.cfg is removed because it still names an existing file.
    unlink("rom.cfg");
    spit("disc.cfg", "other.cue\nsecond.cue\n");
    m = init(nullptr);
    EXPECT_STREQ(m->media_path, "other.cue");  // first line of disc.cfg
    spit("real2.sfc", "r");
    // A path that exists wins over the saved one, although disc.cfg is still there.
    m = init("real2.sfc");
    EXPECT_STREQ(m->media_path, "real2.sfc");
}

TEST_F(Init, StartInNetplayWithoutALobby) {
    static LauncherNetplayOps ops{};
    // The lobby query answers "no", so the page opens in the joining state and the lobby text
    // stays unshown.
    ops.in_lobby = in_lobby_no;
    d_.netplay = 1;
    d_.netplay_ops = &ops;
    d_.start_in_netplay = 1;
    d_.start_in_netplay_text = "Joining...";
    LauncherModel* m = init();
    EXPECT_EQ(m->page, 3);
    EXPECT_TRUE(m->joining);
    EXPECT_FALSE(m->lobby_text_shown);
    EXPECT_STREQ(m->lobby_start_text, "");
    EXPECT_STREQ(m->host_port, "7777");
    EXPECT_EQ(m->selected_lobby, -1);
}

}  // namespace
