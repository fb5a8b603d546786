// The executable's path and directory, absolute paths, and anchoring the
// working directory next to the executable.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include "host/host_cmdline.h"
#include "core/util/env_switch.h"

namespace {

// Copies src when it fits whole.
int copy_whole(const char* src, char* buffer, size_t size) {
    const size_t n = strlen(src);
    if (!buffer || n >= size) return 0;
    memcpy(buffer, src, n + 1);
    return 1;
}

// The executable's directory with its trailing separator, "./" for a bare
// name; 0 when no path is known.
int exe_dir(char dir[HOST_PATH_SIZE]) {
    char path[HOST_PATH_SIZE];
    if (!host_exe_path(path, sizeof path)) return 0;
    const char* slash = strrchr(path, '/');
    const char* back = strrchr(path, '\\');
    const char* sep = slash && (!back || slash > back) ? slash : back;
    if (!sep) {
        memcpy(dir, "./", 3);
        return 1;
    }
    const size_t n = size_t(sep - path) + 1;
    memcpy(dir, path, n);
    dir[n] = 0;
    return 1;
}

// A directory relative to "." says nothing about where the executable is.
bool dir_unusable(const char* dir) {
    return dir[0] == '.' && (dir[1] == '/' || dir[1] == '\\' || dir[1] == 0);
}

}  // namespace

int host_abs_path(const char* path, char* buffer, size_t size) {
    if (!path || !*path || !buffer || size == 0) return 0;
    if (path[0] == '/') return copy_whole(path, buffer, size);
    char cwd[HOST_PATH_SIZE];
    if (!getcwd(cwd, sizeof cwd)) return 0;
    const int n = snprintf(buffer, size, "%s/%s", cwd, path);
    if (n < 0 || size_t(n) >= size) {
        buffer[0] = 0;
        return 0;
    }
    return 1;
}

int host_exe_path(char* buffer, size_t size) {
    if (!buffer || size == 0) return 0;
    const char* app = env_value("APPIMAGE");
    if (app && *app) return copy_whole(app, buffer, size);
    const ssize_t n = readlink("/proc/self/exe", buffer, size - 1);
    // A target that fills the buffer may have been cut: refuse it.
    if (n <= 0 || size_t(n) >= size - 1) {
        buffer[0] = 0;
        return 0;
    }
    buffer[n] = 0;
    return 1;
}

int host_exe_stem(char* buffer, size_t size) {
    char path[HOST_PATH_SIZE];
    if (!buffer || !host_exe_path(path, sizeof path)) return 0;
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\') name = p + 1;
    size_t n = strlen(name);
    if (n > 4 && strcasecmp(name + n - 4, ".exe") == 0) n -= 4;
    if (n >= size) return 0;
    memcpy(buffer, name, n);
    buffer[n] = 0;
    return 1;
}

int host_exe_dir_file(const char* name, char* buffer, size_t size) {
    char dir[HOST_PATH_SIZE];
    if (!name || !buffer || size == 0 || !exe_dir(dir) || dir_unusable(dir)) return 0;
    const int n = snprintf(buffer, size, "%s%s", dir, name);
    if (n < 0 || size_t(n) >= size) {
        buffer[0] = 0;
        return 0;
    }
    return 1;
}

int host_anchor_exe_dir() {
    char dir[HOST_PATH_SIZE];
    if (!exe_dir(dir) || dir_unusable(dir)) return 0;
    char probe[HOST_PATH_SIZE];
    const int n = snprintf(probe, sizeof probe, "%s.orvik_write_probe", dir);
    // O_EXCL | O_NOFOLLOW: a file or link planted under the probe's name is
    // neither followed nor truncated nor removed.
    const int fd = n > 0 && size_t(n) < sizeof probe
                       ? open(probe, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)
                       : -1;
    // A name already taken (a stale probe, or a trap) is left alone; the
    // directory's permissions answer instead.
    const bool writable = fd >= 0 || (errno == EEXIST && access(dir, W_OK | X_OK) == 0);
    if (!writable) {
        fprintf(stderr,
                "[Launcher] Executable directory '%s' is not writable; config and saves stay in the current "
                "directory.\n",
                dir);
        return 0;
    }
    if (fd >= 0) {
        close(fd);
        unlink(probe);
    }
    if (chdir(dir) != 0) {
        fprintf(stderr, "[Launcher] Could not change directory to '%s'.\n", dir);
        return 0;
    }
    fprintf(stderr, "[Launcher] Config/saves anchored to '%s'.\n", dir);
    return 1;
}
