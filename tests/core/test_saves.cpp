// Save directories and slot names.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "core/runtime.h"
#include "core/saves.h"

namespace {

// Sets the save directories and the port descriptor, then checks the slot paths built from them
// and the directories made on disk. These settings outlast the call that makes them, so tests pass
// null to return to the defaults: "saves" for the main directory and an empty quick directory.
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
    // Two backslashes after the letter; they count as trailing slashes too.
    saves_set_dir("a\\\\");
    EXPECT_STREQ(saves_dir(), "a");
    saves_set_dir(std::string(200, 'x').c_str());
    EXPECT_EQ(std::string(saves_dir()).size(), SAVES_DIR_MAX);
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
    // Slot 12 is the quick slot: it takes the word quick for its number and uses the quick
    // directory when one is set.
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
    // The path needs 15 characters and the buffer holds 7 plus the terminator.
    char tiny[8];
    EXPECT_GE(saves_slot_path(3, tiny, sizeof tiny), int(sizeof tiny));  // cut: the caller can tell
}

TEST(Saves, MakeDirsCreatesSavesFirst) {
    char tmpl[] = "/tmp/zep_saves_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    // The relative paths below must land in the temporary directory, and the old one is restored
    // before the removal.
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

}  // namespace
