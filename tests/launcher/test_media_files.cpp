// rom.cfg, disc.cfg and bios.cfg in the working directory, beside the
// executable and beside a rebuilt program; reading them back; the saved
// real path of a verified cartridge; the small path utilities.
#include <cstring>
#include <string>
#include <vector>

#include "media_fixture.h"

namespace {

// Filled by the two callbacks below, which ignore their first argument and write to the one global
// record. The counter covers both kinds of hand-off, so a test that sets only one of them can read
// it as the number of calls to that one.
struct Handoff {
    int calls = 0;
    std::string media, bios;
    std::vector<std::string> discs;
};
Handoff g_handoff;

void media_handoff(void*, const char* media, const char* bios) {
    ++g_handoff.calls;
    g_handoff.media = media;
    g_handoff.bios = bios;
}
// Copies each path into its own string, so the record stays valid after the caller's array is
// gone. A std::string cannot be built from a null pointer, so an empty slot has to arrive as an
// empty string.
void disc_handoff(void*, const char* const* paths, int count, const char* bios) {
    ++g_handoff.calls;
    g_handoff.discs.assign(paths, paths + count);
    g_handoff.bios = bios;
}

class MediaFiles : public MediaTest {
protected:
    void SetUp() override {
        MediaTest::SetUp();
        // The record outlives the fixture, so calls counted in an earlier test of the same process
        // would otherwise be added to this one's.
        g_handoff = Handoff{};
    }
};

// All three places start with a stale file, so a removal that stopped after the first place would
// be noticed.
TEST_F(MediaFiles, NoMediaRemovesRomCfgEverywhere) {
    spit("rom.cfg", "old\n");
    spit(exe("rom.cfg"), "old\n");
    ASSERT_EQ(mkdir(path("build").c_str(), 0755), 0);
    spit(path("build/rom.cfg"), "old\n");
    LauncherModel* m = init();
    // No file named game is made: only the folder part of the result path matters for finding
    // build/rom.cfg.
    launcher_copy_text(m->job_result_path, 512, path("build/game").c_str());
    media_paths_write(m);
    EXPECT_FALSE(file_exists("rom.cfg"));
    EXPECT_FALSE(file_exists(exe("rom.cfg")));
    EXPECT_FALSE(file_exists(path("build/rom.cfg")));
}

TEST_F(MediaFiles, SelectedMediaWrittenInEveryPlaceAndHandedOff) {
    spit("game.sfc", "x");
    d_.bios_required = 1;
    d_.media_handoff = media_handoff;
    LauncherModel* m = init("game.sfc");
    // The test does not create this file. The path is expected in bios.cfg and in the hand-off
    // exactly as it is set here.
    launcher_copy_text(m->settings.bios_path, 512, "/bios/scph.bin");
    media_paths_write(m);
    EXPECT_EQ(slurp("rom.cfg"), "game.sfc\n");
    EXPECT_EQ(slurp(exe("rom.cfg")), "game.sfc\n");
    EXPECT_EQ(slurp("disc.cfg"), "game.sfc\n");  // single-disc title: the media path
    EXPECT_EQ(slurp("bios.cfg"), "/bios/scph.bin\n");
    EXPECT_FALSE(file_exists("rom.cfg.tmp"));
    EXPECT_EQ(g_handoff.calls, 1);
    EXPECT_EQ(g_handoff.media, "game.sfc");
    EXPECT_EQ(g_handoff.bios, "/bios/scph.bin");
}

TEST_F(MediaFiles, DiscTextKeepsEmptySlotLinesWhenADiscIsPresent) {
    spit("one.cue", "c");
    spit("three.cue", "c");
    // The descriptor is given a pointer to this array, so it has static storage. Slots 1 and 3
    // name files that were just written; two.cue is not on disk.
    static const LauncherDiscEntry discs[] = {{1, nullptr, "one.cue"}, {2, nullptr, "two.cue"}, {3, nullptr, "three.cue"}};
    d_.discs = discs;
    d_.disc_count = 3;
    d_.disc_handoff = disc_handoff;
    LauncherModel* m = init("one.cue");
    // Slot 2 has neither a user path nor a default one.
    static const LauncherDiscEntry holes[] = {{1, nullptr, "one.cue"}, {2, nullptr, ""}, {3, nullptr, "three.cue"}};
    m->discs = holes;
    media_paths_write(m);
    EXPECT_EQ(slurp("disc.cfg"), "one.cue\n\nthree.cue\n");
    ASSERT_EQ(g_handoff.discs.size(), 3u);
    // The empty slot is handed over in its place and not dropped, so index 1 still stands for the
    // second disc.
    EXPECT_EQ(g_handoff.discs[1], "");
}

TEST_F(MediaFiles, DiscTextFallsBackToMediaWhenNoDiscOrTooLong) {
    static const LauncherDiscEntry discs[] = {{1, nullptr, "a.cue"}, {2, nullptr, "b.cue"}, {3, nullptr, "c.cue"}};
    d_.discs = discs;
    d_.disc_count = 3;
    LauncherModel* m = init();
    rom_select(m, "chosen.cue");
    media_paths_write(m);
    EXPECT_EQ(slurp("disc.cfg"), "chosen.cue\n");  // none of the three exists

    // One disc exists from here on, so the first reason for the fallback is gone and only the
    // length of the text can cause it.
    spit("b.cue", "c");
    // Defaults of 1,000 characters: six lines pass the 4,159-byte disc text.
    static const std::string longp(1000, 'p');
    static const LauncherDiscEntry six[6] = {{1, nullptr, "b.cue"},       {2, nullptr, longp.c_str()},
                                             {3, nullptr, longp.c_str()}, {4, nullptr, longp.c_str()},
                                             {5, nullptr, longp.c_str()}, {6, nullptr, longp.c_str()}};
    // Ends each override string at its first character, so that a path chosen earlier cannot take
    // the place of the defaults in the new table.
    for (auto& o : m->disc_override) o[0] = 0;
    m->discs = six;
    m->disc_count = 6;
    media_paths_write(m);
    EXPECT_EQ(slurp("disc.cfg"), "chosen.cue\n");
}

TEST_F(MediaFiles, KeepsMediaPathsTouchesNoFileButHandsOff) {
    // With text of its own in the file, both a rewrite and a removal would show up below.
    spit("rom.cfg", "keep\n");
    d_.keeps_media_paths = 1;
    d_.media_handoff = media_handoff;
    LauncherModel* m = init();
    rom_select(m, "x.sfc");
    media_paths_write(m);
    EXPECT_EQ(slurp("rom.cfg"), "keep\n");
    EXPECT_FALSE(file_exists("disc.cfg"));
    EXPECT_EQ(g_handoff.calls, 1);
}

TEST_F(MediaFiles, PathWithLineBreakIsNeverWritten) {
    spit("rom.cfg", "old\n");
    LauncherModel* m = init();
    // Written as it stands, this path would take up two lines, and a reader of the first line
    // would get "evil". The stale rom.cfg must go too, or it would still name the earlier media.
    rom_select(m, "evil\n/etc/passwd");
    media_paths_write(m);
    EXPECT_FALSE(file_exists("rom.cfg"));
    EXPECT_FALSE(file_exists(exe("rom.cfg")));
    // A lone carriage return is refused just like a newline, and the refusal comes before any file
    // is made.
    EXPECT_FALSE(media_path_file_write(nullptr, "x.cfg", "a\rb"));
    EXPECT_FALSE(file_exists("x.cfg"));
}

TEST_F(MediaFiles, RebuiltProgramFolderNeedsASeparatorAndAShortDirectory) {
    LauncherModel* m = init();
    rom_select(m, "g.sfc");
    launcher_copy_text(m->job_result_path, 512, "game_without_dir");
    media_paths_write(m);
    EXPECT_TRUE(file_exists("rom.cfg"));  // and nothing else was tried
    ASSERT_EQ(mkdir(path("out").c_str(), 0755), 0);
    // The backslash counts as a separator here even though POSIX treats it as an ordinary
    // character in a name. "out\win.exe" therefore leads to the folder out, and rom.cfg lands in
    // it.
    launcher_copy_text(m->job_result_path, 512, (path("out") + "\\win.exe").c_str());
    media_paths_write(m);
    EXPECT_EQ(slurp(path("out/rom.cfg")), "g.sfc\n");
}

TEST_F(MediaFiles, ReadTakesTheFirstLineOfAPresentFile) {
    spit("real.sfc", "r");
    char out[1024] = "untouched";
    // Both characters of the line end have to be cut off: with the carriage return kept, the name
    // would be "real.sfc\r", which does not exist.
    spit("rom.cfg", "real.sfc\r\nsecond.sfc\n");
    EXPECT_TRUE(media_path_read("rom.cfg", out));
    EXPECT_STREQ(out, "real.sfc");

    // The first line names nothing: the copy beside the executable is used.
    spit("rom.cfg", "missing.sfc\r\n");
    spit(exe("rom.cfg"), (path("real.sfc") + "\n").c_str());
    EXPECT_TRUE(media_path_read("rom.cfg", out));
    EXPECT_EQ(std::string(out), path("real.sfc"));

    // Filled again so that the check after the failed read can tell an untouched buffer from a
    // cleared one.
    std::strcpy(out, "untouched");
    // The second line names a real file, but an empty first line does not make the reader move on
    // to it. The other copy is removed next, so there is nothing left to fall back on.
    spit("rom.cfg", "\nreal.sfc\n");
    unlink(exe("rom.cfg").c_str());
    EXPECT_FALSE(media_path_read("rom.cfg", out));
    EXPECT_STREQ(out, "untouched");

    // A NUL byte ends the line; a folder or a FIFO is not a file.
    spit("rom.cfg", std::string("real.sfc\0junk\n", 14));
    EXPECT_TRUE(media_path_read("rom.cfg", out));
    EXPECT_STREQ(out, "real.sfc");
    ASSERT_EQ(mkdir(path("adir").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0644), 0);
    spit("rom.cfg", "adir\n");
    EXPECT_FALSE(media_path_read("rom.cfg", out));
    spit("rom.cfg", "fifo\n");
    EXPECT_FALSE(media_path_read("rom.cfg", out));
    // mkfifo fails when the name is taken, so the ordinary file has to go first.
    ASSERT_EQ(unlink("rom.cfg"), 0);
    ASSERT_EQ(mkfifo("rom.cfg", 0644), 0);  // never blocks
    // No writer opens this FIFO. A plain blocking open for reading would wait for one, and the
    // test would hang here instead of failing.
    EXPECT_FALSE(media_path_read("rom.cfg", out));
}

TEST_F(MediaFiles, RomPathSaveNeedsEveryDeclaredDigest) {
    spit("game.sfc", "ROMDATA");
    const uint32_t crc = launcher_crc32("ROMDATA", 7);
    static const uint8_t wrong[1][32] = {{1}};
    d_.check_crc32 = 1;
    d_.expected_crc32 = crc;
    d_.expected_sha256 = wrong;
    d_.expected_sha256_count = 1;
    d_.media_path_file = "last.cfg";
    LauncherModel* m = init("game.sfc");
    EXPECT_TRUE(m->crc32_ok);
    EXPECT_FALSE(m->sha256_ok);
    // One declared digest matches and the other does not, which is not enough for the path to be
    // saved.
    rom_path_save(m);
    EXPECT_FALSE(file_exists("last.cfg"));

    // The count decides whether SHA-256 is declared: the pointer to the digest is still set, yet
    // the matching CRC-32 is now sufficient.
    d_.expected_sha256_count = 0;
    m = init("game.sfc");
    LauncherSettings back{};
    m->settings.volume = 77;
    // One call is checked for two effects: the settings are copied out to the caller, and the
    // verified path is saved in both places.
    launcher_settings_commit(m, &back);
    EXPECT_EQ(back.volume, 77);
    // init was given a relative name, but the saved line holds the full path, so it still leads to
    // the cartridge from another working directory.
    EXPECT_EQ(slurp("last.cfg"), path("game.sfc") + "\n");
    EXPECT_EQ(slurp(exe("last.cfg")), path("game.sfc") + "\n");
}

TEST(MediaUtil, StemsJoinsAndCompares) {
    char stem[128];
    // Only the last extension is cut, so "B.Game.SFC" keeps "b.game", 6 characters.
    EXPECT_EQ(file_stem_lower("/x/B.Game.SFC", stem), 6u);
    EXPECT_STREQ(stem, "b.game");
    // A dot at the start of the name does not begin an extension, and a backslash ends the folder
    // part as a slash does.
    EXPECT_EQ(file_stem_lower("C:\\x\\.hidden", stem), 7u);
    EXPECT_STREQ(stem, ".hidden");
    EXPECT_EQ(file_stem_lower("", stem), 0u);
    EXPECT_STREQ(stem, "");
    char out[32];
    // A name that already holds a separator is taken as a path of its own and the directory is
    // left out.
    EXPECT_TRUE(path_join("/d", "a/b", out, sizeof out));
    EXPECT_STREQ(out, "a/b");
    EXPECT_TRUE(path_join("", "n", out, sizeof out));
    EXPECT_STREQ(out, "n");
    EXPECT_TRUE(path_join("/d", "n", out, sizeof out));
    EXPECT_STREQ(out, "/d/n");
    EXPECT_FALSE(path_join("/d", "", out, sizeof out));
    // The result would need 22 + 1 + 4 characters and a terminator, 28 bytes. With room for 8 the
    // join is refused, not shortened.
    EXPECT_FALSE(path_join("/a-long-directory-name", "name", out, 8));
    EXPECT_TRUE(launcher_strcaseeq("ROM.cfg", "rom.CFG"));
    EXPECT_FALSE(launcher_strcaseeq("rom.cfg", "rom.cf"));
    // Only the last parts are compared, whichever separator comes before them.
    EXPECT_TRUE(file_name_caseeq("/a/ROM.CFG", "c:\\b\\rom.cfg"));
    EXPECT_FALSE(file_name_caseeq("", "rom.cfg"));
}

TEST_F(MediaFiles, KeyboardPlayerAcceptsOnlyKindTwo) {
    d_.device_kinds = 1;
    d_.multitap = 1;
    d_.platform_name = "VIRTUAL BOY";  // no device kind list
    LauncherModel* m = init();
    m->settings.input_source[0] = 1;
    m->settings.device_kind[0] = 2;
    // While the input source is 1, a request for kind 1 is not taken and the kind stays 2.
    launcher_player_device_set(m, 0, 1);
    EXPECT_EQ(m->settings.device_kind[0], 2);
    m->settings.input_source[1] = 2;
    // The kind is clamped as well: with source 2, -3 becomes 1 here and 9 becomes 2 below.
    launcher_player_device_set(m, 5, -3);  // player clamps to 1
    EXPECT_EQ(m->settings.device_kind[1], 1);
    launcher_player_device_set(m, 1, 9);
    EXPECT_EQ(m->settings.device_kind[1], 2);
}

}  // namespace
