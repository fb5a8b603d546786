// zep_sdl's entry run as a process over the fake console (fake_console.cpp):
// usage, exit codes, image search and acceptance, the run summary and where
// the settings file is found.
#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/util/checksum.h"
#include "frontend/frontend_fixture.h"

namespace fs = std::filesystem;

namespace {
// The build supplies this path; each run in this test file starts the same program and differs in
// arguments, environment and working directory.
const std::string k_exe = ZEP_FAKE_PROGRAM;

// Pads to eight upper-case digits, so 0x1A2B becomes 00001A2B. The result is compared as text with
// the program's messages, so both the padding and the letter case matter.
std::string hex8(uint32_t v) {
    char b[16];
    snprintf(b, sizeof b, "%08X", v);
    return b;
}

// Puts 512 filler bytes in front of the image, making 3145728 + 512 = 3146240 bytes. The case that
// uses it still expects the boot line with the bare image's size and CRC, so it passes only when
// the filler is dropped before boot.
std::vector<uint8_t> headered(const std::vector<uint8_t>& image) {
    std::vector<uint8_t> out(512 + image.size(), 0x55);
    std::copy(image.begin(), image.end(), out.begin() + 512);
    return out;
}

// A plain substring test: position does not count. Where a whole line end matters, the expected
// text carries its own newline.
bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// What one case puts in its working directory before the run.
enum class Dir { Empty, RandomSfc, Image, HeaderedImage, HugeImage };

// The file names differ between setups because the expected messages quote them, down to the case
// of the extension in a.SFC.
void prepare(const std::string& dir, Dir setup) {
    switch (setup) {
    case Dir::Empty: break;
    // 0x300000 is 3145728 bytes, the accepted size, so the size cannot rule this file out and the
    // refusal has to come from the CRC.
    case Dir::RandomSfc: write_file(dir + "/a.SFC", other_image(0x300000, 1234)); break;
    case Dir::Image: write_file(dir + "/game.sfc", test_image()); break;
    case Dir::HeaderedImage: write_file(dir + "/game.smc", headered(test_image())); break;
    case Dir::HugeImage: {
        // Setting the length with ftruncate makes a file of 1 << 40 = 1099511627776 bytes without
        // writing its contents. That length is the figure the refusal message must print.
        int fd = open((dir + "/huge.sfc").c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        if (fd >= 0 && ftruncate(fd, static_cast<off_t>(1) << 40) == 0) close(fd);
        break;
    }
    }
}
}  // namespace

// Across the rows the exit code tells the kind of failure: 2 for a bad command line, image or
// tape, 3 for SDL not starting, 4 for a refused boot and 6 for a failure during the run. Missing
// audio alone still ends with 0.
TEST(Process, ExitCodesAndMessages) {
    const std::string needs = "Needs The Amber Crown (USA), CRC32 26E93150.\n";
    const std::string boot_crc = "fake_boot size=3145728 crc=" + hex8(reference_crc32(test_image())) + "\n";
    // The size and seed must stay equal to those prepare() uses for Dir::RandomSfc, or the CRC
    // expected in the "skipping" line belongs to another image.
    const std::string random_crc = hex8(reference_crc32(other_image(0x300000, 1234)));
    // Each listed fragment must appear in its stream, in no particular order; an empty list checks
    // nothing. args needs at least one entry, because the loop below reads args[0].
    struct Case {
        const char* why;
        Dir setup;
        std::vector<std::string> args;
        std::vector<EnvVar> env;
        int exit_code;
        std::vector<std::string> err_has;
        std::vector<std::string> out_has;
    };
    // Rows without --rom depend on the image search, which is why their messages name files as
    // ./game.sfc. In the mid-run failure row, 10 frames are asked for and the fake fails at 3, so
    // the summary must say frames=3: it is printed even when the run ends with an error.
    const Case k_cases[] = {
        {"help", Dir::Empty, {"--help"}, {}, 0, {}, {"usage: zep_sdl --rom <path.sfc>", "CRC32 26E93150.\n"}},
        {"unknown option", Dir::Image, {"--frames", "1", "--bogus"}, {}, 2, {"usage: zep_sdl"}, {}},
        {"missing value", Dir::Image, {"--frames"}, {}, 2, {"usage: zep_sdl"}, {}},
        {"save-at without path", Dir::Image, {"--save-at", "5"}, {}, 2, {"usage: zep_sdl"}, {}},
        {"driver list wins over an unknown option", Dir::Empty, {"--bogus", "--list-drivers"}, {}, 0,
         {}, {"SDL 3.", "\nvideo:", " dummy", "\naudio:"}},
        {"nothing to find", Dir::Empty, {"--frames", "1"}, {}, 2,
         {"No ROM given and no matching ROM found (0 candidates checked) next to the binary\n",
          "(headered copies are accepted).\n"}, {}},
        {"wrong image named by its CRC", Dir::RandomSfc, {"--frames", "1"}, {}, 2,
         {"skipping ./a.SFC: CRC32 " + random_crc + ", not The Amber Crown (USA)\n", "(1 candidate checked)"}, {}},
        {"image found", Dir::Image, {"--frames", "1"}, {}, 0, {"rom: ./game.sfc\n", boot_crc},
         {"frames=1 ", "audio_underruns=0 late_resyncs=0\n", "frame_sha256=", "wram_sha256="}},
        {"headered image found, header dropped", Dir::HeaderedImage, {"--frames", "1", "--no-audio"}, {}, 0,
         {"rom: ./game.smc\n", boot_crc}, {"frames=1 "}},
        {"given image too large", Dir::HugeImage, {"--frames", "1", "--rom", "huge.sfc"}, {}, 2,
         {"unsupported ROM (size=1099511627776, not 3145728 bytes): huge.sfc\n" + needs}, {}},
        {"given path missing: no search", Dir::Image, {"--frames", "1", "--rom", "nope.sfc"}, {}, 2,
         {"unable to open ROM: nope.sfc\n" + needs}, {}},
        {"boot refused", Dir::Image, {"--frames", "1"}, {{"ZEP_FAKE_REFUSE_BOOT", "1"}}, 4,
         {"orvik rejected the ROM\n"}, {}},
        {"SDL cannot start", Dir::Image, {"--frames", "1"}, {{"SDL_VIDEO_DRIVER", "no_such_driver"}}, 3,
         {"SDL_Init: "}, {}},
        {"no audio device: silent run", Dir::Image, {"--frames", "1"}, {{"SDL_AUDIO_DRIVER", "no_such_driver"}}, 0,
         {"audio: ", " (continuing without sound)\n"}, {"frames=1 "}},
        {"runtime failure mid-run", Dir::Image, {"--frames", "10"}, {{"ZEP_FAKE_FAIL_AT", "3"}}, 6,
         {"runtime failure (g_fail) at frame 3\n"}, {"frames=3 "}},
        {"tape this build cannot play", Dir::Image, {"--input", "t.tape"}, {}, 2, {"cannot load tape t.tape\n"}, {}},
    };
    for (const Case& c : k_cases) {
        SCOPED_TRACE(c.why);
        // The same directory name serves each row, and "nothing to find" expects 0 candidates
        // after rows that wrote game.sfc. The table therefore relies on getting an empty directory
        // each time round.
        std::string dir = scratch_dir("process_case");
        prepare(dir, c.setup);
        ProcessResult r = run_program(k_exe, c.args, c.env, dir);
        EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
        for (const std::string& s : c.err_has) EXPECT_TRUE(has(r.err, s)) << "stderr lacks: " << s << "\n" << r.err;
        for (const std::string& s : c.out_has) EXPECT_TRUE(has(r.out, s)) << "stdout lacks: " << s << "\n" << r.out;
        // Machine-readable lines only on stdout, and the usage when it was
        // asked for: after a mistake it stays on stderr.
        if (c.args[0] != "--help") EXPECT_FALSE(has(r.out, "usage:")) << r.out;
        else EXPECT_EQ(r.err, "");
        // The row that starts with --bogus also ends with 0, because --list-drivers wins, but it
        // does hold a mistake, so nothing is claimed about usage text on its standard error.
        if (c.exit_code == 0 && c.args[0] != "--help" && c.args[0] != "--bogus") {
            EXPECT_FALSE(has(r.err, "usage:"));
        }
    }
}

TEST(Process, UsageIsTheOnlyOutput) {
    // Asked for, the usage is the output (standard output, exit 0), so that
    // `zep_sdl --help | less` works; after a mistake it goes to standard
    // error with exit 2.
    for (const char* flag : {"-h", "--help"}) {
        SCOPED_TRACE(flag);
        ProcessResult r = run_program(k_exe, {flag}, {}, scratch_dir("process_usage"));
        EXPECT_EQ(r.exit_code, 0);
        // Pins the usage to exactly ten lines; a line added to or taken from the usage text needs
        // this count changed too.
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 10) << r.out;
        // rfind with position 0 can match only at the very start, so this means "begins with": a
        // single character printed before the usage fails it.
        EXPECT_EQ(r.out.rfind("usage: zep_sdl", 0), 0u);
        EXPECT_EQ(r.err, "");
    }
    ProcessResult r = run_program(k_exe, {"--bogus"}, {}, scratch_dir("process_usage"));
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.err.rfind("usage: zep_sdl", 0), 0u);
    EXPECT_EQ(r.out, "");
}

// Both digests are worked out here from the fake's drawing rule, so the test checks what was
// hashed as well as the layout of the summary.
TEST(Process, SummaryHashesTheLastFrameAndWorkRam) {
    std::string dir = scratch_dir("process_summary");
    prepare(dir, Dir::Image);
    ProcessResult r = run_program(k_exe, {"--frames", "2", "--no-pace"}, {}, dir);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The fake draws pixel i of frame n as n * 0x010101 + i and stores the
    // frame count in the first four bytes of work RAM.
    std::vector<uint32_t> frame(256 * 224);
    // For frame 2, pixel 0 is 0x00020202, pixel 1 is 0x00020203 and the last, index 57343, is
    // 0x0002E201. The digest covers these as raw four-byte values in the host's byte order.
    for (uint32_t i = 0; i < frame.size(); ++i) frame[i] = 2 * 0x00010101u + i;
    std::vector<uint8_t> ram(131072, 0);
    // The count 2 fits in one byte, so in little-endian order setting byte 0 gives the whole
    // four-byte value; the rest of the 131072 bytes stay 0.
    ram[0] = 2;
    uint8_t d[32];
    // A 32-byte digest takes 64 hex digits and one byte for the terminator.
    char fh[65], wh[65];
    sha256(frame.data(), frame.size() * 4, d);
    digest_hex(d, 32, fh);
    sha256(ram.data(), ram.size(), d);
    digest_hex(d, 32, wh);
    // The leading newline ties frame_sha256 to the start of a line, and the joined text requires
    // the work RAM digest on the very next line.
    EXPECT_TRUE(has(r.out, std::string("\nframe_sha256=") + fh + "\nwram_sha256=" + wh + "\n")) << r.out;
    EXPECT_EQ(r.out.rfind("frames=2 wall_s=", 0), 0u) << r.out;
}

// The exit code shows which settings file was read: the good one names a real image and gives 0,
// the bad one gives 2. The image lies outside the run directory, so searching there cannot turn a
// wrong choice into a 0.
TEST(Process, SettingsFileLocation) {
    const std::string root = scratch_dir("process_location");
    const std::string image = root + "/image/game.sfc";
    fs::create_directories(root + "/image");
    write_file(image, test_image());
    const std::string good = "rom = " + image + "\n";
    const std::string bad = "rom = /nonexistent/game.sfc\n";  // read it and the run ends with 2

    struct Case {
        const char* why;
        std::vector<std::pair<std::string, std::string>> files;  // relative to the run directory
        std::vector<std::string> args;
        std::vector<EnvVar> env;
        int exit_code;
    };
    // The order under test is --config, then ZEP_SDL_INI, then the working directory's file. The
    // two override rows put the bad file in the losing place and expect 0; the last row turns this
    // round, with the bad file winning and 2 expected.
    const Case k_cases[] = {
        {"working directory's file", {{"zep_sdl.ini", good}}, {"--frames", "1"}, {}, 0},
        {"working directory's file, refused rom", {{"zep_sdl.ini", bad}}, {"--frames", "1"}, {}, 2},
        {"ZEP_SDL_INI names the file", {{"zep_sdl.ini", bad}, {"cfg/env.ini", good}}, {"--frames", "1"},
         {{"ZEP_SDL_INI", "cfg/env.ini"}}, 0},
        {"--config wins over ZEP_SDL_INI", {{"cfg/env.ini", bad}, {"cfg/arg.ini", good}},
         {"--config", "cfg/arg.ini", "--frames", "1"}, {{"ZEP_SDL_INI", "cfg/env.ini"}}, 0},
        {"the last --config wins", {{"one.ini", good}, {"two.ini", bad}},
         {"--config", "one.ini", "--config", "two.ini", "--frames", "1"}, {}, 2},
    };
    for (const Case& c : k_cases) {
        SCOPED_TRACE(c.why);
        std::string dir = scratch_dir("process_location_run");
        for (const auto& [name, text] : c.files) {
            // Makes cfg for names such as cfg/env.ini. For a bare zep_sdl.ini the parent is the
            // run directory, which is already there and is left alone.
            fs::create_directories(fs::path(dir + "/" + name).parent_path());
            write_text(dir + "/" + name, text);
        }
        ProcessResult r = run_program(k_exe, c.args, c.env, dir);
        EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    }
}

// The settings file names no image and the working directory itself holds none, so the run can
// succeed only by looking in sub, beside the settings file. The upper-case extension must be
// accepted as well.
TEST(Process, ImageNextToTheSettingsFileIsFound) {
    std::string dir = scratch_dir("process_next_to_ini");
    fs::create_directories(dir + "/sub");
    write_text(dir + "/sub/x.ini", "scale = 2\n");
    write_file(dir + "/sub/Game.SFC", test_image());
    ProcessResult r = run_program(k_exe, {"--config", "sub/x.ini", "--frames", "1"}, {}, dir);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(has(r.err, "rom: sub/Game.SFC\n")) << r.err;
}

TEST(Process, UnwritableWorkingDirectoryUsesThePreferenceDirectory) {
    std::string root = scratch_dir("process_readonly");
    std::string image = root + "/game.sfc";
    write_file(image, test_image());
    std::string run = root + "/run";
    std::string xdg = root + "/xdg";
    fs::create_directories(run);
    fs::create_directories(xdg + "/ZepVarn");
    write_text(run + "/zep_sdl.ini", "rom = /nonexistent/game.sfc\n");  // must not be read
    write_text(xdg + "/ZepVarn/zep_sdl.ini", "rom = " + image + "\n");
    // Replaces the mode with read and enter for everyone, so the child can still start in the
    // directory but cannot create files there.
    fs::permissions(run, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                             fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    // XDG_DATA_HOME moves the preference directory into the scratch tree, so the user's own
    // settings are neither read nor changed.
    ProcessResult r = run_program(k_exe, {"--frames", "1"}, {{"XDG_DATA_HOME", xdg}}, run, true);
    // Must come before the skip below, which leaves the test at once and would leave the directory
    // read-only. The add option gives the owner full access and keeps the other bits.
    fs::permissions(run, fs::perms::owner_all, fs::perm_options::add);
    if (r.exit_code == 121) GTEST_SKIP() << "cannot run a child bound by file modes here";
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // Finding out whether the directory can be written must leave no probe file behind.
    EXPECT_FALSE(file_exists(run + "/.zep_write_probe"));
}
