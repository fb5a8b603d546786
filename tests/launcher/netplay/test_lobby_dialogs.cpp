// The lobby's dialogs: Lobby Mods (host and guest), Host Lobby with its
// port checks and create flow, and the Automatch and Match found dialogs.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <climits>

#include "launcher/held_port.h"
#include "launcher/launcher_test_util.h"
#include "launcher/lobby_test_util.h"
#include "launcher/netplay/network_settings.h"

namespace {

// ---- Lobby Mods -----------------------------------------------------------------

struct FeatureRow {
    // Package and feature together identify a row, and name is the text the page shows for it. The
    // fake provider copies all three out through snprintf into fixed fields, so a longer string
    // arrives truncated.
    std::string package, feature, name;
    int enabled;
};
// The provider callbacks set in SetUp are lambdas without captures and cannot reach the fixture,
// so the rows live in static storage. That storage outlasts a test, which is why SetUp clears it.
std::vector<FeatureRow>& feature_rows() {
    static std::vector<FeatureRow> rows;
    return rows;
}
// Answer of the fake set_feature_enabled: 0 refuses the switch before any row is touched, any
// other value lets it through. It is static like the rows, so SetUp puts it back to 1.
int g_set_answer = 1;

// Fixture for the Lobby Mods page, with a fake provider and a two-seat lobby in which the local
// player "Me" is the guest. A host test has to set is_host and swap the members' local flags
// itself.
class Mods : public LobbyFixture {
protected:
    FakeModProvider p;
    // The base SetUp goes first because the lines below write through m and f.
    void SetUp() override {
        LobbyFixture::SetUp();
        feature_rows().clear();
        g_set_answer = 1;
        p.last_error = "";
        p.table.feature_count = [](void*) { return int(feature_rows().size()); };
        // An index outside the rows answers 0 and leaves *out as it was. The sign is tested before
        // the cast, since -1 as size_t would be a huge number.
        p.table.get_feature = [](void*, int i, VarnLauncherCModFeature* out) {
            if (i < 0 || size_t(i) >= feature_rows().size()) return 0;
            const FeatureRow& r = feature_rows()[size_t(i)];
            std::snprintf(out->package_id, sizeof out->package_id, "%s", r.package.c_str());
            std::snprintf(out->feature_id, sizeof out->feature_id, "%s", r.feature.c_str());
            std::snprintf(out->feature_name, sizeof out->feature_name, "%s", r.name.c_str());
            out->enabled = r.enabled;
            return 1;
        };
        // A refusal returns before the loop, so the row keeps its old state and the page has to
        // show it again. A pair that matches no row still answers 1, with nothing changed.
        p.table.set_feature_enabled = [](void*, const char* pkg, const char* feat, int on) {
            if (!g_set_answer) return 0;
            for (FeatureRow& r : feature_rows())
                if (r.package == pkg && r.feature == feat) r.enabled = on;
            return 1;
        };
        p.table.last_error = [](void* u) { return FakeModProvider::self(u).last_error.c_str(); };
        // The model borrows a pointer into the fixture, so p must stay alive for as long as pages
        // are drawn.
        m->mod_provider = &p.table;
        m->lobby_mods_open = 1;
        f.ans["lobby_max_players"] = 2;
        f.members = {LobbyOpsFake::member(0, "Hoster", false, true), LobbyOpsFake::member(1, "Me", true)};
    }
    // Builds one row of the lobby's mod list. The memset leaves fields not filled here, such as
    // host_runs, as empty strings. mod("Alpha", true) gives package id "pkg.Alpha", version "1.0"
    // and an empty status.
    static LobbyModInfo mod(const char* name, bool installed, const char* status = "") {
        LobbyModInfo r;
        std::memset(&r, 0, sizeof r);
        std::snprintf(r.package_id, sizeof r.package_id, "pkg.%s", name);
        std::snprintf(r.name, sizeof r.name, "%s", name);
        std::snprintf(r.version, sizeof r.version, "1.0");
        std::snprintf(r.status, sizeof r.status, "%s", status);
        r.installed = installed;
        return r;
    }
};

TEST_F(Mods, GuestWithEveryMod) {
    f.mods = {mod("Alpha", true), mod("Beta", true)};
    std::memset(f.mods[1].host_runs, 'x', sizeof f.mods[1].host_runs);  // unterminated
    // 11 + 10 = 21 bytes: both lines with their newlines but without the literal's NUL. The field
    // therefore stays unterminated, and the page must stop at its size while still showing the two
    // whole lines.
    std::memcpy(f.mods[1].host_runs, "fast intro\nhard mode\n", 21);
    page(2);
    EXPECT_TRUE(shows("host runs: fast intro"));
    EXPECT_TRUE(shows("host runs: hard mode"));
    EXPECT_TRUE(shows("The host picks this lobby's mods."));
    // The mark and the name are scraped end to end, so "OK" directly before a name ties the mark
    // to that mod's own row.
    EXPECT_EQ(h.drawn_text().find("OKAlpha") != std::string::npos, true);
    EXPECT_EQ(h.drawn_text().find("OKBeta") != std::string::npos, true);
    EXPECT_TRUE(shows("You have every mod this lobby needs."));
    EXPECT_EQ(colour_of("You have every mod this lobby needs."), packed(theme.good));
    // With no mods at all none is missing either, so this checks that the empty list gets its own
    // message and not the "every mod" line.
    f.mods.clear();
    page();
    EXPECT_TRUE(shows("The host has not enabled any mods"));
    EXPECT_FALSE(shows("You have every mod"));
}

TEST_F(Mods, ImageWarningOnlyForMissingMods) {
    struct Case {
        bool installed;
        bool warns;
    } cases[] = {{false, true}, {true, false}};
    for (const Case& c : cases) {
        // Beta is missing in both cases, so the "unavailable" line is expected both times. Alpha
        // alone carries the "wrong image" status: when it is installed the count is 1 and the
        // image warning must stay away.
        f.mods = {mod("Alpha", c.installed, "wrong image"), mod("Beta", false)};
        f.ans["missing_mod_count"] = c.installed ? 1 : 2;
        page(2);
        EXPECT_TRUE(shows("mod(s) unavailable. The match cannot start until they are."));
        EXPECT_EQ(shows("One or more mods target a different dump of this game than yours."), c.warns);
    }
}

TEST_F(Mods, DownloadButtonLabelAndCalls) {
    f.ans["mod_download_supported"] = 1;
    struct Case {
        int missing;
        const char* label;
    } cases[] = {{1, "Download"}, {2, "Download All"}};
    // Both mods are uninstalled in both rounds and the missing count alone changes, so the label
    // has to follow the count: 1 gives "Download", 2 gives "Download All".
    for (const Case& c : cases) {
        f.mods = {mod("Alpha", false), mod("Beta", false)};
        f.ans["missing_mod_count"] = c.missing;
        page(2);
        const HarnessItem* b = h.find(c.label);
        ASSERT_NE(b, nullptr) << c.label;
        // This relies on find() matching a whole label, because "Download" is also the beginning
        // of "Download All".
        EXPECT_EQ(h.find(c.missing == 1 ? "Download All" : "Download"), nullptr);
    }
    // A nonzero answer means the download did not start. The loop's last round left the missing
    // count at 2, which is why the button is now "Download All".
    f.ans["download_mods"] = 1;
    click_page("Download All");
    EXPECT_EQ(f.count("download_mods"), 1);
    EXPECT_STREQ(m->mod_status,
                 "The download did not start. Leave and re-join to be offered these mods, or install them yourself.");
    // An accepted start must also wipe the message the failed click left behind.
    f.ans["download_mods"] = 0;
    click_page("Download All");
    EXPECT_STREQ(m->mod_status, "");
    // A transfer at 40 shows its bar and Cancel instead.
    f.ans["mod_transfer_progress"] = 40;
    page();
    EXPECT_EQ(h.find("Download All"), nullptr);
    click_page("Cancel");
    EXPECT_EQ(f.count("cancel_mod_transfer"), 1);
    f.transfer_error = "peer went away";
    page();
    EXPECT_TRUE(shows("Transfer failed: peer went away"));
    // Without download support: the manual-install line.
    f.ans["mod_download_supported"] = 0;
    // The progress has to leave 40 as well: a running transfer hides "Download All" by itself, so
    // its absence below would otherwise prove nothing about missing download support.
    f.ans["mod_transfer_progress"] = -1;
    page();
    EXPECT_TRUE(shows("This build cannot download mods from the host yet."));
    EXPECT_EQ(h.find("Download All"), nullptr);
}

TEST_F(Mods, RowProgressArrowAndFailure) {
    f.ans["mod_download_supported"] = 1;
    f.ans["missing_mod_count"] = 1;
    f.mods = {mod("Alpha", false), mod("Beta", false), mod("Gamma", false),
              mod("Delta", false), mod("Eps", false),  mod("Zeta", false)};
    // Pairs of mod index and progress answer. Values from 0 to 99 count as a running download and
    // show a bar. The others, 100, -1, -2 and INT_MAX, fall back to the arrow, and -2 also marks
    // the row as failed.
    f.download_progress = {{0, 100}, {1, -1}, {2, -2}, {3, 50}, {4, 99}, {5, INT_MAX}};
    page(2);
    int arrows = 0;
    for (const HarnessItem& it : h.items()) arrows += it.label == "##get";
    EXPECT_EQ(arrows, 4);  // 100, -1, -2 and 2^31-1 show the arrow; 50 and 99 their bar
    EXPECT_TRUE(shows("Gamma1.0 — download failed") || h.drawn_text().find("Gamma1.0?downloadfailed") != std::string::npos);
    // All arrows share the label "##get", so the click takes the first one, row 0 (Alpha, at 100).
    // An answer of -2 means another download is busy, a different nonzero value such as 3 gives
    // the general failure text, and 0 clears the status.
    f.ans["download_mod"] = -2;
    click_page("##get");
    EXPECT_EQ(f.last("download_mod"), "download_mod(0)");
    EXPECT_TRUE(std::string(m->mod_status).find("let it finish, then get Alpha.") != std::string::npos);
    f.ans["download_mod"] = 3;
    click_page("##get");
    EXPECT_STREQ(m->mod_status, "Could not start the download for Alpha.");
    f.ans["download_mod"] = 0;
    click_page("##get");
    EXPECT_STREQ(m->mod_status, "");
}

TEST_F(Mods, HostFailedSwitchIsUntickedNextFrame) {
    f.ans["is_host"] = 1;
    // Moves the local player to seat 0, so that the member list agrees with is_host.
    f.members[0].local = 1;
    f.members[1].local = 0;
    feature_rows() = {{"pk", "speed", "Speed Up", 0}};
    g_set_answer = 0;
    p.last_error = "locked by the host file";
    page(2);
    EXPECT_TRUE(shows("Everyone in this lobby runs the mods you pick here."));
    // The provider refuses, so the row stays at 0, its last_error becomes the status text and the
    // lobby is not told of a changed plan. The second click, with the provider willing, does reach
    // mod_plan_changed once.
    click_page("##en");
    EXPECT_EQ(feature_rows()[0].enabled, 0);
    EXPECT_STREQ(m->mod_status, "locked by the host file");
    EXPECT_TRUE(shows("locked by the host file"));
    EXPECT_EQ(f.count("mod_plan_changed"), 0);
    g_set_answer = 1;
    click_page("##en");
    EXPECT_EQ(feature_rows()[0].enabled, 1);
    EXPECT_EQ(f.count("mod_plan_changed"), 1);
    // A refusal without any error text must still tell the user something, hence the general
    // message.
    p.last_error = "";
    g_set_answer = 0;
    click_page("##en");
    EXPECT_STREQ(m->mod_status, "The mod operation failed.");
}

TEST_F(Mods, CloseAndTheFilesPromptWaits) {
    page(2);
    click_page("Close");
    EXPECT_FALSE(m->lobby_mods_open);
    // Without a provider the page ends at the open request.
    m->mod_provider = nullptr;
    // Close has just cleared the flag, so it is set again. Without a provider nothing is drawn,
    // yet the request stays pending.
    m->lobby_mods_open = 1;
    page(2);
    EXPECT_FALSE(shows("The host picks this lobby's mods."));
    EXPECT_TRUE(m->lobby_mods_open);
}

// ---- Host Lobby --------------------------------------------------------------


class Host : public LobbyFixture {
protected:
    // Zeroed, then given just the two fields SetUp sets. The model holds a pointer to it, so a
    // test can change desc.netplay between frames and the dialog sees it.
    LauncherDescriptor desc{};
    // The settings path is relative, so a working directory of its own keeps each test's saved
    // file apart. The file_exists checks then start from no file.
    TempWorkingDir cwd;
    void SetUp() override {
        LobbyFixture::SetUp();
        ASSERT_TRUE(cwd.ok);
        desc.netplay = 1;
        desc.netplay_ops = &f.t;
        m->descriptor = &desc;
        m->players = 4;
        m->host_lobby_open = 1;
        m->host_max_players = 2;
        std::strcpy(m->lobby_name, "Room");
        std::strcpy(m->lobby_address, "192.168.1.4");
        // A port of the test's own (free once closed): 7777 is probed by
        // every other run on the machine.
        HeldPort own;
        std::snprintf(m->host_port, sizeof m->host_port, "%d", own.port);
    }
    void dialog(int frames = 1) {
        for (int i = 0; i < frames; ++i) in_window([&] { draw_host_lobby_modal(m.get(), theme); });
    }
    // A missing item fails the test, but ASSERT_NE leaves just this helper and the test body runs
    // on. Labels are looked up in the last drawn frame, so dialog() must have run since the layout
    // last changed.
    void click(const char* label) {
        const HarnessItem* it = h.find(label);
        ASSERT_NE(it, nullptr) << label;
        h.click(it->centre());
        settle([&] { dialog(); });
    }
    // ImGui records a combo without its label: the item under its preview.
    const HarnessItem* players_combo() const { return item_under("MaxPlayers", 10); }
    void click_nth(const char* label, int nth) {
        const HarnessItem* it = h.find(label, nth);
        ASSERT_NE(it, nullptr) << label;
        h.click(it->centre());
        settle([&] { dialog(); });
    }
    // A button that is not there counts as not enabled, so a false result alone does not show that
    // the button was drawn greyed.
    bool create_enabled() {
        dialog(2);  // an auto-sized window is measured, hidden, on its first frame
        const HarnessItem* b = h.find("Create Lobby");
        return b && !b->disabled();
    }
};

// Two dialogs wanted at once, as when the image is missing and the lobby
// name was refused: each opened every frame used to replace the other, so
// neither ever showed. One shows, the other waits and shows once it closes,
// whichever came first.
TEST_F(Host, TwoDialogsShowInTurn) {
    const char* const rom_text = "Every player runs the match";
    auto both = [&](int frames) {
        // Both dialogs are drawn in every frame and in the same order, so which one shows depends
        // on who opened first and not on a change in the calls.
        for (int i = 0; i < frames; ++i)
            in_window([&] {
                draw_lobby_page(m.get(), theme);
                draw_host_lobby_modal(m.get(), theme);
            });
    };
    auto click_both = [&](const char* label) {
        const HarnessItem* it = h.find(label);
        ASSERT_NE(it, nullptr) << label;
        // The click is queued input, so frames must run until the harness is idle. Two more then
        // let the closed dialog go and the waiting one be measured and shown.
        h.click(it->centre());
        while (!h.idle()) both(1);
        both(2);
    };
    // The image prompt first: Host Lobby waits behind it.
    not_ready();
    // A long run, so that two dialogs replacing each other from frame to frame would have time to
    // do so.
    both(200);
    EXPECT_TRUE(shows(rom_text));
    EXPECT_EQ(h.find("Create Lobby"), nullptr);
    click_both("Later");
    EXPECT_FALSE(shows(rom_text));
    EXPECT_NE(h.find("Create Lobby"), nullptr);
    EXPECT_TRUE(m->host_lobby_open);

    // Host Lobby first: the image prompt waits behind it.
    m->host_lobby_open = 0;
    m->media_selected = 1;
    both(3);
    *lobby_page_state() = LobbyPageState{};
    m->host_lobby_open = 1;
    both(3);
    EXPECT_NE(h.find("Create Lobby"), nullptr);
    // The image goes missing while Host Lobby is already up. Fifty frames later the prompt must
    // still be waiting, and it shows once Cancel has closed the dialog in front.
    not_ready();
    both(50);
    EXPECT_NE(h.find("Create Lobby"), nullptr);
    EXPECT_FALSE(shows(rom_text));
    click_both("Cancel");
    EXPECT_FALSE(m->host_lobby_open);
    EXPECT_EQ(h.find("Create Lobby"), nullptr);
    EXPECT_TRUE(shows(rom_text));
}

// A port must be all digits and lie in 1..65535: "0" and "65536" fail on either side of the range,
// "65535" passes, and "77a7" fails although it starts with digits. The address must be a real one,
// not empty or one of the two placeholder words.
TEST_F(Host, CreateNeedsAGoodPortAndAddress) {
    struct Case {
        const char* port;
        const char* address;
        bool enabled;
    } cases[] = {{"7777", "192.168.1.4", true}, {"0", "192.168.1.4", false},  {"65536", "192.168.1.4", false},
                 {"77a7", "192.168.1.4", false}, {"", "192.168.1.4", false},  {"65535", "10.0.0.1", true},
                 {"7777", "", false},            {"7777", "Unavailable", false}, {"7777", "Detecting...", false}};
    for (const Case& c : cases) {
        std::snprintf(m->host_port, sizeof m->host_port, "%s", c.port);
        std::snprintf(m->lobby_address, sizeof m->lobby_address, "%s", c.address);
        EXPECT_EQ(create_enabled(), c.enabled) << c.port << " " << c.address;
    }
    std::memset(m->host_port, '9', sizeof m->host_port);  // unterminated 16 digits
    std::strcpy(m->lobby_address, "192.168.1.4");
    EXPECT_FALSE(create_enabled());
    std::strcpy(m->host_port, "7777");
    // Port and address are good again here, so the descriptor's netplay flag alone disables the
    // button.
    desc.netplay = 0;
    EXPECT_FALSE(create_enabled());
    // The reason is a tooltip, so the pointer has to rest on the disabled button before the text
    // is drawn.
    h.move_to(h.find("Create Lobby")->centre());
    dialog(2);
    EXPECT_TRUE(shows("Mount the supported .cue dump for netplay."));
}

TEST_F(Host, OnlineTakenPortMovesLanErrors) {
    // Keeps its port bound for the whole test, so both the online and the LAN attempt meet a port
    // that is really taken.
    HeldPort held;
    ASSERT_GT(held.port, 0);
    std::snprintf(m->host_port, sizeof m->host_port, "%d", held.port);
    m->host_lan = 0;
    dialog(2);
    click("Create Lobby");
    ASSERT_EQ(f.count("host_lobby"), 1);
    // An online lobby may move to a higher free port, at most 31 above the typed one: with 40000
    // taken, 40001 to 40031 are accepted. The field and the hosted address must then name the same
    // port.
    const int moved = net_port_of_address(f.hosted_address.c_str());
    EXPECT_NE(moved, held.port);
    EXPECT_GT(moved, held.port);
    EXPECT_LE(moved, held.port + 31);
    EXPECT_EQ(std::string(m->host_port), std::to_string(moved));
    EXPECT_FALSE(m->host_lobby_open);
    EXPECT_FALSE(m->lobby_is_lan);
    EXPECT_TRUE(file_exists(NETWORK_SETTINGS_PATH));
    // LAN: the typed port stays, and a taken one is an error.
    m->host_lobby_open = 1;
    m->host_lan = 1;
    // The online attempt rewrote the field with the moved port, so the taken one is typed in
    // again.
    std::snprintf(m->host_port, sizeof m->host_port, "%d", held.port);
    dialog(2);
    click("Create Lobby");
    // Still the one call from the online attempt: the LAN form finds the taken port itself and
    // does not ask to host.
    EXPECT_EQ(f.count("host_lobby"), 1);
    char want[160];
    std::snprintf(want, sizeof want, "Port %d is already in use. Choose a different port for this LAN lobby.",
                  held.port);
    EXPECT_TRUE(shows(want));
    EXPECT_TRUE(m->host_lobby_open);
}

TEST_F(Host, ResultsOfHostLobby) {
    m->host_lan = 1;
    std::strcpy(m->host_port, "0");
    HeldPort probe;  // a port the system just handed out is free once closed
    const int port = probe.port;
    close(probe.fd);
    // With -1 stored, the probe's destructor cannot close that descriptor number a second time,
    // when it may already belong to another socket.
    probe.fd = -1;
    std::snprintf(m->host_port, sizeof m->host_port, "%d", port);
    // The port is free, so this error comes from host_lobby's own answer. -4 gives the same "in
    // use" text as a failed check, and no settings are saved.
    f.ans["host_lobby"] = -4;
    dialog(2);
    click("Create Lobby");
    char want[160];
    std::snprintf(want, sizeof want, "Port %d is already in use. Choose a different port for this LAN lobby.", port);
    EXPECT_TRUE(shows(want));
    EXPECT_FALSE(file_exists(NETWORK_SETTINGS_PATH));
    f.ans["host_lobby"] = 9;
    click("Create Lobby");
    EXPECT_TRUE(shows("Could not create lobby."));
    EXPECT_FALSE(shows("already in use"));
    // The refused name stops before hosting.
    f.ans["text_refused"] = 1;
    click("Create Lobby");
    EXPECT_STREQ(m->lobby_name_error, "That lobby name can't be used. Please rename the lobby.");
    // Two calls from the two failed attempts above. The refused name adds none, because it is
    // checked before hosting.
    EXPECT_EQ(f.count("host_lobby"), 2);
    f.ans["text_refused"] = 0;
    // Success over an online dialog with the server connection down: LAN.
    m->host_lan = 0;
    f.ans["is_connected"] = 0;
    f.ans["host_lobby"] = 0;
    // Forgets the failed attempts, so the counts and last calls below belong to the successful
    // one.
    f.calls.clear();
    dialog();  // the online form has one more row: aim at this layout
    click("Create Lobby");
    EXPECT_EQ(f.count("host_lobby(Room,192.168.1.4:"), 1);
    EXPECT_EQ(f.last("set_match_options"), "set_match_options(1,2,8)");
    EXPECT_EQ(f.last("set_prediction"), "set_prediction(10)");
    EXPECT_EQ(f.last("set_input_delay"), "set_input_delay(6)");
    // host_lan is 0, but with the server connection down the lobby that results is recorded as a
    // LAN one.
    EXPECT_TRUE(m->lobby_is_lan);
    EXPECT_EQ(m->seat_count, 2);
    EXPECT_STREQ(m->preferred_ip, "192.168.1.4");
    // Compared up to the colon, because the online form may have moved the port.
    EXPECT_TRUE(std::string(m->lan_lobby_address).rfind("192.168.1.4:", 0) == 0);
    EXPECT_TRUE(file_exists(NETWORK_SETTINGS_PATH));
    EXPECT_FALSE(m->host_lobby_open);
}

TEST_F(Host, SeatNotesAndFixedCounts) {
    m->players = 2;
    dialog(2);
    EXPECT_TRUE(shows("(this game is 2-player)"));
    ASSERT_NE(players_combo(), nullptr);
    EXPECT_TRUE(players_combo()->disabled());
    // ZUD-Ozuv: four, fixed.
    m->players = 4;
    f.ans["lobby_type_offered"] = 1;
    f.ans["lobby_type"] = 1;
    dialog(2);
    // The lobby type overrides the 2 from SetUp. Going back to type 0 brings the count down to 2
    // again, although the game itself allows 4 players.
    EXPECT_EQ(m->host_max_players, 4);
    EXPECT_TRUE(players_combo()->disabled());
    EXPECT_TRUE(shows("(set by lobby type)"));
    EXPECT_TRUE(shows("P1/P2 on console A, P3/P4 on console B"));
    f.ans["lobby_type"] = 0;
    dialog();
    EXPECT_EQ(m->host_max_players, 2);
    EXPECT_TRUE(shows("(one console seats 2)"));
    // LAN rooms smaller than online ones say so.
    f.ans["lobby_type_offered"] = 0;
    f.ans["seat_count_lan"] = 2;
    f.ans["seat_count_online"] = 4;
    m->host_lan = 1;
    dialog();
    EXPECT_TRUE(shows("(LAN / Direct IP rooms are 2-player)"));
    EXPECT_TRUE(shows("Host online for up to 4 players."));
    // Online, four seats: a live combo.
    m->host_lan = 0;
    dialog();
    EXPECT_FALSE(players_combo()->disabled());
}

TEST_F(Host, OneAddressIsReadOnly) {
    m->local_address_count = 1;
    std::strcpy(m->local_addresses[0].address, "192.168.1.4");
    dialog(2);
    const HarnessItem* ip = h.find("##host_ip");
    ASSERT_NE(ip, nullptr);
    // Typing after a click would put "99" into an editable field, so the unchanged address shows
    // that the field is read-only.
    h.click(ip->centre());
    h.text("99");
    settle([&] { dialog(); });
    EXPECT_STREQ(m->lobby_address, "192.168.1.4");
    // Two: a combo whose choice is remembered.
    m->local_address_count = 2;
    std::strcpy(m->local_addresses[1].address, "10.0.0.9");
    std::strcpy(m->local_addresses[1].label, "wired");
    h.key(ImGuiKey_Escape);
    settle([&] { dialog(); });
    const HarnessItem* combo = item_under("IPAddress", 13);  // under the preview "192.168.1.4"
    ASSERT_NE(combo, nullptr);
    EXPECT_TRUE(combo->label.empty());
    h.click(combo->centre());
    settle([&] { dialog(); });
    ASSERT_NE(h.find("##address", 1), nullptr);
    EXPECT_TRUE(shows("wired (10.0.0.9)"));
    // Positions count from 0, so this picks the second address. The choice is stored in both the
    // lobby address and the preferred one and saved at once, without a lobby being created.
    click_nth("##address", 1);
    EXPECT_STREQ(m->lobby_address, "10.0.0.9");
    EXPECT_STREQ(m->preferred_ip, "10.0.0.9");
    EXPECT_TRUE(file_exists(NETWORK_SETTINGS_PATH));
}

TEST_F(Host, CancelClearsTheError) {
    f.ans["host_lobby"] = 5;
    dialog(2);
    click("Create Lobby");
    EXPECT_TRUE(shows("Could not create lobby."));
    click("Cancel");
    EXPECT_FALSE(m->host_lobby_open);
    // Opened a second time, because the old error would show up only if it had survived the
    // Cancel.
    m->host_lobby_open = 1;
    dialog(2);
    EXPECT_FALSE(shows("Could not create lobby."));
}

// ---- Automatch and Match found ------------------------------------------------

class Automatch : public LobbyFixture {
protected:
    void click_nth(const char* label, int nth) {
        const HarnessItem* it = h.find(label, nth);
        ASSERT_NE(it, nullptr) << label;
        h.click(it->centre());
        settle([&] { dialog(); });
    }
    void dialog(int frames = 1) {
        for (int i = 0; i < frames; ++i) in_window([&] { draw_automatch_modal(m.get(), theme); });
    }
    void click(const char* label) {
        const HarnessItem* it = h.find(label);
        ASSERT_NE(it, nullptr) << label;
        h.click(it->centre());
        settle([&] { dialog(); });
    }
    // Builds a queue whose omitted texts are empty. An empty name makes the dialog show the id
    // instead, as "casual-7" does below.
    static AutomatchQueue queue(const char* id, const char* name, const char* description = "",
                                const char* release = "") {
        AutomatchQueue q;
        std::memset(&q, 0, sizeof q);
        std::snprintf(q.id, sizeof q.id, "%s", id);
        std::snprintf(q.name, sizeof q.name, "%s", name);
        std::snprintf(q.description, sizeof q.description, "%s", description);
        std::snprintf(q.release, sizeof q.release, "%s", release);
        return q;
    }
};

TEST_F(Automatch, QueuesListAndCancel) {
    m->automatch_open = 1;
    f.queues = {queue("ranked-1", "Ranked", "Best of three", "1.2"), queue("casual-7", "")};
    dialog(2);
    // The buttons' ids are fixed; the queue's text is only drawn on them.
    ASSERT_NE(h.find("##queue", 1), nullptr);
    EXPECT_EQ(h.find("##queue")->rect.GetWidth(), 280.0f);
    EXPECT_TRUE(shows("Ranked"));
    EXPECT_TRUE(shows("casual-7"));  // a nameless queue shows its id
    EXPECT_TRUE(shows("Best of three"));
    EXPECT_TRUE(shows("Release 1.2"));
    click_nth("##queue", 1);
    EXPECT_FALSE(m->automatch_open);
    // Id marks in a queue's name are text: shown whole, ids unchanged.
    m->automatch_open = 1;
    // The %s is there as well: the name must be drawn as plain text and not be used as a format
    // string.
    f.queues = {queue("q", "A##B###C %s")};
    dialog(2);
    EXPECT_TRUE(shows("A##B###C %s"));
    EXPECT_NE(h.find("##queue"), nullptr);
    f.queues.clear();
    dialog(2);
    EXPECT_TRUE(shows("This server has no automatch queues."));
    // A negative count is not an empty list: the "no automatch queues" line belongs to exactly 0.
    f.ans["automatch_queue_count"] = -3;
    dialog();
    EXPECT_FALSE(shows("This server has no automatch queues."));
    click("Cancel");
    EXPECT_FALSE(m->automatch_open);
}

TEST_F(Automatch, MatchFoundFollowsTheServer) {
    // No test line opens the dialog. State 2 from the server does, and drawing the automatch
    // dialog is what sets match_found_open.
    f.ans["automatch_state"] = 2;
    f.offer_answer = 1;
    std::snprintf(f.offer.opponent_name, sizeof f.offer.opponent_name, "Rival");
    std::snprintf(f.offer.opponent_handle, sizeof f.offer.opponent_handle, "rival");
    std::snprintf(f.offer.queue_name, sizeof f.offer.queue_name, "Ranked");
    f.offer.latency = 42;
    f.offer.seconds_left = 6;
    dialog(2);
    EXPECT_TRUE(m->match_found_open);
    EXPECT_TRUE(shows("Rival"));
    EXPECT_TRUE(shows("@rival"));
    EXPECT_TRUE(shows("Queue: Ranked"));
    EXPECT_TRUE(shows("Estimated latency: ~42 ms"));
    EXPECT_EQ(colour_of("Auto-declines in 6s"), packed(theme.text));
    // The countdown changes colour between 6 and 5 seconds: 6 is plain text, 5 and below use the
    // warning colour, and so does a value past zero such as -3.
    f.offer.seconds_left = 5;
    dialog();
    EXPECT_EQ(colour_of("Auto-declines in 5s"), packed(theme.warn));
    f.offer.seconds_left = -3;
    f.offer.latency = -1;
    dialog();
    EXPECT_EQ(colour_of("Auto-declines in -3s"), packed(theme.warn));
    EXPECT_TRUE(shows("Estimated latency: unknown"));
    click("Accept");
    EXPECT_EQ(f.last("answer_match"), "answer_match(1)");
    EXPECT_NE(h.find("Accept"), nullptr);  // still open until the server moves on
    f.ans["automatch_state"] = 3;
    dialog();
    EXPECT_TRUE(shows("Waiting for Rival to accept..."));
    EXPECT_EQ(h.find("Accept"), nullptr);
    // Each of these states must close the dialog, and the return to 2 must open it again, so
    // closing it once does not block a later match.
    for (int state : {0, 1, 7}) {
        f.ans["automatch_state"] = state;
        dialog(2);
        EXPECT_FALSE(m->match_found_open) << state;
        EXPECT_FALSE(shows("Waiting for")) << state;
        f.ans["automatch_state"] = 2;
        dialog(2);
        EXPECT_TRUE(m->match_found_open) << state;
        EXPECT_NE(h.find("Decline"), nullptr) << state;
    }
    // The offer struct still holds "Rival", but the server no longer reports an offer, so the
    // dialog must fall back to texts without a name.
    f.offer_answer = 0;
    f.ans["automatch_state"] = 3;
    dialog();
    EXPECT_TRUE(shows("An opponent is ready."));
    EXPECT_TRUE(shows("Waiting for the other player to accept..."));
}

}  // namespace
