// scripts/run.sh's image check, run as a process with ZEP_RUN_CHECK_ONLY=1
// so that nothing is built: each refusal is one line naming the file and
// what was wrong, and a file of the right size but the wrong kind is
// warned about and accepted.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "frontend/frontend_fixture.h"

namespace fs = std::filesystem;

namespace {
bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A 3 MiB image with a valid header at `at` (the map mode byte and a
// checksum pair that adds to $FFFF).
std::vector<uint8_t> image_with_header(size_t at, uint8_t map) {
    std::vector<uint8_t> b(0x300000, 0);
    b[at + 0x15] = map;
    b[at + 0x1C] = 0x34;  // complement $1234
    b[at + 0x1D] = 0x12;
    b[at + 0x1E] = 0xCB;  // checksum $EDCB
    b[at + 0x1F] = 0xED;
    return b;
}
}  // namespace

TEST(RunScript, ChecksTheImageBeforeBuilding) {
    const std::string dir = scratch_dir("run_script");
    write_file(dir + "/small.sfc", std::vector<uint8_t>(1000, 1));
    write_file(dir + "/hirom.sfc", image_with_header(0xFFC0, 0x31));
    std::vector<uint8_t> headered(512, 0);
    const std::vector<uint8_t> h = image_with_header(0xFFC0, 0x21);
    headered.insert(headered.end(), h.begin(), h.end());
    write_file(dir + "/headered.smc", headered);
    write_file(dir + "/lorom.sfc", image_with_header(0x7FC0, 0x20));
    write_file(dir + "/random.sfc", other_image(0x300000, 99));
    fs::create_directories(dir + "/folder.sfc");

    struct Case {
        const char* why;
        std::string arg;
        std::vector<EnvVar> env;
        int exit_code;
        std::string err_has;  // empty: nothing on standard error
    };
    const Case k_cases[] = {
        {"missing path", dir + "/nope.sfc", {}, 2, "run: no such file: " + dir + "/nope.sfc\n"},
        {"a directory", dir + "/folder.sfc", {}, 2, "is not a file; give the path of your .sfc or .smc image\n"},
        {"wrong size", dir + "/small.sfc", {}, 2,
         "small.sfc is 1000 bytes; The Amber Crown (USA) is 3145728 bytes (3146240 with a copier header)\n"},
        {"a HiROM image", dir + "/hirom.sfc", {}, 0, ""},
        {"a headered HiROM image", dir + "/headered.smc", {}, 0, ""},
        {"a LoROM cart of the right size", dir + "/lorom.sfc", {}, 0, "no valid HiROM header at $FFC0 (map mode $00"},
        {"random bytes", dir + "/random.sfc", {}, 0, "it does not look like The Amber Crown (USA). Building for it as asked."},
        {"another CRC than expected", dir + "/hirom.sfc", {{"ZEP_EXPECTED_CRC32", "00000000"}}, 0,
         ", not 00000000 (ZEP_EXPECTED_CRC32). Building for it as asked."},
    };
    for (const Case& c : k_cases) {
        SCOPED_TRACE(c.why);
        std::vector<EnvVar> env = c.env;
        env.push_back({"ZEP_RUN_CHECK_ONLY", "1"});
        ProcessResult r = run_program("/bin/bash", {ZEP_SOURCE_DIR "/scripts/run.sh", c.arg}, env, dir);
        EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
        if (c.err_has.empty()) EXPECT_EQ(r.err, "");
        else EXPECT_TRUE(has(r.err, c.err_has)) << r.err;
        EXPECT_FALSE(has(r.err, "realpath")) << r.err;
    }
}
