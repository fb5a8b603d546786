// The Genesis settings.ini sections over any file: after writing one
// player's section, every line that is not one of that player's bindings
// survives in order and a read gives the same tables.
#include <cstring>

#include "fuzz/fuzz_entry.h"
#include "fuzz_binds_common.h"
#include "launcher/bindings/binds_stores.h"

namespace {

struct Snapshot {
    int32_t v[4][12][4];
    bool operator==(const Snapshot& o) const { return memcmp(v, o.v, sizeof v) == 0; }
};

Snapshot take() {
    Snapshot s{};
    for (int p = 0; p < 4; ++p)
        for (int i = 0; i < 12; ++i) {
            s.v[p][i][0] = genesis_key_get(nullptr, p, i);
            genesis_pad_get(nullptr, p, i, &s.v[p][i][1], &s.v[p][i][2], &s.v[p][i][3]);
        }
    return s;
}

}  // namespace

int zep_fuzz_one(const uint8_t* data, size_t size) {
    const int player = size ? data[0] % 4 : 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    genesis_input_load(nullptr);
    genesis_input_parse(text.data(), text.size());
    const Snapshot a = take();
    const std::string out = genesis_input_render(player, text);
    genesis_input_load(nullptr);
    genesis_input_parse(out.data(), out.size());
    FUZZ_CHECK(take() == a);
    // Lines other than key./pad. lines survive.
    std::vector<std::string> kept;
    for (const std::string& l : fuzz_lines(text)) {
        size_t a0 = 0;
        while (a0 < l.size() && (l[a0] == ' ' || l[a0] == '\t')) ++a0;
        if (l.compare(a0, 4, "key.") != 0 && l.compare(a0, 4, "pad.") != 0) kept.push_back(l);
    }
    FUZZ_CHECK(fuzz_lines_kept(kept, fuzz_lines(out, false)));
    return 0;
}
