// Seeded mutation over the Lobby page, its sidebar and every lobby dialog:
// each frame the fake answers with random counts, seats, states and fully
// random (unterminated) records, the model's open requests flip, and the
// mouse clicks somewhere. Nothing may read out of bounds, overflow or trip
// an ImGui check; the sanitizer build is where this earns its keep.
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "launcher/lobby_test_util.h"

namespace {

// A 64-bit xorshift generator: the same seed repeats the same draws, so a failing sequence can be
// replayed. The shifts map zero to zero, so a seed must not be 0.
struct Rng {
    uint64_t s;
    uint32_t next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return uint32_t(s >> 11);
    }
    // Gives 0 to n - 1. For n of zero or less it gives 0 without taking a draw, which also avoids
    // a modulo by zero.
    int pick(int n) { return n > 0 ? int(next() % uint32_t(n)) : 0; }
    // True about once in `in` draws, so a larger argument makes the event rarer: coin(4) is one in
    // four, coin(10) one in ten.
    bool coin(int in = 2) { return pick(in) == 0; }
    int nasty() {
        // 0 and 1 are listed twice, so they come up twice as often as the other values. INT_MAX
        // and INT_MIN are there to catch additions and subtractions that overflow.
        static const int values[] = {-5, -2, -1, 0, 0, 1, 1, 2, 3, 4, 5, 7, 8, 9, 12, 99, 100, 1000, INT_MAX, INT_MIN};
        return values[pick(int(sizeof values / sizeof values[0]))];
    }
    template <class T>
    void bytes(T* rec) {
        uint8_t* p = reinterpret_cast<uint8_t*>(rec);
        // Overwrites the object byte by byte, so T must be a plain record that owns nothing. Text
        // fields may end up with no terminator.
        for (size_t i = 0; i < sizeof *rec; ++i) p[i] = uint8_t(next());
    }
};

// Plain answers the fake reads by name.
const char* const ANSWERS[] = {
    "in_lobby", "is_host", "lobby_max_players", "spectators_enabled", "spectator_seat_count", "spectator_first_seat",
    "lobby_type", "lobby_type_offered", "missing_mod_count", "launch_pending", "seat_swap_state", "lobby_input_delay",
    "lobby_prediction", "lobby_rollback", "multitap_analog", "connection_type", "guest_memory_cards_allowed",
    "host_may_spectate", "mod_transfer_progress", "mod_download_supported", "spectators_allowed", "is_connected",
    "automatch_state", "move_member", "request_seat", "request_seat_swap", "download_mod", "download_mods",
    "offer_settings", "host_lobby", "text_refused", "rollback_for_players", "incoming_seat_swap", "seat_count_online",
    "seat_count_lan"};

class Mutation : public LobbyFixture {
protected:
    TempWorkingDir cwd;  // Host Lobby may write its settings file
    void SetUp() override {
        LobbyFixture::SetUp();
        // A fatal failure in SetUp makes gtest skip the test body, so nothing is written outside
        // the temporary directory.
        ASSERT_TRUE(cwd.ok);
    }

    void mutate(Rng& r) {
        // Keys that are not picked keep their value from earlier frames, so unusual combinations
        // build up over time.
        for (const char* k : ANSWERS)
            if (r.coin(4)) f.ans[k] = r.nasty();
        if (r.coin(6)) f.ans.erase("member_count");
        else if (r.coin(8)) f.ans["member_count"] = r.nasty();
        // Up to 13 records, one more than the 8 player and 4 spectator seats a snapshot holds.
        f.members.resize(size_t(r.pick(14)));
        for (LobbyMember& mem : f.members) {
            if (r.coin(3)) {
                r.bytes(&mem);
            } else {
                // The seat runs from -2 to 11, which covers negative seats, the player seats 0 to
                // 7 and seats beyond them.
                mem = LobbyOpsFake::member(r.pick(14) - 2, r.coin(5) ? "" : "Name", r.coin(4), r.coin(4), r.nasty());
                mem.spectator = r.coin(4);
                mem.mods_reported = r.coin();
                mem.missing_mods = r.nasty();
                mem.files_needed = r.nasty();
                mem.card_capable = r.coin();
                mem.has_card = r.coin();
                mem.card_offered = r.coin();
                mem.bios_reported = r.coin();
                std::memset(mem.features, r.coin() ? ';' : '/', sizeof mem.features);  // unterminated
            }
            // Applies to well-formed records too, so a valid name can sit at seat INT_MAX.
            if (r.coin(3)) mem.seat = r.nasty();
        }
        f.mods.resize(size_t(r.pick(6)));
        for (LobbyModInfo& mod : f.mods) r.bytes(&mod);
        f.queues.resize(size_t(r.pick(5)));
        for (AutomatchQueue& q : f.queues) r.bytes(&q);
        f.offer_answer = r.coin();
        r.bytes(&f.offer);
        f.session_answer = r.coin(6);
        r.bytes(&f.session);
        f.swap_seat = r.nasty();
        // The `| 1` keeps the character from being NUL, so the text keeps its full length when
        // read as a C string.
        f.swap_name.assign(size_t(r.pick(80)), char(r.next() | 1));
        f.transfer_error.assign(size_t(r.pick(300)), char(r.next() | 1));
        f.download_progress.clear();
        for (int i = 0; i < 6; ++i) f.download_progress[i] = r.nasty();
        f.connection_types.clear();
        for (int i = r.pick(4); i > 0; --i) f.connection_types.push_back({std::string(size_t(r.pick(120)), 'c'), r.nasty()});
        // Slots come and go.
        if (r.coin(10)) f.with_all();
        // These come after with_all, so a slot cleared here is still missing when this frame is
        // drawn.
        if (r.coin(10)) f.t.get_member = nullptr;
        if (r.coin(10)) f.t.in_lobby = nullptr;
        if (r.coin(10)) f.t.request_seat_swap = nullptr;
        if (r.coin(10)) f.t.match_offer = nullptr;
        if (r.coin(10)) f.t.lobby_max_players = nullptr;
        // The model's own requests and values.
        m->lobby_settings_open = r.coin(3);
        m->lobby_mods_open = r.coin(4);
        m->host_lobby_open = r.coin(4);
        m->automatch_open = r.coin(4);
        m->host_lan = r.coin();
        m->seat_count = r.nasty();
        m->host_max_players = r.nasty();
        m->input_delay = r.nasty();
        m->prediction = r.nasty();
        m->rollback = r.coin();
        m->manual_input_delay = r.coin();
        m->manual_prediction = r.coin();
        m->media_selected = r.coin(3) ? 0 : 1;
        m->local_address_count = r.nasty();
        for (NetplayAddressEntry& e : m->local_addresses) r.bytes(&e);
        r.bytes(&m->netplay_status);
        m->settings.netplay_view = uint32_t(r.nasty());
        console.id = r.coin() ? "psx" : "snes";
        m->settings.memcard_enabled[0] = r.nasty();
        // The deadline lies between 5 seconds ago and 34 seconds ahead, so both expired and
        // running decline windows are drawn.
        lobby_page_state()->swap_decline_until = r.coin(4) ? ImGui::GetTime() + r.pick(40) - 5 : 0;
        if (r.coin(8)) *lobby_page_state() = LobbyPageState{};
    }
};

// Fake, model and page state carry over from one seed to the next, so a failure under the second
// or third seed may depend on the runs before it.
TEST_F(Mutation, RandomRecordsAndAnswersForManyFrames) {
    static const char* labels[] = {"Small", "Large"};
    for (uint64_t seed : {1ull, 0x5eedull, 0xdeadbeefull}) {
        Rng r{seed};
        m->netplay_view_labels = labels;
        for (int frame = 0; frame < 2000; ++frame) {
            mutate(r);
            m->netplay_view_count = r.coin() ? 2 : r.nasty();
            // labels has two entries, so a larger count would be a broken precondition of the test
            // itself. Zero and negative counts are let through.
            if (m->netplay_view_count > 2) m->netplay_view_count = 2;
            // The two widths lie on either side of 920, where the page changes between columns and
            // stacking.
            width = r.coin() ? 1300 : 900;
            if (r.coin(3)) h.click(ImVec2(float(r.pick(1400)), float(r.pick(900))));
            in_window([&] {
                ImGui::BeginChild("body", ImVec2(0, 640));
                draw_lobby_page(m.get(), theme);
                ImGui::EndChild();
                const ImVec2 at = ImGui::GetCursorScreenPos();
                draw_lobby_sidebar(m.get(), theme, at.x, at.y, width);
                draw_host_lobby_modal(m.get(), theme);
                draw_automatch_modal(m.get(), theme);
            });
            // A click on Leave Lobby changes the page and an accepted session sets launch_state to
            // 1. Both are put back so the next frame starts in the lobby again.
            m->page = LAUNCHER_PAGE_LOBBY;
            m->launch_state = 0;
        }
    }
    // Looked at after the last frame, so the message names the first recorded check but not the
    // seed or frame that caused it.
    EXPECT_TRUE(h.checks().empty()) << (h.checks().empty() ? "" : h.checks()[0].expr);
}

}  // namespace
