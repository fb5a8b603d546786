// The per-frame lobby snapshot, the host's start rules (gate reasons,
// automatic delay and prediction) and the feature-list text.
#include <cstring>

#include "launcher/launcher_console_ops.h"
#include "launcher/launcher_media.h"
#include "launcher/launcher_mod_provider.h"
#include "launcher/launcher_model.h"
#include "launcher/netplay/lobby_internal.h"
#include "launcher/netplay/lobby_mod_plan.h"
#include "launcher/netplay/lobby_page.h"

namespace {

// Turns the netplay callbacks and the model into one flat LobbySnapshot per call, and holds the
// rules that work on it. lobby_snapshot_build settles the seat ranges first, then files members
// into seats, then counts who is seated and who holds up the start; lobby_play_block_reason reads
// those counts. The remaining functions compute automatic tuning values, memory card state,
// feature names and port validity from their arguments. Counts from callbacks are clamped before
// they bound a loop or an array index.
int cap_records(int n) {
    if (n < 0) return 0;
    return n > LOBBY_MAX_RECORDS ? LOBBY_MAX_RECORDS : n;
}

}  // namespace

// One state per process, zeroed on first use. It outlives a single lobby, so fields tied to a
// lobby have to be reset by hand, as leave_lobby does with rom_prompt_later.
LobbyPageState* lobby_page_state() {
    static LobbyPageState state{};
    return &state;
}

// The output is zeroed before the model is checked, so a null model yields an empty snapshot. Null
// ops or unset callbacks fall back to defaults. Besides filling the output this may write
// m->seat_count.
void lobby_snapshot_build(LauncherModel* m, const LauncherNetplayOps* ops, LobbySnapshot* out) {
    if (!out) return;
    std::memset(out, 0, sizeof *out);
    if (!m) return;
    void* u = ops ? ops->user : nullptr;
    out->local_is_host = ops && ops->is_host && ops->is_host(u) != 0;
    const int members = ops && ops->member_count ? cap_records(ops->member_count(u)) : 0;

    int seats = 0;
    const int max_players = ops && ops->lobby_max_players ? ops->lobby_max_players(u) : 0;
    if (max_players > 1) {
        // The model keeps the full number reported, while the snapshot's seat count is capped to
        // the size of its seats array.
        m->seat_count = max_players;
        seats = max_players > LOBBY_PLAYER_SEATS ? LOBBY_PLAYER_SEATS : max_players;
    } else {
        seats = m->seat_count;
        // Reached when neither the callback nor the model gives a count, for instance after
        // leave_lobby set seat_count to 0. A result of 0 or 1 then becomes 2, since a match needs
        // a second seat.
        if (seats < 1) seats = launcher_netplay_seat_count(m, m->lobby_is_lan);
        if (seats <= 1) seats = 2;
        if (seats > LOBBY_PLAYER_SEATS) seats = LOBBY_PLAYER_SEATS;
    }
    out->seat_count = seats;

    if (ops && ops->spectators_enabled && ops->spectators_enabled(u)) {
        int count = ops->spectator_seat_count ? ops->spectator_seat_count(u) : 0;
        if (count < 0) count = 0;
        if (count > LOBBY_SPECTATOR_SEATS) count = LOBBY_SPECTATOR_SEATS;
        const int first = ops->spectator_first_seat ? ops->spectator_first_seat(u, 0) : 0;
        // Without a valid first seat the count drops to 0, so no spectator record can match a slot
        // below.
        if (first < 1) count = 0;
        // Every spectator seat must have a 32-bit seat number: a range that
        // would run past the largest int keeps only the seats that fit.
        const int64_t room = int64_t(INT32_MAX) - int64_t(first) + 1;
        // With the first seat at INT32_MAX - 1 the room is 2, so a count of 4 becomes 2.
        if (int64_t(count) > room) count = int(room);
        out->spectator_count = count;
        out->first_spectator_seat = first;
    }

    // A member count above 0 implies that ops is set, so testing i < members first keeps a null
    // ops from being read.
    for (int i = 0; i < members && ops->get_member; ++i) {
        LobbyMember rec;
        std::memset(&rec, 0, sizeof rec);
        if (!ops->get_member(u, i, &rec)) continue;
        // A record without a name still fills its seat, but the seat does not count as occupied.
        const bool named = rec.name[0] != 0;
        if (rec.spectator) {
            // Seat numbers become array slots: with the first spectator seat at 8, seat 9 is slot
            // 1. The 64-bit subtraction cannot overflow on an extreme seat value, and seats
            // outside the range are dropped.
            const int64_t slot = int64_t(rec.seat) - int64_t(out->first_spectator_seat);
            if (slot >= 0 && slot < out->spectator_count) {
                out->spectators[slot] = rec;
                out->spectator_occupied[slot] = named;
            }
        } else if (rec.seat >= 0 && rec.seat < LOBBY_PLAYER_SEATS) {
            // Should two records claim the same seat, the later one replaces the earlier.
            out->seats[rec.seat] = rec;
            out->seat_occupied[rec.seat] = named;
        }
    }

    for (int s = 0; s < seats; ++s) {
        if (!out->seat_occupied[s]) continue;
        ++out->seated;
        const LobbyMember& r = out->seats[s];
        // The host counts as seated but is never waited for here; the local user's own state is
        // checked separately below.
        if (r.host) continue;
        // A player flagged ready is still held back by a reported missing mod. Without a mod
        // report only the ready flag counts.
        if (!r.ready || (r.mods_reported && r.missing_mods > 0)) ++out->not_ready;
        // Players still missing mods are left to not_ready. The local user is left out because
        // local_files_needed covers them.
        if (!r.local && r.mods_reported && r.missing_mods <= 0 && r.files_needed > 0) ++out->needs_files;
    }
    out->local_files_needed = int32_t(lobby_mod_files_needed(m).size());
    out->local_not_ready = !launcher_play_ready(m);
    if (seats > 3) {
        if (ops && ops->lobby_type && ops->lobby_type(u) == 1)
            out->psx_link = 1;
        else
            out->psx_link = ops && ops->lobby_type_offered && ops->lobby_type_offered(u) != 0;
    }
}

// The first rule that applies wins, so the host's own tasks are named before those of other
// players. The text is returned untranslated and the caller passes it through lobby_t. Null means
// nothing blocks the start.
const char* lobby_play_block_reason(const LobbySnapshot& s) {
    if (s.seated <= 1) return "Waiting for another player to join";
    if (s.local_not_ready) return "Select your copy of the game first";
    if (s.local_files_needed > 0) return "Select the files this lobby's mods need first";
    if (s.not_ready > 0) return "Waiting for every player to be ready (their copy of the game, or this lobby's mods)";
    if (s.needs_files > 0) return "Waiting for every player to select the files this lobby's mods need";
    return nullptr;
}

// Rollback uses fixed steps, from 4 below a latency of 50 up to 10 from 200 on.
int lobby_auto_delay(int64_t latency, bool rollback) {
    const int64_t l = latency < 0 ? 0 : latency;
    if (rollback) {
        if (l < 50) return 4;
        if (l < 80) return 5;
        if (l < 120) return 7;
        if (l < 160) return 8;
        if (l < 200) return 9;
        return 10;
    }
    if (l == 0) return 4;
    // Rounds latency / 33 up and adds 3: 33 gives 4, 34 gives 5 and 95 gives 6. From 529 on the
    // result is 20, the cap.
    const int64_t d = (l + 32) / 33 + 3;
    return d > 20 ? 20 : int(d);
}

// Four above the delay, kept within 6 to 16: delays up to 2 give 6, 7 gives 11, and 12 or more
// give 16.
int lobby_auto_prediction(int delay) {
    const int d = delay < 2 ? 2 : delay;
    const int p = d + 4;
    return p > 16 ? 16 : p;
}

// Looks at the first card slot only. The result is 0 when the slot is off or its valid card is not
// yet inspected, and 1 when the card is inspected or there is no valid card path.
int lobby_local_card_state(const LauncherModel* m) {
    if (!m || m->settings.memcard_enabled[0] <= 0) return 0;
    if (m->settings.memcard_path[0][0] && m->memcard_valid[0]) return m->memcard1_inspected ? 1 : 0;
    return 1;
}

// Splits the token at its first slash, so "pack/feat/x" is package "pack" and feature "feat/x". A
// token without a slash adds nothing. Labels are appended to what the list already holds.
void lobby_feature_labels(const LauncherModProvider* p, const std::string& token, std::vector<std::string>* list) {
    if (!list) return;
    const size_t slash = token.find('/');
    if (slash == std::string::npos) return;
    const std::string package = token.substr(0, slash), feature = token.substr(slash + 1);
    std::vector<std::string> found;
    if (p && p->resource_count && p->get_resource) {
        const int count = cap_records(p->resource_count(p->user, package.c_str(), feature.c_str()));
        for (int i = 0; i < count; ++i) {
            VarnLauncherCModResource r;
            std::memset(&r, 0, sizeof r);
            if (!p->get_resource(p->user, package.c_str(), feature.c_str(), i, &r)) continue;
            if (r.required) found.push_back(lobby_field(r.label));
        }
    }
    // With no provider or no required resource, the cleaned feature name stands in for the labels.
    if (found.empty()) found.push_back(lobby_clean_string(feature.c_str(), feature.size()));
    for (std::string& label : found) {
        bool seen = false;
        // A resource shared by several features is listed once, at the place where it first
        // appeared.
        for (const std::string& have : *list) seen = seen || have == label;
        if (!seen) list->push_back(std::move(label));
    }
}

// Tokens are separated by ';' and empty ones are skipped, so "a/x;;b/y" yields two. At most 4096
// bytes are read.
std::string lobby_feature_list_text(const LauncherModel* m, const char* features) {
    if (!features || !*features) return std::string();
    const std::string all(features, strnlen(features, 4096));
    const LauncherModProvider* p = m ? m->mod_provider : nullptr;
    std::vector<std::string> labels;
    size_t at = 0;
    while (at <= all.size()) {
        size_t semi = all.find(';', at);
        if (semi == std::string::npos) semi = all.size();
        if (semi > at) lobby_feature_labels(p, all.substr(at, semi - at), &labels);
        // After the last token this moves one past the size, which ends the loop.
        at = semi + 1;
    }
    std::string out;
    for (size_t i = 0; i < labels.size(); ++i) {
        if (i) out += ", ";
        out += labels[i];
    }
    return out;
}

// Digits only, with a value from 1 to 65535: "00080" passes as 80, while "0", "65536", " 80" and
// empty text fail.
bool lobby_port_text_valid(const char* text, size_t size) {
    if (!text) return false;
    const size_t n = strnlen(text, size);
    if (n == 0) return false;
    uint32_t value = 0;
    for (size_t i = 0; i < n; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + uint32_t(text[i] - '0');
        if (value > 65535) return false;  // stops before any overflow
    }
    return value != 0;
}
