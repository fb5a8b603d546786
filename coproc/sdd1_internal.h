// S-DD1 internals shared by coproc/sdd1*.cpp and the S-DD1 tests.
#pragma once

#include <cstdint>

#include "coproc/sdd1.h"

struct Sdd1Channel {
    uint8_t armed;
    uint32_t source;     // 24 bits, as armed
    uint32_t cursor;     // the stream's position after decoding
    uint32_t remaining;  // bytes still to deliver
    uint8_t valid;       // the buffer holds this transfer's bytes
    uint8_t* buffer;
    uint32_t size;
    uint32_t pos;
};

struct Sdd1Window {
    uint32_t address;  // 24 bits, from $43x2-$43x4
    uint16_t count;    // from $43x5-$43x6, 0 meaning 65536
    uint8_t enabled;
    uint8_t* buffer;
    uint32_t size;
    uint32_t pos;
};

struct Sdd1 {
    uint8_t r4800, r4801, r4804, r4805, r4806, r4807;
    uint8_t* rom;
    uint32_t rom_size;
    Sdd1Channel ch[8];
    Sdd1Window win[8];
};

// One decompression in progress: its byte source, the Golomb run state per
// code order, the probability state per context and the context model.
struct Sdd1Decoder {
    Sdd1* sdd1;          // ROM through the bank registers, or
    const uint8_t* buf;  // a memory buffer of buf_len bytes (0 past its end)
    uint32_t buf_len;
    uint32_t cursor;
    uint8_t bit_count;
    uint8_t mps_count[8];
    uint8_t lps[8];
    uint8_t state[32];
    uint8_t mps[32];
    uint8_t plane_type;
    uint8_t ctx_type;
    uint8_t plane;
    uint16_t prev[8];
    uint16_t bit_number;
    uint16_t length;  // 0 meaning 65536
    uint8_t debug;
};

struct Sdd1Evolution {
    uint8_t k, next_mps, next_lps;
};
extern const Sdd1Evolution SDD1_EVOLUTION[33];
extern const uint8_t SDD1_RUN_COUNT[256];

// Byte sources (sdd1.cpp / sdd1_decoder.cpp).
uint8_t sdd1_mmc_byte(Sdd1* c, uint32_t addr24);
uint8_t sdd1_source_byte(Sdd1* c, uint32_t addr24);
uint8_t sdd1_buffer_byte(const uint8_t* buf, uint32_t len, uint32_t at);

// Decoder (sdd1_decoder.cpp). `sdd1` null: read `buf`.
void sdd1_decoder_init(Sdd1Decoder* d, Sdd1* sdd1, const uint8_t* buf, uint32_t buf_len, uint32_t cursor,
                       uint32_t length);
uint8_t sdd1_decode_bit(Sdd1Decoder* d);
void sdd1_decompress_into(Sdd1Decoder* d, uint8_t* out, uint32_t n);

// Switches and trace limits (sdd1_diag.cpp).
bool sdd1_debug();
bool sdd1_mmc_map_trace();
// Whether one more line of kind `kind` may print (counts it).
enum Sdd1Trace { SDD1T_WRITE, SDD1T_CH_WRITE, SDD1T_MMC_READ, SDD1T_DECOMP, SDD1T_CPU_READ, SDD1T_CPU_DECOMP,
                 SDD1T_DECOMP_TEST, SDD1T_KINDS };
bool sdd1_trace_take(Sdd1Trace kind);
// Prints "first16: " bytes and the newline after a decompression line.
void sdd1_trace_bytes(const uint8_t* p, uint32_t n);
// The test's hook to re-read the switches.
void sdd1_diag_force(int debug, int mmc_map);
