// Keeping the APU in step with the guest CPU: the time-stamped port-event
// queue, guest-to-APU time mapping, catch-up, the pre-frame touch pacing and
// the port hooks.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "apu/apu.h"
#include "apu/apu_internal.h"
#include "apu/audio_trace.h"
#include "apu/dsp.h"
#include "core/util/audio_lock.h"
#include "core/util/env_switch.h"

ApuClockSync g_apu_sync = {.touch_scale = -1.0};
uint64_t g_apu_last_sync_master = 0;

namespace {
constexpr int MAX_HOOKS = 8;
struct Hooks {
    ApuPortReadHook read[MAX_HOOKS];
    int read_count;
    ApuPortWriteHook write[MAX_HOOKS];
    int write_count;
};
}  // namespace
static Hooks s_hooks;

namespace {

// Where the last guest-clock catch-up left the APU with nothing more to run
// at the master time it was asked about. A catch-up asked about that time
// again, with the clock, the queue and the conversion as they were,
// computes the same stop (the clock itself), so it would run nothing and
// record no cycles: it can return at once. One port read asks up to three
// times at one time.
//
// What else a catch-up reads moves only with what is kept here: the time
// mapping and the last due time change only as an event is queued (the
// write index moves) or when the queue starts over or is loaded (which
// forget the mark); events are consumed and the timers run only as the
// clock moves (a catch-up leaves the timers owed their clocks).
struct SettledAt {
    const Apu* apu;
    uint64_t master;
    uint64_t spc_clock;
    uint64_t time_base;
    uint64_t frame_start;
    uint64_t frame_apu_base;
    uint64_t rate;
    uint32_t q_write;
    uint8_t fixed_ratio;
    bool valid;
};
SettledAt s_settled;

// A queue or state load may bring back other due times behind the same
// indices: the next catch-up computes afresh.
inline void settled_forget() { s_settled.valid = false; }

void settled_record(const Apu* a, uint64_t master) {
    SettledAt& s = s_settled;
    s.apu = a;
    s.master = master;
    s.spc_clock = a->spc_clock;
    s.time_base = g_apu_sync.time_base;
    s.frame_start = g_apu_sync.frame_start;
    s.frame_apu_base = g_apu_sync.frame_apu_base;
    s.rate = g_apu_sync.spc_rate;
    s.q_write = a->q_write;
    s.fixed_ratio = g_apu_sync.fixed_ratio;
    s.valid = true;
}

inline bool settled_at(const Apu* a, uint64_t master) {
    const SettledAt& s = s_settled;
    if (!s.valid || s.master != master || s.apu != a || s.spc_clock != a->spc_clock || s.q_write != a->q_write ||
        s.time_base != g_apu_sync.time_base || s.rate != g_apu_sync.spc_rate || s.fixed_ratio != g_apu_sync.fixed_ratio)
        return false;
    // The fixed-ratio conversion reads the frame's start as well.
    return !s.fixed_ratio ||
           (s.frame_start == g_apu_sync.frame_start && s.frame_apu_base == g_apu_sync.frame_apu_base);
}

}  // namespace

void apu_sync_forget_settled() { settled_forget(); }

// ---- queue ----------------------------------------------------------------

void apu_port_queue_reset(Apu* a) {
    settled_forget();
    a->q_read = a->q_write = 0;
    a->guest_base = a->apu_base = 0;
    a->last_enqueue = a->last_event = 0;
    a->sync_started = 0;
}

uint32_t apu_port_queue_count(Apu* a) { return a->q_write - a->q_read; }

void apu_port_queue_save(Apu* a, void* dst) {
    if (!a || !dst) return;
    ApuPortQueueState q;
    memset(&q, 0, sizeof q);
    for (uint32_t i = 0; i < APU_QUEUE_SIZE; i++) {
        q.events[i].due = a->queue[i].due;
        q.events[i].port = a->queue[i].port;
        q.events[i].value = a->queue[i].value;
    }
    q.read_index = a->q_read;
    q.write_index = a->q_write;
    q.spc_clock = a->spc_clock;
    q.guest_base = a->guest_base;
    q.apu_base = a->apu_base;
    q.last_enqueue = a->last_enqueue;
    q.last_event = a->last_event;
    q.sync_started = a->sync_started;
    memcpy(dst, &q, sizeof q);
}

void apu_port_queue_load(Apu* a, const void* src) {
    if (!a || !src) return;
    settled_forget();
    ApuPortQueueState q;
    memcpy(&q, src, sizeof q);
    for (uint32_t i = 0; i < APU_QUEUE_SIZE; i++) {
        a->queue[i].due = q.events[i].due;
        a->queue[i].port = q.events[i].port & 3;
        a->queue[i].value = q.events[i].value;
    }
    a->q_read = q.read_index;
    a->q_write = q.write_index;
    // A damaged block must not claim more events than the queue holds.
    if (a->q_write - a->q_read > APU_QUEUE_SIZE) a->q_read = a->q_write - APU_QUEUE_SIZE;
    a->spc_clock = q.spc_clock;
    a->guest_base = q.guest_base;
    a->apu_base = q.apu_base;
    a->last_enqueue = q.last_enqueue;
    a->last_event = q.last_event;
    a->sync_started = q.sync_started ? 1 : 0;
}

bool apu_queue_port_event(Apu* a, uint8_t port, uint8_t value, uint64_t t) {
    if (a->q_write - a->q_read >= APU_QUEUE_SIZE) return false;
    const uint64_t now = a->spc_clock;
    if (!a->sync_started) {
        // A first write slightly ahead of the APU keeps its guest time.
        a->guest_base = t;
        a->apu_base = (now < t && t - now <= 65535) ? t : now;
        a->sync_started = 1;
    } else if (t < a->last_enqueue) {
        // Guest time went backwards (a state load, a reset): map afresh.
        a->guest_base = t;
        a->apu_base = now;
    }
    uint64_t due = t + a->apu_base - a->guest_base;
    if (due < now) {
        a->guest_base = t;
        a->apu_base = now;
        due = now;
    }
    if (due < a->last_event) due = a->last_event;
    PortEvent& e = a->queue[a->q_write % APU_QUEUE_SIZE];
    e.due = due;
    e.port = port & 3;
    e.value = value;
    a->q_write++;
    a->last_enqueue = t;
    a->last_event = due;
    return true;
}

// Due times in the queue never decrease, so the last queued event says how far
// to run: an event is applied by the first clock at or after its due time.
static uint64_t last_queued_due(const Apu* a) {
    return a->queue[(a->q_write - 1) % APU_QUEUE_SIZE].due;
}

bool apu_drain_port_events(Apu* a, uint32_t limit) {
    if (a->q_write == a->q_read) return true;
    const uint64_t last = last_queued_due(a);
    const uint64_t stop = (last > a->spc_clock ? last : a->spc_clock) + 1;
    if (stop - a->spc_clock > limit) {
        apu_run_clocks(a, limit);
        return a->q_write == a->q_read;
    }
    apu_run_until(a, stop);
    return true;
}

bool apu_sync_to(Apu* a, uint64_t t, uint32_t limit) {
    if (!a->sync_started) {
        // The APU runs from power-on as the CPU does: the first sync maps
        // guest time onto its clock (onto the current one when it is ahead),
        // so no sample between reset and the first port write goes missing.
        a->guest_base = t;
        a->apu_base = t > a->spc_clock ? t : a->spc_clock;
        a->sync_started = 1;
    }
    if (t < a->guest_base) return true;
    uint64_t target = t + a->apu_base - a->guest_base;
    if (target < a->last_event) target = a->last_event;
    uint64_t stop = target > a->spc_clock ? target : a->spc_clock;
    if (a->q_write != a->q_read && a->queue[a->q_read % APU_QUEUE_SIZE].due <= target) {
        // Every event due by the target must be applied, by a clock at or
        // after its due time. The target is normally past the whole queue.
        uint32_t i = a->q_write - 1;
        while (a->queue[i % APU_QUEUE_SIZE].due > target) i--;
        const uint64_t need = a->queue[i % APU_QUEUE_SIZE].due + 1;
        if (need > stop) stop = need;
    }
    if (stop - a->spc_clock > limit) {
        apu_run_clocks(a, limit);
        return false;
    }
    // The timers stay owed what the run adds: each of their readers (the
    // SPC700's $F1/$FA-$FF, the saved state) brings them up to date first,
    // and the closed-form update over a sum of stretches is the update over
    // each in turn.
    apu_run_until_timers_owed(a, stop);
    return true;
}

// ---- guest time -------------------------------------------------------------

uint64_t apu_spc_rate() {
    if (g_apu_sync.spc_rate == 0) {
        uint64_t r = 0;
        if (!apu_env_spc_hz(&r) || r == 0) r = APU_DEFAULT_SPC_HZ;
        g_apu_sync.spc_rate = r;
    }
    return g_apu_sync.spc_rate;
}

static uint64_t fixed_ratio_time(uint64_t master) {
    const uint64_t d = master > g_apu_sync.frame_start ? master - g_apu_sync.frame_start : 0;
    return g_apu_sync.frame_apu_base +
           static_cast<uint64_t>((unsigned __int128)d * APU_FIXED_FRAME_CLOCKS / APU_FIXED_FRAME_MASTER);
}

// The difference is taken mod 2^64: the time base (the APU's clock 0) lies
// before the CPU's first instruction, and so may lie before master time 0.
static uint64_t elapsed_master(uint64_t master) {
    const uint64_t d = master - g_apu_sync.time_base;
    return d >> 63 ? 0 : d;
}

// The products are formed in 128 bits: 2 * r * d passes 2^64 after about 116
// hours of emulated time.
uint64_t apu_guest_time_nearest(uint64_t master) {
    if (g_apu_sync.fixed_ratio) return fixed_ratio_time(master);
    const unsigned __int128 x = (unsigned __int128)2 * apu_spc_rate() * elapsed_master(master);
    return static_cast<uint64_t>((x + APU_MASTER_HZ) / (2 * APU_MASTER_HZ));
}

namespace {

// The last truncated conversion, kept so that the next one (the clock only
// moves on between catch-ups) adds the new stretch to the kept remainder
// instead of dividing the whole product in 128 bits.
struct TruncatedTime {
    uint64_t time_base;
    uint64_t rate;
    uint64_t master;  // the master time last asked about
    uint64_t elapsed;
    uint64_t clocks;     // floor(rate * elapsed / APU_MASTER_HZ)
    uint64_t remainder;  // rate * elapsed mod APU_MASTER_HZ
    bool valid;
};
TruncatedTime s_truncated;

// Stretches up to this long keep rate * stretch within 64 bits.
constexpr uint64_t k_incremental_stretch = uint64_t(1) << 32;

}  // namespace

uint64_t apu_guest_time_truncated(uint64_t master) {
    if (g_apu_sync.fixed_ratio) return fixed_ratio_time(master);
    TruncatedTime& t = s_truncated;
    // Several catch-ups at one time (a port read settles the APU more than
    // once) ask the same question.
    if (master == t.master && t.valid && t.time_base == g_apu_sync.time_base && t.rate == g_apu_sync.spc_rate)
        return t.clocks;
    t.master = master;
    const uint64_t rate = apu_spc_rate();
    const uint64_t elapsed = elapsed_master(master);
    if (t.valid && t.time_base == g_apu_sync.time_base && t.rate == rate && elapsed >= t.elapsed &&
        elapsed - t.elapsed < k_incremental_stretch && rate < k_incremental_stretch) [[likely]] {
        if (elapsed == t.elapsed) return t.clocks;
        const uint64_t x = t.remainder + rate * (elapsed - t.elapsed);
        t.elapsed = elapsed;
        if (x < APU_MASTER_HZ) {
            t.remainder = x;
            return t.clocks;
        }
        const uint64_t q = x / APU_MASTER_HZ;
        t.clocks += q;
        t.remainder = x - q * APU_MASTER_HZ;
        return t.clocks;
    }
    const unsigned __int128 x = (unsigned __int128)rate * elapsed;
    t.clocks = static_cast<uint64_t>(x / APU_MASTER_HZ);
    t.remainder = static_cast<uint64_t>(x - (unsigned __int128)t.clocks * APU_MASTER_HZ);
    t.time_base = g_apu_sync.time_base;
    t.rate = rate;
    t.elapsed = elapsed;
    t.valid = true;
    return t.clocks;
}

// ---- CPU side ---------------------------------------------------------------

bool apu_clock_sync_active() { return apu_host_clock_sync(); }
bool apu_fixed_ratio_enabled() { return g_apu_sync.fixed_ratio != 0; }
void apu_enable_fixed_ratio() { g_apu_sync.fixed_ratio = 1; }

double apu_fixed_ratio_scale() {
    if (g_apu_sync.fixed_ratio && g_apu_sync.frame_clocks)
        return static_cast<double>(g_apu_sync.frame_clocks) / static_cast<double>(APU_FIXED_FRAME_CLOCKS);
    return 1.0;
}

void apu_frame_sync_snapshot(uint64_t* frame_start, uint8_t* sync_active) {
    if (frame_start) *frame_start = g_apu_sync.frame_start;
    if (sync_active) *sync_active = apu_host_clock_sync() ? 1 : 0;
}

void apu_suspend_frame_sync(uint8_t on) { g_apu_sync.frame_sync_suspended = on ? 1 : 0; }
uint8_t apu_frame_sync_suspended() { return g_apu_sync.frame_sync_suspended; }

void apu_frame_sync_stats(uint64_t* total_ns, uint64_t* count) {
    if (total_ns) *total_ns = g_apu_sync.sync_ns_total;
    if (count) *count = g_apu_sync.sync_count;
}

// ---- the console core's resets, frames and state block ----------------------

void apu_sync_reset(uint64_t master, uint64_t time_base) {
    g_apu_sync.time_base = time_base;
    g_apu_sync.frame_start = master;
    g_apu_last_sync_master = master;
    g_apu_sync.touch_last_counter = 0;
    g_apu_sync.frame_apu_base = 0;
    g_apu_sync.frame_target = 0;
    g_apu_sync.frame_clocks = 0;
}

uint64_t apu_sync_time_base() { return g_apu_sync.time_base; }

void apu_sync_frame_start(uint64_t master, uint64_t apu_base) {
    g_apu_sync.frame_start = master;
    g_apu_sync.frame_apu_base = apu_base;
}

void apu_sync_set_frame_target(uint64_t target, uint64_t clocks) {
    g_apu_sync.frame_target = target;
    g_apu_sync.frame_clocks = clocks;
}

void apu_sync_add_timing(uint64_t ns) {
    g_apu_sync.sync_ns_total += ns;
    g_apu_sync.sync_count += 1;
}

void apu_sync_save(ApuSyncState* out) {
    out->last_sync_master = g_apu_last_sync_master;
    out->touch_last_counter = g_apu_sync.touch_last_counter;
    out->frame_start = g_apu_sync.frame_start;
    out->frame_apu_base = g_apu_sync.frame_apu_base;
    out->frame_target = g_apu_sync.frame_target;
    out->frame_clocks = g_apu_sync.frame_clocks;
}

void apu_sync_load(const ApuSyncState* in) {
    g_apu_last_sync_master = in->last_sync_master;
    g_apu_sync.touch_last_counter = in->touch_last_counter;
    g_apu_sync.frame_start = in->frame_start;
    g_apu_sync.frame_apu_base = in->frame_apu_base;
    g_apu_sync.frame_target = in->frame_target;
    g_apu_sync.frame_clocks = in->frame_clocks;
}

int apu_port_write(uint16_t address, uint8_t value) {
    if (apu_run_port_write_hooks(address, value)) return 0;
    const uint8_t port = address & 3;
    audio_lock();
    Apu* a = apu_current();
    if (!apu_host_clock_sync()) {
        apu_touch_unless_bridged();
        apu_host_run_owed();
    }
    audio_trace_cpu_port_write(port, value);
    if (a) {
        if (!apu_host_clock_sync()) {
            apu_set_in_port(a, port, value);
        } else {
            const uint64_t t = apu_guest_time_nearest(apu_host_master_time());
            // A full queue never drops a write: run until the oldest applies.
            while (!apu_queue_port_event(a, port, value, t)) apu_step(a);
        }
    }
    audio_unlock();
    return 0;
}

void apu_catch_up() {
    if (!apu_host_clock_sync()) {
        apu_touch_unless_bridged();
        apu_host_run_owed();
        return;
    }
    Apu* a = apu_current();
    if (!a) return;
    const uint64_t master = apu_host_master_time();
    // Asked again with nothing moved: the run and its trace would be empty.
    if (settled_at(a, master)) return;
    audio_trace_set_producer(1);
    const uint64_t before = a->spc_clock;
    const bool ok = apu_sync_to(a, apu_guest_time_truncated(master), APU_SYNC_LIMIT);
    audio_trace_apu_cycles(0, a->spc_clock - before);
    audio_trace_set_producer(0);
    if (ok) settled_record(a, master);
    else settled_forget();
    if (!ok) fprintf(stderr, "[apu] CPU-port guest-clock sync timed out\n");
}

bool apu_catch_up_settled() {
    const Apu* a = apu_current();
    return a && s_settled.valid && apu_host_clock_sync() && settled_at(a, apu_host_master_time());
}

void apu_catch_up_throttled() {
    if (apu_host_frame_counter() == 0) return;
    const uint64_t m = apu_host_master_time();
    if (m - g_apu_last_sync_master <= 1023) return;
    audio_lock();
    g_apu_last_sync_master = m;
    apu_catch_up();
    audio_unlock();
}

static double touch_scale() {
    if (g_apu_sync.touch_scale < 0) {
        double scale = 1.0;
        const char* v = apu_env_touch_cycles();
        if (v && *v) {
            const double x = strtod(v, nullptr);
            if (x > 0) scale = x / 256.0;
        }
        g_apu_sync.touch_scale = scale;
    }
    return g_apu_sync.touch_scale;
}

void apu_touch() {
    const double scale = touch_scale();
    const uint64_t counter = apu_host_touch_counter();
    const uint64_t delta = counter - g_apu_sync.touch_last_counter;
    g_apu_sync.touch_last_counter = counter;
    const uint64_t x = static_cast<uint64_t>(static_cast<double>(delta) * scale);
    double* owed = apu_host_apu_owed();
    if (owed) *owed += 2.0 * static_cast<double>(x) / 7.0;
    g_apu_last_sync_master = apu_host_master_time();

    const uint64_t now = monotonic_ms();
    if (apu_host_runahead_active()) {
        g_apu_sync.last_touch_ms = now;
        audio_trace_pacing(1, 0);
        return;
    }
    // While the host consumes the output ring it paces the APU; a consumer
    // silent for 250 ms or more lets the APU run in real time instead.
    Apu* a = apu_current();
    const uint32_t read = a ? a->dsp->st.ring_read : 0;
    if (read != g_apu_sync.ring_last_read) {
        g_apu_sync.ring_last_read = read;
        g_apu_sync.ring_change_ms = now;
        g_apu_sync.ring_seen = 1;
        g_apu_sync.last_touch_ms = now;
        audio_trace_pacing(1, 0);
        return;
    }
    if (g_apu_sync.ring_seen && now - g_apu_sync.ring_change_ms < 250) {
        g_apu_sync.last_touch_ms = now;
        audio_trace_pacing(1, 0);
        return;
    }
    uint32_t credit = 0;
    if (g_apu_sync.last_touch_ms != 0) {
        const uint64_t ms = now - g_apu_sync.last_touch_ms;
        credit = static_cast<uint32_t>((ms < 32 ? ms : 32) * 1024);
        if (owed) *owed += credit;
    }
    g_apu_sync.last_touch_ms = now;
    audio_trace_pacing(0, credit);
}

void apu_touch_unless_bridged() {
    if (!apu_host_bridge_apu_timing()) apu_touch();
}

// ---- hooks ------------------------------------------------------------------

template <typename Hook>
static bool hook_add(Hook* list, int* count, Hook h) {
    if (!h) return false;
    for (int i = 0; i < *count; i++)
        if (list[i] == h) return true;
    if (*count >= MAX_HOOKS) return false;
    list[(*count)++] = h;
    return true;
}

template <typename Hook>
static void hook_remove(Hook* list, int* count, Hook h) {
    for (int i = 0; i < *count; i++) {
        if (list[i] != h) continue;
        for (int j = i + 1; j < *count; j++) list[j - 1] = list[j];
        list[--(*count)] = nullptr;
        return;
    }
}

bool apu_add_port_read_hook(ApuPortReadHook h) { return hook_add(s_hooks.read, &s_hooks.read_count, h); }
void apu_remove_port_read_hook(ApuPortReadHook h) { hook_remove(s_hooks.read, &s_hooks.read_count, h); }
bool apu_add_port_write_hook(ApuPortWriteHook h) { return hook_add(s_hooks.write, &s_hooks.write_count, h); }
void apu_remove_port_write_hook(ApuPortWriteHook h) { hook_remove(s_hooks.write, &s_hooks.write_count, h); }

uint8_t apu_port_read_filter(uint16_t address, uint8_t value) {
    uint8_t v = value;
    for (int i = 0; i < s_hooks.read_count; i++)
        if (s_hooks.read[i] && s_hooks.read[i](address, &v)) break;
    return v;
}

bool apu_run_port_write_hooks(uint16_t address, uint8_t value) {
    bool taken = false;
    for (int i = 0; i < s_hooks.write_count; i++)
        if (s_hooks.write[i] && s_hooks.write[i](address, value)) taken = true;
    return taken;
}
