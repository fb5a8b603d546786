// Pace-logged guest accessors: the access's bus time is charged to the CPU
// clock before the access, and ORVIK_PACELOG prints one line per access.
#include <cstdio>

#include "core/bus.h"
#include "core/core_internal.h"
#include "core/util/env_switch.h"
#include "core/frame_marks.h"
#include "core/write_log.h"
#include "core/cpu_regs.h"

namespace {

struct PaceSwitches {
    int r8 = -1, r16 = -1, w8 = -1, w16 = -1;  // ORVIK_PACELOG, one cache per accessor
};
PaceSwitches s_pace;

// Each byte is priced by its own address, since the two may lie in regions of different speed. The
// second address wraps within the bank: a word at $12:FFFF is charged for $12FFFF and $120000.
uint32_t word_cycles(uint8_t bank, uint16_t addr) {
    const uint32_t base = uint32_t(bank) << 16;
    return snes_access_cycles(base | addr) + snes_access_cycles(base | uint16_t(addr + 1));
}

// The switch is looked up through the calling accessor's own cache; cycles are charged whether or
// not a line is printed.
void pace_line(int* cache, const char* kind, uint8_t bank, uint16_t addr, uint32_t cycles) {
    if (core_env_pacelog(cache))
        std::fprintf(stderr, "[pace] f=%d %s b=$%02X a=$%04X sp=%u\n", int(frame_counter), kind, bank, addr, cycles);
}

}  // namespace

// The clock is advanced before the bus call, so whatever the access triggers sees a time that
// already includes its cost. The log line also comes before the access.
uint8_t pace_read8(CpuRegs* r, uint8_t bank, uint16_t addr) {
    const uint32_t c = snes_access_cycles(uint32_t(bank) << 16 | addr);
    r->master += c;
    pace_line(&s_pace.r8, "r8", bank, addr, c);
    return bus_read8(r, bank, addr);
}

uint16_t pace_read16(CpuRegs* r, uint8_t bank, uint16_t addr) {
    const uint32_t c = word_cycles(bank, addr);
    r->master += c;
    pace_line(&s_pace.r16, "r16", bank, addr, c);
    return bus_read16(r, bank, addr);
}

void pace_write8(CpuRegs* r, uint8_t bank, uint16_t addr, uint8_t value) {
    const uint32_t c = snes_access_cycles(uint32_t(bank) << 16 | addr);
    r->master += c;
    pace_line(&s_pace.w8, "w8", bank, addr, c);
    bus_write8(r, bank, addr, value);
}

// Both bytes are charged up front, so the clock does not stand between them during the write.
void pace_write16(CpuRegs* r, uint8_t bank, uint16_t addr, uint16_t value) {
    const uint32_t c = word_cycles(bank, addr);
    r->master += c;
    pace_line(&s_pace.w16, "w16", bank, addr, c);
    bus_write16(r, bank, addr, value);
}
