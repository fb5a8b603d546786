// ROM bytes run as SA-1 code with S-CPU register writes taken from the
// input between the runs: DMA, conversion and bit-reader values, mapping
// and protection settings. Every I-RAM, BW-RAM and ROM index stays in
// bounds and the chip keeps its codes in range.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "coproc/sa1.h"
#include "coproc/sa1_internal.h"
#include "fuzz/fuzz_entry.h"

int zep_fuzz_one(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    // ROM: the input, repeated into 96 KiB (not a power of two); BW-RAM of a
    // size the input picks, possibly none.
    std::vector<uint8_t> rom(0x18000);
    for (size_t i = 0; i < rom.size(); ++i) rom[i] = data[i % size];
    static const uint32_t bw_sizes[4] = {0, 0x800, 0x3000, 0x40000};
    std::vector<uint8_t> bw(bw_sizes[data[0] & 3] + 1);
    Sa1* c = sa1_create(rom.data(), uint32_t(rom.size()), bw_sizes[data[0] & 3] ? bw.data() : nullptr,
                        bw_sizes[data[0] & 3]);
    if (!c) return 0;
    const uint16_t reset = uint16_t(0x8000 | data[1] << 8 | data[2]);
    sa1_snes_write(c, 0, 0x2203, uint8_t(reset));
    sa1_snes_write(c, 0, 0x2204, uint8_t(reset >> 8));
    sa1_snes_write(c, 0, 0x2200, 0x00);
    uint64_t t = 0;
    for (size_t i = 3; i + 2 < size && i < 3 + 3 * 64; i += 3) {
        const uint16_t reg = uint16_t(0x2200 + data[i]);
        if (data[i + 2] & 1) sa1_snes_write(c, data[i + 2] & 0x40, reg, data[i + 1]);
        else sa1_reg_write(c, reg, data[i + 1]);
        (void)sa1_snes_read(c, uint8_t(0x40 + (data[i + 2] >> 4)), uint16_t(data[i + 1] << 8), 0xFF);
        sa1_set_snes_address(c, data[i + 2] & 2 ? 0x808000 : 0x7E0000);
        t += 2000;
        sa1_run(c, t);
        if (c->reg[SA1R_CONV_WIDTH] > 5 || c->reg[SA1R_CONV_COLOUR] > 2 || c->reg[SA1R_VBD_OFFSET] > 7 ||
            c->override > 2)
            std::abort();
    }
    sa1_free(c);
    return 0;
}
