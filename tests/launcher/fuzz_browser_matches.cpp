// browser_entry_matches with patterns and a path from the bytes: an empty
// pattern list passes everything, and "*" passes everything.
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_entry.h"
#include "launcher/launcher_picker.h"

int zep_fuzz_one(const uint8_t* data, size_t size) {
    // Lines: the path, then the patterns.
    std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> lines;
    size_t at = 0;
    while (at <= text.size()) {
        size_t nl = text.find('\n', at);
        if (nl == std::string::npos) nl = text.size();
        lines.push_back(std::string(text.c_str() + at, text.c_str() + nl).c_str());
        at = nl + 1;
    }
    BrowserState& b = browser_state();
    b.patterns.assign(lines.begin() + 1, lines.end());
    const bool any = browser_entry_matches(lines[0].c_str());
    if (b.patterns.empty() && !any) abort();
    b.patterns.push_back("*");
    if (!browser_entry_matches(lines[0].c_str())) abort();
    b.patterns.clear();
    return 0;
}
