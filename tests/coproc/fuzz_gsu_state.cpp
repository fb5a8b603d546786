// Arbitrary SuperFX state blocks: a block is taken unless a register index
// lies past 15, and a GSU loaded from one runs a bounded catch-up, answers
// the S-CPU and plots without leaving ROM, RAM, the cache or its buffers.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "coproc/gsu_internal.h"
#include "core/util/state_stream.h"
#include "fuzz/fuzz_entry.h"

int zep_fuzz_one(const uint8_t* data, size_t size) {
    static std::vector<uint8_t> rom(0x8000, 0x01), ram(0x2000);
    std::vector<uint8_t> buf(data, data + size);
    Gsu* g = gsu_create(rom.data(), uint32_t(rom.size()), ram.data(), uint32_t(ram.size()));
    if (!g) std::abort();
    const GsuState before = g->st;
    StateStream s;
    state_stream_memory(&s, buf.data(), buf.size(), false);
    if (gsu_state(g, &s)) {
        if (g->st.src > 15 || g->st.dst > 15) std::abort();
        gsu_catch_up(g, g->st.master_time + 100000);
        for (uint16_t a = 0x3000; a < 0x3300; a = uint16_t(a + 0x11)) (void)gsu_read_register(g, a);
        gsu_write_register(g, 0x310F, 0x01);
        g->st.sfr |= GSU_SFR_ALT1;
        gsu_execute(g, 0x4C);
        gsu_execute(g, 0x4C);
    } else if (std::memcmp(&before, &g->st, sizeof before) != 0) {
        std::abort();  // a refused block changed the chip
    }
    gsu_free(g);
    return 0;
}
