// The network settings file, the UDP probes, the address helpers and the
// local address list.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "launcher/held_port.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_test_util.h"
#include "launcher/netplay/network_settings.h"

namespace {

// A zeroed model has empty texts and an address count of 0, so whatever a test finds in it later
// was put there by the test or by the call under test.
std::unique_ptr<LauncherModel> fresh_model() {
    auto m = std::make_unique<LauncherModel>();
    std::memset(m.get(), 0, sizeof *m);
    return m;
}

// Runs the test body with the working directory in the test's folder, as
// the file's path is relative to it.
class NetworkSettingsFile : public TempDirTest {
protected:
    // The base class goes first because dir_ is needed for the chdir. The old directory is saved
    // before the move, as getcwd would otherwise return the test's folder.
    void SetUp() override {
        TempDirTest::SetUp();
        ASSERT_NE(getcwd(old_, sizeof old_), nullptr);
        ASSERT_EQ(chdir(dir_.c_str()), 0);
    }
    // The reverse order of SetUp: the process leaves the test's folder before the base class
    // finishes with it, and the next test starts in the original directory.
    void TearDown() override {
        ASSERT_EQ(chdir(old_), 0);
        TempDirTest::TearDown();
    }
    // Absolute path of the starting directory. getcwd returns null if the path does not fit, and
    // SetUp then fails before changing directory.
    char old_[4096];
};


}  // namespace

TEST_F(NetworkSettingsFile, WritesThreeLinesAndReadsThemBack) {
    auto m = fresh_model();
    std::strcpy(m->lobby_url, "wss://lobby.example/v1");
    std::strcpy(m->lobby_address, "192.168.1.20");
    std::strcpy(m->host_port, "7777");
    // The test makes no folder beforehand, so the writer has to create the path itself.
    ASSERT_EQ(network_settings_write(m.get()), 0);
    // An empty preferred address stores the selected one.
    EXPECT_EQ(slurp(NETWORK_SETTINGS_PATH),
              "lobby_url=wss://lobby.example/v1\npreferred_ip=192.168.1.20\npreferred_port=7777\n");
    std::strcpy(m->preferred_ip, "10.0.0.5");
    ASSERT_EQ(network_settings_write(m.get()), 0);
    // A second, empty model, so the values can only come from the file. The one stored address
    // fills both lobby_address and preferred_ip.
    auto r = fresh_model();
    network_settings_read(r.get());
    EXPECT_STREQ(r->lobby_url, "wss://lobby.example/v1");
    EXPECT_STREQ(r->lobby_address, "10.0.0.5");
    EXPECT_STREQ(r->preferred_ip, "10.0.0.5");
    EXPECT_STREQ(r->host_port, "7777");
}

TEST_F(NetworkSettingsFile, AValueCannotAddALine) {
    auto m = fresh_model();
    std::strcpy(m->lobby_url, "wss://a\npreferred_ip=6.6.6.6");
    std::strcpy(m->preferred_ip, "1.2.3.4\r");
    std::strcpy(m->host_port, "80");
    ASSERT_EQ(network_settings_write(m.get()), 0);
    EXPECT_EQ(slurp(NETWORK_SETTINGS_PATH), "lobby_url=wss://a\npreferred_ip=1.2.3.4\npreferred_port=80\n");
}

TEST_F(NetworkSettingsFile, ReaderRules) {
    const std::string long_url(400, 'u');
    spit(NETWORK_SETTINGS_PATH, "");  // no folder yet: the read fails quietly
    // mkdir makes one level at a time, so the parent comes first.
    mkdir("saves", 0755);
    mkdir("saves/netplay", 0755);
    spit(NETWORK_SETTINGS_PATH,
         "\xEF\xBB\xBFlobby_url=ignored-bom-key\n"
         "no equals sign\n"
         "Lobby_URL=wrong-case\n"
         "preferred_ip=\n"  // empty value: ignored
         "lobby_url=" + long_url + "\n"  // over the buffer: head kept, tail not a line
         "preferred_port=abc\r\n"
         "preferred_ip=5.6.7.8\r\n"
         "lobby_url=wss://last\n");
    auto m = fresh_model();
    std::strcpy(m->preferred_ip, "keep");
    network_settings_read(m.get());
    // When a key is repeated the last line wins, here over the long value before it. Keys must
    // match exactly, including case.
    EXPECT_STREQ(m->lobby_url, "wss://last");
    // The \r of a CRLF line end is not part of the value.
    EXPECT_STREQ(m->preferred_ip, "5.6.7.8");
    EXPECT_STREQ(m->lobby_address, "5.6.7.8");
    EXPECT_STREQ(m->host_port, "abc");  // stored as typed

    // The tail of an over-long line is not read as a line of its own.
    spit(NETWORK_SETTINGS_PATH, "lobby_url=" + std::string(330, 'a') + "preferred_port=9999\n");
    auto t = fresh_model();
    network_settings_read(t.get());
    // The text preferred_port=9999 starts 340 characters into the line, after the 10 of
    // "lobby_url=" and the 330 a's, and must be dropped with the rest of it.
    EXPECT_STREQ(t->host_port, "");
    // The 330 a's are cut to 255, which with the terminator makes 256 bytes.
    EXPECT_EQ(std::strlen(t->lobby_url), 255u);
}

TEST_F(NetworkSettingsFile, WriteFailureIsReported) {
    // "saves/netplay" is a file: the folder cannot be made and nothing opens.
    spit("saves", "not a folder");
    auto m = fresh_model();
    // The model is empty, but the -1 comes from the path: no folder can be made where a regular
    // file has the name.
    EXPECT_EQ(network_settings_write(m.get()), -1);
}

TEST(NetUdp, ProbesAndSearch) {
    // Stays in scope to the end of the test, so the port is busy during all the checks. Other
    // programs may hold ports too, which is why the searches below also accept -1.
    HeldPort held;
    ASSERT_GT(held.port, 0);
    EXPECT_FALSE(net_udp_port_free(held.port)) << "a port held on loopback is not free on the wildcard";
    for (int bad : {0, -1, 65536, 70000}) EXPECT_FALSE(net_udp_port_free(bad)) << bad;
    // The search skips the held port.
    const int found = net_udp_free_port_find(held.port, 8);
    EXPECT_NE(found, held.port);
    // The held port counts as one of the 8 tries. If 50000 is held, the result is 50001 to 50007,
    // or -1 when those are busy.
    EXPECT_TRUE(found == -1 || (found > held.port && found < held.port + 8));
    // Near the top it never passes 65535.
    const int top = net_udp_free_port_find(65530, 32);
    // 32 tries from 65530 would run up to 65561; only the six ports up to 65535 may be returned.
    EXPECT_TRUE(top == -1 || (top >= 65530 && top <= 65535));
    // A start out of range becomes 7777.
    const int dflt = net_udp_free_port_find(0, 1);
    // With a single try, the answer is 7777 itself or -1 if it is taken.
    EXPECT_TRUE(dflt == -1 || dflt == 7777);

    char buf[32];
    EXPECT_EQ(net_auto_lan_address(nullptr, 32), -1);
    EXPECT_EQ(net_auto_lan_address(buf, 15), -1);
    {
        // A range of the test's own: the first free port of it.
        TestAutoPorts own;
        ASSERT_EQ(net_auto_lan_address(buf, sizeof buf), 0);
        EXPECT_EQ(std::string(buf).substr(0, 8), "0.0.0.0:");
        const int p = std::atoi(buf + 8);
        EXPECT_GE(p, own.first);
        EXPECT_LT(p, own.first + 8);
    }
    {
        TestAutoPorts none(TestAutoPorts::none_free);
        EXPECT_EQ(net_auto_lan_address(buf, sizeof buf), -1);
    }
}

// The port follows the last colon, so "a:b:1234" gives 1234, and reading stops at the first
// non-digit, so "h:80a" gives 80. A missing port, or one outside 1 to 65535, becomes 7777.
TEST(NetAddress, PortOfAddress) {
    struct Case {
        const char* text;
        int port;
    };
    static const Case k[] = {
        {nullptr, 7777},        {"", 7777},           {"host", 7777},          {"host:", 7777},
        {"host:70000", 7777},   {"host:0", 7777},     {"host:8080x", 8080},    {"1.2.3.4:65535", 65535},
        {"[::1]:7000", 7000},   {":7777", 7777},      {"h:99999999999999999999", 7777},
        {"a:b:1234", 1234},     {"h:-5", 7777},       {"h:80a", 80},
    };
    for (const Case& c : k) EXPECT_EQ(net_port_of_address(c.text), c.port) << (c.text ? c.text : "(null)");
}

TEST(NetAddress, AddressWithPort) {
    struct Case {
        const char* before;
        int port;
        // The size told to the function. The real buffer is always 128 bytes, so small sizes can
        // be tried on a text that is already longer.
        size_t size;
        int result;
        const char* after;
    };
    static const Case k[] = {
        {"1.2.3.4:7777", 9000, 64, 0, "1.2.3.4:9000"},
        {"myhost", 1, 64, 0, "myhost:1"},
        {":7777", 8000, 64, 0, "0.0.0.0:8000"},
        {"", 8000, 64, 0, "0.0.0.0:8000"},
        {"1.2.3.4:7777", 0, 64, -1, "1.2.3.4:7777"},
        {"1.2.3.4:7777", 65536, 64, -1, "1.2.3.4:7777"},
        {"1.2.3.4:7777", 9000, 3, -1, "1.2.3.4:7777"},
        {"1.2.3.4:7777", 9000, 12, -1, "1.2.3.4:7777"},  // "1.2.3.4:9000" needs 13
        {"1.2.3.4:7777", 9000, 13, 0, "1.2.3.4:9000"},
    };
    for (const Case& c : k) {
        SCOPED_TRACE(c.before);
        char buf[128];
        std::strcpy(buf, c.before);
        EXPECT_EQ(net_address_with_port(buf, c.size, c.port), c.result);
        // On failure the expected text equals the original, so the size and port must be checked
        // before anything is written.
        EXPECT_STREQ(buf, c.after);
    }
    EXPECT_EQ(net_address_with_port(nullptr, 64, 80), -1);
    // A host over 63 bytes is cut to 63.
    char big[200];
    // big has 200 bytes, so the whole host would fit; the cut comes from the limit on the host and
    // not from the size passed in.
    std::string host(100, 'h');
    std::strcpy(big, (host + ":1").c_str());
    ASSERT_EQ(net_address_with_port(big, sizeof big, 2), 0);
    EXPECT_EQ(std::string(big), std::string(63, 'h') + ":2");
}

namespace {

// What the address callbacks hand out: advertised by index, and local as a single address, where
// null means there is none.
struct FakeAddresses {
    std::vector<NetplayAddressEntry> advertised;
    const char* local = nullptr;
};

// A false flag leaves that callback's slot empty. f must outlive the table, which keeps only its
// address.
LauncherNetplayOps address_ops(FakeAddresses* f, bool advertised, bool local) {
    LauncherNetplayOps ops{};
    ops.user = f;
    if (advertised)
        ops.advertised_address = [](void* u, int i, NetplayAddressEntry* out) {
            auto* fake = static_cast<FakeAddresses*>(u);
            // Returning 0 past the end lets a caller count up from 0 until the list stops.
            if (i < 0 || size_t(i) >= fake->advertised.size()) return 0;
            *out = fake->advertised[size_t(i)];
            return 1;
        };
    if (local)
        ops.local_address = [](void* u, char* out, int size) {
            auto* fake = static_cast<FakeAddresses*>(u);
            if (!fake->local) return 0;
            std::snprintf(out, size_t(size), "%s", fake->local);
            return 1;
        };
    return ops;
}

// snprintf cuts a text that is too long for its field and still terminates it.
NetplayAddressEntry entry(const char* a, const char* l) {
    NetplayAddressEntry e{};
    std::snprintf(e.address, sizeof e.address, "%s", a);
    std::snprintf(e.label, sizeof e.label, "%s", l);
    return e;
}

}  // namespace

// One model goes through all the steps, so each starts from what the last one left. ops holds the
// address of f, so a change to f shows at the next refresh.
TEST(NetplayAddresses, RefreshListsAndSelects) {
    FakeAddresses f;
    f.advertised = {entry("10.0.0.2", "Wi-Fi"), entry("", "empty"), entry("10.0.0.2", "dup"),
                    entry("192.168.0.9", "Ethernet")};
    const LauncherNetplayOps ops = address_ops(&f, true, true);
    auto m = fresh_model();
    m->netplay_available = 1;
    m->netplay_ops = &ops;
    std::strcpy(m->preferred_ip, "192.168.0.9");
    netplay_local_addresses_refresh(m.get());
    ASSERT_EQ(m->local_address_count, 2);
    EXPECT_STREQ(m->local_addresses[0].address, "10.0.0.2");
    EXPECT_STREQ(m->local_addresses[1].label, "Ethernet");
    EXPECT_STREQ(m->lobby_address, "192.168.0.9");

    // The preferred address is gone: the first one is selected and becomes
    // the preference.
    std::strcpy(m->preferred_ip, "172.16.0.1");
    netplay_local_addresses_refresh(m.get());
    EXPECT_STREQ(m->lobby_address, "10.0.0.2");
    EXPECT_STREQ(m->preferred_ip, "10.0.0.2");

    // Nothing advertised: the single local address, labelled.
    f.advertised.clear();
    f.local = "127.0.0.1";
    netplay_local_addresses_refresh(m.get());
    ASSERT_EQ(m->local_address_count, 1);
    EXPECT_STREQ(m->local_addresses[0].label, "Local network");
    EXPECT_STREQ(m->lobby_address, "127.0.0.1");

    // Nothing at all: "Unavailable", the user's preference kept.
    f.local = nullptr;
    std::strcpy(m->preferred_ip, "mine");
    netplay_local_addresses_refresh(m.get());
    EXPECT_EQ(m->local_address_count, 0);
    EXPECT_STREQ(m->lobby_address, "Unavailable");
    EXPECT_STREQ(m->preferred_ip, "mine");

    // Netplay off: nothing is touched.
    m->netplay_available = 0;
    // A refresh that ran would write "Unavailable" here, as the fake still has no address, so
    // "same" can only survive an early return.
    std::strcpy(m->lobby_address, "same");
    netplay_local_addresses_refresh(m.get());
    EXPECT_STREQ(m->lobby_address, "same");
}
