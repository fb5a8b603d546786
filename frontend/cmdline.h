// zep_sdl's command line: the run options, the usage text and the clamps that
// the command line and the settings file get before SDL starts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct FrontendSettings;

enum TapeMode : uint8_t {
    TAPE_NONE = 0,
    TAPE_FRAMES = 1,  // --input: one register-order word per frame
    TAPE_POLLED = 2,  // --input-polled: one word per joypad poll
    TAPE_RAW = 3,     // --input-raw: recorded controller-order words per frame
};

struct RunOptions {
    const char* rom_path;        // --rom; null = none
    bool selftest;               // --selftest-remap
    const char* record_path;     // --record
    bool no_record;              // --no-record
    int64_t frames;              // --frames; 0 = run until quit, < 0 = never stop
    const char* hash_at;         // --hash-at list
    const char* dump_png;        // --dump-png
    const char* wav_path;        // --wav
    double wav_seconds;          // --wav-seconds
    int scale;                   // --scale; applied only when > 0
    bool fullscreen;             // --fullscreen
    bool no_audio;               // --no-audio
    int64_t save_at_frame;       // --save-at N state; -1 = none
    const char* save_at_path;
    int64_t load_at_frame;       // --load-at N state; -1 = none
    const char* load_at_path;
    const char* load_path;       // --load
    int64_t menu_at;             // --menu-at; -1 = none
    int menu_page_steps;         // --menu-page; -1 = none
    int practice_level;          // --practice-level; -1 = none
    const char* dump_window;     // --dump-window
    const char* tape_path;       // --input, --input-polled, --input-raw
    TapeMode tape_mode;
    bool pacing;                 // cleared by --no-pace
    int invul;                   // --invul: 0, 1 or 2
};

enum CmdlineResult : uint8_t {
    CMDLINE_RUN = 0,
    CMDLINE_HELP = 1,         // -h / --help: usage printed, exit 0
    CMDLINE_USAGE_ERROR = 2,  // unknown argument or missing value: usage printed, exit 2
};

void run_options_defaults(RunOptions* o);

// Reads argv[1..]; --config is skipped (it was taken before the settings file
// was read). --speedrun writes the settings record; --lle and --interp-targets
// set their environment variables. Prints the usage text for help and errors.
CmdlineResult cmdline_parse(int argc, char** argv, RunOptions* o, FrontendSettings* s);

// Warns, one line each, about options that were given but cannot act in
// this run (a --save-at past --frames, --dump-window without a frame to
// dump at, --hash-at entries that are not frame numbers).
void cmdline_warn_inert(const RunOptions* o);

// After --load: warns about each option whose frame is at or before the
// loaded state's frame (frame numbers are kept as the state has them, so
// such an option never acts, and a --frames there ends the run at once).
void cmdline_warn_before_state(const RunOptions* o, int64_t state_frame);

// The options the parser knows, in its table's order; null past the end.
const char* cmdline_option_name(size_t index);

// The ten usage lines, as one write.
void cmdline_print_usage(FILE* out);

// True when any argument is exactly "--list-drivers".
bool cmdline_wants_driver_list(int argc, char** argv);
// Prints the SDL version and the video and audio driver names to stdout.
void cmdline_print_drivers(FILE* out);

// The value of the last "--config <path>" pair, or null.
const char* cmdline_config_override(int argc, char** argv);

// A run may show dialogs and save the practice boot state only when nobody is
// scripting it: no self-test, no batch frame count, no tape.
bool run_is_interactive(const RunOptions* o);

// Command-line overrides and the clamps: scale 1..16 (else 3), volume 0..100,
// audio_rate 8000..192000 Hz.
void cmdline_apply(const RunOptions* o, FrontendSettings* s);

constexpr int32_t AUDIO_RATE_MIN = 8000;
constexpr int32_t AUDIO_RATE_MAX = 192000;
