// Arbitrary state blocks for both chips: a block is taken only when every
// value is one a running chip holds, and a chip loaded from one runs
// without leaving its tables.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "coproc/cx4_internal.h"
#include "coproc/dsp1_internal.h"
#include "core/util/state_stream.h"
#include "fuzz/fuzz_entry.h"

int zep_fuzz_one(const uint8_t* data, size_t size) {
    std::vector<uint8_t> buf(data, data + size);
    StateStream s;
    if (size && (data[0] & 1)) {
        Dsp1* d = dsp1_create();
        d->hle_mode = (data[0] >> 1) & 1;
        d->firmware_loaded = !d->hle_mode;
        for (int i = 0; i < 2048; ++i) d->prog[i] = uint32_t(i * 2654435761u) & 0xFFFFFF;
        state_stream_memory(&s, buf.data() + 1, buf.size() - 1, false);
        if (dsp1_state(d, &s)) {
            for (int k = 0; k < 64; ++k) {
                dsp1_run(d, uint64_t(k) * 1000);
                dsp1_write(d, 0, uint8_t(k * 7));
                (void)dsp1_read(d, k & 1);
            }
        }
        dsp1_free(d);
    } else {
        static std::vector<uint8_t> rom(0x10000, 0x5A);
        Cx4* c = cx4_create(rom.data(), uint32_t(rom.size()), nullptr, 0);
        cx4_synthesize_data_rom(c);
        state_stream_memory(&s, buf.data() + (size ? 1 : 0), buf.size() - (size ? 1 : 0), false);
        if (cx4_state(c, &s)) {
            cx4_run(c, 400000);
            if (c->k.cache_page > 1) std::abort();
        }
        cx4_free(c);
    }
    return 0;
}
