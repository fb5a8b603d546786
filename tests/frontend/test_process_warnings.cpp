// zep_sdl as a process: every option that cannot be taken as written, and
// every file that cannot be read or written, is named on standard error
// with what happens instead; the exit codes stay those of a clean run.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "frontend/frontend_fixture.h"

namespace fs = std::filesystem;

namespace {
const std::string k_exe = ZEP_FAKE_PROGRAM;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
}  // namespace

// A value that is replaced or ignored leaves the exit code at 0. Other codes belong to rows where
// something needed fails: 2 for the command line, image or tape, 7 for a PNG that cannot be
// written and 8 for a state that cannot be loaded.
TEST(ProcessWarnings, EveryInertOrUncleanValueIsNamed) {
    // Only the presence of each fragment is checked, so a further, unexpected warning would pass
    // here; CleanRunsSayNothingExtra covers a run that should have none.
    struct Case {
        const char* why;
        std::vector<std::string> args;
        int exit_code;
        std::vector<std::string> err_has;
    };
    // Some rows carry an extra argument just so that the run ends. 'abc' is read as 0, which means
    // run until quit, so a second --frames 1 follows and takes over. The window dump row must
    // leave --frames out to get its warning, so a missing tape stops it with 2 instead.
    const Case k_cases[] = {
        {"trailing junk in a count", {"--frames", "3x"}, 0, {"zep_sdl: --frames '3x' is not a whole number; read as 3\n"}},
        {"a word where a count belongs", {"--frames", "abc", "--frames", "1"}, 0,
         {"zep_sdl: --frames 'abc' is not a whole number; read as 0 (run until quit)\n"}},
        {"scale out of range", {"--scale", "99", "--frames", "1"}, 0, {"zep_sdl: --scale 99 is outside 1..16; using 3\n"}},
        {"scale not a number", {"--scale", "abc", "--frames", "1"}, 0,
         {"zep_sdl: --scale 'abc' is not a whole number; read as 0 (keep the settings file's scale)\n"}},
        {"hash list with nothing usable", {"--hash-at", "garbage", "--frames", "2"}, 0,
         {"zep_sdl: --hash-at entry 'garbage' is not a frame number; ignored\n",
          "zep_sdl: --hash-at 'garbage' names no frame; no digests will be printed\n"}},
        {"hash frame past the end", {"--hash-at", "1,5", "--frames", "2"}, 0,
         {"zep_sdl: --hash-at 5: the run ends at frame 2 first; no digest for it\n"}},
        {"save past the end", {"--save-at", "999", "x.state", "--frames", "3"}, 0,
         {"zep_sdl: --save-at 999: the run ends at frame 3 first; x.state will not be written\n"}},
        {"window dump with no frame to dump at", {"--dump-window", "w.png", "--input", "missing.tape"}, 2,
         {"zep_sdl: --dump-window w.png needs --frames N (or --menu-at N); no window dump will be written\n",
          "cannot load tape missing.tape\n"}},
        {"menu page without its frame", {"--menu-page", "bogus", "--frames", "1"}, 0,
         {"zep_sdl: --menu-page 'bogus' is not controls, level or about; the menu opens at its root\n"}},
        {"menu page without --menu-at", {"--menu-page", "level", "--frames", "1"}, 0,
         {"zep_sdl: --menu-page needs --menu-at N; ignored\n"}},
        {"invulnerability out of range", {"--invul", "5", "--frames", "1"}, 0,
         {"zep_sdl: --invul 5 is not 0, 1 or 2; using 0\n"}},
        {"invulnerability without a level", {"--invul", "1", "--frames", "1"}, 0,
         {"zep_sdl: --invul needs --practice-level N; ignored\n"}},
        {"unknown practice word", {"--speedrun", "fast", "--frames", "1"}, 0,
         {"zep_sdl: --speedrun 'fast' is not off or practice; using off\n"}},
        {"unknown option is named", {"--version"}, 2, {"usage: zep_sdl", "zep_sdl: unknown option '--version'\n"}},
        {"missing value is named", {"--frames"}, 2, {"zep_sdl: --frames needs a value\n"}},
        {"missing pair is named", {"--save-at", "5"}, 2, {"zep_sdl: --save-at needs a frame number and a state file\n"}},
        {"PNG that cannot be written", {"--dump-png", "nodir/x.png", "--frames", "1"}, 7,
         {"cannot write nodir/x.png: No such file or directory\n"}},
        {"state that is not there", {"--load", "missing.state", "--frames", "1"}, 8,
         {"cannot load state missing.state\n  No such file or directory\n"}},
        {"state that is not a state", {"--load", "junk.state", "--frames", "1"}, 8,
         {"cannot load state junk.state\n  not a state file\n"}},
        {"state cut short", {"--load", "short.state", "--frames", "1"}, 8,
         {"cannot load state short.state\n  truncated at byte 9\n"}},
        {"a directory as the image", {"--rom", "adir", "--frames", "1"}, 2,
         {"unable to open ROM: adir\n", "  (not a regular file) check the path given to --rom\n"}},
        {"a settings file that cannot be read", {"--config", "adir", "--frames", "1"}, 0,
         {"config: cannot read adir: not a regular file; using the built-in settings\n"}},
        {"a settings value clamped", {"--config", "loud.ini", "--frames", "1"}, 0,
         {"config: loud.ini:1: volume '150' is outside 0..100; using 100\n"}},
        {"scale below the range, over the file's", {"--config", "scale2.ini", "--scale", "-1", "--frames", "1"}, 0,
         {"zep_sdl: --scale -1 is outside 1..16; using 3\n"}},
        {"a negative WAV length", {"--wav", "w.wav", "--wav-seconds", "-1", "--frames", "1"}, 0,
         {"zep_sdl: --wav-seconds '-1' is not a number of seconds from 0 to 1e9; using 10\n"}},
        {"a WAV length that is no number", {"--wav", "w.wav", "--wav-seconds", "nan", "--frames", "1"}, 0,
         {"zep_sdl: --wav-seconds 'nan' is not a number of seconds from 0 to 1e9; using 10\n"}},
        {"a misspelt settings key", {"--config", "typo.ini", "--frames", "1"}, 0,
         {"config: typo.ini:2: unknown key 'volum'; ignored\n"}},
        {"an aspect the file cannot have", {"--config", "aspect.ini", "--frames", "1"}, 0,
         {"config: aspect.ini:1: aspect '5:4' is not 4:3, 8:7 or 1:1; using 8:7\n"}},
        {"a widescreen the file cannot have", {"--config", "wide.ini", "--frames", "1"}, 0,
         {"config: wide.ini:1: widescreen '4:3' is not off, 16:9, 21:9 or adaptive; using off\n"}},
        {"an interpreter list that is not there", {"--interp-targets", "none.txt", "--frames", "1"}, 0,
         {"zep_sdl: --interp-targets none.txt: No such file or directory; no routine is kept on the interpreter\n"}},
        // Named when the option is read, though a build without translated
        // routines never consults the list.
        {"an interpreter list that is a folder", {"--interp-targets", "adir", "--frames", "1"}, 0,
         {"zep_sdl: --interp-targets adir refused: not a regular file (a regular file of at most 1 MiB is read); "
          "no routine is kept on the interpreter\n"}},
    };
    for (const Case& c : k_cases) {
        SCOPED_TRACE(c.why);
        // Each row gets the full set of files below, whichever it names, so a new row can use them
        // without any setup of its own.
        const std::string dir = scratch_dir("warn_case");
        // Lets the rows without --rom find an image and get as far as the option they are about.
        write_file(dir + "/game.sfc", test_image());
        // 64 bytes is longer than the 32-byte header, so this file is refused for its contents and
        // not for being short.
        write_text(dir + "/junk.state", std::string(64, 'j'));
        // Eight characters and one more byte make the 9 in "truncated at byte 9". The opening has
        // to be right, or the answer would be "not a state file" as for junk.state.
        write_text(dir + "/short.state", "ZEPSTAT1\x01");  // 9 of the header's 32 bytes
        write_text(dir + "/loud.ini", "volume = 150\n");
        // A valid value that differs from the 3 in the warning, so a refused --scale can be told
        // apart from falling back to the file.
        write_text(dir + "/scale2.ini", "scale = 2\n");
        write_text(dir + "/typo.ini", "; a comment\nvolum = 50\n[section]\n");
        write_text(dir + "/aspect.ini", "aspect = 5:4\n");
        write_text(dir + "/wide.ini", "widescreen = 4:3\n");
        // One directory stands in for three kinds of file: the image, the settings file and the
        // interpreter list. Each has its own message for something that is not a regular file.
        fs::create_directories(dir + "/adir");
        ProcessResult r = run_program(k_exe, c.args, {}, dir);
        EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
        // Adding the whole of standard error to the failure text shows the wording that came out
        // instead.
        for (const std::string& s : c.err_has) EXPECT_TRUE(has(r.err, s)) << "stderr lacks: " << s << "\n" << r.err;
    }
}

// The counterpart of the table above, with options that can all be taken as written: frames 1 and
// 3 both fall within the 3-frame run, and 2 is inside the scale range 1..16.
TEST(ProcessWarnings, CleanRunsSayNothingExtra) {
    const std::string dir = scratch_dir("warn_clean");
    write_file(dir + "/game.sfc", test_image());
    ProcessResult r = run_program(k_exe, {"--frames", "3", "--hash-at", "1,3", "--scale", "2", "--no-pace"}, {}, dir);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // Looks for the prefixes that option and settings warnings carry, and not for an empty stream,
    // because an ordinary run also names the image it found there.
    EXPECT_FALSE(has(r.err, "zep_sdl: ")) << r.err;
    EXPECT_FALSE(has(r.err, "config: ")) << r.err;
}

namespace {
// Width and height from a PNG's IHDR chunk; 0, 0 when it is not a PNG.
std::pair<uint32_t, uint32_t> png_size(const std::string& path) {
    const std::string b = read_text(path);
    // The two sizes end at byte 24: 8 bytes of signature, 4 of chunk length, 4 of chunk type, then
    // 4 each for width and height. The comparison starts at 1 because the signature's first byte
    // is not a letter.
    if (b.size() < 24 || b.compare(1, 3, "PNG") != 0) return {0, 0};
    // PNG stores numbers with the high byte first: 00 00 02 A0 is 672. The cast to uint8_t comes
    // first because char may be signed; A0 would then widen to FFFFFFA0 and overwrite the higher
    // bytes.
    auto be32 = [&](size_t at) {
        return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 |
               uint32_t(uint8_t(b[at + 2])) << 8 | uint32_t(uint8_t(b[at + 3]));
    };
    return {be32(16), be32(20)};
}
}  // namespace

// Checks the result behind three messages or silences: a refused scale, a scale taken from the
// file and a refused WAV length. A warning whose wording is right but whose stated value is not
// used fails here.
TEST(ProcessWarnings, WhatTheWarningSaysIsWhatHappens) {
    const std::string dir = scratch_dir("warn_acts");
    write_file(dir + "/game.sfc", test_image());
    // The file's 2 and the warning's 3 give different window heights, 448 and 672, so the picture
    // alone shows which scale was used.
    write_text(dir + "/scale2.ini", "scale = 2\nopengl = 0\n");

    // "using 3" over a file that says 2: the window is 3 x 224 high.
    ProcessResult r = run_program(k_exe, {"--config", "scale2.ini", "--scale", "-1", "--frames", "2", "--dump-window",
                                          "w.png", "--no-audio"},
                                  {}, dir);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(has(r.err, "zep_sdl: --scale -1 is outside 1..16; using 3\n")) << r.err;
    // Only the height is compared, since it is the scale times 224; the width also depends on the
    // aspect, which this file leaves unset.
    EXPECT_EQ(png_size(dir + "/w.png").second, 3u * 224u) << r.err;
    // The file's own scale, with no option, is kept.
    r = run_program(k_exe, {"--config", "scale2.ini", "--frames", "2", "--dump-window", "w2.png", "--no-audio"}, {},
                    dir);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // Without this second run, the first could pass with a program that never reads the file's
    // scale and always uses 3.
    EXPECT_EQ(png_size(dir + "/w2.png").second, 2u * 224u) << r.err;

    // "using 10" for a negative length: the sound of the run is written, not
    // an empty 44-byte file.
    r = run_program(k_exe, {"--wav", "w.wav", "--wav-seconds", "-1", "--frames", "30", "--no-pace"}, {}, dir);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(has(r.err, "using 10\n")) << r.err;
    // The limit is 4044 bytes, so a file with only its header fails. It is a lower bound and not a
    // length: 30 frames are about half a second, far short of the 10 seconds allowed. If the file
    // is missing, file_size throws and the test fails.
    EXPECT_GT(fs::file_size(dir + "/w.wav"), 44u + 4u * 1000u) << r.err;
}
