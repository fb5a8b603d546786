// The Lobby page: preamble calls, the two layouts, the ZUD-Ozuv tables, the
// notes, Lobby Settings for host and guest, "Swap seats?" and "Game ROM
// needed".
#include <climits>

#include "imgui_internal.h"
#include "launcher/launcher_picker.h"
#include "launcher/lobby_test_util.h"

namespace {

// The window whose name ends in "/<id>_..." (ImGui names child windows
// "<parent>/<id>_<hash>") that was drawn in the last frame.
const ImGuiWindow* child_window(const char* id) {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    // The slash and the underscore bound the id, so "lobby_side" finds "/lobby_side_..." but not a
    // window called "/lobby_sidebar_...".
    const std::string needle = std::string("/") + id + "_";
    // ImGui keeps windows in this list after they stop being drawn. Without the Active test, a
    // child from an earlier layout could be returned.
    for (ImGuiWindow* w : g.Windows)
        if (w->Active && std::string(w->Name).find(needle) != std::string::npos) return w;
    return nullptr;
}

// The combo: ImGui records it without a label, just before the first box.
const HarnessItem* connection_combo(const ImguiHarness& h) {
    // Relies on draw order: the manual delay box is the anchor and the item recorded just before
    // it must have an empty label. A labelled item placed between the two makes this return null.
    const HarnessItem* prev = nullptr;
    for (const HarnessItem& it : h.items()) {
        if (it.label == "##manual_input_delay") return prev && prev->label.empty() ? prev : nullptr;
        prev = &it;
    }
    return nullptr;
}

const HarnessItem* item_in(const ImguiHarness& h, const char* window, const char* label) {
    // Accepts the label alone or followed by an ImGui "##" id: "Close" matches "Close##x" but not
    // "Closed". The window name must match exactly, because the same label can occur in several
    // windows.
    for (const HarnessItem& it : h.items())
        if (it.window == window && (it.label == label || it.label.rfind(std::string(label) + "##", 0) == 0))
            return &it;
    return nullptr;
}

// Starts from a full two-seat lobby with the local player hosting in seat 0 and Bea in seat 1. The
// tests change just the answers and records that matter to them.
class Page : public LobbyFixture {
protected:
    void SetUp() override {
        LobbyFixture::SetUp();
        f.ans["lobby_max_players"] = 2;
        f.members = {LobbyOpsFake::member(0, "Me", true, true), LobbyOpsFake::member(1, "Bea")};
        f.ans["is_host"] = 1;
    }
};

TEST_F(Page, PreambleCallsInOrder) {
    psx();
    m->settings.memcard_enabled[0] = 0;
    page();
    // An ASSERT, because the lines below index the first three calls and would read past the end
    // of a shorter list.
    ASSERT_GE(f.calls.size(), 3u);
    EXPECT_EQ(f.calls[0], "poll()");
    EXPECT_EQ(f.calls[1], "set_local_memory_card(0,-1)");
    EXPECT_EQ(f.calls[2], "set_media_ready(1)");
    not_ready();
    f.calls.clear();
    page();
    EXPECT_EQ(f.last("set_media_ready"), "set_media_ready(0)");
}

// The pending answer is the same in both halves and session.active alone differs: 1 moves
// launch_state to 1, 0 leaves it at 0 even though the session call itself succeeds.
TEST_F(Page, PendingLaunchGoesThroughTheGate) {
    f.ans["launch_pending"] = 1;
    f.session_answer = 1;
    f.session.active = 1;
    page();
    EXPECT_EQ(m->launch_state, 1);
    // A record whose first word is 0 keeps the launch pending.
    m->launch_state = 0;
    f.session.active = 0;
    page();
    EXPECT_EQ(m->launch_state, 0);
}

TEST_F(Page, LeavingLobby) {
    f.ans["in_lobby"] = 0;
    page();
    EXPECT_TRUE(shows("Leaving lobby"));
    EXPECT_FALSE(shows("PLAYERS"));
    // Without the in_lobby slot the model's lobby_is_lan decides: 0 still shows the leaving text,
    // 1 draws the player table.
    f.t.in_lobby = nullptr;
    m->lobby_is_lan = 0;
    page();
    EXPECT_TRUE(shows("Leaving lobby"));
    m->lobby_is_lan = 1;
    page();
    EXPECT_TRUE(shows("PLAYERS"));
}

TEST_F(Page, WideAndNarrowLayouts) {
    // 920 is the narrowest width with two columns: the side column takes 380 and the gap 20, which
    // leaves 920 - 380 - 20 = 520 for the seats.
    width = 920;
    page(2);
    const ImGuiWindow* seats = child_window("lobby_seats");
    const ImGuiWindow* side = child_window("lobby_side");
    ASSERT_TRUE(seats && side);
    EXPECT_FLOAT_EQ(seats->Size.x, 520);
    EXPECT_FLOAT_EQ(side->Size.x, 380);
    EXPECT_FLOAT_EQ(side->Pos.x - (seats->Pos.x + seats->Size.x), 20);
    EXPECT_FLOAT_EQ(side->Pos.y, seats->Pos.y);
    // One unit less and the columns stack: both take the full 919, and the side block gets a
    // height of 320 below the seats.
    width = 919;
    page(2);
    // Looked up again because the helper vouches just for windows drawn in the last frame.
    seats = child_window("lobby_seats");
    side = child_window("lobby_side");
    ASSERT_TRUE(seats && side);
    EXPECT_FLOAT_EQ(seats->Size.x, 919);
    EXPECT_FLOAT_EQ(side->Size.x, 919);
    EXPECT_FLOAT_EQ(side->Size.y, 320);
    EXPECT_GT(side->Pos.y, seats->Pos.y + seats->Size.y);
}

TEST_F(Page, ChatFallbackWithoutChatSlots) {
    page();
    EXPECT_TRUE(shows("This build does not have lobby chat."));
}

TEST_F(Page, ZudOzuvTables) {
    // Built by hand to draw the seat area alone. Three seats with psx_link set is a state the
    // snapshot builder does not produce, since it wants four seats. It shows that Console B lists
    // P3 without inventing a P4.
    LobbySnapshot s{};
    s.seat_count = 3;
    s.psx_link = 1;
    s.local_is_host = 1;
    s.seats[0] = LobbyOpsFake::member(0, "Ann", true, true);
    s.seat_occupied[0] = 1;
    s.seats[1] = LobbyOpsFake::member(1, "Bo");
    s.seat_occupied[1] = 1;
    // Both seated players are on Console A, which is what brings up the "Console B is empty" note.
    s.seated = 2;
    in_window([&] { draw_lobby_seat_area(m.get(), theme, &f.t, s); });
    EXPECT_TRUE(shows("ZUD-Ozuv lobby"));
    // The test font has no dash glyph: the texts are matched around it.
    EXPECT_TRUE(shows("Console A ? Players 1 & 2"));
    EXPECT_TRUE(shows("Console B ? Players 3 & 4"));
    EXPECT_TRUE(shows("Console B is empty ? the match will start as a standard 2-player race."));
    EXPECT_TRUE(shows("P3"));
    EXPECT_FALSE(shows("P4"));
    // Through the page: 4 seats with the type offered, and P3 seated.
    f.ans["lobby_max_players"] = 4;
    f.ans["lobby_type_offered"] = 1;
    // Seat 2 is shown as P3, the first place on Console B, so the empty-console note has to go.
    f.members.push_back(LobbyOpsFake::member(2, "Cyd"));
    page();
    EXPECT_TRUE(shows("P4"));
    EXPECT_FALSE(shows("Console B is empty"));
    // The type is still offered here. Dropping to three seats is enough to bring back the ordinary
    // table.
    f.ans["lobby_max_players"] = 3;
    page();
    EXPECT_FALSE(shows("ZUD-Ozuv lobby"));
}

TEST_F(Page, BiosLines) {
    psx();
    // The host's record is judged first: no BIOS report, or OpenBIOS chosen, gives the OpenBIOS
    // line whatever the other flags say. Otherwise the seated players must both report and have
    // SCPH1001. In the fourth row the guest has the file but has not reported it, and counts as
    // lacking it.
    struct Case {
        bool host_report, host_scph, host_open, guest_report, guest_scph;
        const char* line;
        bool warn;
    } cases[] = {
        {false, true, false, true, true, "Host has selected OpenBIOS for this session.", false},
        {true, true, true, true, true, "Host has selected OpenBIOS for this session.", false},
        {true, true, false, true, true, "All users agree on proprietary BIOS SCPH1001.bin for this session.", false},
        {true, true, false, false, true, "1 or more users lacks proprietary BIOS", true},
        {true, true, false, true, false, "1 or more users lacks proprietary BIOS", true},
    };
    for (const Case& c : cases) {
        f.members[0].bios_reported = c.host_report;
        f.members[0].bios_scph1001 = c.host_scph;
        f.members[0].bios_open = c.host_open;
        f.members[1].bios_reported = c.guest_report;
        f.members[1].bios_scph1001 = c.guest_scph;
        page();
        EXPECT_TRUE(shows(c.line)) << c.line;
        EXPECT_EQ(colour_of(c.line), packed(c.warn ? theme.warn : theme.good)) << c.line;
        EXPECT_TRUE(shows("Save states are not cross compatible"));
    }
    // No host among the seated players: no line.
    f.members[0].host = 0;
    page();
    EXPECT_FALSE(shows("Save states are not cross compatible"));
    console.id = "snes";
    // The host flag is put back so that the console id alone accounts for the missing lines.
    f.members[0].host = 1;
    page();
    EXPECT_FALSE(shows("Save states are not cross compatible"));
}

TEST_F(Page, NotesForSpectatorsSwapStateAndHints) {
    f.ans["spectators_enabled"] = 1;
    f.ans["spectator_seat_count"] = 2;
    f.ans["spectator_first_seat"] = 8;
    // Seat 8 equals spectator_first_seat, so this host sits in the first spectator place. The
    // record replaces the one in seat 0, which leaves that player seat empty.
    LobbyMember me = LobbyOpsFake::member(8, "Me", true, true);
    me.spectator = 1;
    f.members[0] = me;
    page();
    EXPECT_TRUE(shows("Spectators"));
    EXPECT_TRUE(shows("You are hosting from the spectator table"));
    EXPECT_TRUE(shows("drag between the tables to move somebody in or out of play."));
    f.ans["is_host"] = 0;
    // is_host and the row's local flag change together, while the row stays marked as host. The
    // page must then speak of another person who hosts from the spectator table.
    f.members[0].local = 0;
    page();
    EXPECT_TRUE(shows("The host is spectating and still runs the match."));
    EXPECT_FALSE(shows("Drag a row"));
    // State 1 is a request still waiting and -1 a refusal; both show a text and stay as they are.
    // State 2 shows nothing and is cleared by the page itself. An unknown value such as 7 gives
    // neither text nor clear.
    struct Case {
        int state;
        const char* text;
        int clears;
    } cases[] = {{1, "Waiting for the other player to accept the seat swap", 0},
                 {-1, "That player kept their seat.", 0},
                 {2, "", 1},
                 {7, "", 0}};
    for (const Case& c : cases) {
        f.calls.clear();
        f.ans["seat_swap_state"] = c.state;
        page();
        if (*c.text) {
            EXPECT_TRUE(shows(c.text)) << c.state;
        }
        EXPECT_EQ(f.count("clear_seat_swap_state"), c.clears) << c.state;
    }
    // The refusal stays on screen until OK is pressed, as the table above expects no clear for -1
    // without a click.
    f.ans["seat_swap_state"] = -1;
    page();
    click_page("OK##swapres");
    EXPECT_GE(f.count("clear_seat_swap_state"), 1);
}

TEST_F(Page, StatusLineIsCleanedAndWarned) {
    std::memset(m->netplay_status, 'x', sizeof m->netplay_status);  // unterminated
    // Index 3 leaves exactly three x before the break, which is why the expected text starts with
    // "xxx?".
    m->netplay_status[3] = '\n';
    page();
    // The test font draws U+FFFD as its fallback "?"; a raw line break
    // would have split the text instead.
    EXPECT_TRUE(shows("xxx?xxx"));
    EXPECT_EQ(colour_of("xxx?xxx"), packed(theme.warn));
}

// ---- Lobby Settings ---------------------------------------------------------------

class Settings : public Page {
protected:
    // For a host the answers must be set before this call, because the dialog reads them once when
    // it opens. Extra frames are drawn so that the popup is up when the test looks at it.
    void open() {
        m->lobby_settings_open = 1;
        page(3);
    }
};

TEST_F(Settings, HostReadsOnceThenEdits) {
    // 30 is above the delay limit and is stored as 20; the prediction of 1 is below its minimum
    // and is stored as 2.
    f.ans["lobby_input_delay"] = 30;  // clamped on read
    f.ans["lobby_prediction"] = 1;
    f.ans["lobby_rollback"] = 1;
    open();
    EXPECT_EQ(m->input_delay, 20);
    EXPECT_EQ(m->prediction, 2);
    EXPECT_TRUE(m->rollback);
    EXPECT_TRUE(lobby_page_state()->host_settings_loaded);
    // host_settings_loaded is now set, so this new answer must not replace the 20 in the model.
    // Otherwise a host's edits would be lost on the next frame.
    f.ans["lobby_input_delay"] = 9;
    page();
    EXPECT_EQ(m->input_delay, 20);  // the host keeps its own edits
    EXPECT_TRUE(shows("MATCH SETTINGS"));
    EXPECT_FALSE(shows("(set by the host)"));
    // Typing 25 into the delay stores and sends 20; 1 into prediction sends 2.
    m->manual_input_delay = 1;
    m->manual_prediction = 1;
    page();
    const HarnessItem* delay = h.find("##lobby_input_delay");
    ASSERT_NE(delay, nullptr);
    EXPECT_FALSE(delay->disabled());
    h.click(delay->centre());
    // The click has to be drawn first, so that the field has the keyboard focus when the keys
    // arrive.
    settle([&] { page(); });
    // Selects the shown value, so the typed digits replace it instead of being added to it.
    h.key(ImGuiKey_A, ImGuiMod_Ctrl);
    h.text("25");
    h.key(ImGuiKey_Enter);
    settle([&] { page(); });
    EXPECT_EQ(m->input_delay, 20);
    EXPECT_EQ(f.last("set_input_delay"), "set_input_delay(20)");
    const HarnessItem* pred = h.find("##lobby_input_prediction");
    ASSERT_NE(pred, nullptr);
    h.click(pred->centre());
    settle([&] { page(); });
    h.key(ImGuiKey_A, ImGuiMod_Ctrl);
    h.text("1");
    h.key(ImGuiKey_Enter);
    settle([&] { page(); });
    EXPECT_EQ(m->prediction, 2);
    EXPECT_EQ(f.last("set_prediction"), "set_prediction(2)");
}

// Without rollback both prediction controls are locked, even though manual_prediction is set. The
// manual delay box stays usable, since delay applies in either mode.
TEST_F(Settings, PredictionLockedWithoutRollback) {
    f.ans["lobby_rollback"] = 0;
    m->manual_prediction = 1;
    open();
    EXPECT_FALSE(m->rollback);
    ASSERT_NE(h.find("##manual_input_prediction"), nullptr);
    EXPECT_TRUE(h.find("##manual_input_prediction")->disabled());
    EXPECT_TRUE(h.find("##lobby_input_prediction")->disabled());
    EXPECT_FALSE(h.find("##manual_input_delay")->disabled());
}

TEST_F(Settings, GuestSeesHostValuesDisabledButClose) {
    f.ans["is_host"] = 0;
    f.ans["lobby_input_delay"] = 8;
    f.connection_types = {{"Direct", 1}, {"Relay", 2}};
    f.ans["connection_type"] = 2;
    open();
    EXPECT_TRUE(shows("(set by the host)"));
    EXPECT_EQ(m->input_delay, 8);
    // Unlike the host, a guest has no edits to protect, so a changed answer must reach the model
    // on the next frame.
    f.ans["lobby_input_delay"] = 12;
    page();
    EXPECT_EQ(m->input_delay, 12);  // read every frame
    for (const char* id : {"##manual_input_delay", "##lobby_input_delay", "##manual_input_prediction",
                           "##lobby_input_prediction"}) {
        ASSERT_NE(h.find(id), nullptr) << id;
        EXPECT_TRUE(h.find(id)->disabled()) << id;
    }
    const HarnessItem* combo = connection_combo(h);
    ASSERT_NE(combo, nullptr);
    EXPECT_TRUE(combo->disabled());
    EXPECT_TRUE(shows("Relay"));
    // The window name is taken from a control known to be in the dialog, so that a Close button in
    // another window cannot be picked by mistake.
    const HarnessItem* close = item_in(h, h.find("##manual_input_delay")->window.c_str(), "Close");
    ASSERT_NE(close, nullptr);
    EXPECT_FALSE(close->disabled());
    h.click(close->centre());
    settle([&] { page(); });
    EXPECT_FALSE(m->lobby_settings_open);
    EXPECT_EQ(h.find("##manual_input_delay"), nullptr);
}

TEST_F(Settings, ConnectionTypePreviewAndChoice) {
    f.connection_types = {{"Direct", 1}, {"Relay", 2}, {"Relay again", 2}};
    // No listed type has the value 5, so the preview must say so and not show a wrong entry.
    f.ans["connection_type"] = 5;
    open();
    EXPECT_TRUE(shows("Unsupported connection"));  // the preview is cut at the arrow
    f.ans["connection_type"] = 2;
    page();
    EXPECT_TRUE(shows("Relay again"));  // the last matching type names it
    ASSERT_NE(connection_combo(h), nullptr);
    h.click(connection_combo(h)->centre());
    settle([&] { page(); });
    EXPECT_TRUE(shows("Direct"));
    // Picks the first entry. What is sent is the type's own value, 1 for Direct, and not its list
    // index 0.
    click_page("##connection_type", 0);
    EXPECT_EQ(f.last("set_connection_type"), "set_connection_type(1)");
}

// ---- Swap seats? ------------------------------------------------------------------

TEST_F(Page, SwapPromptAndKeepMySeat) {
    f.ans["incoming_seat_swap"] = 1;
    f.swap_name = "Bea";
    f.swap_seat = 1;
    page(2);
    EXPECT_TRUE(shows("Bea wants to swap seats with you."));
    // Seats count from 0 and labels from 1, so swap_seat 1 reads as P2.
    EXPECT_TRUE(shows("They are in P2; you would move there."));
    click_page("Keep my seat");
    EXPECT_EQ(f.last("answer_seat_swap"), "answer_seat_swap(0)");
    EXPECT_TRUE(shows("Declining seat requests for another 30 s."));
    // A new request inside the window is declined without asking.
    f.calls.clear();
    f.ans["incoming_seat_swap"] = 1;
    page(2);
    // Two frames are drawn but one refusal is expected: the request must not be answered again on
    // the second frame.
    EXPECT_EQ(f.count("answer_seat_swap(0)"), 1);
    EXPECT_FALSE(shows("wants to swap seats"));
    // Half a second left is shown as 1 s, so the countdown rounds up and does not show 0 while the
    // window is still running.
    lobby_page_state()->swap_decline_until = ImGui::GetTime() + 0.5;
    page();
    EXPECT_TRUE(shows("Declining seat requests for another 1 s."));
    lobby_page_state()->swap_decline_until = 0;
    f.ans["incoming_seat_swap"] = 1;
    // An empty name falls back to "Another player", and seat -1 drops the sentence about where the
    // local player would move.
    f.swap_name = "";
    f.swap_seat = -1;
    page(2);
    EXPECT_TRUE(shows("Another player wants to swap seats with you."));
    EXPECT_FALSE(shows("you would move there"));
    click_page("Swap");
    EXPECT_EQ(f.last("answer_seat_swap"), "answer_seat_swap(1)");
}

TEST_F(Page, SwapPromptSpectatorSeatIn64Bits) {
    f.ans["spectators_enabled"] = 1;
    f.ans["spectator_seat_count"] = 1;
    f.ans["spectator_first_seat"] = INT_MAX;
    f.ans["incoming_seat_swap"] = 1;
    // The label is the seat plus one, and INT_MAX + 1 does not fit an int. As a spectator seat it
    // is INT_MAX - INT_MAX + 1, so S1; with spectators off the same seat becomes P2147483648. The
    // sum has to be done in 64 bits.
    f.swap_seat = INT_MAX;
    page(2);
    EXPECT_TRUE(shows("They are watching from S1; you would move there and they would take your seat."));
    f.ans["spectators_enabled"] = 0;
    page(2);
    EXPECT_TRUE(shows("They are in P2147483648; you would move there."));
}

// ---- Game ROM needed ------------------------------------------------------------

TEST_F(Page, RomNeededLaterAndPicker) {
    not_ready();
    page(2);
    EXPECT_TRUE(shows("Every player runs the match from their own copy of Test Title."));
    EXPECT_TRUE(shows("test.sfc is not a recognized copy of Test Title."));
    click_page("Later");
    page(3);
    EXPECT_FALSE(shows("Every player runs the match"));
    // "Later" is remembered in the page state, so the prompt stays away while the game is still
    // missing. Becoming ready clears it, and losing the game again asks anew.
    EXPECT_TRUE(lobby_page_state()->rom_prompt_later);
    // Ready clears "Later"; missing again prompts again.
    m->media_selected = 1;
    page();
    EXPECT_FALSE(lobby_page_state()->rom_prompt_later);
    not_ready();
    page(2);
    EXPECT_TRUE(shows("Every player runs the match"));
    // Ready while open: it closes itself.
    m->media_selected = 1;
    page(2);
    EXPECT_FALSE(shows("Every player runs the match"));
    // Not over the built-in picker.
    browser_state().open = true;
    not_ready();
    page(3);
    EXPECT_FALSE(shows("Every player runs the match"));
    // The picker merely held the prompt back and "Later" was not chosen, so closing the picker
    // with no game selected brings the prompt up.
    browser_state().open = false;
    page(2);
    EXPECT_TRUE(shows("Every player runs the match"));
}

// A null title becomes "this game" and an empty noun becomes "ROM". With an empty path there is no
// file to name, so the "not a recognized copy" line is left out.
TEST_F(Page, RomNeededWithoutTitleOrPath) {
    not_ready();
    m->title = nullptr;
    m->media_noun = "";
    m->media_path[0] = 0;
    page(2);
    EXPECT_TRUE(shows("Every player runs the match from their own copy of this game. Select your ROM so the match can "
                      "start."));
    EXPECT_FALSE(shows("is not a recognized copy"));
}

}  // namespace
