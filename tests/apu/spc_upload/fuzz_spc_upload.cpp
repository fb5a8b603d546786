// Arbitrary bytes as a small LoROM cartridge holding an SPC upload stream:
// the first bytes choose the stream's address, the IPL state and the
// finish flag. Every header and block is read within the ROM; nothing is
// written outside ARAM.
#include <cstdio>
#include <cstring>
#include <vector>

#include "apu/apu.h"
#include "apu/apu_internal.h"  // the audio unit's own tests see its records
#include "apu/spc_upload/spc_upload.h"
#include "core/cpu_regs.h"
#include "fake_board.h"
#include "fuzz/fuzz_entry.h"

int zep_fuzz_one(const uint8_t* data, size_t size) {
    // The refusal lines are expected here; keep them off the terminal
    // without silencing the fuzzer's own reports.
    static FILE* quiet = std::fopen("/dev/null", "w");
    static Apu* apu = apu_create();
    if (size < 4) return 0;
    // The ROM is exactly the bytes after the control block: a stream near
    // its end must stop at the end, and ASan sees any read past it.
    static std::vector<uint8_t> rom;
    rom.assign(data + 4, data + size);
    static std::vector<uint8_t> wram(0x20000);
    CpuRegs regs{};
    regs.ram = wram.data();
    regs.D = 0x10;
    // Address: bank 0-1 from the control byte, offset from bytes 1-2, so
    // that both ROM-backed and unmapped addresses occur.
    wram[0x10] = data[1];
    wram[0x11] = data[2];
    wram[0x12] = static_cast<uint8_t>(data[0] & 1);
    apu_reset(apu);
    // Without the boot ROM a handshake would wait its full timeout on an
    // SPC700 doing nothing useful; keep those runs rare.
    const bool unmap = (data[0] & 2) != 0;
    const bool handshake = (data[0] & 0x1C) == 0x1C;
    if (unmap) apu->ipl_mapped = 0;
    apu->in_ports[1] = data[3];
    fake_board_set_rom(rom.data(), rom.size());
    FILE* saved = stderr;
    if (quiet) stderr = quiet;
    spc_upload_stream(&regs, static_cast<uint8_t>(data[0] >> 7), handshake && !unmap ? 1 : 0);
    stderr = saved;
    fake_board_set_rom(nullptr, 0);
    return 0;
}
