#include "frontend/cmdline.h"

#include <SDL3/SDL.h>
#include <cstdlib>
#include <cstring>

#include "core/image_identity.h"
#include "frontend/settings.h"

void run_options_defaults(RunOptions* o) {
    memset(o, 0, sizeof *o);
    o->wav_seconds = 10.0;
    o->save_at_frame = -1;
    o->load_at_frame = -1;
    o->menu_at = -1;
    o->menu_page_steps = -1;
    o->practice_level = -1;
    o->pacing = true;
}

void cmdline_print_usage(FILE* out) {
    char text[1024];
    snprintf(text, sizeof text,
             "usage: zep_sdl --rom <path.sfc> [--config ini] [--scale N] [--fullscreen]\n"
             "               [--input tape | --input-polled tape | --input-raw rec] [--no-record] [--lle] [--interp-targets f]\n"
             "               [--frames N] [--hash-at a,b,..] [--dump-png path] [--no-pace]\n"
             "               [--no-audio] [--wav path [--wav-seconds S]]\n"
             "               [--save-at N state] [--load state] [--load-at N state]\n"
             "               [--menu-at N [--menu-page controls|level|about]] [--selftest-remap]\n"
             "               [--speedrun off|practice] [--practice-level N [--invul N]] [--dump-window path]\n"
             "               [--list-drivers]\n"
             "Without --rom (or rom= in the ini) the .sfc/.smc files next to the binary and in the\n"
             "current directory are tried. Needs The Amber Crown (USA), CRC32 %08X.\n",
             static_cast<unsigned>(k_supported_image.crc32));
    fputs(text, out);
    fflush(out);
}

bool cmdline_wants_driver_list(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (strcmp(argv[i], "--list-drivers") == 0) return true;
    return false;
}

void cmdline_print_drivers(FILE* out) {
    int v = SDL_GetVersion();
    fprintf(out, "SDL %d.%d.%d (%s)\nvideo:", v / 1000000, v / 1000 % 1000, v % 1000, SDL_GetRevision());
    for (int i = 0, n = SDL_GetNumVideoDrivers(); i < n; ++i) fprintf(out, " %s", SDL_GetVideoDriver(i));
    fprintf(out, "\naudio:");
    for (int i = 0, n = SDL_GetNumAudioDrivers(); i < n; ++i) fprintf(out, " %s", SDL_GetAudioDriver(i));
    fprintf(out, "\n");
    fflush(out);
}

const char* cmdline_config_override(int argc, char** argv) {
    const char* path = nullptr;
    for (int i = 1; i + 1 < argc; ++i)
        if (strcmp(argv[i], "--config") == 0) path = argv[++i];
    return path;
}

bool run_is_interactive(const RunOptions* o) {
    return !o->selftest && o->frames == 0 && o->tape_mode == TAPE_NONE;
}

namespace {
// strtol-style: leading junk gives 0, trailing junk is ignored.
int64_t to_i64(const char* v) { return strtoll(v, nullptr, 10); }
int to_int(const char* v) { return static_cast<int>(strtol(v, nullptr, 10)); }
}  // namespace

CmdlineResult cmdline_parse(int argc, char** argv, RunOptions* o, FrontendSettings* s) {
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        bool has1 = i + 1 < argc;  // the option's value exists
        bool has2 = i + 2 < argc;
        auto is = [a](const char* name) { return strcmp(a, name) == 0; };
        if (is("--rom") && has1) {
            o->rom_path = argv[++i];
        } else if (is("--config") && has1) {
            ++i;  // taken before the settings file was read
        } else if (is("--input") && has1) {
            o->tape_path = argv[++i];
            o->tape_mode = TAPE_FRAMES;
        } else if (is("--input-polled") && has1) {
            o->tape_path = argv[++i];
            o->tape_mode = TAPE_POLLED;
        } else if (is("--input-raw") && has1) {
            o->tape_path = argv[++i];
            o->tape_mode = TAPE_RAW;
        } else if (is("--no-record")) {
            o->no_record = true;
        } else if (is("--record") && has1) {
            o->record_path = argv[++i];
        } else if (is("--lle")) {
            setenv("ORVIK_LLE_BOUNCE", "0", 1);
        } else if (is("--interp-targets") && has1) {
            setenv("ORVIK_LLE_INTERP_TARGET_FILE", argv[++i], 1);
        } else if (is("--frames") && has1) {
            o->frames = to_i64(argv[++i]);
        } else if (is("--hash-at") && has1) {
            o->hash_at = argv[++i];
        } else if (is("--dump-png") && has1) {
            o->dump_png = argv[++i];
        } else if (is("--wav") && has1) {
            o->wav_path = argv[++i];
        } else if (is("--wav-seconds") && has1) {
            o->wav_seconds = strtod(argv[++i], nullptr);
        } else if (is("--scale") && has1) {
            o->scale = to_int(argv[++i]);
        } else if (is("--fullscreen")) {
            o->fullscreen = true;
        } else if (is("--no-pace")) {
            o->pacing = false;
        } else if (is("--no-audio")) {
            o->no_audio = true;
        } else if (is("--save-at") && has2) {
            o->save_at_frame = to_i64(argv[++i]);
            o->save_at_path = argv[++i];
        } else if (is("--load-at") && has2) {
            o->load_at_frame = to_i64(argv[++i]);
            o->load_at_path = argv[++i];
        } else if (is("--load") && has1) {
            o->load_path = argv[++i];
        } else if (is("--menu-at") && has1) {
            o->menu_at = to_i64(argv[++i]);
        } else if (is("--menu-page") && has1) {
            const char* w = argv[++i];
            if (!strcmp(w, "controls") || !strcmp(w, "keys")) o->menu_page_steps = 5;
            else if (!strcmp(w, "level")) o->menu_page_steps = 3;
            else if (!strcmp(w, "about")) o->menu_page_steps = 7;
            else o->menu_page_steps = -1;
        } else if (is("--selftest-remap")) {
            o->selftest = true;
        } else if (is("--speedrun") && has1) {
            s->speedrun = strcmp(argv[++i], "practice") == 0 ? 1 : 0;
        } else if (is("--practice-level") && has1) {
            o->practice_level = to_int(argv[++i]);
        } else if (is("--invul") && has1) {
            int v = to_int(argv[++i]);
            o->invul = (v >= 0 && v <= 2) ? v : 0;
        } else if (is("--dump-window") && has1) {
            o->dump_window = argv[++i];
        } else if (is("-h") || is("--help")) {
            cmdline_print_usage(stderr);
            return CMDLINE_HELP;
        } else {
            cmdline_print_usage(stderr);
            return CMDLINE_USAGE_ERROR;
        }
    }
    return CMDLINE_RUN;
}

void cmdline_apply(const RunOptions* o, FrontendSettings* s) {
    if (o->scale > 0) s->scale = o->scale;
    if (s->scale < 1 || s->scale > 16) s->scale = 3;
    if (o->fullscreen) s->fullscreen = 1;
    if (o->no_audio) s->audio = 0;
    if (s->volume < 0) s->volume = 0;
    if (s->volume > 100) s->volume = 100;
    // The output stage works only between these rates, and a rate near zero
    // would divide the per-frame sample count down to nothing.
    if (s->audio_rate < AUDIO_RATE_MIN) s->audio_rate = AUDIO_RATE_MIN;
    if (s->audio_rate > AUDIO_RATE_MAX) s->audio_rate = AUDIO_RATE_MAX;
}
