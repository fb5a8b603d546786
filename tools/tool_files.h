// File output shared by the build-time tools: a half-written output must
// never look finished to the build, so it goes to "<path>.tmp" first.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

inline bool tool_write_file(const std::string& path, const void* bytes, size_t size) {
    std::string tmp = path + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes, 1, size, f) == size;
    ok = (std::fclose(f) == 0) && ok;
    if (ok) ok = std::rename(tmp.c_str(), path.c_str()) == 0;
    if (!ok) std::remove(tmp.c_str());
    return ok;
}
