// Checks shared by the binding-store fuzz targets.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

// The input's lines as a writer that carries foreign lines must keep them:
// split at LF, one CR before it dropped. The writers end lines with LF
// alone, so their output is split with `strip_cr` false.
inline std::vector<std::string> fuzz_lines(const std::string& s, bool strip_cr = true) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < s.size()) {
        size_t lf = s.find('\n', at);
        const bool has = lf != std::string::npos;
        if (!has) lf = s.size();
        size_t stop = lf;
        if (strip_cr && stop > at && s[stop - 1] == '\r') --stop;
        if (has || stop > at) out.emplace_back(s, at, stop - at);
        at = has ? lf + 1 : s.size();
    }
    return out;
}

// True when `kept` appears in `out` as a subsequence of whole lines.
inline bool fuzz_lines_kept(const std::vector<std::string>& kept, const std::vector<std::string>& out) {
    size_t j = 0;
    for (const std::string& k : kept) {
        while (j < out.size() && out[j] != k) ++j;
        if (j == out.size()) return false;
        ++j;
    }
    return true;
}

#define FUZZ_CHECK(cond) \
    do {                 \
        if (!(cond)) std::abort(); \
    } while (0)
