// The desktop pickers against fake zenity and kdialog programs.
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstring>
#include <functional>

#include "launcher/launcher_pickers.h"
#include "picker_fixture.h"

namespace {

using Args = std::vector<std::string>;

// Holds the last message box the code under test asked for. The texts are copied into strings so
// they can be compared after the call that passed them has returned.
struct RecordedBox {
    int shown = 0;
    std::string title, text, type, icon;
    int default_button = 0;
};

// Stands in for the real message box. The user pointer must be the RecordedBox registered with the
// seam, and the four texts must be non-null because each is assigned to a std::string. A second
// box overwrites the first, so only the counter reveals that there were two.
void record_box(void* user, const char* title, const char* text, const char* type, const char* icon, int def) {
    auto* r = static_cast<RecordedBox*>(user);
    ++r->shown;
    r->title = title;
    r->text = text;
    r->type = type;
    r->icon = icon;
    r->default_button = def;
}

// Routes message boxes into box_ for the length of each test, so a refused file can be checked
// without anything appearing on screen.
class Pickers : public FakePickerTest {
protected:
    void SetUp() override {
        FakePickerTest::SetUp();
        PickerMessageSeam seam = {record_box, &box_};
        picker_set_message_seam(&seam);
    }
    void TearDown() override {
        // The seam points at box_, which dies with this fixture, so it has to be unhooked before
        // the object goes away.
        picker_set_message_seam(nullptr);
        FakePickerTest::TearDown();
    }
    RecordedBox box_;
    // Room for a path of 511 bytes plus the terminator, the limit that the "longer than 511 bytes"
    // message reports.
    char out_[512];
};

// ---- which program runs ------------------------------------------------------

TEST_F(Pickers, DesktopAndProgramsChooseTheFirstRun) {
    // Each row is one desktop setup. The session name picks the preferred program, and the other
    // one is used when the preferred one is missing: KDE with only zenity installed still gets
    // zenity.
    struct Case {
        const char* session;
        const char* current;
        bool zenity, kdialog;
        const char* first;  // program that runs first, "" none
    } cases[] = {
        {"KDE", nullptr, true, true, "kdialog"},
        {"myplasmadesk", nullptr, true, true, "kdialog"},
        {nullptr, "LXQt", true, true, "kdialog"},
        {"gnome", "KDE", true, true, "zenity"},  // a set session name is not followed by the other
        {"GNOME", nullptr, true, true, "zenity"},
        {"KDE", nullptr, true, false, "zenity"},
        {"gnome", nullptr, false, true, "kdialog"},
        {"gnome", nullptr, false, false, ""},
    };
    for (const Case& c : cases) {
        // Rows with a missing program only mean something if no fake from the row before is left
        // behind.
        clear_runs(true);
        // Both variables are set or removed in each row, otherwise the desktop running the tests
        // or the previous row would influence the choice.
        if (c.session) setenv("XDG_SESSION_DESKTOP", c.session, 1); else unsetenv("XDG_SESSION_DESKTOP");
        if (c.current) setenv("XDG_CURRENT_DESKTOP", c.current, 1); else unsetenv("XDG_CURRENT_DESKTOP");
        // The two fakes print different paths, so the returned path itself tells which program
        // answered.
        if (c.zenity) fake("zenity", "echo /z/picked; exit 0");
        if (c.kdialog) fake("kdialog", "echo /k/picked; exit 0");
        const int r = pick_folder(nullptr, out_, sizeof out_);
        SCOPED_TRACE(std::string(c.session ? c.session : "-") + "/" + (c.current ? c.current : "-"));
        // With neither program present the picker reports -1, which is distinct from the 0 of a
        // cancelled dialog.
        if (!*c.first) {
            EXPECT_EQ(r, -1);
            continue;
        }
        EXPECT_EQ(r, 1);
        EXPECT_STREQ(out_, !strcmp(c.first, "zenity") ? "/z/picked" : "/k/picked");
        // A successful first program ends the search, so the other must not have been started at
        // all.
        EXPECT_FALSE(ran(!strcmp(c.first, "zenity") ? "kdialog" : "zenity"));
    }
}

// Exit code 1 means the user cancelled: the result is 0 and the second program is not tried. Other
// non-zero codes count as failures and pass control to the next program, each being tried once.
TEST_F(Pickers, CancelIsFinalAndFailuresFallThroughOnce) {
    setenv("XDG_SESSION_DESKTOP", "KDE", 1);
    fake("kdialog", "exit 1");
    fake("zenity", "echo /z; exit 0");
    EXPECT_EQ(pick_open_file(nullptr, nullptr, 0, nullptr, out_, sizeof out_), 0);
    EXPECT_FALSE(ran("zenity"));
    EXPECT_STREQ(out_, "");

    // Both programs now fail in turn, kdialog first because the session is KDE. Each writes its
    // own line to stderr, and the result is -1 once none is left.
    fake("kdialog", "exit 2");
    fake("zenity", "exit 3");
    testing::internal::CaptureStderr();
    EXPECT_EQ(pick_open_file(nullptr, nullptr, 0, nullptr, out_, sizeof out_), -1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[launcher] file picker: kdialog exited 2; falling back to the built-in browser\n"),
              std::string::npos);
    EXPECT_NE(err.find("[launcher] file picker: zenity exited 3; falling back to the built-in browser\n"),
              std::string::npos);
    // A default open call gives kdialog five arguments: --getopenfilename, the folder, the filter,
    // --title and the title. The record accumulates over both calls, so ten proves that the
    // failing run was not repeated.
    EXPECT_EQ(args("kdialog").size(), 5u + 5u);  // one cancelled run and one failed run
}

// Without room for a result the call must be refused before a dialog opens, since the user's
// choice could not be returned. The int functions answer -1 and the bool ones false.
TEST_F(Pickers, NullOrEmptyBufferRunsNothing) {
    fake("zenity", "echo /z; exit 0");
    EXPECT_EQ(pick_open_file(nullptr, nullptr, 0, nullptr, nullptr, 10), -1);
    EXPECT_EQ(pick_save_file(nullptr, nullptr, 0, nullptr, out_, 0), -1);
    EXPECT_EQ(pick_folder(nullptr, nullptr, 0), -1);
    EXPECT_FALSE(pick_game_file(nullptr, 0));
    EXPECT_FALSE(pick_folder_ok(nullptr, out_, 0));
    EXPECT_FALSE(ran("zenity"));
}

// ---- argument vectors ---------------------------------------------------------

TEST_F(Pickers, ArgumentVectors) {
    const char* pats[] = {"*.sfc", "*.smc"};
    const char* empties[] = {"", nullptr};
    // Pins the exact argument list per dialog. A null or empty title becomes a default one. zenity
    // takes "label | patterns" while kdialog takes "patterns | label". Passing no patterns to
    // zenity adds an "All files" entry, but a list holding only empty or null patterns yields just
    // "*".
    struct Case {
        const char* program;
        std::function<int(char*, size_t)> run;
        Args expect;
    } cases[] = {
        {"zenity", [&](char* o, size_t n) { return run_zenity_open("Pick", pats, 2, "SNES", o, n); },
         {"--file-selection", "--title=Pick", "--file-filter=SNES | *.sfc *.smc"}},
        {"zenity", [&](char* o, size_t n) { return run_zenity_open(nullptr, nullptr, 0, nullptr, o, n); },
         {"--file-selection", "--title=Select file", "--file-filter=*", "--file-filter=All files | *"}},
        {"zenity", [&](char* o, size_t n) { return run_zenity_open(nullptr, empties, 2, nullptr, o, n); },
         {"--file-selection", "--title=Select file", "--file-filter=*"}},
        {"zenity", [&](char* o, size_t n) { return run_zenity_save("", pats, 1, nullptr, o, n); },
         {"--file-selection", "--save", "--confirm-overwrite", "--title=Save file", "--file-filter=*.sfc"}},
        {"zenity", [&](char* o, size_t n) { return run_zenity_folder(nullptr, o, n); },
         {"--file-selection", "--directory", "--title=Select folder"}},
        {"zenity", [&](char* o, size_t n) { return run_zenity_game_file(o, n); },
         {"--file-selection", "--title=Select game file", "--file-filter=*", "--file-filter=All files | *"}},
        {"kdialog", [&](char* o, size_t n) { return run_kdialog_open("Pick", pats, 2, "SNES", o, n); },
         {"--getopenfilename", ".", "*.sfc *.smc | SNES", "--title", "Pick"}},
        {"kdialog", [&](char* o, size_t n) { return run_kdialog_save(nullptr, nullptr, 0, nullptr, o, n); },
         {"--getsavefilename", ".", "*", "--title", "Save file"}},
        {"kdialog", [&](char* o, size_t n) { return run_kdialog_folder(nullptr, o, n); },
         {"--getexistingdirectory", ".", "--title", "Select folder"}},
        {"kdialog", [&](char* o, size_t n) { return run_kdialog_game_file(o, n); },
         {"--getopenfilename", ".", "*", "--title", "Select game file"}},
    };
    for (const Case& c : cases) {
        // Recorded arguments pile up from run to run, so they are cleared before the exact
        // comparison below.
        clear_runs();
        // Exit code 1 ends the run as a cancel, so no path has to be printed and the expected
        // result is 0 in every row.
        fake(c.program, "exit 1");
        EXPECT_EQ(c.run(out_, sizeof out_), 0);
        EXPECT_EQ(args(c.program), c.expect) << c.expect[0];
    }
}

TEST_F(Pickers, JoinedPatternsStopAtTheFirstThatDoesNotFit) {
    char out[256];
    // Null and empty entries are skipped, and a list with nothing left becomes "*".
    const char* none[] = {nullptr, ""};
    picker_join_patterns(out, none, 2);
    EXPECT_STREQ(out, "*");
    // "*.a" and a space take 4 characters, so 252 more would make 256, one above the 255 that fit
    // beside the terminator. The long pattern is cut to 251 characters and the joining ends there,
    // which is why "*.b" is absent.
    std::string big(252, 'x');
    const char* two[] = {"*.a", big.c_str(), "*.b"};
    picker_join_patterns(out, two, 3);
    EXPECT_EQ(strlen(out), 255u);
    EXPECT_EQ(std::string(out, 4), "*.a ");
    EXPECT_EQ(std::string(out).find("*.b"), std::string::npos);
}

// ---- the child's environment and the shell never seeing the title ------------------

TEST_F(Pickers, ChildEnvironmentIsStrippedAndGetsTheHostLibraryPath) {
    // These are set in the test process, from which the child's environment is derived. The two
    // bundle variables must be dropped and the unrelated ZEP_KEEP_ME must survive.
    setenv("GTK_PATH", "/bundle/gtk", 1);
    setenv("APPIMAGE", "/x.AppImage", 1);
    setenv("ZEP_KEEP_ME", "kept", 1);
    setenv("VARN_HOST_LD_LIBRARY_PATH", "/host/lib", 1);
    fake("zenity", "exit 1");
    EXPECT_EQ(pick_folder(nullptr, out_, sizeof out_), 0);
    const std::string env = slurp(path("zenity.env"));
    EXPECT_EQ(env.find("GTK_PATH="), std::string::npos);
    EXPECT_EQ(env.find("APPIMAGE="), std::string::npos);
    // This check also gives the next one its meaning: "LD_LIBRARY_PATH=/host/lib" is a substring
    // of the VARN_HOST_ variable's own line, so that line has to be gone before a match proves
    // that the child received the plain variable.
    EXPECT_EQ(env.find("VARN_HOST_LD_LIBRARY_PATH="), std::string::npos);
    EXPECT_NE(env.find("LD_LIBRARY_PATH=/host/lib\n"), std::string::npos);
    EXPECT_NE(env.find("ZEP_KEEP_ME=kept\n"), std::string::npos);
    unsetenv("GTK_PATH");
    unsetenv("APPIMAGE");
    unsetenv("ZEP_KEEP_ME");
}

TEST_F(Pickers, HostileTitleIsOnlyData) {
    // Combines both quote characters with two forms of command substitution. If any shell expanded
    // the title, the file X or Y would appear.
    const std::string title = "'\"$(/usr/bin/touch " + path("X") + ")`/usr/bin/touch " + path("Y") + "`";
    // The .txt answer is refused by the *.sfc filter on purpose, so the title also travels to the
    // message box and can be checked there unchanged.
    fake("zenity", "echo " + path("game.txt") + "; exit 0");
    const char* pats[] = {"*.sfc"};
    EXPECT_EQ(pick_open_file(title.c_str(), pats, 1, nullptr, out_, sizeof out_), 0);
    // Index 0 is --file-selection, so the title is the second argument.
    EXPECT_EQ(args("zenity")[1], "--title=" + title);
    EXPECT_EQ(box_.shown, 1);
    EXPECT_EQ(box_.title, title);
    EXPECT_FALSE(file_exists(path("X")));
    EXPECT_FALSE(file_exists(path("Y")));
}

TEST_F(Pickers, RelativePathElementsAreNeverSearched) {
    // A zenity planted in the working directory, "." first on PATH.
    const std::string work = path("work");
    mkdir(work.c_str(), 0755);
    fake("zenity", "/usr/bin/touch " + path("planted-ran") + "; echo /x; exit 0", work);
    // The working directory belongs to the whole process, so it is remembered here and restored
    // before the test ends.
    char cwd[1024];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(work.c_str()), 0);
    // Both "." and "work" are relative and must be skipped. The remaining absolute folder holds no
    // zenity, so the search has to come up empty.
    setenv("PATH", (".:work:" + bin_).c_str(), 1);
    EXPECT_FALSE(find_on_path("zenity"));
    EXPECT_FALSE(picker_native_available());
    EXPECT_EQ(pick_folder(nullptr, out_, sizeof out_), -1);
    const char* argv[] = {"zenity", nullptr};
    testing::internal::CaptureStderr();
    // Calls the child runner directly with a bare name, showing that it too refuses relative
    // folders and does not rely on the earlier availability check.
    EXPECT_EQ(picker_run_child(argv, out_, sizeof out_), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("zenity could not be started"), std::string::npos);
    ASSERT_EQ(chdir(cwd), 0);
    EXPECT_FALSE(file_exists(path("planted-ran")));
}

TEST_F(Pickers, PathSearchCandidates) {
    const std::string dir2 = path("d2");
    mkdir(dir2.c_str(), 0755);
    mkdir((bin_ + "/zenity").c_str(), 0755);  // a folder of that name
    spit(dir2 + "/kdialog", "#!/bin/sh\n");   // not executable
    chmod((dir2 + "/kdialog").c_str(), 0644);
    // This folder name is 511 characters long, so adding a slash and a program name exceeds a
    // 512-byte path. Such a candidate must be passed over.
    const std::string long_dir = "/" + std::string(510, 'd');
    // The leading colons create empty elements, which traditionally mean the current folder. Of
    // the other elements, one offers a folder called zenity and one a kdialog without execute
    // permission, and neither counts as a program.
    setenv("PATH", ("::" + bin_ + ":" + dir2 + ":" + long_dir).c_str(), 1);
    EXPECT_FALSE(find_on_path("zenity"));
    EXPECT_FALSE(find_on_path("kdialog"));
    EXPECT_FALSE(find_on_path(""));
    // An executable kdialog in the same folder is now found, which shows that the earlier miss was
    // due to the file and not to the folder.
    fake("kdialog", "exit 1", dir2);
    char found[512];
    EXPECT_TRUE(picker_find_program("kdialog", found, sizeof found));
    EXPECT_EQ(std::string(found), dir2 + "/kdialog");
    // With PATH unset there is no default search list to fall back on, although the program still
    // exists in dir2.
    unsetenv("PATH");
    EXPECT_FALSE(find_on_path("kdialog"));
}

// ---- what the child printed ---------------------------------------------------------

TEST(PickerOutcome, StatusAndOutputTable) {
    // The slash and 511 letters make 512 characters, one too many for the 512-byte buffer. The
    // last row cuts this to 511, the longest path that still fits.
    const std::string long_path = "/" + std::string(511, 'p');
    struct Case {
        // A raw wait status: the exit code sits in the second byte, so 5 << 8 is exit code 5,
        // while a plain 9 in the low bits means death by signal 9.
        int status;
        // The path ends at the first line feed, carriage return or NUL byte. Only the first line
        // counts, so "\n/late\n" is a failure. Output is passed with its length because one row
        // contains a NUL.
        std::string output, errors;
        int outcome;
        // Null marks the row whose path is checked by length only.
        const char* path;
        const char* reason;
        const char* detail;
    } cases[] = {
        {0, "/a/b.sfc\n", "", 1, "/a/b.sfc", "", ""},
        {0, "/a/first\n/a/second\n", "", 1, "/a/first", "", ""},
        {0, "/no/line/feed", "", 1, "/no/line/feed", "", ""},
        {0, "/cr\r\n", "", 1, "/cr", "", ""},
        {0, "", "", -1, "", "exited 0 without printing a path", ""},
        {0, "\n/late\n", "", -1, "", "exited 0 without printing a path", ""},
        {0, std::string("/nul") + '\0' + "tail\n", "", 1, "/nul", "", ""},
        {1 << 8, "/ignored\n", "noise", 0, "", "", ""},
        {5 << 8, "", "Gtk-WARNING: no display\n", -1, "", "exited 5", "Gtk-WARNING: no display"},
        {9, "", "", -1, "", "was killed by signal 9", ""},
        {0, long_path + "\n", "", -1, "", "printed a path longer than 511 bytes", ""},
        {0, long_path.substr(0, 511) + "\n", "", 1, nullptr, "", ""},
    };
    for (const Case& c : cases) {
        char out[512] = "stale";
        const PickerChildResult r =
            picker_interpret(c.status, c.output.data(), c.output.size(), c.errors.c_str(), out, sizeof out);
        SCOPED_TRACE(c.output.substr(0, 20));
        EXPECT_EQ(r.outcome, c.outcome);
        EXPECT_STREQ(r.reason, c.reason);
        EXPECT_STREQ(r.detail, c.detail);
        if (c.outcome == 1 && c.path) {
            EXPECT_STREQ(out, c.path);
        }
        if (c.outcome == 1 && !c.path) {
            EXPECT_EQ(strlen(out), 511u);
        }
    }
}

// Repeats the main outcomes with real processes and pipes, and adds the text that reaches stderr.
TEST_F(Pickers, RealChildOutcomes) {
    struct Case {
        // The 100000 bytes sent to stderr exceed the usual 64 KiB Linux pipe buffer. The child
        // would block before printing its path unless stderr is drained while it runs.
        const char* body;
        int outcome;
        const char* path;
        const char* log;  // expected in stderr, "" none
    } cases[] = {
        {"printf '/a/b c.sfc\\n/second\\n'; exit 0", 1, "/a/b c.sfc", ""},
        {"echo 'Gtk-WARNING: odd' >&2; exit 5", -1, "",
         "[launcher] file picker: zenity exited 5; falling back to the built-in browser \xE2\x80\x94 Gtk-WARNING: odd\n"},
        {"kill -TERM $$", -1, "", "zenity was killed by signal 15"},
        {"/usr/bin/head -c 100000 /dev/zero | /usr/bin/tr '\\0' e >&2; echo /after/flood; exit 0", 1, "/after/flood", ""},
        {"/usr/bin/head -c 6000 /dev/zero | /usr/bin/tr '\\0' a; exit 0", -1, "", "printed a path longer than 511 bytes"},
        {"exit 0", -1, "", "exited 0 without printing a path"},
    };
    for (const Case& c : cases) {
        fake("zenity", c.body);
        const char* argv[] = {"zenity", nullptr};
        testing::internal::CaptureStderr();
        const int r = picker_run_child(argv, out_, sizeof out_);
        const std::string err = testing::internal::GetCapturedStderr();
        SCOPED_TRACE(c.body);
        EXPECT_EQ(r, c.outcome);
        // out_ is shared by the rows, so an empty string after a failure shows that the path from
        // an earlier success was cleared.
        EXPECT_STREQ(out_, c.path);
        // A successful run must log nothing, even when the child itself wrote to stderr as in the
        // flood row.
        if (*c.log)
            EXPECT_NE(err.find(c.log), std::string::npos) << err;
        else
            EXPECT_EQ(err, "");
    }
}

TEST_F(Pickers, HelperHoldingThePipesDoesNotHoldTheCaller) {
    // The dialog leaves a helper behind that keeps both pipes open and
    // names itself in a file; it lives far longer than any run could take.
    const std::string pid_file = path("helper.pid");
    // The number is written to a side file and then renamed, so the test cannot read a
    // half-written one. exec keeps the process id, so the recorded number is that of the sleep
    // itself.
    fake("zenity", "/bin/sh -c 'echo $$ > \"" + pid_file +
                       ".part\"; /bin/mv \"" + pid_file + ".part\" \"" + pid_file +
                       "\"; exec /usr/bin/sleep 600' & echo /chosen; exit 0");
    const char* argv[] = {"zenity", nullptr};
    // Reading until end of file would block for the helper's 600 seconds, because its copies of
    // the pipe ends stay open. The result has to come from the child's own exit.
    EXPECT_EQ(picker_run_child(argv, out_, sizeof out_), 1);
    EXPECT_STREQ(out_, "/chosen");
    // The call ended with the child: the helper is still there to be found.
    ASSERT_TRUE(poll_until([&] { return file_exists(pid_file); }, [] {}));
    const pid_t helper = pid_t(std::atoi(slurp(pid_file).c_str()));
    // atoi gives 0 for unreadable text, and kill with 0 would signal the test's own process group.
    ASSERT_GT(helper, 0);
    // Signal 0 delivers nothing and only reports whether the process exists.
    EXPECT_EQ(kill(helper, 0), 0) << "the call waited for the helper";
    kill(helper, SIGKILL);
}

// ---- the extension check -------------------------------------------------------------

TEST(PickerExtension, Patterns) {
    const char* sfc[] = {"*.SFC"};
    const char* dbl[] = {"*.tar.gz"};
    const char* any[] = {"", "*.*"};
    const char* star[] = {"*"};
    const char* odd[] = {"*.", "game.sfc", "x*"};
    // Letter case is ignored and only the file name's last extension counts: a.tar.gz does not
    // match "*.tar.gz", and the dot in the folder r.sfc is irrelevant. Patterns not of the "*.ext"
    // form match nothing, even "game.sfc" against that very name, except the wildcards "*" and
    // "*.*".
    struct Case {
        const char* path;
        const char* const* pats;
        int count;
        bool ok;
    } cases[] = {
        {"/r/game.sfc", sfc, 1, true},     {"/r/GAME.Sfc", sfc, 1, true},   {"/r/game.smc", sfc, 1, false},
        {"/r.sfc/game", sfc, 1, false},    {"/r/a.tar.gz", dbl, 1, false},  {"/r/noext", any, 2, true},
        {"/r/x.bin", star, 1, true},       {"/r/game.sfc", odd, 3, false},
    };
    for (const Case& c : cases) EXPECT_EQ(picker_extension_allowed(c.path, c.pats, c.count), c.ok) << c.path;
}

// A chosen file that fails the filter is reported as a cancel: result 0, an empty buffer and one
// warning box. The box carries the default title because none was given.
TEST_F(Pickers, RefusedExtensionShowsTheBoxAndCancels) {
    fake("zenity", "echo /games/disc.bin; exit 0");
    const char* pats[] = {"*.cue"};
    EXPECT_EQ(pick_open_file(nullptr, pats, 1, "Discs", out_, sizeof out_), 0);
    EXPECT_STREQ(out_, "");
    EXPECT_EQ(box_.shown, 1);
    EXPECT_EQ(box_.title, "Select file");
    EXPECT_EQ(box_.text,
              "That file type is not allowed for this picker.\nPlease choose a file matching the filter (for "
              "PlayStation discs, select the .cue sheet).");
    EXPECT_EQ(box_.type, "ok");
    EXPECT_EQ(box_.icon, "warning");
    EXPECT_EQ(box_.default_button, 1);
    // The upper-case extension satisfies "*.cue", so the same filter now accepts the file.
    fake("zenity", "echo /games/disc.CUE; exit 0");
    EXPECT_TRUE(pick_open_file_ok(nullptr, pats, 1, "Discs", out_, sizeof out_));
    EXPECT_STREQ(out_, "/games/disc.CUE");
}

// ---- the self-test -----------------------------------------------------------------------

TEST_F(Pickers, SelfTestSwitchAndReport) {
    // The switch is off when unset, empty, "0" or "false". The comparison respects letter case, so
    // "FALSE" turns it on.
    struct Case {
        const char* value;
        bool runs;
    } cases[] = {{nullptr, false}, {"", false}, {"0", false}, {"false", false}, {"FALSE", true}, {"1", true}};
    for (const Case& c : cases) {
        if (c.value) setenv("VARN_UI_PICKER_SELFTEST", c.value, 1); else unsetenv("VARN_UI_PICKER_SELFTEST");
        testing::internal::CaptureStdout();
        EXPECT_EQ(picker_selftest(), c.runs) << (c.value ? c.value : "(unset)");
        const std::string out = testing::internal::GetCapturedStdout();
        // No fake program is installed yet, so an enabled run reports no native picker, result -1
        // and the built-in fallback.
        if (c.runs)
            EXPECT_EQ(out, "[picker-selftest] native_available=0\n[picker-selftest] result=-1 path=[]\n"
                           "[picker-selftest] builtin_fallback=yes\n");
        else
            EXPECT_EQ(out, "");
    }
    fake("zenity", "echo /picked/game.sfc; exit 0");
    setenv("VARN_UI_PICKER_SELFTEST", "1", 1);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(picker_selftest());
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[picker-selftest] native_available=1\n[picker-selftest] result=1 path=[/picked/game.sfc]\n"
              "[picker-selftest] builtin_fallback=no\n");
    // The title shows that the self-test goes through the game file picker.
    EXPECT_EQ(args("zenity")[1], "--title=Select game file");
}

}  // namespace
