// Helpers shared inside apu/ only.
#pragma once

#include <array>
#include <cstdint>

#include "apu/apu.h"
#include "apu/apu_sync-inl.h"
#include "apu/spc700.h"
#include "core/util/env_switch.h"

constexpr uint8_t DSP_WRITE_UNTIMED = 0xFF;

// The S-DSP record: its saved image and the audio RAM it reads.
struct Dsp {
    uint8_t* aram;       // the APU's 64 KiB, not owned
    DspShadow* shadow;   // shadow mixer, null unless armed
    DspState st;
    // Phase (clock counter mod 32) of the SPC700 write being decoded, set by
    // apu_write around it; DSP_WRITE_UNTIMED for writes from elsewhere.
    uint8_t write_phase;
    // The echo FIR's taps arranged per history position (dsp_voice.cpp),
    // made from fir_seen; not part of the saved image.
    int16_t fir_rot[8][8];
    int8_t fir_seen[8];
    uint8_t fir_ready;
};

// After a sample: the writes waiting for the next one reach the voices,
// those waiting two samples move up by one.
void dsp_pending_land(Dsp* d);

// The APU record: the SPC700, the S-DSP, audio RAM, ports, timers and the
// time-stamped port queue. Only apu/ sees it.
struct Apu {
    Spc700* spc;  // owned
    Dsp* dsp;     // owned; keeps a pointer to aram
    uint8_t aram[APU_ARAM_SIZE];
    uint8_t ipl_mapped;      // 1 while the IPL ROM answers reads of $FFC0-$FFFF
    uint8_t dsp_addr;        // last value written to $F2
    uint32_t clock_counter;  // SPC clocks mod 2^32, starts at the DSP phase
    uint8_t in_ports[4];     // CPU to SPC700 ($F4-$F7 reads)
    uint8_t f8, f9;
    uint8_t out_ports[4];    // SPC700 to CPU ($F4-$F7 writes)
    ApuTimer timers[3];
    uint64_t timer_owed;     // clocks run but not yet applied to the timers
    uint64_t timer_lag[3];   // per timer, added to timer_owed (mod 2^64): what it
                             // owes when synced on its own before the others
    uint8_t cycles_left;     // instruction timing state of apu_step
    uint64_t exec_clock;     // spc_clock of the clock the current instruction executes on
    PortEvent queue[APU_QUEUE_SIZE];
    uint32_t q_read;         // free-running; slot = index mod 1024
    uint32_t q_write;
    // The next three words are consecutive (the hardware log prints them).
    uint64_t spc_clock;      // steps since reset
    uint64_t guest_base;     // guest SPC time that maps to apu_base
    uint64_t apu_base;
    uint64_t last_enqueue;   // guest SPC time of the last queued write
    uint64_t last_event;     // due clock of the last queued event
    uint8_t sync_started;    // 0 until the first event after a (queue) reset
};

// The published 64-byte SPC700 boot program at $FFC0-$FFFF.
extern const uint8_t APU_IPL_ROM[64];

// What an SPC700 read of the address would return, without side effects
// (I/O registers read as ARAM; used only to predict instruction timing).
inline uint8_t apu_peek(const Apu* apu, uint16_t address) {
    if (address >= 0xFFC0 && apu->ipl_mapped) return APU_IPL_ROM[address - 0xFFC0];
    return apu->aram[address];
}

// Applies the clocks owed to the three timers. Timers are only seen through
// $F1, $FA-$FF and the saved state, so they are brought up to date there and
// at the end of every run instead of on each clock ($FA-$FF bring only their
// own timer up to date).
void apu_timers_sync(Apu* apu);
// The same at the end of a run or for the saved state, except that the
// clocks already run of an instruction that has not executed yet stay owed:
// a read of a timer counter made early in that instruction must still find
// the counter as it was on its own clock.
void apu_timers_settle(Apu* apu);

// An SPC700 read of an instruction's memory operand made `early` clocks
// before the instruction's last base clock (where it executes): a timer
// counter ($FD-$FF) is read as of that clock; everything else as apu_read.
uint8_t apu_read_at(Apu* apu, uint16_t address, uint8_t early);

// apu_run_until leaving the clocks it ran owed to the timers: for the
// guest-clock catch-up, which runs a few clocks at a time, so that the
// timers are brought up to date only where something looks at them.
void apu_run_until_timers_owed(Apu* apu, uint64_t end);

// SPC700 memory access with plain audio RAM inline; the I/O block and the
// IPL ROM window go through apu_read/apu_write. Forced inline: the batched
// loop's opcode bodies are one large function where the compiler would
// otherwise call these.
__attribute__((always_inline)) inline uint8_t apu_read_fast(Apu* apu, uint16_t address) {
    if ((address & 0xFFF0) == 0x00F0 || address >= 0xFFC0) return apu_read(apu, address);
    return apu->aram[address];
}
__attribute__((always_inline)) inline void apu_write_fast(Apu* apu, uint16_t address, uint8_t value) {
    if ((address & 0xFFF0) == 0x00F0) {
        apu_write(apu, address, value);
        return;
    }
    apu->aram[address] = value;
}

// Executes one decoded instruction (the opcode is already fetched), by way
// of the body table that the batched runner also calls directly.
void spc_execute(Spc700* s, uint8_t op);
using SpcOpFn = void (*)(Spc700*);
extern const std::array<SpcOpFn, 256> SPC_OPS;
// Whole instructions from an instruction boundary while each ends before
// `horizon`; the batched runner's inner loop (spc700_ops.cpp). With
// `at_last_clock` the run starts at the executing clock of an instruction
// whose earlier clocks have been run (cycles_left 0x81 cleared by the
// caller; not halted, not fetched from the I/O block, `horizon` ahead).
void spc_run_batch(Apu* a, uint64_t horizon, bool at_last_clock = false);
// True while ORVIK_SPC_TRACE records every instruction through spc_step.
bool spc_trace_active();


// Clock-sync state, one per process (apu_sync.cpp); the console core changes
// it only through apu.h's apu_sync_* calls, and the last sync's master time
// lives apart in apu_sync-inl.h.
struct ApuClockSync {
    uint64_t time_base;        // master time of the APU's clock 0: the last runtime reset,
                               // which the CPU's first fetch follows (mod 2^64)
    uint8_t fixed_ratio;       // never enabled in this build
    uint8_t frame_sync_suspended;
    uint64_t frame_start;      // master time at the current frame's start
    uint64_t frame_apu_base;   // APU clock at the frame's start (fixed ratio)
    uint64_t frame_target;     // target clock of the frame (fixed ratio)
    uint64_t frame_clocks;     // clocks run in the last frame (fixed ratio)
    double touch_scale;        // -1 until read
    uint64_t touch_last_counter;  // CPU touch counter at the last touch
    uint32_t ring_last_read;      // output-ring read index seen at a touch
    uint8_t ring_seen;            // a change of the read index has been seen
    uint64_t ring_change_ms;      // wall time it last changed
    uint64_t last_touch_ms;       // wall time of the last touch (0: none)
    uint64_t spc_rate;            // 0 until first needed
    uint64_t sync_ns_total;       // timed frame-boundary syncs (ORVIK_PHASE_MS)
    uint64_t sync_count;
};
extern ApuClockSync g_apu_sync;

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

// The audio unit's environment switches, declared with their forms, defaults
// and meanings in apu_diag.cpp; the caches stay with their readers.
struct ApuSwitches {
    EnvSwitch spc_hz, dsp_phase, apu_touch_cycles, spc_trace, audio_stats, msu1;
};
extern const ApuSwitches g_apu_sw;

bool apu_env_spc_hz(uint64_t* out);
const char* apu_env_dsp_phase_text();
bool apu_env_dsp_phase(uint64_t* out);
const char* apu_env_touch_cycles();
inline bool apu_env_spc_trace(int* cache) { return env_on_cached(&g_apu_sw.spc_trace, cache); }
const char* apu_env_audio_stats();
const char* apu_env_msu1();
