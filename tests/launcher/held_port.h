// A UDP socket held on 127.0.0.1 at a port the system picks, for the
// test's lifetime: the port probes, which bind the wildcard address, must
// call it taken. Tests never hold ports on other addresses.
//
// TestAutoPorts points the local-address search of a join at ports of the
// test's own instead of 7778..7809, which every other run on the machine
// (and every other test running beside this one) would probe too.
#pragma once

#include "launcher/netplay/network_settings.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

struct HeldPort {
    int fd = -1;
    int port = 0;
    HeldPort() {
        fd = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return;
        socklen_t n = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
        port = ntohs(a.sin_port);
    }
    ~HeldPort() {
        if (fd >= 0) close(fd);
    }
    HeldPort(const HeldPort&) = delete;
    HeldPort& operator=(const HeldPort&) = delete;
};

// For its lifetime, the join's local-address search tries only ports
// starting at one the system just handed out (free once closed), or, with
// none_free, only a port held for the test.
struct TestAutoPorts {
    enum Kind { free_ports, none_free };
    std::unique_ptr<HeldPort> held;
    int first = 0;
    explicit TestAutoPorts(Kind kind = free_ports) : held(new HeldPort) {
        first = held->port;
        if (kind == free_ports) held.reset();
        net_auto_lan_ports_set(first, kind == free_ports ? 8 : 1);
    }
    ~TestAutoPorts() { net_auto_lan_ports_set(0, 0); }
    TestAutoPorts(const TestAutoPorts&) = delete;
    TestAutoPorts& operator=(const TestAutoPorts&) = delete;
};
