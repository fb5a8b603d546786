// A headless Lobby page of 8 seats, 4 spectators, 200 chat lines and 20
// lobby mods, with the lobby sidebar under it (so the snapshot is built
// twice a frame): 600 frames, 99th-percentile frame time printed
// (goal: p99 at most 2 ms).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench_launcher_headless.h"
#include "imgui.h"
#include "launcher/launcher_entry.h"
#include "launcher/launcher_mod_provider.h"
#include "launcher/launcher_model.h"
#include "launcher/netplay/lobby_page.h"
#include "launcher/ui/launcher_pages.h"
#include "launcher/ui/launcher_ui.h"
#include "tests/launcher/lobby_ops_fake.h"

namespace {

// Fills the fake through three routes: fixed answers in ans, rows in members and mods, and chat
// callbacks replaced in the table f.t. Players take seats 0 to 7 and spectators 8 to 11, so the
// counts answered here must agree with the loops below.
void fill_lobby(LobbyOpsFake& f) {
    f.with_all();
    f.ans["is_host"] = 1;
    f.ans["lobby_max_players"] = 8;
    f.ans["spectators_enabled"] = 1;
    f.ans["spectator_seat_count"] = 4;
    f.ans["spectator_first_seat"] = 8;
    for (int s = 0; s < 8; ++s) {
        char name[16];
        std::snprintf(name, sizeof name, "Player %d", s + 1);
        // Seat 0 alone gets the two true flags. The last argument climbs from 20 to 125 in steps
        // of 15, so the rows differ.
        LobbyMember r = LobbyOpsFake::member(s, name, s == 0, s == 0, 20 + 15 * s);
        r.mods_reported = 1;
        r.files_needed = s == 5;
        // Seat 3 reports "pkg3/feature;pkg3/other"; the prefixes match package ids the mod loop
        // below creates.
        std::snprintf(r.features, sizeof r.features, "pkg%d/feature;pkg%d/other", s, s);
        f.members.push_back(r);
    }
    for (int s = 0; s < 4; ++s) {
        char name[16];
        std::snprintf(name, sizeof name, "Watcher %d", s + 1);
        LobbyMember r = LobbyOpsFake::member(8 + s, name, false, false, 60);
        r.spectator = 1;
        f.members.push_back(r);
    }
    for (int i = 0; i < 20; ++i) {
        LobbyModInfo mod;
        // The snprintf calls write only their text and a terminator, so the record is cleared
        // first to leave no stray bytes in the other fields.
        std::memset(&mod, 0, sizeof mod);
        std::snprintf(mod.package_id, sizeof mod.package_id, "pkg%d", i);
        std::snprintf(mod.name, sizeof mod.name, "Mod %d", i);
        std::snprintf(mod.version, sizeof mod.version, "1.%d", i);
        std::snprintf(mod.features, sizeof mod.features, "feature,other");
        std::snprintf(mod.host_runs, sizeof mod.host_runs, "feature\nother");
        // Multiples of 3 (0, 3, ... 18) are marked not installed: 7 of the 20, leaving 13
        // installed, so both states are drawn.
        mod.installed = i % 3 != 0;
        f.mods.push_back(mod);
    }
    // These lambdas capture nothing, which lets them convert to plain function pointers. The 200
    // here must match the bound in get_lobby_chat.
    f.t.lobby_chat_count = [](void*) { return 200; };
    f.t.get_lobby_chat = [](void*, int i, ChatLine* out) {
        if (i < 0 || i >= 200) return 0;
        std::snprintf(out->name, sizeof out->name, "Player %d", i % 8 + 1);
        std::snprintf(out->text, sizeof out->text, "chat line %d of the bench lobby", i);
        out->serial = i + 1;
        return 1;
    };
    f.t.send_lobby_chat = [](void*, const char*) { return 0; };
}

int resource_count(void*, const char*, const char*) { return 1; }
// Answers for whatever package and index it is asked about, building the label from the feature
// id: "other" gives "other file".
int get_resource(void*, const char*, const char* feature, int, VarnLauncherCModResource* out) {
    std::snprintf(out->label, sizeof out->label, "%s file", feature);
    std::snprintf(out->resource_id, sizeof out->resource_id, "res");
    out->required = 1;
    out->ok = 1;
    return 1;
}

void BM_lobby_page(benchmark::State& state) {
    HeadlessLauncher ui("snes");
    const LauncherTheme& theme = ui.theme;
    std::unique_ptr<LauncherModel> m(new LauncherModel());
    ConsoleDescriptor console{};
    console.id = "snes";
    LobbyOpsFake f;
    fill_lobby(f);
    LauncherModProvider provider{};
    provider.resource_count = resource_count;
    provider.get_resource = get_resource;
    m->console = &console;
    m->title = "Bench";
    m->netplay_available = 1;
    // The model holds bare pointers to these locals, so they have to stay alive until the last
    // frame is drawn.
    m->netplay_ops = &f.t;
    m->mod_provider = &provider;
    m->media_selected = 1;
    std::snprintf(m->media_path, sizeof m->media_path, "/bench/game.sfc");
    std::snprintf(m->size_text, sizeof m->size_text, "1.00 MB");
    m->page = LAUNCHER_PAGE_LOBBY;
    std::vector<double> times;
    for (auto _ : state) {
        for (int frame = 0; frame < 600; ++frame)
            times.push_back(ui.page_frame([&] {
                ImGui::BeginChild("body", ImVec2(0, 680));
                draw_lobby_page(m.get(), theme);
                ImGui::EndChild();
                // Read after EndChild, so the cursor is below the 680-pixel body and the sidebar
                // starts there, using the width that remains.
                const ImVec2 at = ImGui::GetCursorScreenPos();
                draw_lobby_sidebar(m.get(), theme, at.x, at.y, ImGui::GetContentRegionAvail().x);
            }));
    }
    const FrameFigures fig = frame_figures(times);
    std::printf("lobby_frames=%zu p50_ms=%.3f p99_ms=%.3f goal_ms=2\n", times.size(), fig.p50, fig.p99);
}
// One iteration already draws the 600 frames; more would add another 600 samples each to the same
// percentile.
BENCHMARK(BM_lobby_page)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
