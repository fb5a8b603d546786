// Lobby and peer failure codes to the sentences the netplay pages show.
#include "launcher/netplay/netplay_texts.h"

#include <cstdio>
#include <cstring>

#include "launcher/launcher_model.h"

namespace {

// Takes the one pending failure code from the port's table and writes a sentence where the user
// will look for it. lobby_error_text tries k_first, netplay_refusal_text, k_then and the cooldown
// case in that order, and shows the bare code when none of them knows it. store places a table's
// text by its Target, which may also open a prompt or dialog. The code is acknowledged only after
// the model has been written, and with no code pending the model stays as it is.
enum class Target { STATUS, NAME, LOBBY_NAME };

// Both strings are literals, so a pointer that find returns into a table stays good for the whole
// run.
struct CodeText {
    const char* code;
    Target target;
    const char* text;
};

// Looked at before the start refusals, in this order.
const CodeText k_first[] = {
    {"name_rejected", Target::NAME, "That name can't be used. Please pick another one."},
    {"lobby_name_rejected", Target::LOBBY_NAME, "That lobby name can't be used. Please rename the lobby."},
    {"password_invalid", Target::STATUS,
     "That password can't be used. Use a shorter one without control characters."},
    {"need_players", Target::STATUS, "Need two players before starting."},
    {"missing_endpoints", Target::STATUS,
     "Peer connection info missing \u2014 have guests rejoin, then retry Play."},
};

// Looked at after them.
const CodeText k_then[] = {
    {"host_slot_fixed", Target::STATUS, "Host stays in seat 1. Rearrange guests among the other seats."},
    {"not_host", Target::STATUS, "Only the host can start the match."},
    {"not_all_ready", Target::STATUS,
     "Lobby server is outdated (ready gate). Retry Play, or redeploy varn-net-server main."},
    {"connect_timeout_ice", Target::STATUS,
     "Online connection timed out. Allow the game through your firewall, then rejoin and retry."},
    {"connect_timeout_lan", Target::STATUS,
     "LAN connection timed out. Check the address, firewall, and that both players are still in the lobby."},
    {"peer_disconnected", Target::STATUS, "The other player stopped responding. Rejoin to retry."},
    {"transport_unavailable", Target::STATUS,
     "Online transport could not start. This build must include ICE/NAT traversal."},
    {"netplay_start_failed", Target::STATUS, "Netplay could not start. Check the log and retry."},
    {"disc_mismatch", Target::STATUS,
     "Disc dump does not match the host (TOC / tracks). Mount the same supported .cue dump."},
    {"version_mismatch", Target::STATUS, "Game version does not match the lobby."},
    {"game_mismatch", Target::STATUS, "This lobby is for a different game."},
    {"peer_needs_mods", Target::STATUS,
     "Cannot start yet: a player is missing mods this lobby uses. Open Mods to see who, or turn the mod off."},
    {"peer_not_ready", Target::STATUS, "Cannot start yet: a player has not selected their copy of the game."},
    {"local_not_ready", Target::STATUS, "Cannot start yet: select your copy of the game first."},
    {"peer_needs_files", Target::STATUS,
     "Cannot start yet: a player has not selected the files this lobby's mods need (a ROM of another game)."},
    {"need_mods", Target::STATUS,
     "This lobby needs mods you do not have. Open Mods to see which, install them, then join again."},
    {"mod_offer_too_large", Target::STATUS,
     "Too many mods installed to announce to the lobby. Remove some and try again."},
};

// N comes from the array itself, so a plain pointer does not compile here and the size cannot be
// passed wrongly. A longer text is cut to N - 1 bytes, and the "%s" keeps any percent sign in it
// literal.
template <size_t N>
void put(char (&field)[N], const char* text) {
    std::snprintf(field, N, "%s", text);
}

// The two name targets set an open flag next to the error text, so the message comes with the
// place where the name is typed; STATUS only replaces the status line.
void store(LauncherModel* m, Target t, const char* text) {
    switch (t) {
    case Target::NAME:
        // The refused name is emptied in the settings themselves, not just hidden. The lobby name
        // below is left as it is.
        m->settings.player_name[0] = 0;
        m->name_prompt_open = 1;
        m->name_prompted = 1;
        put(m->name_error, text);
        break;
    case Target::LOBBY_NAME:
        m->host_lobby_open = 1;
        put(m->lobby_name_error, text);
        break;
    case Target::STATUS: put(m->netplay_status, text); break;
    }
}

// Exact, case-sensitive match; the first entry wins. Null lets the caller's else-if chain go on to
// its next source. The code must not be null, which lobby_error_text has checked by then.
template <size_t N>
const CodeText* find(const CodeText (&table)[N], const char* code) {
    for (const CodeText& c : table)
        if (std::strcmp(c.code, code) == 0) return &c;
    return nullptr;
}

}  // namespace

// Null means "not a start refusal" and sends lobby_error_text on to k_then, so a new refusal code
// needs its own branch here or an entry in one of the tables.
const char* netplay_refusal_text(const char* code, int relay) {
    if (!code || !*code) return nullptr;
    if (std::strcmp(code, "ice_not_connected") == 0)
        return "Couldn't start: not every player has a connection to the host yet. Wait for each seat to show "
               "connected, remove anyone stuck, and press Play again. Spectators can't join a match carried by "
               "the host.";
    if (std::strcmp(code, "host_relay_unproven") == 0)
        return "Couldn't start through the host: a guest hasn't proven it can reach you. Wait for every seat to "
               "show connected, then press Play again.";
    if (std::strcmp(code, "host_relay_spectators") == 0)
        return "A match carried by the host can't include spectators. Remove them and press Play again.";
    // The one code whose sentence depends on relay: non-zero speaks of guests not connected yet,
    // zero of ports and public endpoints.
    if (std::strcmp(code, "relay_unavailable") == 0)
        return relay ? "Couldn't start through the host. A guest has no connection to you yet. Wait for each seat "
                       "to show connected and remove any spectators."
                     : "Couldn't start through the host. A guest can't reach your port, or no public endpoint was "
                       "found. Check port forwarding/UPnP and remove any spectators.";
    return nullptr;
}

// The code is a pointer handed out by the port, so every use of it comes before clear_error, after
// which it may no longer hold. The hooks other than last_error may be null.
void lobby_error_text(LauncherModel* m, const LauncherNetplayOps* ops) {
    if (!m || !ops || !ops->last_error) return;
    const char* code = ops->last_error(ops->user);
    if (!code || !*code) return;
    if (const CodeText* c = find(k_first, code)) {
        store(m, c->target, c->text);
    } else if (const char* refusal =
                   netplay_refusal_text(code, ops->relay_carried ? ops->relay_carried(ops->user) : 0)) {
        put(m->netplay_status, refusal);
    } else if (const CodeText* t = find(k_then, code)) {
        store(m, t->target, t->text);
    } else if (std::strcmp(code, "cooldown") == 0) {
        // The port's own wording wins; a missing hook, a null or an empty text gives "Matchmaking:
        // Cooldown For Declining".
        const char* mm = ops->matchmaking_text ? ops->matchmaking_text(ops->user) : nullptr;
        std::snprintf(m->netplay_status, sizeof m->netplay_status, "Matchmaking: %s",
                      mm && *mm ? mm : "Cooldown For Declining");
    } else {
        // An unknown code still reaches the user: "abc" shows as "Lobby error: abc". Those are
        // outside bytes, which netplay_status_line cleans when it draws them.
        std::snprintf(m->netplay_status, sizeof m->netplay_status, "Lobby error: %s", code);
    }
    // Reached by every branch above, the unknown code included, so no code stays pending merely
    // for lack of a sentence.
    if (ops->clear_error) ops->clear_error(ops->user);
}
