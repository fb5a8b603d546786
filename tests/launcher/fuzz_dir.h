// One scratch folder per fuzz process, on tmpfs when there is one.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

inline const std::string& fuzz_scratch_dir() {
    static const std::string dir = [] {
        std::string tmpl = access("/dev/shm", W_OK) == 0 ? "/dev/shm/zep_fuzz_XXXXXX" : "/tmp/zep_fuzz_XXXXXX";
        if (!mkdtemp(tmpl.data())) std::abort();
        std::atexit([] { std::system(("rm -rf '" + fuzz_scratch_dir() + "'").c_str()); });
        return tmpl;
    }();
    return dir;
}

inline void fuzz_write_file(const std::string& path, const void* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
}
