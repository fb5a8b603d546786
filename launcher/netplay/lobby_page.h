// The Lobby page and the match dialogs: the per-frame lobby snapshot, the
// seat tables and their drag-and-drop rules, the host's PLAY rules, the
// feature-list text, the lobby mods modal and the pure rules behind them.
//
// Every record the port fills is zeroed first and read only within its
// fields; every count and seat it reports is checked before it indexes
// anything. UI thread only; the draw functions run inside an ImGui frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "launcher/launcher_netplay_ops.h"
#include "launcher/launcher_theme.h"

struct LauncherModel;
struct LauncherModProvider;

constexpr int LOBBY_PLAYER_SEATS = 8;
constexpr int LOBBY_SPECTATOR_SEATS = 4;
// The most records asked for in one frame, whatever count the port reports.
constexpr int LOBBY_MAX_RECORDS = 1024;

// One flat picture of the joined lobby, rebuilt zero-filled every call.
struct LobbySnapshot {
    LobbyMember seats[LOBBY_PLAYER_SEATS];
    uint8_t seat_occupied[LOBBY_PLAYER_SEATS];
    LobbyMember spectators[LOBBY_SPECTATOR_SEATS];  // by seat - first spectator seat
    uint8_t spectator_occupied[LOBBY_SPECTATOR_SEATS];
    int32_t seat_count;       // 2..8
    int32_t spectator_count;  // 0..4
    int32_t first_spectator_seat;
    int32_t seated;
    int32_t not_ready;
    int32_t needs_files;
    int32_t local_files_needed;
    uint8_t local_not_ready;
    uint8_t local_is_host;
    uint8_t psx_link;
};

void lobby_snapshot_build(LauncherModel* m, const LauncherNetplayOps* ops, LobbySnapshot* out);

// The ", "-joined labels of the outside files a ';'-separated list of
// "package/feature" tokens still needs (at most 4096 bytes of input read).
std::string lobby_feature_list_text(const LauncherModel* m, const char* features);
// Appends the labels of one token to `list`, skipping any already there.
void lobby_feature_labels(const LauncherModProvider* provider, const std::string& token,
                          std::vector<std::string>* list);

// The host's automatic input delay for the highest peer latency (ms; below
// 0 reads as 0): rollback on steps 4..10, delay-sync ceil(L / 33) + 3 up to
// 20, and 4 when nobody was measured. 64-bit so any port answer is safe.
int lobby_auto_delay(int64_t latency, bool rollback);
// Rollback's prediction for a delay: delay (at least 2) + 4, at most 16.
int lobby_auto_prediction(int delay);
// The first reason that keeps the host's PLAY disabled, or null.
const char* lobby_play_block_reason(const LobbySnapshot& s);

// One seat table of the Lobby page.
struct SeatTable {
    const LobbyMember* members;
    const uint8_t* occupied;
    int32_t count;
    int32_t first_seat;
    bool spectator_table;
    const char* prefix;  // "P" or "S"
};

// Draws one row (seat = row + first seat) of `table` inside its ImGui table.
void draw_member_rows(LauncherModel* m, const LauncherTheme& theme, const LauncherNetplayOps* ops,
                      const SeatTable& table, int row, const SeatTable* tables, float line_height, int table_count,
                      bool local_is_host);

// What a dropped row asks for, decided from the facts of the drop alone.
enum LobbyDropAction {
    DROP_NOTHING,
    DROP_MOVE,               // move_member(source, destination)
    DROP_REQUEST_SWAP,       // request_seat_swap(destination)
    DROP_REQUEST_SEAT,       // request_seat(destination)
    DROP_HOST_CANNOT_WATCH,  // "This room cannot run the match with the host in the spectator table."
    DROP_SEAT_TAKEN,         // "%s%d is taken."
    DROP_SEAT_REFUSED,       // "Could not move to %s%d (seat refused by the host)."
};

struct LobbyDropFacts {
    bool same_seat;
    bool source_local;        // the dragged row is the local player's
    bool source_spectator;    // it comes from the spectator table
    bool dest_spectator;      // it lands in the spectator table
    bool dest_occupied;
    bool dest_host;           // the destination seat holds the host
    bool local_is_host;
    bool has_move, has_request_seat, has_request_swap;
    bool host_may_spectate;   // the operation exists and answers non-zero
};

LobbyDropAction lobby_drop_decide(const LobbyDropFacts& f);
// Handles a payload (seat bytes of `size`) dropped on `row` of `dest`.
// A payload that is not exactly 4 bytes is ignored.
void lobby_drop_apply(LauncherModel* m, const LauncherNetplayOps* ops, const SeatTable* tables, int table_count,
                      const SeatTable& dest, int row, const void* payload, int size, bool local_is_host);

// The slot-1 memory card state the lobby is told: 0 disabled, else the
// inspection flag once the set card was inspected, else 1.
int lobby_local_card_state(const LauncherModel* m);

// "Lobby Mods": the host's plan editor or the guest's view of the plan.
void draw_lobby_mods_modal(LauncherModel* m, const LauncherTheme& theme, const LauncherNetplayOps* ops,
                           bool local_is_host);

// The Lobby page's process-wide values.
struct LobbyPageState {
    uint8_t rom_prompt_later;
    uint8_t host_settings_loaded;
    double swap_decline_until;  // ImGui seconds
};
LobbyPageState* lobby_page_state();

// Host Lobby's port rule: 1..65535 written as decimal digits only.
bool lobby_port_text_valid(const char* text, size_t size);

// The Lobby page's seat area (heading, tables, notes) for a snapshot.
void draw_lobby_seat_area(LauncherModel* m, const LauncherTheme& theme, const LauncherNetplayOps* ops,
                          const LobbySnapshot& snap);
