// Arbitrary bytes as a guest program: they become the ROM of a small LoROM
// cartridge whose reset, NMI and IRQ vectors all point at its first byte,
// and the console runs three frames of it. Nothing the guest does may read
// or write outside the emulator's buffers; every frame ends by master time
// (the frame runner's watchdog bounds a pathological one).
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/run/frame_runner.h"
#include "core/run/runtime.h"
#include "core/snes.h"
#include "tools/headless_runner.h"
#include "fuzz/fuzz_entry.h"
#include "ppu/ppu.h"

namespace {
PortDescriptor s_port = headless_port("fuzz");
uint32_t s_frame[256 * 224];

void put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
}  // namespace

int zep_fuzz_one(const uint8_t* data, size_t size) {
    static FILE* quiet = std::freopen("/dev/null", "w", stdout);  // the loader's lines
    (void)quiet;
    std::vector<uint8_t> rom(0x8000, 0xEA);  // NOP past the program
    std::memcpy(rom.data(), data, size < 0x7F00 ? size : 0x7F00);
    std::memcpy(rom.data() + 0x7FC0, "ZEP FUZZ GUEST       ", 21);
    rom[0x7FD5] = 0x20;  // LoROM
    rom[0x7FD6] = 0x00;
    rom[0x7FD7] = 0x05;  // 32 KiB
    rom[0x7FD8] = 0x00;
    uint32_t sum = 0;
    for (size_t i = 0; i < rom.size(); ++i) sum += rom[i];
    put16(rom, 0x7FDC, uint16_t(~sum));
    put16(rom, 0x7FDE, uint16_t(sum));
    for (size_t v = 0x7FE4; v < 0x8000; v += 2) put16(rom, v, 0x8000);

    set_port_descriptor(&s_port);
    if (g_snes) {
        snes_free(g_snes);
        g_snes = nullptr;
    }
    Snes* s = runtime_boot(rom.data(), uint32_t(rom.size()));
    if (!s) return 0;
    for (int f = 0; f < 3; ++f) {
        frame_entry(0);
        ppu_set_output(s->ppu, s_frame, 1024, 1);
        port_render_frame();
    }
    return 0;
}
