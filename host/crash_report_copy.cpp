// The copier that files a finished crash report under a time-stamped name.
//
// The bytes go to a temporary file "crash_report_<pid>_<n>.tmp" first and
// are moved to the first free final name without replacing anything, so a
// copy killed at any point leaves no empty or partial report and never
// overwrites an earlier one. What a killed copy left behind is removed the
// next time a report is filed into the folder.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "core/util/file_io.h"
#include "host/host_internal.h"
#include "host/host_log.h"

namespace {

constexpr char k_prefix[] = "crash_report_";
constexpr size_t k_prefix_len = sizeof k_prefix - 1;

// Numbers this process's temporaries, so that two copies never share one.
std::atomic<unsigned> s_copy_seq{0};

// The process that writes "crash_report_<pid>_<n>.tmp"; 0 for any other
// shape of name (such as the "<report>.json.tmp" of older builds).
long temp_writer(const char* name) {
    const char* p = name + k_prefix_len;
    long pid = 0;
    const char* digits = p;
    while (*p >= '0' && *p <= '9' && pid < 100000000) pid = pid * 10 + (*p++ - '0');
    if (p == digits || *p++ != '_') return 0;
    const char* seq = p;
    while (*p >= '0' && *p <= '9') ++p;
    return p != seq && std::strcmp(p, ".tmp") == 0 ? pid : 0;
}

// Removes every "crash_report_*.tmp" whose writer is gone. A temporary of
// a process that still runs (another program filing into the same folder)
// is left alone; so is anything that is not a plain name we can unlink.
void remove_stale_temps(const char* dir) {
    DIR* d = opendir(dir);
    if (!d) return;
    const int dfd = dirfd(d);
    while (const dirent* e = readdir(d)) {
        const char* name = e->d_name;
        const size_t len = std::strlen(name);
        if (len <= k_prefix_len + 4 || std::strncmp(name, k_prefix, k_prefix_len) != 0 ||
            std::strcmp(name + len - 4, ".tmp") != 0)
            continue;
        const long pid = temp_writer(name);
        if (pid > 0 && (kill(pid_t(pid), 0) == 0 || errno == EPERM)) continue;
        unlinkat(dfd, name, 0);   // a folder of that name fails and stays
    }
    closedir(d);
}

// Opens a fresh temporary in `dir`; -1 when none can be made.
int open_temp(const char* dir, char* tmp, size_t tmp_size) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        const unsigned seq = s_copy_seq.fetch_add(1);
        const int n = std::snprintf(tmp, tmp_size, "%s/%s%ld_%u.tmp", dir, k_prefix, long(getpid()), seq);
        if (n < 0 || size_t(n) >= tmp_size) return -1;
        const int fd = open(tmp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0 || errno != EEXIST) return fd;
        // Left by an earlier process that had this process's id: not a
        // live copy (this process numbers its own), so it goes.
        unlink(tmp);
    }
    return -1;
}

// Moves `tmp` to `dest` unless `dest` exists. 0, or the errno.
int move_no_replace(const char* tmp, const char* dest) {
    if (renameat2(AT_FDCWD, tmp, AT_FDCWD, dest, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system without the flag: a hard link claims the name just as
    // surely, and the temporary name is dropped after it.
    if (link(tmp, dest) != 0) return errno;
    unlink(tmp);
    return 0;
}

}  // namespace

const char* host_report_copy(const char* report_path) {
    HostReport& r = *host_report_state();
    r.last_copy_path[0] = '\0';
    if (!report_path) return nullptr;
    FILE* src = fopen(report_path, "rb");
    if (!src) return nullptr;
    remove_stale_temps(r.report_dir);
    char stamp[32];
    time_t now = time(nullptr);
    tm utc;
    if (!gmtime_r(&now, &utc) || strftime(stamp, sizeof stamp, "%Y%m%d_%H%M%S", &utc) == 0)
        host_copy_cut(stamp, sizeof stamp, "unknown");

    char tmp[sizeof r.last_copy_path];
    const int fd = open_temp(r.report_dir, tmp, sizeof tmp);
    FILE* dst = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    if (!dst) {
        if (fd >= 0) {
            close(fd);
            unlink(tmp);
        }
        fclose(src);
        return nullptr;
    }
    // A copy cut short by a full disk or a file-size limit is never
    // reported as written, nor left looking whole.
    char block[4096];
    size_t got;
    bool ok = true;
    while (ok && (got = fread(block, 1, sizeof block, src)) > 0) ok = fwrite(block, 1, got, dst) == got;
    if (ferror(src)) ok = false;
    fclose(src);
    ok = fflush(dst) == 0 && ok;
    ok = ok && fsync(fileno(dst)) == 0;
    ok = fclose(dst) == 0 && ok;

    // Two copies in one second each keep their own file: a name that is
    // taken gets a numeric suffix, and an earlier report is never replaced.
    char path[sizeof r.last_copy_path];
    bool filed = false;
    for (int n = 0; ok && n < 1000 && !filed; ++n) {
        const int len = n == 0 ? snprintf(path, sizeof path, "%s/crash_report_%s.json", r.report_dir, stamp)
                               : snprintf(path, sizeof path, "%s/crash_report_%s_%d.json", r.report_dir, stamp, n);
        if (len < 0 || size_t(len) >= sizeof path) break;
        const int err = move_no_replace(tmp, path);
        if (err == 0) filed = true;
        else if (err != EEXIST) break;
    }
    if (!filed) {
        unlink(tmp);
        return nullptr;
    }
    file_sync_dir(r.report_dir);
    host_copy_cut(r.last_copy_path, sizeof r.last_copy_path, path);
    return r.last_copy_path;
}
