// Inside the DSP-1: the object's layout and the calls its files share.
#pragma once

#include <cstddef>
#include <cstdint>

#include "coproc/dsp1.h"

struct Dsp1Flags {
    uint8_t ov0, ov1, z, c, s0, s1;
};
static_assert(sizeof(Dsp1Flags) == 6);

// The register block exactly as the state stream carries it.
struct Dsp1Regs {
    uint16_t stack[16];
    uint16_t pc;  // 11 bits
    uint16_t rp;  // 10 bits
    uint16_t dp;  // 8 bits
    uint8_t sp;   // 4 bits
    uint8_t spare0;
    int16_t si, so, k, l, m, n, a, b, tr, trb;
    uint16_t dr;
    uint8_t p0, p1, ei, sic, soc, drc, dma, drs, usf0, usf1, rqm, siack, soack, spare1;
};
static_assert(sizeof(Dsp1Regs) == 76);

// The firmware-free model's block, saved as these 104 bytes.
struct Dsp1Hle {
    Dsp1Projection proj;
    int16_t params[7];
    int16_t results[4];
    uint8_t phase;
    uint8_t command;
    uint8_t param_count;
    uint8_t result_count;
    uint8_t param_index;
    uint8_t result_index;
    uint8_t written_during_output;
    uint8_t stopped_command;
    uint32_t busy;
    int16_t saved_params[7];
    uint8_t spare0[2];
    uint64_t last_access;
    uint8_t last_access_valid;
    uint8_t spare1[7];
};
static_assert(sizeof(Dsp1Hle) == 104);
static_assert(offsetof(Dsp1Hle, params) == 38 && offsetof(Dsp1Hle, results) == 52);
static_assert(offsetof(Dsp1Hle, phase) == 60 && offsetof(Dsp1Hle, stopped_command) == 67);
static_assert(offsetof(Dsp1Hle, busy) == 68 && offsetof(Dsp1Hle, saved_params) == 72);
static_assert(offsetof(Dsp1Hle, last_access) == 88 && offsetof(Dsp1Hle, last_access_valid) == 96);

struct Dsp1Trace {
    uint64_t stamp;  // cycle count at the last completed transfer
    uint8_t command;
    uint16_t stage;
    uint16_t inputs[7];
    uint8_t input_count;
};

struct Dsp1 {
    uint32_t prog[2048];  // 24 significant bits each
    int16_t drom[1024];
    int16_t dram[256];
    Dsp1Regs r;
    Dsp1Flags fa, fb;
    uint32_t firmware_loaded;
    uint32_t hle_mode;
    uint32_t missing_count;
    uint32_t running;
    uint64_t last_time;
    uint32_t remainder;  // in units of 1/21,477,272 DSP cycle
    int64_t owed;
    uint64_t cycles;
    uint64_t reads, writes;
    uint64_t command_counts[256];
    Dsp1Trace trace;
    Dsp1HostTransfer ring[32];
    uint64_t ring_count;
    Dsp1Hle hle;
};

constexpr uint64_t DSP1_MASTER_HZ = 21477272;

// Interpreter (dsp1_core.cpp): one instruction.
void dsp1_core_step(Dsp1* d);
// `n` instructions in a row.
void dsp1_core_run(Dsp1* d, int64_t n);
// Protocol of the firmware-free model (dsp1_host.cpp).
void dsp1_hle_reset(Dsp1* d);
uint8_t dsp1_hle_read_data(Dsp1* d);
void dsp1_hle_write_data(Dsp1* d, uint8_t value);
void dsp1_hle_record(Dsp1* d, uint8_t value, bool write);
// Parameter and Project busy times (dsp1_host.cpp).
uint32_t dsp1_hle_busy_for(const Dsp1* d, uint8_t command);
// Switches (dsp1_diag.cpp).
bool dsp1_timing_trace_on();
const char* dsp1_rom_env();
// Timing-trace lines after an instruction made RQM rise (dsp1_core.cpp).
void dsp1_trace_rqm_rise(Dsp1* d);
// The state block as bytes (dsp1.cpp).
void dsp1_pack_state(const Dsp1* d, uint8_t* out);
bool dsp1_unpack_state(Dsp1* d, const uint8_t* in);
