// The lobby snapshot, the host's start rules and the feature-list text,
// and the lobby sidebar drawn through the harness.
#include <climits>

#include "launcher/lobby_test_util.h"

namespace {

// s is kept between build() calls, so a rebuild must also remove what the last one left: one test
// expects seated to fall from 1 to 0.
class Snapshot : public LobbyFixture {
protected:
    LobbySnapshot s{};
    void build() { lobby_snapshot_build(m.get(), &f.t, &s); }
};

TEST(LobbyRules, AutomaticDelayAndPrediction) {
    // With rollback the delay goes up in bands: under 50 gives 4, from 50 5, from 80 7, from 120
    // 8, and 200 or more gives 10. Without it the rows fit one step per 33 begun, plus 3, held
    // within 4 to 20: 100 is 4 steps and gives 7, 561 is 17 steps and gives 20. Unknown (negative)
    // latency gives the minimum of 4.
    struct Case {
        int64_t latency;
        bool rollback;
        int delay;
    } cases[] = {
        {0, true, 4},         {49, true, 4},       {50, true, 5},     {79, true, 5},     {80, true, 7},
        {119, true, 7},       {120, true, 8},      {160, true, 9},    {199, true, 9},    {200, true, 10},
        {INT32_MAX, true, 10}, {-1, true, 4},      {0, false, 4},     {-5, false, 4},    {1, false, 4},
        {100, false, 7},      {33, false, 4},      {34, false, 5},    {561, false, 20},  {INT32_MAX, false, 20},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lobby_auto_delay(c.latency, c.rollback), c.delay) << c.latency << " rollback " << c.rollback;
    // These rows fit delay + 4 held within 6 to 16: 5 gives 9, 0 would give 4 and is raised to 6,
    // 20 would give 24 and is cut to 16.
    EXPECT_EQ(lobby_auto_prediction(5), 9);
    EXPECT_EQ(lobby_auto_prediction(10), 14);
    EXPECT_EQ(lobby_auto_prediction(0), 6);
    EXPECT_EQ(lobby_auto_prediction(20), 16);
}

// All the blocking conditions start out true and are lifted one at a time. Each step must uncover
// the next reason, which pins the order as well as the texts; null means that Play is allowed.
TEST(LobbyRules, GateReasonsInOrder) {
    LobbySnapshot s{};
    s.seated = 1;
    s.local_not_ready = 1;
    s.local_files_needed = 1;
    s.not_ready = 1;
    s.needs_files = 1;
    const char* want[] = {
        "Waiting for another player to join",
        "Select your copy of the game first",
        "Select the files this lobby's mods need first",
        "Waiting for every player to be ready (their copy of the game, or this lobby's mods)",
        "Waiting for every player to select the files this lobby's mods need",
    };
    ASSERT_STREQ(lobby_play_block_reason(s), want[0]);
    s.seated = 2;
    EXPECT_STREQ(lobby_play_block_reason(s), want[1]);
    s.local_not_ready = 0;
    EXPECT_STREQ(lobby_play_block_reason(s), want[2]);
    s.local_files_needed = 0;
    EXPECT_STREQ(lobby_play_block_reason(s), want[3]);
    s.not_ready = 0;
    EXPECT_STREQ(lobby_play_block_reason(s), want[4]);
    s.needs_files = 0;
    EXPECT_EQ(lobby_play_block_reason(s), nullptr);
}

TEST(LobbyRules, PortTextWithoutOverflow) {
    // A port is digits alone with a value from 1 to 65535. 4294967297 is 2^32 + 1 and
    // 18446744073709551617 is 2^64 + 1: both would wrap round to the valid port 1 if the parser
    // let its number overflow.
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {{"7777", true},  {"1", true},      {"65535", true},  {"0", false},
                 {"65536", false}, {"77a7", false},  {"", false},      {"-1", false},
                 {"99999999999999999999", false},    {"18446744073709551617", false}, {"4294967297", false}};
    // 32 is an upper bound and the literals are shorter, so reading must stop at the terminator
    // when that comes first.
    for (const Case& c : cases) EXPECT_EQ(lobby_port_text_valid(c.text, 32), c.ok) << c.text;
    // An unterminated 16-byte field is read within it.
    char field[16];
    std::memset(field, '9', sizeof field);
    EXPECT_FALSE(lobby_port_text_valid(field, sizeof field));
}

TEST_F(Snapshot, SeatCountRules) {
    // The answers 12 and 4 replace the stored count, while 1, 0 and negative answers leave it
    // alone. The count shown is then held within 2 to 8: an answer of 12 is stored as 12 but shown
    // as 8, and a stored 1 is shown as 2.
    struct Case {
        int max_players;
        int stored;
        int seats;        // shown
        int stored_after;
    } cases[] = {
        {12, 0, 8, 12}, {4, 0, 4, 4}, {1, 3, 3, 3}, {-1, 5, 5, 5}, {0, 0, 2, 0}, {1, 1, 2, 1}, {INT_MIN, 20, 8, 20},
    };
    for (const Case& c : cases) {
        f.ans["lobby_max_players"] = c.max_players;
        m->seat_count = c.stored;
        build();
        EXPECT_EQ(s.seat_count, c.seats) << c.max_players;
        EXPECT_EQ(m->seat_count, c.stored_after) << c.max_players;
    }
}

TEST_F(Snapshot, MembersLandInTheirSeatsOrAreDropped) {
    f.ans["lobby_max_players"] = 4;
    f.ans["spectators_enabled"] = 1;
    // The answer of 9 is cut to the 4 spectator places a snapshot holds, which are seats 8 to 11
    // here.
    f.ans["spectator_seat_count"] = 9;  // capped at 4
    f.ans["spectator_first_seat"] = 8;
    f.members = {LobbyOpsFake::member(0, "Host", true, true), LobbyOpsFake::member(2, "Cy"),
                 LobbyOpsFake::member(-1, "Neg"), LobbyOpsFake::member(8, "Eight"),
                 LobbyOpsFake::member(100, "Far"), LobbyOpsFake::member(1, "")};
    // The place in the spectator table is the seat minus the first spectator seat: 9 - 8 = 1.
    LobbyMember watcher = LobbyOpsFake::member(9, "Watcher");
    watcher.spectator = 1;
    // 12 - 8 = 4 is one past the last place, index 3, so this record must be dropped and not
    // written behind the array.
    LobbyMember far_watcher = LobbyOpsFake::member(12, "FarWatcher");
    far_watcher.spectator = 1;
    f.members.push_back(watcher);
    f.members.push_back(far_watcher);
    build();
    EXPECT_EQ(s.spectator_count, 4);
    EXPECT_EQ(s.first_spectator_seat, 8);
    EXPECT_TRUE(s.seat_occupied[0]);
    EXPECT_FALSE(s.seat_occupied[1]);  // empty name: free
    EXPECT_TRUE(s.seat_occupied[2]);
    // Just Host and Cy count: the nameless record in seat 1 and the records without a valid seat
    // add nothing.
    EXPECT_EQ(s.seated, 2);
    EXPECT_TRUE(s.spectator_occupied[1]);
    EXPECT_STREQ(s.spectators[1].name, "Watcher");
    // Seat 8 names a player record beyond 0..7 and 100 is far away: dropped.
    for (int i = 0; i < 8; ++i) EXPECT_STRNE(s.seats[i].name, "Eight");
    EXPECT_EQ(s.spectator_occupied[0] + s.spectator_occupied[2] + s.spectator_occupied[3], 0);
}

TEST_F(Snapshot, SpectatorRangeEdges) {
    f.ans["spectators_enabled"] = 1;
    // The first spectator seat must be above 0, or there are no spectator places at all. The range
    // is also cut so that its last seat fits an int: starting at INT_MAX leaves one place, at
    // INT_MAX - 1 two.
    struct Case {
        int count, first;
        int want_count;
    } cases[] = {{2, -5, 0}, {2, 0, 0}, {4, 1, 4}, {-3, 9, 0}, {4, INT_MAX, 1}, {4, INT_MAX - 1, 2}};
    for (const Case& c : cases) {
        f.ans["spectator_seat_count"] = c.count;
        f.ans["spectator_first_seat"] = c.first;
        LobbyMember w = LobbyOpsFake::member(INT_MAX, "Edge");
        w.spectator = 1;
        f.members = {w};
        build();
        EXPECT_EQ(s.spectator_count, c.want_count) << c.first;
        // The member sits at INT_MAX, so it is at index 0 when the range starts there. With
        // INT_MAX - 1 as the start it would be at index 1, which this check does not cover.
        if (c.first == INT_MAX) {
            EXPECT_TRUE(s.spectator_occupied[0]);
        }
    }
}

TEST_F(Snapshot, CountsAndReadiness) {
    f.ans["lobby_max_players"] = 4;
    LobbyMember host = LobbyOpsFake::member(0, "Host", true, true);
    host.ready = 0;  // the host never counts as not ready
    LobbyMember lazy = LobbyOpsFake::member(1, "Lazy");
    lazy.ready = 0;
    LobbyMember modless = LobbyOpsFake::member(2, "Modless");
    // mods_reported is set here and on Filer, so that their mod counts are reported values and not
    // blanks.
    modless.mods_reported = 1;
    modless.missing_mods = 2;
    modless.files_needed = 3;  // missing mods win over files
    LobbyMember filer = LobbyOpsFake::member(3, "Filer");
    filer.mods_reported = 1;
    filer.files_needed = 1;
    f.members = {host, lazy, modless, filer};
    build();
    EXPECT_EQ(s.seated, 4);
    // Lazy and Modless make two. Modless is also short of files but is counted here alone, which
    // leaves Filer as the single entry in needs_files.
    EXPECT_EQ(s.not_ready, 2);
    EXPECT_EQ(s.needs_files, 1);
    // The host's own record says ready = 0, yet this is false: local readiness comes from the
    // local game selection, as the switch to true after not_ready() shows.
    EXPECT_FALSE(s.local_not_ready);
    not_ready();
    f.members.resize(1);
    // With the slot missing the local player is not taken for the host, although the remaining
    // record carries the host flag.
    f.t.is_host = nullptr;
    build();
    EXPECT_TRUE(s.local_not_ready);
    EXPECT_FALSE(s.local_is_host);
}

TEST_F(Snapshot, ZudOzuvNeedsFourSeats) {
    // At four seats either flag is enough, the lobby's type or the offer. With three or two seats
    // even both together do not set psx_link.
    struct Case {
        int seats, type, offered;
        bool link;
    } cases[] = {{4, 1, 0, true}, {4, 0, 1, true}, {3, 1, 1, false}, {8, 0, 0, false}, {2, 1, 1, false}};
    for (const Case& c : cases) {
        f.ans["lobby_max_players"] = c.seats;
        f.ans["lobby_type"] = c.type;
        f.ans["lobby_type_offered"] = c.offered;
        build();
        EXPECT_EQ(s.psx_link != 0, c.link) << c.seats << "/" << c.type << "/" << c.offered;
    }
}

TEST_F(Snapshot, HugeAndNegativeCountsStayBounded) {
    // The fake claims 1000 members but holds one record. Lookups past it must be skipped, without
    // counting anybody twice.
    f.ans["member_count"] = 1000;
    f.members = {LobbyOpsFake::member(0, "A")};
    build();
    EXPECT_EQ(s.seated, 1);
    f.ans["member_count"] = INT_MAX;  // asked for at most LOBBY_MAX_RECORDS indices
    build();
    EXPECT_EQ(s.seated, 1);
    // A negative count means no members: the record that is still there must not be read, and
    // seated goes back to 0.
    f.ans["member_count"] = -7;
    build();
    EXPECT_EQ(s.seated, 0);
}

// ---- feature-list text --------------------------------------------------------

class FeatureText : public LobbyFixture {
protected:
    FakeModProvider p;
    // package/feature -> resources (label, required)
    static std::map<std::string, std::vector<std::pair<std::string, int>>>& res() {
        // Static because the callbacks below are lambdas without captures and cannot reach the
        // fixture.
        static std::map<std::string, std::vector<std::pair<std::string, int>>> r;
        return r;
    }
    void SetUp() override {
        LobbyFixture::SetUp();
        // The map outlives the single test, so entries from an earlier test would otherwise still
        // be found.
        res().clear();
        p.table.resource_count = [](void*, const char* pkg, const char* feat) {
            auto it = res().find(std::string(pkg) + "/" + feat);
            return it == res().end() ? 0 : int(it->second.size());
        };
        p.table.get_resource = [](void*, const char* pkg, const char* feat, int i, VarnLauncherCModResource* out) {
            auto& v = res()[std::string(pkg) + "/" + feat];
            // The index is checked before use. An unknown feature gets an empty list from the
            // lookup above, so it ends here with 0 and `out` is left untouched.
            if (i < 0 || size_t(i) >= v.size()) return 0;
            std::snprintf(out->label, sizeof out->label, "%s", v[size_t(i)].first.c_str());
            out->required = uint32_t(v[size_t(i)].second);
            return 1;
        };
        m->mod_provider = &p.table;
    }
};

// Required resources alone are named, and a label that occurs twice is listed once. A feature with
// no required resource, or an unknown one, falls back to its own id. Entries split at the first
// slash, so "pk/a/b" gives "a/b"; those without a slash and empty ones are skipped. The control
// byte 0x01 comes out as U+FFFD.
TEST_F(FeatureText, Table) {
    res()["pk/two"] = {{"A", 1}, {"B", 1}, {"Optional", 0}};
    res()["pk/same"] = {{"A", 1}};
    res()["pk/none"] = {{"Opt", 0}};
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"", ""},
        {"pk/two", "A, B"},
        {"pk/two;pk/same", "A, B"},
        {"noslash", ""},
        {"noslash;pk/two", "A, B"},
        {"pk/none", "none"},
        {"pk/unknown", "unknown"},
        {";;;pk/two;;", "A, B"},
        {"pk/a/b", "a/b"},
        {"pk/x\x01y", "x\xEF\xBF\xBDy"},
    };
    for (const Case& c : cases) EXPECT_EQ(lobby_feature_list_text(m.get(), c.in), c.out) << c.in;
    EXPECT_EQ(lobby_feature_list_text(m.get(), nullptr), "");
    // No provider: the feature ids themselves.
    m->mod_provider = nullptr;
    // The duplicate rule holds for plain ids too: "two" is given twice and appears once.
    EXPECT_EQ(lobby_feature_list_text(m.get(), "pk/two;pk/two;q/r"), "two, r");
}

TEST_F(FeatureText, ManySeparatorsAndRandomInput) {
    std::string semis(255, ';');
    EXPECT_EQ(lobby_feature_list_text(m.get(), semis.c_str()), "");
    uint32_t seed = 12345;
    for (int round = 0; round < 2000; ++round) {
        char buf[300];
        // At most 298, so the terminator written at buf[n] stays inside the 300 bytes.
        const int n = int(seed % 299);
        for (int i = 0; i < n; ++i) {
            seed = seed * 1103515245u + 12345u;
            // Separators, a line break, bytes that form broken UTF-8 (a lead byte, a stray
            // continuation byte and 0xFF), and the pair % and n, which would do harm if the text
            // were ever used as a format string.
            const char pick[] = {';', '/', 'a', 'b', '\n', char(0xC3), char(0x80), char(0xFF), '%', 'n'};
            // Uses the upper bits, since the low bits of this kind of generator repeat after a
            // short cycle.
            buf[i] = pick[(seed >> 16) % sizeof pick];
        }
        buf[n] = 0;
        // Moves the seed on once more per round. Without this a length of 0 would skip the inner
        // loop, leave the seed as it was and repeat the same empty round to the end.
        seed = seed * 1103515245u + 12345u;
        const std::string out = lobby_feature_list_text(m.get(), buf);
        EXPECT_EQ(out.find('\n'), std::string::npos);
    }
}

// ---- sidebar --------------------------------------------------------------------

class Sidebar : public LobbyFixture {
protected:
    void SetUp() override {
        LobbyFixture::SetUp();
        f.ans["is_host"] = 1;
        f.ans["lobby_max_players"] = 2;
        // The guest's latency of 50 is the one that counts for the automatic delay; the local row
        // is left out.
        f.members = {LobbyOpsFake::member(0, "Me", true, true), LobbyOpsFake::member(1, "Guest", false, false, 50)};
    }
};

TEST_F(Sidebar, ButtonsByRole) {
    sidebar();
    EXPECT_NE(h.find("Leave Lobby"), nullptr);
    EXPECT_NE(h.find("Settings"), nullptr);
    EXPECT_EQ(h.find("Mods"), nullptr);  // no mod provider
    ASSERT_NE(h.find("##lobby_play"), nullptr);
    EXPECT_FALSE(h.find("##lobby_play")->disabled());
    EXPECT_EQ(h.find("##lobby_play")->rect.GetWidth(), 210.0f);
    FakeModProvider p;
    m->mod_provider = &p.table;
    // For a guest the same two buttons are named Room Info and View Mods, and the Play button
    // gives way to a waiting text, or to Select ROM while the game is missing.
    f.ans["is_host"] = 0;
    sidebar();
    EXPECT_NE(h.find("Room Info"), nullptr);
    EXPECT_NE(h.find("View Mods"), nullptr);
    EXPECT_EQ(h.find("##lobby_play"), nullptr);
    EXPECT_TRUE(shows("Waiting for the host to start"));
    not_ready();
    sidebar();
    ASSERT_NE(h.find("##lobby_select_rom"), nullptr);
    EXPECT_TRUE(shows("Select ROM"));
}

TEST_F(Sidebar, HostAloneCannotPlay) {
    f.members.resize(1);
    sidebar();
    ASSERT_NE(h.find("##lobby_play"), nullptr);
    EXPECT_TRUE(h.find("##lobby_play")->disabled());
    // The button is disabled but must still explain itself, so the pointer rests on it for a few
    // frames until the reason appears.
    h.move_to(h.find("##lobby_play")->centre());
    sidebar(3);
    EXPECT_TRUE(shows("Waiting for another player to join"));
}

TEST_F(Sidebar, PlayTellsTheShownSeatCount) {
    f.ans["lobby_max_players"] = 12;  // stored as 12, played with 8
    sidebar();
    click_sidebar("##lobby_play");
    EXPECT_EQ(m->seat_count, 12);
    // The second argument is the seat count as shown, 12 cut to 8, while the model goes on holding
    // the lobby's own 12.
    EXPECT_EQ(f.last("set_match_options"), "set_match_options(1,8,8)");
}

TEST_F(Sidebar, NotReadyGuestBlocksPlay) {
    // Two players are seated, so the "another player" rule passes and the readiness rule is the
    // one that blocks.
    f.members[1].ready = 0;
    sidebar();
    ASSERT_NE(h.find("##lobby_play"), nullptr);
    EXPECT_TRUE(h.find("##lobby_play")->disabled());
    h.move_to(h.find("##lobby_play")->centre());
    sidebar(3);
    EXPECT_TRUE(shows("Waiting for every player to be ready (their copy of the game, or this lobby's mods)"));
}

TEST_F(Sidebar, PlaySendsDelayPredictionReadyAndOffer) {
    struct Case {
        int latency;
        bool rollback;
        const char* delay;
        const char* prediction;  // "" none sent
    } cases[] = {
        {50, true, "set_input_delay(5)", "set_prediction(9)"},
        {200, true, "set_input_delay(10)", "set_prediction(14)"},
        {100, false, "set_input_delay(7)", ""},
        {-1, true, "set_input_delay(4)", "set_prediction(8)"},
        {INT_MAX, false, "set_input_delay(20)", ""},
        {INT_MAX, true, "set_input_delay(10)", "set_prediction(14)"},
    };
    for (const Case& c : cases) {
        // Emptied per case, so that an empty last("set_prediction") means nothing was sent this
        // time and not that an older call was found.
        f.calls.clear();
        f.members[1].latency = c.latency;
        // If the local 999 were counted, the first case would give a delay of 10 instead of 5.
        f.members[0].latency = 999;  // the local row never counts
        m->rollback = c.rollback;
        // Set again per case: without rollback the value must still be 10 after Play, as no
        // automatic prediction is worked out then.
        m->prediction = 10;
        sidebar();
        click_sidebar("##lobby_play");
        EXPECT_EQ(f.last("set_match_options"), std::string("set_match_options(") + (c.rollback ? "1" : "0") + ",2,8)");
        // The delay follows from the guest's latency and the prediction from that delay: 50 gives
        // 5 and then 9, 200 gives 10 and then 14.
        EXPECT_EQ(f.last("set_input_delay"), c.delay) << c.latency;
        EXPECT_EQ(f.last("set_prediction"), c.prediction) << c.latency;
        EXPECT_EQ(f.last("set_ready"), "set_ready(1)");
        EXPECT_EQ(f.last("offer_settings"), "offer_settings()");
        // Compares addresses: the offer must be handed the model's own settings object and not a
        // copy.
        EXPECT_EQ(f.offered, &m->settings);
        EXPECT_STREQ(m->netplay_status, "Starting match…");
        if (!c.rollback) {
            EXPECT_EQ(m->prediction, 10);
        }
    }
}

TEST_F(Sidebar, ManualValuesAndMissingModsAndRefusal) {
    // With both manual flags set, Play must not send the automatic delay or prediction over the
    // values chosen by hand.
    m->manual_input_delay = 1;
    m->manual_prediction = 1;
    f.ans["missing_mod_count"] = 2;
    // A non-zero result is a refusal, so the status must report the failure.
    f.ans["offer_settings"] = 1;
    sidebar();
    click_sidebar("##lobby_play");
    EXPECT_EQ(f.count("set_input_delay"), 0);
    EXPECT_EQ(f.count("set_prediction"), 0);
    EXPECT_EQ(f.last("set_ready"), "set_ready(0)");
    EXPECT_STREQ(m->netplay_status, "Could not start lobby (need at least two players, or server rejected start).");
    f.t.offer_settings = nullptr;
    // Cleared so that the second check cannot pass on the text left by the first click. A missing
    // slot must give the same message as a refusal.
    m->netplay_status[0] = 0;
    click_sidebar("##lobby_play");
    EXPECT_STREQ(m->netplay_status, "Could not start lobby (need at least two players, or server rejected start).");
}

TEST_F(Sidebar, PendingLaunchRunsTheGateAtOnce) {
    f.ans["launch_pending"] = 1;
    f.session_answer = 1;
    f.session.active = 1;
    f.session.local_slot = 0;
    f.session.match_number = 77;
    sidebar();
    // The session is already waiting, so this click takes it at once: the match number 77 is
    // copied into the settings, the commit is reported a single time, and the status ends empty
    // instead of staying at "Starting match…".
    click_sidebar("##lobby_play");
    EXPECT_EQ(m->launch_state, 1);
    EXPECT_EQ(m->settings.netplay_match.match_number, 77u);
    EXPECT_EQ(f.count("launch_committed"), 1);
    EXPECT_STREQ(m->netplay_status, "");
}

TEST_F(Sidebar, LeaveResetsAndGoesToTheBrowser) {
    // These fields start out non-zero, so finding them zero afterwards proves that leaving reset
    // them.
    m->lobby_is_lan = 1;
    m->lobby_settings_open = 1;
    m->lobby_mods_open = 1;
    m->seat_count = 4;
    m->lobby_connecting = 1;
    f.t.lobby_max_players = nullptr;  // the settling frames would store its answer again
    lobby_page_state()->rom_prompt_later = 1;
    sidebar();
    click_sidebar("Leave Lobby");
    EXPECT_EQ(f.count("leave_lobby"), 1);
    EXPECT_EQ(m->page, LAUNCHER_PAGE_LOBBY_BROWSER);
    EXPECT_FALSE(m->lobby_is_lan);
    EXPECT_FALSE(m->lobby_settings_open);
    EXPECT_FALSE(m->lobby_mods_open);
    EXPECT_EQ(m->seat_count, 0);
    EXPECT_FALSE(m->lobby_connecting);
    EXPECT_FALSE(lobby_page_state()->rom_prompt_later);
}

TEST_F(Sidebar, SettingsButtonRearmsTheHostRead) {
    lobby_page_state()->host_settings_loaded = 1;
    sidebar();
    click_sidebar("Settings");
    EXPECT_TRUE(m->lobby_settings_open);
    // With the flag cleared, opening the dialog reads the lobby's values afresh instead of showing
    // those from the last visit.
    EXPECT_FALSE(lobby_page_state()->host_settings_loaded);
}

TEST_F(Sidebar, NothingWithoutNetplay) {
    m->netplay_available = 0;
    sidebar();
    EXPECT_EQ(h.find("Leave Lobby"), nullptr);
}

}  // namespace
