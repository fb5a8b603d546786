/*
 * Tests the command line from raw arguments to the settings a run uses. Most tests go through
 * parse(), which runs cmdline_parse on fresh defaults and returns the result, options, settings
 * and both output streams together. Others call the scans that look at argv directly, the clamping
 * in cmdline_apply, and the two warning functions that name options which cannot act. Expected
 * messages are mostly compared in full, so a change of wording in the parser has to be made here
 * too. The README's option table and the interpreter target list are checked against real files.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/image_identity.h"
#include "frontend/frontend_fixture.h"
#include "frontend/cmdline.h"
#include "frontend/settings.h"

namespace {
// Everything one parse produced. `err` and `out` hold only what cmdline_parse itself printed,
// because the capture starts just before the call and ends just after it.
struct Parsed {
    CmdlineResult result;
    RunOptions o;
    FrontendSettings s;
    std::string err;
    std::string out;
};

// Puts the program name in front, as main would receive it, and sets defaults first, so a field no
// argument touches has its default value. The caller must not be capturing stdout or stderr
// already: googletest allows one capture per stream at a time.
Parsed parse(std::vector<const char*> args) {
    args.insert(args.begin(), "zep_sdl");
    std::vector<char*> argv;
    // The argv entries point at the caller's own strings. A pointer the parser keeps in the
    // options therefore outlives this local vector, but not the caller's string.
    for (const char* a : args) argv.push_back(const_cast<char*>(a));
    Parsed p;
    run_options_defaults(&p.o);
    settings_reset_defaults(&p.s);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    p.result = cmdline_parse(static_cast<int>(argv.size()), argv.data(), &p.o, &p.s);
    p.err = testing::internal::GetCapturedStderr();
    p.out = testing::internal::GetCapturedStdout();
    return p;
}
}  // namespace

TEST(Cmdline, UsageTextIsTheTenLines) {
    testing::internal::CaptureStderr();
    cmdline_print_usage(stderr);
    std::string u = testing::internal::GetCapturedStderr();
    char crc[16];
    // The checksum is formatted from `k_supported_image`, so the expected text follows the
    // supported image instead of repeating its number. Eight digits and the terminator fit in the
    // 16 bytes.
    snprintf(crc, sizeof crc, "%08X", static_cast<unsigned>(k_supported_image.crc32));
    const std::string expect =
        "usage: zep_sdl --rom <path.sfc> [--config ini] [--scale N] [--fullscreen]\n"
        "               [--input tape | --input-polled tape | --input-raw rec] [--no-record] [--lle] [--interp-targets f]\n"
        "               [--frames N] [--hash-at a,b,..] [--dump-png path] [--no-pace]\n"
        "               [--no-audio] [--wav path [--wav-seconds S]]\n"
        "               [--save-at N state] [--load state] [--load-at N state]\n"
        "               [--menu-at N [--menu-page controls|level|about]] [--selftest-remap]\n"
        "               [--speedrun off|practice] [--practice-level N [--invul N]] [--dump-window path]\n"
        "               [--list-drivers]\n"
        "Without --rom (or rom= in the ini) the .sfc/.smc files next to the binary and in the\n"
        "current directory are tried. Needs The Amber Crown (USA), CRC32 " + std::string(crc) + ".\n";
    EXPECT_EQ(u, expect);
}

TEST(Cmdline, ErrorsAndHelp) {
    struct Case { std::vector<const char*> args; CmdlineResult expect; };
    // An option that takes values must find all of them: `--save-at 5` has its frame but no path
    // and is an error. In the last row `--help` ends the parse before `--bogus` is looked at, and
    // `--no-audio` ahead of it does not matter.
    const Case k_cases[] = {
        {{"--help"}, CMDLINE_HELP},
        {{"-h"}, CMDLINE_HELP},
        {{"--bogus"}, CMDLINE_USAGE_ERROR},
        {{"--frames"}, CMDLINE_USAGE_ERROR},              // value missing
        {{"--config"}, CMDLINE_USAGE_ERROR},              // last argument without value
        {{"--save-at", "5"}, CMDLINE_USAGE_ERROR},        // needs frame and path
        {{"--menu-page"}, CMDLINE_USAGE_ERROR},
        {{"--rom", "x.sfc", "extra"}, CMDLINE_USAGE_ERROR},
        {{"--no-audio", "--help", "--bogus"}, CMDLINE_HELP},  // first stop wins
    };
    for (const Case& c : k_cases) {
        Parsed p = parse(c.args);
        EXPECT_EQ(p.result, c.expect) << c.args[0];
        // Help asked for is output; a mistake's usage goes beside its complaint.
        const std::string& usage = c.expect == CMDLINE_HELP ? p.out : p.err;
        EXPECT_EQ(usage.rfind("usage: zep_sdl", 0), 0u) << c.args[0];
        // The other stream must stay empty, so the usage text can't be printed to both.
        EXPECT_EQ((c.expect == CMDLINE_HELP ? p.err : p.out), "") << c.args[0];
    }
}

TEST(Cmdline, Values) {
    // One long command line covers many options at once. `-4` after `--load-at` must be taken as
    // its frame although it begins with a dash, and `keys` has to give the same page as
    // `controls`.
    Parsed p = parse({"--rom", "r.sfc", "--config", "c.ini", "--frames", "12junk", "--scale", "x",
                      "--save-at", "30", "s.state", "--load-at", "-4", "l.state", "--menu-at", "9",
                      "--menu-page", "keys", "--speedrun", "practice", "--invul", "5",
                      "--practice-level", "20", "--wav-seconds", "2.5", "--input-polled", "t.tape",
                      "--no-pace", "--no-audio", "--fullscreen", "--no-record"});
    ASSERT_EQ(p.result, CMDLINE_RUN) << p.err;
    EXPECT_STREQ(p.o.rom_path, "r.sfc");
    EXPECT_EQ(p.o.frames, 12);       // trailing junk ignored
    EXPECT_EQ(p.o.scale, 0);         // leading junk gives 0
    EXPECT_EQ(p.o.save_at_frame, 30);
    EXPECT_STREQ(p.o.save_at_path, "s.state");
    EXPECT_EQ(p.o.load_at_frame, -4);
    EXPECT_EQ(p.o.menu_at, 9);
    EXPECT_EQ(p.o.menu_page_steps, 5);
    EXPECT_EQ(p.s.speedrun, 1);
    EXPECT_EQ(p.o.invul, 0);         // out of 0..2
    EXPECT_EQ(p.o.practice_level, 20);
    EXPECT_DOUBLE_EQ(p.o.wav_seconds, 2.5);
    EXPECT_EQ(p.o.tape_mode, TAPE_POLLED);
    EXPECT_FALSE(p.o.pacing);
    EXPECT_TRUE(p.o.no_audio && p.o.fullscreen && p.o.no_record);
    // This command line has a frame limit and a tape, and either one is enough to make a run
    // non-interactive, as the InteractiveRuns test shows separately.
    EXPECT_FALSE(run_is_interactive(&p.o));

    struct Page { const char* word; int steps; };
    // A word that is no known page gives -1 and does not stop the parse with an error.
    for (Page pg : {Page{"controls", 5}, Page{"level", 3}, Page{"about", 7}, Page{"other", -1}})
        EXPECT_EQ(parse({"--menu-page", pg.word}).o.menu_page_steps, pg.steps) << pg.word;
}

TEST(Cmdline, InteractiveRuns) {
    auto interactive = [](std::vector<const char*> args) {
        Parsed p = parse(args);
        return run_is_interactive(&p.o);
    };
    EXPECT_TRUE(interactive({}));
    EXPECT_TRUE(interactive({"--frames", "0"}));    // 0 means run until quit
    EXPECT_FALSE(interactive({"--frames", "-1"}));  // negative: scripted, never stops
    EXPECT_FALSE(interactive({"--selftest-remap"}));
    EXPECT_FALSE(interactive({"--input", "t"}));
}

TEST(Cmdline, ConfigAndDriverListAreFoundAnywhere) {
    const char* a1[] = {"zep_sdl", "--config", "one.ini", "--config", "two.ini"};
    // The scan covers the whole of argv and the last `--config` wins.
    EXPECT_STREQ(cmdline_config_override(5, const_cast<char**>(a1)), "two.ini");
    const char* a2[] = {"zep_sdl", "--rom", "x", "--config"};
    // A `--config` at the very end has no value to return, so the scan must give null and not read
    // past the count it was passed.
    EXPECT_EQ(cmdline_config_override(4, const_cast<char**>(a2)), nullptr);
    const char* a3[] = {"zep_sdl", "--bogus", "--list-drivers"};
    // The unknown `--bogus` does not stop this scan, unlike cmdline_parse. With a count of 2 the
    // flag lies beyond the end and must not be seen, although it is still in the array.
    EXPECT_TRUE(cmdline_wants_driver_list(3, const_cast<char**>(a3)));
    EXPECT_FALSE(cmdline_wants_driver_list(2, const_cast<char**>(a3)));
}

TEST(Cmdline, Clamps) {
    struct Case { int override_scale; int32_t scale, volume, rate; int32_t e_scale, e_volume, e_rate; };
    // The three fields are limited differently. A scale outside 1..16 becomes 3, not the nearest
    // bound: an override of 20 over a file value of 5 gives 3. Volume and rate move to the nearest
    // bound, so 150 becomes 100 and 7999 becomes 8000.
    static const Case k_cases[] = {
        {0, 5, 50, 48000, 5, 50, 48000},       // scale 0 keeps the file's value
        {20, 5, 50, 48000, 3, 50, 48000},      // out of 1..16 becomes 3
        {0, 17, 50, 48000, 3, 50, 48000},
        {0, 0, 50, 48000, 3, 50, 48000},
        {16, 5, 150, 48000, 16, 100, 48000},
        {0, 1, -3, 48000, 1, 0, 48000},
        {0, 3, 100, 0, 3, 100, 8000},          // a zero rate would divide by zero later
        {0, 3, 100, 7999, 3, 100, 8000},
        {0, 3, 100, 1000000, 3, 100, 192000},
        {0, 3, 100, 192000, 3, 100, 192000},
    };
    for (const Case& c : k_cases) {
        RunOptions o;
        run_options_defaults(&o);
        // The override goes into the options and the file's values into the settings;
        // cmdline_apply merges the first into the second and limits the result in place.
        o.scale = c.override_scale;
        FrontendSettings s;
        settings_reset_defaults(&s);
        s.scale = c.scale;
        s.volume = c.volume;
        s.audio_rate = c.rate;
        cmdline_apply(&o, &s);
        EXPECT_EQ(s.scale, c.e_scale);
        EXPECT_EQ(s.volume, c.e_volume);
        EXPECT_EQ(s.audio_rate, c.e_rate);
    }
    RunOptions o;
    run_options_defaults(&o);
    o.no_audio = true;
    o.fullscreen = true;
    FrontendSettings s;
    settings_reset_defaults(&s);
    cmdline_apply(&o, &s);
    // The flags work in opposite directions: `no_audio` clears a setting, while `fullscreen` sets
    // one.
    EXPECT_EQ(s.audio, 0);
    EXPECT_EQ(s.fullscreen, 1);
}

// The README's option table is where users look: every option the parser
// knows must be there, and the table must not name one it does not.
TEST(Cmdline, ReadmeListsEveryOption) {
    std::ifstream f(ZEP_SOURCE_DIR "/README.md");
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const size_t start = text.find("### Options");
    ASSERT_NE(start, std::string::npos) << "README.md has no Options section";
    // If no heading of the same level follows, `end` is npos. The length `end - start` is then
    // still larger than the rest of the text, and substr stops at the end of the file.
    const size_t end = text.find("\n### ", start + 1);
    std::istringstream rows(text.substr(start, end - start));
    std::set<std::string> documented;
    for (std::string line; std::getline(rows, line);) {
        if (line.rfind("| `", 0) != 0) continue;
        // Keeps only the first cell, so an option mentioned in a description does not count as
        // documented. The search starts at 2 to get past the opening bar: "| `--rom` | path |"
        // gives "| `--rom`".
        const std::string first = line.substr(0, line.find(" |", 2));
        // The capture ends at the first character an option name can't have, so "`--scale N`"
        // yields `--scale`. A cell may name several options, each behind its own backtick. `first`
        // and `opt` must outlive the iterator, which refers to both.
        std::regex opt("`(--[a-z0-9-]+|-h)");
        for (auto it = std::sregex_iterator(first.begin(), first.end(), opt); it != std::sregex_iterator(); ++it)
            documented.insert((*it)[1]);
    }
    std::set<std::string> known;
    // The names are fetched by index until null marks the end of the parser's list.
    for (size_t i = 0; cmdline_option_name(i); ++i) known.insert(cmdline_option_name(i));
    // Both directions are needed: this loop finds options the README lacks, the next one finds
    // README entries the parser does not know.
    for (const std::string& o : known) EXPECT_TRUE(documented.count(o)) << o << " is missing from README.md";
    for (const std::string& o : documented) EXPECT_TRUE(known.count(o)) << o << " in README.md is not an option";
}

namespace {
// Returns only the warnings. parse() has finished its own capture before this one starts, and
// whatever it printed is dropped with `p`.
std::string warnings_before_state(std::vector<const char*> args, int64_t state_frame) {
    Parsed p = parse(args);
    testing::internal::CaptureStderr();
    cmdline_warn_before_state(&p.o, state_frame);
    return testing::internal::GetCapturedStderr();
}
}  // namespace

// Frame numbers keep counting from the loaded state's frame: an option at
// or before it never acts, and says so; one after it says nothing.
TEST(Cmdline, OptionsAtOrBeforeTheLoadedStatesFrameAreNamed) {
    struct Case {
        std::vector<const char*> args;
        int64_t state_frame;
        std::string err;
        const char* why;
    };
    // Each expected text is the whole output, so the order of the warnings counts as well as their
    // wording. A frame below the state's is called "before" and an equal one "at". In a
    // `--hash-at` list each frame is judged alone: of 60, 61 and 90 with a state at 60, only 60 is
    // named.
    const Case k_cases[] = {
        {{"--frames", "10", "--hash-at", "5"}, 60,
         "zep_sdl: --frames 10 is before the loaded state's frame 60; the run ends after its first frame\n"
         "zep_sdl: --hash-at 5 is before the loaded state's frame 60; no digest\n",
         "the issue's own case: ends at once, no digest"},
        {{"--frames", "100", "--hash-at", "60,61,90"}, 60,
         "zep_sdl: --hash-at 60 is at the loaded state's frame 60; no digest\n",
         "the state's own frame was never run here; 61 is the first"},
        {{"--save-at", "30", "s.state", "--menu-at", "60"}, 60,
         "zep_sdl: --save-at 30 is before the loaded state's frame 60; s.state will not be written\n"
         "zep_sdl: --menu-at 60 is at the loaded state's frame 60; the menu will not open\n",
         "save and menu frames"},
        {{"--load-at", "20", "l.state", "--hash-at", "5"}, 60,
         "zep_sdl: --load-at 20 is before the loaded state's frame 60; l.state will not be loaded\n"
         "zep_sdl: --hash-at 5 is before the loaded state's frame 60; no digest\n",
         "a --load-at that never fires cannot move the counter back"},
        {{"--load-at", "70", "l.state", "--hash-at", "5", "--save-at", "3", "s.state"}, 60, "",
         "a --load-at to come may move the counter back to any frame"},
        {{"--frames", "61", "--hash-at", "61", "--save-at", "61", "s.state"}, 60, "", "all after the state: silent"},
        {{"--hash-at", "5"}, 0, "", "a state saved at frame 0: every frame is after it"},
        // Where such a run ends is known only now: at --frames, or after the
        // first frame when --frames is not past the state's.
        {{"--frames", "100", "--hash-at", "150"}, 60,
         "zep_sdl: --hash-at 150: the run ends at frame 100 first; no digest for it\n", "past the end"},
        {{"--frames", "3", "--hash-at", "7,8"}, 6,
         "zep_sdl: --frames 3 is before the loaded state's frame 6; the run ends after its first frame\n"
         "zep_sdl: --hash-at 8: the run ends at frame 7 first; no digest for it\n",
         "frame 7 is the one frame this run has"},
    };
    for (const Case& c : k_cases) {
        // Adds the row's reason to a failure message, since the rows share one assertion.
        SCOPED_TRACE(c.why);
        EXPECT_EQ(warnings_before_state(c.args, c.state_frame), c.err);
    }
}

// Before the state is loaded, the end of a --load run is not known: nothing
// is said about options past --frames (frame 7 of this run does come).
TEST(Cmdline, PastTheEndWaitsForTheLoadedState) {
    // Had the state been saved at frame 6, this run would still play frame 7 and write the digest,
    // so a warning now could be wrong. The second command line has no `--load`, and its end at
    // frame 3 is already certain.
    Parsed p = parse({"--load", "s.state", "--frames", "3", "--hash-at", "7"});
    testing::internal::CaptureStderr();
    cmdline_warn_inert(&p.o);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    p = parse({"--frames", "3", "--hash-at", "7"});
    testing::internal::CaptureStderr();
    cmdline_warn_inert(&p.o);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "zep_sdl: --hash-at 7: the run ends at frame 3 first; no digest for it\n");
}

// The target list is read when the option is parsed: a file the list
// cannot use is named at once with its reason, without blocking on a FIFO
// or reading a huge file, and no list is passed on.
TEST(Cmdline, InterpreterTargetListIsCheckedWhenParsed) {
    const std::string dir = scratch_dir("interp_targets");
    write_text(dir + "/good.txt", "c08000\n; a comment\n00a07c\n");
    write_text(dir + "/empty.txt", "; nothing but this\n");
    std::filesystem::create_directories(dir + "/folder");
    // A FIFO without a writer blocks an ordinary open for reading, so a parser that opened it that
    // way would hang here. mkfifo fails if the name exists, which means the scratch directory has
    // to start without one.
    ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
    {
        // 4 GiB without the disk space: a sparse file.
        const int fd = open((dir + "/huge.txt").c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        // ftruncate extends the file without writing data. 4 << 30 does not fit a 32-bit int, so
        // the operand is made an `off_t` before the shift.
        ASSERT_EQ(ftruncate(fd, off_t(4) << 30), 0);
        close(fd);
    }
    // Every refusal ends with this sentence, whatever its reason.
    const std::string tail = "; no routine is kept on the interpreter\n";
    struct Case {
        std::string path;
        std::string err;  // empty: accepted
    };
    // The rows cover a path that does not exist, three kinds of path that are not regular files,
    // one file over the size limit and one that holds only a comment. `good.txt` also has a
    // comment line, which must not spoil the addresses around it.
    const Case k_cases[] = {
        {dir + "/good.txt", ""},
        {dir + "/missing.txt", "zep_sdl: --interp-targets " + dir + "/missing.txt: No such file or directory" + tail},
        {dir + "/folder", "zep_sdl: --interp-targets " + dir +
                              "/folder refused: not a regular file (a regular file of at most 1 MiB is read)" + tail},
        {"/dev/zero", "zep_sdl: --interp-targets /dev/zero refused: not a regular file (a regular file of at most 1 "
                      "MiB is read)" + tail},
        {dir + "/fifo", "zep_sdl: --interp-targets " + dir +
                            "/fifo refused: not a regular file (a regular file of at most 1 MiB is read)" + tail},
        {dir + "/huge.txt", "zep_sdl: --interp-targets " + dir +
                                "/huge.txt refused: larger than 1048576 bytes (a regular file of at most 1 MiB is read)" +
                                tail},
        {dir + "/empty.txt", "zep_sdl: --interp-targets " + dir +
                                 "/empty.txt holds no address (one hexadecimal address a line)" + tail},
    };
    for (const Case& c : k_cases) {
        SCOPED_TRACE(c.path);
        // Set again for each row, because the row before may have replaced or removed it. Starting
        // from "stale" shows that a refusal really clears the variable; a parser that merely left
        // it alone would fail.
        setenv("ORVIK_LLE_INTERP_TARGET_FILE", "stale", 1);
        Parsed p = parse({"--interp-targets", c.path.c_str()});
        // A refused list is not a usage error: the run goes on without it.
        EXPECT_EQ(p.result, CMDLINE_RUN);
        EXPECT_EQ(p.err, c.err);
        const char* env = getenv("ORVIK_LLE_INTERP_TARGET_FILE");
        if (c.err.empty()) EXPECT_STREQ(env, c.path.c_str());
        else EXPECT_EQ(env, nullptr) << "a refused list is not passed on";
    }
    // The environment belongs to the whole process, so the variable is removed before other tests
    // run.
    unsetenv("ORVIK_LLE_INTERP_TARGET_FILE");
}
