// The launcher's own share of networking: the file that remembers the lobby
// server URL and the advertised address and port, the local addresses
// offered for hosting, and probes that find a free UDP port by binding a
// socket for a moment. Nothing here sends or receives; every connection is
// the port's. UI thread only.
#pragma once

#include <cstddef>

struct LauncherModel;

// "saves/netplay/network settings", relative to the working directory.
extern const char* const NETWORK_SETTINGS_PATH;

// Writes the three lines (lobby_url, preferred_ip or else lobby_address,
// preferred_port), creating "saves" and "saves/netplay" as needed. The file
// is replaced whole or not at all; values are cut at their first control
// byte so that a value cannot add a line. 0 written, -1 on any failure.
int network_settings_write(const LauncherModel* model);
// Reads the file into the model's lobby_url, lobby_address, preferred_ip and
// host_port (the pages' lobby_port). A missing or unreadable file changes
// nothing. True when the file was opened and read. network_settings_load_once
// does it at its first call per process.
bool network_settings_read(LauncherModel* model);
void network_settings_load_once(LauncherModel* model);

// Probes: an IPv4 UDP socket bound to 0.0.0.0 on the port and closed again.
bool net_udp_port_free(int port);
// The first port from `start` up (at most `window` tried, never past 65535)
// that binds; a start outside 1..65535 becomes 7777, a window <= 0 becomes
// 32; -1 when none binds.
int net_udp_free_port_find(int start, int window);
// "0.0.0.0:%d" for the first of ports 7778..7809 that binds; -1 when none
// binds, the buffer is null or under 16 bytes, or the text does not fit.
int net_auto_lan_address(char* out, size_t size);
// Narrows the ports net_auto_lan_address tries to `count` from `first`, so
// that tests running side by side never probe the same ports; a range that
// does not fit in 1..65535 restores 7778..7809.
void net_auto_lan_ports_set(int first, int count);
// The number after the last ':' when it is in 1..65535, else 7777.
int net_port_of_address(const char* text);
// Rewrites "host:port" (or a bare host) in place with `port`; an empty
// host becomes 0.0.0.0. -1 for a null buffer, a size under 4, a port
// outside 1..65535 or a result that does not fit.
int net_address_with_port(char* text, size_t size, int port);

// Rebuilds the model's local address list from the port's table and
// selects the preferred address, or the first one.
void netplay_local_addresses_refresh(LauncherModel* model);
