// The host shell's command line: usage text, the unknown-option check and
// the parse into `HostOptions`.
#include <cstdio>
#include <cstring>
#include <vector>

#include "cpu/coverage.h"
#include "host/host_cmdline.h"
#include "host/host_shell_internal.h"

namespace {

// Sorts the command line into a HostOptions record and leaves in argv whatever it does not know.
// host_parse_args must run before host_check_unknown_options, because the check rejects any
// argument that starts with a dash and has more after it, known options included.
// host_image_argument finds the ROM by a scan of its own and changes nothing. Both scans share
// host_option_takes_value, so that an option's value is not taken for the ROM.
const char* const k_usage_lines[] = {
    "  <rom>                 ROM to run. Optional: the launcher or a",
    "                        cached rom.cfg supplies one otherwise.",
    "  --rom <path>          the same thing under a flag, for callers",
    "                        that build a command line programmatically.",
    "  --no-launcher         boot straight into the game.",
    "  --launcher            force the launcher even with a ROM given.",
    "  --config <path>       use this config.ini instead of anchoring to",
    "                        the executable's directory.",
    "  --expose-coverage-mod show the optional Coverage Capture mod.",
    "  --coverage-capture=on|off override capture for this run.",
    "  --paused              start paused.",
    "  --script <path>       run an input script.",
    "  --framedump <dir>     write frames to this directory.",
    "  --resume-state <path> load this save state before the first frame,",
    "                        then delete it (the in-game launcher's restart).",
    "  --help, -h            this message.",
};

// A new entry also needs its own branch in host_parse_args: the last branch there stores the value
// of any option not named before it as resume_state.
const char* const k_value_options[] = {"--rom", "--config", "--script", "--framedump", "--resume-state"};

// Neither an empty argument nor a lone "-" counts as a ROM.
bool is_positional(const char* a) { return a && a[0] != '-' && a[0] != 0; }

const char* program_of(int argc, char* const* argv) {
    return argc > 0 && argv && argv[0] && argv[0][0] ? argv[0] : "<game>";
}

// The absolute form in `buffer` when there is one, else the text itself.
const char* absolute_or_text(const char* text, char* buffer) {
    // Null passes through, so an option that was not given stays null.
    if (!text) return nullptr;
    return host_abs_path(text, buffer, HOST_PATH_SIZE) ? buffer : text;
}

}  // namespace

bool host_option_takes_value(const char* arg) {
    // Compares the whole argument, so "--rom=game" does not match and is left over as unknown.
    if (!arg) return false;
    for (const char* o : k_value_options)
        if (strcmp(arg, o) == 0) return true;
    return false;
}

const char* host_image_argument(int argc, char* const* argv) {
    const char* rom = nullptr;
    const char* positional = nullptr;
    for (int i = 1; argv && i < argc; ++i) {
        const char* a = argv[i];
        if (!a) continue;
        if (host_option_takes_value(a)) {
            // An option at the very end without its value stops the scan without a message;
            // host_parse_args reports that case.
            if (i + 1 >= argc) break;
            // The last --rom wins, while among bare arguments the first one does.
            if (strcmp(a, "--rom") == 0) rom = argv[i + 1];
            ++i;
        } else if (!positional && is_positional(a)) {
            positional = a;
        }
    }
    return rom ? rom : positional;
}

void host_usage(const char* program, const char* extra) {
    fprintf(stderr, "usage: %s [options] [<rom>]\n\n", program && *program ? program : "<game>");
    for (const char* line : k_usage_lines) fprintf(stderr, "%s\n", line);
    if (extra && *extra) fputs(extra, stderr);
}

// Returns 1 when nothing is left to complain about and 0 at the first unknown option, after
// printing it with the usage text.
int host_check_unknown_options(int argc, char** argv, const char* program, const char* extra) {
    for (int i = 1; argv && i < argc; ++i) {
        const char* a = argv[i];
        // A lone "-" and leftover bare arguments pass without complaint.
        if (!a || a[0] != '-' || a[1] == 0) continue;
        fprintf(stderr, "unknown option: %s\n\n", a);
        host_usage(program && *program ? program : (argc > 0 ? argv[0] : nullptr), extra);
        return 0;
    }
    return 1;
}

// Returns 1 on success, help included, and 0 after an error. The argv array needs a writable slot
// at argv[argc], as the one given to main has, because the closing null may land there.
int host_parse_args(int* argc_io, char*** argv_io, HostOptions* o) {
    if (!o) return 0;
    memset(o, 0, sizeof *o);
    // -1 means that the command line says nothing; the 0 left by the clear would mean "off".
    o->coverage_capture = -1;
    if (!argc_io || !argv_io) return 0;
    const int argc = *argc_io;
    char** argv = *argv_io;
    if (argc > 0 && !argv) return 0;
    const char* program = program_of(argc, argv);

    const char* rom = nullptr;
    const char* positional = nullptr;
    // The vector is only rewritten once the whole walk succeeded.
    std::vector<char*> kept;
    for (int i = 1; i < argc; ++i) {
        char* a = argv[i];
        if (!a) continue;
        if (!strcmp(a, "--help") || !strcmp(a, "-h")) {
            o->help = 1;
        } else if (!strcmp(a, "--no-launcher")) {
            o->no_launcher = 1;
        } else if (!strcmp(a, "--launcher")) {
            o->launcher = 1;
        } else if (!strcmp(a, "--paused")) {
            o->paused = 1;
        } else if (!strcmp(a, "--expose-coverage-mod")) {
            o->expose_coverage_mod = 1;
        } else if (!strncmp(a, "--coverage-capture=", 19)) {
            // 19 is the length of "--coverage-capture=", so v starts at the word after the equals
            // sign. Without that sign the argument is kept as unknown.
            const char* v = a + 19;
            if (!strcmp(v, "on")) {
                o->coverage_capture = 1;
            } else if (!strcmp(v, "off")) {
                o->coverage_capture = 0;
            } else {
                fputs("--coverage-capture requires on or off\n", stderr);
                return 0;
            }
        } else if (host_option_takes_value(a)) {
            if (i + 1 >= argc || !argv[i + 1]) {
                fprintf(stderr, "%s requires a path\n\n", a);
                host_usage(program, nullptr);
                return 0;
            }
            // The next argument is taken whatever it looks like: "--rom --paused" makes "--paused"
            // the ROM path.
            const char* v = argv[++i];
            if (!strcmp(a, "--rom")) rom = v;
            else if (!strcmp(a, "--config")) o->config = v;
            else if (!strcmp(a, "--script")) o->script = v;
            else if (!strcmp(a, "--framedump")) o->framedump = v;
            else o->resume_state = v;
        } else if (!positional && is_positional(a)) {
            positional = a;
        } else {
            // Unknown options land here, and so does every bare argument after the first.
            kept.push_back(a);
        }
    }
    if (argc > 0) {
        // Moves the kept arguments up behind the program name, which stays. "prog --paused --foo
        // game" becomes "prog --foo" with a count of 2. At most argc - 1 are kept, so the closing
        // null goes no further than argv[argc].
        for (size_t k = 0; k < kept.size(); ++k) argv[k + 1] = kept[k];
        argv[kept.size() + 1] = nullptr;
        *argc_io = int(kept.size()) + 1;
    }

    // Help leaves before the conflict check and the path work, so rom is still null and the other
    // paths are as typed. The caller has to test help itself.
    if (o->help) return 1;
    if (o->launcher && o->no_launcher) {
        fputs("--launcher and --no-launcher are mutually exclusive\n\n", stderr);
        host_usage(program, nullptr);
        return 0;
    }
    // Compares the texts as typed, so two spellings of one path still bring the note.
    if (rom && positional && strcmp(rom, positional) != 0)
        fprintf(stderr, "note: --rom %s overrides the positional ROM %s\n", rom, positional);
    // The pointers may lead into buffers inside the record itself, so a plain copy of HostOptions
    // would still point into the first one.
    o->rom = absolute_or_text(rom ? rom : positional, o->rom_buf);
    o->config = absolute_or_text(o->config, o->config_buf);
    o->script = absolute_or_text(o->script, o->script_buf);
    o->framedump = absolute_or_text(o->framedump, o->framedump_buf);
    o->resume_state = absolute_or_text(o->resume_state, o->resume_state_buf);
    // Reached only by a successful parse without help, so a failed one leaves the coverage
    // settings alone.
    coverage_set_cli(o->expose_coverage_mod, -1, o->coverage_capture);
    return 1;
}
