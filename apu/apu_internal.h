// Helpers shared inside apu/ only.
#pragma once

#include <cstdint>

#include "apu/apu.h"
#include "apu/spc700.h"

// The published 64-byte SPC700 boot program at $FFC0-$FFFF.
extern const uint8_t APU_IPL_ROM[64];

// What an SPC700 read of the address would return, without side effects
// (I/O registers read as ARAM; used only to predict instruction timing).
inline uint8_t apu_peek(const Apu* apu, uint16_t address) {
    if (address >= 0xFFC0 && apu->ipl_mapped) return APU_IPL_ROM[address - 0xFFC0];
    return apu->aram[address];
}

// Executes one decoded instruction (the opcode is already fetched).
void spc_execute(Spc700* s, uint8_t op);


// The installed host link (apu_host_link.cpp); each answers as a console
// without a system object until the board installs it.
bool apu_host_system_exists();
double* apu_host_apu_owed();
void apu_host_run_owed();
uint64_t apu_host_touch_counter();
uint32_t apu_host_frame_counter();
bool apu_host_clock_sync();
bool apu_host_bridge_apu_timing();
uint64_t apu_host_master_time();
bool apu_host_runahead_active();
