// The seat rows: the drop decision as a table, drops through the apply
// step with every refusal text, a real drag over frames, the kick rules,
// the latency column and the P2 memory card switch.
#include <climits>

#include "launcher/lobby_test_util.h"

namespace {

// Feeds plain facts to lobby_drop_decide without a model, a page or an operations table, so a
// failure here points at the rules themselves and not at the drawing or the calls.
TEST(LobbyDrop, DecisionTable) {
    // same, src local, src spect, dst spect, dst occ, dst host, host, move, seat, swap, may spectate
    struct Case {
        // Filled by position, in the order the comment above lists. All eleven values are bools,
        // so a field inserted in the middle of LobbyDropFacts would shift the later columns
        // without a type error.
        LobbyDropFacts f;
        LobbyDropAction want;
        const char* what;
    } cases[] = {
        {{true, true, false, false, true, false, true, true, true, true, true}, DROP_NOTHING, "same seat"},
        {{false, false, false, false, true, false, false, true, true, true, false}, DROP_NOTHING, "guest drags other"},
        {{false, false, false, true, false, false, true, true, true, true, false}, DROP_MOVE, "host moves guest"},
        {{false, false, false, true, false, false, true, false, true, true, false}, DROP_NOTHING, "host, no move"},
        {{false, true, false, true, false, false, true, true, true, true, true}, DROP_MOVE, "host watches"},
        {{false, true, false, true, false, false, true, false, true, true, true}, DROP_REQUEST_SEAT,
         "host watches, no move"},
        {{false, true, false, true, false, false, true, true, true, true, false}, DROP_HOST_CANNOT_WATCH,
         "host may not watch"},
        {{false, true, true, false, true, false, true, true, true, true, false}, DROP_REQUEST_SWAP,
         "host back to an occupied player seat"},
        {{false, true, true, false, false, false, true, true, false, true, false}, DROP_SEAT_REFUSED,
         "host back, no request_seat"},
        {{false, true, true, false, false, false, false, true, true, true, false}, DROP_REQUEST_SEAT,
         "watching guest to empty"},
        {{false, true, true, false, true, true, false, true, true, true, false}, DROP_HOST_CANNOT_WATCH,
         "watching guest onto the host"},
        {{false, true, true, false, true, true, false, true, true, true, true}, DROP_REQUEST_SWAP,
         "watching guest onto the host, allowed"},
        {{false, true, true, false, true, false, false, true, true, false, false}, DROP_SEAT_TAKEN,
         "watching guest, no swap op"},
        {{false, true, false, false, true, false, false, true, true, true, false}, DROP_REQUEST_SWAP,
         "guest swap in player table"},
        {{false, true, false, false, true, false, false, true, true, false, false}, DROP_SEAT_TAKEN,
         "guest, no swap op"},
        {{false, true, false, false, false, false, false, true, false, true, false}, DROP_SEAT_REFUSED,
         "guest, no request_seat"},
        {{false, true, false, true, false, false, false, true, true, true, false}, DROP_REQUEST_SEAT,
         "guest to spectators"},
        {{false, true, false, false, false, false, true, true, true, true, false}, DROP_REQUEST_SEAT,
         "host inside player table"},
    };
    // Neighbouring rows often differ in one fact to pin what that fact decides. A guest dropping
    // on an occupied player seat gets DROP_REQUEST_SWAP while swap is true, and DROP_SEAT_TAKEN
    // once it is false.
    for (const Case& c : cases) EXPECT_EQ(lobby_drop_decide(c.f), c.want) << c.what;
}

// Calls lobby_drop_apply on two hand-built seat tables, so seats, roles and refusals can be set
// exactly without simulating a mouse.
class Rows : public LobbyFixture {
protected:
    // Each record array runs parallel to an occupancy array, and the tables refer to both. A test
    // can therefore edit a member after SetUp and the next drop sees it.
    LobbyMember players[8]{};
    uint8_t occ[8]{};
    LobbyMember watchers[4]{};
    uint8_t wocc[4]{};
    SeatTable tables[2];
    void SetUp() override {
        LobbyFixture::SetUp();
        put(players, occ, 0, LobbyOpsFake::member(0, "Hoster", false, true));
        put(players, occ, 1, LobbyOpsFake::member(1, "Me", true));
        put(players, occ, 2, LobbyOpsFake::member(2, "Cyd"));
        // Row r of a table stands for its first seat plus r, and its name is the prefix plus r +
        // 1. Row 3 of the first table is seat 3, P4; row 0 of the second is seat 10, S1.
        tables[0] = SeatTable{players, occ, 4, 0, false, "P"};
        tables[1] = SeatTable{watchers, wocc, 2, 10, true, "S"};
    }
    // Occupancy is taken from the first character of the name, so the record and its flag cannot
    // disagree when they are set through here.
    static void put(LobbyMember* recs, uint8_t* o, int row, const LobbyMember& r) {
        recs[row] = r;
        o[row] = r.name[0] != 0;
    }
    // Passes the seat number by address and byte count, the way a drag payload arrives. The
    // default of 4 is the size of the int; a test can give another size while the data stays the
    // same.
    void drop(int from_seat, int table, int row, bool host, int size = 4) {
        lobby_drop_apply(m.get(), &f.t, tables, 2, tables[table], row, &from_seat, size, host);
    }
};

// Runs the path from a dropped row to the operation called and the text left in netplay_status,
// for accepted drops, refused ones, absent operations and seats that no table holds.
TEST_F(Rows, DropsCallOrWriteTheirTexts) {
    struct Case {
        int from, table, row;
        bool host;
        const char* slot_off;  // slot nulled first, or ""
        // An answer of 0 counts as success and leaves no text; 1 makes the same call report a
        // refusal, as the first two cases show for move_member(2,10).
        int answer;            // of the called operation
        const char* call;      // expected last call, "" none
        const char* status;
    } cases[] = {
        {2, 1, 0, true, "", 0, "move_member(2,10)", ""},
        {2, 1, 0, true, "", 1, "move_member(2,10)", "Could not move Cyd to S1."},
        {2, 0, 3, false, "", 0, "", ""},  // a guest dragging another's row
        {1, 0, 3, false, "request_seat", 0, "", "Could not move to P4 (seat refused by the host)."},
        {1, 0, 3, false, "", 1, "request_seat(3)", "Could not move to P4 (seat refused by the host)."},
        {1, 0, 2, false, "", 1, "request_seat_swap(2)", "Could not ask Cyd to swap seats."},
        {1, 0, 2, false, "request_seat_swap", 0, "", "P3 is taken."},
        {1, 1, 1, true, "", 0, "", "This room cannot run the match with the host in the spectator table."},
        {1, 0, 1, false, "", 0, "", ""},  // same seat
        {99, 0, 1, true, "", 0, "", ""},  // no table holds seat 99
        {INT_MIN, 0, 1, true, "", 0, "", ""},
    };
    // The last case drags seat INT_MIN. A plain subtraction of the second table's first seat, 10,
    // would overflow there, so the seat lookup has to cope with any int.
    for (const Case& c : cases) {
        // Puts back an operation that an earlier case set to null. Without it the request_seat(3)
        // case would follow one that removed request_seat and could not make its call.
        f.with_all();
        // Calls and status are cleared for each case, or a case that expects nothing to happen
        // would be judged on what the previous one left behind.
        f.calls.clear();
        m->netplay_status[0] = 0;
        // The three operations share one answer, so a case need not say which of them it will
        // reach; the recorded call text tells that.
        f.ans["move_member"] = f.ans["request_seat"] = f.ans["request_seat_swap"] = c.answer;
        if (!strcmp(c.slot_off, "request_seat")) f.t.request_seat = nullptr;
        if (!strcmp(c.slot_off, "request_seat_swap")) f.t.request_seat_swap = nullptr;
        drop(c.from, c.table, c.row, c.host);
        const std::string last = f.calls.empty() ? "" : f.calls.back();
        EXPECT_EQ(last, c.call) << c.from << "->" << c.table << "/" << c.row;
        EXPECT_STREQ(m->netplay_status, c.status) << c.from << "->" << c.table << "/" << c.row;
    }
}

// The payload must be exactly as long as a seat number before it is read. The sizes cover zero, a
// negative one and both neighbours of 4.
TEST_F(Rows, PayloadOfAnotherSizeIsIgnored) {
    for (int size : {0, 1, 3, 5, 8, -4}) {
        f.calls.clear();
        drop(2, 1, 0, true, size);
        EXPECT_TRUE(f.calls.empty()) << size;
    }
    // The same drop with the right size goes through, which proves that the loop was stopped by
    // the size and by nothing else about the drop.
    drop(2, 1, 0, true, 4);
    EXPECT_EQ(f.last("move_member"), "move_member(2,10)");
}

TEST_F(Rows, HostSpectateIsAskedOnlyWhereItMatters) {
    // The query is added to the traced names before the first drop. The count of 1 further down
    // shows that the earlier 0 means it was not asked, not that it went unrecorded.
    f.traced.insert("host_may_spectate");
    drop(2, 1, 0, true);  // host moves a guest: no question
    EXPECT_EQ(f.count("host_may_spectate"), 0);
    // Seat 1 is the local member, so making it the host turns the next drop into a host moving
    // their own row. Seat 0 gives up the flag to keep a single host.
    players[1].host = 1;
    players[0].host = 0;
    f.ans["host_may_spectate"] = 1;
    drop(1, 1, 0, true);  // the host moves their own row to the spectators
    EXPECT_EQ(f.count("host_may_spectate"), 1);
    EXPECT_EQ(f.last("move_member"), "move_member(1,10)");
}

// Pages of rows through the real page: the snapshot, tables and drags.
class RowsPage : public LobbyFixture {
protected:
    void SetUp() override {
        LobbyFixture::SetUp();
        f.ans["is_host"] = 1;
        f.ans["lobby_max_players"] = 4;
        f.ans["spectators_enabled"] = 1;
        f.ans["spectator_seat_count"] = 2;
        // With four player seats drawn first, row index 4 on the page is S1, which is seat 8, and
        // index 5 is S2, seat 9.
        f.ans["spectator_first_seat"] = 8;
        // The last argument is the latency in milliseconds; -1 marks a member who has not been
        // measured.
        f.members = {LobbyOpsFake::member(0, "Me", true, true, 5), LobbyOpsFake::member(1, "Bea", false, false, 40),
                     LobbyOpsFake::member(2, "Cyd", false, false, -1)};
    }
    // Rows share their labels, so a widget is picked by its place among those with the same label.
    // The tests look widgets up again after redrawing before they use them.
    const HarnessItem* nth(const char* label, int n) const { return h.find(label, n); }
};

TEST_F(RowsPage, HostDragsP3ToS1) {
    page(2);
    const HarnessItem* handle = nth("##member_drag_handle", 2);  // P3
    const HarnessItem* target = nth("##member_row_drop", 4);     // S1
    ASSERT_NE(handle, nullptr);
    ASSERT_NE(target, nullptr);
    // The drag plays out over drawn frames, so settle is given a callback that draws the page, and
    // the call is checked after it returns.
    h.drag(handle->centre(), target->centre(), 6);
    settle([&] { page(); });
    EXPECT_EQ(f.last("move_member"), "move_member(2,8)");
    // The member list still has Cyd in P3 after the first drag, so the same drag can be repeated
    // with the operation now refusing it.
    f.ans["move_member"] = 1;
    page();
    handle = nth("##member_drag_handle", 2);
    target = nth("##member_row_drop", 4);
    h.drag(handle->centre(), target->centre(), 6);
    settle([&] { page(); });
    EXPECT_STREQ(m->netplay_status, "Could not move Cyd to S1.");
    EXPECT_TRUE(shows("Could not move Cyd to S1."));
}

TEST_F(RowsPage, GuestCannotDragOthers) {
    // The role comes from is_host and the own row from the member's local flag, so both have to
    // change to turn the local player into the guest in seat 1.
    f.ans["is_host"] = 0;
    f.members[0].local = 0;
    f.members[1].local = 1;
    page(2);
    h.drag(nth("##member_drag_handle", 2)->centre(), nth("##member_row_drop", 3)->centre(), 6);
    settle([&] { page(); });
    // Neither operation may run, since a guest has no right to move Cyd and must not ask for a
    // seat on Cyd's behalf. The drag below uses the same target and works, so the gesture itself
    // is sound.
    EXPECT_EQ(f.count("move_member"), 0);
    EXPECT_EQ(f.count("request_seat"), 0);
    // Their own row asks for the empty P4.
    h.drag(nth("##member_drag_handle", 1)->centre(), nth("##member_row_drop", 3)->centre(), 6);
    settle([&] { page(); });
    EXPECT_EQ(f.last("request_seat"), "request_seat(3)");
}

TEST_F(RowsPage, KickRulesAndLatency) {
    page(2);
    // Host: kick buttons for the two guests only; the host's own is a dead frame.
    EXPECT_EQ(h.find("##kick", 0) != nullptr, true);
    EXPECT_NE(h.find("##kick", 1), nullptr);
    EXPECT_EQ(h.find("##kick", 2), nullptr);
    // The host's row adds no kick button, so button 0 belongs to the second row and must send seat
    // 1, not 0.
    h.click(h.find("##kick", 0)->centre());
    settle([&] { page(); });
    EXPECT_EQ(f.last("kick_member"), "kick_member(1)");
    // Latency: "—" for the local row and the unmeasured one, "40 ms" for Bea.
    EXPECT_TRUE(shows("40 ms"));
    EXPECT_FALSE(shows("5 ms"));
    EXPECT_FALSE(shows("-1 ms"));
    f.ans["is_host"] = 0;
    page();
    EXPECT_EQ(h.find("##kick"), nullptr);
    // The host role is restored before the operation is removed, leaving the null kick_member as
    // the one reason for the buttons to go.
    f.ans["is_host"] = 1;
    f.t.kick_member = nullptr;
    page();
    EXPECT_EQ(h.find("##kick"), nullptr);
}

TEST_F(RowsPage, StatusWords) {
    f.members[1].ready = 0;
    LobbyMember modless = LobbyOpsFake::member(3, "Dee");
    modless.mods_reported = 1;
    modless.missing_mods = 1;
    f.members.push_back(modless);
    // Eve takes S1, and Dee has filled P4, so S2 is the one seat left that can show as open.
    LobbyMember watcher = LobbyOpsFake::member(8, "Eve");
    watcher.spectator = 1;
    f.members.push_back(watcher);
    page(2);
    EXPECT_TRUE(shows("Host"));
    EXPECT_TRUE(shows("Not ready"));
    EXPECT_TRUE(shows("Needs mods"));
    EXPECT_TRUE(shows("Watching"));
    EXPECT_TRUE(shows("Open seat"));
    // Five members are present, but the watcher is left out of the seat count: 4 of 4, not 5.
    EXPECT_TRUE(shows("4 / 4 seated"));
}

TEST_F(RowsPage, P2CardSwitchPerRole) {
    psx();
    f.members[1].card_capable = 1;
    f.members[1].has_card = 1;
    f.members[1].card_offered = 0;
    // Host on a guest's row that has not offered: not clickable.
    page(2);
    // The switch has to be drawn even while it cannot be used; otherwise the missing call below
    // would prove nothing about clicks.
    ASSERT_NE(h.find("##p2_memcard"), nullptr);
    h.click(h.find("##p2_memcard")->centre());
    settle([&] { page(); });
    EXPECT_EQ(f.count("set_guest_memory_cards"), 0);
    // Offered: the host can turn it off.
    f.members[1].card_offered = 1;
    page();
    h.click(h.find("##p2_memcard")->centre());
    settle([&] { page(); });
    // The switch sends the opposite of the present setting: 0 while guests' cards are allowed, and
    // 1 further down once the answer has been set to 0.
    EXPECT_EQ(f.last("set_guest_memory_cards"), "set_guest_memory_cards(0)");
    EXPECT_TRUE(shows("brings their memory card"));
    // Guests' cards off: the host may allow them.
    f.ans["guest_memory_cards_allowed"] = 0;
    page();
    h.click(h.find("##p2_memcard")->centre());
    settle([&] { page(); });
    EXPECT_EQ(f.last("set_guest_memory_cards"), "set_guest_memory_cards(1)");
    // The P2 player's own row offers the card with the local card state.
    f.ans["guest_memory_cards_allowed"] = 1;
    f.ans["is_host"] = 0;
    f.members[0].local = 0;
    f.members[1].local = 1;
    f.members[1].card_offered = 0;
    // An enabled first card with no path counts as state 1 in lobby_local_card_state, which agrees
    // with the (1,1) expected below.
    m->settings.memcard_enabled[0] = 1;
    page();
    h.click(h.find("##p2_memcard")->centre());
    settle([&] { page(); });
    EXPECT_EQ(f.count("set_local_memory_card(1,1)"), 1);
    // No operation: no switch.
    f.t.set_local_memory_card = nullptr;
    page();
    EXPECT_EQ(h.find("##p2_memcard"), nullptr);
    // Not a psx lobby: no switch either.
    f.with_all();
    console.id = "snes";
    page();
    EXPECT_EQ(h.find("##p2_memcard"), nullptr);
}

// The steps build on each other in one model, so their order matters: each assertion sees every
// setting made before it.
TEST(LobbyCard, LocalCardState) {
    std::unique_ptr<LauncherModel> m(new LauncherModel());
    EXPECT_EQ(lobby_local_card_state(m.get()), 0);  // disabled
    m->settings.memcard_enabled[0] = 1;
    EXPECT_EQ(lobby_local_card_state(m.get()), 1);  // no card path
    std::strcpy(m->settings.memcard_path[0], "/cards/1.mcd");
    EXPECT_EQ(lobby_local_card_state(m.get()), 1);  // not inspected yet
    // Once memcard_valid[0] is set, memcard1_inspected decides: 0 gives state 0 and 1 gives state
    // 1. Before that, the same zero in memcard1_inspected did not count against the card.
    m->memcard_valid[0] = 1;
    m->memcard1_inspected = 0;
    EXPECT_EQ(lobby_local_card_state(m.get()), 0);
    m->memcard1_inspected = 1;
    EXPECT_EQ(lobby_local_card_state(m.get()), 1);
    // A negative value counts as disabled although it is non-zero, even with the path and both
    // card flags still set. A plain truth test of the setting would fail here.
    m->settings.memcard_enabled[0] = -1;
    EXPECT_EQ(lobby_local_card_state(m.get()), 0);
}

}  // namespace
