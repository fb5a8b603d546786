// A scripted fake of the port's netplay table for the Lobby page and the
// match dialogs. with_all() switches on every slot those screens use; a
// test then nulls the slots it wants missing, sets plain answers by slot
// name in `ans`, fills the record lists, and reads back `calls`
// ("name(arg,arg)" in call order). Queries are not recorded unless their
// name is in `traced`.
#pragma once

#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "launcher/launcher_netplay_ops.h"

// Stands in for the netplay table by pairing its function slots with plain data that a test edits.
// The slots get the fake back through `t.user`, then read an answer from `ans`, copy a record out
// of a vector or append a line to `calls`. Some actions also write `ans`, as leave_lobby does, so
// later queries see the change. Call with_all() before the table is used, since the slots are null
// until then, and null the unwanted ones afterwards, because with_all() would set them again.
struct LobbyOpsFake {
    LauncherNetplayOps t{};
    std::map<std::string, int> ans;  // plain int answers by slot name
    std::vector<LobbyMember> members;
    std::vector<LobbyModInfo> mods;
    std::vector<AutomatchQueue> queues;
    std::map<int, int> download_progress;  // by mod index; -1 when absent
    MatchOffer offer{};
    // match_offer copies `offer` out only while this is nonzero; session_answer does the same for
    // `session`.
    int offer_answer = 0;
    NetplayMatchInfo session{};
    int session_answer = 0;
    std::string swap_name;  // incoming_seat_swap's name
    int swap_seat = -1;
    std::string transfer_error;
    std::vector<std::pair<std::string, int>> connection_types;
    std::vector<std::string> calls;
    std::set<std::string> traced;
    // Holds the caller's pointer, not a copy, so it can be read only while those settings still
    // exist.
    const LauncherSettings* offered = nullptr;
    std::string hosted_address;
    std::string pending_error;  // last_error's code until clear_error

    // The table points back at this object, so a copied fake would carry a `t.user` that still
    // leads to the source; pass the fake by reference.
    LobbyOpsFake() { t.user = this; }
    static LobbyOpsFake& self(void* u) { return *static_cast<LobbyOpsFake*>(u); }
    // An entry of 0 counts as an answer; the fallback is used only when the key is absent.
    int get(const char* k, int fallback = 0) const {
        auto it = ans.find(k);
        return it == ans.end() ? fallback : it->second;
    }
    // Only slots routed through here can be traced; connection_type_count, for one, reads its
    // vector directly.
    int query(const char* k, int fallback = 0) {
        if (traced.count(k)) calls.push_back(std::string(k) + "()");
        return get(k, fallback);
    }
    void call(const char* k, long long a) { calls.push_back(std::string(k) + "(" + std::to_string(a) + ")"); }
    void call(const char* k, long long a, long long b) {
        calls.push_back(std::string(k) + "(" + std::to_string(a) + "," + std::to_string(b) + ")");
    }
    void call(const char* k, long long a, long long b, long long c) {
        calls.push_back(std::string(k) + "(" + std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(c) +
                        ")");
    }
    // Matches by prefix, so the name alone catches any arguments but also longer names:
    // "request_seat" counts "request_seat_swap(2)" too, while "request_seat(" does not.
    int count(const std::string& prefix) const {
        int n = 0;
        for (const std::string& c : calls) n += c.rfind(prefix, 0) == 0;
        return n;
    }
    std::string last(const std::string& prefix) const {
        for (auto it = calls.rbegin(); it != calls.rend(); ++it)
            if (it->rfind(prefix, 0) == 0) return *it;
        return "";
    }

    // A member record with the usual fields.
    static LobbyMember member(int seat, const char* name, bool local = false, bool host = false, int latency = 30) {
        LobbyMember r;
        // Zeroes the record so that fields not set below, such as spectator, country and the card
        // flags, start at 0 and the unset texts are empty.
        std::memset(&r, 0, sizeof r);
        r.seat = seat;
        std::snprintf(r.name, sizeof r.name, "%s", name);
        std::snprintf(r.id, sizeof r.id, "id-%s", name);
        r.ready = 1;
        r.local = local;
        r.host = host;
        r.latency = latency;
        return r;
    }

    LobbyOpsFake& with_all() {
// The slot's own name becomes its key in `ans`, so the two can't drift apart. The lambda captures
// nothing, which lets it convert to a plain function pointer; the fake arrives through `u`.
#define Q(slot, def) t.slot = [](void* u) { return self(u).query(#slot, def); }
        Q(in_lobby, 1);
        Q(is_host, 0);
        Q(lobby_max_players, 0);
        Q(spectators_enabled, 0);
        Q(spectator_seat_count, 0);
        Q(lobby_type, 0);
        Q(lobby_type_offered, 0);
        Q(missing_mod_count, 0);
        Q(launch_pending, 0);
        Q(seat_swap_state, 0);
        // This default and the next two equal the input delay, prediction and rollback that
        // LobbyFixture gives its model, so lobby and model agree until a test changes one.
        Q(lobby_input_delay, 6);
        Q(lobby_prediction, 10);
        Q(lobby_rollback, 1);
        Q(multitap_analog, 0);
        Q(connection_type, 0);
        Q(guest_memory_cards_allowed, 1);
        Q(host_may_spectate, 0);
        Q(lobby_mod_count, int(0));
        Q(mod_transfer_progress, -1);
        Q(mod_download_supported, 0);
        Q(spectators_allowed, 0);
        Q(is_connected, 1);
        Q(automatch_state, 0);
        Q(automatch_queue_count, 0);
#undef Q
        // The vector's size is only the fallback: with two members and ans["member_count"] = 5
        // this answers 5, while get_member still fails from index 2 on.
        t.member_count = [](void* u) { return self(u).query("member_count", int(self(u).members.size())); };
        t.lobby_mod_count = [](void* u) { return self(u).query("lobby_mod_count", int(self(u).mods.size())); };
        t.automatch_queue_count = [](void* u) {
            return self(u).query("automatch_queue_count", int(self(u).queues.size()));
        };
        t.spectator_first_seat = [](void* u, int) { return self(u).query("spectator_first_seat", 0); };
        t.get_member = [](void* u, int i, LobbyMember* out) {
            LobbyOpsFake& f = self(u);
            // `i` is a position in the list, not a seat: in the demo's "wide" lobby index 4 holds
            // seat 8. A bad index returns 0 and leaves `out` untouched; the other record getters
            // follow the same rule.
            if (i < 0 || size_t(i) >= f.members.size()) return 0;
            *out = f.members[size_t(i)];
            return 1;
        };
        t.get_lobby_mod = [](void* u, int i, LobbyModInfo* out) {
            LobbyOpsFake& f = self(u);
            if (i < 0 || size_t(i) >= f.mods.size()) return 0;
            *out = f.mods[size_t(i)];
            return 1;
        };
        t.get_automatch_queue = [](void* u, int i, AutomatchQueue* out) {
            LobbyOpsFake& f = self(u);
            if (i < 0 || size_t(i) >= f.queues.size()) return 0;
            *out = f.queues[size_t(i)];
            return 1;
        };
        t.match_offer = [](void* u, MatchOffer* out) {
            LobbyOpsFake& f = self(u);
            if (!f.offer_answer) return 0;
            *out = f.offer;
            return 1;
        };
        t.session_info = [](void* u, NetplayMatchInfo* out) {
            LobbyOpsFake& f = self(u);
            if (!f.session_answer) return 0;
            *out = f.session;
            return 1;
        };
        t.mod_download_progress = [](void* u, int i) {
            auto& p = self(u).download_progress;
            auto it = p.find(i);
            return it == p.end() ? -1 : it->second;
        };
        t.mod_transfer_error = [](void* u, char* out, int size) {
            LobbyOpsFake& f = self(u);
            if (f.transfer_error.empty()) return 0;
            std::snprintf(out, size_t(size), "%s", f.transfer_error.c_str());
            return 1;
        };
        t.incoming_seat_swap = [](void* u, char* name, int size, int* seat) {
            LobbyOpsFake& f = self(u);
            // The `ans` entry decides whether a request exists; swap_name and swap_seat alone do
            // not raise one.
            if (!f.get("incoming_seat_swap")) return 0;
            std::snprintf(name, size_t(size), "%s", f.swap_name.c_str());
            *seat = f.swap_seat;
            return 1;
        };
        t.connection_type_count = [](void* u) { return int(self(u).connection_types.size()); };
        t.connection_type_name = [](void* u, int i, int* id) -> const char* {
            LobbyOpsFake& f = self(u);
            if (i < 0 || size_t(i) >= f.connection_types.size()) return nullptr;
            *id = f.connection_types[size_t(i)].second;
            // The text belongs to connection_types, so the pointer holds only until that vector or
            // its strings change.
            return f.connection_types[size_t(i)].first.c_str();
        };
        // Gives an empty string, not null, when no error is pending; the pointer refers to
        // pending_error itself.
        t.last_error = [](void* u) -> const char* { return self(u).pending_error.c_str(); };
        t.clear_error = [](void* u) { self(u).pending_error.clear(); };
        // Actions.
        t.poll = [](void* u) { self(u).calls.push_back("poll()"); };
        t.leave_lobby = [](void* u) {
            self(u).calls.push_back("leave_lobby()");
            self(u).ans["in_lobby"] = 0;
        };
        // Recorded only, like the two setters below: after set_input_delay(8) the
        // lobby_input_delay slot still answers 6 unless the test changes `ans`.
        t.set_match_options = [](void* u, int a, int b, int c) { self(u).call("set_match_options", a, b, c); };
        t.set_input_delay = [](void* u, int v) { self(u).call("set_input_delay", v); };
        t.set_prediction = [](void* u, int v) { self(u).call("set_prediction", v); };
        t.set_ready = [](void* u, int v) { self(u).call("set_ready", v); };
        t.offer_settings = [](void* u, const LauncherSettings* s) {
            LobbyOpsFake& f = self(u);
            f.calls.push_back("offer_settings()");
            f.offered = s;
            return f.get("offer_settings");
        };
        t.launch_committed = [](void* u) { self(u).calls.push_back("launch_committed()"); };
        t.set_local_memory_card = [](void* u, int a, int b) { self(u).call("set_local_memory_card", a, b); };
        t.set_media_ready = [](void* u, int v) { self(u).call("set_media_ready", v); };
        t.clear_seat_swap_state = [](void* u) { self(u).calls.push_back("clear_seat_swap_state()"); };
        t.answer_seat_swap = [](void* u, int v) {
            self(u).call("answer_seat_swap", v);
            // Either answer withdraws the request, so incoming_seat_swap returns 0 from then on
            // until a test sets the entry again.
            self(u).ans["incoming_seat_swap"] = 0;
        };
        t.set_multitap_analog = [](void* u, int v) { self(u).call("set_multitap_analog", v); };
        t.set_connection_type = [](void* u, int v) { self(u).call("set_connection_type", v); };
        t.move_member = [](void* u, int a, int b) {
            self(u).call("move_member", a, b);
            // The member list is left as it was; the result is the test's own answer, or 0 by
            // default.
            return self(u).get("move_member");
        };
        t.kick_member = [](void* u, int v) { self(u).call("kick_member", v); };
        t.set_guest_memory_cards = [](void* u, int v) { self(u).call("set_guest_memory_cards", v); };
        t.request_seat = [](void* u, int v) {
            self(u).call("request_seat", v);
            return self(u).get("request_seat");
        };
        t.request_seat_swap = [](void* u, int v) {
            self(u).call("request_seat_swap", v);
            return self(u).get("request_seat_swap");
        };
        t.mod_plan_changed = [](void* u) { self(u).calls.push_back("mod_plan_changed()"); };
        t.download_mod = [](void* u, int v) {
            self(u).call("download_mod", v);
            return self(u).get("download_mod");
        };
        t.download_mods = [](void* u) {
            self(u).calls.push_back("download_mods()");
            return self(u).get("download_mods");
        };
        t.cancel_mod_transfer = [](void* u) { self(u).calls.push_back("cancel_mod_transfer()"); };
        t.text_refused = [](void* u, const char*) { return self(u).get("text_refused"); };
        t.set_lobby_type = [](void* u, int v) {
            self(u).call("set_lobby_type", v);
            // Writes the choice back, so the next lobby_type query agrees with it.
            self(u).ans["lobby_type"] = v;
        };
        // The product with zero uses `n` without letting it affect the result, which is -1 unless
        // `ans` says otherwise.
        t.rollback_for_players = [](void* u, int n) { return self(u).get("rollback_for_players", -1) + 0 * n; };
        t.set_spectators_allowed = [](void* u, int v) {
            self(u).call("set_spectators_allowed", v);
            self(u).ans["spectators_allowed"] = v;
        };
        t.host_lobby = [](void* u, const char* name, const char* address, const char*, const LauncherSettings*,
                          int lan, int seats) {
            LobbyOpsFake& f = self(u);
            // A null name or address is logged as empty text, since a std::string can't be built
            // from null: name "Den", no address, lan 1 and 4 seats give "host_lobby(Den,,1,4)".
            f.hosted_address = address ? address : "";
            f.calls.push_back(std::string("host_lobby(") + (name ? name : "") + "," + f.hosted_address + "," +
                              std::to_string(lan) + "," + std::to_string(seats) + ")");
            return f.get("host_lobby");
        };
        t.answer_match = [](void* u, int v) { self(u).call("answer_match", v); };
        t.join_automatch = [](void* u, const AutomatchQueue*) {
            self(u).calls.push_back("join_automatch()");
            return 0;
        };
        t.seat_count = [](void* u, int online, int players) {
            // Without an entry the answer echoes `players`; online and LAN have separate keys, so
            // a test can limit one alone.
            return self(u).get(online ? "seat_count_online" : "seat_count_lan", players);
        };
        return *this;
    }
};
