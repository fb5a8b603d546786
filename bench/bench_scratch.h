// A scratch folder for a bench program, on tmpfs when there is one,
// created on first use and removed when the program exits.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

inline const std::string& bench_scratch_dir() {
    static char s_dir[64];
    static const std::string dir = [] {
        std::snprintf(s_dir, sizeof s_dir, "%s",
                      access("/dev/shm", W_OK) == 0 ? "/dev/shm/zep_bench_XXXXXX" : "/tmp/zep_bench_XXXXXX");
        if (!mkdtemp(s_dir)) std::abort();
        std::atexit([] { std::system((std::string("rm -rf '") + s_dir + "'").c_str()); });
        return std::string(s_dir);
    }();
    return dir;
}
