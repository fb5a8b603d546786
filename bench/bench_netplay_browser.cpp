// The online lobby browser page, headless, with 200 lobbies, 200 players
// online, 200 chat lines with flags and a moderation list of 512 entries:
// 600 frames, the 99th-percentile frame time (goal: at most 2 ms), heap
// allocations per page frame, and allocations per blocked-list push once
// the list was sent (goal: none).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench_alloc_count.h"
#include "bench_launcher_headless.h"
#include "imgui.h"
#include "launcher/launcher_entry.h"
#include "launcher/launcher_model.h"
#include "launcher/netplay/emoji_glyphs.h"
#include "launcher/netplay/moderation.h"
#include "launcher/ui/launcher_pages.h"
#include "launcher/ui/launcher_ui.h"

namespace {

// Draws the lobby browser page against a made-up server held in memory and prints frame times and
// allocation counts. fill_server creates the rows, make_table wraps them in the callbacks the page
// reads through, and fill_moderation sets up the moderation list. The benchmark then draws its
// frames in one iteration and afterwards measures the blocked-list push by itself. The push
// callback only counts its calls, which shows how many pushes were really sent.
constexpr int ROWS = 200;

struct Server {
    std::vector<LobbyRow> lobbies;
    std::vector<OnlinePlayer> players;
    std::vector<ChatLine> chat;
    int pushes = 0;
};

// The callbacks in make_table capture nothing and ignore their void* argument, so they need the
// data to be reachable through a plain function.
Server& server() {
    static Server s;
    return s;
}

// Indexed modulo 8, so the length and the 8s in fill_server must change together. The letters must
// be upper case, because the flag encoding subtracts 'A'.
const char* const FLAGS[] = {"FR", "DE", "JP", "US", "BR", "SE", "KR", "CA"};

// Appends without clearing, so a second call would double every list.
void fill_server() {
    Server& s = server();
    for (int i = 0; i < ROWS; ++i) {
        LobbyRow r{};
        std::snprintf(r.id, sizeof r.id, "lobby-%d", i);
        std::snprintf(r.name, sizeof r.name, "Lobby number %d with a longer name", i);
        // Runs through 1 to 4 players of 4, so every fourth lobby is full.
        r.players = 1 + i % 4;
        r.max_players = 4;
        r.locked = i % 3 == 0;
        r.latency = i % 5 == 0 ? -1 : 20 + i;
        r.lobby_type = i % 7 == 0;
        // Copies the two letters without a terminator; the zeroed row supplies what follows them.
        std::memcpy(r.flag, FLAGS[i % 8], 2);
        r.spectators_allowed = i % 2;
        r.spectator_max = 4;
        s.lobbies.push_back(r);
        OnlinePlayer p{};
        std::snprintf(p.name, sizeof p.name, "Player %d", i);
        std::snprintf(p.account_id, sizeof p.account_id, "acct-%d", i);
        std::memcpy(p.flag, FLAGS[(i + 3) % 8], 2);
        p.in_lobby = i % 2;
        p.hosting = i % 4 == 0;
        // Players 2k and 2k + 1 name the same lobby, so the 200 players spread over numbers 0 to
        // 99.
        std::snprintf(p.lobby_name, sizeof p.lobby_name, "Lobby number %d", i / 2);
        p.is_self = i == 0;
        s.players.push_back(p);
        ChatLine c{};
        std::snprintf(c.name, sizeof c.name, "Player %d", i);
        // Same id as player i above, so each chat line has an author in the online list.
        std::snprintf(c.author_id, sizeof c.author_id, "acct-%d", i);
        std::snprintf(c.message_id, sizeof c.message_id, "msg-%d", i);
        // A flag inside the text: two regional indicators.
        const char* f = FLAGS[i % 8];
        char flag[9];
        for (int k = 0; k < 2; ++k) {
            // Regional indicators run from U+1F1E6 for A, and each takes four UTF-8 bytes. For the
            // F of FR, 5 is added to give U+1F1EB, encoded as F0 9F 87 AB; two of them and the
            // terminator fill the nine bytes.
            const unsigned cp = 0x1F1E6u + unsigned(f[k] - 'A');
            flag[k * 4 + 0] = char(0xF0 | (cp >> 18));
            flag[k * 4 + 1] = char(0x80 | ((cp >> 12) & 0x3F));
            flag[k * 4 + 2] = char(0x80 | ((cp >> 6) & 0x3F));
            flag[k * 4 + 3] = char(0x80 | (cp & 0x3F));
        }
        flag[8] = 0;
        std::snprintf(c.text, sizeof c.text, "good game %s see you in the next round %d", flag, i);
        c.serial = i + 1;
        s.chat.push_back(c);
    }
}

// Callbacks not set here stay null. The getters do not check their index, so it must lie between 0
// and the matching count less one.
LauncherNetplayOps make_table() {
    LauncherNetplayOps t{};
    t.is_connected = [](void*) { return 1; };
    t.server_ready = [](void*) { return 1; };
    t.lobby_count = [](void*) { return int(server().lobbies.size()); };
    t.get_lobby = [](void*, int i, LobbyRow* out) {
        *out = server().lobbies[size_t(i)];
        return 1;
    };
    t.online_player_count = [](void*) { return int(server().players.size()); };
    t.get_online_player = [](void*, int i, OnlinePlayer* out) {
        *out = server().players[size_t(i)];
        return 1;
    };
    t.server_chat_count = [](void*) { return int(server().chat.size()); };
    t.get_server_chat = [](void*, int i, ChatLine* out) {
        *out = server().chat[size_t(i)];
        return 1;
    };
    // Adds nothing to the chat, so the page has the same 200 lines in every frame.
    t.send_server_chat = [](void*, const char*) { return 0; };
    t.set_blocked_players = [](void*, const char*) { server().pushes++; };
    return t;
}

// 512 entries, every other one blocked, in a throwaway folder.
std::string fill_moderation() {
    char tmpl[] = "/tmp/zep_bench_netplay_XXXXXX";
    const char* dir = mkdtemp(tmpl);
    if (!dir) std::abort();
    moderation_load(dir);
    for (int i = 0; i < 512; ++i) {
        char id[40], label[64];
        // No online player or chat author has an id with this prefix, so the list is long but
        // matches none of the rows.
        std::snprintf(id, sizeof id, "blocked-acct-%03d", i);
        std::snprintf(label, sizeof label, "Someone %d", i);
        // Odd numbers are blocked and even ones ignored, 256 of each.
        moderation_set(id, label, i % 2 ? MODERATION_BLOCKED : MODERATION_IGNORED);
    }
    // The return value is a std::string, so the path is copied before the local array goes away.
    return dir;
}

void BM_netplay_browser(benchmark::State& state) {
    fill_server();
    const std::string dir = fill_moderation();
    HeadlessLauncher ui("snes", 1280, 900);
    const LauncherTheme& theme = ui.theme;
    // As after the first font build: flags of outside text become glyphs.
    emoji_glyph_cache().rendered_size = 18;
    // The model keeps a pointer to this table, so it is declared first and outlives the model.
    const LauncherNetplayOps table = make_table();
    std::unique_ptr<LauncherModel> m(new LauncherModel());
    m->netplay_available = 1;
    m->netplay_ops = &table;
    m->browse_mode = 2;
    std::snprintf(m->player_name, sizeof m->player_name, "Bench");
    m->page = LAUNCHER_PAGE_LOBBY_BROWSER;

    std::vector<double> times;
    uint64_t page_allocs = 0;
    int measured = 0;
    for (auto _ : state) {
        for (int f = 0; f < 600; ++f) {
            const uint64_t a0 = g_allocs.load();
            times.push_back(ui.page_frame([&] { draw_netplay_page(m.get(), theme); }));
            // Leaves 540 of the 600 frames in the allocation average; the frame times above
            // include all 600.
            if (f >= 60) {  // after warm-up: atlas, tables and the first push are made
                page_allocs += g_allocs.load() - a0;
                ++measured;
            }
        }
    }
    // The push on its own, every frame of a connection after the first send.
    const uint64_t p0 = g_allocs.load();
    // The list does not change between these calls, so they show what a push costs when there is
    // nothing new to send.
    for (int i = 0; i < 1000; ++i) moderation_push_blocked(m.get());
    const uint64_t push_allocs = g_allocs.load() - p0;

    const FrameFigures fig = frame_figures(times);
    std::printf("lobbies=%d players=%d chat_lines=%d moderation=%d frames=%zu median_ms=%.3f p99_ms=%.3f goal_ms=2\n",
                ROWS, ROWS, ROWS, moderation_count(), times.size(), fig.p50, fig.p99);
    // The 1000.0 must match the loop count above.
    std::printf("allocs_per_frame=%.2f push_allocs_per_call=%.3f push_goal=0 pushes_sent=%d\n",
                measured ? double(page_allocs) / measured : 0.0, double(push_allocs) / 1000.0, server().pushes);
    std::system(("rm -rf '" + dir + "'").c_str());
}
// One iteration already holds all 600 frames, so the Time column covers the whole run and not a
// single frame.
BENCHMARK(BM_netplay_browser)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
