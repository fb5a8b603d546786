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

#include "core/util/env_switch.h"

// The board's environment switches, declared with their forms, defaults and
// meanings in core_diag.cpp. Working files read them through the accessors.
struct CoreSwitches {
    EnvSwitch reg_trace, dma_debug, offrails_stderr;
    EnvSwitch hwlog, hwlog_from, hwlog_flush;
    EnvSwitch wlog, wlog_maxcalls, wlog_addr, wlog_addr_cap, wlog_state, wlog_addr_halt, pacelog;
};
extern CoreSwitches g_core_sw;

inline bool core_env_reg_trace() { return env_on(&g_core_sw.reg_trace); }
inline bool core_env_dma_debug() { return env_on(&g_core_sw.dma_debug); }
inline bool core_env_offrails_stderr() { return env_on(&g_core_sw.offrails_stderr); }
const char* core_env_hwlog();
const char* core_env_hwlog_from();
bool core_env_hwlog_flush_set();
const char* core_env_wlog();
const char* core_env_wlog_maxcalls();
const char* core_env_wlog_addr();
const char* core_env_wlog_addr_cap();
bool core_env_wlog_state_set();
const char* core_env_wlog_addr_halt();
// The pace log keeps one cache per accessor kind.
inline bool core_env_pacelog(int* cache) { return env_on_cached(&g_core_sw.pacelog, cache); }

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

// The board's links into the chips below it (core_wire.cpp), installed
// whenever a system object is created: the audio unit's host link, and the
// picture unit's view of this object's beam position and frame counter.
struct Snes;
void core_wire_apu();
void core_wire_ppu(Snes* s);
