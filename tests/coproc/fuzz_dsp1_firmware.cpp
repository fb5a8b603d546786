// Any firmware runs inside the chip: the input's first 8 KiB are the
// firmware (program words, then the data ROM), the rest is S-CPU traffic:
// each byte reads or writes a port or lets time pass.
#include <cstdlib>
#include <cstring>

#include "coproc/dsp1_internal.h"
#include "fuzz/fuzz_entry.h"

int zep_fuzz_one(const uint8_t* data, size_t size) {
    static Dsp1* d = dsp1_create();
    std::memset(d, 0, sizeof *d);
    uint8_t img[DSP1_FIRMWARE_SIZE] = {};
    const size_t n = size < sizeof img ? size : sizeof img;
    std::memcpy(img, data, n);
    for (int i = 0; i < 2048; ++i) d->prog[i] = uint32_t(img[3 * i] | img[3 * i + 1] << 8 | img[3 * i + 2] << 16);
    std::memcpy(d->drom, img + 6144, 2048);
    d->firmware_loaded = 1;
    dsp1_reset(d, 0);
    uint64_t t = 0;
    for (size_t i = n; i < size; ++i) {
        const uint8_t b = data[i];
        switch (b >> 6) {
        case 0: dsp1_read(d, b & 1); break;
        case 1: dsp1_write(d, 0, uint8_t(b << 2)); break;
        default: t += uint64_t(b & 0x7F) * 37; dsp1_run(d, t); break;
        }
    }
    dsp1_run(d, t + 20000);
    if (d->r.pc >= 2048 || d->r.rp >= 1024 || d->r.sp >= 16) std::abort();
    return 0;
}
