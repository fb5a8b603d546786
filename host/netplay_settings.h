// Netplay settings from the environment, and the host shell's netplay
// operations. Without a netplay module the operations give the answers of
// "no session": nothing runs, every request is refused. A netplay module
// (or a test) installs its own table; a null slot keeps the default.
#pragma once

#include <cstdint>

struct NetplaySettings {
    uint32_t enabled;        // SNES_NETPLAY
    int32_t slot;            // SNES_NET_SLOT
    int32_t slots;           // SNES_NET_SLOTS
    int32_t reserved_a;      // not from the environment
    int32_t reserved_b;      // not from the environment
    int32_t input_player;    // SNES_NET_INPUT_PLAYER
    int32_t delay;           // SNES_NET_DELAY
    int32_t prediction;      // SNES_RB_PREDICTION
    int32_t rollback;        // SNES_NET_MODE
    uint32_t session_id;     // SNES_NET_SESSION_ID
    char bind[64];           // SNES_NET_BIND, local address:port
    char peer[64];           // SNES_NET_PEER, remote address:port
    int32_t transport;       // SNES_NET_TRANSPORT: 0 not chosen, 1 ICE, 2 LAN
    uint8_t trailing[16];    // not from the environment
};

constexpr int32_t NETPLAY_TRANSPORT_NONE = 0;
constexpr int32_t NETPLAY_TRANSPORT_ICE = 1;
constexpr int32_t NETPLAY_TRANSPORT_LAN = 2;

void netplay_settings_defaults(NetplaySettings* s);
// Fields whose variable is absent or empty keep their values; numbers are
// clamped to their field.
void netplay_settings_from_env(NetplaySettings* s);

// --- operations ------------------------------------------------------------------
struct HostNetplayOps {
    int32_t (*active)();
    void (*hook_flag_set)();
    int32_t (*hook_flag)();
    void (*hook_flag_clear)();
    int32_t (*is_host)();
    int32_t (*request_pause)();
    int32_t (*menu_paused)();
    int32_t (*all_paused)();
    void (*cursor_moved)(int32_t slot);
    int32_t (*request_save)(int32_t slot);
    int32_t (*request_load)(int32_t slot);
    int32_t (*request_resume)();
};
// Copied; null puts every default back.
void host_netplay_set_ops(const HostNetplayOps* ops);

int32_t host_netplay_active();
void host_hook_flag_set();
int32_t host_hook_flag();
void host_hook_flag_clear();
int32_t host_netplay_is_host();
int32_t host_netplay_request_pause();
int32_t host_netplay_menu_paused();
int32_t host_netplay_all_paused();
void host_netplay_cursor_moved(int32_t slot);
int32_t host_netplay_request_save(int32_t slot);
int32_t host_netplay_request_load(int32_t slot);
int32_t host_netplay_request_resume();
