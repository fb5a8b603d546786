// S-DSP record, register decoding, reset, state and the output ring. The
// per-sample voice, envelope and echo work is in dsp_voice.cpp.
#include "apu/dsp.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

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

static void write_voice(DspVoice& v, uint8_t reg, uint8_t value);

void dsp_reset(Dsp* d) {
    DspState& st = d->st;
    memset(&st, 0, sizeof st);
    st.regs[0x7C] = 0xFF;
    st.mute = 1;
    st.soft_reset = 1;
    st.noise = static_cast<int16_t>(0xC000);  // generator state $4000
    st.echo_write = 0;
    st.echo_len = 1;
    st.echo_countdown = 1;
    st.layout = DSP_LAYOUT;
    // Every voice register decodes from its reset value 0, as the registers
    // read: GAIN mode at direct level 0, ADSR periods from the rate table,
    // sustain boundary 256. The voice rests released.
    for (DspVoice& v : st.voice) {
        for (uint8_t reg = 0; reg < 8; reg++) write_voice(v, reg, 0);
        v.env_phase = DSP_ENV_RELEASE;
        v.brr_offset = 1;
    }
}

uint8_t dsp_read(Dsp* d, uint8_t address) { return d->st.regs[address & 0x7F]; }

static void write_voice(DspVoice& v, uint8_t reg, uint8_t value) {
    switch (reg) {
    case 0x0: v.voll = static_cast<int8_t>(value); break;
    case 0x1: v.volr = static_cast<int8_t>(value); break;
    case 0x2: v.pitch = static_cast<uint16_t>((v.pitch & 0x3F00) | value); break;
    case 0x3: v.pitch = static_cast<uint16_t>((v.pitch & 0x00FF) | (value & 0x3F) << 8); break;
    case 0x4: v.srcn = value; break;
    case 0x5:
        v.attack_period = DSP_RATE_TABLE[(value & 15) * 2 + 1];
        v.decay_period = DSP_RATE_TABLE[((value >> 4) & 7) * 2 + 16];
        v.use_gain = (value & 0x80) ? 0 : 1;
        break;
    case 0x6:
        v.sustain_period = DSP_RATE_TABLE[value & 31];
        v.sustain_boundary = static_cast<uint16_t>(((value >> 5) + 1) * 256);
        break;
    case 0x7:
        v.direct_gain = (value & 0x80) ? 0 : 1;
        if (value & 0x80) {
            v.gain_mode = (value >> 5) & 3;
            v.gain_period = DSP_RATE_TABLE[value & 31];
        } else {
            v.direct_level = static_cast<uint16_t>(value * 16);
        }
        break;
    default: break;
    }
}

// A key write the coming poll no longer sees: the next sample polls and the
// write came at or after the read clock of the period before it (phase 0
// is the sample's own clock, after the period's last).
static bool key_write_late(const Dsp* d) {
    const uint8_t p = d->write_phase;
    if (p == DSP_WRITE_UNTIMED) return false;
    return d->st.key_toggle && (p >= DSP_KEY_READ_CLOCK || p == 0);
}

void dsp_key_writes_taken_up(Dsp* d) {
    DspState& st = d->st;
    if (st.key_late & 1)
        for (int v = 0; v < 8; v++) st.voice[v].keyon_pending = (st.kon_late >> v) & 1;
    if (st.key_late & 2)
        for (int v = 0; v < 8; v++) st.voice[v].keyoff = (st.koff_late >> v) & 1;
    st.key_late = 0;
}

void dsp_write(Dsp* d, uint8_t address, uint8_t value) {
    address &= 0x7F;
    audio_trace_dsp_write(address, value);
    DspState& st = d->st;
    const uint8_t lo = address & 15;
    const uint8_t hi = address >> 4;
    if (lo <= 7) {
        write_voice(st.voice[hi], lo, value);
    } else if (lo == 0xF) {
        st.fir[hi] = static_cast<int8_t>(value);
    } else {
        switch (address) {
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
            if (key_write_late(d)) {
                st.kon_late = value;
                st.key_late |= 1;
                break;
            }
            for (int v = 0; v < 8; v++) st.voice[v].keyon_pending = (value >> v) & 1;
            break;
        case 0x4D:
            for (int v = 0; v < 8; v++) st.voice[v].echo_on = (value >> v) & 1;
            break;
        case 0x5C:
            if (key_write_late(d)) {
                st.koff_late = value;
                st.key_late |= 2;
                break;
            }
            for (int v = 0; v < 8; v++) st.voice[v].keyoff = (value >> v) & 1;
            break;
        case 0x5D: st.dir = static_cast<uint16_t>(value << 8); break;
        case 0x6C:
            st.soft_reset = (value >> 7) & 1;
            st.mute = (value >> 6) & 1;
            st.echo_write = (value & 0x20) ? 0 : 1;
            st.noise_period = DSP_RATE_TABLE[value & 31];
            break;
        case 0x6D: st.esa = static_cast<uint16_t>(value << 8); break;
        case 0x7D: {
            const uint16_t len = static_cast<uint16_t>((value & 15) * 512);
            st.echo_len = len ? len : 1;  // used when the echo position next wraps
            break;
        }
        default: break;
        }
    }
    st.regs[address] = address == 0x7C ? 0 : value;
}

// A state saved before the voices had their sample ring: the block being
// played sat at buf[3..18] after three samples of the one before, the
// position indexed it from buf[0] and brr_addr was the next block's header.
// Its last twelve samples become the ring, the position moves with them
// (clamped into the ring) and decoding resumes with the next block, through
// the loop address when the played block had END. The old per-voice rate
// counters have no place on the shared counter, whose value the old noise
// counter field passes on. Deterministic, though a note may skip a few
// samples at the load.
static void convert_old_layout(Dsp* d) {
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
        v.env_counter = 0;
        if (v.block_flags & 1) {
            const uint16_t at = static_cast<uint16_t>(st.dir + v.srcn * 4 + 2);
            v.brr_addr = static_cast<uint16_t>(d->aram[at] | d->aram[static_cast<uint16_t>(at + 1)] << 8);
        }
        v.block_flags = 0;
    }
    st.layout = DSP_LAYOUT;
}

int dsp_state(Dsp* d, StateStream* s) {
    if (!s) return 0;
    DspState& st = d->st;
    state_bytes(s, &st, sizeof st);
    // Keep a damaged block from reaching outside the tables and the ring.
    st.fir_index &= 7;
    if (st.ring_write - st.ring_read > DSP_RING_FRAMES) st.ring_read = st.ring_write - DSP_RING_FRAMES;
    if (st.layout != DSP_LAYOUT) convert_old_layout(d);
    if (st.rate_counter >= DSP_RATE_COUNTER_STATES) st.rate_counter = 0;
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
