// The host's netplay operations and the netplay match record.
//
// The launcher opens no connection of its own: every lobby, peer,
// matchmaking and sign-in action is one call into this table, which the
// port hands over through `LauncherDescriptor.netplay_ops`. The table starts
// with the host's user data; every slot receives it first, and every slot
// may be null (callers test each one and hide or refuse the feature). Out
// records are zeroed by the caller and read only when the call answers
// non-zero.
//
// Slot order is part of the contract with ports built separately: the first
// 89 slots are those the back end and the pages share, then the slots only
// the netplay pages use. Never insert or reorder; new slots go last.
#pragma once

#include <cstddef>
#include <cstdint>

struct LauncherSettings;

// The records the table's slots fill. Callers zero each one before the
// call; texts may arrive unterminated and are read within their fields.

// One lobby of the browser's list.
struct LobbyRow {
    char id[40];            // a LAN / Direct IP lobby's id is "lan:" + address:port
    char name[160];
    int32_t players;
    int32_t max_players;
    int32_t locked;         // a password is needed
    int32_t latency;        // ms, negative when unavailable
    int32_t lobby_type;     // 1 ZUD-Ozuv
    char flag[4];           // country flag code
    int32_t spectators_allowed;
    int32_t spectator_max;
    int32_t spectators;
    int32_t latency_estimate;
};
static_assert(sizeof(LobbyRow) == 240, "lobby row is 240 bytes");
static_assert(offsetof(LobbyRow, players) == 200);
static_assert(offsetof(LobbyRow, flag) == 220);

// One seat of the joined lobby.
struct LobbyMember {
    int32_t seat;           // players 0..7; spectators from the first spectator seat
    char name[64];          // empty: the seat is free
    char id[40];            // account id
    int32_t ready;
    int32_t host;
    int32_t latency;        // ms, negative when not measured
    int32_t local;
    int32_t bios_reported;  // the next two fields are valid
    int32_t bios_scph1001;
    int32_t bios_open;      // OpenBIOS (as host: for the whole match)
    int32_t spectator;
    int32_t card_capable;
    int32_t has_card;
    int32_t card_offered;
    char country[4];
    int32_t mods_reported;  // the next three fields are valid
    int32_t missing_mods;
    int32_t files_needed;
    char features[256];     // ';'-separated "package/feature" tokens
};
static_assert(sizeof(LobbyMember) == 424, "lobby member is 424 bytes");

// One chat line, lobby or server chat.
struct ChatLine {
    char name[64];
    char message_id[40];
    char author_id[40];
    char text[256];
    int32_t self;
    int32_t system;
    int32_t serial;
};
static_assert(sizeof(ChatLine) == 412, "chat line is 412 bytes");

// One player of the players-online list.
struct OnlinePlayer {
    char name[64];
    char account_id[40];
    char flag[4];
    char lobby_name[64];
    int32_t in_lobby;
    int32_t hosting;
    int32_t is_self;
};
static_assert(sizeof(OnlinePlayer) == 184, "online player is 184 bytes");

// One matchmaking queue.
struct AutomatchQueue {
    char id[48];
    char name[64];
    char description[128];
    char release[52];
};
static_assert(sizeof(AutomatchQueue) == 292, "automatch queue is 292 bytes");

// The match matchmaking found, waiting for the user's answer.
struct MatchOffer {
    char opponent_name[64];
    char opponent_handle[64];
    char flag[4];
    char queue_name[64];
    int32_t latency;        // ms, negative when unavailable
    int32_t seconds_left;   // before the offer is declined by itself
};
static_assert(sizeof(MatchOffer) == 204, "match offer is 204 bytes");

struct LobbyModInfo;

// One advertised or local address as the room panel lists it.
struct NetplayAddressEntry {
    char address[64];
    char label[64];
};

// One mod of the lobby's plan as a guest sees it.
struct LobbyModInfo {
    char package_id[96];
    char version[32];
    char name[64];
    int32_t installed;     // non-zero: this machine has the package
    char status[96];       // why it is not usable (the lobby's free text)
    int32_t built_in;      // non-zero: the package ships with the port
    uint8_t reserved[4];
    char host_runs[192];   // what the host runs, one item per line
    char features[192];    // the plan's feature ids of this package, ','-separated
};
static_assert(sizeof(LobbyModInfo) == 684, "lobby mod record is 684 bytes");

// The settled netplay match. Its content is the host's and travels
// unchanged; the launcher reads only the first three words.
struct NetplayMatchInfo {
    uint32_t active;        // non-zero once a match is settled
    int32_t local_slot;     // printed "slot %d"; negative when the lobby gives none
    uint32_t match_number;  // printed "session %u"
    uint8_t host_data[236];
};
static_assert(sizeof(NetplayMatchInfo) == 248, "netplay match record is 248 bytes");
static_assert(offsetof(NetplayMatchInfo, active) == 0);
static_assert(offsetof(NetplayMatchInfo, local_slot) == 4);
static_assert(offsetof(NetplayMatchInfo, match_number) == 8);

struct LauncherNetplayOps {
    void* user;
    // -- shared with the back end, in table order --
    const char* (*lobby_url)(void* user);
    void (*set_lobby_url)(void* user, const char* url);
    void (*reset_connection)(void* user);
    int (*is_connected)(void* user);
    void (*poll)(void* user);
    void (*set_player_name)(void* user, const char* name);
    const char* (*local_player_name)(void* user);
    void (*connect)(void* user);
    int (*lobby_count)(void* user);
    int (*get_lobby)(void* user, int index, LobbyRow* out);
    int (*local_address)(void* user, char* out, int out_size);
    int (*public_address)(void* user, char* out, int out_size);
    // address: "host:port" of at most 95 characters; 0 created, -4 the port
    // cannot be used, other values failure.
    int (*host_lobby)(void* user, const char* name, const char* address, const char* password,
                      const LauncherSettings* settings, int lan, int seats);
    // lobby id (or "lan:host:port"), password, local bind "0.0.0.0:%d";
    // 0 joined, -2 wrong password, -3 no lobby at that address.
    int (*join_lobby)(void* user, const char* lobby_id, const char* password, const char* bind_address);
    void (*leave_lobby)(void* user);
    int (*in_lobby)(void* user);
    int (*is_host)(void* user);
    int (*member_count)(void* user);
    int (*get_member)(void* user, int index, LobbyMember* out);
    int (*move_member)(void* user, int from_seat, int to_seat);  // 0 done
    void (*set_ready)(void* user, int ready);
    int (*offer_settings)(void* user, const LauncherSettings* settings);  // 0 accepted
    int (*launch_pending)(void* user);
    void (*launch_committed)(void* user);
    int (*session_info)(void* user, NetplayMatchInfo* out);
    int (*advertised_address)(void* user, int index, NetplayAddressEntry* out);
    void (*kick_member)(void* user, int seat);
    const char* (*last_error)(void* user);
    void (*clear_error)(void* user);
    int (*lobby_input_delay)(void* user);
    void (*set_input_delay)(void* user, int frames);
    int (*lobby_max_players)(void* user);
    int (*lobby_rollback)(void* user);  // the pages call it rollback_enabled
    void (*set_match_options)(void* user, int rollback, int players, int max_players);
    int (*lobby_prediction)(void* user);
    void (*set_prediction)(void* user, int frames);
    int (*multitap_analog)(void* user);
    void (*set_multitap_analog)(void* user, int on);
    int (*server_ready)(void* user);
    void (*cancel_mod_transfer)(void* user);
    int (*mod_transfer_error)(void* user, char* out, int out_size);
    void (*set_lobby_type)(void* user, int type);  // 0 standard, 1 linked consoles
    void (*mod_plan_changed)(void* user);
    int (*lobby_mod_count)(void* user);
    int (*get_lobby_mod)(void* user, int index, LobbyModInfo* out);
    int (*download_mods)(void* user);  // 0 started
    int (*request_seat_swap)(void* user, int seat);  // 0 request sent
    int (*is_linked_lobby)(void* user);
    int (*linked_console_count)(void* user);
    int (*console_first_seat)(void* user, int console);
    int (*lobby_chat_count)(void* user);
    int (*get_lobby_chat)(void* user, int index, ChatLine* out);
    int (*send_lobby_chat)(void* user, const char* text);  // 0 sent
    int (*online_player_count)(void* user);
    int (*get_online_player)(void* user, int index, OnlinePlayer* out);
    int (*server_chat_count)(void* user);
    int (*get_server_chat)(void* user, int index, ChatLine* out);
    int (*send_server_chat)(void* user, const char* text);
    int (*set_online_name)(void* user, const char* name);
    int (*start_sign_in)(void* user);  // non-zero: did not start
    void (*retry_sign_in)(void* user);
    int (*sign_in_state)(void* user);  // 1 waiting, 2 signed in, 3 failed
    const char* (*signed_in_name)(void* user);
    const char* (*sign_in_error)(void* user);
    int (*check_player_name)(void* user, const char* name);  // non-zero: refused
    int (*report_message)(void* user, const char* const* message_ids, int count, int reason, const char* note);
    void (*set_blocked_players)(void* user, const char* ids);  // joined by ';'
    void (*set_browse_mode)(void* user, int mode);              // 1 LAN / direct, 2 online
    int (*automatch_available)(void* user);
    int (*automatch_queue_count)(void* user);
    int (*get_automatch_queue)(void* user, int index, AutomatchQueue* out);
    int (*join_automatch)(void* user, const AutomatchQueue* queue);  // non-zero failed
    void (*leave_automatch)(void* user);
    int (*automatch_state)(void* user);
    void (*automatch_reset)(void* user);
    int (*automatch_waiting)(void* user);
    int (*match_offer)(void* user, MatchOffer* out);
    void (*answer_match)(void* user, int accept);
    const char* (*matchmaking_text)(void* user);
    int (*connection_type_count)(void* user);
    const char* (*connection_type_name)(void* user, int index, int* id);
    int (*connection_type)(void* user);
    void (*set_connection_type)(void* user, int id);
    int (*seat_count)(void* user, int online, int players);
    int (*rollback_for_players)(void* user, int players);  // negative: no opinion
    int (*parse_launch_record)(void* user, const char* text, char* error, int error_size);  // 0 accepted
    void (*set_lan_discovery)(void* user, int on);
    int (*relay_carried)(void* user);
    void (*set_lan_announce)(void* user, int on);
    // -- used only by the netplay pages --
    int (*mod_transfer_progress)(void* user);  // 0..99 while a transfer runs
    int (*lobby_type_offered)(void* user);
    int (*lobby_type)(void* user);
    int (*missing_mod_count)(void* user);
    int (*mod_download_supported)(void* user);
    int (*download_mod)(void* user, int index);  // 0 started, -2 one already runs
    int (*mod_download_progress)(void* user, int index);
    int (*request_seat)(void* user, int seat);
    int (*incoming_seat_swap)(void* user, char* name, int name_size, int* seat);
    void (*answer_seat_swap)(void* user, int accept);
    int (*seat_swap_state)(void* user);
    void (*clear_seat_swap_state)(void* user);
    int (*spectators_allowed)(void* user);
    void (*set_spectators_allowed)(void* user, int on);
    int (*spectators_enabled)(void* user);
    int (*spectator_seat_count)(void* user);
    int (*spectator_first_seat)(void* user, int index);
    void (*set_local_memory_card)(void* user, int card_state, int offer);
    int (*guest_memory_cards_allowed)(void* user);
    void (*set_guest_memory_cards)(void* user, int on);
    int (*host_may_spectate)(void* user);
    int (*text_refused)(void* user, const char* text);
    int (*sign_in_offered)(void* user);
    const char* (*signed_in_handle)(void* user);
    void (*sign_out)(void* user);
    int (*automatch_seconds)(void* user);
    int (*match_relay_text)(void* user, char* out, int out_size);
    void (*set_media_ready)(void* user, int ready);
};

// Slot n sits at word n (the user data is word 0).
#define LAUNCHER_NETPLAY_SLOT(field) (offsetof(LauncherNetplayOps, field) / sizeof(void*))
static_assert(LAUNCHER_NETPLAY_SLOT(lobby_url) == 1);
static_assert(LAUNCHER_NETPLAY_SLOT(set_lan_announce) == 89);
static_assert(LAUNCHER_NETPLAY_SLOT(mod_transfer_progress) == 90);
static_assert(LAUNCHER_NETPLAY_SLOT(set_media_ready) == 117);
static_assert(sizeof(LauncherNetplayOps) == 118 * sizeof(void*));
