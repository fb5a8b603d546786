// The GB/GBC preferences over any file: read with the duplicate repair,
// write, read again gives the same table, and every line that is not a
// keyboard line survives in order.
#include <cstring>

#include "fuzz/fuzz_entry.h"
#include "fuzz_binds_common.h"
#include "launcher/bindings/binds_stores.h"

int zep_fuzz_one(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    gb_prefs_load(nullptr);
    gb_prefs_parse(text.data(), text.size());
    gb_prefs_repair();
    int32_t a[8][2];
    for (int i = 0; i < 8; ++i)
        for (int p = 0; p < 2; ++p) a[i][p] = gb_prefs_get(nullptr, i, p);
    const std::string out = gb_prefs_render(text);
    gb_prefs_load(nullptr);
    gb_prefs_parse(out.data(), out.size());
    gb_prefs_repair();
    for (int i = 0; i < 8; ++i)
        for (int p = 0; p < 2; ++p) FUZZ_CHECK(gb_prefs_get(nullptr, i, p) == a[i][p]);
    std::vector<std::string> kept;
    for (const std::string& l : fuzz_lines(text)) {
        size_t a0 = 0;
        while (a0 < l.size() && (l[a0] == ' ' || l[a0] == '\t')) ++a0;
        if (l.compare(a0, 9, "keyboard.") != 0) kept.push_back(l);
    }
    FUZZ_CHECK(fuzz_lines_kept(kept, fuzz_lines(out, false)));
    return 0;
}
