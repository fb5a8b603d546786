// DSP-1: the NEC uPD77C25 math coprocessor of DSP boards. With the user's
// 8 KiB firmware it runs the firmware instruction by instruction at 7.6 MHz;
// without one it answers the S-CPU with a firmware-free model of the twelve
// commands the boards use, and stops (asking for the firmware) on anything
// else.
//
// The cartridge owns the object: it creates it, searches the firmware, runs
// it up to the console's master time before every access to $6000-$7FFF
// and routes those accesses to `dsp1_read` / `dsp1_write` (select: address
// bit 12, 0 data register, 1 status register). Every entry point takes a null
// object (reads then return 0).
#pragma once

#include <cstdint>

#include "core/util/state_stream.h"

struct Dsp1;

// One S-CPU transfer of the firmware-free model, kept in a ring of 32 for the
// stop report.
struct Dsp1HostTransfer {
    uint64_t master;     // master time of the access
    uint8_t value;       // data byte
    uint8_t write;       // 1 write, 0 read
    uint8_t status;      // bit 7 RQM, bit 4 DRS, bit 2 DRC (high byte of SR)
    uint8_t phase;       // Dsp1HlePhase
    uint8_t command;
    uint8_t input_byte;  // parameter byte index
    uint8_t output_byte; // result byte index
    uint8_t spare;
};
static_assert(sizeof(Dsp1HostTransfer) == 16);

enum Dsp1HlePhase : uint8_t {
    DSP1_HLE_IDLE = 0,
    DSP1_HLE_PARAMS = 1,
    DSP1_HLE_RESULTS = 2,
    DSP1_HLE_STOPPED = 3,
};

// The projection set up by the Parameter command and read by Project and
// Raster (Q15 values unless the name says exponent).
struct Dsp1Projection {
    int16_t sin_aas, cos_aas, sin_azs, cos_azs;
    int16_t nx, ny, nz;
    int16_t gx, gy, gz;
    int16_t c_les, e_les, g_les;
    int16_t vplane_c, vplane_e;
    int16_t voffset;
    int16_t sec_c, sec_e;
    uint8_t valid;
    uint8_t spare;
};
static_assert(sizeof(Dsp1Projection) == 38);

// Size of the chip's block in a state stream.
constexpr uint32_t DSP1_STATE_SIZE = 716;
constexpr uint32_t DSP1_FIRMWARE_SIZE = 8192;
constexpr uint32_t DSP1_HZ = 7600000;

Dsp1* dsp1_create();
void dsp1_free(Dsp1* d);
// Back to the power-on registers. `master_time` is the console's current
// time: the chip owes nothing for the time before the reset.
void dsp1_reset(Dsp1* d, uint64_t master_time);
// 1 when a firmware file was loaded, 0 when the object fell back to the
// firmware-free model. `image_path` (may be null) adds the image's folder
// to the search.
int dsp1_find_firmware(Dsp1* d, const char* image_path);
// 1 when the file is an 8192-byte firmware and was loaded.
int dsp1_load_firmware_file(Dsp1* d, const char* path);
// Brings the chip up to master time `master_time`.
void dsp1_run(Dsp1* d, uint64_t master_time);
// Sets the time the chip has reached without running it (after a state
// load: the chip owes nothing for the time before the loaded moment).
void dsp1_set_time(Dsp1* d, uint64_t master_time);
// select bit 0: status register (read-only), else the data register.
uint8_t dsp1_read(Dsp1* d, int select);
void dsp1_write(Dsp1* d, int select, uint8_t value);
// Saves or loads the 716-byte block. A loaded block that no running chip
// could hold fails the stream and leaves the chip as it was.
int dsp1_state(Dsp1* d, StateStream* s);

uint16_t dsp1_status_word(const Dsp1* d);
uint8_t dsp1_ram_read8(const Dsp1* d, uint32_t address);
void dsp1_ram_write8(Dsp1* d, uint32_t address, uint8_t value);
int dsp1_firmware_loaded(const Dsp1* d);
int dsp1_hle_active(const Dsp1* d);
int dsp1_hle_stopped(const Dsp1* d);
uint8_t dsp1_hle_stopped_command(const Dsp1* d);
uint64_t dsp1_cycle_count(const Dsp1* d);
uint64_t dsp1_read_count(const Dsp1* d);
uint64_t dsp1_write_count(const Dsp1* d);
uint64_t dsp1_command_count(const Dsp1* d, uint8_t command);
// The busy countdown of the firmware-free model (DSP cycles).
uint32_t dsp1_hle_busy(const Dsp1* d);
// Copies the most recent min(n, 32, count) host transfers, oldest first.
uint32_t dsp1_copy_transfers(const Dsp1* d, Dsp1HostTransfer* out, uint32_t n);

// The firmware-free command set without a chip.
bool dsp1_hle_command_shape(uint8_t command, uint8_t* params, uint8_t* results);
bool dsp1_hle_command(Dsp1Projection* proj, uint8_t command, const int16_t* params, uint8_t param_count,
                      int16_t* results, uint8_t result_capacity, uint8_t* result_count);
bool dsp1_hle_evaluate(uint8_t command, const int16_t* params, uint8_t param_count, int16_t* results,
                       uint8_t result_capacity, uint8_t* result_count);
void dsp1_hle_clear_projection(Dsp1Projection* proj);
void dsp1_hle_finish_command(Dsp1* d);
void dsp1_hle_stop(Dsp1* d, uint8_t command);
int16_t dsp1_sin(int16_t angle);
int16_t dsp1_cos(int16_t angle);
void dsp1_inverse(int16_t coefficient, int16_t exponent, int16_t* out_coefficient, int16_t* out_exponent);
