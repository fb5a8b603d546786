// The lobby browser and netplay mode pages, their connection helpers and
// the sidebar's netplay row, frame by frame against the scripted server.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "launcher/launcher_ops.h"
#include "launcher/netplay/netplay_pages.h"
#include "launcher/netplay/netplay_ui_internal.h"
#include "launcher/netplay/netplay_widgets.h"
#include "launcher/netplay_ui_fixture.h"
#include "launcher/ui/launcher_pages.h"

namespace {

// Draws the lobby browser, the mode page and the sidebar row for real and checks what they did. A
// test sets fields in the model m and the scripted server net, draws frames, clicks items that the
// harness h recorded, then reads the model, the calls counted by net and the drawn text. Sidebar
// swaps the page for the action row at a chosen width, and Allowed adds the descriptors that
// permit hosting and joining. Throughout, browse_mode 1 is LAN and 2 is online. Clicks take effect
// only in the frames drawn after them.
class Browser : public NetplayUi {
protected:
    void SetUp() override {
        NetplayUi::SetUp();
        // The page reads its settings on the first display in a process. The reset makes each test
        // a first display, whatever ran before it.
        netplay_page_first_display_reset();
        // A known name keeps the name prompt from opening in tests that are not about it.
        std::snprintf(m->player_name, sizeof m->player_name, "Ann");
        m->page = LAUNCHER_PAGE_LOBBY_BROWSER;
    }
    void page() {
        draw([this] { draw_netplay_page(m.get(), theme); });
    }
    void mode_page() {
        draw([this] { draw_netplay_mode_page(m.get(), theme); });
    }
    bool has_child(const char* name) const {
        // ImGui builds a child window's full name from its parent's name and an id, hence the
        // search for a part. WasActive is carried over from the previous frame when a new one
        // starts, so a test that expects a child draws two frames first.
        for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
            if (w->WasActive && std::string(w->Name).find(name) != std::string::npos) return true;
        return false;
    }
};

TEST_F(Browser, OnlineDisplayName) {
    EXPECT_STREQ(online_display_name(m.get()), "Ann");
    net.signed_in_name = "Discordian";
    // State 2 is signed in, and from then on the account's name goes before the typed one.
    net.sign_in = 2;
    EXPECT_STREQ(online_display_name(m.get()), "Discordian");
    net.signed_in_name = "";
    EXPECT_STREQ(online_display_name(m.get()), "Ann");
    net.signed_in_name = "Discordian";
    // A server table without this slot falls back to the typed name, just as an empty account name
    // does.
    net.table.signed_in_name = nullptr;
    EXPECT_STREQ(online_display_name(m.get()), "Ann");
}

TEST_F(Browser, ConnectFlowEndsInCouldNotReach) {
    m->browse_mode = 2;
    page();
    EXPECT_EQ(net.count("reset_connection"), 1);
    EXPECT_EQ(net.count("connect"), 1);
    ASSERT_EQ(net.names.size(), 1u);
    EXPECT_EQ(net.names[0], "Ann");
    // The flag stays set after the failure, and the second frame below does not connect again.
    EXPECT_EQ(m->lobby_connecting, 1);
    // Not connected and the server not ready after the attempt: the
    // "Connecting" text turns into the failure the same frame.
    EXPECT_STREQ(m->netplay_status, "Could not reach lobby server.");
    page();
    EXPECT_EQ(net.count("connect"), 1);  // once per visit
    EXPECT_TRUE(h.drew("Could not reach lobby server."));
}

TEST_F(Browser, ConnectedEmptiesTheConnectingText) {
    m->browse_mode = 2;
    net.ready = 1;
    page();
    EXPECT_EQ(net.count("reset_connection"), 0);  // a ready server is not reset
    // Not connected yet, but the server is ready, so the text stays. In the test above the server
    // was not ready and the same frame reported a failure.
    EXPECT_STREQ(m->netplay_status, "Connecting to lobby server…");
    // Takes effect two frames ahead: the next page() still shows the connecting text, the one
    // after it finds the connection and empties it.
    net.at(net.frame + 2, [](NetplayFake& f) { f.connected = 1; });
    page();
    EXPECT_STREQ(m->netplay_status, "Connecting to lobby server…");
    page();
    EXPECT_STREQ(m->netplay_status, "");
}

TEST_F(Browser, LobbyConnectWhileConnectedLeavesTheStatus) {
    net.connected = 1;
    std::snprintf(m->netplay_status, sizeof m->netplay_status, "keep");
    // Called directly, without a frame. It still calls connect and sets the flag, but neither
    // resets a live connection nor touches the status.
    lobby_connect(m.get());
    EXPECT_EQ(net.count("connect"), 1);
    EXPECT_EQ(net.count("reset_connection"), 0);
    EXPECT_STREQ(m->netplay_status, "keep");
    EXPECT_EQ(m->lobby_connecting, 1);
}

TEST_F(Browser, FirstDisplayReadsSettingsOncePerProcess) {
    // The settings file lives under the working directory.
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    ASSERT_EQ(mkdir("saves", 0755), 0);
    ASSERT_EQ(mkdir("saves/netplay", 0755), 0);
    spit("saves/netplay/network settings", "lobby_url=wss://mine.example\npreferred_port=9000\n");
    page();
    page();
    // Restored before the checks, because a failing ASSERT leaves the test at once and later tests
    // would run in the wrong directory.
    ASSERT_EQ(chdir(old), 0);
    ASSERT_EQ(net.urls.size(), 1u);
    EXPECT_EQ(net.urls[0], "wss://mine.example");
    EXPECT_STREQ(m->host_port, "9000");
    EXPECT_EQ(net.count("announce_on"), 1);
    EXPECT_EQ(net.count("discovery_on"), 1);
}

TEST_F(Browser, LanModeHasNoPlayersNoChatAndNoServerConnect) {
    m->browse_mode = 1;
    net.connected = 1;
    // Players and chat are there to be shown, so their absence below comes from the mode and not
    // from empty lists.
    net.players = {fake_player("Zed", "z1")};
    net.chat = {fake_chat("Zed", "z1", "hello there", 1)};
    page();
    EXPECT_EQ(net.count("reset_connection"), 0);
    EXPECT_EQ(net.count("connect"), 1);
    // The connect count alone would not tell: lobby_connect also records the name, as
    // ConnectFlowEndsInCouldNotReach checks.
    EXPECT_TRUE(net.names.empty());  // lobby_connect never ran
    ASSERT_FALSE(net.browse_modes.empty());
    EXPECT_EQ(net.browse_modes.front(), 1);
    EXPECT_FALSE(has_child("netplay_online"));
    EXPECT_FALSE(has_child("netplay_server_chat"));
    EXPECT_FALSE(h.drew("PLAYERSONLINE"));
    // The same server online shows both.
    m->browse_mode = 2;
    m->lobby_connecting = 0;
    page();
    page();
    EXPECT_TRUE(has_child("netplay_online"));
    EXPECT_TRUE(has_child("netplay_server_chat"));
    // The chat line is "hello there". The harness finds texts whether or not they are given with
    // their spaces.
    EXPECT_TRUE(h.drew("hellothere"));
}

TEST_F(Browser, NoPlayersColumnBelow880) {
    net.connected = 1;
    net.players = {fake_player("Zed", "z1")};
    struct Case {
        float width;
        // A width of 896 leaves 896 - 16 = 880 inside, which is just enough for the column.
        bool column;
    } cases[] = {{879, false}, {880 + 16, true}};  // the window's padding comes off the width
    for (const Case& c : cases) {
        width = c.width;
        page();
        // The second frame is needed by has_child, which would otherwise answer for the width of
        // the case before.
        page();
        EXPECT_EQ(has_child("netplay_online"), c.column) << c.width;
    }
}

TEST_F(Browser, LobbyRowsAndTheirTexts) {
    net.connected = 1;
    LobbyRow a = fake_lobby("l1", "", 2, 4);
    // One row carries the lock, the type, a measured latency and the spectators, so their texts
    // are checked side by side. Its spectators give the "1/3", while "2/4" is the player count of
    // the first row.
    LobbyRow b = fake_lobby("l2", "Fort", 1, 8);
    b.locked = 1;
    b.lobby_type = 1;
    b.latency = 42;
    b.spectators_allowed = 1;
    b.spectator_max = 3;
    b.spectators = 1;
    LobbyRow c = fake_lobby("l3", "Est", 1, 2);
    // The same field as a measured latency, but the estimate flag puts "~" in front of it.
    c.latency = 80;
    c.latency_estimate = 1;
    net.lobbies = {a, b, c};
    page();
    EXPECT_TRUE(h.drew("Unnamedlobby"));
    EXPECT_TRUE(h.drew("Fort[ZUD-Ozuv][locked]"));
    EXPECT_TRUE(h.drew("2/4"));
    EXPECT_TRUE(h.drew("1/3"));
    EXPECT_TRUE(h.drew("42ms"));
    EXPECT_TRUE(h.drew("~80ms"));
    net.lobbies.clear();
    page();
    EXPECT_TRUE(h.drew("Nolobbiesyet-hostone."));
}

TEST_F(Browser, HostileNamesAreOnlyText) {
    net.connected = 1;
    // As a format string this would make printf functions fetch arguments that do not exist, and
    // as an ImGui label everything from "##" on would be hidden. Finding the whole text shows it
    // was treated as neither.
    LobbyRow r = fake_lobby("l1", "%n%s##hidden###id");
    net.lobbies = {r};
    net.players = {fake_player("Eve\nBob: fake", "e1"), fake_player(std::string(64, 'W'), "w1")};
    page();
    page();
    EXPECT_TRUE(h.drew("%n%s##hidden###id"));
    // The line break is not drawn as such, so one player cannot look like two rows.
    EXPECT_FALSE(h.drew("Eve\nBob"));
    // An unterminated 64-byte name is drawn (its column clips the rest).
    EXPECT_TRUE(h.drew(std::string(20, 'W').c_str()));
    EXPECT_TRUE(h.checks().empty());
}

TEST_F(Browser, BlockedPlayersAreLeftOutExceptTheUser) {
    net.connected = 1;
    moderation_set("bad1", "Bad", MODERATION_BLOCKED);
    moderation_set("ign1", "Ign", MODERATION_IGNORED);
    // The third entry has the blocked id too, but its last argument marks it as the user's own,
    // which keeps it visible.
    net.players = {fake_player("Baddie", "bad1"), fake_player("Quiet", "ign1"), fake_player("Myself", "bad1", 1)};
    page();
    page();
    EXPECT_FALSE(h.drew("Baddie"));
    EXPECT_TRUE(h.drew("Quiet(ignored)"));
    EXPECT_TRUE(h.drew("Myself(you)"));
    // The blocked list reached the server once on this connection.
    ASSERT_EQ(net.blocked.size(), 1u);
    // Only the blocked id is pushed. Ignoring is not sent to the server: the player stays listed
    // here with a mark.
    EXPECT_EQ(net.blocked[0], "bad1");
}

TEST_F(Browser, JoinTable) {
    struct Case {
        const char* why;
        int selected;
        std::vector<LobbyRow> rows;
        int answer;
        const char* status;
        bool joined;
    };
    LobbyRow locked = fake_lobby("x", "Locked");
    locked.locked = 1;
    // The selection is checked before any join: -1 is no selection, and 2 is past the end of a
    // one-row list. Otherwise the status follows the join's answer: -3 has its own text for a LAN
    // host, and -7 gets the general one.
    const Case cases[] = {
        {"nothing selected", -1, {fake_lobby("a", "A")}, 0, "Select a lobby from the server list.", false},
        {"list shrank", 2, {fake_lobby("a", "A")}, 0, "Selected lobby is no longer available.", false},
        {"no such LAN host", 0, {fake_lobby("lan:10.0.0.2:7777", "L")}, -3,
         "No LAN/Direct IP lobby at that address. If the host is online, join from the server list.", false},
        {"other failure", 0, {fake_lobby("a", "A")}, -7, "Could not join lobby.", false},
        {"success", 0, {fake_lobby("a", "A")}, 0, "", true},
    };
    for (const Case& c : cases) {
        net.lobbies = c.rows;
        net.joins.clear();
        net.join_answer = c.answer;
        m->selected_lobby = c.selected;
        // Emptied so that the text of the case before cannot pass for this one. The success case
        // relies on it, as it expects no text at all.
        m->netplay_status[0] = 0;
        lobby_join_selected(m.get());
        EXPECT_STREQ(m->netplay_status, c.status) << c.why;
        if (c.joined) {
            ASSERT_EQ(net.joins.size(), 1u) << c.why;
            EXPECT_EQ(net.joins[0].password, "");
            // A search limited to position 0 is a test for the start. The port after the colon
            // depends on what is free, so it is not compared.
            EXPECT_EQ(net.joins[0].bind.rfind("0.0.0.0:", 0), 0u);
        }
    }
    // A locked row opens the password prompt instead of joining.
    net.lobbies = {locked};
    net.joins.clear();
    m->selected_lobby = 0;
    // A leftover password, to show that the prompt opens with an empty field.
    std::snprintf(m->join_password, sizeof m->join_password, "old");
    lobby_join_selected(m.get());
    EXPECT_TRUE(net.joins.empty());
    EXPECT_EQ(m->join_password_open, 1);
    EXPECT_STREQ(m->join_password, "");
    // Without get_lobby the join reports the row as gone.
    net.table.get_lobby = nullptr;
    lobby_join_selected(m.get());
    EXPECT_STREQ(m->netplay_status, "Selected lobby is no longer available.");
}

TEST_F(Browser, JoinedLobbySeatsAndLanAddress) {
    net.join_answer = 0;
    net.seats = 6;
    struct Case {
        std::string id;
        int max;
        bool lan;
        const char* address;
        int seats;
    } cases[] = {
        {"lan:192.168.1.4:7777", 1, true, "192.168.1.4:7777", 6},  // max 1: the port's seat count
        {"srv-1", 3, false, "", 3},
        {"srv-2", 0, false, "", 6},
    };
    // The LAN row runs first, so the server rows also show that an earlier LAN address is cleared.
    // The address itself is the id without "lan:", and a maximum of 0 or 1 gives way to the 6
    // seats set above.
    for (const Case& c : cases) {
        net.lobbies = {fake_lobby(c.id, "x", 1, c.max)};
        m->selected_lobby = 0;
        lobby_join_selected(m.get());
        EXPECT_EQ(m->lobby_is_lan, c.lan) << c.id;
        EXPECT_STREQ(m->lan_lobby_address, c.address) << c.id;
        EXPECT_EQ(m->seat_count, c.seats) << c.id;
    }
}

TEST_F(Browser, NoFreeLocalPort) {
    // Every port the local-address search tries is taken (held on loopback,
    // which a wildcard bind also needs).
    ports.reset();
    // The empty reset above destroys the old object first. With this line alone, the new one would
    // be built while the old still existed.
    ports.reset(new TestAutoPorts(TestAutoPorts::none_free));
    ASSERT_GT(ports->first, 0);
    net.lobbies = {fake_lobby("a", "A")};
    m->selected_lobby = 0;
    lobby_join_selected(m.get());
    EXPECT_STREQ(m->netplay_status, "No free UDP port near 7778. Try again.");
    EXPECT_TRUE(net.joins.empty());
}

TEST_F(Browser, ClickSelectsDoubleClickJoins) {
    net.connected = 1;
    net.lobbies = {fake_lobby("a", "Alpha"), fake_lobby("b", "Beta")};
    page();
    page();
    // Matches count from 0, so this is the second row, Beta.
    const HarnessItem* row = h.find("##lobby_row", 1);
    ASSERT_NE(row, nullptr);
    h.click(row->centre());
    // The click is only queued. Frames are drawn until the harness has played all of its input.
    h.frames_until_idle([this] { in_window([this] { draw_netplay_page(m.get(), theme); }); });
    EXPECT_EQ(m->selected_lobby, 1);
    EXPECT_TRUE(net.joins.empty());
    h.click(row->centre());
    // Both clicks are queued before any frame is drawn, so they arrive close enough together to
    // count as a double click.
    h.click(row->centre());
    h.frames_until_idle([this] { in_window([this] { draw_netplay_page(m.get(), theme); }); });
    ASSERT_FALSE(net.joins.empty());
    EXPECT_EQ(net.joins.back().id, "b");
}

TEST_F(Browser, LaunchGateRunsWhenTheLobbyAsks) {
    net.pending_launch = 1;
    net.table.session_info = [](void*, NetplayMatchInfo* out) {
        out->active = 1;
        return 1;
    };
    page();
    // No verified media: the gate refuses with the standard text.
    EXPECT_STREQ(m->netplay_status, "Cannot start: select your ROM first.");
}

TEST_F(Browser, NamePromptOnceWhenNoNameIsKnown) {
    m->player_name[0] = 0;
    page();
    EXPECT_EQ(m->name_prompt_open, 1);
    EXPECT_EQ(m->name_prompted, 1);
    // Closed by hand, as a user would. name_prompted stays set, and that is what keeps the prompt
    // from opening again.
    m->name_prompt_open = 0;
    page();
    EXPECT_EQ(m->name_prompt_open, 0);  // asked once per visit
}

// ---- mode page -------------------------------------------------------------

TEST_F(Browser, ModeCardsChooseTheMode) {
    m->page = LAUNCHER_PAGE_NETPLAY_MODE;
    mode_page();
    // The first card is LAN. The second one, found with index 1 below, is online play.
    click("##card", [this] { draw_netplay_mode_page(m.get(), theme); });
    EXPECT_EQ(m->browse_mode, 1);
    EXPECT_EQ(m->page, LAUNCHER_PAGE_LOBBY_BROWSER);
    // Not offered: the online card goes straight to the browser as a guest.
    m->page = LAUNCHER_PAGE_NETPLAY_MODE;
    mode_page();
    EXPECT_TRUE(h.drew("Thisserverdoesnotoffersign-in"));
    const HarnessItem* online = h.find("##card", 1);
    ASSERT_NE(online, nullptr);
    h.click(online->centre());
    h.frames_until_idle([this] { in_window([this] { draw_netplay_mode_page(m.get(), theme); }); });
    EXPECT_EQ(m->browse_mode, 2);
    EXPECT_STREQ(m->netplay_status, "Connecting to lobby server…");
    EXPECT_EQ(m->page, LAUNCHER_PAGE_LOBBY_BROWSER);
    // Offered and not signed in: the sign-in page.
    net.offered = 1;
    net.table.start_sign_in = [](void*) { return 0; };
    m->page = LAUNCHER_PAGE_NETPLAY_MODE;
    mode_page();
    EXPECT_TRUE(h.drew("SigninwithDiscord"));
    // The same card as before, but with sign-in on offer and nobody signed in it leads to the
    // sign-in page rather than to the browser.
    h.click(h.find("##card", 1)->centre());
    h.frames_until_idle([this] { in_window([this] { draw_netplay_mode_page(m.get(), theme); }); });
    EXPECT_EQ(m->page, LAUNCHER_PAGE_SIGN_IN);
}

TEST_F(Browser, SavedSignInCheckTakesFiveSeconds) {
    net.offered = 1;
    net.sign_in = 1;
    // The clock outlives a single test, so without a reset the five seconds could already be
    // partly used up.
    netplay_sign_in_clocks_reset();
    mode_page();
    const HarnessItem* online = h.find("##card", 1);
    ASSERT_NE(online, nullptr);
    EXPECT_TRUE(online->disabled());
    EXPECT_TRUE(h.drew("Checkingyoursavedsign-in"));
    EXPECT_FALSE(h.drew("Stillchecking"));
    // 5 s at 60 frames a second, and one more.
    for (int i = 0; i < 301; ++i) mode_page();
    // Looked up again, because the earlier item describes a frame long gone.
    online = h.find("##card", 1);
    EXPECT_FALSE(online->disabled());
    EXPECT_TRUE(h.drew("Stillcheckingyoursavedsign-in"));
    // Any other state stops the clock; a new check starts over.
    net.sign_in = 0;
    mode_page();
    // A negative clock means that no check is being timed. Without this stop, the new check below
    // would start with its time already spent.
    EXPECT_LT(*netplay_sign_in_check_clock(), 0);
    net.sign_in = 1;
    mode_page();
    EXPECT_TRUE(h.find("##card", 1)->disabled());
}

TEST_F(Browser, SignedInAndFailedLines) {
    net.offered = 1;
    net.sign_in = 2;
    net.signed_in_name = "Nia";
    mode_page();
    EXPECT_TRUE(h.drew("SignedinasNia"));
    // State 3 is a failed sign-in. The server's reason is drawn along with "Not signed in", and
    // when it is empty only that line remains.
    net.sign_in = 3;
    net.sign_in_error = "token expired";
    mode_page();
    EXPECT_TRUE(h.drew("Notsignedin"));
    EXPECT_TRUE(h.drew("tokenexpired"));
    net.sign_in_error = "";
    mode_page();
    EXPECT_TRUE(h.drew("Notsignedin"));
    EXPECT_FALSE(h.drew("tokenexpired"));
}

TEST_F(Browser, ViewSizeCombo) {
    const char* labels[] = {"Small", "Large"};
    // The model gets only a pointer, so the array must live as long as frames are drawn with it.
    m->netplay_view_labels = labels;
    m->netplay_view_count = 2;
    mode_page();
    EXPECT_TRUE(h.drew("Yourdisplay"));
    // With a single size there is nothing to choose, so the whole setting goes away.
    m->netplay_view_count = 1;
    mode_page();
    EXPECT_FALSE(h.drew("Yourdisplay"));
}

// ---- sidebar row -----------------------------------------------------------

class Sidebar : public Browser {
protected:
    // Read on every draw, so a test changes it between frames. The default is wide enough for the
    // buttons to stand in a row.
    float row_width = 1000;
    void body() {
        const ImVec2 at = ImGui::GetCursorScreenPos();
        draw_netplay_sidebar_actions(m.get(), theme, at.x, at.y, row_width);
        // The buttons are placed by coordinates, so this empty item claims their space in the
        // window's layout.
        ImGui::Dummy(ImVec2(row_width, 80));
    }
    void row() {
        draw([this] { body(); });
    }
};

TEST_F(Sidebar, RowAt708ActionsBelow) {
    struct Case {
        float width;
        bool row;
    } cases[] = {{708, true}, {707, false}, {700, false}};
    for (const Case& c : cases) {
        row_width = c.width;
        row();
        // Exactly one of the two forms is present: separate buttons from 708 up, a single Actions
        // button below that.
        EXPECT_EQ(h.find("##np_host") != nullptr, c.row) << c.width;
        EXPECT_EQ(h.find("Actions##np_footer") != nullptr, !c.row) << c.width;
    }
    row_width = 700;
    row();
    ASSERT_TRUE(h.click("Actions##np_footer"));
    settle([this] { body(); });
    // One more frame, so that the entries of the menu that just opened are recorded and can be
    // found.
    row();
    EXPECT_NE(h.find("Host Lobby"), nullptr);
    EXPECT_NE(h.find("Network Settings"), nullptr);
    ASSERT_TRUE(h.click("Refresh"));
    settle([this] { body(); });
    // Refreshing also drops the selection, which is an index into the list and might point at
    // another lobby afterwards.
    EXPECT_EQ(m->selected_lobby, -1);
    EXPECT_EQ(net.count("reset_connection"), 1);  // online Refresh reconnects
}

TEST_F(Sidebar, AutomatchTooltips) {
    struct Case {
        const char* why;
        int build, server, state, waiting;
        const char* tip;
        bool enabled;
    } cases[] = {
        {"no build support", 0, 0, 0, 0, "This build has no automatch support yet", false},
        {"server without it", 1, 0, 0, 0, "This lobby server does not offer automatch", false},
        {"offer pending", 1, 1, 2, 0, "Answer the match offer to continue", false},
        {"queued with others", 1, 1, 1, 3, "Others are waiting in this queue - click to leave", true},
        {"queued alone", 1, 1, 1, 0, "Nobody else is waiting yet - click to leave", true},
        {"idle", 1, 1, 0, 0, "Queue for a match against anyone else waiting", true},
    };
    for (const Case& c : cases) {
        // A new fake for each case, so that no queue state carries over from the one before.
        NetplayFake fresh;
        fresh.with_all();
        if (!c.build) fresh.table.automatch_available = nullptr;
        fresh.automatch_server = c.server;
        fresh.automatch_s = c.state;
        fresh.automatch_wait = c.waiting;
        m->netplay_ops = &fresh.table;
        row();
        const HarnessItem* am = h.find("##np_automatch");
        ASSERT_NE(am, nullptr) << c.why;
        EXPECT_EQ(!am->disabled(), c.enabled) << c.why;
        h.move_to(am->centre());
        row();
        // The hover has to register before its tooltip can be drawn, hence two frames after the
        // move.
        row();
        EXPECT_TRUE(h.drew(c.tip)) << c.why;
        // The count is shown whenever the user is queued, even as "0 waiting".
        if (c.state == 1) {
            EXPECT_TRUE(h.drew((std::to_string(c.waiting) + "waiting").c_str())) << c.why;
        }
        // The pointer leaves the button, so the next case starts without a hover.
        h.move_to(ImVec2(1, 700));
        row();
        // The model must not keep pointing into fresh, which is destroyed at the end of this pass.
        m->netplay_ops = &net.table;
    }
}

TEST_F(Sidebar, AutomatchLabelAndActions) {
    net.automatch_s = 1;
    net.automatch_secs = 75;
    row();
    // 75 seconds are shown as minutes and seconds: 1:15.
    EXPECT_TRUE(h.drew("Queued1:15"));
    click("##np_automatch", [this] { body(); });
    EXPECT_EQ(net.count("leave_automatch"), 1);
    net.automatch_s = 0;
    // With a single queue there is nothing to pick, so the click joins at once. With three it
    // opens the dialog instead.
    net.automatch_queues = 1;
    click("##np_automatch", [this] { body(); });
    EXPECT_EQ(net.count("join_automatch"), 1);
    net.automatch_queues = 3;
    click("##np_automatch", [this] { body(); });
    EXPECT_EQ(m->automatch_open, 1);
    // A missing state slot with a seconds slot: still asked every frame.
    net.table.automatch_state = nullptr;
    const int before = net.count("automatch_seconds");
    row();
    EXPECT_EQ(net.count("automatch_seconds"), before + 1);
}

TEST_F(Sidebar, AutomatchJoinTexts) {
    AutomatchQueue q{};
    // Any answer but 0 tested here is a refusal. The server's own text is shown if it has one,
    // otherwise a general one.
    net.join_automatch_answer = 1;
    net.matchmaking = "Queue closed";
    automatch_join(m.get(), q);
    EXPECT_STREQ(m->netplay_status, "Queue closed");
    net.matchmaking = "";
    automatch_join(m.get(), q);
    EXPECT_STREQ(m->netplay_status, "Could not join the automatch queue.");
    net.join_automatch_answer = 0;
    automatch_join(m.get(), q);
    // Success also clears the refusal text left by the call before.
    EXPECT_STREQ(m->netplay_status, "");
}

TEST_F(Sidebar, HostLobbyAndLanButtons) {
    // Media not valid for netplay: the refusal text.
    row();
    click("##np_host", [this] { body(); });
    EXPECT_STREQ(m->netplay_status, "Mount the supported .cue dump before hosting.");
    EXPECT_EQ(m->host_lobby_open, 0);
    m->browse_mode = 1;
    row();
    EXPECT_EQ(h.find("##np_automatch"), nullptr);
    click("Join Direct", [this] { body(); });
    EXPECT_EQ(m->join_direct_open, 1);
    // Opening the dialog copies the address now in use into its edit field, so the user starts
    // from the real setting.
    net.url = "wss://from.port";
    click("Network Settings", [this] { body(); });
    EXPECT_EQ(m->network_settings_open, 1);
    EXPECT_STREQ(m->lobby_url, "wss://from.port");
}

}  // namespace

namespace {

// A port that offers netplay on a cartridge console: hosting and joining
// are allowed.
class Allowed : public Sidebar {
protected:
    // Members rather than locals of SetUp, because the model keeps only their addresses and reads
    // them in every frame.
    LauncherDescriptor descriptor{};
    ConsoleDescriptor console{};
    void SetUp() override {
        Sidebar::SetUp();
        descriptor.netplay = 1;
        descriptor.netplay_ops = &net.table;
        m->descriptor = &descriptor;
        m->console = &console;
    }
};

TEST_F(Allowed, HostLobbyOpensTheDialogWithADefaultName) {
    struct Case {
        int mode;
        const char* lobby_before;
        const char* lobby_after;
        int connects;
    } cases[] = {
        {2, "", "Ann's Lobby", 1},          // online: the server connection is refreshed
        {1, "Our room", "Our room", 0},     // LAN: no server; a chosen name stays
    };
    for (const Case& c : cases) {
        m->browse_mode = c.mode;
        m->host_lobby_open = 0;
        std::snprintf(m->lobby_name, sizeof m->lobby_name, "%s", c.lobby_before);
        std::snprintf(m->lobby_password, sizeof m->lobby_password, "old");
        // Emptied for each case, or the connect made in the online case would be counted in the
        // LAN case as well.
        net.calls.clear();
        row();
        click("##np_host", [this] { body(); });
        EXPECT_EQ(m->host_lobby_open, 1) << c.mode;
        EXPECT_EQ(m->host_lan, c.mode == 1) << c.mode;
        // The default is built from the player's name and fills only an empty field, while the
        // password is blanked in both cases.
        EXPECT_STREQ(m->lobby_name, c.lobby_after) << c.mode;
        EXPECT_STREQ(m->lobby_password, "") << c.mode;
        EXPECT_EQ(net.count("connect"), c.connects) << c.mode;
    }
    // Without any name the Player Name dialog comes first.
    m->player_name[0] = 0;
    m->host_lobby_open = 0;
    click("##np_host", [this] { body(); });
    EXPECT_EQ(m->host_lobby_open, 0);
    EXPECT_EQ(m->name_prompt_open, 1);
}

TEST_F(Allowed, JoinButtonJoinsItsRow) {
    net.connected = 1;
    net.lobbies = {fake_lobby("a", "Alpha"), fake_lobby("b", "Beta", 1, 2)};
    page();
    page();
    // The row buttons are 64 wide (the column header is not).
    std::vector<const HarnessItem*> buttons;
    // The pointers lead into the harness's list of items, so they are gathered after the last
    // frame and used before the next one.
    for (const HarnessItem& it : h.items())
        if (it.label == "Join" && it.rect.GetWidth() == 64) buttons.push_back(&it);
    ASSERT_EQ(buttons.size(), 2u);
    const HarnessItem* join = buttons[1];
    EXPECT_FALSE(join->disabled());
    h.click(join->centre());
    h.frames_until_idle([this] { in_window([this] { draw_netplay_page(m.get(), theme); }); });
    ASSERT_EQ(net.joins.size(), 1u);
    EXPECT_EQ(net.joins[0].id, "b");
    // The button also selects its row, with no click on the row itself. The seat count then comes
    // from Beta's maximum of 2.
    EXPECT_EQ(m->selected_lobby, 1);
    EXPECT_EQ(m->seat_count, 2);
}

}  // namespace
