// One S-DSP output frame: voices (BRR decode, Gaussian interpolation,
// envelopes, pitch modulation, noise), the mix, echo with its FIR, the noise
// generator and the output ring.
#include <emmintrin.h>

#include <cstdint>
#include <cstring>

#include "apu/audio_trace.h"
#include "apu/apu_internal.h"
#include "apu/dsp.h"
#include "apu/dsp_shadow.h"

namespace {

inline int32_t clamp16(int32_t v) { return v < -32768 ? -32768 : v > 32767 ? 32767 : v; }
inline int32_t wrap16(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }
// 15-bit value kept in 16 bits: doubled, wrapped, halved arithmetically.
inline int32_t keep15(int32_t v) { return wrap16(v * 2) >> 1; }

inline uint16_t read16(const uint8_t* aram, uint16_t addr) {
    return static_cast<uint16_t>(aram[addr] | aram[static_cast<uint16_t>(addr + 1)] << 8);
}

// Four samples through BRR filter F; p1 and p2 carry the history.
template <int F>
inline void brr_filter(const int32_t* raw, int32_t* out, int32_t& p1, int32_t& p2) {
    for (int i = 0; i < 4; i++) {
        int32_t s = raw[i];
        if constexpr (F == 1) s += p1 + ((-p1) >> 4);
        if constexpr (F == 2) s += 2 * p1 + ((-3 * p1) >> 5) - p2 + (p2 >> 4);
        if constexpr (F == 3) s += 2 * p1 + ((-13 * p1) >> 6) - p2 + ((3 * p2) >> 4);
        s = keep15(clamp16(s));
        out[i] = s;
        p2 = p1;
        p1 = s;
    }
}

// The next four samples of the block at brr_addr (two data bytes, high
// nibble first) into the ring at buf_pos, the oldest four there; past the
// block's last pair the voice moves to the next block, or through the
// directory's loop address when the header has END, which sets ENDX.
void brr_decode_four(Dsp* d, DspVoice& v, int index, uint8_t header) {
    DspState& st = d->st;
    const uint8_t* aram = d->aram;
    const uint8_t b0 = aram[static_cast<uint16_t>(v.brr_addr + v.brr_offset)];
    const uint8_t b1 = aram[static_cast<uint16_t>(v.brr_addr + v.brr_offset + 1)];
    int32_t raw[4] = {(b0 >> 4 ^ 8) - 8, ((b0 & 15) ^ 8) - 8, (b1 >> 4 ^ 8) - 8, ((b1 & 15) ^ 8) - 8};
    const int filter = (header >> 2) & 3;
    const int shift = header >> 4;
    if (shift <= 12) {
        for (int32_t& n : raw) n = (n * (1 << shift)) >> 1;
    } else {
        for (int32_t& n : raw) n = n < 0 ? -2048 : 0;
    }
    int32_t p1 = v.p1, p2 = v.p2;
    int32_t out[4];
    switch (filter) {
    case 0: brr_filter<0>(raw, out, p1, p2); break;
    case 1: brr_filter<1>(raw, out, p1, p2); break;
    case 2: brr_filter<2>(raw, out, p1, p2); break;
    default: brr_filter<3>(raw, out, p1, p2); break;
    }
    v.p1 = static_cast<int16_t>(p1);
    v.p2 = static_cast<int16_t>(p2);
    const uint32_t at = v.buf_pos;
    for (uint32_t i = 0; i < 4; i++) {
        v.buf[at + i] = static_cast<int16_t>(out[i]);
        if (at + i < 7) v.buf[at + i + 12] = static_cast<int16_t>(out[i]);  // the repeat
    }
    v.buf_pos = static_cast<uint8_t>(at == 8 ? 0 : at + 4);
    v.brr_offset = static_cast<uint8_t>(v.brr_offset + 2);
    if (v.brr_offset >= 9) {
        v.brr_offset = 1;
        v.brr_addr = static_cast<uint16_t>(v.brr_addr + 9);
        if (header & 1) {
            v.brr_addr = read16(aram, static_cast<uint16_t>(st.dir + v.srcn * 4 + 2));
            st.regs[0x7C] |= static_cast<uint8_t>(1u << index);
        }
    }
}

// The envelope and noise rates all run on one counter that steps down once
// per sample through 30,720 states (a multiple of every period, so the wrap
// keeps each rate's spacing). Rate r fires when (counter + offset) is a
// multiple of its period; the offset depends on r mod 3, so rates of one
// family fire on shared samples and the others in between. One word per
// counter state holds the rates that fire there (bit r), so the per-sample
// question is a load and a shift.
struct RateFires {
    uint32_t mask[DSP_RATE_COUNTER_STATES];
    RateFires() {
        static constexpr uint16_t OFFSET[3] = {536, 0, 1040};
        memset(mask, 0, sizeof mask);
        for (uint32_t r = 1; r < 32; r++) {
            const uint32_t period = DSP_RATE_TABLE[r];
            // The first counter value c with (c + offset) mod period = 0.
            const uint32_t first = (period - OFFSET[r % 3] % period) % period;
            for (uint32_t c = first; c < DSP_RATE_COUNTER_STATES; c += period) mask[c] |= 1u << r;
        }
    }
};
const RateFires& rate_fires_table() {
    static const RateFires t;
    return t;
}

inline bool rate_fires(uint32_t mask, uint32_t rate) { return (mask >> rate) & 1; }

// The envelope for the next sample. The candidate level is worked out on
// every sample, and so are the phase changes it causes; the level itself is
// stored only on samples where the rate of the rule in force fires.
void envelope_step(DspVoice& v, uint32_t fires) {
    int32_t e = v.env_level;
    if (v.env_phase == DSP_ENV_RELEASE) {
        e -= 8;
        v.env_level = static_cast<uint16_t>(e < 0 ? 0 : e);
        return;
    }
    uint32_t rate;
    uint8_t boundary_reg;  // its top three bits give the sustain boundary
    if (v.adsr1 & 0x80) {
        boundary_reg = v.adsr2;
        if (v.env_phase == DSP_ENV_ATTACK) {
            rate = (v.adsr1 & 15) * 2u + 1;
            e += rate < 31 ? 32 : 1024;
        } else {
            e = e - 1 - ((e - 1) >> 8);
            rate = v.env_phase == DSP_ENV_DECAY ? ((v.adsr1 >> 4) & 7) * 2u + 16 : v.adsr2 & 31u;
        }
    } else {
        const uint8_t gain = v.gain;
        boundary_reg = gain;
        if (!(gain & 0x80)) {
            e = gain * 16;
            rate = 31;
        } else {
            rate = gain & 31u;
            switch ((gain >> 5) & 3) {
            case 0: e -= 32; break;
            case 1: e = e - 1 - ((e - 1) >> 8); break;
            case 2: e += 32; break;
            default:
                // The bend is decided by the last candidate, not the stored
                // level; a negative candidate counts as above it.
                e += static_cast<uint32_t>(static_cast<int32_t>(v.env_candidate)) < 0x600 ? 32 : 8;
                break;
            }
        }
    }
    if (v.env_phase == DSP_ENV_DECAY && (e >> 8) == (boundary_reg >> 5)) v.env_phase = DSP_ENV_SUSTAIN;
    v.env_candidate = static_cast<int16_t>(e);
    if (e < 0 || e > 0x7FF) {
        e = e < 0 ? 0 : 0x7FF;
        if (v.env_phase == DSP_ENV_ATTACK) v.env_phase = DSP_ENV_DECAY;
    }
    if (rate_fires(fires, rate)) v.env_level = static_cast<uint16_t>(e);
}

}  // namespace

namespace {
// The four taps for each phase side by side (oldest sample first), so one
// index finds them all.
struct GaussTaps {
    int16_t t[256][4];
    GaussTaps() {
        for (int f = 0; f < 256; f++) {
            t[f][0] = static_cast<int16_t>(DSP_GAUSS_TABLE[255 - f]);
            t[f][1] = static_cast<int16_t>(DSP_GAUSS_TABLE[511 - f]);
            t[f][2] = static_cast<int16_t>(DSP_GAUSS_TABLE[256 + f]);
            t[f][3] = static_cast<int16_t>(DSP_GAUSS_TABLE[f]);
        }
    }
};
const GaussTaps s_gauss;

inline int32_t gauss(const int16_t* b, uint32_t f) {
    const int16_t* g = s_gauss.t[f];
    int32_t s = (g[0] * b[0]) >> 10;
    s += (g[1] * b[1]) >> 10;
    s += (g[2] * b[2]) >> 10;
    s = wrap16(s);
    s += (g[3] * b[3]) >> 10;
    return clamp16(s) >> 1;
}
}  // namespace

namespace {
// Which of the four sums a voice adds to: the main pair always, the echo
// pair when the voice's echo is on.
const __m128i ECHO_MASK[2] = {_mm_set_epi32(0, 0, -1, -1), _mm_set_epi32(-1, -1, -1, -1)};
}  // namespace

namespace {
// The FIR's first seven taps for each history position k: tap j meets
// history entry (k + 1 + j) mod 8, so lane i holds the tap for entry i and
// lane k (the eighth tap, added apart) holds 0. Rebuilt whenever the taps
// differ from the ones the table was made from.
void fir_rotations(Dsp* d) {
    const int8_t* fir = d->st.fir;
    for (int k = 0; k < 8; k++)
        for (int i = 0; i < 8; i++) d->fir_rot[k][i] = i == k ? 0 : fir[(i - k - 1) & 7];
    memcpy(d->fir_seen, fir, sizeof d->fir_seen);
    d->fir_ready = 1;
}

// Sum over the eight lanes of (history * tap) >> 6, each product exact in
// 32 bits before its shift, as the scalar sum of seven products.
inline int32_t fir_seven(const int16_t* hist, const int16_t* taps) {
    const __m128i h = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hist));
    const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(taps));
    const __m128i lo = _mm_mullo_epi16(h, t);
    const __m128i hi = _mm_mulhi_epi16(h, t);
    __m128i sum = _mm_add_epi32(_mm_srai_epi32(_mm_unpacklo_epi16(lo, hi), 6),
                                _mm_srai_epi32(_mm_unpackhi_epi16(lo, hi), 6));
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0x4E));
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0xB1));
    return _mm_cvtsi128_si32(sum);
}
}  // namespace

int32_t dsp_gauss_interpolate(const int16_t* b, uint32_t f) { return gauss(b, f); }

void dsp_sample(Dsp* d) {
    DspState& st = d->st;
    // Sample n runs on the shared counter's state -n (mod 30,720); the noise
    // generator steps on it at the start of the sample, so the voices hear
    // the new value at once.
    const uint32_t counter = st.rate_counter < DSP_RATE_COUNTER_STATES ? st.rate_counter : 0;
    st.rate_counter = static_cast<uint16_t>(counter ? counter - 1u : DSP_RATE_COUNTER_STATES - 1u);
    const uint32_t fires = rate_fires_table().mask[counter];
    if (rate_fires(fires, st.noise_rate & 31u)) {
        const uint32_t n = static_cast<uint16_t>(st.noise) & 0x7FFF;
        const uint32_t next = (((n ^ (n >> 1)) & 1) << 14) | ((n >> 1) & 0x3FFF);
        st.noise = static_cast<int16_t>(static_cast<int16_t>(static_cast<uint16_t>(next << 1)) >> 1);
    }
    // The four sums (main left, right, echo left, right), each saturated to
    // 16 bits after every voice, move together in one vector: a saturating
    // pack does the four clamps at once.
    __m128i sums = _mm_setzero_si128();
    int32_t prev_out = 0;
    // A key poll latches KON as it stands; the next poll's latch loses these
    // voices again.
    const uint32_t kon = st.key_toggle ? st.kon_latch : 0u;
    for (int vi = 0; vi < 8; vi++) {
        DspVoice& v = st.voice[vi];
        // A silent voice that cannot move: pitch 0 (modulated or not) never
        // decodes, a released envelope at 0 stays there and no key-on waits
        // or runs, so all the step would do is write zeros.
        if (v.pitch == 0 && v.env_level == 0 && v.env_phase == DSP_ENV_RELEASE && !v.keyon_pending &&
            !v.kon_delay) {
            st.regs[vi * 16 + 8] = 0;
            st.regs[vi * 16 + 9] = 0;
            v.last_out = 0;
            prev_out = 0;
            continue;
        }
        // A modulated pitch may reach almost twice $3FFF; only the
        // position it moves is limited.
        int32_t pitch = v.pitch;
        if (vi >= 1 && v.pmon) pitch = (((prev_out >> 4) + 1024) * pitch) >> 10;
        // The header of the block being decoded is read on every sample.
        uint8_t header = d->aram[v.brr_addr];
        if (v.kon_delay) {
            // The start: on the first of five samples the voice goes back to
            // the sample's start address with an empty ring; on the middle
            // three one group of four samples is decoded each, ahead of use;
            // the position and the envelope stay at 0 throughout.
            if (v.kon_delay == 5) {
                v.brr_addr = read16(d->aram, static_cast<uint16_t>(st.dir + v.srcn * 4));
                v.brr_offset = 1;
                v.buf_pos = 0;
                // The filter's history is the two ring samples before the
                // write position, which the start does not clear.
                v.p1 = v.buf[11];
                v.p2 = v.buf[10];
                header = 0;  // not yet the new block's
            }
            v.env_level = 0;
            v.env_candidate = 0;
            v.kon_delay--;
            v.pos = (v.kon_delay & 3) ? 0x4000 : 0;
            pitch = 0;
        }

        int32_t s;
        if (v.noise_on)
            s = st.noise;
        else
            s = gauss(v.buf + v.buf_pos + (v.pos >> 12), (v.pos >> 4) & 255);
        int32_t e = v.env_level;
        const int32_t o = wrap16((s * e) >> 11);
        st.regs[vi * 16 + 8] = static_cast<uint8_t>(e >> 4);
        st.regs[vi * 16 + 9] = static_cast<uint8_t>(o >> 7);
        v.last_out = static_cast<int16_t>(o);
        prev_out = o;

        // Silence at once on a soft reset or while an END block without
        // LOOP is being decoded.
        if (v.soft_reset || (header & 3) == 1) {
            v.env_phase = DSP_ENV_RELEASE;
            v.env_level = 0;
        }
        if (st.key_toggle) {
            // KOFF releases first; a latched KON then starts the voice all
            // the same.
            if (v.keyoff) v.env_phase = DSP_ENV_RELEASE;
            if ((kon >> vi) & 1) {
                st.regs[0x7C] &= static_cast<uint8_t>(~(1u << vi));
                v.kon_delay = 5;
                v.env_phase = DSP_ENV_ATTACK;
            }
        }
        if (!v.kon_delay) envelope_step(v, fires);

        if (v.pos >= 0x4000) brr_decode_four(d, v, vi, header);
        const uint32_t next = (v.pos & 0x3FFFu) + static_cast<uint32_t>(pitch);
        v.pos = static_cast<uint16_t>(next > 0x7FFF ? 0x7FFF : next);

        const int32_t ol = (o * v.voll) >> 6;
        const int32_t orr = (o * v.volr) >> 6;
        const __m128i add = _mm_and_si128(_mm_set_epi32(orr, ol, orr, ol), ECHO_MASK[v.echo_on != 0]);
        sums = _mm_add_epi32(sums, add);
        const __m128i packed = _mm_packs_epi32(sums, sums);
        sums = _mm_srai_epi32(_mm_unpacklo_epi16(packed, packed), 16);
    }
    const int32_t left = _mm_cvtsi128_si32(sums);
    const int32_t right = _mm_cvtsi128_si32(_mm_shuffle_epi32(sums, 0x55));
    const int32_t echo_l = _mm_cvtsi128_si32(_mm_shuffle_epi32(sums, 0xAA));
    const int32_t echo_r = _mm_cvtsi128_si32(_mm_shuffle_epi32(sums, 0xFF));

    int32_t main_l = clamp16((left * st.mvoll) >> 7);
    int32_t main_r = clamp16((right * st.mvolr) >> 7);
    if (d->shadow) [[unlikely]]
        dsp_shadow_mix(d->shadow, d, main_l, main_r, &main_l, &main_r);

    // Echo: read the oldest frame into the FIR history, filter, write back.
    const uint16_t a = static_cast<uint16_t>(st.esa + st.echo_pos * 4);
    const uint8_t k = st.fir_index & 7;
    st.hist_l[k] = static_cast<int16_t>(static_cast<int16_t>(read16(d->aram, a)) >> 1);
    st.hist_r[k] = static_cast<int16_t>(static_cast<int16_t>(read16(d->aram, static_cast<uint16_t>(a + 2))) >> 1);
    if (memcmp(d->fir_seen, st.fir, sizeof st.fir) != 0 || !d->fir_ready) [[unlikely]]
        fir_rotations(d);
    int32_t fir_l = fir_seven(st.hist_l, d->fir_rot[k]);
    int32_t fir_r = fir_seven(st.hist_r, d->fir_rot[k]);
    fir_l = wrap16(fir_l) + ((st.fir[7] * st.hist_l[k]) >> 6);
    fir_r = wrap16(fir_r) + ((st.fir[7] * st.hist_r[k]) >> 6);
    fir_l = clamp16(fir_l) & ~1;
    fir_r = clamp16(fir_r) & ~1;

    if (st.echo_write) {
        const int32_t wl = clamp16(echo_l + ((fir_l * st.efb) >> 7)) & ~1;
        const int32_t wr = clamp16(echo_r + ((fir_r * st.efb) >> 7)) & ~1;
        d->aram[a] = static_cast<uint8_t>(wl);
        d->aram[static_cast<uint16_t>(a + 1)] = static_cast<uint8_t>(wl >> 8);
        d->aram[static_cast<uint16_t>(a + 2)] = static_cast<uint8_t>(wr);
        d->aram[static_cast<uint16_t>(a + 3)] = static_cast<uint8_t>(wr >> 8);
    }
    st.fir_index = (k + 1) & 7;
    st.echo_pos++;
    st.echo_countdown--;
    if (st.echo_countdown == 0) {
        st.echo_pos = 0;
        st.echo_countdown = st.echo_len;
    }

    int32_t out_l = 0, out_r = 0;
    if (!st.mute) {
        out_l = clamp16(main_l + ((fir_l * st.evoll) >> 7));
        out_r = clamp16(main_r + ((fir_r * st.evolr) >> 7));
    }

    const uint32_t pending = st.ring_write - st.ring_read;
    int dropped = 1;
    uint32_t after = pending;
    if (pending < DSP_RING_FRAMES) {
        st.ring[st.ring_write % DSP_RING_FRAMES] = DspFrame{static_cast<int16_t>(out_l), static_cast<int16_t>(out_r)};
        st.ring_write++;
        dropped = 0;
        after = pending + 1;
    }
    audio_trace_sample(static_cast<int16_t>(out_l), static_cast<int16_t>(out_r), dropped, after);
    if (st.key_toggle) st.kon_latched = static_cast<uint8_t>(kon);
    if (st.pending_count) [[unlikely]]
        dsp_pending_land(d);
    st.key_toggle ^= 1;
    if (st.key_toggle && (st.kon_latch & st.kon_latched)) {
        // Clock -3 of the polling sample: the latch loses the voices the
        // last poll started, so a KON bit left set starts its voice once.
        // A write from here on is seen by the latch (clock -2) or the next.
        st.kon_latch &= static_cast<uint8_t>(~st.kon_latched);
        for (int vi = 0; vi < 8; vi++) st.voice[vi].keyon_pending = (st.kon_latch >> vi) & 1;
    }
}
