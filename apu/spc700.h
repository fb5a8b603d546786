// The SPC700: the APU's 8-bit processor. Executes one whole instruction per
// `spc_step` against the APU's memory view; `apu_step` asks `spc_next_cycles`
// first and lets the instruction take effect on the last of its clocks.
#pragma once

#include <cstdint>

#include "core/util/state_stream.h"

struct Apu;

struct Spc700 {
    Apu* apu;  // not owned
    uint8_t A, X, Y, SP;
    uint16_t PC;
    // One byte per flag (0 or 1); P selects the direct page $0000 or $0100.
    uint8_t C, Z, V, N, I, H, P, B;
    uint8_t halted;       // SLEEP or STOP; only spc_reset clears it
    uint8_t last_cycles;  // cycles of the last instruction
};

constexpr uint32_t SPC_STATE_SIZE = 15;
extern const uint8_t SPC_CYCLES[256];

Spc700* spc_create(Apu* apu);
void spc_free(Spc700* spc);
void spc_reset(Spc700* spc);
int spc_next_cycles(Spc700* spc);  // no side effect
int spc_step(Spc700* spc);         // executes one instruction, returns its cycles
int spc_state(Spc700* spc, StateStream* s);
void spc_adc_mem(Spc700* spc, uint16_t dst, uint16_t src);
void spc_sbc_mem(Spc700* spc, uint16_t dst, uint16_t src);
// Status word N V P B H I Z C from the flag bytes, and back.
uint8_t spc_psw(const Spc700* spc);
void spc_set_psw(Spc700* spc, uint8_t psw);
