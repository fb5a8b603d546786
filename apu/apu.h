// The audio processing unit: 64 KiB of audio RAM, the SPC700, the S-DSP, the
// IPL boot ROM, the $F0-$FF I/O block with three timers and the four ports
// between the 65816 and the SPC700. CPU writes to a port are queued with the
// SPC700 clock at which the SPC700 must see them; the APU is run forward only
// when the CPU reads a port, when the queue is full and at each frame's end.
// Before the first frame a cruder pacing applies (`apu_touch`).
//
// Time units: "SPC clock" is one `apu_step` (nominally 1,025,280 Hz, 32 per
// S-DSP frame); "master" is the console master clock (21,477,272 Hz).
#pragma once

#include <cstddef>
#include <cstdint>

#include "apu/audio_output.h"
#include "apu/audio_trace.h"
#include "apu/clip_mixer.h"
#include "apu/dsp.h"
#include "apu/msu1.h"
#include "core/util/state_stream.h"

struct Spc700;
struct Apu;

constexpr uint32_t APU_ARAM_SIZE = 65536;
constexpr uint32_t APU_QUEUE_SIZE = 1024;
constexpr uint32_t APU_IO_BLOCK_SIZE = 40;
constexpr uint32_t APU_STATE_RAM_BLOCK = APU_ARAM_SIZE + APU_IO_BLOCK_SIZE;  // 65,576
constexpr uint64_t APU_MASTER_HZ = 21477272;
constexpr uint64_t APU_DEFAULT_SPC_HZ = 1025280;
// One 60.0988 Hz frame of master cycles (262 lines of 1364) and the SPC700
// clocks the fixed-ratio mode gives it.
constexpr uint64_t APU_FIXED_FRAME_MASTER = 357368;
constexpr uint64_t APU_FIXED_FRAME_CLOCKS = 17088;
constexpr uint32_t APU_SYNC_LIMIT = 1048576;  // steps per sync, about 1 s of APU time

struct PortEvent {
    uint64_t due;  // SPC clock at which the SPC700 sees the value
    uint8_t port;  // 0-3
    uint8_t value;
};

struct ApuTimer {
    uint8_t divider;  // countdown to the next stage tick
    uint8_t stage;    // stage counter, compared with target (0 means 256)
    uint8_t target;
    uint8_t output;   // 4-bit, cleared by a read of $FD-$FF
    uint8_t enabled;
};


// The APU record is the audio unit's own (apu_internal.h); other folders
// hold the pointer and use these.
Dsp* apu_dsp(Apu* a);
uint8_t* apu_aram(Apu* a);                      // 64 KiB
uint8_t apu_out_port(const Apu* a, uint8_t port);  // SPC700 to CPU, port 0-3
uint64_t apu_spc_clock(const Apu* a);           // steps since reset
uint64_t apu_guest_base(const Apu* a);          // guest SPC time that maps to apu_base
uint64_t apu_clock_base(const Apu* a);
bool apu_sync_started(const Apu* a);            // an event arrived since the last queue reset

// Raw image carried in the runtime state block; integers little-endian.
struct ApuPortQueueEvent {
    uint64_t due;
    uint8_t port;
    uint8_t value;
    uint8_t reserved[6];
};
struct ApuPortQueueState {
    ApuPortQueueEvent events[APU_QUEUE_SIZE];
    uint32_t read_index;
    uint32_t write_index;
    uint64_t spc_clock;
    uint64_t guest_base;
    uint64_t apu_base;
    uint64_t last_enqueue;
    uint64_t last_event;
    uint8_t sync_started;
    uint8_t reserved[7];
};
static_assert(sizeof(ApuPortQueueEvent) == 16);
static_assert(offsetof(ApuPortQueueState, read_index) == 16384);
static_assert(offsetof(ApuPortQueueState, write_index) == 16388);
static_assert(offsetof(ApuPortQueueState, spc_clock) == 16392);
static_assert(offsetof(ApuPortQueueState, guest_base) == 16400);
static_assert(offsetof(ApuPortQueueState, apu_base) == 16408);
static_assert(offsetof(ApuPortQueueState, last_enqueue) == 16416);
static_assert(offsetof(ApuPortQueueState, last_event) == 16424);
static_assert(offsetof(ApuPortQueueState, sync_started) == 16432);
static_assert(sizeof(ApuPortQueueState) == 16440);

// The clock-sync record, one per process, is the APU's own (apu_internal.h).
// The console core resets it with the runtime, marks each frame's start,
// records what the frame boundary ran and carries part of it in its runtime
// state block, all through these calls; the master time of the last sync,
// read on every APU port access, is read and set inline through
// apu/apu_sync-inl.h. The clock-sync flag itself is the core's frame-started
// flag (apu_host_clock_sync): 0 runs the touch scheme, 1 the event queue.
//
// A runtime reset at master time `master`: `time_base` is the master time
// of the APU's clock 0 (the console's reset, before the CPU's first fetch;
// it may lie before master time 0, mod 2^64). The frame starts and the last
// sync are now, the touch counter and the fixed-ratio targets start over.
void apu_sync_reset(uint64_t master, uint64_t time_base);
uint64_t apu_sync_time_base();
// A frame starts at master time `master` with the APU clock `apu_base`
// (the previous frame's target; fixed ratio).
void apu_sync_frame_start(uint64_t master, uint64_t apu_base);
// The frame boundary's fixed-ratio target clock and the clocks it gives the
// frame; and the host time one timed frame-boundary sync took (ORVIK_PHASE_MS).
void apu_sync_set_frame_target(uint64_t target, uint64_t clocks);
void apu_sync_add_timing(uint64_t ns);

// The clock-sync words the runtime state block carries (the block's owner
// places them; all master times and clocks as in the record).
struct ApuSyncState {
    uint64_t last_sync_master;    // master time of the last APU sync
    uint64_t touch_last_counter;  // CPU touch counter at the last touch
    uint64_t frame_start;         // master time at the current frame's start
    uint64_t frame_apu_base;      // fixed ratio: APU clock at the frame's start
    uint64_t frame_target;        // fixed ratio: the frame's target clock
    uint64_t frame_clocks;        // fixed ratio: clocks run in the last frame
};
void apu_sync_save(ApuSyncState* out);
void apu_sync_load(const ApuSyncState* in);

// Record and state.
Apu* apu_create();  // also becomes the console's APU for the CPU-side calls
void apu_free(Apu* apu);
void apu_reset(Apu* apu);
int apu_state(Apu* apu, StateStream* s);
void apu_port_queue_save(Apu* apu, void* dst);        // dst: ApuPortQueueState
void apu_port_queue_load(Apu* apu, const void* src);  // src: ApuPortQueueState
void apu_port_queue_reset(Apu* apu);
uint32_t apu_port_queue_count(Apu* apu);
// The APU the CPU-side calls act on (the last one created, null after free).
Apu* apu_current();

// SPC700 side.
uint8_t apu_read(Apu* apu, uint16_t address);
void apu_write(Apu* apu, uint16_t address, uint8_t value);
void apu_set_in_port(Apu* apu, uint8_t port, uint8_t value);
bool apu_queue_port_event(Apu* apu, uint8_t port, uint8_t value, uint64_t guest_time);

// Clock. apu_run_until runs clocks until the APU clock reaches `end` and
// apu_run_clocks runs `clocks` of them, each with the result of that many
// apu_step calls but without their per-clock cost.
void apu_step(Apu* apu);
void apu_run_until(Apu* apu, uint64_t end);
void apu_run_clocks(Apu* apu, uint64_t clocks);
bool apu_drain_port_events(Apu* apu, uint32_t limit);
// Steps until the APU clock has reached guest SPC time t (mapped through the
// queue bases) and no due event is left; false when `limit` ran out first.
// True at once while no event has been queued since the last reset.
bool apu_sync_to(Apu* apu, uint64_t guest_spc_time, uint32_t limit);

// Guest SPC time of master time m: nearest (port writes) or truncated
// (catch-up and frame boundary), measured from the clock-sync time base.
uint64_t apu_spc_rate();
uint64_t apu_guest_time_nearest(uint64_t master);
uint64_t apu_guest_time_truncated(uint64_t master);

// CPU side. Each call sits inside audio_lock/audio_unlock; apu_port_write
// takes the lock itself, the others expect the caller to hold it.
int apu_port_write(uint16_t address, uint8_t value);  // $2140-$217F; always 0
void apu_catch_up();
// Whether apu_catch_up now would run nothing: the last one left the APU
// settled at the current master time and nothing has moved it since.
bool apu_catch_up_settled();
// Makes the next catch-up compute afresh (after the APU's state was put back).
void apu_sync_forget_settled();
uint8_t apu_port_read_filter(uint16_t address, uint8_t value);
using ApuPortReadHook = int (*)(uint16_t address, uint8_t* value);
using ApuPortWriteHook = int (*)(uint16_t address, uint8_t value);
bool apu_add_port_read_hook(ApuPortReadHook hook);
void apu_remove_port_read_hook(ApuPortReadHook hook);
bool apu_add_port_write_hook(ApuPortWriteHook hook);
void apu_remove_port_write_hook(ApuPortWriteHook hook);
bool apu_run_port_write_hooks(uint16_t address, uint8_t value);
void apu_touch();
void apu_touch_unless_bridged();
void apu_catch_up_throttled();
bool apu_clock_sync_active();
bool apu_fixed_ratio_enabled();
void apu_enable_fixed_ratio();
double apu_fixed_ratio_scale();
void apu_frame_sync_snapshot(uint64_t* frame_start, uint8_t* sync_active);
void apu_suspend_frame_sync(uint8_t on);
uint8_t apu_frame_sync_suspended();
void apu_frame_sync_stats(uint64_t* total_ns, uint64_t* count);

