// Arbitrary bytes through the S-DD1 decompressor in its buffer, ROM and
// ROM-copy forms and through DMA and CPU-read windows, with offsets, bank
// registers and lengths taken from the input: every read stays inside the
// ROM and the buffers.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "coproc/sdd1.h"
#include "fuzz/fuzz_entry.h"

int zep_fuzz_one(const uint8_t* data, size_t size) {
    if (size < 12) return 0;
    const uint8_t* ctl = data;
    const uint8_t* body = data + 12;
    const uint32_t n = size - 12;
    const uint32_t len = (uint32_t(ctl[0]) | uint32_t(ctl[1]) << 8) % 4097;
    std::vector<uint8_t> out(65536);
    sdd1_decompress_buffer(out.data(), body, n, len);

    // A ROM of the input's bytes (its size not a power of two).
    std::vector<uint8_t> rom(body, body + n);
    Sdd1* c = sdd1_create(rom.data(), uint32_t(rom.size()), nullptr, 0);
    sdd1_reset(c);
    for (int i = 0; i < 4; ++i) sdd1_write_register(c, uint16_t(0x4804 + i), ctl[2 + i]);
    const uint32_t addr = 0xC00000 | (uint32_t(ctl[6]) << 16 | uint32_t(ctl[7]) << 8 | ctl[8]);
    sdd1_decompress_rom(c, addr, len, out.data(), uint32_t(out.size()));
    sdd1_decompress_rom_copy(c, addr, len, out.data(), uint32_t(out.size()));

    const uint8_t ch = ctl[9] & 7;
    sdd1_write_register(c, 0x4800, ctl[10]);
    sdd1_write_register(c, 0x4801, ctl[11]);
    sdd1_dma_arm(c, ch, addr, len % 600);
    for (uint32_t i = 0; i < 700 && sdd1_dma_armed(c, ch); ++i) (void)sdd1_dma_decompress(c, ch);
    const uint16_t base = uint16_t(0x4302 + ch * 16);
    sdd1_observe_dma_register(c, base, uint8_t(addr));
    sdd1_observe_dma_register(c, uint16_t(base + 1), uint8_t(addr >> 8));
    sdd1_observe_dma_register(c, uint16_t(base + 2), uint8_t(addr >> 16));
    sdd1_observe_dma_register(c, uint16_t(base + 3), uint8_t(len));
    sdd1_observe_dma_register(c, uint16_t(base + 4), uint8_t(len >> 11));
    sdd1_write_register(c, 0x4801, ctl[11]);
    uint8_t v;
    for (int i = 0; i < 300; ++i) (void)sdd1_cpu_read(c, addr, &v);
    (void)sdd1_mmc_read(c, addr);
    sdd1_free(c);
    return 0;
}
