// A scripted lobby server for the netplay browser, chat and dialog tests:
// a LauncherNetplayOps table whose slots answer from plain fields a test
// sets (and changes frame by frame through FakeFrames), recording every
// call and the arguments that matter. Every slot starts null; with_all()
// switches on those the browser pages use, and a test nulls the ones whose
// absence it checks.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "host_table_fakes.h"
#include "launcher/launcher_netplay_ops.h"

// Plays the server's side of the ops table for tests. The constructor stores the fake's own
// address as the table's user pointer, each slot gets that pointer back as its first argument, and
// self() turns it into the fake again. Slots read their answer field at the moment of the call, so
// a field changed between two frames changes the next answer. Actions leave a trace in the vectors
// under "what was asked", while most state queries leave none. A slot can be called only after
// with_all() or the test has filled it in. The fake_ builders after the struct make the rows that
// lobbies, players and chat hold.
struct NetplayFake : FakeFrames<NetplayFake> {
    LauncherNetplayOps table{};

    // ---- what the slots answer
    int connected = 0, ready = 0, lobby = 0, pending_launch = 0;
    int sign_in = 0, offered = 0, start_sign_in_answer = 0;
    // The text slots hand out c_str() of these strings, so a pointer a caller got earlier is good
    // only until the test assigns or clears the string.
    std::string signed_in_name, signed_in_handle, sign_in_error, url = "wss://lobby.example/ws";
    std::string matchmaking, error_code;
    std::vector<LobbyRow> lobbies;
    std::vector<OnlinePlayer> players;
    std::vector<ChatLine> chat;
    int join_answer = 0, send_answer = 0, report_answer = 0, refused_name = 0, check_name_answer = 0;
    int automatch_build = 1, automatch_server = 1, automatch_s = 0, automatch_wait = 0, automatch_secs = 0;
    int automatch_queues = 1, join_automatch_answer = 0;
    int seats = 4;
    std::string public_ip = "203.0.113.7", relay_text;
    int relay_answer = 0;

    // ---- what was asked
    std::vector<std::string> calls;
    // A null argument is stored as the text "(null)", which keeps it apart from an empty string: a
    // join without a password and one with password "" give different records.
    struct Join {
        std::string id, password, bind;
    };
    std::vector<Join> joins;
    // The starting reason of -1 is overwritten by whatever the caller passed, and count keeps the
    // caller's number beside the copied ids.
    struct Report {
        std::vector<std::string> ids;
        int count = 0, reason = -1;
        std::string note;
    };
    std::vector<Report> reports;
    std::vector<std::string> sent, names, blocked, urls;
    std::vector<int> browse_modes;

    // The table now points at this very object. Keep the fake where it was built: the table of a
    // copy would still carry the original's address and answer from the original's fields.
    NetplayFake() { table.user = this; }
    // The cast is valid because user was set from a NetplayFake pointer; a table whose user is
    // replaced by something else must not reach these slots.
    static NetplayFake& self(void* u) { return *static_cast<NetplayFake*>(u); }
    // Adds 1 for each exact match, so after "poll", "connect", "poll" the count of "poll" is 2,
    // and a call that was not made gives 0.
    int count(const char* call) const {
        int n = 0;
        for (const std::string& c : calls) n += c == call;
        return n;
    }

    // The lambdas capture nothing and find their fake through the user pointer. Calling this again
    // puts back slots a test has nulled, so null them afterwards. Returns the fake so that calls
    // can be chained.
    NetplayFake& with_all() {
        LauncherNetplayOps& t = table;
        t.poll = [](void* u) { self(u).calls.push_back("poll"); };
        t.connect = [](void* u) { self(u).calls.push_back("connect"); };
        t.reset_connection = [](void* u) { self(u).calls.push_back("reset_connection"); };
        t.is_connected = [](void* u) { return self(u).connected; };
        t.server_ready = [](void* u) { return self(u).ready; };
        t.in_lobby = [](void* u) { return self(u).lobby; };
        t.lobby_url = [](void* u) { return self(u).url.c_str(); };
        t.set_lobby_url = [](void* u, const char* s) { self(u).urls.push_back(s ? s : "(null)"); };
        t.set_player_name = [](void* u, const char* s) { self(u).names.push_back(s ? s : "(null)"); };
        t.lobby_count = [](void* u) { return int(self(u).lobbies.size()); };
        // With two lobbies, indexes 0 and 1 copy a row and return 1; index 2 or -1 returns 0 and
        // leaves the caller's row untouched. The player and chat getters follow the same rule.
        t.get_lobby = [](void* u, int i, LobbyRow* out) {
            NetplayFake& f = self(u);
            if (i < 0 || size_t(i) >= f.lobbies.size()) return 0;
            *out = f.lobbies[size_t(i)];
            return 1;
        };
        // The attempt is recorded before the answer is given, so a join the test has set to fail
        // still shows up in joins.
        t.join_lobby = [](void* u, const char* id, const char* pw, const char* bind) {
            NetplayFake& f = self(u);
            f.joins.push_back({id ? id : "(null)", pw ? pw : "(null)", bind ? bind : "(null)"});
            return f.join_answer;
        };
        t.online_player_count = [](void* u) { return int(self(u).players.size()); };
        t.get_online_player = [](void* u, int i, OnlinePlayer* out) {
            NetplayFake& f = self(u);
            if (i < 0 || size_t(i) >= f.players.size()) return 0;
            *out = f.players[size_t(i)];
            return 1;
        };
        t.server_chat_count = [](void* u) { return int(self(u).chat.size()); };
        t.get_server_chat = [](void* u, int i, ChatLine* out) {
            NetplayFake& f = self(u);
            if (i < 0 || size_t(i) >= f.chat.size()) return 0;
            *out = f.chat[size_t(i)];
            return 1;
        };
        // The text is kept whatever send_answer says, so refused messages can be checked too.
        t.send_server_chat = [](void* u, const char* s) {
            self(u).sent.push_back(s ? s : "(null)");
            return self(u).send_answer;
        };
        t.sign_in_state = [](void* u) { return self(u).sign_in; };
        t.sign_in_offered = [](void* u) { return self(u).offered; };
        t.start_sign_in = [](void* u) {
            self(u).calls.push_back("start_sign_in");
            return self(u).start_sign_in_answer;
        };
        t.signed_in_name = [](void* u) { return self(u).signed_in_name.c_str(); };
        t.signed_in_handle = [](void* u) { return self(u).signed_in_handle.c_str(); };
        t.sign_in_error = [](void* u) { return self(u).sign_in_error.c_str(); };
        t.sign_out = [](void* u) { self(u).calls.push_back("sign_out"); };
        // The text is ignored: one field decides for every name or message, and a test that needs
        // two different verdicts must change the field between the calls. check_player_name works
        // the same way.
        t.text_refused = [](void* u, const char*) { return self(u).refused_name; };
        t.check_player_name = [](void* u, const char*) { return self(u).check_name_answer; };
        // The ids and note are copied into strings, so the record outlives the caller's arrays.
        // The caller must supply n readable entries; a null entry becomes "(null)".
        t.report_message = [](void* u, const char* const* ids, int n, int reason, const char* note) {
            Report r;
            for (int i = 0; i < n; ++i) r.ids.push_back(ids[i] ? ids[i] : "(null)");
            r.count = n;
            r.reason = reason;
            r.note = note ? note : "(null)";
            self(u).reports.push_back(r);
            return self(u).report_answer;
        };
        t.set_blocked_players = [](void* u, const char* ids) { self(u).blocked.push_back(ids ? ids : "(null)"); };
        t.set_browse_mode = [](void* u, int mode) { self(u).browse_modes.push_back(mode); };
        t.last_error = [](void* u) { return self(u).error_code.c_str(); };
        // Empties the string last_error reads, so the next query gives "" until the test sets a
        // new code.
        t.clear_error = [](void* u) { self(u).error_code.clear(); };
        t.launch_pending = [](void* u) { return self(u).pending_launch; };
        // On and off are logged under separate names, so count() can tell the two directions apart
        // without storing the argument.
        t.set_lan_announce = [](void* u, int on) { self(u).calls.push_back(on ? "announce_on" : "announce_off"); };
        t.set_lan_discovery = [](void* u, int on) { self(u).calls.push_back(on ? "discovery_on" : "discovery_off"); };
        t.automatch_available = [](void* u) { return self(u).automatch_server; };
        t.automatch_state = [](void* u) { return self(u).automatch_s; };
        t.automatch_waiting = [](void* u) { return self(u).automatch_wait; };
        // Unlike the neighbouring automatch queries this one is logged, so a test can see whether
        // and how often the seconds were asked for.
        t.automatch_seconds = [](void* u) {
            self(u).calls.push_back("automatch_seconds");
            return self(u).automatch_secs;
        };
        t.automatch_queue_count = [](void* u) { return self(u).automatch_queues; };
        t.join_automatch = [](void* u, const AutomatchQueue*) {
            self(u).calls.push_back("join_automatch");
            return self(u).join_automatch_answer;
        };
        t.leave_automatch = [](void* u) { self(u).calls.push_back("leave_automatch"); };
        t.matchmaking_text = [](void* u) { return self(u).matchmaking.c_str(); };
        t.seat_count = [](void* u, int, int) { return self(u).seats; };
        // An empty public_ip stands for an address that is not known: 0 is returned and the buffer
        // stays as it was. Otherwise the text is cut to size - 1 characters and terminated; the
        // default address needs 12 bytes.
        t.public_address = [](void* u, char* out, int size) {
            NetplayFake& f = self(u);
            if (f.public_ip.empty()) return 0;
            std::snprintf(out, size_t(size), "%s", f.public_ip.c_str());
            return 1;
        };
        // The text is written even when relay_answer is 0, so a test can check that a caller goes
        // by the return value and not by the buffer.
        t.match_relay_text = [](void* u, char* out, int size) {
            NetplayFake& f = self(u);
            std::snprintf(out, size_t(size), "%s", f.relay_text.c_str());
            return f.relay_answer;
        };
        return *this;
    }
};

// Record builders: texts copied into their fields, cut, unterminated when
// they fill the field exactly.
template <size_t N>
inline void fake_field(char (&field)[N], const std::string& text) {
    // Clearing first gives shorter texts their terminator and zeroes the tail. In an 8-byte field
    // "abc" is followed by five zero bytes, while eight or more characters leave no zero at all.
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), text.size() < N ? text.size() : N);
}

// Fields without an argument stay zero from the memset, except latency, which starts at -1; change
// the returned row to set others.
inline LobbyRow fake_lobby(const std::string& id, const std::string& name, int players = 1, int max = 4) {
    LobbyRow r;
    std::memset(&r, 0, sizeof r);
    fake_field(r.id, id);
    fake_field(r.name, name);
    r.players = players;
    r.max_players = max;
    r.latency = -1;
    return r;
}

inline OnlinePlayer fake_player(const std::string& name, const std::string& account, int self = 0) {
    OnlinePlayer p;
    std::memset(&p, 0, sizeof p);
    fake_field(p.name, name);
    fake_field(p.account_id, account);
    p.is_self = self;
    return p;
}

// The message id is made from the serial, so serial 7 gives "m7". Lines that must count as
// different messages need different serials.
inline ChatLine fake_chat(const std::string& name, const std::string& author, const std::string& text, int serial,
                          int self = 0, int system = 0) {
    ChatLine c;
    std::memset(&c, 0, sizeof c);
    fake_field(c.name, name);
    fake_field(c.author_id, author);
    fake_field(c.message_id, "m" + std::to_string(serial));
    fake_field(c.text, text);
    c.serial = serial;
    c.self = self;
    c.system = system;
    return c;
}
