// Running a desktop picker program and reading what it chose.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "launcher/launcher_pickers.h"
#include "launcher/launcher_diag.h"

extern char** environ;

// Each entry ends in '=' so that the prefix match covers one exact variable name. The bound must
// equal the number of entries: a shortfall would leave null pointers for strip_entry to pass to
// strncmp.
const char* const picker_env_strip_prefixes[28] = {
    "LD_LIBRARY_PATH=", "LD_PRELOAD=", "LD_AUDIT=", "GTK_PATH=", "GTK_EXE_PREFIX=", "GTK_DATA_PREFIX=",
    "GTK_IM_MODULE_FILE=", "GDK_PIXBUF_MODULE_FILE=", "GDK_PIXBUF_MODULEDIR=", "GIO_MODULE_DIR=",
    "GSETTINGS_SCHEMA_DIR=", "GST_PLUGIN_SYSTEM_PATH=", "GST_PLUGIN_SYSTEM_PATH_1_0=", "GST_PLUGIN_PATH=",
    "QT_PLUGIN_PATH=", "QML2_IMPORT_PATH=", "QML_IMPORT_PATH=", "FONTCONFIG_FILE=", "FONTCONFIG_PATH=",
    "PYTHONHOME=", "PYTHONPATH=", "PERLLIB=", "PERL5LIB=", "APPDIR=", "APPIMAGE=", "ARGV0=", "OWD=",
    "VARN_HOST_LD_LIBRARY_PATH=",
};

namespace {

// Must stay well above 512 so that picker_interpret can tell a path longer than 511 bytes from one
// that fits; a smaller buffer would cut it unseen.
constexpr size_t OUT_CAP = 4096;
constexpr size_t ERR_CAP = 512;
constexpr size_t READ_CHUNK = 1024;
// How often the reader looks whether the child has ended while a helper
// it left behind may still hold the pipes open.
constexpr int POLL_PERIOD_MS = 100;

void log_failure(const char* program, const char* reason, const char* detail) {
    const bool d = detail && *detail;
    fprintf(stderr, "[launcher] file picker: %s %s; falling back to the built-in browser%s%s\n",
            program ? program : "(picker)", reason, d ? " \xE2\x80\x94 " : "", d ? detail : "");
    fflush(stderr);
}

void trim_right(char* s) {
    size_t n = strlen(s);
    while (n && (s[n - 1] == '\t' || s[n - 1] == '\n' || s[n - 1] == '\r' || s[n - 1] == ' ')) s[--n] = 0;
}

bool strip_entry(const char* entry) {
    for (const char* p : picker_env_strip_prefixes)
        if (!strncmp(entry, p, strlen(p))) return true;
    return false;
}

// The child's environment: every entry but the stripped ones, then the
// desktop's library path. Null when an allocation failed.
char** child_environment() {
    size_t n = 0;
    while (environ && environ[n]) ++n;
    // Two spare slots: one for the added library path and one for the null that ends the array,
    // which calloc has already put there.
    char** env = static_cast<char**>(calloc(n + 2, sizeof(char*)));
    if (!env) return nullptr;
    size_t k = 0;
    for (size_t i = 0; i < n; ++i) {
        if (strip_entry(environ[i])) continue;
        env[k] = strdup(environ[i]);
        if (!env[k]) goto fail;
        ++k;
    }
    {
        // Kept in its own braces because goto fail may not jump past the initialisation of host.
        const char* host = launcher_env_host_ld_library_path();
        if (host && *host) {
            // sizeof counts the literal's terminator: "/usr/lib" needs 8 + 17 = 25 bytes.
            const size_t len = strlen(host) + sizeof "LD_LIBRARY_PATH=";
            env[k] = static_cast<char*>(malloc(len));
            if (!env[k]) goto fail;
            snprintf(env[k], len, "LD_LIBRARY_PATH=%s", host);
            ++k;
        }
    }
    return env;
fail:
    for (size_t i = 0; i < k; ++i) free(env[i]);
    free(env);
    return nullptr;
}

void free_environment(char** env) {
    if (!env) return;
    for (char** e = env; *e; ++e) free(*e);
    free(env);
}

// len stays at most cap - 1, so buf has room for a terminator. The reads below depend on it, as
// cap - 1 - len is unsigned and would wrap.
struct Capture {
    char* buf;
    size_t cap;  // including the terminator
    size_t len;
};

// One read from a pipe; false when the pipe is done with.
bool read_into(int fd, Capture* c) {
    char chunk[READ_CHUNK];
    const ssize_t r = read(fd, chunk, sizeof chunk);
    if (r > 0) {
        size_t take = static_cast<size_t>(r);
        // Bytes that do not fit are read and dropped, so the child does not get stuck on a full
        // pipe: with cap 512 and len 500, a read of 100 keeps 11.
        if (take > c->cap - 1 - c->len) take = c->cap - 1 - c->len;
        memcpy(c->buf + c->len, chunk, take);
        c->len += take;
        c->buf[c->len] = 0;
        return true;
    }
    // No data yet or an interrupted read is not the end; end of file and other errors make the
    // caller close the descriptor.
    if (r < 0 && (errno == EAGAIN || errno == EINTR)) return true;
    return false;
}

// Reads what is already in a non-blocking pipe.
void drain(int fd, Capture* c) {
    // The bound stops a helper that keeps writing from holding the loop forever; it allows up to
    // 4096 reads of 1024 bytes. On an empty pipe read fails with EAGAIN, which ends the loop
    // sooner.
    for (int i = 0; i < 4096; ++i) {
        char chunk[READ_CHUNK];
        const ssize_t r = read(fd, chunk, sizeof chunk);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return;
        size_t take = static_cast<size_t>(r);
        if (take > c->cap - 1 - c->len) take = c->cap - 1 - c->len;
        memcpy(c->buf + c->len, chunk, take);
        c->len += take;
        c->buf[c->len] = 0;
    }
}

}  // namespace

bool picker_find_program(const char* name, char* found, size_t found_size) {
    if (found && found_size) found[0] = 0;
    const char* path = getenv("PATH");
    if (!path || !name || !*name) return false;
    // strtok_r writes into its input, so the environment's string is copied first. It also skips
    // empty elements, which in PATH would mean the working directory.
    char copy[4096];
    snprintf(copy, sizeof copy, "%s", path);
    char* save = nullptr;
    for (char* dir = strtok_r(copy, ":", &save); dir; dir = strtok_r(nullptr, ":", &save)) {
        // A relative element ("." among them) would run whatever lies in
        // the working directory.
        if (dir[0] != '/') continue;
        char candidate[512];
        const int n = snprintf(candidate, sizeof candidate, "%s/%s", dir, name);
        if (n < 0 || static_cast<size_t>(n) >= sizeof candidate) continue;
        struct stat st;
        if (stat(candidate, &st) != 0 || !S_ISREG(st.st_mode) || access(candidate, X_OK) != 0) continue;
        if (found && found_size) snprintf(found, found_size, "%s", candidate);
        return true;
    }
    return false;
}

bool find_on_path(const char* name) { return picker_find_program(name, nullptr, 0); }

// Turns a wait status and the captured output into an outcome: 1 with a path in out, 0 for a
// cancel, -1 for a failure with its reason. out is left untouched unless the outcome is 1.
PickerChildResult picker_interpret(int status, const char* output, size_t output_len, const char* errors,
                                   char* out, size_t out_size) {
    PickerChildResult r = {};
    snprintf(r.detail, sizeof r.detail, "%s", errors ? errors : "");
    trim_right(r.detail);
    if (WIFSIGNALED(status)) {
        r.outcome = -1;
        snprintf(r.reason, sizeof r.reason, "was killed by signal %d", WTERMSIG(status));
        return r;
    }
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Exit code 1 is read as a cancel, not an error: the detail is cleared and picker_run_child
    // logs no fallback.
    if (code == 1) {
        r.outcome = 0;
        r.detail[0] = 0;
        return r;
    }
    if (code != 0) {
        r.outcome = -1;
        snprintf(r.reason, sizeof r.reason, "exited %d", code);
        return r;
    }
    // Just the first line counts, ended by CR, LF or a null: "/a/b" followed by a second line
    // gives "/a/b". A leading line break means no path.
    size_t line = 0;
    while (line < output_len && output[line] != '\r' && output[line] != '\n' && output[line] != 0) ++line;
    if (line == 0) {
        r.outcome = -1;
        snprintf(r.reason, sizeof r.reason, "exited 0 without printing a path");
        return r;
    }
    // Every path buffer downstream holds 511 characters; a longer one would
    // be cut into the name of some other file.
    if (line > 511) {
        r.outcome = -1;
        snprintf(r.reason, sizeof r.reason, "printed a path longer than 511 bytes");
        return r;
    }
    if (out && out_size) {
        size_t take = line < out_size - 1 ? line : out_size - 1;
        memcpy(out, output, take);
        out[take] = 0;
    }
    r.outcome = 1;
    r.detail[0] = 0;
    return r;
}

int picker_run_child(const char* const* argv, char* out, size_t out_size) {
    if (out && out_size) out[0] = 0;
    const char* program = argv && argv[0] ? argv[0] : nullptr;
    int po[2], pe[2];
    if (pipe(po) != 0) {
        log_failure(program, "could not be piped", strerror(errno));
        return -1;
    }
    if (pipe(pe) != 0) {
        const int e = errno;
        close(po[0]);
        close(po[1]);
        log_failure(program, "could not be piped", strerror(e));
        return -1;
    }
    posix_spawn_file_actions_t fa;
    if (posix_spawn_file_actions_init(&fa) != 0) {
        close(po[0]);
        close(po[1]);
        close(pe[0]);
        close(pe[1]);
        log_failure(program, "could not be prepared", nullptr);
        return -1;
    }
    // Actions run in the child in this order: the pipe ends must be duplicated onto 1 and 2 before
    // the originals are closed.
    posix_spawn_file_actions_adddup2(&fa, po[1], 1);
    posix_spawn_file_actions_adddup2(&fa, pe[1], 2);
    posix_spawn_file_actions_addclose(&fa, po[0]);
    posix_spawn_file_actions_addclose(&fa, po[1]);
    posix_spawn_file_actions_addclose(&fa, pe[0]);
    posix_spawn_file_actions_addclose(&fa, pe[1]);
    // A null result is tolerated: the spawn below then passes the unfiltered environ.
    char** env = child_environment();
    // Spawn the absolute path found on PATH, never a second search.
    char resolved[512];
    // posix_spawn returns its error instead of relying on errno. ENOENT stands when there is no
    // program name or the search finds nothing.
    int rc = ENOENT;
    pid_t pid = -1;
    if (program && picker_find_program(program, resolved, sizeof resolved))
        rc = posix_spawn(&pid, resolved, &fa, nullptr, const_cast<char* const*>(argv), env ? env : environ);
    posix_spawn_file_actions_destroy(&fa);
    // The parent must drop its write ends, or the pipes would not reach end of file after the
    // child exits.
    close(po[1]);
    close(pe[1]);
    if (rc != 0) {
        close(po[0]);
        close(pe[0]);
        free_environment(env);
        log_failure(program, "could not be started", strerror(rc));
        return -1;
    }
    // Non-blocking reads let drain stop at an empty pipe while a leftover helper still holds the
    // write end.
    fcntl(po[0], F_SETFL, fcntl(po[0], F_GETFL) | O_NONBLOCK);
    fcntl(pe[0], F_SETFL, fcntl(pe[0], F_GETFL) | O_NONBLOCK);
    char out_buf[OUT_CAP] = {0};
    char err_buf[ERR_CAP] = {0};
    Capture oc = {out_buf, OUT_CAP, 0}, ec = {err_buf, ERR_CAP, 0};
    int fds[2] = {po[0], pe[0]};
    int status = 0;
    bool wait_failed = false;
    int wait_errno = 0;
    for (;;) {
        pollfd p[2];
        nfds_t np = 0;
        for (int i = 0; i < 2; ++i)
            if (fds[i] >= 0) p[np++] = {fds[i], POLLIN, 0};
        // With both pipes closed there is nothing to poll and the waitpid below blocks instead, so
        // the loop does not spin.
        if (np) {
            const int pr = poll(p, np, POLL_PERIOD_MS);
            if (pr > 0) {
                for (nfds_t i = 0; i < np; ++i) {
                    if (!(p[i].revents & (POLLIN | POLLERR | POLLHUP))) continue;
                    // p packs the open descriptors, so its index is not the slot: once stdout is
                    // closed, p[0] is stderr.
                    const int slot = p[i].fd == fds[0] ? 0 : 1;
                    if (!read_into(fds[slot], slot == 0 ? &oc : &ec)) {
                        close(fds[slot]);
                        fds[slot] = -1;
                    }
                }
            } else if (pr < 0 && errno != EINTR) {
                // The pipes cannot be watched: stop reading, wait for the end.
                for (int& fd : fds)
                    if (fd >= 0) {
                        close(fd);
                        fd = -1;
                    }
            }
        }
        const bool reading = fds[0] >= 0 || fds[1] >= 0;
        // Checked on each pass while reading, because the child may end while a helper keeps a
        // pipe open. A result of 0 means it is still running, and the loop goes on.
        const pid_t w = waitpid(pid, &status, reading ? WNOHANG : 0);
        if (w == pid) break;
        if (w < 0 && errno != EINTR) {
            wait_failed = true;
            wait_errno = errno;
            break;
        }
    }
    // The loop may end with output still in the pipes, so the remainder is collected before the
    // result is interpreted.
    for (int i = 0; i < 2; ++i)
        if (fds[i] >= 0) {
            drain(fds[i], i == 0 ? &oc : &ec);
            close(fds[i]);
        }
    free_environment(env);
    if (wait_failed) {
        log_failure(program, "could not be waited on", strerror(wait_errno));
        return -1;
    }
    const PickerChildResult r = picker_interpret(status, out_buf, oc.len, err_buf, out, out_size);
    if (r.outcome < 0) {
        if (out && out_size) out[0] = 0;
        log_failure(program, r.reason, r.detail);
    }
    return r.outcome;
}
