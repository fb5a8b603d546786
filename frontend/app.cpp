// zep_sdl's life: settings, command line, SDL, the image, the window, audio and
// gamepad, boot, the frame loop, the run summary and teardown. Every failure
// that stops the run maps to one exit code:
//   0 success, 1 allocation failure, 2 usage, image or tape error,
//   3 SDL or window failure, 4 image rejected by the runtime,
//   6 runtime failure during the run, 7 an output file cannot be written,
//   8 a save state cannot be loaded or saved; with --selftest-remap the
//   self-test's own result.
#include <SDL3/SDL.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "core/util/checksum.h"
#include "apu/audio_output.h"
#include "frontend/assets.h"
#include "frontend/cmdline.h"
#include "frontend/dumps.h"
#include "frontend/frame_loop.h"
#include "frontend/gl_presenter.h"
#include "frontend/frontend_internal.h"
#include "frontend/image_search.h"
#include "frontend/input.h"
#include "frontend/menu_host.h"
#include "frontend/menu_items.h"
#include "frontend/port_hooks.h"
#include "frontend/practice.h"
#include "frontend/remap_selftest.h"
#include "frontend/settings.h"
#include "frontend/state_files.h"
#include "frontend/tape.h"
#include "frontend/window.h"
#include "frontend/window_compose.h"
#include "ppu/widescreen/widescreen.h"
#include "core/util/env_switch.h"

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
PortDescriptor s_port = {
    .name = "zep",
    .on_boot = port_on_boot,
    .run_frame = port_run_frame,
    .render_frame = port_render_frame,
    .reserved = 0,
    .save_prefix = "zep",
    .save_extra = nullptr,
    .load_extra = nullptr,
    .after_load = port_state_after_load,
    .reset = port_reset,
    .hard_reset_hook = nullptr,
    .coverage_toggle = 0,
    .min_state_version = 0,
    .extra_size = port_state_extra_size,
    .extra_save = port_state_extra_save,
    .extra_load = port_state_extra_load,
};

struct AppState {
    RunOptions opts;
    GameWindow window;
    uint8_t* image;
    uint64_t image_size;
};
AppState s_app;

void audio_open() {
    if (!settings_current()->audio) return;
    loop_state()->audio = audio_stream_open(settings_current()->audio_rate);
    if (!loop_state()->audio) fprintf(stderr, "audio: %s (continuing without sound)\n", SDL_GetError());
}

void print_summary(const LoopResult& r) {
    const double wall = static_cast<double>(r.wall_ns) / 1e9;
    // The rate of the game while it ran: time the menu held it is given
    // apart, or a session with the menu open would look slow.
    const double paused = static_cast<double>(r.paused_ns) / 1e9;
    const double ran = wall - paused;
    const double fps = ran > 0 ? static_cast<double>(r.frames_run) / ran : 0.0;
    printf("frames=%ld wall_s=%.3f paused_s=%.3f fps=%.4f audio_underruns=%lu late_resyncs=%lu\n",
           static_cast<long>(loop_state()->frame), wall, paused, fps, static_cast<unsigned long>(r.audio_underruns),
           static_cast<unsigned long>(r.late_resyncs));
    if (const Tape* t = tape_current(); t && t->mode == TAPE_POLLED)
        printf("tape_words_used=%zu/%zu\n", t->cursor, t->count);
    printf("frame_sha256=");
    sha256_print_hex(g_frame_buffer, sizeof g_frame_buffer);
    printf("\nwram_sha256=");
    sha256_print_hex(g_ram, SNES_WRAM_SIZE);
    printf("\n");
    fflush(stdout);
}

void teardown() {
    if (loop_state()->audio) SDL_DestroyAudioStream(loop_state()->audio);
    loop_state()->audio = nullptr;
    gamepad_close();
    menu_host_shutdown();
    menu_free();
    loop_state()->window = nullptr;
    window_close(&s_app.window);
    SDL_Quit();
    free(s_app.image);
    s_app.image = nullptr;
    tape_free();
    practice_forget_boot_state();
}

// The Dear ImGui menu over the OpenGL presenter; without it the menu is
// drawn into the game picture.
void start_menu_host() {
    char font[1100];
    asset_path("assets/fonts/LatoLatin-Regular.ttf", font, sizeof font);
    compose_state()->imgui_running = menu_host_init(s_app.window.window, font, 18.0f);
    if (!compose_state()->imgui_running)
        fprintf(stderr, "menu: Dear ImGui did not start; drawing it in the game picture\n");
    // The menu is drawn over the picture before the window dump reads it.
    gl_set_overlay_hook(gl_overlay_hook);
}

// The cartridge loader reports the header it chose on standard output; here
// standard output carries only machine-readable results, so the loader's
// lines are sent to standard error for the length of the boot.
bool boot_quietly(const uint8_t* image, uint64_t size) {
    fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    if (saved >= 0) dup2(STDERR_FILENO, STDOUT_FILENO);
    const bool ok = runtime_boot(image, static_cast<uint32_t>(size)) != nullptr;
    fflush(stdout);
    if (saved >= 0) {
        dup2(saved, STDOUT_FILENO);
        close(saved);
    }
    return ok;
}

// Everything up to the frame loop. Returns -1 to go on, else the exit code.
int start_up(int argc, char** argv) {
    const char* env_ini = frontend_env_ini();
    const char* candidate = env_ini ? env_ini : "zep_sdl.ini";
    if (cmdline_wants_driver_list(argc, argv)) {
        cmdline_print_drivers(stdout);
        return EXIT_OK;
    }
    FrontendSettings defaults;
    settings_reset_defaults(&defaults);
    settings_apply(&defaults);
    if (const char* config = cmdline_config_override(argc, argv)) candidate = config;
    char path[1100];
    settings_choose_path(candidate, env_ini != nullptr, path, sizeof path);
    settings_set_path(path);
    settings_load(path);

    RunOptions& o = s_app.opts;
    run_options_defaults(&o);
    FrontendSettings next = *settings_current();
    switch (cmdline_parse(argc, argv, &o, &next)) {
    case CMDLINE_HELP: return EXIT_OK;
    case CMDLINE_USAGE_ERROR: return EXIT_USAGE;
    case CMDLINE_RUN: break;
    }
    cmdline_apply(&o, &next);
    settings_apply(&next);
    cmdline_warn_inert(&o);
    bool interactive = run_is_interactive(&o);

    if (!SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMEPAD)) {
        fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
        if (!env_value("DISPLAY") && !env_value("WAYLAND_DISPLAY"))
            fprintf(stderr, "  no display is set: start zep_sdl from a desktop session, or set "
                            "SDL_VIDEODRIVER=dummy for a batch run without a window\n");
        return EXIT_SDL;
    }
    // A machine without a usable audio device still plays, silently.
    if (settings_current()->audio && !SDL_InitSubSystem(SDL_INIT_AUDIO)) {
        fprintf(stderr, "audio: %s (continuing without sound)\n", SDL_GetError());
        next.audio = 0;
        settings_apply(&next);
    }

    const char* rom = o.rom_path;
    bool from_settings = false;
    if (!rom && settings_current()->rom[0]) {
        rom = settings_current()->rom;
        from_settings = true;
    }
    s_app.image = image_choose(rom, from_settings, interactive, &s_app.image_size);
    if (!s_app.image) return EXIT_USAGE;

    if (o.tape_mode != TAPE_NONE && !tape_load(o.tape_path, o.tape_mode)) {
        fprintf(stderr, "cannot load tape %s\n  %s\n", o.tape_path, tape_error());
        return EXIT_USAGE;
    }

    presenter_configure(settings_current()->shader, settings_current()->aspect, settings_current()->smooth);
    if (!window_open(&s_app.window, settings_current(), o.pacing)) return EXIT_SDL;
    loop_state()->window = &s_app.window;
    loop_state()->pacing = o.pacing ? 1 : 0;
    if (s_app.window.gl_available) start_menu_host();
    // The menu exists before the runtime boots: shader choices, binding and
    // Start labels, then the menu itself.
    menu_port()->gl_running = s_app.window.gl_available;
    menu_port()->imgui_running = compose_state()->imgui_running;
    menu_port()->invul_choice = o.invul;
    menu_items_prepare();
    if (!menu_create()) fatal("cannot create the settings menu");
    audio_set_output_rate(settings_current()->audio_rate);
    audio_open();
    if (o.wav_path && !wav_open(o.wav_path, settings_current()->audio_rate, o.wav_seconds)) {
        fprintf(stderr, "cannot write %s\n  %s\n", o.wav_path, dumps_error());
        return EXIT_OUTPUT;
    }
    gamepad_open();
    if (o.selftest) {
        // Checks the input and menu path instead of playing; the runtime is
        // never booted.
        const int result = remap_selftest();
        menu_host_shutdown();
        SDL_Quit();
        free(s_app.image);
        s_app.image = nullptr;
        return result;
    }

    set_port_descriptor(&s_port);
    if (!boot_quietly(s_app.image, s_app.image_size)) {
        fprintf(stderr, "orvik rejected the ROM\n");
        return EXIT_BOOT;
    }
    menu_port()->booted = true;
    compose_state()->ppu = g_snes->ppu;
    hd_mode7_bind();
    widescreen_set_rom(s_app.image, s_app.image_size);
    // From here on the renderer follows every change of the widescreen setting.
    static const SettingsOwnersLink k_owners = {.widescreen_enable = widescreen_set_enabled};
    settings_set_owners_link(&k_owners);
    widescreen_set_enabled(settings_current()->widescreen != 0);
    if (o.tape_mode == TAPE_POLLED) tape_install_poll_hooks();
    loop_state()->frame = 0;

    char dir[1100];
    settings_dir(dir, sizeof dir);
    if (o.load_path) {
        int32_t frame = 0;
        if (!state_file_load(o.load_path, &frame)) {
            fprintf(stderr, "cannot load state %s\n  %s\n", o.load_path, state_file_error());
            return EXIT_STATE;
        }
        loop_state()->frame = frame;
        printf("loaded_state=%s at_frame=%ld\n", o.load_path, static_cast<long>(loop_state()->frame));
        fflush(stdout);
        cmdline_warn_before_state(&o, frame);
    } else if (o.practice_level >= 0 || interactive) {
        // Level select restarts from here. The file is written only for
        // practice (practice mode, or --practice-level): a plain run leaves
        // nothing beside the settings file but its recording.
        practice_keep_boot_state(o.practice_level >= 0);
    }
    if (settings_current()->speedrun) practice_start();
    recording_start(&o, dir);
    return -1;
}
}  // namespace

int frontend_main(int argc, char** argv) {
    int code = start_up(argc, argv);
    if (code >= 0) return code;  // exits before the loop leave the rest to the process end

    LoopResult r = frame_loop_run(&s_app.opts, &k_sdl_clock);
    if (r.end == LOOP_END_STATE) return EXIT_STATE;  // at once, without the summary

    recording_stop("session ended");
    print_summary(r);
    code = EXIT_OK;
    if (g_fail) code = EXIT_RUNTIME;
    // A dump that could not be written is a failed output, not a success.
    if (loop_state()->output_failed) code = EXIT_OUTPUT;
    if (const char* png = s_app.opts.dump_png) {
        if (png_write_frame(png, g_frame_buffer)) {
            printf("dump_png=%s\n", png);
            fflush(stdout);
        } else {
            fprintf(stderr, "cannot write %s: %s\n", png, dumps_error());
            code = EXIT_OUTPUT;
        }
    }
    if (wav_output()->file && !wav_finish()) code = EXIT_OUTPUT;
    teardown();
    return code;
}
