// Save directories and slot names.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/util/file_io.h"
#include "core/run/runtime.h"
#include "core/run/saves.h"

namespace {

std::string slot(int n) {
    char b[256];
    saves_slot_path(n, b, sizeof b);
    return b;
}

TEST(Saves, DirectoriesLoseTrailingSlashesButNotTheirFirstCharacter) {
    saves_set_dir("/tmp/s//");
    EXPECT_STREQ(saves_dir(), "/tmp/s");
    saves_set_dir("/");
    EXPECT_STREQ(saves_dir(), "/");
    // The literal is an "a" followed by two backslashes; they are stripped like slashes, while the
    // lone "/" above is kept as the root.
    saves_set_dir("a\\\\");
    EXPECT_STREQ(saves_dir(), "a");
    // A name that does not fit is refused whole, never cut.
    saves_set_dir("kept");
    EXPECT_FALSE(saves_set_dir(std::string(200, 'x').c_str()));
    EXPECT_STREQ(saves_dir(), "kept");
    // Trimming comes before the length check: this argument has SAVES_DIR_MAX + 2 characters and
    // still fits. The quick directory below has one character too many and no slash to drop, so it
    // is refused.
    EXPECT_TRUE(saves_set_dir((std::string(SAVES_DIR_MAX, 'y') + "//").c_str()));  // fits once trimmed
    EXPECT_EQ(std::string(saves_dir()), std::string(SAVES_DIR_MAX, 'y'));
    EXPECT_FALSE(saves_set_quick_dir(std::string(SAVES_DIR_MAX + 1, 'q').c_str()));
    // An empty or null save directory falls back to "saves". A null quick directory leaves an
    // empty name, and then slot 12 goes to the save directory, as the next test shows.
    saves_set_dir("");
    EXPECT_STREQ(saves_dir(), "saves");
    saves_set_quick_dir("q/");
    EXPECT_STREQ(saves_quick_dir(), "q");
    saves_set_quick_dir(nullptr);
    EXPECT_STREQ(saves_quick_dir(), "");
}

TEST(Saves, SlotNamesFollowThePortsPrefixThenName) {
    saves_set_dir(nullptr);
    PortDescriptor prefixed = {.name = "zz", .save_prefix = "ab"};
    set_port_descriptor(&prefixed);
    EXPECT_EQ(slot(3), "saves/ab3.sav");
    // Slot 12 is the quick slot: its number is replaced by "quick", and it follows the quick
    // directory once one is set, while slot 0 stays in the save directory.
    EXPECT_EQ(slot(12), "saves/abquick.sav");
    saves_set_quick_dir("/tmp/quick");
    EXPECT_EQ(slot(12), "/tmp/quick/abquick.sav");
    EXPECT_EQ(slot(0), "saves/ab0.sav");
    saves_set_quick_dir(nullptr);
    PortDescriptor named = {.name = "zz"};
    set_port_descriptor(&named);
    EXPECT_EQ(slot(3), "saves/zz_save3.sav");
    EXPECT_EQ(slot(12), "saves/zz_quick.sav");
    PortDescriptor bare = {};
    set_port_descriptor(&bare);
    EXPECT_EQ(slot(3), "saves/save3.sav");
    EXPECT_EQ(slot(12), "saves/quick.sav");
    char tiny[8];
    EXPECT_GE(saves_slot_path(3, tiny, sizeof tiny), int(sizeof tiny));  // cut: the caller can tell
}

TEST(Saves, MakeDirsCreatesSavesFirst) {
    char tmpl[] = "/tmp/zep_saves_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    // Relative names are created under the working directory, so the test moves into its own. The
    // first call must make "saves" before either child, since mkdir does not create parents.
    ASSERT_EQ(chdir(tmpl), 0);
    saves_set_dir("saves/x");
    saves_set_quick_dir("saves/q");
    EXPECT_EQ(saves_make_dirs(), 0);
    struct stat st;
    EXPECT_EQ(stat("saves/x", &st), 0);
    EXPECT_EQ(stat("saves/q", &st), 0);
    EXPECT_EQ(saves_make_dirs(), 0);  // existing directories are no error
    saves_set_dir(nullptr);
    saves_set_quick_dir(nullptr);
    ASSERT_EQ(chdir(old), 0);
    const std::string cmd = std::string("rm -rf ") + tmpl;
    EXPECT_EQ(system(cmd.c_str()), 0);
}

// Battery RAM files in a temporary saves directory. Boot without an image
// gives 2 KiB of battery RAM.
struct SaveRam : ::testing::Test {
    char dir[64] = "/tmp/zep_srm_XXXXXX";
    uint8_t* ram = nullptr;
    uint32_t size = 0;

    // Order matters: boot creates the battery RAM that ram then points into, so fill changes the
    // very bytes saves_write_sram stores. The assertions are fatal because the tests would
    // otherwise use a null pointer or the wrong directory.
    void SetUp() override {
        ASSERT_NE(mkdtemp(dir), nullptr);
        set_port_descriptor(nullptr);
        ASSERT_NE(runtime_boot(nullptr, 0), nullptr);
        runtime_battery_ram(&ram, &size);
        ASSERT_EQ(size, 2048u);
        ASSERT_TRUE(saves_set_dir(dir));
    }
    void TearDown() override {
        saves_set_dir(nullptr);
        const std::string cmd = std::string("rm -rf ") + dir;
        EXPECT_EQ(system(cmd.c_str()), 0);
    }
    std::string path(const char* name) const { return std::string(dir) + "/" + name; }
    void fill(uint8_t v) { std::memset(ram, v, size); }
    static std::string slurp(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    static void put(const std::string& p, const std::string& bytes) {
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before the code under test opens it.
        std::ofstream(p, std::ios::binary) << bytes;
    }
    std::string image(uint8_t v) const { return std::string(size, char(v)); }
};

// The backup trails by one write: after 0x11, 0x22 and 0x33 it holds 0x22. The second and third
// writes go through saves_flush_sram and saves_commit_sram, which have to rotate as well.
TEST_F(SaveRam, SecondWriteKeepsTheFirstAsBackup) {
    fill(0x11);
    ASSERT_TRUE(saves_write_sram());
    EXPECT_TRUE(slurp(path("save.srm")) == image(0x11));
    fill(0x22);
    ASSERT_TRUE(saves_flush_sram());
    EXPECT_TRUE(slurp(path("save.srm")) == image(0x22));
    EXPECT_TRUE(slurp(path("save.srm.bak")) == image(0x11));
    struct stat st;
    EXPECT_NE(stat(path("save.srm.tmp").c_str(), &st), 0) << "temporary file left behind";
    fill(0x33);
    ASSERT_TRUE(saves_commit_sram());
    EXPECT_TRUE(slurp(path("save.srm.bak")) == image(0x22));
}

// The crash-safe writer's step hook: "rename" takes the finished temporary
// file away, so the rename over the target fails.
void drop_tmp_at_rename(void* user, const char* step) {
    if (std::strcmp(step, "rename") == 0) unlink(static_cast<const char*>(user));
}

// A write that fails at any step leaves save.srm as it was and battery RAM
// as it was.
TEST_F(SaveRam, FailedWriteLeavesTheOldFileAndBatteryRam) {
    struct Case { const char* why; int arrange; const char* message; };
    enum { FULL_DISK, BLOCKED_BACKUP, FAILED_PUBLISH };
    const Case cases[] = {
        {"full disk: save.srm is a link to /dev/full", FULL_DISK, "Unable to write"},
        {"the backup name is a directory that cannot be replaced", BLOCKED_BACKUP, "Unable to rotate"},
        {"the rename over save.srm fails", FAILED_PUBLISH, "Unable to publish"},
    };
    const std::string srm = path("save.srm"), tmp = srm + ".tmp";
    for (const Case& c : cases) {
        // The wildcard also removes the backup, even the directory the second case leaves, so each
        // case starts with one plain save and no backup.
        EXPECT_EQ(system(("rm -rf " + srm + "*").c_str()), 0);
        fill(0x11);
        ASSERT_TRUE(saves_write_sram()) << c.why;
        // The seam hands the temporary path to the hook as its user pointer, so both must stay
        // alive until file_io_set_seam(nullptr) below.
        FileIoSeam seam = {nullptr, drop_tmp_at_rename, 0, const_cast<char*>(tmp.c_str())};
        if (c.arrange == FULL_DISK) {
            // Writes to /dev/full fail for lack of space. The link replaces the good file, so this
            // case checks afterwards that the link itself is still in place.
            unlink(srm.c_str());
            ASSERT_EQ(symlink("/dev/full", srm.c_str()), 0);
        } else if (c.arrange == BLOCKED_BACKUP) {
            // A directory with a file in it can be neither replaced by rename nor removed by
            // rmdir, and "keep" provides that file.
            ASSERT_EQ(mkdir(path("save.srm.bak").c_str(), 0755), 0);
            put(path("save.srm.bak") + "/keep", "x");
        } else {
            file_io_set_seam(&seam);
        }
        // RAM now differs from the saved 0x11, so the checks below can tell an unchanged file from
        // a rewritten one, and untouched RAM from RAM reloaded from the file.
        fill(0x99);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(saves_write_sram()) << c.why;
        const std::string err = testing::internal::GetCapturedStderr();
        file_io_set_seam(nullptr);
        EXPECT_NE(err.find(c.message), std::string::npos) << c.why << ": " << err;
        if (c.arrange == FULL_DISK) {
            char target[64] = "";
            EXPECT_GT(readlink(srm.c_str(), target, sizeof target - 1), 0) << c.why;
            EXPECT_STREQ(target, "/dev/full") << c.why;
        } else {
            EXPECT_TRUE(slurp(srm) == image(0x11)) << c.why << ": save.srm changed";
        }
        EXPECT_TRUE(std::string(reinterpret_cast<char*>(ram), size) == image(0x99)) << c.why << ": RAM changed";
        struct stat st;
        EXPECT_NE(lstat(tmp.c_str(), &st), 0) << c.why << ": temporary left";
    }
    EXPECT_EQ(system(("rm -rf " + srm + "*").c_str()), 0);
}

TEST_F(SaveRam, ReadTakesWhatFitsAndReportsShortFiles) {
    // first and last are the bytes expected at both ends of RAM, with 0xEE as filler for bytes not
    // read. The 100-byte file gives 0x66 at the start and leaves 0xEE in byte 2047. A null message
    // means nothing may be printed.
    struct Case { const char* why; std::string content; bool directory; uint8_t first, last; const char* message; };
    const Case cases[] = {
        {"missing: nothing", "", false, 0xEE, 0xEE, nullptr},
        {"exact", image(0x44), false, 0x44, 0x44, nullptr},
        {"too long: the first 2 KiB", image(0x55) + "tail", false, 0x55, 0x55, nullptr},
        {"short: what was read is kept", std::string(100, char(0x66)), false, 0x66, 0xEE, "Error reading"},
        {"a directory", "", true, 0xEE, 0xEE, "Error reading"},
    };
    for (const Case& c : cases) {
        // The last case may have left a file or a directory. One of the two calls fits and the
        // other fails without effect.
        unlink(path("save.srm").c_str());
        rmdir(path("save.srm").c_str());
        if (c.directory) ASSERT_EQ(mkdir(path("save.srm").c_str(), 0755), 0);
        else if (!c.content.empty()) put(path("save.srm"), c.content);
        fill(0xEE);
        testing::internal::CaptureStderr();
        saves_read_sram();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(ram[0], c.first) << c.why;
        EXPECT_EQ(ram[size - 1], c.last) << c.why;
        if (c.message) EXPECT_NE(err.find(c.message), std::string::npos) << c.why << ": " << err;
        else EXPECT_EQ(err, "") << c.why;
    }
    rmdir(path("save.srm").c_str());
}

// The legacy name lives under "saves" of the working directory.
struct Migration : SaveRam {
    char old[4096] = "";
    void SetUp() override {
        SaveRam::SetUp();
        ASSERT_NE(getcwd(old, sizeof old), nullptr);
        ASSERT_EQ(chdir(dir), 0);
        // A null directory selects the relative default "saves", which now lies inside the
        // temporary directory because of the chdir before it.
        saves_set_dir(nullptr);
        ASSERT_EQ(mkdir("saves", 0755), 0);
    }
    void TearDown() override {
        // Must come before the base TearDown, which deletes the directory the test is working in.
        ASSERT_EQ(chdir(old), 0);
        SaveRam::TearDown();
    }
};

TEST_F(Migration, LegacyFileIsCopiedOnceAndKept) {
    put("saves/zz.srm", "legacy bytes");
    testing::internal::CaptureStderr();
    EXPECT_TRUE(saves_migrate_sram("zz"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[saves] migrated legacy saves/zz.srm -> saves/save.srm\n");
    EXPECT_EQ(slurp("saves/save.srm"), "legacy bytes");
    put("saves/zz.srm", "newer legacy");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(saves_migrate_sram("zz"));  // save.srm exists: nothing
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(slurp("saves/save.srm"), "legacy bytes");
    EXPECT_EQ(slurp("saves/zz.srm"), "newer legacy");
    // Reading with a port migrates first.
    unlink("saves/save.srm");
    PortDescriptor port = {.name = "zz"};
    set_port_descriptor(&port);
    fill(0);
    // The legacy file is far shorter than battery RAM, so the read reports an error as well; the
    // text is captured and dropped. The 12 bytes that were read stay at the start of RAM.
    testing::internal::CaptureStderr();
    saves_read_sram();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::string(reinterpret_cast<char*>(ram), 12), "newer legacy");
    set_port_descriptor(nullptr);
}

TEST_F(Migration, FailedCopyIsNotReportedAsMigrated) {
    put("saves/zz.srm", "legacy bytes");
    char tmp[] = "saves/save.srm.tmp";
    FileIoSeam seam = {nullptr, drop_tmp_at_rename, 0, tmp};
    file_io_set_seam(&seam);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(saves_migrate_sram("zz"));
    const std::string err = testing::internal::GetCapturedStderr();
    file_io_set_seam(nullptr);
    EXPECT_NE(err.find("[saves] could not migrate legacy saves/zz.srm -> saves/save.srm"), std::string::npos) << err;
    // "could not migrate legacy" does not contain "migrated legacy", so this search finds only the
    // success message.
    EXPECT_EQ(err.find("migrated legacy"), std::string::npos) << err;
    struct stat st;
    EXPECT_NE(stat("saves/save.srm", &st), 0) << "a half-copied save.srm was published";
    EXPECT_EQ(slurp("saves/zz.srm"), "legacy bytes");
    // Not in "saves": no migration at all.
    saves_set_dir("elsewhere");
    EXPECT_FALSE(saves_migrate_sram("zz"));
}

TEST_F(SaveRam, SlotIoRefusesANameThatDoesNotFit) {
    PortDescriptor port = {.name = "zz", .save_prefix = "a-rather-long-prefix-for-slot-files"};
    set_port_descriptor(&port);
    // The directory by itself fits, at 19 + 1 + 70 = 90 characters. With the slash, the
    // 35-character prefix and "3.sav" the name reaches 131, which is refused; under the short
    // directory it is 60.
    ASSERT_TRUE(saves_set_dir((std::string(dir) + "/" + std::string(70, 'd')).c_str()));
    testing::internal::CaptureStdout();
    EXPECT_FALSE(saves_slot_io(1, 3));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("file name too long"), std::string::npos) << out;
    ASSERT_TRUE(saves_set_dir(dir));
    testing::internal::CaptureStdout();
    EXPECT_TRUE(saves_slot_io(1, 3));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "*** Saving slot 3: " + std::string(dir) + "/a-rather-long-prefix-for-slot-files3.sav\n");
    testing::internal::CaptureStdout();
    EXPECT_TRUE(saves_slot_io(0, 3));
    testing::internal::GetCapturedStdout();
    set_port_descriptor(nullptr);
}

}  // namespace
