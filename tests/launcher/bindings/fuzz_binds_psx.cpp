// The PSX keybinds reader over any file: write, read again, same tables.
#include <string>
#include <vector>

#include "fuzz/fuzz_entry.h"
#include "fuzz_binds_common.h"
#include "launcher/bindings/binds_stores.h"
#include "launcher/fuzz_dir.h"

// Takes a snapshot of both key slots of every player and input after the parse, writes the table
// out, loads the file's bytes itself and gives them to the same parser, then compares in the same
// loop order.
int zep_fuzz_one(const uint8_t* data, size_t size) {
    static const std::string path = fuzz_scratch_dir() + "/psx_keybinds.ini";
    psx_keybinds_parse(reinterpret_cast<const char*>(data), size);
    std::vector<int32_t> before;
    for (int p = 0; p < PSX_PLAYERS; ++p)
        for (int i = 0; i < PSX_INPUTS; ++i)
            for (int s = 0; s < 2; ++s) before.push_back(psx_keybinds_get(path.c_str(), p, i, s));
    psx_keybinds_write(path.c_str());
    FILE* f = fopen(path.c_str(), "rb");
    // A file that cannot be opened aborts here, before fread would get a null stream.
    FUZZ_CHECK(f);
    std::string text;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
    fclose(f);
    psx_keybinds_parse(text.data(), text.size());
    size_t k = 0;
    for (int p = 0; p < PSX_PLAYERS; ++p)
        for (int i = 0; i < PSX_INPUTS; ++i)
            for (int s = 0; s < 2; ++s) FUZZ_CHECK(psx_keybinds_get(path.c_str(), p, i, s) == before[k++]);
    return 0;
}
