// Fuzz target: the fuzzer's bytes choose the table, the operations and the
// pictures of the settings menu driver.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frontend/settings_menu_driver.h"
#include "fuzz/fuzz_entry.h"

namespace {

struct ByteEntropy : MenuEntropy {
    const uint8_t* data;
    size_t size, at = 0;
    ByteEntropy(const uint8_t* d, size_t n) : data(d), size(n) {}
    uint32_t next() override {
        uint32_t v = 0;
        for (int i = 0; i < 4; i++) v = v << 8 | (at < size ? data[at++] : 0u);
        return v;
    }
    bool exhausted() const override { return at >= size; }
};

void stop(const char* what) {
    fprintf(stderr, "settings menu invariant broken: %s\n", what);
    abort();
}

}  // namespace

int zep_fuzz_one(const uint8_t* data, size_t size) {
    ByteEntropy e(data, size);
    MenuDriveStats stats;
    // Smaller pictures keep each input fast; the unit test covers the big ones.
    while (!e.exhausted()) menu_drive_one(e, 200, 320, 256, stop, &stats);
    return 0;
}
