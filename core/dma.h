// The DMA unit: eight channels of registers $4300-$437F, general-purpose DMA
// started by MDMAEN ($420B) and HDMA started by HDMAEN ($420C), one table
// step per scan line.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/util/state_stream.h"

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

constexpr uint32_t DMA_STATE_SIZE = 222;
constexpr uint32_t DMA_STATE_OLD_SIZE = 216;

// Transfer unit per mode: byte count and the B-bus offsets added to b_addr.
extern const uint8_t DMA_UNIT_BYTES[8];
extern const uint8_t DMA_UNIT_OFFSETS[8][4];

// Called for every general DMA to $2118/$2119 with the source, the PPU's
// VRAM word address and the byte count.
using DmaVramHook = void (*)(uint8_t bank, uint16_t addr, uint16_t vram_addr, uint32_t count);

DmaUnit* dma_create(Snes* s);  // reset already; null when out of memory
void dma_free(DmaUnit* d);
void dma_reset(DmaUnit* d);
uint8_t dma_read_register(DmaUnit* d, uint16_t addr);
void dma_write_register(DmaUnit* d, uint16_t addr, uint8_t value);
// MDMAEN (hdma 0) or HDMAEN (hdma 1) write.
void dma_run_channel(DmaUnit* d, uint8_t value, int hdma);
// One step of the running general DMA; 0 once nothing is in progress.
uint8_t dma_run_step(DmaUnit* d);

// Master cycles of a general DMA: the start, each channel, each byte.
constexpr uint32_t DMA_START_CYCLES = 12;
constexpr uint32_t DMA_CHANNEL_CYCLES = 8;
constexpr uint32_t DMA_BYTE_CYCLES = 8;

// A general DMA against HDMA. When HDMA next runs (a line's transfer or the
// frame's set-up) it ends at once the general DMA of every channel enabled
// in HDMAEN, whether that channel is moving bytes or still waiting for its
// turn. `dma_plan_general` works out, from the master cycles between the
// MDMAEN write and that moment (`to_hdma`, refresh stalls left out), what
// each channel of `m` moves and what the whole transfer costs; channels HDMA
// does not use move all their bytes.
struct DmaGeneralPlan {
    uint64_t cost;      // master cycles, the start included
    uint8_t run;        // channels that move at least one byte
    uint8_t cut;        // channels HDMA ends before their last byte
    uint32_t bytes[8];  // bytes channel k moves, at most 65,536
};
void dma_plan_general(const DmaUnit* d, uint8_t m, uint64_t to_hdma, DmaGeneralPlan* plan);
// Moves what the plan says. A channel HDMA ended keeps its address and
// count where its transfer stopped.
void dma_run_general(DmaUnit* d, const DmaGeneralPlan* plan);
// The same step without the busy test.
void dma_step(DmaUnit* d);
// True for A-bus addresses a transfer cannot write: $2100-$21FF, $4300-$437F
// and $420B-$420C of banks $00-$3F and $80-$BF.
bool dma_a_bus_unreachable(uint8_t bank, uint16_t addr);
// One A-bus to B-bus byte (S-DD1 decompression when armed for the channel).
void dma_transfer_byte(DmaUnit* d, uint16_t a_addr, uint8_t a_bank, uint8_t b_reg, int channel);
void dma_set_vram_hook(DmaVramHook hook);
bool dma_source_not_rom(uint8_t board_type, uint8_t from_b, uint8_t bank, uint16_t addr);

// HDMA, one table step per line (driven by the render pass in this build).
void hdma_init_frame(DmaUnit* d);
void hdma_run_line(DmaUnit* d);
// Writes the units the current line would write and leaves every channel
// field as it was.
void hdma_replay_line(DmaUnit* d);
// Master cycles HDMA costs a frame; 0 with no channel enabled.
uint32_t hdma_frame_cost(const DmaUnit* d);
uint8_t dma_get_hdma_pending(DmaUnit* d);
void dma_set_hdma_pending(DmaUnit* d, uint8_t mask);

// The 222-byte block (216 in the old form). `dma_state` detects the old
// form by peeking for the PPU block's tag 216 bytes ahead; the system
// stream decides it by version and calls `dma_state_form`. A load that runs
// short leaves the unit as it was.
int dma_state(DmaUnit* d, StateStream* s);
int dma_state_form(DmaUnit* d, StateStream* s, bool old_form);
bool dma_state_is_old_form(StateStream* s);

// Pointer-based HDMA walker for the generic frame driver: reads tables
// straight from work RAM or ROM and writes the PPU directly.
struct HdmaCursor {
    const uint8_t* ptr;      // table; null: channel ended or off
    const uint8_t* ind_ptr;  // indirect data
    int8_t count;
    uint8_t flags;           // indirect << 6 | mode
    uint8_t b_addr;
    uint8_t ind_bank;
    // Extent of the memory each pointer lies in; leaving it ends the channel.
    const uint8_t* ptr_end;
    const uint8_t* ind_begin;
    const uint8_t* ind_end;
};
void hdma_cursor_init(HdmaCursor* cursor, const DmaChannel* channel);
void hdma_cursor_line(HdmaCursor* cursor);
