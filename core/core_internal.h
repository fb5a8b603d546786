// Helpers shared inside core/ only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// LoROM battery RAM banks: $70-$7D and their mirrors $F0-$FD, offsets below
// $8000. The general read, the general write and the guest path all use this
// one set so that a byte written through one path reads back through any.
inline bool lorom_sram_bank(uint8_t bank) {
    uint8_t b = bank & 0x7F;
    return b >= 0x70 && b <= 0x7D;
}

#include "core/env_switch.h"

// A zero-filled block of `n` bytes (at least one, so an empty request still
// gets a pointer of its own). Running out of memory here is unrecoverable:
// "fatal: out of memory" and exit status 1.
inline void* core_zalloc(size_t n) {
    void* p = std::calloc(1, n ? n : 1);
    if (!p) {
        std::fprintf(stderr, "fatal: %s\n", "out of memory");
        std::exit(1);
    }
    return p;
}

// Installs the board's answers to the audio unit's host link (apu_host.cpp).
void core_install_apu_link();
