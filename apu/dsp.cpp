// S-DSP record, register decoding, reset, state and the output ring. The
// per-sample voice, envelope and echo work is in dsp_voice.cpp.
#include "apu/dsp.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "apu/apu.h"
#include "apu/apu_internal.h"
#include "apu/audio_trace.h"
#include "apu/dsp_shadow.h"

Dsp* dsp_create(uint8_t* aram) {
    Dsp* d = static_cast<Dsp*>(calloc(1, sizeof(Dsp)));
    if (!d) {
        fprintf(stderr, "fatal: %s\n", "out of memory for the S-DSP");
        exit(1);
    }
    d->aram = aram;
    d->write_phase = DSP_WRITE_UNTIMED;
    d->shadow = dsp_shadow_create();  // null unless ORVIK_AUDIO_SHADOW arms it
    return d;
}

void dsp_free(Dsp* d) {
    if (d) dsp_shadow_free(d->shadow);
    free(d);
}

static void apply_view(DspState& st, uint8_t reg, uint8_t value);

void dsp_reset(Dsp* d) {
    DspState& st = d->st;
    memset(&st, 0, sizeof st);
    st.regs[0x7C] = 0xFF;
    st.mute = 1;
    st.soft_reset = 1;
    for (DspVoice& v : st.voice) v.soft_reset = 1;
    st.noise = static_cast<int16_t>(0xC000);  // generator state $4000
    st.echo_write = 0;
    st.echo_len = 1;
    st.echo_countdown = 1;
    st.layout = DSP_LAYOUT;
    st.key_toggle = 1;  // sample 0 is a key poll
    // Every voice register decodes from its reset value 0, as the registers
    // read: GAIN mode at direct level 0, sustain boundary 256. The voice
    // rests released.
    for (int vi = 0; vi < 8; vi++) {
        for (uint8_t reg = 0; reg < 8; reg++) apply_view(st, static_cast<uint8_t>(vi << 4 | reg), 0);
        st.voice[vi].env_phase = DSP_ENV_RELEASE;
        st.voice[vi].brr_offset = 1;
    }
}

uint8_t dsp_read(Dsp* d, uint8_t address) { return d->st.regs[address & 0x7F]; }

namespace {

// The clock of a sample's period (counted from its start, negative in the
// period before) on which the voices read the register: a write on an
// earlier clock reaches that sample.
constexpr int8_t READ_NOW = 29;         // read after every write of the period: at once
constexpr int8_t READ_KEYS = -128;      // KON, KOFF: at key polls only
constexpr int8_t READ_FLG = -127;       // three read clocks, one per part
struct ReadClocks {
    int8_t at[128];
    constexpr ReadClocks() : at{} {
        for (int a = 0; a < 128; a++) at[a] = READ_NOW;
        for (int v = 0; v < 8; v++) {
            const int b = v * 16;
            at[b + 0] = static_cast<int8_t>(v ? 3 * v - 1 : -1);   // VOLL
            at[b + 1] = static_cast<int8_t>(at[b + 0] + 1);        // VOLR
            at[b + 2] = static_cast<int8_t>(v ? 3 * v - 3 : -11);  // PL
            at[b + 3] = static_cast<int8_t>(v ? 3 * v - 2 : -10);  // PH
            at[b + 4] = static_cast<int8_t>(v == 0 ? -15 : v == 1 ? -12 : 3 * v - 7);  // SRCN
            at[b + 5] = at[b + 2];                                 // ADSR1
            at[b + 6] = static_cast<int8_t>(v ? 3 * v - 2 : -2);   // ADSR2
            at[b + 7] = at[b + 6];                                 // GAIN
            at[b + 0xF] = static_cast<int8_t>(v == 0 ? 22 : v <= 2 ? 23 : v <= 5 ? 24 : 25);  // FIR tap v
        }
        at[0x0C] = 26;  // MVOLL
        at[0x1C] = 27;  // MVOLR
        at[0x2C] = 26;  // EVOLL
        at[0x3C] = 27;  // EVOLR
        at[0x0D] = 26;  // EFB
        at[0x2D] = -5;  // PMON
        at[0x3D] = -4;  // NON
        at[0x4D] = -4;  // EON
        at[0x5D] = -4;  // DIR
        at[0x6D] = -3;  // ESA
        at[0x4C] = READ_KEYS;
        at[0x5C] = READ_KEYS;
        at[0x6C] = READ_FLG;
        // EDL is taken when the echo position next wraps, ENDX only holds
        // what the voices set: both at once.
    }
};
constexpr ReadClocks READ_CLOCKS;

// FLG's parts: the noise rate is read on clock -2, mute on 27, echo write
// enable on 28; soft reset by each voice with its ADSR2 and GAIN.
constexpr int8_t FLG_NOISE_CLOCK = -2;
constexpr int8_t FLG_MUTE_CLOCK = 27;
constexpr int8_t FLG_ECHO_CLOCK = 28;

// Samples from the coming one until a write on clock `o` of the coming
// sample's period reaches a read on clock `at`: 0, 1 or 2. A read on the
// write's own clock comes before it.
inline uint8_t samples_until(int o, int at) { return o < at ? 0 : o < at + 32 ? 1 : 2; }

void decode_voice(DspVoice& v, uint8_t reg, uint8_t value) {
    switch (reg) {
    case 0x0: v.voll = static_cast<int8_t>(value); break;
    case 0x1: v.volr = static_cast<int8_t>(value); break;
    case 0x2: v.pitch = static_cast<uint16_t>((v.pitch & 0x3F00) | value); break;
    case 0x3: v.pitch = static_cast<uint16_t>((v.pitch & 0x00FF) | (value & 0x3F) << 8); break;
    case 0x4: v.srcn = value; break;
    case 0x5:
        v.adsr1 = value;
        v.use_gain = (value & 0x80) ? 0 : 1;
        break;
    case 0x6:
        v.adsr2 = value;
        v.sustain_boundary = static_cast<uint16_t>(((value >> 5) + 1) * 256);
        break;
    case 0x7:
        v.gain = value;
        v.direct_gain = (value & 0x80) ? 0 : 1;
        if (value & 0x80)
            v.gain_mode = (value >> 5) & 3;
        else
            v.direct_level = static_cast<uint16_t>(value * 16);
        break;
    default: break;
    }
}

}  // namespace

// What the voices see of a register from now on (the register file holds
// the SPC700's side).
static void apply_view(DspState& st, uint8_t reg, uint8_t value) {
    const uint8_t lo = reg & 15;
    const uint8_t hi = (reg >> 4) & 7;
    if (lo <= 7) {
        decode_voice(st.voice[hi], lo, value);
        return;
    }
    if (lo == 0xF) {
        st.fir[hi] = static_cast<int8_t>(value);
        return;
    }
    switch (reg) {
    case 0x0C: st.mvoll = static_cast<int8_t>(value); break;
    case 0x1C: st.mvolr = static_cast<int8_t>(value); break;
    case 0x2C: st.evoll = static_cast<int8_t>(value); break;
    case 0x3C: st.evolr = static_cast<int8_t>(value); break;
    case 0x0D: st.efb = static_cast<int8_t>(value); break;
    case 0x2D:
        for (int v = 0; v < 8; v++) st.voice[v].pmon = v >= 1 ? (value >> v) & 1 : 0;
        break;
    case 0x3D:
        for (int v = 0; v < 8; v++) st.voice[v].noise_on = (value >> v) & 1;
        break;
    case 0x4C:
        st.kon_latch = value;
        for (int v = 0; v < 8; v++) st.voice[v].keyon_pending = (value >> v) & 1;
        break;
    case 0x4D:
        for (int v = 0; v < 8; v++) st.voice[v].echo_on = (value >> v) & 1;
        break;
    case 0x5C:
        for (int v = 0; v < 8; v++) st.voice[v].keyoff = (value >> v) & 1;
        break;
    case 0x5D: st.dir = static_cast<uint16_t>(value << 8); break;
    case 0x6C:  // the noise rate, read on clock -2
        st.noise_rate = value & 31;
        st.noise_period = DSP_RATE_TABLE[value & 31];
        break;
    case DSP_PENDING_FLG_MUTE: st.mute = (value >> 6) & 1; break;
    case DSP_PENDING_FLG_SOFT_RESET | 0x00: case DSP_PENDING_FLG_SOFT_RESET | 0x10:
    case DSP_PENDING_FLG_SOFT_RESET | 0x20: case DSP_PENDING_FLG_SOFT_RESET | 0x30:
    case DSP_PENDING_FLG_SOFT_RESET | 0x40: case DSP_PENDING_FLG_SOFT_RESET | 0x50:
    case DSP_PENDING_FLG_SOFT_RESET | 0x60: case DSP_PENDING_FLG_SOFT_RESET | 0x70:
        for (int v = 0; v <= (reg >> 4); v++) st.voice[v].soft_reset = (value >> 7) & 1;
        st.soft_reset = st.voice[0].soft_reset;
        break;
    case DSP_PENDING_FLG_ECHO: st.echo_write = (value & 0x20) ? 0 : 1; break;
    case 0x6D: st.esa = static_cast<uint16_t>(value << 8); break;
    default: break;
    }
}

static DspPending pending_get(const DspState& st, uint32_t i) {
    const uint8_t* b = st.voice[i / 4].pending + 2 * (i % 4);
    return DspPending{b[0], b[1]};
}

static void pending_put(DspState& st, uint32_t i, DspPending p) {
    uint8_t* b = st.voice[i / 4].pending + 2 * (i % 4);
    b[0] = p.reg;
    b[1] = p.value;
}

// A write that reaches the voices `after` samples past the coming one (1
// or 2). A later write to the same register for the same sample replaces
// the value, which no read would have seen.
static void pend(DspState& st, uint8_t reg, uint8_t value, uint8_t after) {
    const uint8_t key = static_cast<uint8_t>(reg | (after == 2 ? DSP_PENDING_TWO : 0));
    for (uint32_t i = 0; i < st.pending_count; i++) {
        if (pending_get(st, i).reg == key) {
            pending_put(st, i, DspPending{key, value});
            return;
        }
    }
    if (st.pending_count >= DSP_PENDING_SLOTS) {
        // More writes than SPC700 instructions fit in the window: the
        // oldest lands now rather than one being lost.
        const DspPending first = pending_get(st, 0);
        apply_view(st, first.reg & 0x7F, first.value);
        for (uint32_t i = 1; i < DSP_PENDING_SLOTS; i++) pending_put(st, i - 1, pending_get(st, i));
        st.pending_count = DSP_PENDING_SLOTS - 1;
    }
    pending_put(st, st.pending_count++, DspPending{key, value});
}

void dsp_pending_land(Dsp* d) {
    DspState& st = d->st;
    uint32_t kept = 0;
    for (uint32_t i = 0; i < st.pending_count; i++) {
        DspPending p = pending_get(st, i);
        if (p.reg & DSP_PENDING_TWO) {
            p.reg &= 0x7F;
            pending_put(st, kept++, p);
        } else {
            apply_view(st, p.reg, p.value);
        }
    }
    st.pending_count = static_cast<uint8_t>(kept);
}

void dsp_write(Dsp* d, uint8_t address, uint8_t value) {
    address &= 0x7F;
    audio_trace_dsp_write(address, value);
    DspState& st = d->st;
    st.regs[address] = address == 0x7C ? 0 : value;
    const int8_t at = READ_CLOCKS.at[address];
    if (at == READ_NOW) {
        if (address == 0x7D) {
            const uint16_t len = static_cast<uint16_t>((value & 15) * 512);
            st.echo_len = len ? len : 1;  // used when the echo position next wraps
        }
        return;
    }
    if (d->write_phase == DSP_WRITE_UNTIMED) {
        apply_view(st, address, value);
        if (address == 0x6C) {
            apply_view(st, DSP_PENDING_FLG_MUTE, value);
            apply_view(st, DSP_PENDING_FLG_ECHO, value);
            apply_view(st, DSP_PENDING_FLG_SOFT_RESET | 0x70, value);
        }
        return;
    }
    // The write's clock in the coming sample's period: the last sample ran
    // on phase 0 (clock 28), so phase 1 is clock -3 and phase 0 clock 28.
    const int o = ((d->write_phase + 31) & 31) - (32 - DSP_OUTPUT_CLOCK - 1);
    uint8_t after;
    if (at == READ_KEYS) {
        // Read on clock -2 of a polling sample only; between polls nothing
        // looks.
        after = st.key_toggle && o >= -2 ? 1 : 0;
    } else if (at == READ_FLG) {
        for (const auto& [part, clock] : {std::pair{DSP_PENDING_FLG_ECHO, FLG_ECHO_CLOCK},
                                         std::pair{DSP_PENDING_FLG_MUTE, FLG_MUTE_CLOCK}}) {
            const uint8_t part_after = samples_until(o, clock);
            if (part_after) pend(st, part, value, part_after);
            else apply_view(st, part, value);
        }
        // Soft reset: the voices read it in order (clocks -2, 1, 4, ...,
        // 19), so those up to some voice wait a sample and the rest see it.
        int late = -1;
        for (int v = 0; v < 8; v++)
            if (samples_until(o, READ_CLOCKS.at[v * 16 + 6])) late = v;
        for (int v = late + 1; v < 8; v++) st.voice[v].soft_reset = (value >> 7) & 1;
        if (late >= 0) pend(st, static_cast<uint8_t>(DSP_PENDING_FLG_SOFT_RESET | late << 4), value, 1);
        else st.soft_reset = (value >> 7) & 1;
        after = samples_until(o, FLG_NOISE_CLOCK);
    } else {
        after = samples_until(o, at);
    }
    if (after) pend(st, address, value, after);
    else apply_view(st, address, value);
}

// A state saved before the voices had their sample ring: the block being
// played sat at buf[3..18] after three samples of the one before, the
// position indexed it from buf[0] and brr_addr was the next block's header.
// Its last twelve samples become the ring, the position moves with them
// (clamped into the ring) and decoding resumes with the next block, through
// the loop address when the played block had END (its flags were kept in
// the byte that now holds the ADSR1 view). The old per-voice rate counters
// have no place on the shared counter, whose value the old noise counter
// field passes on. Deterministic, though a note may skip a few samples at
// the load.
static void convert_layout0(Dsp* d) {
    DspState& st = d->st;
    for (int vi = 0; vi < 8; vi++) {
        DspVoice& v = st.voice[vi];
        int16_t old[19];
        memcpy(old, v.buf, sizeof old);
        for (int i = 0; i < 12; i++) v.buf[i] = old[7 + i];
        int index = (v.pos >> 12) - 7;
        index = index < 0 ? 0 : index > 7 ? 7 : index;
        v.pos = static_cast<uint16_t>(index << 12 | (v.pos & 0x0FFF));
        v.buf_pos = 0;
        v.brr_offset = 1;
        v.kon_delay = 0;
        const uint8_t old_block_flags = v.adsr1;
        if (old_block_flags & 1) {
            const uint16_t at = static_cast<uint16_t>(st.dir + v.srcn * 4 + 2);
            v.brr_addr = static_cast<uint16_t>(d->aram[at] | d->aram[static_cast<uint16_t>(at + 1)] << 8);
        }
    }
    st.pending_count = 0;  // reserved then: no late key writes
    st.kon_latched = 0;
    st.noise_rate = 0;
}

// A state saved while the voices read the register file at once: their view
// is the register file, and a KON or KOFF written too late for the coming
// poll (bit 0 and 1 of what is now the pending count, the values in the two
// bytes after the ring indices) lands after it. The rate counter held the
// last sample's state.
static void convert_layout1(Dsp* d) {
    DspState& st = d->st;
    const uint8_t late = st.pending_count;
    const uint8_t kon = st.kon_latched;
    const uint8_t koff = st.noise_rate;
    for (int vi = 0; vi < 8; vi++) {
        DspVoice& v = st.voice[vi];
        memset(v.pending, 0, sizeof v.pending);
        v.adsr1 = st.regs[vi * 16 + 5];
        v.adsr2 = st.regs[vi * 16 + 6];
        v.gain = st.regs[vi * 16 + 7];
        v.env_candidate = static_cast<int16_t>(v.env_level);
        v.reserved5 = 0;
        v.soft_reset = st.soft_reset;
    }
    st.pending_count = 0;
    st.kon_latched = 0;  // the old poll took its voices out of the latch
    st.noise_rate = st.regs[0x6C] & 31;
    if (late & 1) pend(st, 0x4C, kon, 1);
    if (late & 2) pend(st, 0x5C, koff, 1);
    if (st.rate_counter >= DSP_RATE_COUNTER_STATES) st.rate_counter = 0;
    st.rate_counter = static_cast<uint16_t>(st.rate_counter ? st.rate_counter - 1 : DSP_RATE_COUNTER_STATES - 1);
}

int dsp_state(Dsp* d, StateStream* s) {
    if (!s) return 0;
    DspState& st = d->st;
    state_bytes(s, &st, sizeof st);
    // Keep a damaged block from reaching outside the tables and the ring.
    st.fir_index &= 7;
    if (st.ring_write - st.ring_read > DSP_RING_FRAMES) st.ring_read = st.ring_write - DSP_RING_FRAMES;
    if (st.layout == 0) convert_layout0(d);
    if (st.layout != DSP_LAYOUT) convert_layout1(d);
    st.layout = DSP_LAYOUT;
    if (st.rate_counter >= DSP_RATE_COUNTER_STATES) st.rate_counter = 0;
    if (st.pending_count > DSP_PENDING_SLOTS) st.pending_count = DSP_PENDING_SLOTS;
    st.noise_rate &= 31;
    st.key_toggle &= 1;
    st.kon_latch = 0;  // the voices' bits are the latch
    for (int v = 0; v < 8; v++) st.kon_latch |= static_cast<uint8_t>((st.voice[v].keyon_pending & 1) << v);
    for (DspVoice& v : st.voice) {
        if (v.env_level > 2047) v.env_level = 2047;
        if (v.pos > 0x7FFF) v.pos = 0x7FFF;
        if (v.kon_delay > 5) v.kon_delay = 5;
        v.buf_pos = v.buf_pos >= 8 ? 8 : v.buf_pos >= 4 ? 4 : 0;
        v.brr_offset = static_cast<uint8_t>(v.brr_offset > 7 ? 1 : v.brr_offset | 1);
        for (int i = 0; i < 7; i++) v.buf[12 + i] = v.buf[i];  // the repeat is not trusted
    }
    return state_ok(s);
}

// ---- output ring --------------------------------------------------------
// Indices are free-running u32 counts, so every comparison is made on their
// difference modulo 2^32; a plain `<` would break when the write index wraps.

static Dsp* ring_dsp() {
    Apu* a = apu_current();
    return a ? a->dsp : nullptr;
}

uint32_t dsp_ring_pending() {
    const Dsp* d = ring_dsp();
    return d ? d->st.ring_write - d->st.ring_read : 0;
}

void dsp_ring_peek(uint32_t offset, int16_t* left, int16_t* right) {
    const Dsp* d = ring_dsp();
    DspFrame f{0, 0};
    if (d) f = d->st.ring[(d->st.ring_read + offset) % DSP_RING_FRAMES];
    if (left) *left = f.left;
    if (right) *right = f.right;
}

static uint32_t ring_take(Dsp* d, uint32_t n) {
    DspState& st = d->st;
    const uint32_t pending = st.ring_write - st.ring_read;
    const uint32_t take = n < pending ? n : pending;
    if (take) {
        const uint32_t old = st.ring_read;
        st.ring_read += take;
        audio_trace_consume(old, take, pending - take);
    }
    return take;
}

void dsp_ring_consume(uint32_t n) {
    Dsp* d = ring_dsp();
    if (d) ring_take(d, n);
}

int dsp_ring_read(DspFrame* frames, int n) {
    Dsp* d = ring_dsp();
    if (!d || n <= 0 || !frames) return 0;
    const uint32_t pending = d->st.ring_write - d->st.ring_read;
    const uint32_t want = static_cast<uint32_t>(n) < pending ? static_cast<uint32_t>(n) : pending;
    for (uint32_t i = 0; i < want; i++) frames[i] = d->st.ring[(d->st.ring_read + i) % DSP_RING_FRAMES];
    return static_cast<int>(ring_take(d, want));
}

uint32_t dsp_ring_trim(uint32_t keep) {
    Dsp* d = ring_dsp();
    if (!d) return 0;
    const uint32_t pending = d->st.ring_write - d->st.ring_read;
    if (pending <= keep) return 0;
    d->st.ring_read += pending - keep;
    return pending - keep;
}

void dsp_ring_save(Dsp* d, DspRingSnapshot* out) {
    if (!d || !out) return;
    memcpy(out->frames, d->st.ring, sizeof out->frames);
    out->write_index = d->st.ring_write;
    out->read_index = d->st.ring_read;
}

void dsp_ring_load(Dsp* d, const DspRingSnapshot* in) {
    if (!d || !in) return;
    memcpy(d->st.ring, in->frames, sizeof in->frames);
    d->st.ring_write = in->write_index;
    d->st.ring_read = in->read_index;
    if (d->st.ring_write - d->st.ring_read > DSP_RING_FRAMES)
        d->st.ring_read = d->st.ring_write - DSP_RING_FRAMES;
}

uint32_t dsp_ring_write_index(Dsp* d) { return d ? d->st.ring_write : 0; }

void dsp_ring_set_write_index(Dsp* d, uint32_t index) {
    if (!d) return;
    DspState& st = d->st;
    const uint32_t ahead = index - st.ring_read;
    // "Below the read index" means behind it modulo 2^32; never claim more
    // frames than the ring holds either.
    if (static_cast<int32_t>(ahead) < 0)
        index = st.ring_read;
    else if (ahead > DSP_RING_FRAMES)
        index = st.ring_read + DSP_RING_FRAMES;
    st.ring_write = index;
}

// --- accessors -----------------------------------------------------------

const uint8_t* dsp_regs(const Dsp* dsp) { return dsp->st.regs; }
uint32_t dsp_ring_written(const Dsp* dsp) { return dsp->st.ring_write; }
DspFrame dsp_ring_frame(const Dsp* dsp, uint32_t index) { return dsp->st.ring[index % DSP_RING_FRAMES]; }
DspState* dsp_live_state(Dsp* dsp) { return &dsp->st; }
