// Reading outside files without blocking or misloading, and writing files
// that a crash or a failed write must not destroy.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/util/file_io.h"

namespace {

struct TempDir {
    std::string path;
    TempDir() {
        char tmpl[] = "/tmp/zep_file_io_XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
    std::string at(const char* name) const { return path + "/" + name; }
};

void put(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

std::string get(const std::string& path) {
    size_t n = 0;
    uint8_t* b = file_read_all(path.c_str(), 1 << 20, &n, nullptr, 0);
    if (!b) return "<unreadable>";
    std::string s(reinterpret_cast<char*>(b), n);
    std::free(b);
    return s;
}

}  // namespace

TEST(FileIo, ReadersRefuseWhatIsNotARegularFileWithoutBlocking) {
    TempDir d;
    const std::string fifo = d.at("pipe.sfc");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string path;
        const char* why;
    } cases[] = {
        {fifo, "not a regular file"},       // would wait for a writer forever
        {d.path, "not a regular file"},     // a directory opens on Linux
        {"/dev/null", "not a regular file"},
        {d.at("missing"), std::strerror(ENOENT)},
    };
    for (const Case& c : cases) {
        char why[128] = {};
        size_t n = 0;
        EXPECT_EQ(file_read_all(c.path.c_str(), 1 << 20, &n, why, sizeof why), nullptr) << c.path;
        EXPECT_STREQ(why, c.why) << c.path;
        EXPECT_LT(file_open_regular(c.path.c_str(), 1 << 20, nullptr, nullptr, 0), 0);
    }
}

TEST(FileIo, SizeLimitIsCheckedBeforeReading) {
    TempDir d;
    const std::string big = d.at("big");
    // Sparse: the limit must refuse it without reading or allocating 8 GiB.
    const int fd = open(big.c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, off_t(8) << 30), 0);
    close(fd);
    char why[128] = {};
    EXPECT_EQ(file_read_all(big.c_str(), 4096, nullptr, why, sizeof why), nullptr);
    EXPECT_STREQ(why, "larger than 4096 bytes");

    put(d.at("exact"), std::string(4096, 'x'));
    size_t n = 0;
    uint8_t* b = file_read_all(d.at("exact").c_str(), 4096, &n, why, sizeof why);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(n, 4096u);
    EXPECT_EQ(b[4096], 0);  // a NUL after the bytes, for in-place text parsing
    std::free(b);
}

TEST(FileIo, AtomicWriteReplacesWholeAndKeepsTheOldFileOnFailure) {
    TempDir d;
    const std::string target = d.at("slot.state");
    put(target, "old contents");
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);

    // A failed write (the caller saw a short fwrite) leaves the old file.
    AtomicFile a;
    ASSERT_TRUE(atomic_file_open(&a, target.c_str(), nullptr, 0));
    std::fputs("half", a.f);
    char why[128] = {};
    EXPECT_FALSE(atomic_file_commit(&a, false, why, sizeof why));
    EXPECT_EQ(get(target), "old contents");
    EXPECT_NE(access((target + ".tmp").c_str(), F_OK), 0);

    ASSERT_TRUE(file_write_atomic(target.c_str(), "new", 3, why, sizeof why)) << why;
    EXPECT_EQ(get(target), "new");
    struct stat st;
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);  // the mode survives the replacement
}

TEST(FileIo, AtomicWriteKeepsLinksAndNeverFollowsAPlantedTemporary) {
    TempDir d;
    const std::string real = d.at("real.ini");
    const std::string link = d.at("link.ini");
    put(real, "a=1\n");
    ASSERT_EQ(symlink("real.ini", link.c_str()), 0);
    ASSERT_TRUE(file_write_atomic(link.c_str(), "a=2\n", 4, nullptr, 0));
    struct stat st;
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));  // still a link to the real file
    EXPECT_EQ(get(real), "a=2\n");

    // A link planted at the temporary name must not redirect the write.
    const std::string victim = d.at("victim");
    put(victim, "keep");
    ASSERT_EQ(symlink(victim.c_str(), (real + ".tmp").c_str()), 0);
    ASSERT_TRUE(file_write_atomic(real.c_str(), "a=3\n", 4, nullptr, 0));
    EXPECT_EQ(get(victim), "keep");
    EXPECT_EQ(get(real), "a=3\n");

    // A stale temporary from a killed run is replaced.
    put(real + ".tmp", "stale");
    ASSERT_TRUE(file_write_atomic(real.c_str(), "a=4\n", 4, nullptr, 0));
    EXPECT_EQ(get(real), "a=4\n");
}

TEST(FileIo, AtomicWriteRefusesADirectoryAndWritesDevicesAsTheyAre) {
    TempDir d;
    char why[128] = {};
    EXPECT_FALSE(file_write_atomic(d.path.c_str(), "x", 1, why, sizeof why));
    EXPECT_STREQ(why, std::strerror(EISDIR));
    // A device cannot be replaced by a rename: it is written directly, and
    // its write errors still come back as failures.
    EXPECT_TRUE(file_write_atomic("/dev/null", "x", 1, why, sizeof why)) << why;
    AtomicFile a;
    ASSERT_TRUE(atomic_file_open(&a, "/dev/full", why, sizeof why)) << why;
    EXPECT_TRUE(a.direct);
    std::fputs("no room", a.f);
    EXPECT_FALSE(atomic_file_commit(&a, true, why, sizeof why));
    EXPECT_STREQ(why, std::strerror(ENOSPC));
}

// A link planted by another user must not aim the write at this user's
// files; links this user made are followed and stay links.
TEST(FileIo, AtomicWriteFollowsOnlyLinksOfThisUser) {
    TempDir d;
    const std::string victim = d.at("victim");
    const std::string mine = d.at("mine.rec");
    put(victim, "keep");
    ASSERT_EQ(symlink("victim", mine.c_str()), 0);
    char why[256] = {};
    ASSERT_TRUE(file_write_atomic(mine.c_str(), "own", 3, why, sizeof why)) << why;
    struct stat st;
    ASSERT_EQ(lstat(mine.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(get(victim), "own");
    put(victim, "keep");

    if (geteuid() != 0) GTEST_SKIP() << "only root can make a link owned by another user";
    const uid_t other = 4242;
    const std::string planted = d.at("planted.rec");
    const std::string via = d.at("via.rec");
    ASSERT_EQ(symlink("victim", planted.c_str()), 0);
    ASSERT_EQ(lchown(planted.c_str(), other, other), 0);
    ASSERT_EQ(symlink("planted.rec", via.c_str()), 0);   // this user's, pointing at the planted one
    struct Case {
        std::string path;
        const char* why;
    } cases[] = {
        {planted, "the target itself"},
        {via, "a foreign link further down the chain"},
    };
    for (const Case& c : cases) {
        std::memset(why, 0, sizeof why);
        EXPECT_FALSE(file_write_atomic(c.path.c_str(), "evil", 4, why, sizeof why)) << c.why;
        EXPECT_EQ(std::string(why), "not following " + planted + ": a link owned by another user") << c.why;
        EXPECT_EQ(get(victim), "keep") << c.why;
        ASSERT_EQ(lstat(planted.c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << c.why;   // neither replaced nor followed
        EXPECT_NE(access((victim + ".tmp").c_str(), F_OK), 0) << c.why;
    }
}

// A FIFO with no reader is refused at once ("no reader"); one with a reader
// gets the bytes. The refusal runs in a child with an alarm, so that an open
// that blocks fails the test instead of hanging it.
TEST(FileIo, AtomicWriteToAFifoDoesNotWaitForAReader) {
    TempDir d;
    const std::string fifo = d.at("rec.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        alarm(20);
        char why[128] = {};
        const bool wrote = file_write_atomic(fifo.c_str(), "x", 1, why, sizeof why);
        _exit(!wrote && std::strcmp(why, "no reader") == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the write blocked on a FIFO without a reader";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "not refused with \"no reader\"";

    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    char why[128] = {};
    AtomicFile a;
    ASSERT_TRUE(atomic_file_open(&a, fifo.c_str(), why, sizeof why)) << why;
    EXPECT_TRUE(a.direct);
    EXPECT_EQ(fcntl(fileno(a.f), F_GETFL) & O_NONBLOCK, 0);   // a slow reader must not cut writes short
    std::fputs("words", a.f);
    EXPECT_TRUE(atomic_file_commit(&a, true, why, sizeof why)) << why;
    char got[16] = {};
    EXPECT_EQ(read(reader, got, sizeof got), 5);
    EXPECT_STREQ(got, "words");
    close(reader);
    struct stat st;
    ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));   // still the FIFO, never replaced
}
