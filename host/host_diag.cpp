// The host shell's environment switches, read through core/env_switch.h.
// APPIMAGE (host_paths.cpp) is the AppImage runtime's, not a switch of ours.
#include "host/host_internal.h"

// Describes the shell's environment switches in one constant table and hands out the text of three
// of them. Each entry pairs a variable name with its form, default and meaning; nothing in this
// file parses or clamps, so the 0..4 limit described for run-ahead is not applied here. The
// netplay entries have no accessor here and are reached through g_host_sw itself, which the extern
// declaration in host_internal.h makes visible to other units. Entries must keep the member order
// of HostSwitches, because C++ rejects designated initialisers that are out of order.
const HostSwitches g_host_sw = {
    .runahead = {"ORVIK_RUNAHEAD", EnvKind::value, "unset",
                 "run-ahead depth (strtol base 10, clamped to 0..4), read at the shell's set-up"},
    .crash_test = {"ORVIK_CRASH_TEST", EnvKind::value, "unset",
                   "any non-empty value arms the crash drill; \"die\" takes the fatal exit"},
    .screen = {"ORVIK_SCREEN", EnvKind::value, "raw",
               "screen colour filter \"crt\", \"composite\" or \"trinitron\", read at each filter set-up"},
    .netplay = {"SNES_NETPLAY", EnvKind::value, "off", "non-empty and not \"0...\": netplay on"},
    .net_slot = {"SNES_NET_SLOT", EnvKind::value, "0", "this peer's slot (strtol base 10)"},
    .net_slots = {"SNES_NET_SLOTS", EnvKind::value, "2", "slots in the session (strtol base 10)"},
    .net_input_player = {"SNES_NET_INPUT_PLAYER", EnvKind::value, "-1", "the player this peer's input drives"},
    .net_delay = {"SNES_NET_DELAY", EnvKind::value, "2", "input delay in frames"},
    .net_session_id = {"SNES_NET_SESSION_ID", EnvKind::value, "1", "session number (strtoul base 10)"},
    .net_bind = {"SNES_NET_BIND", EnvKind::value, "0.0.0.0:7777", "local address to bind, at most 63 bytes"},
    .net_peer = {"SNES_NET_PEER", EnvKind::value, "127.0.0.1:7778", "the peer's address, at most 63 bytes"},
    .rb_prediction = {"SNES_RB_PREDICTION", EnvKind::value, "0", "rollback input prediction mode"},
    .net_mode = {"SNES_NET_MODE", EnvKind::value, "rollback", "\"rollback\" or \"rb\": rollback, anything else: none"},
    .net_transport = {"SNES_NET_TRANSPORT", EnvKind::value, "not chosen", "\"ice\"/\"ICE\" or \"lan\"/\"LAN\": the transport"},
};

// Asks env_text on every call and keeps no copy.
const char* host_env_runahead() { return env_text(&g_host_sw.runahead); }
const char* host_env_crash_test() { return env_text(&g_host_sw.crash_test); }
const char* host_env_screen() { return env_text(&g_host_sw.screen); }
