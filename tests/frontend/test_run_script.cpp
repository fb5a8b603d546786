// scripts/run.sh's image check, run as a process with ZEP_RUN_CHECK_ONLY=1
// so that nothing is built: each refusal is one line naming the file and
// what was wrong, and a file of the right size but the wrong kind is
// warned about and accepted, or, on a terminal, asked about.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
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

struct TerminalRun {
    int exit_code;   // -1 when the script did not end normally
    std::string seen;  // everything it wrote to the terminal
};

// Runs run.sh on a pseudo-terminal, as a person would, with ZEP_RUN_CHECK_ONLY
// set: once `prompt` appears, types `answer` and a Return. The 30-second
// bound only ends a hang.
TerminalRun run_on_terminal(const std::string& cwd, const std::string& image, const std::string& prompt,
                            const std::string& answer) {
    TerminalRun r{-1, ""};
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0) return r;
    if (pid == 0) {
        if (chdir(cwd.c_str()) != 0) _exit(120);
        setenv("ZEP_RUN_CHECK_ONLY", "1", 1);
        unsetenv("ZEP_EXPECTED_CRC32");
        execl("/bin/bash", "bash", ZEP_SOURCE_DIR "/scripts/run.sh", image.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    bool answered = prompt.empty();
    for (int waited_ms = 0; waited_ms < 30000;) {
        pollfd p{master, POLLIN, 0};
        const int ready = poll(&p, 1, 100);
        if (ready == 0) {
            waited_ms += 100;
            continue;
        }
        char buf[512];
        const ssize_t n = read(master, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // EIO: the script closed the terminal
        r.seen.append(buf, size_t(n));
        if (!answered && r.seen.find(prompt) != std::string::npos) {
            const std::string line = answer + "\n";
            if (write(master, line.data(), line.size()) != ssize_t(line.size())) break;
            answered = true;
        }
    }
    close(master);
    int status = 0;
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) r.exit_code = WEXITSTATUS(status);
    return r;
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

TEST(RunScript, AsksOnATerminalBeforeBuildingForAStrangeImage) {
    const std::string dir = scratch_dir("run_script_tty");
    write_file(dir + "/random.sfc", other_image(0x300000, 7));
    write_file(dir + "/hirom.sfc", image_with_header(0xFFC0, 0x31));
    const std::string prompt = "run: build for it anyway? [y/N] ";
    struct Case {
        const char* why;
        const char* image;
        const char* answer;
        int exit_code;
        std::vector<std::string> seen;
    };
    const Case k_cases[] = {
        {"no: nothing is built", "random.sfc", "n", 2,
         {"run: random.sfc does not look like The Amber Crown (USA): it has no valid HiROM header at $FFC0",
          "will most likely show a black window", prompt, "run: not building for random.sfc"}},
        {"Return alone means no", "random.sfc", "", 2, {prompt, "run: not building for random.sfc"}},
        {"yes: it goes on to the build", "random.sfc", "y", 0, {prompt}},
        {"a good header is not asked about", "hirom.sfc", "", 0, {}},
    };
    for (const Case& c : k_cases) {
        SCOPED_TRACE(c.why);
        const TerminalRun r = run_on_terminal(dir, c.image, c.seen.empty() ? "" : prompt, c.answer);
        EXPECT_EQ(r.exit_code, c.exit_code) << r.seen;
        for (const std::string& s : c.seen) EXPECT_TRUE(has(r.seen, s)) << "lacks: " << s << "\n" << r.seen;
        if (c.seen.empty()) {
            EXPECT_EQ(r.seen, "");
        }
        EXPECT_FALSE(has(r.seen, "Building for it as asked")) << r.seen;
    }
}

TEST(RunScript, ImagePathIsTheCallersOwn) {
    // The script lives elsewhere; a relative image path means the caller's.
    const std::string dir = scratch_dir("run_script_cwd");
    fs::create_directories(dir + "/img");
    write_file(dir + "/img/x.sfc", image_with_header(0xFFC0, 0x31));
    ProcessResult r = run_program("/bin/bash", {ZEP_SOURCE_DIR "/scripts/run.sh", "img/x.sfc"},
                                  {{"ZEP_RUN_CHECK_ONLY", "1"}}, dir);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    r = run_program("/bin/bash", {ZEP_SOURCE_DIR "/scripts/run.sh", "x.sfc"}, {{"ZEP_RUN_CHECK_ONLY", "1"}}, dir);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.err, "run: no such file: x.sfc\n");
}

namespace {
// A checkout of its own holding the real run.sh, a setup.sh that installs
// nothing and a cmake on PATH that only records its calls: "configuring"
// writes the cache line run.sh reads, "building" prints two ninja steps and
// leaves a zep_sdl that prints where it runs and what it was given.
struct FakeCheckout {
    std::string root, bin, log;
    explicit FakeCheckout(const std::string& dir) : root(dir + "/checkout"), bin(dir + "/bin"), log(dir + "/cmake.log") {
        fs::create_directories(root + "/scripts");
        fs::create_directories(bin);
        fs::copy_file(ZEP_SOURCE_DIR "/scripts/run.sh", root + "/scripts/run.sh");
        write_text(root + "/scripts/setup.sh", "#!/bin/sh\necho deps_prefix=/nowhere\n");
        write_text(bin + "/cmake", R"(#!/bin/bash
echo "cmake $*" >> "$FAKE_CMAKE_LOG"
if [ "$1" = --build ]; then
    echo "[1/2] Supported-image identity"
    echo "[2/2] Linking CXX executable zep_sdl"
    printf '#!/bin/sh\necho "zep_sdl cwd=$PWD args=$*"\n' > "$2/zep_sdl"
    chmod +x "$2/zep_sdl"
    exit "${FAKE_BUILD_RC:-0}"
fi
tree="" image=""
for a in "$@"; do
    case "$a" in -DZEP_SUPPORTED_IMAGE=*) image=${a#*=} ;; esac
done
while [ $# -gt 0 ]; do [ "$1" = -B ] && tree=$2; shift; done
mkdir -p "$tree"
echo "ZEP_SUPPORTED_IMAGE:FILEPATH=$image" > "$tree/CMakeCache.txt"
: > "$tree/build.ninja"
)");
        fs::permissions(root + "/scripts/setup.sh", fs::perms::owner_all);
        fs::permissions(bin + "/cmake", fs::perms::owner_all);
    }
    ProcessResult run(const std::string& cwd, std::vector<std::string> args, std::vector<EnvVar> env = {}) {
        args.insert(args.begin(), root + "/scripts/run.sh");
        env.push_back({"PATH", bin + ":/usr/bin:/bin"});
        env.push_back({"FAKE_CMAKE_LOG", log});
        fs::remove(log);
        return run_program("/bin/bash", args, env, cwd);
    }
};
}  // namespace

TEST(RunScript, OneTreeForEveryImageRunFromTheCallersDirectory) {
    const std::string dir = scratch_dir("run_script_tree");
    FakeCheckout co(dir);
    const std::string work = dir + "/work";
    fs::create_directories(work + "/img");
    write_file(work + "/img/a.sfc", image_with_header(0xFFC0, 0x31));
    write_file(work + "/img/b.sfc", image_with_header(0xFFC0, 0x21));
    const std::string tree = co.root + "/build-play";
    auto configures = [&](const std::string& image) {
        return has(read_text(co.log), "-B " + tree + " -G Ninja -DZEP_DEPS_PREFIX=/nowhere -DZEP_SUPPORTED_IMAGE=" +
                                          image + " ");
    };

    struct Case {
        const char* why;
        std::vector<std::string> args;
        std::string configured;  // the image of a configure; "-" for none
        std::string zep_args;
    };
    const Case k_cases[] = {
        {"the first image configures the one tree", {"img/a.sfc", "--dump-png", "out.png"}, work + "/img/a.sfc",
         "--rom " + work + "/img/a.sfc --dump-png out.png"},
        {"the same image again only builds", {"img/a.sfc", "--frames", "5"}, "-",
         "--rom " + work + "/img/a.sfc --frames 5"},
        {"another image: the same tree, configured again", {"img/b.sfc"}, work + "/img/b.sfc",
         "--rom " + work + "/img/b.sfc"},
        {"the demo: the same tree again", {"--frames", "5"}, "", "--rom " + tree + "/carts/demo.sfc --frames 5"},
        // zep_sdl's own way of naming the image builds for it too, wherever
        // it stands among the options.
        {"--rom first names the image", {"--rom", "img/a.sfc", "--frames", "5"}, work + "/img/a.sfc",
         "--rom " + work + "/img/a.sfc --frames 5"},
        {"--rom later names it as well", {"--scale", "2", "--rom", "img/b.sfc"}, work + "/img/b.sfc",
         "--rom " + work + "/img/b.sfc --scale 2"},
    };
    for (const Case& c : k_cases) {
        SCOPED_TRACE(c.why);
        ProcessResult r = co.run(work, c.args);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        // zep_sdl runs where the caller stands, with the image made absolute
        // and every other argument as given.
        EXPECT_EQ(r.out, "zep_sdl cwd=" + work + " args=" + c.zep_args + "\n") << r.err;
        const std::string log = read_text(co.log);
        if (c.configured == "-") EXPECT_FALSE(has(log, " -B ")) << log;
        else EXPECT_TRUE(configures(c.configured)) << log;
        EXPECT_TRUE(has(log, "cmake --build " + tree + " -j ")) << log;
        // The build's progress and its end are shown, not only a first line.
        EXPECT_TRUE(has(r.err, "run: built 1 of 2 steps\nrun: built 2 of 2 steps\n")) << r.err;
        EXPECT_TRUE(has(r.err, "run: zep_sdl is ready (")) << r.err;
    }
    EXPECT_FALSE(fs::exists(tree + "/demo")) << "no tree of its own per image";

    // Two images, or a --rom that is not there, stop before anything is built.
    ProcessResult twice = co.run(work, {"img/a.sfc", "--rom", "img/b.sfc"});
    EXPECT_EQ(twice.exit_code, 2);
    EXPECT_TRUE(has(twice.err, "run: the image is given twice (" + work + "/img/a.sfc and --rom img/b.sfc); give it "
                               "once\n"))
        << twice.err;
    ProcessResult missing = co.run(work, {"--rom", "img/c.sfc"});
    EXPECT_EQ(missing.exit_code, 2);
    EXPECT_EQ(missing.err, "run: no such file: img/c.sfc\n");
    EXPECT_EQ(missing.out, "");

    ProcessResult r = co.run(work, {"img/a.sfc"}, {{"FAKE_BUILD_RC", "1"}});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(has(r.err, "run: the build failed; the end of build-play/build.log:\n")) << r.err;
    EXPECT_TRUE(has(r.err, "[2/2] Linking CXX executable zep_sdl")) << r.err;
    EXPECT_EQ(r.out, "");
}
