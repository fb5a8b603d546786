// Helpers shared inside core/ only.
#pragma once

#include <cstdint>

// LoROM battery RAM banks: $70-$7D and their mirrors $F0-$FD, offsets below
// $8000. The general read, the general write and the guest path all use this
// one set so that a byte written through one path reads back through any.
inline bool lorom_sram_bank(uint8_t bank) {
    uint8_t b = bank & 0x7F;
    return b >= 0x70 && b <= 0x7D;
}

#include "core/env_switch.h"

// Installs the board's answers to the audio unit's host link (apu_host.cpp).
void core_install_apu_link();
