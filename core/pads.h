// The controller unit: eight 12-bit controller words (two ports, each
// optionally behind a four-seat multitap), the serial reads of $4016/$4017,
// the WRIO/RDIO select lines, the $4016 latch and the automatic read that
// fills $4218-$421F at the start of V-blank.
//
// Word layout (serial order): bit 0 B, 1 Y, 2 Select, 3 Start, 4 Up, 5 Down,
// 6 Left, 7 Right, 8 A, 9 X, 10 L, 11 R.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/util/state_stream.h"

struct Snes;

// Saved as it lies in memory (little-endian host).
struct PadsBlock {
    uint16_t seat_word[8];
    uint8_t seat_present[8];
    uint8_t multitap[2];   // port 1, port 2
    uint8_t io6, io7;      // WRIO bits 6 and 7: select lines of ports 1 and 2
    uint16_t latched[8];   // words captured by the last latch or automatic read
    uint8_t bit_pos[4];    // port 1 pair A, port 1 pair B, port 2 pair A, pair B
    uint16_t joy[4];       // JOY1..JOY4
    uint8_t joy_valid;
    uint8_t zero;
};
static_assert(sizeof(PadsBlock) == 58);
static_assert(offsetof(PadsBlock, seat_present) == 16);
static_assert(offsetof(PadsBlock, multitap) == 24);
static_assert(offsetof(PadsBlock, latched) == 28);
static_assert(offsetof(PadsBlock, bit_pos) == 44);
static_assert(offsetof(PadsBlock, joy) == 48);
static_assert(offsetof(PadsBlock, joy_valid) == 56);

void snes_set_pad(uint32_t seat, uint16_t word);  // seats above 7 ignored
uint16_t snes_get_pad(uint32_t seat);             // 0 above 7
void snes_set_pad_present(uint32_t seat, bool present);
bool snes_pad_present(uint32_t seat);
void snes_set_multitap(uint32_t port, bool on);
bool snes_multitap_enabled(uint32_t port);
uint32_t pads_player_count();  // 2, 5 or 8

void pads_reset();
void pads_latch(Snes* s, uint8_t value);
// Bit 0 data line 1, bit 1 data line 2.
uint8_t pads_serial_read(Snes* s, uint32_t port);
uint8_t pads_serial_read_d1(Snes* s, uint32_t port);
void pads_write_wrio(Snes* s, uint8_t value);
uint8_t pads_read_rdio();
void pads_auto_read(Snes* s);
uint8_t pads_read_joy_register(Snes* s, uint16_t addr);

uint16_t pad_bit_reverse(uint16_t word);
uint16_t pad_bit_reverse_sel(uint16_t word, uint32_t flag);

int pads_state(StateStream* s);
PadsBlock* pads_state_block(size_t* size);
