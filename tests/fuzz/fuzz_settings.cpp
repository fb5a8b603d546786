// The settings reader over arbitrary text: whatever the file holds, only
// known keys change, within the record's buffers.
#include <cstdio>
#include <cstring>
#include <vector>

#include "frontend/cmdline.h"
#include "frontend/settings.h"
#include "fuzz/fuzz_entry.h"

int zep_fuzz_one(const uint8_t* data, size_t size) {
    static FILE* quiet = std::freopen("/dev/null", "w", stderr);  // "config:" lines
    (void)quiet;
    std::vector<char> text(data, data + size);
    text.push_back(0);  // the one writable byte after the text
    FrontendSettings defaults;
    settings_reset_defaults(&defaults);
    settings_apply(&defaults);
    settings_parse(text.data(), size, "fuzz.ini");
    FrontendSettings s = *settings_current();
    if (std::memchr(s.rom, 0, sizeof s.rom) == nullptr) __builtin_trap();
    if (std::memchr(s.shader, 0, sizeof s.shader) == nullptr) __builtin_trap();
    RunOptions o;
    run_options_defaults(&o);
    cmdline_apply(&o, &s);
    return 0;
}
