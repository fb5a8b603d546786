// Arbitrary state blocks for the SA-1 and the S-DD1: a block is taken only
// when every value is one a running chip holds, and a chip loaded from one
// runs without leaving its memories.
#include <cstdlib>
#include <vector>

#include "coproc/sa1.h"
#include "coproc/sa1_internal.h"
#include "coproc/sdd1.h"
#include "core/util/state_stream.h"
#include "fuzz/fuzz_entry.h"

int zep_fuzz_one(const uint8_t* data, size_t size) {
    std::vector<uint8_t> buf(data, data + size);
    StateStream s;
    static std::vector<uint8_t> rom(0x30000, 0xEA);
    const size_t skip = size ? 1 : 0;
    state_stream_memory(&s, buf.data() + skip, buf.size() - skip, false);
    if (size && (data[0] & 1)) {
        Sdd1* c = sdd1_create(rom.data(), uint32_t(rom.size()), nullptr, 0);
        sdd1_reset(c);
        if (sdd1_state(c, &s)) {
            for (uint8_t ch = 0; ch < 8; ++ch)
                for (int i = 0; i < 64 && sdd1_dma_armed(c, ch); ++i) (void)sdd1_dma_decompress(c, ch);
        }
        sdd1_free(c);
    } else {
        std::vector<uint8_t> bw(0x2000);
        Sa1* c = sa1_create(rom.data(), uint32_t(rom.size()), bw.data(), uint32_t(bw.size()));
        if (sa1_state(c, &s)) {
            sa1_snes_write(c, 0, 0x2200, 0x00);
            sa1_run(c, sa1_master_time(c) + 20000);
            (void)sa1_snes_read(c, 0x40, 0x0000, 0xFF);
            if (c->reg[SA1R_CONV_WIDTH] > 5 || c->override > 2) std::abort();
        }
        sa1_free(c);
    }
    return 0;
}
