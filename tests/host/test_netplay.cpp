// Netplay settings from the environment, each case in a child process with
// an environment of its own, and the operations table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "host/netplay_settings.h"

namespace {

// Runs check() in a child whose environment holds only `env`; the child's
// exit status is the number of failed comparisons.
template <typename F>
int in_clean_child(const std::vector<std::pair<const char*, std::string>>& env, F&& check) {
    // fork copies unflushed stdio buffers, so they are emptied first to keep pending output from
    // being printed twice.
    fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // This clears the child's own copy of the environment; the test process and later cases
        // keep theirs.
        clearenv();
        for (const auto& [k, v] : env) setenv(k, v.c_str(), 1);
        // _exit skips exit handlers and static destructors, which belong to the test process the
        // child was copied from.
        _exit(check());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal gives 100, so a crash in check() cannot pass for the expected 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

// Works on a copy of start, so a field whose variable is absent keeps the value it had there. The
// result depends on the environment of the process that calls it.
NetplaySettings from(const NetplaySettings& start) {
    NetplaySettings s = start;
    netplay_settings_from_env(&s);
    return s;
}

NetplaySettings defaults() {
    NetplaySettings s;
    // Bytes that netplay_settings_defaults leaves unwritten stay 0x5A and fail the checks for 0.
    memset(&s, 0x5A, sizeof s);
    netplay_settings_defaults(&s);
    return s;
}

TEST(NetplaySettings, Defaults) {
    const NetplaySettings s = defaults();
    EXPECT_EQ(s.enabled, 0u);
    EXPECT_EQ(s.slot, 0);
    EXPECT_EQ(s.slots, 2);
    EXPECT_EQ(s.reserved_a, 0);
    EXPECT_EQ(s.reserved_b, 0);
    EXPECT_EQ(s.input_player, -1);
    EXPECT_EQ(s.delay, 2);
    EXPECT_EQ(s.prediction, 0);
    EXPECT_EQ(s.rollback, 1);
    EXPECT_EQ(s.session_id, 1u);
    EXPECT_STREQ(s.bind, "0.0.0.0:7777");
    EXPECT_STREQ(s.peer, "127.0.0.1:7778");
    EXPECT_EQ(s.transport, 0);
    for (uint8_t b : s.trailing) EXPECT_EQ(b, 0);
    // Both functions must accept a null record and simply return.
    netplay_settings_defaults(nullptr);
    netplay_settings_from_env(nullptr);
}

// check is a plain function pointer, so its lambda captures nothing and judges the settings record
// alone.
struct EnvCase {
    const char* name;
    std::vector<std::pair<const char*, std::string>> env;
    bool (*check)(const NetplaySettings& s);
};

TEST(NetplaySettings, EnvironmentTable) {
    const std::string peer100(100, 'p');
    const EnvCase cases[] = {
        {"nothing set", {}, [](const NetplaySettings& s) {
             // Compares the whole record byte by byte, so a change to a field no other case names
             // is caught too.
             const NetplaySettings d = defaults();
             return !memcmp(&s, &d, sizeof s);
         }},
        {"enabled", {{"SNES_NETPLAY", "yes"}}, [](const NetplaySettings& s) { return s.enabled == 1; }},
        {"leading zero is off", {{"SNES_NETPLAY", "0x"}}, [](const NetplaySettings& s) { return s.enabled == 0; }},
        {"empty is absent", {{"SNES_NETPLAY", ""}, {"SNES_NET_SLOTS", ""}},
         [](const NetplaySettings& s) { return s.enabled == 0 && s.slots == 2; }},
        {"numbers", {{"SNES_NET_SLOT", "3"}, {"SNES_NET_SLOTS", "-4"}, {"SNES_NET_INPUT_PLAYER", "1x"},
                     {"SNES_NET_DELAY", "junk"}, {"SNES_RB_PREDICTION", "7"}},
         [](const NetplaySettings& s) {
             // Leading digits count, so "1x" is 1. "junk" has none and gives 0, not the default
             // delay of 2.
             return s.slot == 3 && s.slots == -4 && s.input_player == 1 && s.delay == 0 && s.prediction == 7;
         }},
        {"clamped to the field", {{"SNES_NET_DELAY", "99999999999"}, {"SNES_NET_SLOT", "-99999999999"}},
         [](const NetplaySettings& s) { return s.delay == INT32_MAX && s.slot == INT32_MIN; }},
        {"session above 2^31", {{"SNES_NET_SESSION_ID", "3000000000"}},
         [](const NetplaySettings& s) { return s.session_id == 3000000000u; }},
        {"session clamped", {{"SNES_NET_SESSION_ID", "99999999999"}},
         [](const NetplaySettings& s) { return s.session_id == UINT32_MAX; }},
        {"peer cut to 63", {{"SNES_NET_PEER", peer100}, {"SNES_NET_BIND", "1.2.3.4:5"}},
         [](const NetplaySettings& s) {
             // 63 characters and the terminator remain of the 100 given.
             return strlen(s.peer) == 63 && s.peer[0] == 'p' && !strcmp(s.bind, "1.2.3.4:5");
         }},
        {"rb", {{"SNES_NET_MODE", "rb"}}, [](const NetplaySettings& s) { return s.rollback == 1; }},
        {"RB in capitals", {{"SNES_NET_MODE", "RB"}}, [](const NetplaySettings& s) { return s.rollback == 0; }},
        {"lockstep", {{"SNES_NET_MODE", "lockstep"}}, [](const NetplaySettings& s) { return s.rollback == 0; }},
        {"ice", {{"SNES_NET_TRANSPORT", "ICE"}}, [](const NetplaySettings& s) { return s.transport == 1; }},
        {"lan", {{"SNES_NET_TRANSPORT", "lan"}}, [](const NetplaySettings& s) { return s.transport == 2; }},
        {"Ice keeps", {{"SNES_NET_TRANSPORT", "Ice"}}, [](const NetplaySettings& s) { return s.transport == 0; }},
    };
    for (const EnvCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The settings are read inside the child, where c.env applies. The comparison runs in the
        // parent, because a failure recorded in the child would be lost when it exits.
        EXPECT_EQ(in_clean_child(c.env, [&] { return c.check(from(defaults())) ? 0 : 1; }), 0);
    }
    // The variable never clears an enabled record.
    NetplaySettings on = defaults();
    on.enabled = 1;
    EXPECT_EQ(in_clean_child({{"SNES_NETPLAY", "0"}}, [&] { return from(on).enabled == 1 ? 0 : 1; }), 0);
}

// Starts at -1 so that the 7 checked below can come only from the installed request_save.
int32_t s_saved_slot = -1;

TEST(NetplayOps, DefaultsThenAnInstalledTableThenDefaultsAgain) {
    // The table is shared by the whole process; null selects the defaults, whatever was installed
    // before.
    host_netplay_set_ops(nullptr);
    EXPECT_EQ(host_netplay_active(), 0);
    EXPECT_EQ(host_netplay_is_host(), 0);
    EXPECT_EQ(host_netplay_request_pause(), 0);
    EXPECT_EQ(host_netplay_menu_paused(), 0);
    EXPECT_EQ(host_netplay_all_paused(), 0);
    EXPECT_EQ(host_netplay_request_save(3), 0);
    EXPECT_EQ(host_netplay_request_load(3), 0);
    EXPECT_EQ(host_netplay_request_resume(), 0);
    host_netplay_cursor_moved(5);
    EXPECT_EQ(host_hook_flag(), 0);
    host_hook_flag_set();
    EXPECT_EQ(host_hook_flag(), 1);
    host_hook_flag_clear();
    EXPECT_EQ(host_hook_flag(), 0);

    // The braces set the unassigned slots to null, which is why request_load still answers 0
    // below.
    HostNetplayOps ops{};
    ops.active = [] { return int32_t(1); };
    ops.request_save = [](int32_t slot) {
        s_saved_slot = slot;
        return int32_t(1);
    };
    host_netplay_set_ops(&ops);
    EXPECT_EQ(host_netplay_active(), 1);
    EXPECT_EQ(host_netplay_request_save(7), 1);
    EXPECT_EQ(s_saved_slot, 7);
    EXPECT_EQ(host_netplay_request_load(7), 0);  // a null slot keeps the default
    // The hook flag works the same with a table installed as with the defaults.
    host_hook_flag_set();
    EXPECT_EQ(host_hook_flag(), 1);
    // ops is a local, so the defaults are put back before it goes out of scope.
    host_netplay_set_ops(nullptr);
    EXPECT_EQ(host_netplay_active(), 0);
    host_hook_flag_clear();
}

}  // namespace
