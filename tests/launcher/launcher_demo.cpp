// Runs one launcher visit for a console row, as a port would, and prints
// what it returned: "result=<n>" and "path=<out path>". Driven by
// HUX_SCRIPT in tests; --console picks the row (default "snes").
// --provider ok|fail|slow hands the visit a fake mod provider whose commit
// succeeds, fails, or (slow) is needed by PLAY and holds until the script's
// "signal:commit-release" ("wait:commit-started" waits for it to begin;
// without a script it ends after 1.5 s),
// --netplay a fake netplay table with its lobby-state slots; after the visit
// "calls=<call>;..." lists what the provider saw.
// --dir <folder> is where the visit keeps its files (settings, saves); by
// default a fresh temporary folder, printed as "dir=<path>" on standard
// error and removed at exit: never the folder it was started from.
// --pad attaches an SDL virtual gamepad and gives it to player 1;
// --assist offers the Assist Tools page with three host shortcuts;
// --lobby <kind> opens a lobby of the fake netplay table (screenshots).
// --lobbies a scripted lobby server with lobbies, players and chat, for
// pictures of the netplay pages.
// --paks shows four players' Transfer Paks as the Dashboard's pak grid.
#include <SDL3/SDL.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include <SDL3/SDL_timer.h>

#include "host_table_fakes.h"
#include "lobby_demo_fake.h"
#include "mod_provider_fake.h"
#include "netplay_ops_fake.h"
#include "virtual_pad.h"

#include "frontend/frontend_wire.h"
#include "launcher/launcher_debug_script.h"
#include "launcher/launcher_descriptor.h"
#include "launcher/launcher_entry.h"
#include "launcher/launcher_internal.h"
#include "launcher/launcher_settings.h"

namespace {

struct DemoRow {
    const char* id;
    const char* platform_name;  // picks the console row
    const char* family_tag;     // picks the palette
    const char* title;
    bool bios;  // the console boots from a BIOS: --setup shows the BIOS step
};

// One test descriptor per console row.
const DemoRow ROWS[] = {
    {"snes", "SUPER NINTENDO", "snes", "Demo (SNES)", false},
    {"psx", "PLAYSTATION", "ps", "Demo (PlayStation)", true},
    {"n64", "NINTENDO 64", "n64", "Demo (N64)", false},
    {"genesis", "SEGA GENESIS", "genesis", "Demo (Genesis)", false},
    {"gba", "GAME BOY ADVANCE", "gba", "Demo (GBA)", true},
    {"nes", "NINTENDO ENTERTAINMENT SYSTEM", "nes", "Demo (NES)", false},
    {"gbc", "GAME BOY COLOR", "gbc", "Demo (GBC)", false},
    {"gb", "GAME BOY", "gb", "Demo (GB)", false},
    {"nds", "NINTENDO DS", "nds", "Demo (DS)", false},
    {"smsgg", "MASTER SYSTEM", "sms", "Demo (Master System)", false},
    {"vb", "VIRTUAL BOY", "vb", "Demo (Virtual Boy)", false},
};

// A toolchain install that takes a few seconds, for the progress modal.
int slow_toolchain_install(int, const char*, char*, int, LauncherJobReport report, LauncherJob* job) {
    for (int i = 1; i <= 30; ++i) {
        if (report)
            report(job,
                   "Downloading portable cmake/clang from the release channel and unpacking it into the shared "
                   "cache. Do not close the launcher while the archive is being verified and unpacked.",
                   float(i) / 30.0f);
        SDL_Delay(100);
    }
    return 1;
}

// What a fresh install of the port hands the launcher (the port's own
// defaults: scale 3, sound on at 48000 Hz and full volume, OpenGL, the
// keyboard for player 1), so the pages show real values, not zeros.
void demo_settings_defaults(LauncherSettings* s) {
    *s = LauncherSettings{};
    s->output_method = 2;
    s->window_scale = 3;
    s->enable_audio = 1;
    s->audio_freq = 48000;
    s->volume = 100;
    s->input_source[0] = 1;
    for (int32_t& d : s->deadzone) d = 25;
    s->window_width = 1280;
    s->supersampling = 1;
    for (int32_t& k : s->pak_kind) k = -1;
    s->mouse_sensitivity = 0.1f;
    for (int32_t& b : s->mouse_buttons) b = -1;
    s->widescreen_cells = 8;
    s->gyro_sensitivity = 1.0f;
    s->solar_full_sun = 1000;
}

// The script's events of the slow provider's held commit.
bool held_commit_happened(void* u, const char* event) {
    return !strcmp(event, "commit-started") && static_cast<FakeModProvider*>(u)->commit_started.load();
}
void held_commit_signal(void* u, const char* event) {
    if (!strcmp(event, "commit-release")) static_cast<FakeModProvider*>(u)->release_commit();
}

// Enters `dir`, or a fresh temporary folder when it is null (its path in
// `made`); false when neither can be entered. The folder also stands in
// for the executable's: the launcher keeps its media path files beside the
// program as well, and a visit must not leave them in the build tree.
bool enter_work_dir(const char* dir, std::string* made) {
    if (!dir) {
        const char* tmp = std::getenv("TMPDIR");
        std::string name = std::string(tmp && *tmp ? tmp : "/tmp") + "/launcher_demo-XXXXXX";
        if (!mkdtemp(name.data())) return false;
        *made = name;
        dir = made->c_str();
        fprintf(stderr, "dir=%s\n", dir);
    }
    if (chdir(dir) != 0) return false;
    char here[1024];
    if (!getcwd(here, sizeof here)) return false;
    launcher_exe_dir_override(here);
    return true;
}

// The temporary folder of a visit without --dir goes when the program
// ends, however it ends from main; a folder the caller named stays.
struct MadeDir {
    std::string path;
    ~MadeDir() {
        if (path.empty()) return;
        if (chdir("/") != 0) return;
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

}  // namespace

int main(int argc, char** argv) {
    // The visit runs on the frontend's services; it drives no console, so
    // nothing below the shell is wired.
    frontend_wire();
    const char* id = "snes";
    const char* initial = nullptr;
    bool resume = false;
    const char* provider = nullptr;
    bool netplay = false;
    const char* lobby = nullptr;
    bool pad = false;
    bool assist = false;
    bool lobbies = false;
    bool paks = false;
    bool mods_demo = false, setup = false, setup_job = false;
    const char* work_dir = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "--dir") && i + 1 < argc)
            work_dir = argv[++i];
        else if (!strcmp(argv[i], "--console") && i + 1 < argc)
            id = argv[++i];
        else if (!strcmp(argv[i], "--initial") && i + 1 < argc)
            initial = argv[++i];
        else if (!strcmp(argv[i], "--resume"))
            resume = true;  // opened over a running game
        else if (!strcmp(argv[i], "--provider") && i + 1 < argc &&
                 (!strcmp(argv[i + 1], "ok") || !strcmp(argv[i + 1], "fail") || !strcmp(argv[i + 1], "slow")))
            provider = argv[++i];
        else if (!strcmp(argv[i], "--netplay"))
            netplay = true;
        else if (!strcmp(argv[i], "--lobby") && i + 1 < argc)
            lobby = argv[++i];  // a lobby of the fake netplay table, for screenshots
        else if (!strcmp(argv[i], "--lobbies"))
            lobbies = true;
        else if (!strcmp(argv[i], "--pad"))
            pad = true;
        else if (!strcmp(argv[i], "--assist"))
            assist = true;
        else if (!strcmp(argv[i], "--paks"))
            paks = true;
        else if (!strcmp(argv[i], "--mods"))
            mods_demo = true;  // a provider with demo packages and features
        else if (!strcmp(argv[i], "--setup"))
            setup = true;  // the first-run setup (with a BIOS step on a row that boots from one)
        else if (!strcmp(argv[i], "--setup-job"))
            setup = setup_job = true;  // and a toolchain step whose install takes a few seconds
        else {
            fprintf(stderr,
                    "usage: launcher_demo [--console <id>] [--initial <path>] [--resume] [--provider ok|fail|slow] "
                    "[--netplay] [--lobby wide|zud|guest|rename|match] [--lobbies] [--pad] [--assist] [--paks] "
                    "[--mods] [--setup] [--setup-job] [--dir <folder>]\n");
            return 64;
        }
    }
    // A relative --initial is the caller's, not the work folder's.
    std::string initial_path;
    if (initial && initial[0] != '/') {
        char here[4096];
        if (getcwd(here, sizeof here)) initial = (initial_path = std::string(here) + "/" + initial).c_str();
    }
    const DemoRow* row = nullptr;
    for (const DemoRow& r : ROWS)
        if (!strcmp(r.id, id)) row = &r;
    if (!row) {
        fprintf(stderr, "launcher_demo: no console row \"%s\"\n", id);
        return 64;
    }
    MadeDir made;
    if (!enter_work_dir(work_dir, &made.path)) {
        fprintf(stderr, "launcher_demo: cannot use the folder \"%s\"\n", work_dir ? work_dir : "(temporary)");
        return 66;
    }
    LauncherDescriptor d = {};
    d.title = row->title;
    d.platform_name = row->platform_name;
    d.family_tag = row->family_tag;
    d.config_path = "config.ini";
    d.in_game = resume ? 1 : 0;
    FakeModProvider mods;
    FakeNetplayOps ops;
    if (provider) {
        mods.with_launch_slots();
        if (!strcmp(provider, "fail")) {
            mods.commit_answer = 0;
            mods.last_error = "fake commit failed";
        } else if (!strcmp(provider, "slow")) {
            mods.prepare_answers = {0};  // PLAY needs a commit, held until the script lets it end
            mods.commit_held = true;
            // Looked at by hand, without a script, it ends by itself.
            if (!SDL_getenv("HUX_SCRIPT")) mods.commit_hold_limit = std::chrono::milliseconds(1500);
            DebugScriptEvents events;
            events.happened = held_commit_happened;
            events.signal = held_commit_signal;
            events.user = &mods;
            debug_script_set_events(&events);
        }
        d.mod_provider = &mods.table;
    }
    if (netplay) d.netplay_ops = &ops.with_lobby_state().table;
    LobbyOpsFake lobby_ops;
    if (lobby) {
        if (!lobby_demo_setup(lobby_ops, lobby)) {
            fprintf(stderr, "launcher_demo: no lobby \"%s\"\n", lobby);
            return 64;
        }
        d.netplay = 1;
        d.netplay_ops = &lobby_ops.t;
    }
    NetplayFake server;
    if (lobbies) {
        server.with_all();
        server.connected = server.ready = 1;
        const char* names[] = {"Friday Night Kart", "Chill co-op", "Ranked practice", "", "Speedrun route"};
        const char* flags[] = {"FR", "SE", "JP", "US", "BR"};
        for (int i = 0; i < 5; ++i) {
            LobbyRow r = fake_lobby("lobby-" + std::to_string(i), names[i], 1 + i % 3, 4);
            std::memcpy(r.flag, flags[i], 2);
            r.locked = i == 2;
            r.latency = i == 3 ? -1 : 30 + 17 * i;
            r.latency_estimate = i == 4;
            r.spectators_allowed = i % 2;
            r.spectator_max = 2;
            server.lobbies.push_back(r);
        }
        server.players = {fake_player("Demo Player", "me", 1), fake_player("Aiko", "a1"), fake_player("Bruno", "b2"),
                          fake_player("Chen", "c3")};
        server.players[1].in_lobby = server.players[1].hosting = 1;
        std::snprintf(server.players[1].lobby_name, sizeof server.players[1].lobby_name, "Friday Night Kart");
        server.chat = {fake_chat("", "", "Welcome to the lobby server.", 1, 0, 1),
                       fake_chat("Aiko", "a1", "anyone up for a race?", 2),
                       fake_chat("Demo Player", "me", "sure, give me a minute", 3, 1),
                       fake_chat("Bruno", "b2", "gg all", 4)};
        d.netplay_ops = &server.table;
        d.netplay = 1;
    }
    FakeModData demo_mods;
    if (mods_demo) {
        fake_mod_demo(demo_mods);
        d.mod_provider = &demo_mods.table;
    }
    if (setup) {
        d.toolchain_setup = 1;
        d.bios_required = row->bios ? 1 : 0;
        d.force_setup = 1;
    }
    if (setup_job) {
        d.toolchain_required = 1;
        d.toolchain_install = slow_toolchain_install;
    }
    LauncherSettings settings;
    demo_settings_defaults(&settings);
    if (lobbies) std::snprintf(settings.player_name, sizeof settings.player_name, "Demo Player");
    static const char* const shortcut_names[] = {"Fast-forward", "Rewind", "Quick save"};
    static const int32_t shortcut_keys[8] = {SDL_SCANCODE_TAB, SDL_SCANCODE_BACKSPACE, SDL_SCANCODE_F5};
    static const int32_t shortcut_pads[8] = {1000 + (1 << 4) + (1 << 9), 0, 5};
    if (assist) {
        d.assist_tools = 1;
        d.shortcut_names = shortcut_names;
        d.shortcut_count = 3;
        d.default_shortcut_keys = shortcut_keys;
        d.default_shortcut_pads = shortcut_pads;
        d.fast_forward_min = 2;
        d.fast_forward_max = 8;
    }
    SDL_JoystickID pad_id = 0;
    if (pad && SDL_Init(SDL_INIT_GAMEPAD)) {
        pad_id = virtual_pad_attach("Demo Pad");
        settings.input_source[0] = 2;
        SDL_GUIDToString(SDL_GetJoystickGUIDForID(pad_id), settings.pad_guid[0], int(sizeof settings.pad_guid[0]));
    }
    if (paks) {
        d.players = 4;
        d.controller_paks = 1;
        for (int p = 0; p < 4; ++p) settings.pak_kind[p] = 1;
    }
    char out[512] = {0};
    const int result = run_window(row->title, &settings, &d, initial, out, sizeof out);
    if (pad_id) {
        SDL_DetachVirtualJoystick(pad_id);
        SDL_QuitSubSystem(SDL_INIT_GAMEPAD);
    }
    printf("result=%d\npath=%s\n", result, out);
    if (provider) {
        std::string calls;
        for (const std::string& c : mods.calls_copy()) calls += c + ";";
        printf("calls=%s\n", calls.c_str());
    }
    return 0;
}
