// zep_cart_run as a process: argument errors, the digests it prints, the
// counter cart's counts after 60 frames, the instruction-test cart's tally,
// input tapes, dumps, and the demo cart's determinism with and without
// fibers.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "core/util/checksum.h"

namespace {

// What one finished process left behind; status is -1 unless the command exited normally, and no
// test here expects that value.
struct Proc {
    int status = -1;
    std::string out, err;
};

// The process id keeps test programs running side by side apart. Within one process a name gives
// the same path again, so a caller must be done with a file before the name is reused.
std::string temp_path(const char* name) {
    return std::string(::testing::TempDir()) + "zep_cart_run_" + std::to_string(getpid()) + "_" + name;
}

// A file that cannot be opened reads as an empty string, so the tests assert a dump's size before
// they index it.
std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Runs the tool with `args` (already shell-quoted where needed) and an
// optional environment prefix such as "ZEP_FIBER=0".
Proc run(const std::string& args, const std::string& env = "") {
    // These two paths are the same for every call, so runs must follow one another; both files are
    // read and removed before the next call.
    const std::string out = temp_path("stdout"), err = temp_path("stderr");
    const std::string cmd = (env.empty() ? "" : "env " + env + " ") + std::string(ZEP_CART_RUN) + " " + args + " >" +
                            out + " 2>" + err;
    Proc r;
    const int st = std::system(cmd.c_str());
    // std::system returns a wait status, not the exit code: an exit with 2 has to be unpacked
    // before it compares equal to 2.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.out = slurp(out);
    r.err = slurp(err);
    std::remove(out.c_str());
    std::remove(err.c_str());
    return r;
}

std::string cart(const char* name) { return std::string(ZEP_TEST_CARTS_DIR) + "/" + name + ".sfc"; }

// key=value pairs of the lines without a hash_at= prefix.
std::map<std::string, std::string> summary(const std::string& out) {
    std::map<std::string, std::string> kv;
    size_t at = 0;
    while (at < out.size()) {
        size_t nl = out.find('\n', at);
        // A last line without a newline ends at the end of the text; at then passes out.size() and
        // the loop stops.
        if (nl == std::string::npos) nl = out.size();
        const std::string line = out.substr(at, nl - at);
        at = nl + 1;
        const size_t eq = line.find('=');
        if (eq == std::string::npos || line.rfind("hash_at=", 0) == 0) continue;
        // Split at the first '='; a repeated key keeps its last value.
        kv[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return kv;
}

std::string sha_hex(const std::string& bytes) {
    uint8_t d[32];
    // 64 hex digits and the terminator that the conversion to std::string stops at.
    char hex[65];
    sha256(bytes.data(), bytes.size(), d);
    digest_hex(d, 32, hex);
    return hex;
}

// Little-endian: bytes DE C0 give 0xC0DE. Without the uint8_t cast a char such as 0xDE could be
// negative and set the upper bits too. at + 1 must lie inside the dump.
uint32_t word(const std::string& wram, size_t at) { return uint8_t(wram[at]) | uint32_t(uint8_t(wram[at + 1])) << 8; }

// One command line the tool must refuse; why labels the failure message. @CART stands for the
// counter cart's path, which is only put together at run time.
struct ArgCase {
    const char* args;
    const char* why;
};
static const ArgCase k_bad_args[] = {
    {"", "no image"},
    {"/nonexistent/image.sfc", "unreadable image"},
    {"@CART --frames", "missing value"},
    {"@CART --frames ten", "not a number"},
    {"@CART --frames -3", "negative count"},
    {"@CART --hash-at 1,,2", "empty list item"},
    {"@CART --hash-at 0", "frames count from 1"},
    {"@CART --bogus", "unknown option"},
    {"@CART @CART", "two images"},
    {"@CART --input /nonexistent/tape", "unreadable tape"},
};

TEST(CartRun, BadArgumentsGiveOneLineAndStatus2) {
    for (const ArgCase& c : k_bad_args) {
        std::string args = c.args;
        // Replaces the first @CART left until none is, so the two-image case takes two passes.
        for (size_t p; (p = args.find("@CART")) != std::string::npos;) args.replace(p, 5, cart("counter"));
        const Proc r = run(args);
        EXPECT_EQ(r.status, 2) << c.why;
        EXPECT_TRUE(r.out.empty()) << c.why;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.why << ": " << r.err;
    }
}

TEST(CartRun, ImageTheLoaderRefusesIsStatus2) {
    const std::string path = temp_path("tiny.sfc");
    // The unnamed stream closes at the end of this statement, so the text is in the file before
    // the tool opens it.
    std::ofstream(path, std::ios::binary) << "not a cartridge";
    const Proc r = run(path);
    EXPECT_EQ(r.status, 2) << r.err;
    std::remove(path.c_str());
}

// Neither a FIFO (which would block the read forever) nor a file larger
// than any board (read whole, its size then cut to 32 bits) is read.
TEST(CartRun, FifoAndOversizedImagesAreRefusedUnread) {
    const std::string fifo = temp_path("pipe.sfc");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string big = temp_path("big.sfc");
    {
        std::ofstream f(big, std::ios::binary);
    }
    // 5 << 30 is 5,368,709,120 bytes; cut to 32 bits that is 1,073,741,824, which would pass for 1
    // GiB. The cast comes before the shift because the result does not fit a 32-bit int.
    ASSERT_EQ(truncate(big.c_str(), off_t(5) << 30), 0);  // sparse: no disk used
    for (const std::string& path : {fifo, big}) {
        const Proc r = run(path);
        EXPECT_EQ(r.status, 2) << path << ": " << r.err;
        EXPECT_NE(r.err.find("cannot read image"), std::string::npos) << r.err;
    }
    std::remove(fifo.c_str());
    std::remove(big.c_str());
}

TEST(CartRun, CounterCartAfter60Frames) {
    const std::string dump = temp_path("counter.wram");
    const Proc r = run(cart("counter") + " --frames 60 --wram-dump " + dump);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string wram = slurp(dump);
    std::remove(dump.c_str());
    ASSERT_EQ(wram.size(), 131072u);
    EXPECT_EQ(word(wram, 0x000E), 0xC0DEu) << "set-up finished";
    EXPECT_EQ(word(wram, 0x0002), 59u) << "NMIs: every frame but the first";
    EXPECT_EQ(word(wram, 0x0000), 59u) << "the main loop saw each NMI once";
    EXPECT_EQ(word(wram, 0x0004), 60u) << "line 100 lies in every frame, the first included";
    EXPECT_EQ(word(wram, 0x000A), 0u) << "no handler entered with D set or I clear";
    EXPECT_GT(word(wram, 0x0006) | word(wram, 0x0008) << 16, 0u) << "the main loop ran";

    auto kv = summary(r.out);
    EXPECT_EQ(kv["frames"], "60");
    EXPECT_EQ(kv["wram_sha256"], sha_hex(wram));
    EXPECT_EQ(kv["frame_sha256"].size(), 64u);
    // Line 0 to 225, then 59 frames from line 225 to 225; line 240 is four
    // cycles short in the 29 odd fields among them. The last instruction
    // may end a little past the boundary.
    const uint64_t boundary = 225ull * 1364 + 30ull * 357368 + 29ull * 357364;
    // A missing master= line makes kv give an empty string, which converts to 0 and fails the
    // lower bound.
    const uint64_t master = std::strtoull(kv["master"].c_str(), nullptr, 10);
    // 306,900 + 10,721,040 + 10,363,556 puts the boundary at 21,391,496, so master may be at most
    // 21,391,695.
    EXPECT_GE(master, boundary);
    EXPECT_LT(master, boundary + 200);
}

TEST(CartRun, HashAtLinesMatchTheState) {
    // The list is given backwards so that the order check below shows the lines follow the frames,
    // not the option.
    const Proc r = run(cart("counter") + " --frames 3 --hash-at 3,1");
    ASSERT_EQ(r.status, 0) << r.err;
    auto kv = summary(r.out);
    const size_t first = r.out.find("hash_at=1 frame_sha256=");
    const size_t third = r.out.find("hash_at=3 frame_sha256=");
    ASSERT_NE(first, std::string::npos) << r.out;
    ASSERT_NE(third, std::string::npos) << r.out;
    EXPECT_LT(first, third) << "in frame order";
    EXPECT_EQ(r.out.find("hash_at=2"), std::string::npos);
    const std::string line3 = r.out.substr(third, r.out.find('\n', third) - third);
    EXPECT_NE(line3.find("frame_sha256=" + kv["frame_sha256"] + " wram_sha256=" + kv["wram_sha256"]),
              std::string::npos)
        << "frame 3 is the last one";
    const std::string line1 = r.out.substr(first, r.out.find('\n', first) - first);
    EXPECT_EQ(line1.find(kv["wram_sha256"]), std::string::npos) << "the counters moved after frame 1";
}

TEST(CartRun, InstructionTestCartPasses) {
    const std::string dump = temp_path("insn.wram");
    const Proc r = run(cart("insn_test") + " --frames 120 --wram-dump " + dump);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string wram = slurp(dump);
    std::remove(dump.c_str());
    ASSERT_EQ(wram.size(), 131072u);
    EXPECT_EQ(word(wram, 0x2008), 0xD0DEu) << "the run finished";
    // Without this, a tally of no cases would satisfy the two checks below, with 0 failures and 0
    // equal to 0.
    EXPECT_GT(word(wram, 0x2000), 0u) << "cases passed";
    EXPECT_EQ(word(wram, 0x2002), 0u) << "cases failed; first failing case " << word(wram, 0x2004);
    EXPECT_EQ(word(wram, 0x2006), word(wram, 0x2000)) << "every case run passed";
}

TEST(CartRun, InputTapeDrivesThePad) {
    // Right held for 40 frames: the demo stores the $4218 word (bit order
    // reversed: Right lands in bit 8) and moves its sprite right.
    const std::string tape = temp_path("right.tape"), held = temp_path("held.wram"), idle = temp_path("idle.wram");
    {
        std::ofstream t(tape, std::ios::binary);
        // One record of two bytes per frame. Low byte first, 80 00 is 0x0080; reversing 16 bits
        // moves bit 7 to bit 15 - 7 = 8, the 0x0100 expected below.
        for (int f = 0; f < 40; ++f) t.put(char(0x80)).put(char(0x00));
    }
    ASSERT_EQ(run(cart("demo") + " --frames 40 --input " + tape + " --wram-dump " + held).status, 0);
    // The same frames without a tape, so a difference in sprite x comes from the pad.
    ASSERT_EQ(run(cart("demo") + " --frames 40 --wram-dump " + idle).status, 0);
    const std::string h = slurp(held), i = slurp(idle);
    std::remove(tape.c_str());
    std::remove(held.c_str());
    std::remove(idle.c_str());
    ASSERT_EQ(h.size(), 131072u);
    ASSERT_EQ(i.size(), 131072u);
    EXPECT_EQ(word(h, 0x0002), 0x0100u);
    EXPECT_EQ(word(i, 0x0002), 0x0000u);
    EXPECT_GT(word(h, 0x0004), word(i, 0x0004)) << "sprite x";
}

TEST(CartRun, PngDumpAndUnwritableOutputs) {
    const std::string png = temp_path("last.png");
    const Proc ok = run(cart("counter") + " --frames 2 --dump-png " + png);
    ASSERT_EQ(ok.status, 0) << ok.err;
    const std::string bytes = slurp(png);
    std::remove(png.c_str());
    ASSERT_GE(bytes.size(), 8u);
    EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));

    // An output that cannot be written gives 7, apart from the 2 of refused arguments and images,
    // and only after the frames have run.
    const Proc bad = run(cart("counter") + " --frames 2 --dump-png /nonexistent/dir/x.png");
    EXPECT_EQ(bad.status, 7) << bad.err;
    EXPECT_NE(bad.out.find("frames=2\n"), std::string::npos) << "the digests are printed first";
    const Proc bad_wram = run(cart("counter") + " --frames 1 --wram-dump /nonexistent/dir/w.bin");
    EXPECT_EQ(bad_wram.status, 7) << bad_wram.err;
}

TEST(CartRun, DemoDigestsRepeatAndDoNotDependOnFibers) {
    const std::string args = cart("demo") + " --frames 90 --hash-at 30,60";
    // The declarators are evaluated left to right, so the three runs do not overlap on the shared
    // output paths.
    const Proc a = run(args), b = run(args), c = run(args, "ZEP_FIBER=0");
    ASSERT_EQ(a.status, 0) << a.err;
    ASSERT_EQ(b.status, 0) << b.err;
    ASSERT_EQ(c.status, 0) << c.err;
    // Equal outputs would prove little if the digest lines were absent, so one is looked for
    // first.
    EXPECT_NE(a.out.find("hash_at=60 "), std::string::npos) << a.out;
    EXPECT_EQ(a.out, b.out);
    EXPECT_EQ(a.out, c.out);
}

}  // namespace
