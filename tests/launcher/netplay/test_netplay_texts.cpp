// The lobby failure codes: where each text lands, what is cleared, and the
// cuts at the fields' widths.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "launcher/launcher_model.h"
#include "launcher/netplay/netplay_texts.h"

namespace {

// The state behind the fake ops table. A test fills it in, ops_for stores its address as user, and
// the callbacks read it back through that pointer, so a field changed after the table is built
// counts on the next call. clears records how often the code under test acknowledged an error.
struct FakeErrors {
    const char* code = nullptr;
    int clears = 0;
    int relay = 0;
    const char* matchmaking = nullptr;
};

// The lambdas capture nothing and reach the fake only through u, so f must outlive the returned
// table. A false flag leaves its slot empty from the value initialisation; last_error is always
// filled.
LauncherNetplayOps ops_for(FakeErrors* f, bool with_clear = true, bool with_relay = true, bool with_mm = true) {
    LauncherNetplayOps ops{};
    ops.user = f;
    ops.last_error = [](void* u) { return static_cast<FakeErrors*>(u)->code; };
    if (with_clear) ops.clear_error = [](void* u) { static_cast<FakeErrors*>(u)->clears++; };
    if (with_relay) ops.relay_carried = [](void* u) { return static_cast<FakeErrors*>(u)->relay; };
    if (with_mm) ops.matchmaking_text = [](void* u) { return static_cast<FakeErrors*>(u)->matchmaking; };
    return ops;
}

// Clearing the bytes makes every text empty and every flag 0, which the tests use as "untouched".
// This is valid only while LauncherModel stays a plain struct. The name is non-empty so that a
// test can see it being erased.
std::unique_ptr<LauncherModel> fresh_model() {
    auto m = std::make_unique<LauncherModel>();
    std::memset(m.get(), 0, sizeof *m);
    std::strcpy(m->settings.player_name, "Guest");
    return m;
}

}  // namespace

TEST(LobbyErrorText, EachCodeLandsInItsField) {
    struct Case {
        const char* code;
        int relay;
        const char* matchmaking;
        const char* status;      // expected netplay_status, or null: untouched
        const char* name_error;  // expected name_error, or null: untouched
        // Expected lobby_name_error, or null: untouched.
        const char* lobby_error;
    };
    // The three cooldown rows cover the matchmaking text: a non-empty one follows the
    // "Matchmaking: " prefix, while an empty and a null one both give the same fallback. An
    // unknown code is echoed after "Lobby error: ".
    static const Case k[] = {
        {"name_rejected", 0, nullptr, nullptr, "That name can't be used. Please pick another one.", nullptr},
        {"lobby_name_rejected", 0, nullptr, nullptr, nullptr,
         "That lobby name can't be used. Please rename the lobby."},
        {"need_players", 0, nullptr, "Need two players before starting.", nullptr, nullptr},
        {"missing_endpoints", 0, nullptr,
         "Peer connection info missing \xE2\x80\x94 have guests rejoin, then retry Play.", nullptr, nullptr},
        {"host_relay_spectators", 0, nullptr,
         "A match carried by the host can't include spectators. Remove them and press Play again.", nullptr,
         nullptr},
        {"relay_unavailable", 1, nullptr,
         "Couldn't start through the host. A guest has no connection to you yet. Wait for each seat to show "
         "connected and remove any spectators.",
         nullptr, nullptr},
        {"not_host", 0, nullptr, "Only the host can start the match.", nullptr, nullptr},
        {"game_mismatch", 0, nullptr, "This lobby is for a different game.", nullptr, nullptr},
        {"cooldown", 0, "Back in 30 s", "Matchmaking: Back in 30 s", nullptr, nullptr},
        {"cooldown", 0, "", "Matchmaking: Cooldown For Declining", nullptr, nullptr},
        {"cooldown", 0, nullptr, "Matchmaking: Cooldown For Declining", nullptr, nullptr},
        {"Not_Host", 0, nullptr, "Lobby error: Not_Host", nullptr, nullptr},  // codes are case-sensitive
        {"%s%n", 0, nullptr, "Lobby error: %s%n", nullptr, nullptr},          // never a format
    };
    // Each row gets its own model and fake, so no text or count carries over from the row before.
    for (const Case& c : k) {
        SCOPED_TRACE(c.code);
        auto m = fresh_model();
        FakeErrors f;
        f.code = c.code;
        f.relay = c.relay;
        f.matchmaking = c.matchmaking;
        const LauncherNetplayOps ops = ops_for(&f);
        lobby_error_text(m.get(), &ops);
        EXPECT_STREQ(m->netplay_status, c.status ? c.status : "");
        EXPECT_STREQ(m->name_error, c.name_error ? c.name_error : "");
        EXPECT_STREQ(m->lobby_name_error, c.lobby_error ? c.lobby_error : "");
        EXPECT_EQ(f.clears, 1) << "every non-empty code is acknowledged";
        // Only name_rejected erases the stored player name and sets both prompt flags; for each
        // other row "Guest" and the zeros must survive.
        const bool name = std::strcmp(c.code, "name_rejected") == 0;
        EXPECT_STREQ(m->settings.player_name, name ? "" : "Guest");
        EXPECT_EQ(m->name_prompt_open, name ? 1 : 0);
        EXPECT_EQ(m->name_prompted, name ? 1 : 0);
        EXPECT_EQ(m->host_lobby_open, std::strcmp(c.code, "lobby_name_rejected") == 0 ? 1 : 0);
    }
}

// A null and an empty code both mean that no error is pending. The status starts as "before", so
// blanking it would fail just as writing to it would, and nothing may be acknowledged.
TEST(LobbyErrorText, NothingPendingChangesNothing) {
    for (const char* code : {static_cast<const char*>(nullptr), ""}) {
        auto m = fresh_model();
        std::strcpy(m->netplay_status, "before");
        FakeErrors f;
        f.code = code;
        const LauncherNetplayOps ops = ops_for(&f);
        lobby_error_text(m.get(), &ops);
        EXPECT_STREQ(m->netplay_status, "before");
        EXPECT_EQ(f.clears, 0);
    }
    // No table, no last_error slot, no model: nothing happens.
    auto m = fresh_model();
    lobby_error_text(m.get(), nullptr);
    LauncherNetplayOps empty{};
    lobby_error_text(m.get(), &empty);
    lobby_error_text(nullptr, &empty);
    // This covers the two calls that were given m; the call with a null model is checked only by
    // its returning.
    EXPECT_STREQ(m->netplay_status, "");
}

TEST(LobbyErrorText, LongTextsAreCutAtTheStatusWidth) {
    auto m = fresh_model();
    FakeErrors f;
    f.code = "ice_not_connected";
    const LauncherNetplayOps ops = ops_for(&f);
    lobby_error_text(m.get(), &ops);
    const std::string full = netplay_refusal_text("ice_not_connected", 0);
    // Guards the next check: with a text of 159 characters or fewer, substr would return all of it
    // and no cut would be tested.
    ASSERT_GT(full.size(), 159u);
    EXPECT_EQ(std::string(m->netplay_status), full.substr(0, 159));

    // A 300-byte unknown code is cut the same way, never overflowing.
    auto m2 = fresh_model();
    const std::string huge(300, 'x');
    // ops still points at f, so changing the code here is enough. The code points into huge, which
    // has to live until the call is done.
    f.code = huge.c_str();
    lobby_error_text(m2.get(), &ops);
    // The prefix takes 13 characters, so 146 of the 300 x's fit: 13 + 146 = 159.
    EXPECT_EQ(std::strlen(m2->netplay_status), 159u);
    EXPECT_EQ(std::string(m2->netplay_status).substr(0, 13), "Lobby error: ");
}

TEST(LobbyErrorText, MissingSlotsHaveTheirDefaults) {
    // Without relay_carried the relay text is the "not carried" one; without
    // clear_error the code stays pending and is shown again next frame.
    auto m = fresh_model();
    FakeErrors f;
    f.code = "relay_unavailable";
    f.relay = 1;
    // The fake would answer 1 if asked; with the slot empty the text for 0 is expected instead.
    const LauncherNetplayOps ops = ops_for(&f, /*clear*/ false, /*relay*/ false);
    lobby_error_text(m.get(), &ops);
    EXPECT_STREQ(m->netplay_status, netplay_refusal_text("relay_unavailable", 0));
    // Overwritten so that the second call has to write the text again; a leftover from the first
    // would prove nothing.
    std::strcpy(m->netplay_status, "x");
    lobby_error_text(m.get(), &ops);
    EXPECT_STREQ(m->netplay_status, netplay_refusal_text("relay_unavailable", 0));
}

TEST(NetplayRefusalText, KnowsFourCodes) {
    EXPECT_EQ(netplay_refusal_text(nullptr, 0), nullptr);
    EXPECT_EQ(netplay_refusal_text("", 1), nullptr);
    // A null result means the code has no refusal text here, even though lobby_error_text has a
    // message of its own for not_host.
    EXPECT_EQ(netplay_refusal_text("not_host", 0), nullptr);
    for (const char* c : {"ice_not_connected", "host_relay_unproven", "host_relay_spectators", "relay_unavailable"})
        EXPECT_NE(netplay_refusal_text(c, 0), nullptr) << c;
    // The second argument changes the text for relay_unavailable but makes no difference for
    // host_relay_unproven.
    EXPECT_STRNE(netplay_refusal_text("relay_unavailable", 0), netplay_refusal_text("relay_unavailable", 1));
    EXPECT_STREQ(netplay_refusal_text("host_relay_unproven", 0), netplay_refusal_text("host_relay_unproven", 1));
}
