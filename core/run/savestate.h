// Save states. A full state is
//   [system stream "SLTR"][port extra block, d bytes][i32 d][runtime block "QWKT"]
// The system stream carries every device in a fixed order (version 10 is
// written, 6 to 10 are read); the runtime block (18,568 bytes) carries what
// lives outside the devices: CPU timing, the APU port queue, the bridge, the
// frame runner, the DRAM refresh and the PPU's side state.
//
// Loads are transactional: a state that is refused, whatever the reason and
// however far the load got, leaves the running machine as it was.
// Main thread only, between frames.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/util/state_stream.h"

struct Snes;

constexpr uint32_t SAVESTATE_VERSION = 10;
constexpr uint32_t SAVESTATE_MIN_VERSION = 6;
constexpr uint32_t RUNTIME_BLOCK_VERSION = 7;
constexpr uint32_t RUNTIME_BLOCK_SIZE = 18568;
constexpr uint32_t RUNTIME_BLOCK_V6_SIZE = 18536;
// Bytes of a full state after the system part and the extra block: i32 d
// and the runtime block.
constexpr uint32_t SAVESTATE_TAIL = 4 + RUNTIME_BLOCK_SIZE;
constexpr uint64_t SAVESTATE_BOUND = 1067148;
constexpr uint32_t DMA_BLOCK_SIZE = 222;
constexpr uint32_t DMA_BLOCK_OLD_SIZE = 216;
constexpr uint32_t TIMING_BLOCK_OLD_SIZE = 40;

// Offsets inside the runtime block.
constexpr size_t RTB_CPU_REGS = 8;        // CpuRegs bytes 0-47
constexpr size_t RTB_CPU_RAM_PTR = 8 + 24; // host pointer bytes, never compared
constexpr size_t RTB_CPU_SYNC = 56;
constexpr size_t RTB_APU_QUEUE = 64;
constexpr size_t RTB_SNES_TIME = 16504;
constexpr size_t RTB_BUS_APU_TOUCHES = 16512;
constexpr size_t RTB_APU_TOUCH_MASTER = 16520;
constexpr size_t RTB_APU_TOUCH_COUNTER = 16528;
constexpr size_t RTB_FRAME_START = 16536;
constexpr size_t RTB_BUS_IO_TOUCHES = 16544;
constexpr size_t RTB_FRAME = 16552;
constexpr size_t RTB_FRAME_STARTED = 16556;
constexpr size_t RTB_BRIDGE = 16560;
constexpr size_t RTB_MEMSEL = 17584;
constexpr size_t RTB_LAST_HDMAEN = 17585;
constexpr size_t RTB_INTERP_RUN = 17586;
constexpr size_t RTB_REFRESH_RESIDUAL = 17592;
constexpr size_t RTB_REFRESH_TIME = 17600;
constexpr size_t RTB_HDMA_PENDING = 17608;
constexpr size_t RTB_PPU_EXTRA = 17616;
constexpr size_t RTB_APU_TARGETS = 18536;  // frame start, previous target, target, delta

struct RuntimeStateBlock {
    uint8_t bytes[RUNTIME_BLOCK_SIZE];
};
static_assert(sizeof(RuntimeStateBlock) == 18568);

// --- the system stream ---------------------------------------------------------
// Everything after the 8-byte header, in stream order, in the stream's
// direction, at the version last set (0 means 10).
void snes_serialize(Snes* s, StateStream* st);
void state_set_version(uint32_t version);
uint32_t state_version();

// --- buffers and files ---------------------------------------------------------
// Length written (system stream and extra block), 0 on failure; a null
// buffer returns the length a save would write.
uint64_t savestate_write_buffer(uint8_t* buffer, uint64_t capacity);
// 1 on success; 0 refuses and leaves the machine untouched.
uint8_t savestate_read_buffer(const uint8_t* bytes, uint64_t length);
// Written to "<path>.tmp" and renamed over the target.
bool savestate_write_file(const char* path);
bool savestate_read_file(const char* path);

// --- full states ---------------------------------------------------------------
uint64_t savestate_size_bound();
uint64_t savestate_capture(uint8_t* buffer, uint64_t capacity);
uint8_t savestate_restore(const uint8_t* bytes, uint64_t length);
// As above with the S-DSP output ring replaced by an empty ring while saving,
// so that two states of the same machine differ only in what they should.
uint64_t savestate_capture_neutral(uint8_t* buffer, uint64_t capacity);
bool savestate_write_file_neutral(const char* path);

// Length of the system stream at version 10 (header included), 0 on failure.
uint64_t savestate_system_size(uint32_t* version_out);
// Length of the system part of a full state, 0 when it cannot hold one.
uint64_t savestate_system_length(uint64_t full_length);

// --- the runtime block -----------------------------------------------------------
void runtime_block_capture(RuntimeStateBlock* block);
void runtime_block_restore(const RuntimeStateBlock* block);
// i32 18,568, the block with its work-RAM pointer bytes zeroed, then the
// CX4's clock.
void runtime_block_write_stream(StateStream* s);
// Reads a block into a pending copy (18,536 or 18,568 bytes); false when the
// length, tag or version is wrong.
bool runtime_block_read_stream(StateStream* s);
// Applies the pending block once; false when none is pending.
bool runtime_block_apply_pending();

// --- the audio ring for run-ahead ----------------------------------------------------
uint32_t audio_ring_write_pos();
void audio_ring_rewind(uint32_t index);
