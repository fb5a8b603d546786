#include "core/util/file_io.h"

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const FileIoSeam* s_seam = nullptr;

void seam_step(const char* step) {
    if (s_seam && s_seam->step) s_seam->step(s_seam->user, step);
}

bool seam_skip_sync() { return s_seam && s_seam->skip_sync; }

void say(char* why, size_t why_size, const char* fmt, ...) {
    if (!why || why_size == 0) return;
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(why, why_size, fmt, ap);
    va_end(ap);
}

void say_errno(char* why, size_t why_size, int err) { say(why, why_size, "%s", std::strerror(err)); }

// Copies the directory part of `path` (through its last '/') or "." into
// `out`; false when it does not fit.
bool dir_of(const char* path, char* out, size_t out_size) {
    const char* slash = std::strrchr(path, '/');
    if (!slash) return std::snprintf(out, out_size, ".") < int(out_size);
    const size_t n = slash == path ? 1 : size_t(slash - path);
    if (n >= out_size) return false;
    std::memcpy(out, path, n);
    out[n] = 0;
    return true;
}

// Follows symbolic links from `path` to the file they name (which need not
// exist yet), so that writing replaces the file and keeps the link. Only a
// link this user made (or root, who could write anywhere anyway) is
// followed: in a shared folder another user could plant one to aim the
// rename at any of this user's files. A refusal names the link, which may
// sit anywhere in the chain.
bool resolve_links(const char* path, char* out, size_t out_size, char* why, size_t why_size) {
    if (std::snprintf(out, out_size, "%s", path) >= int(out_size)) {
        say_errno(why, why_size, ENAMETOOLONG);
        return false;
    }
    const uid_t me = geteuid();
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (lstat(out, &st) != 0 || !S_ISLNK(st.st_mode)) return true;
        if (st.st_uid != me && st.st_uid != 0) {
            say(why, why_size, "not following %s: a link owned by another user", out);
            return false;
        }
        char link[4096];
        const ssize_t n = readlink(out, link, sizeof link);
        if (n <= 0 || size_t(n) >= sizeof link) {
            say_errno(why, why_size, n < 0 ? errno : ENAMETOOLONG);
            return false;
        }
        link[n] = 0;
        int len;
        if (link[0] == '/') {
            len = std::snprintf(out, out_size, "%s", link);
        } else {
            char dir[4096];
            if (!dir_of(out, dir, sizeof dir)) {
                say_errno(why, why_size, ENAMETOOLONG);
                return false;
            }
            len = std::snprintf(out, out_size, "%s/%s", dir, link);
        }
        if (len < 0 || size_t(len) >= out_size) {
            say_errno(why, why_size, ENAMETOOLONG);
            return false;
        }
    }
    say_errno(why, why_size, ELOOP);
    return false;
}

// A device, FIFO or socket named as the target: opened as it is, without
// waiting (a FIFO with no reader would block the open for ever), then
// switched back to blocking so that a slow reader does not cut writes short.
bool open_direct(AtomicFile* a, bool fifo, char* why, size_t why_size) {
    const int fd = open(a->target, O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENXIO && fifo) say(why, why_size, "no reader");
        else say_errno(why, why_size, errno);
        return false;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) {
        // Replaced between the look and the open: not what was checked.
        say(why, why_size, "changed while it was opened");
        close(fd);
        return false;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    a->f = fdopen(fd, "wb");
    if (!a->f) {
        say_errno(why, why_size, errno);
        close(fd);
        return false;
    }
    a->direct = true;
    a->tmp[0] = 0;
    return true;
}

void sync_dir_of(const char* path) {
    if (seam_skip_sync()) return;
    char dir[4096];
    if (dir_of(path, dir, sizeof dir)) file_sync_dir(dir);
}

}  // namespace

void file_sync_dir(const char* dir) {
    const int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);  // some file systems refuse; what was moved into it is there either way
    close(fd);
}

void file_io_set_seam(const FileIoSeam* seam) { s_seam = seam; }

int file_open_regular(const char* path, uint64_t max_size, uint64_t* size, char* why, size_t why_size) {
    if (!path || !*path) {
        say_errno(why, why_size, ENOENT);
        return -1;
    }
    if (s_seam && s_seam->read_errno) {
        if (const int err = s_seam->read_errno(s_seam->user, path)) {
            say_errno(why, why_size, err);
            errno = err;
            return -1;
        }
    }
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        say_errno(why, why_size, errno);
        return -1;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        say_errno(why, why_size, errno);
        close(fd);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        say(why, why_size, "not a regular file");
        close(fd);
        return -1;
    }
    if (uint64_t(st.st_size) > max_size) {
        say(why, why_size, "larger than %llu bytes", (unsigned long long)max_size);
        close(fd);
        return -1;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    if (size) *size = uint64_t(st.st_size);
    return fd;
}

FILE* file_fopen_regular(const char* path, uint64_t max_size, uint64_t* size, char* why, size_t why_size) {
    const int fd = file_open_regular(path, max_size, size, why, why_size);
    if (fd < 0) return nullptr;
    FILE* f = fdopen(fd, "rb");
    if (!f) {
        say_errno(why, why_size, errno);
        close(fd);
    }
    return f;
}

uint8_t* file_read_all(const char* path, uint64_t max_size, size_t* size, char* why, size_t why_size) {
    uint64_t expect = 0;
    const int fd = file_open_regular(path, max_size, &expect, why, why_size);
    if (fd < 0) return nullptr;
    uint8_t* buf = static_cast<uint8_t*>(std::malloc(size_t(expect) + 1));
    if (!buf) {
        say_errno(why, why_size, ENOMEM);
        close(fd);
        return nullptr;
    }
    size_t got = 0;
    while (got < expect) {
        const size_t want = size_t(expect) - got < (1u << 20) ? size_t(expect) - got : (1u << 20);
        const ssize_t n = read(fd, buf + got, want);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            say_errno(why, why_size, errno);
            std::free(buf);
            close(fd);
            return nullptr;
        }
        if (n == 0) break;
        got += size_t(n);
    }
    // A file that grew while it was read is not the file that was checked.
    uint8_t probe;
    const bool grew = got == expect && read(fd, &probe, 1) > 0;
    close(fd);
    if (got != expect || grew) {
        say(why, why_size, "truncated at byte %zu", got);
        std::free(buf);
        return nullptr;
    }
    buf[got] = 0;
    if (size) *size = got;
    return buf;
}

bool atomic_file_open(AtomicFile* a, const char* path, char* why, size_t why_size) {
    std::memset(a, 0, sizeof *a);
    a->keep_mode = -1;
    if (!path || !*path) {
        say_errno(why, why_size, ENOENT);
        return false;
    }
    if (!resolve_links(path, a->target, sizeof a->target, why, why_size)) return false;
    if (std::snprintf(a->tmp, sizeof a->tmp, "%s.tmp", a->target) >= int(sizeof a->tmp)) {
        say_errno(why, why_size, ENAMETOOLONG);
        return false;
    }
    struct stat st;
    if (stat(a->target, &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            say_errno(why, why_size, EISDIR);
            return false;
        }
        if (!S_ISREG(st.st_mode)) return open_direct(a, S_ISFIFO(st.st_mode), why, why_size);
        a->keep_mode = int(st.st_mode & 07777);
    }
    seam_step("open");
    unlink(a->tmp);  // stale from a killed run, or a planted link: never followed
    const int fd = open(a->tmp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        say_errno(why, why_size, errno);
        return false;
    }
    if (a->keep_mode >= 0) fchmod(fd, mode_t(a->keep_mode));
    a->f = fdopen(fd, "wb");
    if (!a->f) {
        say_errno(why, why_size, errno);
        close(fd);
        unlink(a->tmp);
        return false;
    }
    return true;
}

bool atomic_file_commit(AtomicFile* a, bool ok, char* why, size_t why_size) {
    if (!a->f) {
        say(why, why_size, "not open");
        return false;
    }
    int err = 0;
    if (!ok) err = EIO;
    seam_step("flush");
    if (!err && std::fflush(a->f) != 0) err = errno;
    if (!err && std::ferror(a->f)) err = EIO;
    seam_step("fsync");
    // A device or FIFO cannot be synced (EINVAL) and is not renamed.
    if (!err && !a->direct && !seam_skip_sync() && fsync(fileno(a->f)) != 0) err = errno;
    seam_step("close");
    if (std::fclose(a->f) != 0 && !err) err = errno;
    a->f = nullptr;
    if (a->direct) {
        if (err) say(why, why_size, "%s", ok ? std::strerror(err) : "write failed");
        return err == 0;
    }
    seam_step("rename");
    if (!err && std::rename(a->tmp, a->target) != 0) err = errno;
    if (err) {
        unlink(a->tmp);
        if (ok) say_errno(why, why_size, err);
        else say(why, why_size, "write failed");
        return false;
    }
    seam_step("dirsync");
    sync_dir_of(a->target);
    return true;
}

void atomic_file_abort(AtomicFile* a) {
    if (a->f) std::fclose(a->f);
    a->f = nullptr;
    if (a->tmp[0]) unlink(a->tmp);
}

bool file_write_atomic(const char* path, const void* data, size_t size, char* why, size_t why_size) {
    AtomicFile a;
    if (!atomic_file_open(&a, path, why, why_size)) return false;
    const bool ok = size == 0 || std::fwrite(data, 1, size, a.f) == size;
    return atomic_file_commit(&a, ok, why, why_size);
}
