// The DMA unit: eight channels of registers $4300-$437F, general-purpose DMA
// started by MDMAEN ($420B) and HDMA started by HDMAEN ($420C), one table
// step per scan line.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/state_stream.h"

struct Snes;

// Channel record; its byte layout is part of the save-state format.
struct DmaChannel {
    uint8_t b_addr;       // $43x1, low byte of $21xx
    uint8_t zero0;
    uint16_t a_addr;      // $43x2/$43x3; HDMA: table start
    uint8_t a_bank;       // $43x4
    uint8_t zero1;
    uint16_t size;        // $43x5/$43x6, 0 means 65,536; HDMA: indirect address
    uint8_t ind_bank;     // $43x7
    uint8_t zero2;
    uint16_t table_addr;  // $43x8/$43x9
    uint8_t rep_count;    // $43xA, bit 7 repeat
    uint8_t unused_byte;  // $43xB and $43xF
    uint8_t dma_active;
    uint8_t hdma_active;
    uint8_t mode;         // $43x0 bits 0-2
    uint8_t fixed;        // bit 3
    uint8_t decrement;    // bit 4
    uint8_t indirect;     // bit 6
    uint8_t from_b;       // bit 7, B bus to A bus
    uint8_t unused_bit;   // bit 5
    uint8_t do_transfer;
    uint8_t terminated;
    uint8_t unit_index;
    uint8_t zero3;
};
static_assert(sizeof(DmaChannel) == 26);
static_assert(offsetof(DmaChannel, a_addr) == 2);
static_assert(offsetof(DmaChannel, size) == 6);
static_assert(offsetof(DmaChannel, table_addr) == 10);
static_assert(offsetof(DmaChannel, dma_active) == 14);
static_assert(offsetof(DmaChannel, unit_index) == 24);

struct DmaUnit {
    Snes* owner;
    uint8_t hdma_pending;  // bit k: channel k takes its table start next line
    DmaChannel channel[8];
    uint32_t countdown;
    uint8_t busy;          // a general DMA is in progress
};

DmaUnit* dma_create(Snes* s);
void dma_free(DmaUnit* d);
void dma_reset(DmaUnit* d);
uint8_t dma_read_register(DmaUnit* d, uint16_t addr);
void dma_write_register(DmaUnit* d, uint16_t addr, uint8_t value);
// MDMAEN (hdma 0) or HDMAEN (hdma 1) write.
void dma_run_channel(DmaUnit* d, uint8_t value, int hdma);
// One step of the running general DMA; 0 once nothing is in progress.
uint8_t dma_run_step(DmaUnit* d);
void hdma_init_frame(DmaUnit* d);
void hdma_run_line(DmaUnit* d);
void hdma_replay_line(DmaUnit* d);
uint8_t dma_get_hdma_pending(DmaUnit* d);
void dma_set_hdma_pending(DmaUnit* d, uint8_t mask);
int dma_state(DmaUnit* d, StateStream* s);
