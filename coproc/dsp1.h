// DSP-1: the NEC math coprocessor on DSP boards (data and status registers).
#pragma once

#include <cstdint>

#include "core/state_stream.h"

struct Dsp1;

Dsp1* dsp1_create();
void dsp1_free(Dsp1* d);
void dsp1_reset(Dsp1* d);
int dsp1_state(Dsp1* d, StateStream* s);
// Loads the firmware (null: the default search) or switches to the
// firmware-free model.
int dsp1_find_firmware(Dsp1* d, const char* path);
void dsp1_run(Dsp1* d, uint64_t master_time);
// register: 0 data, 1 status.
uint8_t dsp1_read(Dsp1* d, uint8_t reg);
void dsp1_write(Dsp1* d, uint8_t reg, uint8_t value);
