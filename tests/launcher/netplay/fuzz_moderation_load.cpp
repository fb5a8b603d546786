// moderation.ini from any bytes: at most 512 entries, every id one the list
// would store, and load -> save -> load gives the same entries (so no label
// can add or change an entry once it has been written).
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_entry.h"
#include "launcher/fuzz_dir.h"
#include "launcher/netplay/moderation.h"

namespace {

std::vector<std::string> rows() {
    std::vector<std::string> out;
    for (int i = 0; i < moderation_count(); ++i) {
        char id[40], label[64];
        int kind = 0;
        if (!moderation_get(i, id, sizeof id, label, sizeof label, &kind)) std::abort();
        if (kind != MODERATION_IGNORED && kind != MODERATION_BLOCKED) std::abort();
        if (!id[0] || std::strlen(id) > 39 || std::strchr(id, '=') || std::strchr(id, '\n')) std::abort();
        for (const char* p = label; *p; ++p)
            if (static_cast<unsigned char>(*p) < 0x20) std::abort();
        out.push_back(std::to_string(kind) + "\x01" + id + "\x01" + label);
    }
    return out;
}

// The reader trims labels, so a label is compared as the file shows it.
std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    return s.substr(i);
}

}  // namespace

int zep_fuzz_one(const uint8_t* data, size_t size) {
    static const std::string dir = fuzz_scratch_dir();
    fuzz_write_file(dir + "/moderation.ini", data, size);
    moderation_load(dir.c_str());
    if (moderation_count() > MODERATION_CAPACITY) std::abort();
    std::vector<std::string> first = rows();
    if (moderation_save() != 0) std::abort();
    moderation_load(dir.c_str());
    std::vector<std::string> second = rows();
    // Saving groups the ignored before the blocked: compare per kind, in order.
    auto by_kind = [](const std::vector<std::string>& v) {
        std::vector<std::string> out;
        for (char k : {'1', '2'})
            for (const std::string& r : v)
                if (r[0] == k) {
                    const size_t cut = r.rfind('\x01');
                    out.push_back(r.substr(0, cut + 1) + trimmed(r.substr(cut + 1)));
                }
        return out;
    };
    if (by_kind(first) != by_kind(second)) std::abort();
    return 0;
}
