// The time side of the translated-code contract: DRAM refresh stalls charged
// to the CPU clock, the one next deadline at which guest code must let the
// console catch up, and the optional hardware event log.
#pragma once

#include <cstdint>

struct CpuRegs;

// Earliest master time at which translated code must call `deadline_check`;
// 0 forces a check at the next test.
extern uint64_t next_deadline;
// Owed APU cycles at which a sync also flushes the APU (set at boot).
extern uint64_t apu_flush_threshold;

constexpr uint32_t REFRESH_DOT = 538;
constexpr uint32_t REFRESH_STALL = 40;
constexpr uint32_t REFRESH_DEADLINE_LEAD = 8;
constexpr uint64_t REFRESH_EXACT_GAP = 5586944;  // 4096 lines
constexpr uint64_t REFRESH_DROP_GAP = 5588307;

void dram_refresh_catch_up();
uint64_t dram_refresh_next_deadline();
void dram_refresh_rebase();
void dram_refresh_get_state(uint64_t* residual, uint64_t* time);
void dram_refresh_set_state(uint64_t residual, uint64_t time);

// Full sync and a new deadline; 1 when the running routine must yield.
uint32_t deadline_sync(CpuRegs* r);
uint32_t deadline_check(CpuRegs* r);
void deadline_check_sync(CpuRegs* r);

// --- hardware event log (ZEP_HWLOG) ------------------------------------------
void hwlog_init();
void hwlog_frame_line();
void hwlog_io_line(uint16_t addr);
void hwlog_yield_line(int kind, uint32_t pc, int site);  // kind 1 unwind, 0 resume
void hwlog_flush_line(uint64_t pending);
// Hooks the bridge calls when the log is on (null otherwise).
using HwlogYieldHook = void (*)(int kind, uint32_t pc, int site);
using HwlogFlushHook = void (*)(uint64_t pending);
HwlogYieldHook hwlog_yield_hook();
HwlogFlushHook hwlog_flush_hook();
