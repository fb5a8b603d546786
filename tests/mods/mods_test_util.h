// Temporary folders and files for the mod tests.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

// Gives a test its own folder for as long as the object lives.
struct TempDir {
    std::string path;
    TempDir() {
        char tmpl[] = "/tmp/zep_mods_XXXXXX";
        const char* made = mkdtemp(tmpl);
        path = made ? made : "/tmp";
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    // A copy would hold the same path, and whichever died first would delete the folder under the
    // other.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
};

// Replaces earlier content; the parent folder must already exist.
inline void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), std::streamsize(bytes.size()));
}
