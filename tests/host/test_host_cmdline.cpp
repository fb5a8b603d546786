// The host command line: the parse's result, the vector it leaves and its
// messages, the unknown-option check, and the path helpers.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cpu/coverage.h"
#include "host/host_cmdline.h"
#include "host_shell_test_util.h"

namespace {

// Checks the host's command line by running its parser over argument vectors the test owns, then
// comparing the result, the option fields, the arguments left over and the messages byte for byte.
// The function below builds the expected help text, which many error cases append to their
// message. The path tests steer the executable's location through the APPIMAGE variable and
// temporary directories. Parsing also sets process-wide coverage state, so the order of parses
// within a test matters.
std::string usage_text(const std::string& program) {
    return "usage: " + program +
           " [options] [<rom>]\n\n"
           "  <rom>                 ROM to run. Optional: the launcher or a\n"
           "                        cached rom.cfg supplies one otherwise.\n"
           "  --rom <path>          the same thing under a flag, for callers\n"
           "                        that build a command line programmatically.\n"
           "  --no-launcher         boot straight into the game.\n"
           "  --launcher            force the launcher even with a ROM given.\n"
           "  --config <path>       use this config.ini instead of anchoring to\n"
           "                        the executable's directory.\n"
           "  --expose-coverage-mod show the optional Coverage Capture mod.\n"
           "  --coverage-capture=on|off override capture for this run.\n"
           "  --paused              start paused.\n"
           "  --script <path>       run an input script.\n"
           "  --framedump <dir>     write frames to this directory.\n"
           "  --resume-state <path> load this save state before the first frame,\n"
           "                        then delete it (the in-game launcher's restart).\n"
           "  --help, -h            this message.\n";
}

// Kept in one place for the test's life: the options point into their own
// buffers and into the argument texts.
struct Parsed {
    // Nonzero when the parse accepted the arguments. The vector of leftovers is filled only in
    // that case.
    int ok;
    HostOptions o;
    std::vector<std::string> args;
    std::vector<std::string> left;  // the vector after the parse, without argv[0]
    Captured io;
};

// Returns the result on the heap, so the options' pointers into their own buffers stay valid when
// it is handed to the caller. A Parsed returned by value could be moved and leave them pointing at
// the old place.
std::unique_ptr<Parsed> parse(std::vector<std::string> args) {
    auto p = std::make_unique<Parsed>();
    p->args = std::move(args);
    std::vector<char*> argv;
    // Pointers are taken only after the strings have reached their final vector. Growing or
    // copying that vector later would leave them dangling, above all for short strings stored
    // inside the string object.
    for (std::string& a : p->args) argv.push_back(a.data());
    // The closing null follows the C convention for argv and isn't counted in argc.
    argv.push_back(nullptr);
    int argc = int(p->args.size());
    char** v = argv.data();
    p->io = capture_output([&] { p->ok = host_parse_args(&argc, &v, &p->o); });
    if (p->ok) {
        // The parser shortens the vector by changing argc and v, and has to keep it closed by a
        // null at the new length.
        EXPECT_EQ(v[argc], nullptr);
        for (int i = 1; i < argc; ++i) p->left.emplace_back(v[i]);
    }
    return p;
}

struct ArgCase {
    const char* name;
    std::vector<std::string> args;
    int ok;
    std::string err;  // exact standard error
};

// Each row compares the exact text on standard error. Asking for help excuses the launcher
// conflict but not an option without its value. A wrong coverage value prints one line without the
// usage text, while a missing path or a conflict prints both.
TEST(HostCmdline, ArgumentTable) {
    const std::string u = usage_text("game");
    const ArgCase cases[] = {
        {"plain image", {"game", "/r/a.sfc"}, 1, ""},
        {"help wins over the conflict", {"game", "-h", "--launcher", "--no-launcher"}, 1, ""},
        {"help does not excuse a missing value", {"game", "-h", "--config"}, 0, "--config requires a path\n\n" + u},
        {"rom last", {"game", "--rom"}, 0, "--rom requires a path\n\n" + u},
        {"capture in capitals", {"game", "--coverage-capture=ON"}, 0, "--coverage-capture requires on or off\n"},
        {"capture empty", {"game", "--coverage-capture="}, 0, "--coverage-capture requires on or off\n"},
        {"conflict", {"game", "--launcher", "--no-launcher"}, 0,
         "--launcher and --no-launcher are mutually exclusive\n\n" + u},
        {"rom overrides positional", {"game", "/p.sfc", "--rom", "/r.sfc"}, 1,
         "note: --rom /r.sfc overrides the positional ROM /p.sfc\n"},
        {"same rom twice is no note", {"game", "/p.sfc", "--rom", "/p.sfc"}, 1, ""},
        {"empty program name", {"", "--rom"}, 0, "--rom requires a path\n\n" + usage_text("<game>")},
    };
    for (const ArgCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto p = parse(c.args);
        EXPECT_EQ(p->ok, c.ok);
        EXPECT_EQ(p->io.err, c.err);
        // Nothing goes to standard output, not even for the help row: the parse only records the
        // request and leaves printing to its caller.
        EXPECT_EQ(p->io.out, "");
    }
}

TEST(HostCmdline, FieldsAndTheVectorLeftOver) {
    // Despite their names, second.sfc comes before first.sfc. The first positional argument met
    // becomes the ROM candidate, and --rom then overrides it; the later one isn't consumed and
    // stays in the vector.
    const auto pp = parse({"game", "--paused", "-", "", "--rom", "-dash.sfc", "--config", "/c.ini", "--bogus",
                            "second.sfc", "--expose-coverage-mod", "--coverage-capture=off", "--script", "s.txt",
                            "--framedump", "/dump", "--resume-state", "/r.state", "first.sfc", "--no-launcher"});
    const Parsed& p = *pp;
    ASSERT_EQ(p.ok, 1);
    EXPECT_EQ(p.o.paused, 1);
    EXPECT_EQ(p.o.no_launcher, 1);
    EXPECT_EQ(p.o.launcher, 0);
    EXPECT_EQ(p.o.expose_coverage_mod, 1);
    // 0 means off was asked for. Without the option the field is -1, as the empty-vector test
    // shows, so off and unset stay distinct.
    EXPECT_EQ(p.o.coverage_capture, 0);
    EXPECT_EQ(p.o.help, 0);
    char cwd[1024];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // --rom's value wins, may begin with a dash, and is made absolute.
    EXPECT_STREQ(p.o.rom, (std::string(cwd) + "/-dash.sfc").c_str());
    // Once made absolute, the path lives in the options' own buffer and no longer in the argument
    // text.
    EXPECT_EQ(p.o.rom, p.o.rom_buf);
    EXPECT_STREQ(p.o.config, "/c.ini");
    EXPECT_STREQ(p.o.script, (std::string(cwd) + "/s.txt").c_str());
    EXPECT_STREQ(p.o.framedump, "/dump");
    EXPECT_STREQ(p.o.resume_state, "/r.state");
    // The lone dash, the empty argument, the unknown option and the second
    // positional argument stay, in order.
    EXPECT_EQ(p.left, (std::vector<std::string>{"-", "", "--bogus", "first.sfc"}));
    // The note quotes both paths as they were typed, not in their absolute form.
    EXPECT_NE(p.io.err.find("note: --rom -dash.sfc overrides the positional ROM second.sfc"), std::string::npos);
    // The capture option is the launch override, which decides over the
    // rest.
    EXPECT_EQ(coverage_mod_exposed(), 1);
    EXPECT_EQ(coverage_enabled(), 0);
    EXPECT_STREQ(coverage_enable_source(), "launch");

    const auto on = parse({"game", "--coverage-capture=on"});
    // The parse before this one exposed the mod. A parse without that flag sets it back, so
    // nothing carries over from one command line to the next.
    EXPECT_EQ(coverage_mod_exposed(), 0);
    EXPECT_EQ(coverage_enabled(), 1);
    EXPECT_STREQ(coverage_enable_source(), "launch");
    EXPECT_EQ(on->o.rom, nullptr);
    // A parse without the capture option withdraws the launch override. It also keeps the override
    // from reaching later tests in the same process.
    parse({"game"});
    EXPECT_STRNE(coverage_enable_source(), "launch");
}

TEST(HostCmdline, EmptyVectorAndOverlongPaths) {
    // An argc of 0 with only the closing null is legal input: the parser has to accept it without
    // reading a program name.
    int argc = 0;
    char* none[1] = {nullptr};
    char** v = none;
    HostOptions o;
    EXPECT_EQ(host_parse_args(&argc, &v, &o), 1);
    EXPECT_EQ(argc, 0);
    EXPECT_EQ(o.rom, nullptr);
    EXPECT_EQ(o.coverage_capture, -1);

    // A path whose absolute form does not fit keeps the argument's text.
    const std::string longrel(5000, 'r');
    const auto p = parse({"game", longrel});
    ASSERT_EQ(p->ok, 1);
    EXPECT_EQ(std::string(p->o.rom), longrel);
    // The pointer leads to the argument itself here, so the option is valid only as long as the
    // argument strings are.
    EXPECT_NE(p->o.rom, p->o.rom_buf);
}

TEST(HostCmdline, UnknownOptionCheck) {
    std::vector<std::string> args = {"prog", "-", "ok.sfc", "--what", "-x"};
    std::vector<char*> v;
    for (auto& a : args) v.push_back(a.data());
    v.push_back(nullptr);
    // Starts at a value that neither outcome gives, so a call that never ran would be noticed.
    int r = -1;
    // With a null program name the usage text takes argv[0]. Only the first unknown option,
    // --what, is reported, and -x after it isn't reached. The extra text follows the usage.
    Captured io = capture_output([&] { r = host_check_unknown_options(int(args.size()), v.data(), nullptr, "X\n"); });
    EXPECT_EQ(r, 0);
    EXPECT_EQ(io.err, "unknown option: --what\n\n" + usage_text("prog") + "X\n");

    // A count of 3 ends the scan after ok.sfc, before the unknown options.
    io = capture_output([&] { r = host_check_unknown_options(3, v.data(), "named", nullptr); });
    EXPECT_EQ(r, 1);  // a lone dash is no option
    EXPECT_EQ(io.err, "");
    io = capture_output([&] { host_usage(nullptr, ""); });
    EXPECT_EQ(io.err, usage_text("<game>"));
}

TEST(HostPaths, AbsolutePaths) {
    char buf[64];
    EXPECT_EQ(host_abs_path(nullptr, buf, sizeof buf), 0);
    EXPECT_EQ(host_abs_path("", buf, sizeof buf), 0);
    EXPECT_EQ(host_abs_path("/a/b", buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "/a/b");
    EXPECT_EQ(host_abs_path("/abcd", buf, 5), 0);  // needs 6 bytes
    TempDir dir;
    ScopedCwd cd(dir.path);
    char cwd[1024];
    // The expected path comes from getcwd and not from the directory's name, since the system may
    // report another spelling when a symbolic link is on the way.
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    char big[1024];
    EXPECT_EQ(host_abs_path("x.sfc", big, sizeof big), 1);
    EXPECT_EQ(std::string(big), std::string(cwd) + "/x.sfc");
    // The slash and x.sfc add 6 characters and the terminator one more, so strlen(cwd) + 7 bytes
    // would be needed.
    EXPECT_EQ(host_abs_path("x.sfc", big, strlen(cwd) + 6), 0);  // one byte short
}

TEST(HostPaths, ExecutableFromAppImage) {
    TempDir dir;
    char buf[1024];
    {
        ScopedEnv app("APPIMAGE", (dir / "Game.EXE").c_str());
        // No file of this name was created, so the variable's text is taken as the path without
        // looking for the file.
        ASSERT_EQ(host_exe_path(buf, sizeof buf), 1);
        EXPECT_EQ(std::string(buf), dir / "Game.EXE");
        // The .exe ending is removed whatever its case: Game.EXE becomes Game.
        ASSERT_EQ(host_exe_stem(buf, sizeof buf), 1);
        EXPECT_STREQ(buf, "Game");
        EXPECT_EQ(host_exe_stem(buf, 4), 0);  // "Game" needs five bytes
        ASSERT_EQ(host_exe_dir_file("rom.cfg", buf, sizeof buf), 1);
        EXPECT_EQ(std::string(buf), dir / "rom.cfg");
        EXPECT_EQ(host_exe_dir_file("rom.cfg", buf, 10), 0);
        EXPECT_EQ(host_exe_path(buf, 10), 0);  // longer than the buffer

        // Starts from the root, so that the change of directory made by the anchoring is visible
        // below.
        ScopedCwd cd("/");
        Captured io = capture_output([] { EXPECT_EQ(host_anchor_exe_dir(), 1); });
        EXPECT_EQ(io.err, "[Launcher] Config/saves anchored to '" + dir.path + "/'.\n");
        char cwd[1024];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        EXPECT_EQ(std::string(cwd), dir.path);
        EXPECT_NE(access((dir / ".orvik_write_probe").c_str(), F_OK), 0);  // removed
    }
    {
        ScopedEnv app("APPIMAGE", ".exe");
        ASSERT_EQ(host_exe_stem(buf, sizeof buf), 1);
        EXPECT_STREQ(buf, ".exe");  // not longer than four characters: kept
    }
    {
        // A bare name: the directory is "./", unusable, so nothing anchors.
        ScopedEnv app("APPIMAGE", "game");
        EXPECT_EQ(host_exe_dir_file("rom.cfg", buf, sizeof buf), 0);
        Captured io = capture_output([] { EXPECT_EQ(host_anchor_exe_dir(), 0); });
        EXPECT_EQ(io.err, "");
    }
    {
        ScopedEnv app("APPIMAGE", "");  // empty: /proc/self/exe
        ASSERT_EQ(host_exe_path(buf, sizeof buf), 1);
        // Expects the running test binary's own path to contain this name; renaming the test
        // program means changing this line.
        EXPECT_NE(strstr(buf, "test_host_shell"), nullptr);
        EXPECT_EQ(host_exe_path(buf, 5), 0);  // a cut target is a failure
    }
}

// A symbolic link already sits where the write probe would go. Opening the probe through it would
// empty or overwrite the linked file, so the text and the link itself are both checked afterwards,
// and the anchoring still has to succeed.
TEST(HostPaths, AnchorLeavesAPlantedProbeAlone) {
    TempDir dir;
    const std::string victim = dir / "victim.txt";
    ASSERT_TRUE(write_text(victim, "keep me"));
    ASSERT_EQ(symlink(victim.c_str(), (dir / ".orvik_write_probe").c_str()), 0);
    ScopedEnv app("APPIMAGE", (dir / "game").c_str());
    ScopedCwd cd("/");
    capture_output([] { EXPECT_EQ(host_anchor_exe_dir(), 1); });
    EXPECT_EQ(read_text(victim), "keep me");
    struct stat st;
    // Uses lstat because stat would follow the link and describe victim.txt instead.
    ASSERT_EQ(lstat((dir / ".orvik_write_probe").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));

    // Replaces the variable's first value while the working directory is still the one anchored
    // above. A directory that doesn't exist counts as not writable.
    ScopedEnv missing("APPIMAGE", "/nonexistent_dir_zep/game");
    Captured io = capture_output([] { EXPECT_EQ(host_anchor_exe_dir(), 0); });
    EXPECT_EQ(io.err,
              "[Launcher] Executable directory '/nonexistent_dir_zep/' is not writable; config and saves stay in "
              "the current directory.\n");
}

}  // namespace
