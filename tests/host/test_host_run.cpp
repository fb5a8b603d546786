// zep_host_run as a process: the host shell's start-up from its command
// line to the digests, against the demo cart (the build's identity) and
// the test carts.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "host_shell_test_util.h"

namespace {

struct Outcome {
    int code = -1;
    std::string out, err;
};

// Runs a program with extra environment entries, its output in files.
Outcome run_program(const std::vector<std::string>& args, const std::vector<std::pair<std::string, std::string>>& env,
                const std::string& cwd) {
    TempDir io;
    const std::string out = io / "out", err = io / "err";
    fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
        // Switches the caller's own environment may carry count only when
        // the case sets them.
        for (const char* own : {"ORVIK_RUNAHEAD", "ORVIK_SCREEN"}) {
            unsetenv(own);
            for (const auto& [k, v] : env)
                if (k == own) setenv(k.c_str(), v.c_str(), 1);
        }
        if (chdir(cwd.c_str()) != 0) _exit(120);
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(o, 1);
        dup2(e, 2);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    Outcome r;
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = read_text(out);
    r.err = read_text(err);
    return r;
}

// The digest lines of a run's output, in order.
std::string digests(const std::string& out) {
    std::string d;
    size_t at = 0;
    while (at < out.size()) {
        size_t nl = out.find('\n', at);
        if (nl == std::string::npos) nl = out.size();
        const std::string line = out.substr(at, nl - at);
        for (const char* key : {"hash_at=", "frames=", "frame_sha256=", "wram_sha256=", "master="})
            if (line.rfind(key, 0) == 0) d += line + "\n";
        at = nl + 1;
    }
    return d;
}

std::string cart(const char* name) { return std::string(ZEP_TEST_CARTS_DIR) + "/" + name + ".sfc"; }

class HostRun : public ::testing::Test {
protected:
    TempDir dir;  // the program's own directory, by APPIMAGE
    TempDir work; // where it is started
    std::string bin = dir / "nopickers";
    std::vector<std::pair<std::string, std::string>> env = {{"APPIMAGE", dir / "zep_host_run"}, {"PATH", bin}};

    void SetUp() override { ASSERT_EQ(mkdir(bin.c_str(), 0755), 0); }

    Outcome host(std::vector<std::string> driver, std::vector<std::string> host_args) {
        std::vector<std::string> args = {ZEP_HOST_RUN};
        args.insert(args.end(), driver.begin(), driver.end());
        args.push_back("--");
        args.insert(args.end(), host_args.begin(), host_args.end());
        return run_program(args, env, work.path);
    }
    Outcome cart_run(std::vector<std::string> args) {
        args.insert(args.begin(), ZEP_CART_RUN);
        return run_program(args, {}, work.path);
    }
};

const char k_warning[] = "is not a recognized ROM for this build";

TEST_F(HostRun, HelpAndUnknownOptions) {
    Outcome r = host({}, {"--help"});
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.err.find("usage: " ZEP_HOST_RUN " [options] [<rom>]"), std::string::npos);
    EXPECT_NE(r.err.find("--frames N"), std::string::npos);
    r = host({}, {"--bogus", cart("demo")});
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("unknown option: --bogus\n\nusage: "), std::string::npos);
    r = host({}, {"--launcher", "--no-launcher"});
    EXPECT_EQ(r.code, 2);
    r = host({"--frames", "x"}, {});
    EXPECT_EQ(r.code, 2);
}

TEST_F(HostRun, DemoCartBootsWithoutWarningAndMatchesTheCartRunner) {
    const Outcome r = host({"--frames", "30", "--hash-at", "10"}, {cart("demo")});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err.find(k_warning), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("[Launcher] Config/saves anchored to '" + dir.path + "/'."), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("[Launcher] ROM: " + cart("demo") + "\n"), std::string::npos);
    EXPECT_NE(r.out.find("[Keybinds] Wrote " + dir.path + "/keybinds.ini\n"), std::string::npos);
    EXPECT_EQ(read_text(dir / "rom.cfg"), cart("demo") + "\n");
    EXPECT_NE(read_text(dir / "keybinds.ini").find("[player1]\na       = X\n"), std::string::npos);
    const Outcome ref = cart_run({cart("demo"), "--frames", "30", "--hash-at", "10"});
    ASSERT_EQ(ref.code, 0) << ref.err;
    EXPECT_EQ(digests(r.out), digests(ref.out));
    EXPECT_NE(digests(r.out).find("hash_at=10 "), std::string::npos);

    // The next start finds the image in rom.cfg and the keybinds file.
    const Outcome again = host({"--frames", "30"}, {});
    ASSERT_EQ(again.code, 0) << again.err;
    EXPECT_NE(again.out.find("[Keybinds] Loaded " + dir.path + "/keybinds.ini\n"), std::string::npos);
    EXPECT_EQ(digests(again.out), digests(cart_run({cart("demo"), "--frames", "30"}).out));
}

TEST_F(HostRun, TestCartIsWarnedAboutAndStillRuns) {
    const Outcome r = host({"--frames", "20"}, {cart("counter")});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("[Launcher] Warning: '" + cart("counter") + "' " + k_warning), std::string::npos) << r.err;
    EXPECT_EQ(digests(r.out), digests(cart_run({cart("counter"), "--frames", "20"}).out));
}

TEST_F(HostRun, ConfigSkipsAnchoringAndNoImageFails) {
    Outcome r = host({"--frames", "1"}, {"--config", work / "c.ini"});
    EXPECT_EQ(r.code, 2);  // no image: no rom.cfg and no picker
    EXPECT_EQ(r.err.find("anchored"), std::string::npos);
    EXPECT_NE(r.err.find("[Launcher] No ROM selected - exiting.\n"), std::string::npos);
    // A named image that is not there: one line with the reason, exit 2, and
    // neither a second "Cannot open" nor "loading anyway".
    r = host({}, {work / "missing.sfc"});
    EXPECT_EQ(r.code, 2);
    const std::string line = "[Launcher] Cannot open '" + work / "missing.sfc" + "': No such file or directory\n";
    EXPECT_NE(r.err.find(line), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Cannot open"), r.err.rfind("Cannot open")) << r.err;
    EXPECT_EQ(r.err.find("loading anyway"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("cannot read the image"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("[Launcher] ROM:"), std::string::npos) << r.out;
}

// The echo cart shows each frame's controller word; the key script's keys,
// through the default bindings, give these words, and the cart runner fed
// the same words as a tape gives the same digests.
TEST_F(HostRun, KeyScriptDrivesTheEchoCart) {
    const std::string script = work / "keys.txt";
    ASSERT_TRUE(write_text(script, "# frames: first last key\n1 10 X\n5 20 Right\n15 16 Right Shift\n"));
    const Outcome r = host({"--frames", "24", "--hash-at", "4,10,16,20"}, {"--script", script, cart("echo")});
    ASSERT_EQ(r.code, 0) << r.err;

    std::string tape;
    for (int f = 1; f <= 24; ++f) {
        uint16_t w = 0;
        if (f <= 10) w |= 0x100;            // X: button A, serial bit 8
        if (f >= 5 && f <= 20) w |= 0x080;  // Right: bit 7
        if (f >= 15 && f <= 16) w |= 0x004; // Right Shift: Select, bit 2
        tape += char(w & 0xFF);
        tape += char(w >> 8);
    }
    ASSERT_TRUE(write_text(work / "keys.tape", tape));
    const Outcome ref = cart_run({cart("echo"), "--frames", "24", "--hash-at", "4,10,16,20", "--input", work / "keys.tape"});
    ASSERT_EQ(ref.code, 0) << ref.err;
    EXPECT_EQ(digests(r.out), digests(ref.out));
    const Outcome idle = cart_run({cart("echo"), "--frames", "24", "--hash-at", "4,10,16,20"});
    EXPECT_NE(digests(idle.out), digests(ref.out));  // the keys do show

    ASSERT_TRUE(write_text(script, "1 x Q\n"));
    EXPECT_EQ(host({}, {"--script", script, cart("echo")}).code, 2);
}

TEST_F(HostRun, RunAheadKeepsTheRealFramesWorkRam) {
    env.push_back({"ORVIK_RUNAHEAD", "2"});
    const Outcome r = host({"--frames", "20"}, {cart("counter")});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("[runahead] 2 frame(s)"), std::string::npos);
    const Outcome ref = cart_run({cart("counter"), "--frames", "20"});
    auto line = [](const std::string& out, const char* key) {
        const size_t at = out.find(std::string("\n") + key);
        return at == std::string::npos ? std::string() : out.substr(at + 1, out.find('\n', at + 1) - at - 1);
    };
    EXPECT_EQ(line(r.out, "wram_sha256="), line(ref.out, "wram_sha256="));
    EXPECT_FALSE(line(r.out, "wram_sha256=").empty());
}

// --framedump arms the frame dump: its work RAM file of a frame is what the
// cart runner holds after the same frames.
TEST_F(HostRun, FrameDumpWramMatchesTheCartRunner) {
    env.push_back({"ORVIK_FRAMEDUMP_START", "9"});
    env.push_back({"ORVIK_FRAMEDUMP_END", "9"});
    const Outcome r = host({"--frames", "12"}, {"--framedump", work / "fd", cart("counter")});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("framedump: writing to '" + work / "fd" + "' frames 9..9\n"), std::string::npos) << r.err;
    const Outcome ref = cart_run({cart("counter"), "--frames", "10", "--wram-dump", work / "ref.bin"});
    ASSERT_EQ(ref.code, 0) << ref.err;
    const std::string dumped = read_text(work / "fd/frame_000009_wram.bin");
    EXPECT_EQ(dumped.size(), 131072u);
    EXPECT_EQ(dumped, read_text(work / "ref.bin"));
    EXPECT_FALSE(read_text(work / "fd/frame_000009.json").empty());
    EXPECT_NE(access((work / "fd/frame_000010_wram.bin").c_str(), F_OK), 0);
}

// Select+R opens the menu (the game waits, the surface digest is printed),
// X saves slot 01 with its thumbnail, B closes; --resume-state then starts
// from that slot and uses it up.
TEST_F(HostRun, MenuSavesASlotAndResumeStateContinuesFromIt) {
    const std::string script = work / "keys.txt";
    ASSERT_TRUE(write_text(script, "10 10 Right Shift\n10 10 V\n12 12 S\n14 14 Z\n20 20 @state_dump sd\n"));
    const Outcome r = host({"--frames", "24"}, {"--script", script, cart("counter")});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("savemenu_at=10 sha256="), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("savemenu_at=13 sha256="), std::string::npos);
    EXPECT_EQ(r.out.find("savemenu_at=14 "), std::string::npos);
    // The menu changes its picture once the slot is saved (notice, thumbnail).
    auto digest_at = [&](int f) {
        const std::string key = "savemenu_at=" + std::to_string(f) + " sha256=";
        const size_t at = r.out.find(key);
        return at == std::string::npos ? std::string() : r.out.substr(at + key.size(), 64);
    };
    EXPECT_EQ(digest_at(10), digest_at(11));
    EXPECT_NE(digest_at(11), digest_at(12));
    EXPECT_NE(r.out.find("state_dump=sd rc=0"), std::string::npos);
    EXPECT_EQ(read_text(dir / "sd.fb.bmp").size(), 172086u);

    // Slots live in "saves" beside the program, named by the port's prefix.
    const std::string slot = dir / "saves/zep_host_run0.sav";
    ASSERT_EQ(access(slot.c_str(), F_OK), 0) << slot;
    EXPECT_EQ(read_text(slot + ".thumb").size(), 57356u);

    // Nine game frames ran before the menu opened: five more from the slot
    // reach the same work RAM as fourteen from power-on.
    const std::string resume = work / "resume.sav";
    ASSERT_TRUE(write_text(resume, read_text(slot)));
    const Outcome again = host({"--frames", "5"}, {"--resume-state", resume, cart("counter")});
    ASSERT_EQ(again.code, 0) << again.err;
    const Outcome ref = cart_run({cart("counter"), "--frames", "14"});
    auto line = [](const std::string& out, const char* key) {
        const size_t at = out.find(std::string("\n") + key);
        return at == std::string::npos ? std::string() : out.substr(at + 1, out.find('\n', at + 1) - at - 1);
    };
    EXPECT_EQ(line(again.out, "wram_sha256="), line(ref.out, "wram_sha256="));
    EXPECT_NE(access(resume.c_str(), F_OK), 0);  // used up

    // A state that does not load is kept and ends the run.
    ASSERT_TRUE(write_text(resume, "not a state"));
    const Outcome bad = host({"--frames", "5"}, {"--resume-state", resume, cart("counter")});
    EXPECT_EQ(bad.code, 8);
    EXPECT_EQ(access(resume.c_str(), F_OK), 0);
}

// "@rewind N" commits the ring N snapshots back.
TEST_F(HostRun, RewindActionGoesBackInTime) {
    env.push_back({"ORVIK_REWIND_INTERVAL", "1"});
    const std::string script = work / "keys.txt";
    ASSERT_TRUE(write_text(script, "21 21 @rewind 5\n"));
    // The action runs before frame 21: back 5 from after frame 20 is after
    // frame 15, and frames 21 to 25 bring the game back to frame 20.
    const Outcome r2 = host({"--frames", "25"}, {"--script", script, cart("counter")});
    ASSERT_EQ(r2.code, 0) << r2.err;
    EXPECT_NE(r2.err.find("[snes_rewind] 60 snapshots every 1 frames"), std::string::npos) << r2.err;
    const Outcome ref = cart_run({cart("counter"), "--frames", "20"});
    auto line = [](const std::string& out, const char* key) {
        const size_t at = out.find(std::string("\n") + key);
        return at == std::string::npos ? std::string() : out.substr(at + 1, out.find('\n', at + 1) - at - 1);
    };
    EXPECT_EQ(line(r2.out, "wram_sha256="), line(ref.out, "wram_sha256="));
}

// The digests are of the shown picture: ORVIK_SCREEN's colour filter moves
// the frame's digest and nothing else; texts that name no mode leave it.
TEST_F(HostRun, ScreenFilterVariableColoursTheHashedPicture) {
    const Outcome plain = host({"--frames", "10"}, {cart("demo")});
    ASSERT_EQ(plain.code, 0) << plain.err;
    auto line = [](const std::string& out, const char* key) {
        const size_t at = out.find(key);
        return at == std::string::npos ? std::string() : out.substr(at, out.find('\n', at) - at);
    };
    struct Case {
        const char* value;
        bool changes;
    };
    for (const Case& c : {Case{"crt", true}, Case{"trinitron", true}, Case{"raw", false}, Case{"CRT", false}}) {
        SCOPED_TRACE(c.value);
        env.push_back({"ORVIK_SCREEN", c.value});
        const Outcome r = host({"--frames", "10"}, {});
        env.pop_back();
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(line(r.out, "wram_sha256="), line(plain.out, "wram_sha256="));
        ASSERT_FALSE(line(r.out, "frame_sha256=").empty());
        EXPECT_EQ(line(r.out, "frame_sha256=") != line(plain.out, "frame_sha256="), c.changes);
    }
}

}  // namespace
