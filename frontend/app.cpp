// zep_sdl's life: settings, command line, SDL, the image, the window, audio and
// gamepad, boot, the frame loop, the run summary and teardown. Every failure
// that stops the run maps to one exit code:
//   0 success, 1 allocation failure, 2 usage, image or tape error,
//   3 SDL or window failure, 4 image rejected by the runtime,
//   6 runtime failure during the run, 7 an output file cannot be written,
//   8 a save state cannot be loaded or saved.
#include <SDL3/SDL.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/checksum.h"
#include "frontend/cmdline.h"
#include "frontend/frontend_internal.h"
#include "frontend/image_search.h"
#include "frontend/port_hooks.h"
#include "frontend/settings.h"
#include "frontend/window.h"
#include "ppu/ppu.h"

enum ExitCode : int {
    EXIT_OK = 0,
    EXIT_USAGE = 2,
    EXIT_SDL = 3,
    EXIT_BOOT = 4,
    EXIT_RUNTIME = 6,
    EXIT_OUTPUT = 7,
    EXIT_STATE = 8,
};

namespace {
constexpr uint64_t k_frame_ns = 16639264;  // one frame at 60.0988 Hz
constexpr int k_late_frames = 5;           // lateness after which pacing restarts

PortDescriptor s_port = {
    .name = "zep",
    .on_boot = port_on_boot,
    .run_frame = port_run_frame,
    .render_frame = port_render_frame,
    .reserved = 0,
    .save_prefix = "zep",
    .save_extra = nullptr,
    .load_extra = nullptr,
    .after_load = nullptr,
    .reset = port_reset,
};

struct AppState {
    RunOptions opts;
    GameWindow window;
    SDL_AudioStream* audio;
    SDL_Gamepad* gamepad;
    uint8_t* image;
    uint64_t image_size;
    int64_t frame;            // frames emulated since boot
    uint64_t late_resyncs;
    uint64_t audio_underruns;
    alignas(16) uint32_t pixels[FRAME_WIDTH * FRAME_HEIGHT];
};
AppState s_app;

void gamepad_open_first() {
    if (s_app.gamepad) return;
    int count = 0;
    SDL_JoystickID* ids = SDL_GetGamepads(&count);
    if (ids && count > 0) s_app.gamepad = SDL_OpenGamepad(ids[0]);
    SDL_free(ids);
}

// The live controller word from the keyboard and the open gamepad.
uint32_t live_pad_word() {
    uint32_t word = 0;
    const bool* keys = SDL_GetKeyboardState(nullptr);
    for (int row = 0; row < 12; ++row) {
        SDL_Scancode sc = SDL_GetScancodeFromKey(g_settings.keys[row], nullptr);
        bool down = sc != SDL_SCANCODE_UNKNOWN && keys[sc];
        if (s_app.gamepad)
            down = down || SDL_GetGamepadButton(s_app.gamepad, static_cast<SDL_GamepadButton>(g_settings.pads[row]));
        if (down) word |= 1u << row;
    }
    return word;
}

void audio_open() {
    if (!g_settings.audio) return;
    SDL_AudioSpec spec = {SDL_AUDIO_S16LE, 2, g_settings.audio_rate};
    s_app.audio = SDL_OpenAudioDeviceStream(SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK, &spec, nullptr, nullptr);
    if (!s_app.audio || !SDL_ResumeAudioStreamDevice(s_app.audio)) {
        fprintf(stderr, "audio: %s (continuing without sound)\n", SDL_GetError());
        if (s_app.audio) SDL_DestroyAudioStream(s_app.audio);
        s_app.audio = nullptr;
    }
}

// Returns false when the loop must end (quit event).
bool drain_events() {
    SDL_Event e;
    bool keep = true;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
        case SDL_EVENT_QUIT: keep = false; break;
        case SDL_EVENT_GAMEPAD_ADDED: gamepad_open_first(); break;
        case SDL_EVENT_GAMEPAD_REMOVED:
            if (s_app.gamepad && SDL_GetGamepadID(s_app.gamepad) == e.gdevice.which) {
                SDL_CloseGamepad(s_app.gamepad);
                s_app.gamepad = nullptr;
                gamepad_open_first();
            }
            break;
        default: break;
        }
    }
    return keep;
}

// Runs frames until quit, the batch frame count or a runtime failure.
// Returns the exit code of the loop.
int frame_loop(uint64_t* loop_ns, int64_t* loop_frames) {
    const RunOptions& o = s_app.opts;
    bool pace = o.pacing && !g_settings.vsync;
    uint64_t start = SDL_GetTicksNS();
    uint64_t deadline = start;
    int64_t first = s_app.frame;
    int code = EXIT_OK;
    for (;;) {
        if (!drain_events()) break;
        if (o.frames > 0 && s_app.frame >= o.frames) break;
        frame_entry(live_pad_word());
        if (g_snes && g_snes->ppu) ppu_set_output(g_snes->ppu, s_app.pixels, FRAME_PITCH, 1);
        port_render_frame();
        ++s_app.frame;
        if (g_fail) {
            fprintf(stderr, "runtime failure (g_fail) at frame %ld\n", static_cast<long>(s_app.frame));
            code = EXIT_RUNTIME;
            break;
        }
        window_present(&s_app.window, s_app.pixels);
        if (pace) {
            deadline += k_frame_ns;
            uint64_t now = SDL_GetTicksNS();
            if (now < deadline) {
                SDL_DelayPrecise(deadline - now);
            } else if (now - deadline > k_late_frames * k_frame_ns) {
                deadline = now;  // far behind: start the schedule again
                ++s_app.late_resyncs;
            }
        }
    }
    *loop_ns = SDL_GetTicksNS() - start;
    *loop_frames = s_app.frame - first;
    return code;
}

void print_summary(uint64_t loop_ns, int64_t loop_frames) {
    double wall = static_cast<double>(loop_ns) / 1e9;
    double fps = wall > 0 ? static_cast<double>(loop_frames) / wall : 0.0;
    uint8_t digest[32];
    char frame_hex[65], wram_hex[65];
    sha256(s_app.pixels, sizeof s_app.pixels, digest);
    digest_hex(digest, 32, frame_hex);
    sha256(g_ram, SNES_WRAM_SIZE, digest);
    digest_hex(digest, 32, wram_hex);
    printf("frames=%ld wall_s=%.3f fps=%.4f audio_underruns=%lu late_resyncs=%lu\n",
           static_cast<long>(s_app.frame), wall, fps, static_cast<unsigned long>(s_app.audio_underruns),
           static_cast<unsigned long>(s_app.late_resyncs));
    printf("frame_sha256=%s\nwram_sha256=%s\n", frame_hex, wram_hex);
    fflush(stdout);
}

void teardown() {
    if (s_app.audio) SDL_DestroyAudioStream(s_app.audio);
    s_app.audio = nullptr;
    if (s_app.gamepad) SDL_CloseGamepad(s_app.gamepad);
    s_app.gamepad = nullptr;
    window_close(&s_app.window);
    SDL_Quit();
    free(s_app.image);
    s_app.image = nullptr;
}

// Everything up to the frame loop. Returns -1 to go on, else the exit code.
int start_up(int argc, char** argv) {
    const char* env_ini = getenv("ZEP_SDL_INI");
    const char* candidate = env_ini ? env_ini : "zep_sdl.ini";
    if (cmdline_wants_driver_list(argc, argv)) {
        cmdline_print_drivers(stdout);
        return EXIT_OK;
    }
    settings_reset_defaults(&g_settings);
    if (const char* config = cmdline_config_override(argc, argv)) candidate = config;
    char path[1100];
    settings_choose_path(candidate, env_ini != nullptr, path, sizeof path);
    settings_set_path(path);
    settings_load(path);

    RunOptions& o = s_app.opts;
    run_options_defaults(&o);
    switch (cmdline_parse(argc, argv, &o, &g_settings)) {
    case CMDLINE_HELP: return EXIT_OK;
    case CMDLINE_USAGE_ERROR: return EXIT_USAGE;
    case CMDLINE_RUN: break;
    }
    cmdline_apply(&o, &g_settings);
    bool interactive = run_is_interactive(&o);

    if (!SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMEPAD)) {
        fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
        return EXIT_SDL;
    }
    // A machine without a usable audio device still plays, silently.
    if (g_settings.audio && !SDL_InitSubSystem(SDL_INIT_AUDIO)) {
        fprintf(stderr, "audio: %s (continuing without sound)\n", SDL_GetError());
        g_settings.audio = 0;
    }

    const char* rom = o.rom_path;
    bool from_settings = false;
    if (!rom && g_settings.rom[0]) {
        rom = g_settings.rom;
        from_settings = true;
    }
    s_app.image = image_choose(rom, from_settings, interactive, &s_app.image_size);
    if (!s_app.image) return EXIT_USAGE;

    // Tapes are read by the input layer, which this build does not have yet:
    // refusing is better than running the game unscripted.
    if (o.tape_mode != TAPE_NONE) {
        fprintf(stderr, "cannot load tape %s\n", o.tape_path);
        return EXIT_USAGE;
    }

    presenter_configure(g_settings.shader, g_settings.aspect, g_settings.smooth);
    if (!window_open(&s_app.window, &g_settings, o.pacing)) return EXIT_SDL;
    audio_open();
    gamepad_open_first();

    set_port_descriptor(&s_port);
    if (!runtime_boot(s_app.image, static_cast<uint32_t>(s_app.image_size))) {
        fprintf(stderr, "orvik rejected the ROM\n");
        return EXIT_BOOT;
    }
    widescreen_set_rom(s_app.image, s_app.image_size);
    widescreen_set_enabled(g_settings.widescreen != 0);
    s_app.frame = 0;

    if (o.load_path) {
        // State files come with their own reader; until then a requested load
        // fails instead of silently starting from boot.
        fprintf(stderr, "cannot load state %s\n", o.load_path);
        return EXIT_STATE;
    }
    return -1;
}
}  // namespace

int frontend_main(int argc, char** argv) {
    int code = start_up(argc, argv);
    if (code >= 0) return code;  // exits before the loop leave the rest to the process end

    uint64_t loop_ns = 0;
    int64_t loop_frames = 0;
    code = frame_loop(&loop_ns, &loop_frames);
    print_summary(loop_ns, loop_frames);
    if (g_fail) code = EXIT_RUNTIME;
    if (s_app.opts.dump_png) code = EXIT_OUTPUT;  // the PNG writer is not part of this build yet
    teardown();
    return code;
}
