// Lobbies for the demo program's screenshots: the fake netplay table
// answering as a lobby of one kind ("wide", "zud", "guest", "rename",
// "match"). Null for an unknown kind.
#pragma once

#include <cstring>

#include "lobby_ops_fake.h"

// Fills the passed fake with the answers and records of one screen state and returns its address,
// so the caller keeps ownership. The slots are switched on first, then `kind` picks a branch that
// sets entries in `ans` and adds members or an offer. Earlier answers and members are not cleared,
// so a second setup needs a fresh fake. An unknown kind returns null after the slots have already
// been set.
inline LobbyOpsFake* lobby_demo_setup(LobbyOpsFake& f, const char* kind) {
    f.with_all();
    f.t.incoming_seat_swap = nullptr;
    auto add = [&f](int seat, const char* name, bool local, bool host, int latency, const char* country) {
        LobbyMember r = LobbyOpsFake::member(seat, name, local, host, latency);
        // member() zeroed the record, so copying at most one byte less than the array leaves the
        // last byte as the terminator.
        std::strncpy(r.country, country, sizeof r.country - 1);
        f.members.push_back(r);
        // This pointer lasts only until the next add, since push_back may move the records; the
        // branches finish editing a member before they add another.
        return &f.members.back();
    };
    if (!std::strcmp(kind, "wide") || !std::strcmp(kind, "rename")) {
        f.ans["is_host"] = 1;
        f.ans["lobby_max_players"] = 6;
        f.ans["spectators_enabled"] = 1;
        // Four spectator seats from 8 on make the range 8 to 11, so Eve and Fox fall inside it,
        // while player seats 4 and 5 stay free.
        f.ans["spectator_seat_count"] = 4;
        f.ans["spectator_first_seat"] = 8;
        add(0, "You", true, true, 0, "NL");
        add(1, "Bea", false, false, 48, "DE");
        add(2, "Cyd", false, false, 112, "FR")->ready = 0;
        LobbyMember* d = add(3, "Dee", false, false, 210, "SE");
        d->mods_reported = 1;
        d->missing_mods = 1;
        add(8, "Eve", false, false, 35, "GB")->spectator = 1;
        add(10, "Fox", false, false, 90, "US")->spectator = 1;
        if (!std::strcmp(kind, "rename")) f.pending_error = "lobby_name_rejected";
        return &f;
    }
    if (!std::strcmp(kind, "zud")) {
        f.ans["is_host"] = 1;
        f.ans["lobby_max_players"] = 4;
        f.ans["lobby_type"] = 1;
        LobbyMember* h = add(0, "You", true, true, 0, "JP");
        h->bios_reported = 1;
        h->bios_scph1001 = 1;
        LobbyMember* b = add(1, "Bea", false, false, 40, "DE");
        b->bios_reported = 1;
        b->bios_scph1001 = 1;
        b->card_capable = b->has_card = b->card_offered = 1;
        add(2, "Cyd", false, false, 75, "FR");
        return &f;
    }
    if (!std::strcmp(kind, "guest")) {
        f.ans["is_host"] = 0;
        f.ans["lobby_max_players"] = 2;
        f.ans["lobby_input_delay"] = 7;
        f.ans["lobby_prediction"] = 11;
        f.connection_types = {{"Direct (UDP)", 1}, {"Relay", 2}};
        f.ans["connection_type"] = 1;
        add(0, "Hosty", false, true, 52, "CA");
        add(1, "You", true, false, 0, "NL");
        return &f;
    }
    if (!std::strcmp(kind, "match")) {
        f.ans["in_lobby"] = 0;
        f.ans["automatch_state"] = 2;
        f.offer_answer = 1;
        std::strcpy(f.offer.opponent_name, "Rival");
        std::strcpy(f.offer.opponent_handle, "rival_99");
        std::strcpy(f.offer.flag, "BR");
        std::strcpy(f.offer.queue_name, "Ranked 1v1");
        f.offer.latency = 64;
        f.offer.seconds_left = 4;
        return &f;
    }
    return nullptr;
}
