// Helpers of the host shell's tests: standard output and error captured
// around a call, a temporary directory, and scoped environment changes.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// Gives tests scoped control over process-wide state: standard streams, environment, working
// directory and files on disk. capture_output swaps descriptors 1 and 2 around a call and returns
// what arrived in a Captured, while the Scoped types save a setting in the constructor and put it
// back in the destructor. Nested scopes therefore unwind in reverse order.
struct Captured {
    std::string out, err;
};

inline std::string slurp_fd(int fd) {
    std::string s;
    lseek(fd, 0, SEEK_SET);
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) s.append(buf, size_t(n));
    return s;
}

// Runs fn with stdout and stderr going to temporary files.
template <typename F>
Captured capture_output(F&& fn) {
    // Text buffered before the call must reach the real streams now, or it would land in the
    // capture.
    fflush(stdout);
    fflush(stderr);
    FILE* out_tmp = tmpfile();
    FILE* err_tmp = tmpfile();
    const int saved_out = dup(1), saved_err = dup(2);
    dup2(fileno(out_tmp), 1);
    dup2(fileno(err_tmp), 2);
    fn();
    // Flushed while 1 and 2 still point at the temporary files; later, fn's buffered text would
    // escape to the real streams.
    fflush(stdout);
    fflush(stderr);
    dup2(saved_out, 1);
    dup2(saved_err, 2);
    close(saved_out);
    close(saved_err);
    Captured c{slurp_fd(fileno(out_tmp)), slurp_fd(fileno(err_tmp))};
    fclose(out_tmp);
    fclose(err_tmp);
    return c;
}

struct TempDir {
    std::string path;
    TempDir() {
        // mkdtemp writes the final name over the X's, so this must be a writable array.
        char tmpl[] = "/tmp/zep_host_XXXXXX";
        const char* p = mkdtemp(tmpl);
        path = p ? p : "/tmp";
    }
    ~TempDir() {
        const std::string cmd = "rm -rf '" + path + "'";
        if (system(cmd.c_str()) != 0) fprintf(stderr, "could not remove %s\n", path.c_str());
    }
    std::string operator/(const std::string& name) const { return path + "/" + name; }
};

inline bool write_text(const std::string& path, const std::string& text) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
    // fclose comes first so that the file is closed even after a short write, and a failed final
    // flush counts as failure.
    return fclose(f) == 0 && ok;
}

inline std::string read_text(const std::string& path) {
    FILE* f = fopen(path.c_str(), "rb");
    // Keeps an absent file apart from an empty one, which gives an empty string.
    if (!f) return "<missing>";
    std::string s;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    fclose(f);
    return s;
}

// Sets (or with null unsets) a variable for the scope, then restores it.
struct ScopedEnv {
    std::string name, old;
    bool had;
    ScopedEnv(const char* n, const char* value) : name(n) {
        const char* o = getenv(n);
        had = o != nullptr;
        // Copied, because the text getenv points to may change once setenv runs; had tells an
        // unset variable from an empty one.
        if (had) old = o;
        if (value) setenv(n, value, 1);
        else unsetenv(n);
    }
    ~ScopedEnv() {
        if (had) setenv(name.c_str(), old.c_str(), 1);
        else unsetenv(name.c_str());
    }
};

// Changes the working directory for the scope.
struct ScopedCwd {
    char old[4096];
    explicit ScopedCwd(const std::string& dir) {
        // An empty old marks an unknown starting directory, and the destructor then changes
        // nothing.
        if (!getcwd(old, sizeof old)) old[0] = 0;
        if (chdir(dir.c_str()) != 0) perror("chdir");
    }
    ~ScopedCwd() {
        if (old[0] && chdir(old) != 0) perror("chdir");
    }
};
