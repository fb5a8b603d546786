// Process-wide recorder of the audio path: every S-DSP frame (kept for the
// last 65,536), drops, ring consumes, S-DSP register writes, every value that
// crosses the four CPU-APU ports, pacing decisions and underruns, plus one
// statistics record per second (printed when ORVIK_AUDIO_STATS asks). The
// recording functions take no lock; the copy and dump functions take the
// audio lock.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t AUDIO_TRACE_SAMPLES = 65536;
constexpr uint32_t AUDIO_TRACE_EVENTS = 16384;
constexpr uint32_t AUDIO_TRACE_PORT_EVENTS = 65536;
constexpr uint32_t AUDIO_TRACE_SECONDS = 512;

enum : uint8_t {
    AUDIO_EV_DSP_WRITE = 1,
    AUDIO_EV_DROP_RUN = 2,
    AUDIO_EV_CONSUME = 3,
    AUDIO_EV_CPU_PORT_WRITE = 4,
    AUDIO_EV_SPC_PORT_READ = 5,
    AUDIO_EV_SPC_PORT_WRITE = 6,
    AUDIO_EV_CPU_PORT_READ = 7,
    AUDIO_EV_PORT_LATCH = 8,
};

struct AudioTraceEvent {
    uint64_t sample;   // frames produced at the time
    uint32_t extra;    // frame number, drop-run length or occupancy
    uint8_t type;      // AUDIO_EV_*
    uint8_t reg;       // port or S-DSP register
    uint8_t value;
    uint8_t producer;
};
static_assert(sizeof(AudioTraceEvent) == 16);

struct AudioTracePortEvent {
    uint64_t sample;
    uint32_t frame;    // console frame counter
    uint16_t note0;    // annotations from the port hook (scan line, dot)
    uint16_t note1;
    uint8_t type;
    uint8_t port;
    uint8_t value;
    uint8_t zero;
    uint8_t spare[4];
};
static_assert(sizeof(AudioTracePortEvent) == 24);

struct AudioTraceSecond {
    uint64_t ms;
    uint64_t produced;
    uint64_t dropped;
    uint64_t consumed;
    uint32_t occupancy;
};
static_assert(sizeof(AudioTraceSecond) == 40);

struct AudioTraceErrorStat {
    uint64_t count;
    double sum_sq;
    double max_abs;
};

struct AudioTraceCounters {
    uint64_t produced, prod_cpu, prod_audio;
    uint64_t dropped, drop_runs, dropped_audible;
    uint64_t consumed, trimmed, underflows, priming, missing_frames, consume_calls;
    uint64_t dsp_writes, keyon_writes;
    uint32_t hiwater, occupancy;
    uint64_t event_count;
    int64_t open_drop_run;  // event index of the open drop run, -1 when none
    uint64_t pacing_credit, pacing_decisions;
    uint32_t last_stall;
    uint64_t apu_cycles_frame, apu_cycles_port;
    uint64_t cpu_port_writes, spc_port_reads, spc_port_reads_recorded, spc_port_writes;
    uint64_t cpu_port_reads_recorded;
    uint64_t port_overwrites[4];
    uint64_t consume_peak;
    uint64_t port_event_count;
    AudioTraceErrorStat err_pair, err_a, err_diff, err_b;
    int32_t diff_first[7];
    uint8_t diff_seen;
};

using AudioTracePortHook = void (*)(uint16_t* note0, uint16_t* note1);

void audio_trace_set_producer(uint32_t producer);  // 0 none, 1 CPU side, 2 audio side
void audio_trace_sample(int16_t left, int16_t right, int dropped, uint32_t occupancy);
uint32_t audio_trace_consume(uint32_t old_read, uint32_t frames, uint32_t occupancy);
void audio_trace_trim(uint32_t frames, uint32_t occupancy);
void audio_trace_underflow(uint32_t occupancy, uint32_t missing);
void audio_trace_priming(uint32_t occupancy);
void audio_trace_dsp_write(uint8_t reg, uint8_t value);
void audio_trace_pacing(int stall, uint32_t credit);
void audio_trace_apu_cycles(int kind, uint64_t cycles);  // kind 1: frame boundary, 0: catch-up
void audio_trace_set_port_hook(AudioTracePortHook hook);
void audio_trace_cpu_port_write(uint8_t port, uint8_t value);
void audio_trace_port_latch(uint8_t port, uint8_t value);
void audio_trace_spc_port_read(uint8_t port, uint8_t value);
void audio_trace_spc_port_write(uint8_t port, uint8_t value);
void audio_trace_cpu_port_read(uint8_t port, uint8_t value);

uint64_t monotonic_ms();
uint64_t monotonic_ns();

// Copies up to n records from index max(start, total - ring size) on; returns
// the number copied and the first index available.
int audio_trace_copy_port_events(uint64_t start, int n, AudioTracePortEvent* out,
                                 uint64_t* first_available, uint64_t* total);
int audio_trace_copy_events(uint64_t start, int n, AudioTraceEvent* out, uint64_t* first_available);
int audio_trace_copy_seconds(uint64_t start, int n, AudioTraceSecond* out, uint64_t* first_available);
// 0 on success, -1 on failure (out values 0). start < 0: the oldest kept.
int audio_trace_dump_wav(const char* path, int64_t start, uint64_t max_samples,
                         uint64_t* first, uint64_t* count);
void audio_trace_counters(AudioTraceCounters* out);
void audio_trace_totals(uint64_t* produced, uint64_t* consumed);
uint64_t audio_trace_consume_peak();  // at least 534

void audio_trace_error_pair(double a, double b);
void audio_trace_error_a(double a);
void audio_trace_sample_diff(int a, int b, int c, int d, int e, int f, int g);
void audio_trace_error_b(double b);
