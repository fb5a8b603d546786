// The real zep_sdl run as a process against the demo cart, under SDL's dummy
// drivers: the build's supported image is accepted with and without a copier
// header and runs frames to the summary.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "frontend/frontend_fixture.h"

namespace fs = std::filesystem;

namespace {
const std::string k_exe = ZEP_PROGRAM;
const std::string k_demo = std::string(ZEP_TEST_CARTS_DIR) + "/demo.sfc";

// The text is copied byte for byte by iterator, so zero bytes inside the image do not end the
// copy.
std::vector<uint8_t> read_bytes(const std::string& path) {
    std::string s = read_text(path);
    return std::vector<uint8_t>(s.begin(), s.end());
}
// An empty `part` is found at position 0, so the result is true for any text. The failure table
// below relies on this: a row with "" for a stream makes no demand on it.
bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
}  // namespace

TEST(Program, DemoCartPlainAndHeadered) {
    if (!fs::exists(k_demo)) GTEST_SKIP() << "demo cart not built: " << k_demo;
    std::vector<uint8_t> demo = read_bytes(k_demo);
    // The copier header is 512 zero bytes, with the whole image behind it: byte 0 of the demo
    // lands at offset 512.
    std::vector<uint8_t> headered(512 + demo.size(), 0);
    std::copy(demo.begin(), demo.end(), headered.begin() + 512);
    struct Case { const char* why; const char* name; const std::vector<uint8_t>* bytes; bool search; };
    const Case k_cases[] = {
        {"found by the search", "demo.sfc", &demo, true},
        {"found by the search with a header", "demo.smc", &headered, true},
        {"given with a header", "demo.smc", &headered, false},
    };
    for (const Case& c : k_cases) {
        SCOPED_TRACE(c.why);
        std::string dir = scratch_dir("program_demo");
        write_file(dir + "/" + c.name, *c.bytes);
        std::vector<std::string> args = {"--frames", "3", "--no-pace"};
        // The name given to --rom is relative, which works because `dir` is also the working
        // directory of the process. The search cases leave the option out and must find the file
        // there by themselves.
        if (!c.search) args.insert(args.end(), {"--rom", c.name});
        ProcessResult r = run_program(k_exe, args, {}, dir);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        if (c.search) {
            EXPECT_TRUE(has(r.err, std::string("rom: ./") + c.name + "\n")) << r.err;
        }
        // The runtime may print lines of its own before the summary.
        EXPECT_TRUE(r.out.rfind("frames=3 wall_s=", 0) == 0 || has(r.out, "\nframes=3 wall_s=")) << r.out;
        // The leading line feed pins each hash to the start of a line, and so also rules it out as
        // the first line of the output.
        EXPECT_TRUE(has(r.out, "\nframe_sha256=")) << r.out;
        EXPECT_TRUE(has(r.out, "\nwram_sha256=")) << r.out;
    }
}

TEST(Program, StartupFailuresOfTheRealProgram) {
    // No image is written here, which is why the search reports 0 candidates.
    std::string dir = scratch_dir("program_fail");
    // This tree is built for the demo cart: every "needs" names the demo,
    // whose CRC it gives, never the game.
    const std::string demo = "the zep_sdl demo cart (carts/demo.sfc of the build tree)";
    // `err` and `out` are parts to look for, not whole outputs; an empty one is not checked.
    struct Case {
        const char* why;
        std::vector<std::string> args;
        std::vector<EnvVar> env;
        int code;
        std::string err, out;
    };
    // The last row has the same arguments as "nothing found" but ends with 3 instead of 2, so SDL
    // is started before the lack of an image is reported.
    const Case k_cases[] = {
        {"help, on standard output", {"--help"}, {}, 0, "", "usage: zep_sdl"},
        {"help names the demo", {"--help"}, {}, 0, "", "Needs " + demo + ", CRC32 "},
        {"unknown option", {"--nope"}, {}, 2, "usage: zep_sdl", ""},
        {"nothing found", {"--frames", "1"}, {}, 2, "(0 candidates checked)", ""},
        {"nothing found names the demo", {"--frames", "1"}, {}, 2, "It must be " + demo + ", CRC32 ", ""},
        {"a missing image names the demo", {"--rom", "nope.sfc", "--frames", "1"}, {}, 2,
         "unable to open ROM: nope.sfc\nNeeds " + demo + ", CRC32 ", ""},
        {"SDL cannot start", {"--frames", "1"}, {{"SDL_VIDEO_DRIVER", "no_such_driver"}}, 3, "SDL_Init: ", ""},
    };
    for (const Case& c : k_cases) {
        SCOPED_TRACE(c.why);
        ProcessResult r = run_program(k_exe, c.args, c.env, dir);
        EXPECT_EQ(r.exit_code, c.code) << r.err;
        EXPECT_TRUE(has(r.err, c.err)) << r.err;
        EXPECT_TRUE(has(r.out, c.out)) << r.out;
        // Both streams are searched as one text, so the game's title may appear in neither, in the
        // help as well as in the errors.
        EXPECT_FALSE(has(r.err + r.out, "Amber Crown")) << r.err << r.out;
    }
}
