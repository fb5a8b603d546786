// Image choice in a temporary directory that APPIMAGE makes the program's
// own: the command line's image, the cached rom.cfg, a fake picker on PATH,
// no picker at all; and the image reader and its checks.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <vector>

#include "core/util/checksum.h"
#include "host/host_cmdline.h"
#include "host_shell_test_util.h"

namespace {

// Members are initialized in declaration order, so dir has to stay first: bin, app, path and cfg
// are all built from it. The fixture is rebuilt for each test, so a rom.cfg or picker left by one
// test is not seen by the next.
class RomChoice : public ::testing::Test {
protected:
    TempDir dir;
    std::string bin = dir / "bin";
    // No file named game is created here; the value only places the program in dir, which is why
    // the tests expect rom.cfg beside it.
    ScopedEnv app{"APPIMAGE", (dir / "game").c_str()};
    ScopedEnv path{"PATH", bin.c_str()};  // only our own pickers
    std::string cfg = dir / "rom.cfg";

    void SetUp() override { ASSERT_EQ(mkdir(bin.c_str(), 0755), 0); }

    // The content follows from size and fill alone, so crc_of() with the same two values gives the
    // file's checksum without reading it back.
    std::string image(const std::string& name, size_t size, uint8_t fill) {
        const std::string p = dir / name;
        EXPECT_TRUE(write_text(p, std::string(size, char(fill))));
        return p;
    }
    // PATH holds nothing but bin, so body must keep to shell builtins such as echo and exit. The
    // interpreter is still found because its path is absolute. A failed assertion here leaves only
    // this helper, not the calling test.
    void picker(const std::string& body) {
        const std::string p = bin + "/zenity";
        ASSERT_TRUE(write_text(p, "#!/bin/sh\n" + body + "\n"));
        ASSERT_EQ(chmod(p.c_str(), 0755), 0);
    }
    struct Choice {
        int ok;
        std::string path;
        Captured io;
    };
    // args is taken by value so that argv can point at writable strings that live until the
    // chooser returns.
    template <typename F>
    Choice run(std::vector<std::string> args, F&& chooser) {
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        // The terminator follows the C convention for argv and is not counted in the argument
        // count, which comes from args.
        argv.push_back(nullptr);
        Choice c{};
        // The buffer starts non-empty so that an empty path after a refused choice proves the
        // chooser cleared it.
        char buf[HOST_PATH_SIZE] = "junk";
        c.io = capture_output([&] { c.ok = chooser(int(args.size()), argv.data(), buf); });
        c.path = buf;
        return c;
    }
    Choice crc(std::vector<std::string> args, uint32_t want) {
        return run(std::move(args), [&](int n, char** v, char* b) { return host_choose_rom_crc32(n, v, b, HOST_PATH_SIZE, want); });
    }
};

uint32_t crc_of(size_t size, uint8_t fill) {
    const std::string s(size, char(fill));
    return crc32(s.data(), s.size());
}

const char* const k_no_picker =
    "[Launcher] No ROM specified and no graphical file chooser found (install zenity or kdialog), and no cached "
    "rom.cfg.\nPass the ROM path as the first argument.\n";

TEST_F(RomChoice, PositionalImageIsCheckedAndCached) {
    const std::string a = image("a.sfc", 2048, 1);
    const Choice c = crc({"game", a}, crc_of(2048, 1));
    EXPECT_EQ(c.ok, 1);
    EXPECT_EQ(c.path, a);
    EXPECT_EQ(c.io.out, "[Launcher] ROM: " + a + "\n");
    EXPECT_EQ(c.io.err, "");
    EXPECT_EQ(read_text(cfg), a + "\n");
}

// A bad checksum does not stop an image named on the command line: it is used and cached. A cached
// image with the same fault is dropped, as CachedImageThenPickerThenNothing shows.
TEST_F(RomChoice, CrcMismatchIsWarnedAndStillCached) {
    const std::string a = image("a.sfc", 2048, 1);
    const Choice c = crc({"game", a}, 0x12345678);
    EXPECT_EQ(c.ok, 1);
    char want[200];
    snprintf(want, sizeof want, "Expected: 12345678\nGot:      %08X\n", crc_of(2048, 1));
    EXPECT_EQ(c.io.err, std::string("[Launcher] ROM CRC32 mismatch.\n\n") + want +
                            "\nPlease select the correct ROM file.\n[Launcher] Warning: CRC mismatch for '" + a +
                            "' - continuing anyway\n");
    EXPECT_EQ(read_text(cfg), a + "\n");
}

TEST_F(RomChoice, OptionValuesAreNeverTheImageButRomsIs) {
    const std::string a = image("a.sfc", 1024, 2);
    // The file really exists, so it cannot be passed over merely for being unreadable.
    const std::string cfg_file = image("c.ini", 10, 'x');
    ASSERT_TRUE(write_text(cfg, a + "\r\n"));
    // The config file's path is not an image: the cached one is taken.
    Choice c = crc({"game", "--config", cfg_file}, 0);
    EXPECT_EQ(c.ok, 1);
    EXPECT_EQ(c.path, a);
    // --rom's value is the image, even next to a positional one.
    const std::string b = image("b.sfc", 1024, 3);
    // Both images exist and the positional one comes first, so neither order nor a missing file
    // can explain why b wins.
    c = crc({"game", a, "--rom", b}, 0);
    EXPECT_EQ(c.path, b);
    EXPECT_EQ(read_text(cfg), b + "\n");
}

// The steps share one rom.cfg, and each starts from what the step before left there, so their
// order matters.
TEST_F(RomChoice, CachedImageThenPickerThenNothing) {
    const std::string a = image("a.sfc", 1024, 4);
    ASSERT_TRUE(write_text(cfg, a + "\r\n"));
    Choice c = crc({"game"}, crc_of(1024, 4));
    EXPECT_EQ(c.ok, 1);
    EXPECT_EQ(c.path, a);
    EXPECT_EQ(read_text(cfg), a + "\n");  // rewritten without the CR

    // A cached image that fails the check is dropped; the picker's is taken.
    const std::string b = image("b.sfc", 1024, 5);
    picker("echo '" + b + "'");
    // rom.cfg still names a, filled with 4, while the wanted checksum is that of fill 5. Only the
    // picker's b can pass.
    c = crc({"game"}, crc_of(1024, 5));
    EXPECT_EQ(c.ok, 1);
    EXPECT_EQ(c.path, b);
    EXPECT_EQ(read_text(cfg), b + "\n");

    // A picker that fails, or prints nothing, is no choice.
    ASSERT_EQ(unlink(cfg.c_str()), 0);
    // The first body prints a path but exits with 1, so the exit status outweighs the output; the
    // second succeeds without naming anything.
    for (const char* body : {"echo /x.sfc; exit 1", "exit 0"}) {
        picker(body);
        c = crc({"game"}, 0);
        EXPECT_EQ(c.ok, 0) << body;
        EXPECT_EQ(c.path, "");
        EXPECT_EQ(c.io.err, std::string(k_no_picker) + "[Launcher] No ROM selected - exiting.\n");
    }
    ASSERT_EQ(unlink((bin + "/zenity").c_str()), 0);
    c = crc({"game"}, 0);
    EXPECT_EQ(c.ok, 0);
    EXPECT_EQ(access(cfg.c_str(), F_OK), -1);  // nothing cached
}

// Only the second digest belongs to the image. A count of 2 therefore finds a match, while a count
// of 1 hides it and brings the warning.
TEST_F(RomChoice, KnownDigestsWarnAndUnreadableCachesPickAgain) {
    const std::string a = image("a.sfc", 1024, 6);
    const std::string s(1024, char(6));
    uint8_t digests[2][32];
    sha256("other", 5, digests[0]);
    sha256(s.data(), s.size(), digests[1]);
    auto known = [&](size_t count) {
        // count is copied because the returned lambda outlives the call to known(); digests
        // belongs to the test body and can be held by reference.
        return [&, count](int n, char** v, char* b) { return host_choose_rom_known(n, v, b, HOST_PATH_SIZE, digests, count); };
    };
    Choice c = run({"game", a}, known(2));
    EXPECT_EQ(c.ok, 1);
    EXPECT_EQ(c.io.err, "");

    c = run({"game", a}, known(1));
    EXPECT_EQ(c.ok, 1);
    char hex[65];
    digest_hex(digests[1], 32, hex);
    EXPECT_EQ(c.io.err, std::string("[Launcher] ROM SHA-256 ") + hex + " matches no known hash.\n[Launcher] Warning: '" +
                            a + "' is not a recognized ROM for this build - loading anyway; the game may misbehave.\n");

    // A cached directory is not readable as an image: pick again.
    ASSERT_TRUE(write_text(cfg, dir.path + "\n"));
    picker("echo '" + a + "'");
    c = run({"game"}, known(2));
    EXPECT_EQ(c.ok, 1);
    EXPECT_EQ(c.path, a);
    EXPECT_EQ(c.io.err, "[Launcher] '" + dir.path + "' is not readable - pick again.\n");
}

TEST_F(RomChoice, RomCfgFormsAndTheSymlinkStaysALink) {
    char buf[HOST_PATH_SIZE];
    Captured io;
    // Only the first line counts: the last text has a path on its second line and still yields
    // nothing.
    for (const std::string& text : {std::string(""), std::string("\r\n"), std::string("\n/x.sfc\n")}) {
        ASSERT_TRUE(write_text(cfg, text));
        EXPECT_EQ(rom_cfg_read(buf, sizeof buf), 0);
    }
    // Every trailing CR is stripped, not just one, and the second path is ignored.
    ASSERT_TRUE(write_text(cfg, "/a.sfc\r\r\n/b.sfc\n"));
    EXPECT_EQ(rom_cfg_read(buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "/a.sfc");
    EXPECT_EQ(rom_cfg_read(buf, 6), 0);  // "/a.sfc" needs seven bytes

    // A line too long for the buffer is refused, not cut.
    ASSERT_TRUE(write_text(cfg, "/" + std::string(5000, 'l') + "\n"));
    io = capture_output([&] { EXPECT_EQ(rom_cfg_read(buf, sizeof buf), 0); });
    EXPECT_EQ(io.err, "[Launcher] rom.cfg holds a path of 5001 bytes, too long; ignored.\n");
    // The explicit length of 9 keeps the embedded NUL and what follows it; a plain literal would
    // end at "/a".
    ASSERT_TRUE(write_text(cfg, std::string("/a\0b.sfc\n", 9)));
    io = capture_output([&] { EXPECT_EQ(rom_cfg_read(buf, sizeof buf), 0); });
    EXPECT_EQ(io.err, "[Launcher] rom.cfg does not hold a path; ignored.\n");

    EXPECT_EQ(rom_cfg_write(""), 0);
    const std::string real = dir / "real.cfg";
    ASSERT_EQ(unlink(cfg.c_str()), 0);
    // real.cfg does not exist yet, so the write has to create it through the link. Replacing
    // rom.cfg by a rename would destroy the link.
    ASSERT_EQ(symlink(real.c_str(), cfg.c_str()), 0);
    EXPECT_EQ(rom_cfg_write("/new.sfc"), 1);
    struct stat st;
    // lstat describes the link itself, where stat would follow it and report a regular file.
    ASSERT_EQ(lstat(cfg.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(read_text(real), "/new.sfc\n");
}

// The slash and 2000 letters make 2001 bytes. No such file exists, so this message, rather than
// one about opening, shows that the length is checked first.
TEST_F(RomChoice, OverlongCommandLinePathIsRefused) {
    const std::string longpath = "/" + std::string(2000, 'z');
    const Choice c = crc({"game", longpath}, 0);
    EXPECT_EQ(c.ok, 0);
    EXPECT_EQ(c.io.err, "[Launcher] ROM path of 2001 bytes is too long; not opened.\n");
    EXPECT_EQ(access(cfg.c_str(), F_OK), -1);
}

TEST_F(RomChoice, ReaderRefusesWhatIsNotAnImageFile) {
    HostRomImage img;
    Captured io = capture_output([&] { EXPECT_EQ(host_read_rom((dir / "none.sfc").c_str(), &img), 0); });
    EXPECT_EQ(io.err, "[Launcher] Cannot open '" + (dir / "none.sfc") + "'\n");
    io = capture_output([&] { EXPECT_EQ(host_read_rom(dir.path.c_str(), &img), 0); });
    EXPECT_EQ(io.err, "[Launcher] Cannot open '" + dir.path + "': not a regular file\n");
    // A plain blocking open of a FIFO for reading waits for a writer, so a reader that did that
    // would hang here instead of failing.
    const std::string fifo = dir / "fifo.sfc";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    io = capture_output([&] { EXPECT_EQ(host_read_rom(fifo.c_str(), &img), 0); });
    EXPECT_EQ(io.err, "[Launcher] Cannot open '" + fifo + "': not a regular file\n");
    EXPECT_EQ(host_file_readable(fifo.c_str()), 0);
    const std::string huge = dir / "huge.sfc";
    ASSERT_TRUE(write_text(huge, ""));
    // Extending the file by truncate puts it one byte over the limit without writing that much
    // data.
    ASSERT_EQ(truncate(huge.c_str(), off_t(HOST_ROM_MAX_BYTES) + 1), 0);
    io = capture_output([&] { EXPECT_EQ(host_read_rom(huge.c_str(), &img), 0); });
    EXPECT_NE(io.err.find("larger than"), std::string::npos);

    // An empty file is refused silently, unlike the cases above, and leaves no allocation to free.
    const std::string empty = image("empty.sfc", 0, 0);
    io = capture_output([&] { EXPECT_EQ(host_read_rom(empty.c_str(), &img), 0); });
    EXPECT_EQ(io.err, "");
    EXPECT_EQ(img.allocation, nullptr);
}

// 3146240 is 3072 * 1024 + 512, so 512 bytes are skipped; 3146752 is 3073 * 1024, so none are. A
// file of just 512 bytes is read successfully with no data left, whereas an empty file fails.
TEST_F(RomChoice, CopierHeaderIsDroppedOnlyAt512ModuloOneKiB) {
    struct SizeCase {
        size_t file, data, skip;
    };
    for (const SizeCase& k : {SizeCase{3146240, 3145728, 512}, {3146752, 3146752, 0}, {512, 0, 512}, {1024, 1024, 0}}) {
        const std::string p = image("s.sfc", k.file, 7);
        HostRomImage img;
        ASSERT_EQ(host_read_rom(p.c_str(), &img), 1) << k.file;
        EXPECT_EQ(img.size, k.data);
        // data may point inside the block, so allocation is the pointer that owns the memory.
        EXPECT_EQ(img.data, img.allocation + k.skip);
        host_rom_free(&img);
        EXPECT_EQ(img.allocation, nullptr);
    }
}

TEST_F(RomChoice, DigestChecks) {
    const std::string a = image("a.sfc", 1536, 8);  // 1024 bytes after the header
    const std::string body(1024, char(8));
    uint8_t want[32], other[32] = {};
    sha256(body.data(), body.size(), want);
    EXPECT_EQ(host_rom_check_sha256(a.c_str(), want), 1);
    // A null digest means there is nothing to compare, and the check passes.
    EXPECT_EQ(host_rom_check_sha256(a.c_str(), nullptr), 1);
    EXPECT_EQ(host_rom_check_crc32(a.c_str(), crc32(body.data(), body.size())), 1);
    Captured io = capture_output([&] { EXPECT_EQ(host_rom_check_sha256(a.c_str(), other), 0); });
    char hex[65];
    digest_hex(want, 32, hex);
    EXPECT_EQ(io.err, "[Launcher] ROM SHA-256 mismatch.\n\nExpected:\n" + std::string(64, '0') + "\n\nGot:\n" + hex +
                          "\n\nPlease select the correct ROM file.\n");
    io = capture_output([&] { EXPECT_EQ(host_rom_check_sha256((dir / "no").c_str(), want), 0); });
    EXPECT_EQ(io.err, "[Launcher] Cannot open '" + (dir / "no") + "'\n");
    // Only the first row is used, as a digest that does not match; the real one goes second, so
    // the search must go past the first entry.
    const uint8_t list[2][32] = {{1}, {}};
    uint8_t both[2][32];
    memcpy(both[0], list[0], 32);
    memcpy(both[1], want, 32);
    EXPECT_EQ(host_rom_match_sha256(a.c_str(), both, 2), 1);
    EXPECT_EQ(host_file_readable(a.c_str()), 1);
}

}  // namespace
