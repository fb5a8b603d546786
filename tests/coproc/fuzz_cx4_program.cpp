// Any ROM words run as a CX4 program: the input is the ROM image seen at
// $00:8000 (program base), its tail a script of S-CPU register writes with
// time passing between them.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "coproc/cx4_internal.h"
#include "fuzz/fuzz_entry.h"

int zep_fuzz_one(const uint8_t* data, size_t size) {
    static std::vector<uint8_t> rom(0x10000), ram(0x2000);
    std::fill(rom.begin(), rom.end(), 0);
    const size_t prog = size < 2048 ? size : 2048;
    std::memcpy(rom.data(), data, prog);
    Cx4* c = cx4_create(rom.data(), uint32_t(rom.size()), (size & 1) ? ram.data() : nullptr, (size & 1) ? 0x2000 : 0);
    cx4_synthesize_data_rom(c);
    uint64_t t = 0;
    cx4_snes_write(c, 0x7F49, 0x00);
    cx4_snes_write(c, 0x7F4A, 0x80);
    cx4_snes_write(c, 0x7F4B, 0x00);
    cx4_snes_write(c, 0x7F4F, 0);
    for (size_t i = prog; i + 2 < size; i += 3) {
        const uint16_t a = uint16_t(0x6000 | ((data[i] | data[i + 1] << 8) & 0x1FFF));
        if (data[i + 1] & 0x80) {
            (void)cx4_snes_read(c, a);
            (void)cx4_read_vector(c, uint16_t(0xFFC0 | (a & 0x3F)));
        } else {
            cx4_snes_write(c, a, data[i + 2]);
        }
        t += uint64_t(data[i + 2]) * 53;
        cx4_run(c, t);
    }
    cx4_run(c, t + 100000);
    if (c->k.cache_page > 1 || c->g.a > 0xFFFFFF || c->g.page > 0x7FFF) std::abort();
    cx4_free(c);
    return 0;
}
