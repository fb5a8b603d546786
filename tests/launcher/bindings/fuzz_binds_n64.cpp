// The N64 input.cfg reader over any file: write, read again, same table.
#include <string>
#include <vector>

#include "fuzz/fuzz_entry.h"
#include "fuzz_binds_common.h"
#include "launcher/bindings/binds_stores.h"
#include "launcher/fuzz_dir.h"

// Takes a snapshot of every device, input and slot as a kind and value pair after the parse, then
// writes the table to the scratch file, reads it back and compares in the same loop order, so one
// running index matches the pairs.
int zep_fuzz_one(const uint8_t* data, size_t size) {
    static const std::string path = fuzz_scratch_dir() + "/input.cfg";
    n64_input_cfg_parse(reinterpret_cast<const char*>(data), size);
    std::vector<int32_t> before;
    for (int d = 0; d < 2; ++d)
        for (int i = 0; i < N64_INPUTS; ++i)
            for (int x = 0; x < 2; ++x) {
                int32_t kind, value;
                n64_input_cfg_get(path.c_str(), d, i, x, &kind, &value);
                before.push_back(kind);
                // With kind 0 the value carries no meaning: both passes fold it to -1, so only the
                // kind has to match.
                before.push_back(kind == 0 ? -1 : value);
            }
    n64_input_cfg_write(path.c_str());
    n64_input_cfg_read(path.c_str());
    size_t k = 0;
    for (int d = 0; d < 2; ++d)
        for (int i = 0; i < N64_INPUTS; ++i)
            for (int x = 0; x < 2; ++x) {
                int32_t kind, value;
                n64_input_cfg_get(path.c_str(), d, i, x, &kind, &value);
                FUZZ_CHECK(kind == before[k++]);
                FUZZ_CHECK((kind == 0 ? -1 : value) == before[k++]);
            }
    return 0;
}
