// The network settings file, the UDP port probes and the local address list.
#include "launcher/netplay/network_settings.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/util/file_io.h"
#include "launcher/launcher_model.h"

// Keeps the lobby URL, address and port in a small key=value file, and works out addresses and
// ports for hosting. Reading passes each line to read_line, which fills the model; writing puts
// the same three keys back. The port finders all rest on bind_probe, whose answer holds only for
// that moment because the socket is closed again before they return.
// netplay_local_addresses_refresh looks for the preferred address in the model, so the settings
// must be loaded before it if the saved choice is to count.
const char* const NETWORK_SETTINGS_PATH = "saves/netplay/network settings";

namespace {

constexpr size_t LINE_BUFFER = 320;             // one line, terminator included
constexpr uint64_t MAX_FILE = 1u << 20;         // far more than three lines
constexpr int DEFAULT_PORT = 7777;

// The value up to its first control byte: a line feed or carriage return in
// a setting would otherwise write a line of its own.
std::string clean_value(const char* v) {
    std::string out;
    for (const char* p = v; *p; ++p) {
        // The cast matters where char is signed: UTF-8 bytes from 0x80 up would otherwise be
        // negative and end the value as if they were controls.
        if (static_cast<unsigned char>(*p) < 0x20 || *p == 0x7F) break;
        out += *p;
    }
    return out;
}

template <size_t N>
void put(char (&field)[N], const char* text) {
    std::snprintf(field, N, "%s", text);
}

// Cuts the line up in place. Lines without '=' and unknown keys are ignored.
void read_line(LauncherModel* m, char* line) {
    line[strcspn(line, "\n")] = 0;
    line[strcspn(line, "\r")] = 0;
    // Splits at the first '=', so a value may contain more: "lobby_url=x?a=1" gives "x?a=1".
    char* eq = std::strchr(line, '=');
    if (!eq) return;
    *eq = 0;
    const char* value = eq + 1;
    // An empty value leaves the model's present one alone, so an empty field written out does not
    // clear anything when read back.
    if (!*value) return;
    if (std::strcmp(line, "lobby_url") == 0) {
        put(m->lobby_url, value);
    } else if (std::strcmp(line, "preferred_ip") == 0) {
        // One saved address fills both fields, the one shown and the one
        // netplay_local_addresses_refresh searches for.
        put(m->lobby_address, value);
        put(m->preferred_ip, value);
    } else if (std::strcmp(line, "preferred_port") == 0) {
        put(m->host_port, value);
    }
}

// False also when no socket could be made, so it means "could not bind", not strictly "in use".
// The caller has checked the range, which the cast to 16 bits relies on.
bool bind_probe(int port) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (fd < 0) return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    a.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
    close(fd);
    return ok;
}

}  // namespace

int network_settings_write(const LauncherModel* m) {
    if (!m) return -1;
    // Results are ignored because an existing directory is the usual case; if one is really
    // missing, the write below fails and gives -1. The parent has to be made first.
    mkdir("saves", 0755);
    mkdir("saves/netplay", 0755);
    const char* ip = m->preferred_ip[0] ? m->preferred_ip : m->lobby_address;
    const std::string text = "lobby_url=" + clean_value(m->lobby_url) + "\npreferred_ip=" + clean_value(ip) +
                             "\npreferred_port=" + clean_value(m->host_port) + "\n";
    return file_write_atomic(NETWORK_SETTINGS_PATH, text.data(), text.size(), nullptr, 0) ? 0 : -1;
}

bool network_settings_read(LauncherModel* m) {
    if (!m) return false;
    FILE* f = file_fopen_regular(NETWORK_SETTINGS_PATH, MAX_FILE, nullptr, nullptr, 0);
    if (!f) return false;
    char line[LINE_BUFFER];
    bool tail = false;  // inside the rest of a line longer than the buffer
    while (std::fgets(line, sizeof line, f)) {
        // Has to be tested before read_line, which cuts the line feed off.
        const bool whole = std::strchr(line, '\n') != nullptr;
        if (!tail) read_line(m, line);
        // A 400-byte line arrives as 319 bytes and then the rest. Only the first piece is parsed,
        // so a "preferred_port=" further along cannot pass for a line of its own.
        tail = !whole;
    }
    std::fclose(f);
    return true;
}

void network_settings_load_once(LauncherModel* m) {
    static bool s_loaded = false;
    if (s_loaded || !m) return;
    // Set before the read, so a missing file is not tried again; a null model does not use up the
    // one load.
    s_loaded = true;
    network_settings_read(m);
}

bool net_udp_port_free(int port) {
    // Port 0 must be refused here: bind takes it as "pick any port", which says nothing about a
    // given one.
    if (port < 1 || port > 65535) return false;
    return bind_probe(port);
}

int net_udp_free_port_find(int start, int window) {
    if (start < 1 || start > 65535) start = DEFAULT_PORT;
    if (window <= 0) window = 32;
    // Near the top the window shrinks: from 65530 with a window of 32, only the six ports up to
    // 65535 are tried.
    for (int i = 0; i < window && start + i <= 65535; ++i)
        if (net_udp_port_free(start + i)) return start + i;
    return -1;
}

namespace {
constexpr int AUTO_FIRST = 7778, AUTO_COUNT = 32;
struct AutoPorts {
    int first = AUTO_FIRST;
    int count = AUTO_COUNT;
} s_auto;
}  // namespace

void net_auto_lan_ports_set(int first, int count) {
    // Written as a subtraction so that a huge count cannot overflow a sum; first >= 1 is tested
    // beforehand for the same reason. For first 65530 the largest count is 6.
    const bool fits = first >= 1 && count >= 1 && count <= 65536 - first;
    s_auto.first = fits ? first : AUTO_FIRST;
    s_auto.count = fits ? count : AUTO_COUNT;
}

int net_auto_lan_address(char* out, size_t size) {
    if (!out || size < 16) return -1;
    for (int port = s_auto.first; port < s_auto.first + s_auto.count; ++port) {
        if (!net_udp_port_free(port)) continue;
        const int n = std::snprintf(out, size, "0.0.0.0:%d", port);
        return n > 0 && size_t(n) < size ? 0 : -1;
    }
    return -1;
}

int net_port_of_address(const char* text) {
    if (!text || !*text) return DEFAULT_PORT;
    const char* colon = std::strrchr(text, ':');
    if (!colon || !colon[1]) return DEFAULT_PORT;
    // strtol sets errno only on failure, so an old ERANGE would otherwise make a good port fall
    // back to the default.
    errno = 0;
    // Reading stops at the first non-digit: "host:8000x" gives 8000, while "host:abc" gives 0 and
    // so the default.
    const long v = std::strtol(colon + 1, nullptr, 10);
    if (errno == ERANGE || v < 1 || v > 65535) return DEFAULT_PORT;
    return int(v);
}

int net_address_with_port(char* text, size_t size, int port) {
    if (!text || size < 4 || port < 1 || port > 65535) return -1;
    const char* colon = std::strrchr(text, ':');
    size_t host_len = colon ? size_t(colon - text) : std::strlen(text);
    if (host_len > 63) host_len = 63;
    char host[64];
    std::memcpy(host, text, host_len);
    host[host_len] = 0;
    // Built aside because the host comes from text itself, and so that a result that does not fit
    // leaves text untouched. "host:1" with port 8000 becomes "host:8000" and needs 10 bytes.
    char out[96];
    const int n = std::snprintf(out, sizeof out, "%s:%d", host[0] ? host : "0.0.0.0", port);
    if (n < 0 || size_t(n) >= size) return -1;
    std::memcpy(text, out, size_t(n) + 1);
    return 0;
}

void netplay_local_addresses_refresh(LauncherModel* m) {
    if (!m || !m->netplay_available || !m->netplay_ops) return;
    const LauncherNetplayOps* ops = m->netplay_ops;
    m->local_address_count = 0;
    if (ops->advertised_address) {
        for (int i = 0; i < 8; ++i) {
            NetplayAddressEntry e;
            std::memset(&e, 0, sizeof e);
            // A zero answer ends the list, whereas an entry with an empty address is only skipped.
            if (!ops->advertised_address(ops->user, i, &e)) break;
            // The hook may fill either array to its last byte, so both are terminated before being
            // read as strings.
            e.address[sizeof e.address - 1] = 0;
            e.label[sizeof e.label - 1] = 0;
            if (!e.address[0]) continue;
            bool listed = false;
            for (int k = 0; k < m->local_address_count; ++k)
                listed = listed || std::strcmp(m->local_addresses[k].address, e.address) == 0;
            // Of entries with the same address the first is kept, with its label.
            if (!listed) m->local_addresses[m->local_address_count++] = e;
        }
    }
    if (m->local_address_count == 0 && ops->local_address) {
        char addr[64] = {};
        // The comma operator terminates the buffer before its first byte is tested.
        if (ops->local_address(ops->user, addr, int(sizeof addr)) && (addr[sizeof addr - 1] = 0, addr[0])) {
            NetplayAddressEntry& e = m->local_addresses[m->local_address_count++];
            std::memset(&e, 0, sizeof e);
            put(e.address, addr);
            put(e.label, "Local network");
        }
    }
    if (m->local_address_count == 0) {
        // Only the shown address changes; preferred_ip keeps the user's choice for a later
        // refresh.
        put(m->lobby_address, "Unavailable");
        return;
    }
    char key[64];
    put(key, m->preferred_ip[0] ? m->preferred_ip : m->lobby_address);
    // Index 0 stands when the preferred address is no longer offered, and the lines at the end
    // then replace the preference with that first entry.
    int pick = 0;
    for (int k = 0; k < m->local_address_count; ++k) {
        if (std::strcmp(m->local_addresses[k].address, key) == 0) {
            pick = k;
            break;
        }
    }
    put(m->lobby_address, m->local_addresses[pick].address);
    put(m->preferred_ip, m->local_addresses[pick].address);
}
