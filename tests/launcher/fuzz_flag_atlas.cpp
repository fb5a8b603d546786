// flag_atlas_load over mutated pictures: a sheet is kept only at a 26 x 26
// grid, and a render of any pair stays inside its bitmap.
#include <cstdlib>

#include "fuzz/fuzz_entry.h"
#include "launcher/launcher_emoji.h"

int zep_fuzz_one(const uint8_t* data, size_t size) {
    flag_atlas_unload();
    if (size < 2) return 0;
    const int height = 1 + data[0] % 64;
    const char a = static_cast<char>('A' + data[1] % 26), b = static_cast<char>('A' + (data[1] / 26) % 26);
    if (flag_atlas_load_memory(data + 2, size - 2)) {
        if (!flag_atlas_loaded()) abort();
        EmojiBitmap bm = {};
        if (flag_atlas_render(a, b, height, &bm)) {
            if (bm.width < 1 || bm.height != height || !bm.pixels) abort();
            volatile uint8_t last = bm.pixels[static_cast<size_t>(bm.width) * static_cast<size_t>(bm.height) * 4 - 1];
            (void)last;
        }
        emoji_bitmap_free(&bm);
    } else if (flag_atlas_loaded()) {
        abort();
    }
    flag_atlas_unload();
    return 0;
}
