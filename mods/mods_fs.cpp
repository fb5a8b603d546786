// File steps of installs and state writes, each behind the test seam.
#include "mods/mods_fs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

namespace {
// Wraps the system's file calls so that failure comes back as false plus errno, with the first
// error kept through any cleanup. mods_fs_write_new asks the seam itself; the other operations
// leave mods_fs_step to their callers. The seam pointer is kept, not copied, so the seam must stay
// valid while it is set.
const ModsFsSeam* s_seam = nullptr;
}  // namespace

void mods_fs_set_seam(const ModsFsSeam* seam) { s_seam = seam; }

int mods_fs_step(const char* step) {
    if (!s_seam || !s_seam->step) return 0;
    return s_seam->step(s_seam->user, step);
}

static bool fail_with(int err) {
    errno = err;
    return false;
}

std::string mods_fs_ticks() {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    // Seconds are widened before multiplying: 2 s and 5 ns give 2000000005. The wall clock can be
    // set back, so a name built from this is not proof that the entry is new.
    const unsigned long long ns = (unsigned long long)ts.tv_sec * 1000000000ull + (unsigned long long)ts.tv_nsec;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%llu", ns);
    return buf;
}

bool mods_fs_mkdir_fresh(const std::string& path) { return mkdir(path.c_str(), 0755) == 0; }

bool mods_fs_mkdirs(const std::string& path) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    if (!ec) return true;
    errno = ec.value();
    return false;
}

bool mods_fs_write_new(const std::string& path, const void* data, size_t size) {
    if (const int err = mods_fs_step("incoming-write")) return fail_with(err);
    // O_EXCL makes an existing file fail here, before any unlink below could remove something this
    // call did not create.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    size_t left = size;
    while (left > 0) {
        const ssize_t n = write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A zero return sets no errno, so EIO stands in; trying again instead could loop
            // forever.
            const int err = n < 0 ? errno : EIO;
            close(fd);
            unlink(path.c_str());
            return fail_with(err);
        }
        p += n;
        left -= size_t(n);
    }
    if (fsync(fd) != 0 || close(fd) != 0) {
        const int err = errno;
        unlink(path.c_str());
        return fail_with(err);
    }
    return true;
}

bool mods_fs_remove_all(const std::string& path) {
    // std::filesystem::remove_all removes a link itself, never what it
    // points at.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    if (!ec) return true;
    errno = ec.value();
    return false;
}

bool mods_fs_sync_dir(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const int rc = fsync(fd);
    // Taken before close, which may overwrite errno.
    const int err = errno;
    close(fd);
    return rc == 0 || fail_with(err);
}

bool mods_fs_exchange(const std::string& a, const std::string& b) {
#if defined(SYS_renameat2)
    const unsigned k_exchange = 2;   // RENAME_EXCHANGE
    return syscall(SYS_renameat2, AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), k_exchange) == 0;
#else
    (void)a;
    (void)b;
    return fail_with(ENOSYS);
#endif
}

std::string mods_fs_parent(const std::string& path) {
    // "a/b" gives "a", "/a" gives "/" and a bare "a" gives "."; a trailing slash is not skipped,
    // so "a/b/" gives "a/b".
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string mods_fs_message(int err) { return std::system_category().message(err); }
