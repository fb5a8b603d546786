// A scratch folder for the mod fuzz targets, on tmpfs when there is one
// (every install and state write syncs), removed at exit.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

inline std::string fuzz_scratch_dir() {
    char shm[] = "/dev/shm/zep_mods_fuzz_XXXXXX";
    char tmp[] = "/tmp/zep_mods_fuzz_XXXXXX";
    const char* made = mkdtemp(shm);
    if (!made) made = mkdtemp(tmp);
    return made ? made : "/tmp";
}

struct FuzzScratch {
    std::string path = fuzz_scratch_dir();
    ~FuzzScratch() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};
