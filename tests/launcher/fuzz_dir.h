// One scratch folder per fuzz process, on tmpfs when there is one.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

inline const std::string& fuzz_scratch_dir() {
    // The exit handler runs after the string below is destroyed, so it
    // removes the folder through a copy that is never freed.
    static char s_dir[64];
    static const std::string dir = [] {
        std::snprintf(s_dir, sizeof s_dir, "%s",
                      access("/dev/shm", W_OK) == 0 ? "/dev/shm/zep_fuzz_XXXXXX" : "/tmp/zep_fuzz_XXXXXX");
        if (!mkdtemp(s_dir)) std::abort();
        std::atexit([] { std::system((std::string("rm -rf '") + s_dir + "'").c_str()); });
        return std::string(s_dir);
    }();
    return dir;
}

inline void fuzz_write_file(const std::string& path, const void* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
}
