// The netplay dialogs and small panels: the player menu and the report
// dialog, the room panel, Player Name, Join Lobby, Join Direct, Network
// Settings, Ignored & Blocked, the sign-in page, Mod files needed and the
// identity panel, each driven by clicks against the scripted server.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "launcher/launcher_mod_provider.h"
#include "launcher/netplay/lobby_mod_plan.h"
#include "launcher/netplay/netplay_ui_internal.h"
#include "launcher/netplay/netplay_widgets.h"
#include "launcher/netplay_ui_fixture.h"
#include "launcher/ui/launcher_pages.h"

namespace {

// ---- player menu and report ------------------------------------------------

class Menu : public NetplayUi {
protected:
    // Clearing this string makes message_id() return null, which is how a test draws the menu for
    // a player without a chat message behind it.
    std::string message = "msg-1";
    const char* message_id() const { return message.empty() ? nullptr : message.c_str(); }
    ImVec2 target;  // the centre of the text the menu hangs on
    const char* account = "acct-7";
    // The menu attaches to the text drawn just before it, so no other item may come between the
    // two. The report dialog belongs in the same body because the menu entry only fills the model
    // and sets report_open; the dialog reads them when it is drawn.
    void body() {
        ImGui::TextUnformatted("Target");
        const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
        target = ImVec2((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f);
        draw_player_menu(m.get(), theme, account, "Seven", message_id());
        draw_report_message_modal(m.get(), theme);
    }
    // The first draw is needed to learn where the text is, since body() sets the target. The right
    // click then goes to that place, and the frames after it let the popup appear.
    void open_menu() {
        draw([this] { body(); });
        h.click(target, ImGuiMouseButton_Right);
        settle([this] { body(); });
    }
    const HarnessItem* item(const char* label) const { return h.find(label); }
};

TEST_F(Menu, NoMenuInLanMode) {
    // Mode 1 is LAN play, where the right click opens nothing. The same click in mode 2 brings up
    // the menu, which shows that the first result does not come from a missed click.
    m->browse_mode = 1;
    open_menu();
    EXPECT_EQ(item("Ignore Player"), nullptr);
    m->browse_mode = 2;
    open_menu();
    EXPECT_NE(item("Ignore Player"), nullptr);
}

// Follows one account from no entry to ignored, to blocked, and back to no entry. Blocking
// replaces the ignore entry, so the list holds one kind per account and unblocking has no earlier
// "ignored" to return to.
TEST_F(Menu, IgnoreBlockAndUnblock) {
    open_menu();
    click("Ignore Player", [this] { body(); });
    EXPECT_EQ(moderation_kind("acct-7"), MODERATION_IGNORED);
    open_menu();
    const HarnessItem* ignore = item("Ignore Player");
    ASSERT_NE(ignore, nullptr);
    EXPECT_TRUE(ignore->status & ImGuiItemStatusFlags_Checked);
    click("Block Player", [this] { body(); });
    EXPECT_EQ(moderation_kind("acct-7"), MODERATION_BLOCKED);
    // Blocked: Ignore is ticked and disabled.
    open_menu();
    // Looked up again because the earlier pointer describes an item of a frame that has since been
    // redrawn.
    ignore = item("Ignore Player");
    ASSERT_NE(ignore, nullptr);
    EXPECT_TRUE(ignore->disabled());
    EXPECT_TRUE(ignore->status & ImGuiItemStatusFlags_Checked);
    // Unblocking removes the entry rather than leaving "ignored".
    click("Block Player", [this] { body(); });
    EXPECT_EQ(moderation_kind("acct-7"), 0);
    EXPECT_EQ(moderation_count(), 0);
}

// Moderation entries are stored under the account id. An empty one gives nothing to store them
// under, so the menu explains this and leaves out the entry.
TEST_F(Menu, SignedOutPlayersCannotBeIgnored) {
    account = "";
    open_menu();
    EXPECT_TRUE(h.drew("Signed-outplayerscannotbeignored:"));
    EXPECT_EQ(item("Ignore Player"), nullptr);
}

TEST_F(Menu, ReportItemOnlyWithAMessageId) {
    message.clear();
    open_menu();
    EXPECT_EQ(item("Report Message..."), nullptr);
    EXPECT_NE(item("Moderation list..."), nullptr);
    message = "msg-1";
    open_menu();
    EXPECT_NE(item("Report Message..."), nullptr);
    click("Moderation list...", [this] { body(); });
    EXPECT_EQ(m->moderation_list_open, 1);
}

TEST_F(Menu, ReportSendsOnlyIdReasonAndNote) {
    // A value left over from an earlier report. Opening the dialog has to set it back to 0, along
    // with copying the message id and the player's name into the model.
    m->report_reason = 9;
    open_menu();
    click("Report Message...", [this] { body(); });
    EXPECT_EQ(m->report_open, 1);
    EXPECT_STREQ(m->report_message_id, "msg-1");
    EXPECT_STREQ(m->report_player_name, "Seven");
    EXPECT_EQ(m->report_reason, 0);
    // An out-of-range reason left in the model shows the first one.
    m->report_reason = 9;
    draw([this] { body(); });
    EXPECT_TRUE(h.drew("Harassment"));
    EXPECT_EQ(m->report_reason, 0);
    m->report_reason = 4;
    std::string note(700, 'n');
    // Fills the note to its limit: 511 of the 700 letters and a NUL in the last byte. The 511
    // checked further down shows that the send does not shorten a full note.
    std::memcpy(m->report_note, note.data(), sizeof m->report_note - 1);
    m->report_note[sizeof m->report_note - 1] = 0;
    // A nonzero answer is a failure. The fake records that attempt too, so two reports are
    // expected after the retry, and the last one is the one examined. Reason and note survive the
    // failure, which lets the player simply press the button again.
    net.report_answer = 1;
    click("Send Report", [this] { body(); });
    EXPECT_EQ(m->report_open, 1);  // a failure keeps the dialog
    EXPECT_STREQ(m->report_error, "Could not send the report. Are you still connected?");
    net.report_answer = 0;
    click("Send Report", [this] { body(); });
    ASSERT_EQ(net.reports.size(), 2u);
    const NetplayFake::Report& r = net.reports.back();
    EXPECT_EQ(r.count, 1);
    ASSERT_EQ(r.ids.size(), 1u);
    EXPECT_EQ(r.ids[0], "msg-1");
    EXPECT_EQ(r.reason, 4);
    EXPECT_EQ(r.note.size(), 511u);
    EXPECT_EQ(m->report_open, 0);
    EXPECT_STREQ(m->netplay_status, "Report sent to the moderation queue.");
}

TEST_F(Menu, SendReportDisabledWithoutTheSlot) {
    m->report_open = 1;
    std::snprintf(m->report_message_id, sizeof m->report_message_id, "x");
    // A null slot means that the server interface can't take reports. The button is still drawn,
    // but disabled, and Cancel has to keep working.
    net.table.report_message = nullptr;
    settle([this] { body(); });
    const HarnessItem* send = item("Send Report");
    ASSERT_NE(send, nullptr);
    EXPECT_TRUE(send->disabled());
    click("Cancel", [this] { body(); });
    EXPECT_EQ(m->report_open, 0);
}

// ---- room panel ------------------------------------------------------------

class Room : public NetplayUi {
protected:
    void body() { draw_room_panel(m.get(), theme, &net.table); }
};

// With no address in the model the port falls back to 7777. Drawing the panel also fetches the
// public address, once, and sets public_ip_asked to remember that.
TEST_F(Room, LanWithoutAnAddressShowsPort7777) {
    m->lobby_is_lan = 1;
    draw([this] { body(); });
    EXPECT_TRUE(h.drew("7777"));
    EXPECT_TRUE(h.drew("LANIPAddress"));
    EXPECT_STREQ(m->public_address, "203.0.113.7");
    EXPECT_EQ(m->public_ip_asked, 1);
}

TEST_F(Room, LanAddressSplitsAtTheLastColon) {
    m->lobby_is_lan = 1;
    std::snprintf(m->lan_lobby_address, sizeof m->lan_lobby_address, "192.168.0.9:7790");
    // An empty answer is stored as "Unavailable" and still counts as asked. Otherwise the panel
    // would ask again in each frame it is drawn.
    net.public_ip = "";
    draw([this] { body(); });
    EXPECT_TRUE(h.drew("192.168.0.9"));
    EXPECT_TRUE(h.drew("7790"));
    EXPECT_STREQ(m->public_address, "Unavailable");
    // Asked once: a later answer is not fetched again.
    net.public_ip = "198.51.100.1";
    draw([this] { body(); });
    EXPECT_STREQ(m->public_address, "Unavailable");
}

TEST_F(Room, OnlineServerAndRelay) {
    // The server line has three sources in order: the address reported by the port, then lobby_url
    // from the model, then the plain words "lobby server". Emptying the first here and the second
    // further down walks through the fallbacks.
    net.url = "";
    std::snprintf(m->lobby_url, sizeof m->lobby_url, "wss://model.example");
    net.relay_answer = 1;
    net.relay_text = "relay via eu-1";
    draw([this] { body(); });
    EXPECT_TRUE(h.drew("wss://model.example"));
    EXPECT_TRUE(h.drew("MatchRelay"));
    EXPECT_TRUE(h.drew("relayviaeu-1"));
    m->lobby_url[0] = 0;
    // An answer of 0 means there is no relay information, and the whole row goes away, label
    // included.
    net.relay_answer = 0;
    draw([this] { body(); });
    EXPECT_TRUE(h.drew("lobbyserver"));
    EXPECT_FALSE(h.drew("MatchRelay"));
}

// ---- Player Name -----------------------------------------------------------

class NameModal : public NetplayUi {
protected:
    // Opens the dialog on the lobby browser page, so that a test can tell a Cancel that leaves the
    // page from one that stays.
    void SetUp() override {
        NetplayUi::SetUp();
        m->name_prompt_open = 1;
        m->page = LAUNCHER_PAGE_LOBBY_BROWSER;
    }
    void body() { draw_player_name_modal(m.get(), theme); }
    void save() { click("Save", [this] { body(); }); }
};

// Enter in the field is a second way to save, so it has to obey the same rule as the disabled
// button. Neither may pass an empty name to the server.
TEST_F(NameModal, SaveDisabledWhileEmpty) {
    settle([this] { body(); });
    const HarnessItem* s = h.find("Save");
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->disabled());
    ASSERT_TRUE(h.click("##player_name"));
    h.key(ImGuiKey_Enter);
    settle([this] { body(); });
    EXPECT_EQ(m->name_prompt_open, 1);
    EXPECT_TRUE(net.names.empty());
}

// The default lobby name is the player's name with "'s Lobby" added. Saving compares the current
// lobby name with the default of the old player name: "Ann's Lobby" matches and becomes "Bea's
// Lobby", while "Friday Night" doesn't match and is kept.
TEST_F(NameModal, GuestLobbyNameFollowsUnlessChanged) {
    struct Case {
        const char* why;
        const char* old_name;
        const char* lobby;
        const char* want_lobby;
    } cases[] = {
        {"empty lobby name takes the new default", "Ann", "", "Bea's Lobby"},
        {"untouched default follows", "Ann", "Ann's Lobby", "Bea's Lobby"},
        {"a changed lobby name stays", "Ann", "Friday Night", "Friday Night"},
    };
    for (const Case& c : cases) {
        std::snprintf(m->player_name, sizeof m->player_name, "%s", c.old_name);
        std::snprintf(m->lobby_name, sizeof m->lobby_name, "%s", c.lobby);
        std::snprintf(m->name_edit, sizeof m->name_edit, "Bea");
        // Each successful save closes the dialog, so the next case has to open it again and draw
        // it before it can click.
        m->name_prompt_open = 1;
        settle([this] { body(); });
        save();
        EXPECT_STREQ(m->player_name, "Bea") << c.why;
        EXPECT_STREQ(m->lobby_name, c.want_lobby) << c.why;
        EXPECT_EQ(m->name_prompt_open, 0) << c.why;
    }
    ASSERT_FALSE(net.names.empty());
    EXPECT_EQ(net.names.back(), "Bea");
}

// A refused name changes nothing but the error text: the dialog stays open and player_name keeps
// its old value, here empty.
TEST_F(NameModal, RefusedNameStaysOpen) {
    net.refused_name = 1;
    std::snprintf(m->name_edit, sizeof m->name_edit, "rude");
    settle([this] { body(); });
    save();
    EXPECT_EQ(m->name_prompt_open, 1);
    EXPECT_STREQ(m->name_error, "That name can't be used. Please pick another one.");
    EXPECT_STREQ(m->player_name, "");
}

// Once signed in, the dialog edits the display name, which goes to the server without touching
// player_name. The guest name "Guesty" is thus still there for play without an account.
TEST_F(NameModal, SignedInSaveLeavesTheGuestName) {
    net.offered = 1;
    net.sign_in = 2;
    net.signed_in_name = "Nia";
    net.signed_in_handle = "nia42";
    std::snprintf(m->player_name, sizeof m->player_name, "Guesty");
    std::snprintf(m->name_edit, sizeof m->name_edit, "Display");
    settle([this] { body(); });
    EXPECT_TRUE(h.drew("Displayname(otherplayersseethis)"));
    EXPECT_TRUE(h.drew("@nia42"));
    save();
    EXPECT_STREQ(m->player_name, "Guesty");
    ASSERT_EQ(net.names.size(), 1u);
    EXPECT_EQ(net.names[0], "Display");
    EXPECT_EQ(m->name_prompt_open, 0);
    // The account check can refuse too.
    net.check_name_answer = 1;
    m->name_prompt_open = 1;
    settle([this] { body(); });
    save();
    EXPECT_EQ(m->name_prompt_open, 1);
}

TEST_F(NameModal, NotOfferedShowsOnlyTheField) {
    // State 3 is a failed sign-in, which would normally bring up the button to try again. With
    // sign-in not offered, the state must have no effect on the dialog.
    net.offered = 0;
    net.sign_in = 3;
    settle([this] { body(); });
    EXPECT_TRUE(h.drew("Playername"));
    EXPECT_FALSE(h.drew("SigninwithDiscord"));
}

// The server's own error text is shown when there is one, and a general sentence otherwise. The
// second click also shows that a new error replaces the old one.
TEST_F(NameModal, SignInThatCannotStart) {
    net.offered = 1;
    net.start_sign_in_answer = 1;
    settle([this] { body(); });
    click("Sign in with Discord", [this] { body(); });
    EXPECT_STREQ(m->name_error, "Could not start the sign-in.");
    net.sign_in_error = "browser missing";
    click("Sign in with Discord", [this] { body(); });
    EXPECT_STREQ(m->name_error, "browser missing");
}

// The lobby browser needs a name, so cancelling without one leads back to the dashboard. Clearing
// name_prompted as well lets the prompt come up again on a later visit.
TEST_F(NameModal, CancelWithoutANameGoesToTheDashboard) {
    settle([this] { body(); });
    click("Cancel", [this] { body(); });
    EXPECT_EQ(m->name_prompt_open, 0);
    EXPECT_EQ(m->name_prompted, 0);
    EXPECT_EQ(m->page, LAUNCHER_PAGE_DASHBOARD);
    // With a name, Cancel only closes and restores the field.
    std::snprintf(m->player_name, sizeof m->player_name, "Ann");
    m->page = LAUNCHER_PAGE_LOBBY_BROWSER;
    m->name_prompt_open = 1;
    std::snprintf(m->name_edit, sizeof m->name_edit, "typo");
    settle([this] { body(); });
    click("Cancel", [this] { body(); });
    EXPECT_STREQ(m->name_edit, "Ann");
    EXPECT_EQ(m->page, LAUNCHER_PAGE_LOBBY_BROWSER);
}

TEST_F(NameModal, HeaderButtonOpensTheDialog) {
    m->name_prompt_open = 0;
    // The doubled percent sign is for snprintf; the stored name is "%n##x". It holds a format
    // directive and ImGui's id separator, both of which would spoil the button if the name were
    // used as a format string or a plain label.
    std::snprintf(m->player_name, sizeof m->player_name, "%%n##x");
    // The button only sets the open flag and fills the edit field, so the dialog has to be drawn
    // in the same frames for the click to show a result.
    auto button = [this] {
        draw_player_name_button(m.get(), theme);
        draw_player_name_modal(m.get(), theme);
    };
    draw(button);
    EXPECT_TRUE(h.drew("%n##x"));  // the name is text, not an id or format
    // The part from ### on is ImGui's whole id for a label, so the button is found under the same
    // id whatever the player is called.
    ASSERT_TRUE(h.click("###np_player_name"));
    settle(button);
    EXPECT_EQ(m->name_prompt_open, 1);
    EXPECT_STREQ(m->name_edit, "%n##x");
}

// ---- join dialogs ----------------------------------------------------------

class Joins : public NetplayUi {
protected:
    void direct() { draw_join_direct_modal(m.get(), theme); }
    void password() { draw_join_lobby_modal(m.get(), theme); }
};

// Join Direct needs a host and a port from 1 to 65535 made of digits only. The two ends are tested
// from both sides: 0 and 65536 fail, 1 and 65535 pass. The 20-digit number is too large even for
// 64 bits, so it must be refused and not wrap round to a port that looks valid.
TEST_F(Joins, JoinDirectPortTable) {
    struct Case {
        const char* host;
        const char* port;
        bool enabled;
    } cases[] = {
        {"10.0.0.5", "0", false},   {"10.0.0.5", "65536", false}, {"10.0.0.5", "80a", false},
        {"", "7777", false},        {"10.0.0.5", "", false},      {"10.0.0.5", "65535", true},
        {"10.0.0.5", "1", true},    {"10.0.0.5", "99999999999999999999", false},
    };
    m->join_direct_open = 1;
    for (const Case& c : cases) {
        std::snprintf(m->direct_address, sizeof m->direct_address, "%s", c.host);
        std::snprintf(m->direct_port, sizeof m->direct_port, "%s", c.port);
        settle([this] { direct(); });
        const HarnessItem* b = h.find("Join Direct", 1);  // the first is the dialog's window
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(!b->disabled(), c.enabled) << c.host << ":" << c.port;
    }
}

TEST_F(Joins, JoinDirectPortTakesDigitsOnly) {
    m->join_direct_open = 1;
    m->direct_port[0] = 0;
    settle([this] { direct(); });
    ASSERT_TRUE(h.click("Port"));
    // Five sevens are left after the sign, dot, dash and letter are dropped. The result, 77777, is
    // above 65535: the field filters characters only, and the range is checked by the button.
    h.text("7+7.7-7a7");
    settle([this] { direct(); });
    EXPECT_STREQ(m->direct_port, "77777");
}

// Each answer of the join call has its own message, with -9 standing for the codes that have no
// special text. Success comes last because the checks after the loop read the state that it leaves
// behind.
TEST_F(Joins, JoinDirectResults) {
    struct Case {
        int answer;
        const char* status;
        bool closed;
    } cases[] = {
        {-2, "Incorrect password.", false},
        {-3, "No response from that IP:port. Check the host is in the LAN waiting room, UDP is forwarded, and the "
             "firewall allows the game port.",
         false},
        {-9, "Could not join (lobby full, already started, or game/version mismatch).", false},
        {0, "", true},
    };
    net.seats = 3;
    std::snprintf(m->direct_address, sizeof m->direct_address, "10.0.0.5");
    std::snprintf(m->direct_port, sizeof m->direct_port, "7790");
    std::snprintf(m->join_password, sizeof m->join_password, "pw");
    for (const Case& c : cases) {
        net.join_answer = c.answer;
        m->join_direct_open = 1;
        settle([this] { direct(); });
        const HarnessItem* b = h.find("Join Direct", 1);
        ASSERT_NE(b, nullptr);
        // The dialog's title and its button share the label, so the click goes to the centre of
        // the second match instead of to a name.
        h.click(b->centre());
        settle([this] { direct(); });
        // The success case expects an empty status, which means that joining also wipes the
        // message left by the failure before it.
        EXPECT_STREQ(m->netplay_status, c.status);
        EXPECT_EQ(m->join_direct_open == 0, c.closed);
    }
    ASSERT_FALSE(net.joins.empty());
    EXPECT_EQ(net.joins.back().id, "lan:10.0.0.5:7790");
    EXPECT_EQ(net.joins.back().password, "pw");
    EXPECT_EQ(m->in_lobby, 1);
    EXPECT_STREQ(m->lan_lobby_address, "10.0.0.5:7790");
    EXPECT_EQ(m->seat_count, 3);
}

TEST_F(Joins, JoinLobbyWithPassword) {
    net.lobbies = {fake_lobby("srv-9", "Secret", 1, 5)};
    m->selected_lobby = 0;
    m->join_password_open = 1;
    // Set beforehand so that the test can see it being cleared. If it started at 0, the check
    // after the join would prove nothing.
    m->in_lobby = 1;
    std::snprintf(m->join_password, sizeof m->join_password, "hunter2");
    net.join_answer = -2;
    settle([this] { password(); });
    click("Join", [this] { password(); });
    EXPECT_STREQ(m->netplay_status, "Incorrect password.");
    EXPECT_TRUE(h.drew("Incorrectpassword."));  // shown in the dialog
    // The same answer has a shorter text here than in Join Direct, where it also explains what to
    // check on the host's side.
    net.join_answer = -3;
    click("Join", [this] { password(); });
    EXPECT_STREQ(m->netplay_status, "No LAN/Direct IP lobby at that address.");
    net.join_answer = 0;
    click("Join", [this] { password(); });
    EXPECT_EQ(m->join_password_open, 0);
    EXPECT_EQ(net.joins.back().password, "hunter2");
    // Not a LAN lobby: the in-lobby flag is cleared, the host decides.
    EXPECT_EQ(m->in_lobby, 0);
    EXPECT_EQ(m->seat_count, 5);
}

// ---- Network Settings, sign-in page, Ignored & Blocked ---------------------

class Dialogs : public NetplayUi {};

TEST_F(Dialogs, NetworkSettingsSaveAndEmptyEnter) {
    char old[4096];
    // The settings are written relative to the working directory, so the test moves into its own
    // folder first. The working directory belongs to the whole process and has to be put back
    // before the test ends, or later tests would run in the wrong place.
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    auto body = [this] { draw_network_settings_modal(m.get(), theme); };
    m->network_settings_open = 1;
    m->lobby_url[0] = 0;
    settle(body);
    ASSERT_TRUE(h.click("##lobby_server_url"));
    h.key(ImGuiKey_Enter);
    settle(body);
    EXPECT_TRUE(net.urls.empty());  // Enter on an empty URL does nothing
    EXPECT_EQ(m->network_settings_open, 1);
    std::snprintf(m->lobby_url, sizeof m->lobby_url, "wss://new.example");
    click("Cancel", body);  // Cancel refills from the port
    EXPECT_STREQ(m->lobby_url, "wss://lobby.example/ws");
    m->network_settings_open = 1;
    std::snprintf(m->lobby_url, sizeof m->lobby_url, "wss://new.example");
    settle(body);
    click("Save", body);
    EXPECT_EQ(m->network_settings_open, 0);
    ASSERT_EQ(net.urls.size(), 1u);
    EXPECT_EQ(net.urls[0], "wss://new.example");
    EXPECT_NE(slurp(dir_ + "/saves/netplay/network settings").find("lobby_url=wss://new.example\n"),
              std::string::npos);
    // A settings folder that cannot be written keeps the dialog open.
    ASSERT_EQ(chmod((dir_ + "/saves/netplay").c_str(), 0500), 0);
    m->network_settings_open = 1;
    settle(body);
    click("Save", body);
    // Root may write in spite of the folder's mode, so the save would succeed there and the last
    // two checks would fail. They are skipped for that user.
    const bool root = geteuid() == 0;
    // Write permission comes back before the results are checked, so the folder can be cleaned up
    // however the checks turn out.
    chmod((dir_ + "/saves/netplay").c_str(), 0755);
    ASSERT_EQ(chdir(old), 0);
    if (!root) {
        EXPECT_EQ(m->network_settings_open, 1);
        EXPECT_STREQ(m->netplay_status, "Could not save the network settings.");
    }
}

TEST_F(Dialogs, SignInPageRetryAfterTenSeconds) {
    // The waiting time is kept outside the model, so time left over from an earlier test could
    // make the Retry button appear too soon.
    netplay_sign_in_clocks_reset();
    m->page = LAUNCHER_PAGE_SIGN_IN;
    net.sign_in = 1;
    auto body = [this] { draw_netplay_sign_in_page(m.get(), theme); };
    draw(body);
    EXPECT_TRUE(h.drew("WaitingforDiscord"));
    EXPECT_EQ(h.find("Retry Discord Sign In"), nullptr);
    // At 60 frames a second ten seconds are 600 frames, and 601 go just past them. The button is
    // absent before this loop and present after it.
    for (int i = 0; i < 601; ++i) draw(body);
    ASSERT_NE(h.find("Retry Discord Sign In"), nullptr);
    click("Retry Discord Sign In", body);
    EXPECT_EQ(net.count("start_sign_in"), 1);
    EXPECT_EQ(h.find("Retry Discord Sign In"), nullptr);  // another 10 s
    // Signed in: straight to the browser, online.
    net.sign_in = 2;
    // One frame is enough: the page sees the finished sign-in while it is drawn, switches to the
    // browser in online mode and sets the connecting message.
    draw(body);
    EXPECT_EQ(m->page, LAUNCHER_PAGE_LOBBY_BROWSER);
    EXPECT_EQ(m->browse_mode, 2);
    EXPECT_STREQ(m->netplay_status, "Connecting to lobby server…");
}

TEST_F(Dialogs, SignInPageFailureAndBack) {
    m->page = LAUNCHER_PAGE_SIGN_IN;
    net.sign_in = 3;
    net.sign_in_error = "denied";
    auto body = [this] { draw_netplay_sign_in_page(m.get(), theme); };
    draw(body);
    EXPECT_TRUE(h.drew("denied"));
    click("Sign in with Discord", body);
    EXPECT_EQ(net.count("start_sign_in"), 1);
    click("Back", body);
    EXPECT_EQ(m->page, LAUNCHER_PAGE_NETPLAY_MODE);
}

TEST_F(Dialogs, IgnoredAndBlockedList) {
    auto body = [this] { draw_moderation_modal(m.get(), theme); };
    m->moderation_list_open = 1;
    settle(body);
    EXPECT_TRUE(h.drew("Nobodyisignoredorblocked."));
    moderation_set("a1", "Alpha", MODERATION_IGNORED);
    // Stored without a name, so the list has to show "(unknown)" in its place; the account id
    // remains the key.
    moderation_set("b2", "", MODERATION_BLOCKED);
    settle(body);
    // A table draws column by column.
    EXPECT_TRUE(h.drew("Alpha(unknown)"));
    EXPECT_TRUE(h.drew("IgnoredBlocked"));
    // Both rows have a Remove button, and the click takes the first one, which belongs to Alpha.
    // The checks below confirm that a1 is gone and one entry is left.
    click("Remove", body);
    EXPECT_EQ(moderation_count(), 1);
    EXPECT_EQ(moderation_kind("a1"), 0);
    click("Close", body);
    EXPECT_EQ(m->moderation_list_open, 0);
}

// ---- Mod files needed and the identity panel -------------------------------

struct FilesFake {
    // The table's slots are plain function pointers, and a lambda can become one only if it
    // captures nothing. The test data therefore sits in static storage, where the lambdas can
    // reach it. It outlives the test, which is why the test clears the list at its end.
    static std::vector<LobbyModInfo>& mods() {
        static std::vector<LobbyModInfo> v;
        return v;
    }
    static int& resources() {
        static int n = 1;
        return n;
    }
};

// The dialog opens by itself when a required file of an installed mod has no choice yet. "Later"
// hides it for the list as it was, and that decision holds until the list grows.
TEST_F(Dialogs, ModFilesNeededOpensHoldsAfterLaterAndReopensOnGrowth) {
    LobbyModInfo info{};
    std::snprintf(info.package_id, sizeof info.package_id, "pkg");
    std::snprintf(info.name, sizeof info.name, "Package");
    info.installed = 1;
    std::snprintf(info.features, sizeof info.features, "feat");
    FilesFake::mods() = {info};
    FilesFake::resources() = 1;
    net.table.lobby_mod_count = [](void*) { return int(FilesFake::mods().size()); };
    net.table.get_lobby_mod = [](void*, int i, LobbyModInfo* out) {
        *out = FilesFake::mods()[size_t(i)];
        return 1;
    };
    LauncherModProvider provider{};
    provider.resource_count = [](void*, const char*, const char*) { return FilesFake::resources(); };
    provider.get_resource = [](void*, const char*, const char*, int i, VarnLauncherCModResource* out) {
        std::snprintf(out->resource_id, sizeof out->resource_id, "r%d", i);
        std::snprintf(out->label, sizeof out->label, "Sound bank %d", i);
        // Marks the file as required; together with the missing selection this is what puts it on
        // the dialog's list.
        out->required = 1;
        return 1;
    };
    m->mod_provider = &provider;
    auto body = [this] { draw_mod_files_needed_modal(m.get(), theme, &net.table, false); };
    settle(body);
    EXPECT_TRUE(h.drew("Soundbank0"));
    EXPECT_TRUE(h.drew("Notselected"));
    EXPECT_NE(h.find("Select file"), nullptr);
    // After this click the file is still missing, so the extra frame shows that the dialog stays
    // away because of the player's choice and not because the need has gone.
    click("Later", body);
    draw(body);
    EXPECT_FALSE(h.drew("Soundbank0"));
    // Going from one file to two adds r1, "Sound bank 1", which the player has not put off yet, so
    // the dialog comes back without any click.
    FilesFake::resources() = 2;  // one more file needed: the list grows
    settle(body);
    EXPECT_TRUE(h.drew("Soundbank1"));
    // Leave the process-wide memory as an empty list would.
    FilesFake::mods().clear();
    settle(body);
    // The provider is a local variable of this test, so the model must not keep its address once
    // the test returns.
    m->mod_provider = nullptr;
}

TEST_F(Dialogs, IdentityPanelEditsTheNickname) {
    const char* note = "Shown to everyone in lobbies.";
    m->identity_note = note;
    auto body = [this] { draw_identity_panel(m.get(), theme); };
    draw(body);
    draw(body);  // the panel's height fits its contents from the second frame
    EXPECT_TRUE(h.drew("ONLINE"));
    EXPECT_TRUE(h.drew("consoledefault"));
    EXPECT_TRUE(h.drew("Showntoeveryoneinlobbies."));
    ASSERT_TRUE(h.click("##identity_name"));
    // The nickname starts empty, as the "console default" hint above shows, so the typed letters
    // are the complete value. They land directly in the settings, with no Save button in between.
    h.text("Neo");
    settle(body);
    EXPECT_STREQ(m->settings.console_nickname, "Neo");
}

}  // namespace

// ---- the dialogs inside whole launcher frames ------------------------------

namespace {

// Draws the launcher through draw_launcher_frame() instead of calling one dialog directly. This
// tests that the frame itself draws each dialog when its flag is set, on top of a normal page.
class FrameDialogs : public NetplayUi {
protected:
    ConsoleDescriptor console{};
    void SetUp() override {
        NetplayUi::SetUp();
        m->console = &console;
        m->title = "Test Title";
        m->platform_name = "Super Test";
        // A name has to be present: without one, Cancel in the Player Name dialog would go to the
        // dashboard, and the check that the page stays the same would fail.
        std::snprintf(m->player_name, sizeof m->player_name, "Ann");
        m->page = LAUNCHER_PAGE_LOBBY_BROWSER;
    }
    void frame() {
        h.frame([this] { draw_launcher_frame(m.get(), theme, 1280); });
    }
    // A label matches when it is equal or when only an ImGui id follows it: "Cancel" finds
    // "Cancel##x" but not "Cancelled". The rfind() call with position 0 is a test for a prefix.
    // The window has to match too, since several dialogs have a Cancel button.
    bool window_has(const char* window, const char* label) const {
        for (const HarnessItem& it : h.items())
            if (it.window == window && (it.label == label || it.label.rfind(std::string(label) + "##", 0) == 0))
                return true;
        return false;
    }
};

TEST_F(FrameDialogs, EachOpensOnItsFlagAndItsButtonClosesIt) {
    struct Case {
        const char* title;
        // A pointer to a member of the model, so one loop can set and read a different flag for
        // each dialog.
        uint8_t LauncherModel::*flag;
        const char* button;
    } cases[] = {
        {"Player Name", &LauncherModel::name_prompt_open, "Cancel"},
        {"Network Settings", &LauncherModel::network_settings_open, "Cancel"},
        {"Join Lobby", &LauncherModel::join_password_open, "Cancel"},
        {"Join Direct", &LauncherModel::join_direct_open, "Cancel"},
        {"Ignored & Blocked", &LauncherModel::moderation_list_open, "Close"},
        {"Report Message", &LauncherModel::report_open, "Cancel"},
    };
    for (const Case& c : cases) {
        frame();
        EXPECT_FALSE(window_has(c.title, c.button)) << c.title;
        m.get()->*c.flag = 1;
        frame();
        // The first frame opens the dialog and the second gives its layout time to settle, so that
        // the button's centre read below is where the click has to go.
        frame();
        ASSERT_TRUE(window_has(c.title, c.button)) << c.title;
        const HarnessItem* b = nullptr;
        for (const HarnessItem& it : h.items())
            if (it.window == c.title && it.label == c.button) b = &it;
        ASSERT_NE(b, nullptr) << c.title;
        h.click(b->centre());
        h.frames_until_idle([this] { draw_launcher_frame(m.get(), theme, 1280); });
        // The button has to clear the flag itself. If it only closed the popup, the flag would
        // open the dialog again in the next frame, which the extra frame after this one would
        // show.
        EXPECT_EQ(m.get()->*c.flag, 0) << c.title;
        frame();
        EXPECT_FALSE(window_has(c.title, c.button)) << c.title;
        EXPECT_EQ(m->page, LAUNCHER_PAGE_LOBBY_BROWSER) << c.title;
    }
    EXPECT_TRUE(h.checks().empty());
}

TEST_F(FrameDialogs, BrowserHeaderAndSidebar) {
    net.connected = 1;
    frame();
    frame();
    EXPECT_NE(h.find("###np_player_name"), nullptr);
    EXPECT_TRUE(h.drew("Ann"));
    EXPECT_NE(h.find("##np_host"), nullptr);  // the 1280-wide sidebar has the row
    // The search is by id, so a PLAY button would be found whatever its text. The row for hosting,
    // checked just before, shows that the sidebar itself was drawn.
    EXPECT_EQ(h.find("##play"), nullptr);     // and no PLAY on this page
    EXPECT_TRUE(h.drew("LOBBIES"));
    EXPECT_TRUE(h.checks().empty());
}

}  // namespace
