// The host tables as a separately built host lays them out: by position.
#include <gtest/gtest.h>

#include <cstring>

#include "launcher/launcher_mod_provider.h"
#include "launcher/launcher_netplay_ops.h"
#include "launcher/launcher_settings.h"

namespace {

int count_three(void*) { return 3; }
const char* error_text(void*) { return "no space"; }
// Compares the plan with the user data, so it succeeds only if both arguments arrive intact and in
// their places.
int commit_plan(void* user, const char* plan) { return std::strcmp(plan, static_cast<const char*>(user)) == 0; }
int pick(void*, const char*, const char*, const char*, const char* path) { return path[0] == '/'; }

// A mod runtime's table is a row of words: the user data, then 27
// operations and data texts in its own order, the rest zero.
TEST(HostTables, ModOpsFillProviderByPosition) {
    // Zero-filled and exactly as long as the table, so any slot not set below reads as a null
    // pointer or a 0 flag.
    void* words[sizeof(LauncherModProvider) / sizeof(void*)] = {};
    static const char plan[] = "/games/rom.sfc";
    words[0] = const_cast<char*>(plan);
    words[1] = reinterpret_cast<void*>(&count_three);
    words[12] = reinterpret_cast<void*>(&commit_plan);
    words[13] = reinterpret_cast<void*>(&error_text);
    words[22] = const_cast<char*>(".snesmod");
    words[23] = const_cast<char*>("Orvik mod package (.snesmod)");
    words[27] = reinterpret_cast<void*>(&pick);
    LauncherModProvider p;
    // The copy fills `p` completely only while the sizes agree; a field added to the table must
    // keep it a whole number of words.
    static_assert(sizeof p == sizeof words);
    std::memcpy(&p, words, sizeof p);
    EXPECT_EQ(p.package_count(p.user), 3);
    EXPECT_EQ(p.commit(p.user, "/games/rom.sfc"), 1);
    EXPECT_STREQ(p.last_error(p.user), "no space");
    EXPECT_STREQ(p.package_extension, ".snesmod");
    EXPECT_STREQ(p.package_filter_label, "Orvik mod package (.snesmod)");
    // Word 24 and the other untouched words must come through as null, which tells the launcher
    // that the host lacks the operation.
    EXPECT_EQ(p.clear_for_match, nullptr);
    EXPECT_EQ(p.pick_resource(p.user, "pkg", "feat", "res", "/x"), 1);
    EXPECT_EQ(p.failed_package_count, nullptr);
    EXPECT_EQ(p.hide_dev_features, 0);
    EXPECT_EQ(p.mods_enabled, 0);
    EXPECT_EQ(p.prepare, nullptr);
    EXPECT_EQ(p.plan_token, nullptr);
}

// Marks bytes at both ends of the record. host_data starts at byte 12, so its element 235 is byte
// 247, the last of the 248.
int session(void*, NetplayMatchInfo* out) {
    out->active = 1;
    out->local_slot = -1;
    out->match_number = 0xDEADBEEF;
    out->host_data[235] = 0x5A;
    return 1;
}
int rollback_default(void*, int players) { return players > 2 ? 0 : 1; }
void set_ready_media(void* user, int ready) { *static_cast<int*>(user) = ready; }

// These pin the indices that the test below writes by hand. Moving a slot breaks the build here,
// before a wrong function could be called through the table.
static_assert(LAUNCHER_NETPLAY_SLOT(session_info) == 25);
static_assert(LAUNCHER_NETPLAY_SLOT(rollback_for_players) == 85);
static_assert(LAUNCHER_NETPLAY_SLOT(parse_launch_record) == 86);

TEST(HostTables, NetplaySlotsSitAtTheirWords) {
    void* words[sizeof(LauncherNetplayOps) / sizeof(void*)] = {};
    // Neither 0 nor 1, so the final check passes only if slot 117 was called with this address.
    int media_ready = -1;
    words[0] = &media_ready;
    words[25] = reinterpret_cast<void*>(&session);           // session_info, shared part
    words[85] = reinterpret_cast<void*>(&rollback_default);  // rollback_for_players
    words[117] = reinterpret_cast<void*>(&set_ready_media);  // last page-only slot
    LauncherNetplayOps ops;
    std::memcpy(&ops, words, sizeof ops);
    NetplayMatchInfo info{};
    ASSERT_EQ(ops.session_info(ops.user, &info), 1);
    // The host's bytes travel unchanged; the launcher reads the first three words.
    uint8_t raw[248];
    std::memcpy(raw, &info, sizeof raw);
    EXPECT_EQ(raw[0], 1);
    // A slot of -1 is FF in each byte. The match number 0xDEADBEEF puts EF first because the
    // layout is little-endian.
    EXPECT_EQ(raw[4], 0xFF);
    EXPECT_EQ(raw[8], 0xEF);
    EXPECT_EQ(raw[247], 0x5A);
    EXPECT_EQ(ops.rollback_for_players(ops.user, 4), 0);
    ops.set_media_ready(ops.user, 1);
    EXPECT_EQ(media_ready, 1);
    EXPECT_EQ(ops.parse_launch_record, nullptr);
    EXPECT_EQ(ops.lobby_url, nullptr);
}

TEST(HostTables, SettingsCarryTheMatchRecordWhole) {
    LauncherSettings s{};
    NetplayMatchInfo info{};
    info.active = 7;
    info.host_data[0] = 9;
    s.netplay_match = info;
    // Compares the whole record, so host bytes that the launcher does not interpret must survive
    // the assignment too.
    EXPECT_EQ(std::memcmp(&s.netplay_match, &info, sizeof info), 0);
    EXPECT_EQ(sizeof s.netplay_match, 248u);
}

}  // namespace
