// The INI key rewriter: exact output bytes for the rewrite rules, and the
// file left whole when it cannot be read, holds bad text or is killed
// mid-rewrite.
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include <sys/wait.h>

#include "core/util/file_io.h"
#include "launcher/bindings/binds.h"
#include "launcher_test_util.h"

namespace {

// One rewrite: the file is prepared from before, ini_set_value is called once with section, key
// and value, and the whole file must then equal after. A null value is a legal input, not an
// unused column.
struct RewriteCase {
    const char* why;
    // Tells a missing file from an empty one, since both have "" as before; when false, before is
    // not written at all.
    bool exists;
    const char* before;
    const char* section;
    const char* key;
    const char* value;
    const char* after;
};

// The expected text covers the entire file, so a row also pins the lines that must not change. In
// the "  KEY=2 ; old" row the replaced line becomes "Key = 5": it takes the caller's spelling and
// loses its indent and trailing comment, while "#Key = 1" above it stays.
const RewriteCase k_rewrites[] = {
    {"a missing file gets the section and the key", false, "", "GamepadMap", "Controls", "A, B",
     "[GamepadMap]\nControls = A, B\n"},
    {"an empty file is the same as a missing one", true, "", "GamepadMap", "Controls", "A, B",
     "[GamepadMap]\nControls = A, B\n"},
    {"a missing section follows a blank line", true, "[Other]\nx = 1\n", "KeyMap", "Up", "1",
     "[Other]\nx = 1\n\n[KeyMap]\nUp = 1\n"},
    {"no second blank line when the file ends in one", true, "[Other]\nx = 1\n\n", "KeyMap", "Up", "1",
     "[Other]\nx = 1\n\n[KeyMap]\nUp = 1\n"},
    {"a commented-out key is revived in place", true, "[S]\n# Key = 1\nother = 2\n", "S", "Key", "5",
     "[S]\nKey = 5\nother = 2\n"},
    {"an active line in another case wins over the comment", true, "[S]\n#Key = 1\n  KEY=2 ; old\n", "S", "Key", "5",
     "[S]\n#Key = 1\nKey = 5\n"},
    {"DeadzoneP2 is not the key Deadzone", true, "[GamepadMap]\nDeadzoneP2 = 10\n", "GamepadMap", "Deadzone", "20",
     "[GamepadMap]\nDeadzoneP2 = 10\nDeadzone = 20\n"},
    {"a lower-case section header matches", true, "[keymap]\nUp = 1\n", "KeyMap", "Up", "2", "[keymap]\nUp = 2\n"},
    {"KeyMap2 is not KeyMap", true, "[KeyMap2]\nUp = 1\n", "KeyMap", "Up", "2",
     "[KeyMap2]\nUp = 1\n\n[KeyMap]\nUp = 2\n"},
    {"a new key goes after the last non-blank line; blank lines stay", true, "[A]\nx = 1\n\n\n[B]\ny = 2\n", "A",
     "z", "3", "[A]\nx = 1\nz = 3\n\n\n[B]\ny = 2\n"},
    {"the key in another section or above the first stays", true, "Up = 9\n[B]\nUp = 1\n[A]\nx = 1\n", "A", "Up",
     "2", "Up = 9\n[B]\nUp = 1\n[A]\nx = 1\nUp = 2\n"},
    {"CR LF ends become LF and a last line gets its end", true, "[A]\r\nx = 1\r\ny = 2", "A", "x", "5",
     "[A]\nx = 5\ny = 2\n"},
    {"CR CR LF is one line end", true, "[A]\r\r\nx = 1\r\r\n[\r\r\n", "A", "x", "2", "[A]\nx = 2\n[\n"},
    {"a null value writes nothing after the equals sign", true, "[A]\n", "A", "k", nullptr, "[A]\nk = \n"},
    {"an empty section takes the key right after its header", true, "[A]\n[B]\nq = 1\n", "A", "k", "1",
     "[A]\nk = 1\n[B]\nq = 1\n"},
    {"a section of blank lines takes the key after its header", true, "[A]\n\n\n[B]\n", "A", "k", "1",
     "[A]\nk = 1\n\n\n[B]\n"},
    {"blanks around the hash of a comment do not matter", true, "[A]\n   #   k   = 0\n", "A", "K", "7",
     "[A]\nK = 7\n"},
    {"only the first section of a repeated name is used", true, "[A]\nx = 1\n[B]\n[A]\nk = 1\n", "A", "k", "2",
     "[A]\nx = 1\nk = 2\n[B]\n[A]\nk = 1\n"},
    {"bytes that are not text survive", true, "[A]\nbin = \x01\xff\x80\n", "A", "k", "1",
     "[A]\nbin = \x01\xff\x80\nk = 1\n"},
};

class IniSetValueTest : public TempDirTest {
protected:
    void TearDown() override {
        // Drops a hook that a test left set, before the base class tears down, so it cannot reach
        // the next test.
        file_io_set_seam(nullptr);
        TempDirTest::TearDown();
    }
};

TEST_F(IniSetValueTest, RewriteRules) {
    for (const RewriteCase& c : k_rewrites) {
        SCOPED_TRACE(c.why);
        const std::string p = path("case.ini");
        // Rows share one path, so a row with exists false needs the file of the row before it
        // gone. The result is ignored because there may be nothing to remove.
        unlink(p.c_str());
        if (c.exists) spit(p, c.before);
        ini_set_value(p.c_str(), c.section, c.key, c.value);
        EXPECT_EQ(slurp(p), c.after);
    }
}

// A refusal shows as an unchanged file. The limits count the whole line without its end: "Name = "
// is 7 characters, so 761 more make 768 and are refused, while 760 make 767 and are written. "["
// plus 94 characters plus "]" makes the refused section line of 96.
TEST_F(IniSetValueTest, RefusesTextThatWouldBreakLines) {
    const std::string before = "[Pad]\nName = old\n";
    struct Bad {
        const char* why;
        std::string section, key, value;
    };
    const Bad bad[] = {
        {"LF in a pad name", "Pad", "Name", "two\nlines"},
        {"CR in a value", "Pad", "Name", "a\rb"},
        {"LF in a key", "Pad", "Na\nme", "x"},
        {"CR in a section", "P\rad", "Name", "x"},
        {"key line of 768 characters", "Pad", "Name", std::string(768 - 7, 'v')},
        {"section line of 96 characters", std::string(94, 's'), "Name", "x"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.why);
        const std::string p = path("pad.ini");
        // Written again for each row, so a wrong write in one row does not spoil the next.
        spit(p, before);
        ini_set_value(p.c_str(), b.section.c_str(), b.key.c_str(), b.value.c_str());
        EXPECT_EQ(slurp(p), before);
    }
    // The longest lines that fit are written.
    const std::string p = path("pad.ini");
    ini_set_value(p.c_str(), "Pad", "Name", std::string(767 - 7, 'v').c_str());
    EXPECT_EQ(slurp(p), "[Pad]\nName = " + std::string(760, 'v') + "\n");
}

// Read hook that returns the errno value user points to, whatever the path, so reads through the
// seam fail with that error.
int fail_reads(void* user, const char*) { return *static_cast<int*>(user); }

// A failed read must not be taken for a missing file: the missing-file rule would write just
// "[Sound]" and "Volume = 10", and the first line would be lost.
TEST_F(IniSetValueTest, UnreadableExistingFileStaysByteIdentical) {
    const std::string p = path("config.ini");
    const std::string before = "; shared with other programs\n[Sound]\nVolume = 80\n";
    for (int err : {EACCES, EMFILE, EIO}) {
        SCOPED_TRACE(std::strerror(err));
        spit(p, before);
        FileIoSeam seam{};
        seam.read_errno = fail_reads;
        // The hook keeps a pointer to the loop variable, so the seam has to be cleared within the
        // same pass.
        seam.user = &err;
        file_io_set_seam(&seam);
        ini_set_value(p.c_str(), "Sound", "Volume", "10");
        file_io_set_seam(nullptr);
        EXPECT_EQ(slurp(p), before);
        EXPECT_FALSE(file_exists(p + ".tmp"));
    }
}

TEST_F(IniSetValueTest, NonRegularPathsAreLeftAlone) {
    // A FIFO must not block the caller, and a folder is not a file.
    const std::string fifo = path("fifo.ini");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO to read blocks while it has no writer. If that happens, SIGALRM ends the
    // process after 10 seconds instead of hanging the run; alarm(0) then cancels the timer for
    // later tests.
    alarm(10);
    ini_set_value(fifo.c_str(), "A", "k", "1");
    alarm(0);
    struct stat st;
    // lstat looks at the path itself, and a rename over it would have left a regular file here.
    ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    const std::string folder = path("folder.ini");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ini_set_value(folder.c_str(), "A", "k", "1");
    ASSERT_EQ(lstat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

TEST_F(IniSetValueTest, LinkStaysLinkAndModeIsKept) {
    const std::string real = path("real.ini");
    const std::string link = path("link.ini");
    spit(real, "[A]\nk = 1\n");
    // Set by chmod so that the umask has no say; the rewritten file must carry over 0640.
    ASSERT_EQ(chmod(real.c_str(), 0640), 0);
    // The relative target resolves against the link's own folder, not the working directory.
    ASSERT_EQ(symlink("real.ini", link.c_str()), 0);
    ini_set_value(link.c_str(), "A", "k", "2");
    struct stat st;
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(slurp(real), "[A]\nk = 2\n");
    ASSERT_EQ(stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // A dangling link names a file that is not there yet: it is created.
    const std::string dangling = path("dangling.ini");
    ASSERT_EQ(symlink("later.ini", dangling.c_str()), 0);
    ini_set_value(dangling.c_str(), "A", "k", "3");
    EXPECT_EQ(slurp(path("later.ini")), "[A]\nk = 3\n");
}

const char* s_kill_at = nullptr;
// _exit skips stdio flushing and destructors, so buffered text is lost as in a real kill. Status 0
// tells the parent that the step was reached.
void die_at_step(void*, const char* step) {
    if (std::strcmp(step, s_kill_at) == 0) _exit(0);
}

TEST_F(IniSetValueTest, KilledRewriteLeavesOldOrNewFileWhole) {
    // Large enough that the temporary file holds part of the text before the
    // final flush.
    std::string before = "[Big]\n";
    for (int i = 0; i < 4000; ++i) before += "key" + std::to_string(i) + " = value " + std::to_string(i) + "\n";
    std::string after = before;
    // The blank after key17 keeps the search from matching key170 and its like.
    after.replace(after.find("key17 = value 17\n"), std::strlen("key17 = value 17\n"), "key17 = changed\n");
    const std::string p = path("big.ini");
    struct Step {
        const char* name;
        bool old_expected;  // the rename has not happened yet
    };
    // The hook runs before the step's own work, so dying at "rename" still leaves the old file; by
    // "dirsync" the new one is in place.
    const Step steps[] = {{"open", true},   {"flush", true},   {"fsync", true},
                          {"close", true},  {"rename", true},  {"dirsync", false}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        spit(p, before);
        // The hook and s_kill_at are set in the child alone, so the parent's later rewrite runs
        // unhooked.
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            s_kill_at = s.name;
            static FileIoSeam seam{};
            seam.step = die_at_step;
            file_io_set_seam(&seam);
            ini_set_value(p.c_str(), "Big", "key17", "changed");
            _exit(3);  // the step was never reached
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        // Status 3 means the rewrite finished without meeting this step name, so a renamed or
        // dropped step fails here instead of passing unnoticed.
        ASSERT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(slurp(p), s.old_expected ? before : after);
        // The next rewrite replaces whatever the killed one left behind.
        ini_set_value(p.c_str(), "Big", "key17", "changed");
        EXPECT_EQ(slurp(p), after);
        EXPECT_FALSE(file_exists(p + ".tmp"));
    }
}

}  // namespace
