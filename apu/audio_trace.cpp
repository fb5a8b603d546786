// The audio trace: ring stores and counters on every step of the audio path.
#include "apu/audio_trace.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "apu/apu_internal.h"
#include "apu/dsp.h"
#include "core/util/audio_lock.h"
#include "core/util/env_switch.h"

namespace {

// Per-port state that lets the four port recorders drop repeats: each flag marks a transfer the
// other side has not picked up yet, and the last values are what the next access is compared with.
struct PortFlags {
    uint8_t latched_unread;
    uint8_t changed_since_spc_read;
    uint8_t new_for_cpu;
    uint8_t last_spc_read;
    uint8_t last_spc_write;
    uint8_t last_cpu_read;
};

// The counters in c run on without wrapping and double as ring indices: record number i lives at i
// modulo the ring size, so the oldest surviving record can be worked out from the total alone.
struct TraceState {
    int16_t samples[AUDIO_TRACE_SAMPLES][2];
    AudioTraceEvent events[AUDIO_TRACE_EVENTS];
    AudioTracePortEvent port_events[AUDIO_TRACE_PORT_EVENTS];
    AudioTraceSecond seconds[AUDIO_TRACE_SECONDS];
    uint64_t second_count;
    uint64_t last_second_ms;
    AudioTraceCounters c;
    PortFlags port[4];
    uint32_t producer;
    AudioTracePortHook hook;
    int stats_mode;  // -1 unread, 0 off, 1 on
    FILE* stats_out;
    bool stats_header_done;
};

}  // namespace

static TraceState s_trace;  // zero at start, but for the two fields below
// Both fields need -1 because 0 already has a meaning: event index 0 is a valid drop run, and
// stats mode 0 is off, which would keep the environment switch from being read.
static const struct TraceInit {
    TraceInit() {
        s_trace.c.open_drop_run = -1;
        s_trace.stats_mode = -1;
    }
} s_trace_init;

// Stamps the event with the number of frames produced so far, so it lines up with the index of the
// next sample stored. The count goes up last, since it selects the slot.
static void trace_event(uint8_t type, uint8_t reg, uint8_t value, uint32_t extra) {
    AudioTraceEvent& e = s_trace.events[s_trace.c.event_count % AUDIO_TRACE_EVENTS];
    e.sample = s_trace.c.produced;
    e.extra = extra;
    e.type = type;
    e.reg = reg;
    e.value = value;
    e.producer = static_cast<uint8_t>(s_trace.producer);
    s_trace.c.event_count++;
}

static void trace_port_event(uint8_t type, uint8_t port, uint8_t value) {
    const uint32_t frame = apu_host_frame_counter();
    AudioTracePortEvent& p = s_trace.port_events[s_trace.c.port_event_count % AUDIO_TRACE_PORT_EVENTS];
    // The slot may hold a record from an earlier lap of the ring. Clearing it leaves both notes 0
    // when no hook is set, and the padding bytes 0 as well.
    p = AudioTracePortEvent{};
    p.sample = s_trace.c.produced;
    p.frame = frame;
    if (s_trace.hook) s_trace.hook(&p.note0, &p.note1);
    p.type = type;
    p.port = port & 3;
    p.value = value;
    s_trace.c.port_event_count++;
    // The port access also goes into the general event ring, with the frame number as extra, so
    // that ring shows port traffic in order with register writes and consumes.
    trace_event(type, port & 3, value, frame);
}

// Only forgets the index; the run's event stays in the ring with its final length, and the next
// dropped frame starts a new event.
static void close_drop_run() { s_trace.c.open_drop_run = -1; }

static void stats_open() {
    const char* v = apu_env_audio_stats();
    // Off is set before anything can fail, so an unset switch or a file that does not open leaves
    // the mode at 0 and is not tried again on the next record.
    s_trace.stats_mode = 0;
    if (!v || !*v || strcmp(v, "0") == 0) return;
    if (strcmp(v, "1") == 0) {
        s_trace.stats_out = stderr;
    } else {
        // Append mode keeps the lines of earlier runs; each run adds its own header line.
        s_trace.stats_out = fopen(v, "a");
        if (!s_trace.stats_out) return;
    }
    s_trace.stats_mode = 1;
}

static void stats_line(uint32_t occupancy) {
    if (s_trace.stats_mode < 0) stats_open();
    if (s_trace.stats_mode != 1) return;
    FILE* f = s_trace.stats_out;
    if (!s_trace.stats_header_done) {
        fputs("# ms produced consumed dropped dropped_audible drop_runs underflows consume_calls "
              "occupancy hiwater prod_cpu prod_audio missing_frames priming\n", f);
        s_trace.stats_header_done = true;
    }
    const AudioTraceCounters& c = s_trace.c;
    fprintf(f, "%llu %llu %llu %llu %llu %llu %llu %llu %u %u %llu %llu %llu %llu\n",
            (unsigned long long)monotonic_ms(), (unsigned long long)c.produced,
            (unsigned long long)c.consumed, (unsigned long long)c.dropped,
            (unsigned long long)c.dropped_audible, (unsigned long long)c.drop_runs,
            (unsigned long long)c.underflows, (unsigned long long)c.consume_calls, occupancy,
            c.hiwater, (unsigned long long)c.prod_cpu, (unsigned long long)c.prod_audio,
            (unsigned long long)c.missing_frames, (unsigned long long)c.priming);
    // Flushed per line, so the log can be followed while running and keeps its last record if the
    // process dies.
    fflush(f);
}

// The monotonic clock is not moved by changes to the system date, so the one-second spacing of the
// records holds.
uint64_t monotonic_ns() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

uint64_t monotonic_ms() { return monotonic_ns() / 1000000ull; }

void audio_trace_set_producer(uint32_t producer) { s_trace.producer = producer; }

// Stores the frame whether or not it was dropped, so the sample ring holds the full S-DSP output.
// Everything before the increment of produced sees this frame's own index.
void audio_trace_sample(int16_t left, int16_t right, int dropped, uint32_t occupancy) {
    AudioTraceCounters& c = s_trace.c;
    int16_t* slot = s_trace.samples[c.produced % AUDIO_TRACE_SAMPLES];
    slot[0] = left;
    slot[1] = right;
    if (dropped) {
        // 0x4000 is the size of the event ring. At a distance of 16,384 the run's event is still
        // in its slot; at 16,385 a newer event has replaced it, and adding to extra would corrupt
        // that one, so a new run is opened.
        if (c.open_drop_run < 0 || c.event_count - static_cast<uint64_t>(c.open_drop_run) > 0x4000) {
            c.open_drop_run = static_cast<int64_t>(c.event_count);
            trace_event(AUDIO_EV_DROP_RUN, 0, 0, 1);
            c.drop_runs++;
        } else {
            // The run opened with a length of 1, so three drops in a row leave one event with
            // extra 3. Port events may fall in between without ending the run.
            s_trace.events[static_cast<uint64_t>(c.open_drop_run) % AUDIO_TRACE_EVENTS].extra++;
        }
        c.dropped++;
        // A dropped frame counts as audible when either channel lies beyond 256 in size; exactly
        // 256 or -256 does not count.
        if (left < -256 || left > 256 || right < -256 || right > 256) c.dropped_audible++;
    } else {
        close_drop_run();
    }
    c.produced++;
    if (s_trace.producer == 1) c.prod_cpu++;
    if (s_trace.producer == 2) c.prod_audio++;
    c.hiwater = std::max(c.hiwater, occupancy);
    c.occupancy = occupancy;
    // The per-second record reads the wall clock only every 256 samples (8 ms
    // of sound at normal speed): a clock read per sample costs more than the
    // rest of this function.
    if (s_trace.second_count != 0 && (c.produced & 255) != 0) return;
    const uint64_t now = monotonic_ms();
    // As the time is looked at only every 256 frames, records come at least 1000 ms apart and
    // usually slightly more. When no frames are produced, no records are written.
    if (s_trace.second_count == 0 || now - s_trace.last_second_ms >= 1000) {
        AudioTraceSecond& sec = s_trace.seconds[s_trace.second_count % AUDIO_TRACE_SECONDS];
        sec = AudioTraceSecond{now, c.produced, c.dropped, c.consumed, occupancy};
        s_trace.second_count++;
        s_trace.last_second_ms = now;
        stats_line(occupancy);
    }
}

// Passes frames back unchanged and ignores the old read position. Closing the drop run here makes
// drops before and after a consume count as separate runs.
uint32_t audio_trace_consume(uint32_t, uint32_t frames, uint32_t occupancy) {
    AudioTraceCounters& c = s_trace.c;
    c.consume_calls++;
    c.occupancy = occupancy;
    trace_event(AUDIO_EV_CONSUME, 0, 0, occupancy);
    c.consumed += frames;
    c.consume_peak = std::max<uint64_t>(c.consume_peak, frames);
    close_drop_run();
    return frames;
}

void audio_trace_trim(uint32_t frames, uint32_t occupancy) {
    s_trace.c.occupancy = occupancy;
    s_trace.c.trimmed += frames;
}

void audio_trace_underflow(uint32_t occupancy, uint32_t missing) {
    s_trace.c.underflows++;
    s_trace.c.missing_frames += missing;
    s_trace.c.occupancy = occupancy;
}

void audio_trace_priming(uint32_t occupancy) {
    s_trace.c.priming++;
    s_trace.c.occupancy = occupancy;
}

void audio_trace_dsp_write(uint8_t reg, uint8_t value) {
    s_trace.c.dsp_writes++;
    trace_event(AUDIO_EV_DSP_WRITE, reg, value, 0);
    // 0x4C is the S-DSP key-on register, where each set bit starts a voice; a write of 0 starts
    // none and is left out of the count.
    if (reg == 0x4C && value != 0) s_trace.c.keyon_writes++;
    close_drop_run();
}

void audio_trace_pacing(int stall, uint32_t credit) {
    // Any nonzero stall is stored as 1.
    s_trace.c.last_stall = stall != 0;
    s_trace.c.pacing_credit += credit;
    s_trace.c.pacing_decisions++;
}

void audio_trace_apu_cycles(int kind, uint64_t cycles) {
    if (kind != 0)
        s_trace.c.apu_cycles_frame += cycles;
    else
        s_trace.c.apu_cycles_port += cycles;
}

void audio_trace_set_port_hook(AudioTracePortHook hook) { s_trace.hook = hook; }

void audio_trace_cpu_port_write(uint8_t port, uint8_t value) {
    s_trace.c.cpu_port_writes++;
    trace_port_event(AUDIO_EV_CPU_PORT_WRITE, port & 3, value);
}

void audio_trace_port_latch(uint8_t port, uint8_t value) {
    PortFlags& f = s_trace.port[port & 3];
    // Counts a latched value replaced before the SPC read it. Because the flag is set only for
    // nonzero values, replacing an unread 0 is not counted.
    if (f.latched_unread) s_trace.c.port_overwrites[port & 3]++;
    f.latched_unread = value != 0;
    // Forces the next SPC read to be recorded even if the value is the same: after a read of 5, a
    // new latch of 5 makes the following read of 5 appear in the trace.
    f.changed_since_spc_read = 1;
    trace_port_event(AUDIO_EV_PORT_LATCH, port & 3, value);
}

void audio_trace_spc_port_read(uint8_t port, uint8_t value) {
    PortFlags& f = s_trace.port[port & 3];
    s_trace.c.spc_port_reads++;
    // Cleared before the early return, because a repeated read that is not recorded still counts
    // as having picked the value up.
    f.latched_unread = 0;
    // A program polling a port reads the same value over and over; skipping these keeps the port
    // ring from filling with them. The total in spc_port_reads still includes them.
    if (!f.changed_since_spc_read && value == f.last_spc_read) return;
    f.last_spc_read = value;
    f.changed_since_spc_read = 0;
    s_trace.c.spc_port_reads_recorded++;
    trace_port_event(AUDIO_EV_SPC_PORT_READ, port & 3, value);
}

void audio_trace_spc_port_write(uint8_t port, uint8_t value) {
    PortFlags& f = s_trace.port[port & 3];
    s_trace.c.spc_port_writes++;
    // Set before the comparison, so a repeated write that is itself not recorded still makes the
    // next CPU read of the port appear.
    f.new_for_cpu = 1;
    if (value == f.last_spc_write) return;
    f.last_spc_write = value;
    trace_port_event(AUDIO_EV_SPC_PORT_WRITE, port & 3, value);
}

void audio_trace_cpu_port_read(uint8_t port, uint8_t value) {
    PortFlags& f = s_trace.port[port & 3];
    // Same filter as for SPC reads, but unrecorded reads are not counted anywhere.
    if (!f.new_for_cpu && value == f.last_cpu_read) return;
    f.last_cpu_read = value;
    f.new_for_cpu = 0;
    s_trace.c.cpu_port_reads_recorded++;
    trace_port_event(AUDIO_EV_CPU_PORT_READ, port & 3, value);
}

// Copies up to n entries [first, total) of a ring of `size` records.
template <typename T>
static int copy_ring(const T* ring, uint64_t size, uint64_t total, uint64_t start, int n, T* out,
                     uint64_t* first_available) {
    // With a ring of 65,536 and a total of 70,000, the oldest record left is 4,464; a start of 0
    // is moved up to it. The value is reported even when n is 0, so a caller can ask for the range
    // alone.
    const uint64_t first = total > size ? total - size : 0;
    if (first_available) *first_available = first;
    if (n <= 0 || !out) return 0;
    uint64_t from = std::max(start, first);
    int copied = 0;
    while (from < total && copied < n) out[copied++] = ring[from++ % size];
    return copied;
}

int audio_trace_copy_port_events(uint64_t start, int n, AudioTracePortEvent* out,
                                 uint64_t* first_available, uint64_t* total) {
    audio_lock();
    // The total is read under the same lock as the records, so both describe one moment.
    const uint64_t count = s_trace.c.port_event_count;
    if (total) *total = count;
    const int copied = copy_ring(s_trace.port_events, AUDIO_TRACE_PORT_EVENTS, count, start, n, out,
                                 first_available);
    audio_unlock();
    return copied;
}

int audio_trace_copy_events(uint64_t start, int n, AudioTraceEvent* out, uint64_t* first_available) {
    audio_lock();
    const int copied = copy_ring(s_trace.events, AUDIO_TRACE_EVENTS, s_trace.c.event_count, start, n,
                                 out, first_available);
    audio_unlock();
    return copied;
}

int audio_trace_copy_seconds(uint64_t start, int n, AudioTraceSecond* out, uint64_t* first_available) {
    audio_lock();
    const int copied = copy_ring(s_trace.seconds, AUDIO_TRACE_SECONDS, s_trace.second_count, start, n,
                                 out, first_available);
    audio_unlock();
    return copied;
}

// Writes the low byte first by shifting, as WAV requires, whatever the byte order of the host.
static void put_u32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
static void put_u16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// Copies the samples under the lock into a private buffer, then writes the file after releasing
// it, so slow disk access does not hold up the audio path. The out values are set only once the
// file is complete.
int audio_trace_dump_wav(const char* path, int64_t start, uint64_t max_samples, uint64_t* first_out,
                         uint64_t* count_out) {
    if (first_out) *first_out = 0;
    if (count_out) *count_out = 0;
    if (!path || !*path) return -1;
    // A limit of 0 or one above the ring size means the whole ring.
    const uint64_t cap = (max_samples >= 1 && max_samples <= AUDIO_TRACE_SAMPLES) ? max_samples
                                                                                   : AUDIO_TRACE_SAMPLES;
    uint8_t* data = static_cast<uint8_t*>(malloc(cap * 4));
    if (!data) {
        fprintf(stderr, "audio_trace_dump_wav: out of memory for %llu samples\n", (unsigned long long)cap);
        return -1;
    }
    audio_lock();
    const uint64_t produced = s_trace.c.produced;
    uint64_t first = produced > AUDIO_TRACE_SAMPLES ? produced - AUDIO_TRACE_SAMPLES : 0;
    if (start >= 0 && static_cast<uint64_t>(start) > first) first = static_cast<uint64_t>(start);
    // A start past the newest frame is pulled back to the end, so the subtraction below cannot
    // wrap; the result is then a valid file with a header and no samples.
    first = std::min(first, produced);
    const uint64_t n = std::min(cap, produced - first);
    for (uint64_t i = 0; i < n; i++) {
        const int16_t* s = s_trace.samples[(first + i) % AUDIO_TRACE_SAMPLES];
        put_u16(data + i * 4, static_cast<uint16_t>(s[0]));
        put_u16(data + i * 4 + 2, static_cast<uint16_t>(s[1]));
    }
    audio_unlock();

    FILE* f = fopen(path, "wb");
    if (!f) {
        fprintf(stderr, "audio_trace_dump_wav: cannot open %s\n", path);
        free(data);
        return -1;
    }
    uint8_t h[44];
    memcpy(h, "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes, hence 36 of the 44 header bytes plus the
    // data: 1,000 frames give 4,036 here and 4,000 in the data chunk.
    put_u32(h + 4, static_cast<uint32_t>(n * 4 + 36));
    memcpy(h + 8, "WAVEfmt ", 8);
    put_u32(h + 16, 16);
    put_u16(h + 20, 1);
    put_u16(h + 22, 2);
    put_u32(h + 24, DSP_OUTPUT_HZ);
    // Bytes per second: 32,040 frames of 4 bytes. It must change together with the sample rate
    // above it.
    put_u32(h + 28, 128160);
    put_u16(h + 32, 4);
    put_u16(h + 34, 16);
    memcpy(h + 36, "data", 4);
    put_u32(h + 40, static_cast<uint32_t>(n * 4));
    bool ok = fwrite(h, 1, sizeof h, f) == sizeof h;
    if (ok && n) ok = fwrite(data, 4, n, f) == n;
    // Buffered data may reach the disk only at the close, so a failure here counts as a failed
    // write and the partial file is removed.
    if (fclose(f) != 0) ok = false;
    free(data);
    if (!ok) {
        fprintf(stderr, "audio_trace_dump_wav: write failed for %s\n", path);
        remove(path);
        return -1;
    }
    if (first_out) *first_out = first;
    if (count_out) *count_out = n;
    return 0;
}

void audio_trace_counters(AudioTraceCounters* out) {
    if (!out) return;
    audio_lock();
    *out = s_trace.c;
    audio_unlock();
}

void audio_trace_totals(uint64_t* produced, uint64_t* consumed) {
    if (produced) *produced = s_trace.c.produced;
    if (consumed) *consumed = s_trace.c.consumed;
}

// Before the first consume, and for peaks below the floor, this returns 534; a peak of 800 returns
// 800.
uint64_t audio_trace_consume_peak() { return std::max<uint64_t>(s_trace.c.consume_peak, 534); }

// Keeps the count and the sum of squares, from which a reader can get the RMS error without the
// single values being stored.
static void error_add(AudioTraceErrorStat* e, double sq, double mag) {
    e->count++;
    e->sum_sq += sq;
    e->max_abs = std::max(e->max_abs, mag);
}

void audio_trace_error_pair(double a, double b) {
    // One pair counts as one entry with the mean of both squares: 0.5 and -0.25 add 0.15625 to the
    // sum and offer 0.5 as the maximum.
    error_add(&s_trace.c.err_pair, (a * a + b * b) / 2.0, std::max(std::fabs(a), std::fabs(b)));
}

void audio_trace_error_a(double a) { error_add(&s_trace.c.err_a, a * a, std::fabs(a)); }

void audio_trace_error_b(double b) { error_add(&s_trace.c.err_b, b * b, std::fabs(b)); }

void audio_trace_sample_diff(int a, int b, int c, int d, int e, int f, int g) {
    // Scales the 16-bit difference to a full scale of 1.0, so 16 steps become about 0.00049. Equal
    // samples are added too, as zero error, and so lower the average.
    const double x = static_cast<double>(b - c) / 32768.0;
    error_add(&s_trace.c.err_diff, x * x, std::fabs(x));
    // Only the first mismatch keeps its seven arguments; later ones change just the statistics.
    if (b != c && !s_trace.c.diff_seen) {
        const int32_t args[7] = {a, b, c, d, e, f, g};
        memcpy(s_trace.c.diff_first, args, sizeof args);
        s_trace.c.diff_seen = 1;
    }
}
