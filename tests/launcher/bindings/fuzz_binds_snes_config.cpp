// The three config.ini reads of the SNES bindings over any bytes: names
// and labels stay single-line texts within their fields.
#include <cstring>

#include "fuzz/fuzz_entry.h"
#include "fuzz_binds_common.h"
#include "launcher/bindings/binds.h"

namespace {
bool clean(const char* s, size_t cap) {
    const size_t n = strnlen(s, cap);
    if (n >= cap) return false;
    for (size_t i = 0; i < n; ++i)
        if (s[i] == '\n' || s[i] == '\r') return false;
    return true;
}
}  // namespace

int zep_fuzz_one(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    char names[12][48];
    for (int index = 0; index < 2; ++index) {
        binds_snes_padmap_parse(text, index, names);
        for (auto& n : names) FUZZ_CHECK(clean(n, 48));
    }
    char out[64];
    for (const char* key : {"Controls", "Deadzone", "Name"}) {
        binds_snes_profile_parse(text, "0300abcd", key, out, sizeof out);
        FUZZ_CHECK(clean(out, sizeof out));
    }
    char labels[18][32];
    binds_snes_hotkeys_parse(text, labels);
    for (auto& l : labels) FUZZ_CHECK(clean(l, 32));
    return 0;
}
