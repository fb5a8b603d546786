/*
 * Turns the arguments into a RunOptions record and changes to a FrontendSettings copy, and warns
 * about options that would have no effect. The order of calls matters: the scans for
 * --list-drivers and --config come before the settings file is read, then defaults, parsing,
 * cmdline_apply and the inert checks; checks against a loaded state's frame wait for the load.
 * Parsing is driven by a table that gives each option's value count, while apply_option holds its
 * effect. A malformed number draws a warning and the run goes on, but an unknown option or a
 * missing value is a usage error.
 */
#include "frontend/cmdline.h"

#include <SDL3/SDL.h>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "core/image_identity.h"
#include "cpu/interp_diag.h"
#include "frontend/settings.h"
#include "frontend/frontend_internal.h"

// Must run before cmdline_parse, which writes only the fields of the options it meets. The frame
// and level fields use -1 for "not given", because 0 can be typed: practice level 0 counts as a
// request. For frames, 0 itself means that no end was set.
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
    // snprintf cuts a longer text without notice, so this buffer has to grow with the usage text.
    char text[1536];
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
             "current directory are tried. Needs %s, CRC32 %08X.\n",
             k_supported_image.title, static_cast<unsigned>(k_supported_image.crc32));
    fputs(text, out);
    fflush(out);
}

// Compares each argument without regard to option values, because it has to answer before the
// parser runs.
bool cmdline_wants_driver_list(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (strcmp(argv[i], "--list-drivers") == 0) return true;
    return false;
}

void cmdline_print_drivers(FILE* out) {
    int v = SDL_GetVersion();
    // SDL packs its version as major * 1000000 + minor * 1000 + micro, so 1002003 prints as 1.2.3.
    fprintf(out, "SDL %d.%d.%d (%s)\nvideo:", v / 1000000, v / 1000 % 1000, v % 1000, SDL_GetRevision());
    for (int i = 0, n = SDL_GetNumVideoDrivers(); i < n; ++i) fprintf(out, " %s", SDL_GetVideoDriver(i));
    fprintf(out, "\naudio:");
    for (int i = 0, n = SDL_GetNumAudioDrivers(); i < n; ++i) fprintf(out, " %s", SDL_GetAudioDriver(i));
    fprintf(out, "\n");
    fflush(out);
}

// The last --config wins, and the value after it is skipped so that it is not taken for an option.
// A --config at the very end has no value and is passed over here; cmdline_parse reports it later.
const char* cmdline_config_override(int argc, char** argv) {
    const char* path = nullptr;
    for (int i = 1; i + 1 < argc; ++i)
        if (strcmp(argv[i], "--config") == 0) path = argv[++i];
    return path;
}

// A negative --frames is not 0, so it counts as a scripted run although it has no end.
bool run_is_interactive(const RunOptions* o) {
    return !o->selftest && o->frames == 0 && o->tape_mode == TAPE_NONE;
}

namespace {

// Every warning of the command line goes through here, one line each.
void warn(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void warn(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    fputs("zep_sdl: ", stderr);
    vfprintf(stderr, fmt, ap);
    fputc('\n', stderr);
    va_end(ap);
}

// strtol rules (leading junk gives 0, trailing junk is ignored), with one
// warning when the text was not a clean number so that a typo is not
// silently taken as 0 or as a prefix.
int64_t number(const char* option, const char* v, const char* meaning_of_result) {
    // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
    // cause a false warning.
    errno = 0;
    char* end = nullptr;
    const long long n = strtoll(v, &end, 10);
    // Three cases are caught: no digits ("abc" gives 0), text left over ("12x" gives 12), and
    // overflow, where strtoll returns the nearest limit of its type.
    if (end == v || *end != 0 || errno == ERANGE)
        warn("%s '%s' is not a whole number; read as %lld%s", option, v, n, meaning_of_result);
    return n;
}

// What a --frames value does, for the warning that names it.
const char* frames_meaning(int64_t n) {
    if (n == 0) return " (run until quit)";
    if (n < 0) return " (a scripted run that never stops)";
    return "";
}

// One id for each row of k_options. A new option needs an id, a row and a case in apply_option,
// and its line in the usage text is added by hand.
enum OptionId : uint8_t {
    OPT_ROM, OPT_CONFIG, OPT_INPUT, OPT_INPUT_POLLED, OPT_INPUT_RAW, OPT_NO_RECORD, OPT_RECORD,
    OPT_LLE, OPT_INTERP_TARGETS, OPT_FRAMES, OPT_HASH_AT, OPT_DUMP_PNG, OPT_WAV, OPT_WAV_SECONDS,
    OPT_SCALE, OPT_FULLSCREEN, OPT_NO_PACE, OPT_NO_AUDIO, OPT_SAVE_AT, OPT_LOAD_AT, OPT_LOAD,
    OPT_MENU_AT, OPT_MENU_PAGE, OPT_SELFTEST, OPT_SPEEDRUN, OPT_PRACTICE_LEVEL, OPT_INVUL,
    OPT_DUMP_WINDOW, OPT_LIST_DRIVERS, OPT_HELP, OPT_HELP_SHORT,
};

struct OptionRow {
    const char* name;
    uint8_t values;  // how many arguments follow it
    OptionId id;
};

// Names are matched whole, so abbreviations and the --name=value form are unknown options. Row
// order matters only to cmdline_option_name, which hands the names out by index.
const OptionRow k_options[] = {
    {"--rom", 1, OPT_ROM},
    {"--config", 1, OPT_CONFIG},
    {"--input", 1, OPT_INPUT},
    {"--input-polled", 1, OPT_INPUT_POLLED},
    {"--input-raw", 1, OPT_INPUT_RAW},
    {"--no-record", 0, OPT_NO_RECORD},
    {"--record", 1, OPT_RECORD},
    {"--lle", 0, OPT_LLE},
    {"--interp-targets", 1, OPT_INTERP_TARGETS},
    {"--frames", 1, OPT_FRAMES},
    {"--hash-at", 1, OPT_HASH_AT},
    {"--dump-png", 1, OPT_DUMP_PNG},
    {"--wav", 1, OPT_WAV},
    {"--wav-seconds", 1, OPT_WAV_SECONDS},
    {"--scale", 1, OPT_SCALE},
    {"--fullscreen", 0, OPT_FULLSCREEN},
    {"--no-pace", 0, OPT_NO_PACE},
    {"--no-audio", 0, OPT_NO_AUDIO},
    {"--save-at", 2, OPT_SAVE_AT},
    {"--load-at", 2, OPT_LOAD_AT},
    {"--load", 1, OPT_LOAD},
    {"--menu-at", 1, OPT_MENU_AT},
    {"--menu-page", 1, OPT_MENU_PAGE},
    {"--selftest-remap", 0, OPT_SELFTEST},
    {"--speedrun", 1, OPT_SPEEDRUN},
    {"--practice-level", 1, OPT_PRACTICE_LEVEL},
    {"--invul", 1, OPT_INVUL},
    {"--dump-window", 1, OPT_DUMP_WINDOW},
    {"--list-drivers", 0, OPT_LIST_DRIVERS},
    {"--help", 0, OPT_HELP},
    {"-h", 0, OPT_HELP_SHORT},
};
constexpr size_t k_option_count = sizeof k_options / sizeof k_options[0];

const OptionRow* find_option(const char* a) {
    for (const OptionRow& r : k_options)
        if (strcmp(r.name, a) == 0) return &r;
    return nullptr;
}

// One option with its values (argv[i + 1 ..]); false for help.
bool apply_option(OptionId id, char** v, RunOptions* o, FrontendSettings* s) {
    switch (id) {
    case OPT_ROM: o->rom_path = v[0]; break;
    case OPT_CONFIG: break;  // taken before the settings file was read
    // The three tape options share one path and one mode, so the last one given replaces the
    // others.
    case OPT_INPUT: o->tape_path = v[0]; o->tape_mode = TAPE_FRAMES; break;
    case OPT_INPUT_POLLED: o->tape_path = v[0]; o->tape_mode = TAPE_POLLED; break;
    case OPT_INPUT_RAW: o->tape_path = v[0]; o->tape_mode = TAPE_RAW; break;
    case OPT_NO_RECORD: o->no_record = true; break;
    case OPT_RECORD: o->record_path = v[0]; break;
    case OPT_LLE: frontend_env_set_lle(); break;
    case OPT_INTERP_TARGETS: {
        // The list is read here, once, so that a file it cannot use is named
        // now: the execution layer consults it only when a translated
        // routine is about to run, which may be never.
        char why[128] = "";
        size_t count = 0;
        uint32_t* list = lle_targets_read_file(v[0], &count, why, sizeof why);
        const bool usable = list != nullptr;
        // The list was needed only for the null test: the path is what gets handed on. free
        // accepts null, so the failed case needs no branch.
        free(list);
        if (usable) {
            frontend_env_set_interp_targets(v[0]);
            break;
        }
        // The reader gives its reason only as text, so a missing file is recognised by comparing
        // with the system's own wording. Other reasons get the hint about file kind and size, and
        // an empty reason means the file held no address.
        if (!strcmp(why, strerror(ENOENT)))
            warn("--interp-targets %s: %s; no routine is kept on the interpreter", v[0], why);
        else if (why[0])
            warn("--interp-targets %s refused: %s (a regular file of at most 1 MiB is read); "
                 "no routine is kept on the interpreter",
                 v[0], why);
        else
            warn("--interp-targets %s holds no address (one hexadecimal address a line); "
                 "no routine is kept on the interpreter",
                 v[0]);
        frontend_env_set_interp_targets(nullptr);
        break;
    }
    case OPT_FRAMES: {
        // The same test as number(), written out because the end of the warning depends on the
        // parsed value, which a caller of number() would not have yet. For example, "abc" becomes
        // 0 and is reported as a run until quit.
        errno = 0;
        char* end = nullptr;
        o->frames = strtoll(v[0], &end, 10);
        if (end == v[0] || *end != 0 || errno == ERANGE)
            warn("--frames '%s' is not a whole number; read as %lld%s", v[0], static_cast<long long>(o->frames),
                 frames_meaning(o->frames));
        break;
    }
    case OPT_HASH_AT: o->hash_at = v[0]; break;
    case OPT_DUMP_PNG: o->dump_png = v[0]; break;
    case OPT_WAV: o->wav_path = v[0]; break;
    case OPT_WAV_SECONDS: {
        char* end = nullptr;
        // strtod also accepts "nan" and "inf". Every comparison with NaN is false, so !(seconds >=
        // 0) catches it where seconds < 0 would not; the upper bound catches infinity.
        const double seconds = strtod(v[0], &end);
        // A negative, NaN or absurd length would write an empty or endless
        // file: the default is used instead, and said.
        if (end == v[0] || !(seconds >= 0) || seconds > 1e9) {
            // Set again rather than left alone, because an earlier --wav-seconds may have replaced
            // the default.
            o->wav_seconds = 10.0;
            warn("--wav-seconds '%s' is not a number of seconds from 0 to 1e9; using 10", v[0]);
        } else {
            o->wav_seconds = seconds;
            if (*end != 0) warn("--wav-seconds '%s' is not a clean number; read as %g", v[0], seconds);
        }
        break;
    }
    case OPT_SCALE: {
        // 0 passes the range test on purpose: cmdline_apply copies only a scale above 0, so 0
        // keeps the file's value. The range is tested on 64 bits before the cast, or 4294967298
        // would shrink to 2 and pass.
        const int64_t n = number("--scale", v[0], " (keep the settings file's scale)");
        if (n < 0 || n > 16) {
            warn("--scale %lld is outside 1..16; using 3", static_cast<long long>(n));
            o->scale = 3;
        } else {
            o->scale = static_cast<int>(n);
        }
        break;
    }
    case OPT_FULLSCREEN: o->fullscreen = true; break;
    case OPT_NO_PACE: o->pacing = false; break;
    case OPT_NO_AUDIO: o->no_audio = true; break;
    case OPT_SAVE_AT:
        // A frame below 1 is stored as it is and reported by cmdline_warn_inert. The path, not the
        // number, marks the option as given.
        o->save_at_frame = number("--save-at", v[0], "");
        o->save_at_path = v[1];
        break;
    case OPT_LOAD_AT:
        o->load_at_frame = number("--load-at", v[0], "");
        o->load_at_path = v[1];
        break;
    case OPT_LOAD: o->load_path = v[0]; break;
    case OPT_MENU_AT: o->menu_at = number("--menu-at", v[0], ""); break;
    case OPT_MENU_PAGE: {
        const char* w = v[0];
        if (!strcmp(w, "controls") || !strcmp(w, "keys")) o->menu_page_steps = 5;
        else if (!strcmp(w, "level")) o->menu_page_steps = 3;
        else if (!strcmp(w, "about")) o->menu_page_steps = 7;
        else {
            // Clears a page chosen by an earlier --menu-page, and keeps cmdline_warn_inert from
            // adding its own complaint about a page without --menu-at.
            o->menu_page_steps = -1;
            warn("--menu-page '%s' is not controls, level or about; the menu opens at its root", w);
        }
        break;
    }
    case OPT_SELFTEST: o->selftest = true; break;
    case OPT_SPEEDRUN:
        // Goes into the settings, not the run options, so "off" or a misspelt word also turns off
        // a practice mode set in the file.
        s->speedrun = strcmp(v[0], "practice") == 0 ? 1 : 0;
        if (strcmp(v[0], "practice") != 0 && strcmp(v[0], "off") != 0)
            warn("--speedrun '%s' is not off or practice; using off", v[0]);
        break;
    case OPT_PRACTICE_LEVEL: o->practice_level = static_cast<int>(number("--practice-level", v[0], "")); break;
    case OPT_INVUL: {
        const int n = static_cast<int>(number("--invul", v[0], ""));
        // A value out of range becomes 0, and the comparison below notices the change: 3 is stored
        // as 0 and warned about, while a typed 0 stays silent.
        o->invul = (n >= 0 && n <= 2) ? n : 0;
        if (n != o->invul) warn("--invul %d is not 0, 1 or 2; using 0", n);
        break;
    }
    case OPT_DUMP_WINDOW: o->dump_window = v[0]; break;
    case OPT_LIST_DRIVERS: break;  // handled before anything else
    case OPT_HELP:
    case OPT_HELP_SHORT: return false;
    }
    return true;
}

// A --hash-at entry the frame loop can match: a clean decimal frame number.
bool hash_entry_usable(const char* p, size_t n) {
    // An empty entry, as between the commas of "5,,7", is refused. Eighteen digits always fit in
    // 64 bits, so the strtoll calls on accepted entries cannot overflow.
    if (n == 0 || n > 18) return false;
    for (size_t i = 0; i < n; ++i)
        if (p[i] < '0' || p[i] > '9') return false;
    return true;
}

}  // namespace

// Null past the last row lets a caller count up from 0 without knowing the table's size.
const char* cmdline_option_name(size_t index) { return index < k_option_count ? k_options[index].name : nullptr; }

// Works from left to right and applies each option at once, so after a usage error the records,
// and settings passed on directly such as --lle, may already be changed. The first help option
// ends the parse, and later mistakes go unreported.
CmdlineResult cmdline_parse(int argc, char** argv, RunOptions* o, FrontendSettings* s) {
    for (int i = 1; i < argc; ++i) {
        const OptionRow* row = find_option(argv[i]);
        if (!row) {
            cmdline_print_usage(stderr);
            warn("unknown option '%s'", argv[i]);
            return CMDLINE_USAGE_ERROR;
        }
        // The last value sits at i + values and must lie below argc. With argc 3, "--save-at 100"
        // at i = 1 gives 1 + 2 >= 3 and is refused; adding a state file makes argc 4 and it
        // passes. What a value looks like is not checked, so "--rom --frames" takes "--frames" as
        // the path.
        if (i + row->values >= argc) {
            cmdline_print_usage(stderr);
            warn("%s needs %s", row->name, row->values == 2 ? "a frame number and a state file" : "a value");
            return CMDLINE_USAGE_ERROR;
        }
        if (!apply_option(row->id, argv + i + 1, o, s)) {
            // Asked for, the usage is the program's output; after a mistake
            // it stays on standard error beside the complaint.
            cmdline_print_usage(stdout);
            return CMDLINE_HELP;
        }
        // Steps over the values, and the loop's own ++i then moves to the next option.
        i += row->values;
    }
    return CMDLINE_RUN;
}

namespace {
// Options whose frame comes after the frame the run ends at.
void warn_past_end(const RunOptions* o, int64_t end) {
    // The comparisons below are strict because the last frame still runs: with an end of 100,
    // --save-at 100 is silent and --save-at 101 is warned about.
    const long long e = static_cast<long long>(end);
    if (o->save_at_path && o->save_at_frame > end)
        warn("--save-at %lld: the run ends at frame %lld first; %s will not be written",
             static_cast<long long>(o->save_at_frame), e, o->save_at_path);
    if (o->load_at_path && o->load_at_frame > end)
        warn("--load-at %lld: the run ends at frame %lld first; %s will not be loaded",
             static_cast<long long>(o->load_at_frame), e, o->load_at_path);
    if (o->menu_at > end)
        warn("--menu-at %lld: the run ends at frame %lld first; the menu will not open",
             static_cast<long long>(o->menu_at), e);
    for (const char* p = o->hash_at; p && *p;) {
        const char* comma = strchr(p, ',');
        const size_t n = comma ? size_t(comma - p) : strlen(p);
        // Entries that are no frame number are passed over here, since cmdline_warn_inert names
        // them. strtoll stops at the comma, so the entry needs no copy.
        if (hash_entry_usable(p, n) && strtoll(p, nullptr, 10) > end)
            warn("--hash-at %.*s: the run ends at frame %lld first; no digest for it", int(n), p, e);
        p += n;
        // After the step p is at a comma or at the final zero; only a comma is skipped, so the
        // loop cannot run past the end of the text.
        if (*p == ',') ++p;
    }
}
}  // namespace

// Only reports and changes nothing. It expects the parsed options and runs before any state is
// loaded, so it judges just what the options alone can tell.
void cmdline_warn_inert(const RunOptions* o) {
    const bool ends = o->frames > 0;
    // Where a --load run ends depends on the state's frame: it is told
    // once the state is loaded (cmdline_warn_before_state).
    if (ends && !o->load_path) warn_past_end(o, o->frames);
    // Text without digits also ends here: "--save-at abc" is read as 0, so it gets the number
    // warning first and then this one.
    if (o->save_at_path && o->save_at_frame <= 0)
        warn("--save-at %lld: frames count from 1; %s will not be written", static_cast<long long>(o->save_at_frame),
             o->save_at_path);
    if (o->load_at_path && o->load_at_frame <= 0)
        warn("--load-at %lld: frames count from 1; %s will not be loaded", static_cast<long long>(o->load_at_frame),
             o->load_at_path);
    if (o->dump_window && !ends && o->menu_at < 0)
        warn("--dump-window %s needs --frames N (or --menu-at N); no window dump will be written", o->dump_window);
    if (o->menu_page_steps >= 0 && o->menu_at < 0) warn("--menu-page needs --menu-at N; ignored");
    // The open menu holds the game, so frame N of --frames would never come:
    // the frames the menu presents count towards it instead.
    if (ends && o->menu_at > 0 && o->menu_at < o->frames && !o->dump_window)
        warn("--menu-at %lld: the menu holds the game from frame %lld on; the frames it presents count "
             "towards --frames %lld",
             static_cast<long long>(o->menu_at), static_cast<long long>(o->menu_at),
             static_cast<long long>(o->frames));
    if (o->invul && o->practice_level < 0) warn("--invul needs --practice-level N; ignored");
    if (o->hash_at) {
        // Counts good entries so that a list without any gets a closing warning. "5,x" warns only
        // about x, "x,y" warns about both and then about the whole list, and an empty list skips
        // the loop and gets the closing warning alone.
        int usable = 0;
        const char* p = o->hash_at;
        while (*p) {
            const char* comma = strchr(p, ',');
            const size_t n = comma ? size_t(comma - p) : strlen(p);
            if (hash_entry_usable(p, n)) ++usable;
            else warn("--hash-at entry '%.*s' is not a frame number; ignored", int(n), p);
            p += n;
            if (*p == ',') ++p;
        }
        if (usable == 0) warn("--hash-at '%s' names no frame; no digests will be printed", o->hash_at);
    }
}

// To be called once the state is loaded, with the frame it was saved at. place() is asked only
// about frames not past that one, so "before" and "at" cover every case.
void cmdline_warn_before_state(const RunOptions* o, int64_t state_frame) {
    // The first frame run after the load is state_frame + 1.
    auto place = [state_frame](int64_t f) { return f < state_frame ? "before" : "at"; };
    const long long st = static_cast<long long>(state_frame);
    // With --frames 50 and a state at frame 80, the run still does frame 81 and stops there. The
    // end handed to warn_past_end is then 81, not 50, and a --save-at 82 is reported as too late.
    if (o->frames > 0 && o->frames <= state_frame)
        warn("--frames %lld is %s the loaded state's frame %lld; the run ends after its first frame",
             static_cast<long long>(o->frames), place(o->frames), st);
    // The run ends at frame --frames, or after its first frame when that is
    // not past the state's frame.
    if (o->frames > 0) warn_past_end(o, o->frames > state_frame ? o->frames : state_frame + 1);
    const bool load_at_fires = o->load_at_path && o->load_at_frame > state_frame;
    // Frames of 0 or less are left out because cmdline_warn_inert has already reported them; the
    // --save-at and --menu-at tests below do the same.
    if (o->load_at_path && o->load_at_frame > 0 && !load_at_fires)
        warn("--load-at %lld is %s the loaded state's frame %lld; %s will not be loaded",
             static_cast<long long>(o->load_at_frame), place(o->load_at_frame), st, o->load_at_path);
    // A --load-at still to come may move the counter back to any frame.
    if (load_at_fires) return;
    // The state's own frame is not run again: with a state at 100, --save-at 100 is reported and
    // 101 is not.
    if (o->save_at_path && o->save_at_frame > 0 && o->save_at_frame <= state_frame)
        warn("--save-at %lld is %s the loaded state's frame %lld; %s will not be written",
             static_cast<long long>(o->save_at_frame), place(o->save_at_frame), st, o->save_at_path);
    if (o->menu_at > 0 && o->menu_at <= state_frame)
        warn("--menu-at %lld is %s the loaded state's frame %lld; the menu will not open",
             static_cast<long long>(o->menu_at), place(o->menu_at), st);
    for (const char* p = o->hash_at; p && *p;) {
        const char* comma = strchr(p, ',');
        const size_t n = comma ? size_t(comma - p) : strlen(p);
        if (hash_entry_usable(p, n)) {
            const long long f = strtoll(p, nullptr, 10);
            // Only entries up to the state's frame are named here; those past the end were handled
            // by warn_past_end.
            if (f <= state_frame)
                warn("--hash-at %lld is %s the loaded state's frame %lld; no digest", f, place(f), st);
        }
        p += n;
        if (*p == ',') ++p;
    }
}

// Lays the command line over the file's values first and checks ranges afterwards, so a bad scale
// in the file goes unmentioned when --scale replaces it. The caller passes a copy of the settings
// and puts it into force itself.
void cmdline_apply(const RunOptions* o, FrontendSettings* s) {
    if (o->scale > 0) s->scale = o->scale;
    if (s->scale < 1 || s->scale > 16) {
        // A bad --scale became 3 when it was read; this one came from the file.
        fprintf(stderr, "config: scale %d is outside 1..16; using 3\n", s->scale);
        // Falls back to 3 rather than the nearest limit, so a scale of 40 becomes 3, not 16.
        s->scale = 3;
    }
    // The flags work one way: they can turn fullscreen on and audio off, but their absence leaves
    // the file's choice alone.
    if (o->fullscreen) s->fullscreen = 1;
    if (o->no_audio) s->audio = 0;
    if (s->volume < 0 || s->volume > 100) {
        // Moves to the nearer limit: -5 becomes 0 and 150 becomes 100.
        const int32_t v = s->volume < 0 ? 0 : 100;
        fprintf(stderr, "config: volume %d is outside 0..100; using %d\n", s->volume, v);
        s->volume = v;
    }
    // The output stage works only between these rates, and a rate near zero
    // would divide the per-frame sample count down to nothing.
    if (s->audio_rate < AUDIO_RATE_MIN || s->audio_rate > AUDIO_RATE_MAX) {
        // Clamped to the nearer limit like the volume. start_up uses the rate for the audio stream
        // and the WAV file, so this has to happen before either is opened.
        const int32_t r = s->audio_rate < AUDIO_RATE_MIN ? AUDIO_RATE_MIN : AUDIO_RATE_MAX;
        fprintf(stderr, "config: audio_rate %d is outside %d..%d Hz; using %d\n", s->audio_rate, AUDIO_RATE_MIN,
                AUDIO_RATE_MAX, r);
        s->audio_rate = r;
    }
}
