// The S-DSP: eight BRR voices with Gaussian interpolation, ADSR/GAIN
// envelopes, noise, pitch modulation, echo with an 8-tap FIR, and the output
// ring of 8192 stereo frames at 32,040 Hz that the host output consumes.
// One `dsp_sample` per 32 SPC clocks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/util/state_stream.h"

constexpr uint32_t DSP_RING_FRAMES = 8192;
constexpr uint32_t DSP_STATE_SIZE = 33664;
constexpr uint32_t DSP_OUTPUT_HZ = 32040;

struct DspVoice {
    uint16_t pitch;       // 14 bits, as the voice reads PL and PH
    uint16_t pos;         // 0-$7FFF: ring sample index past buf_pos in bits 12-14, 12-bit fraction
    uint8_t pmon;         // pitch modulation enable
    uint8_t kon_delay;    // samples of the key-on start still to run (5 after the poll)
    // Decoded samples (15-bit): a ring of 12, oldest at buf_pos, entries
    // 12-18 repeating 0-6 so that four taps from any index read in a row.
    int16_t buf[19];
    uint8_t srcn;
    uint8_t buf_pos;      // 0, 4 or 8: where the next 4 decoded samples go
    uint16_t brr_addr;    // header of the block being decoded
    uint8_t adsr1;        // ADSR1 as the voice reads it
    uint8_t brr_offset;   // 1, 3, 5 or 7: the block's next data byte pair
    int16_t p1, p2;       // BRR filter history
    uint8_t noise_on;
    uint8_t adsr2;        // ADSR2 as the voice reads it
    // Four register writes waiting for their read clock (DspPending), the
    // DSP's queue being the slots of voices 0-7 in turn.
    uint8_t pending[8];
    int16_t env_candidate;  // the level the envelope rule last worked out, before the clamp
    uint8_t env_phase;    // DSP_ENV_*
    uint8_t gain;         // GAIN as the voice reads it
    uint16_t sustain_boundary;  // (SL + 1) * 256 of ADSR2
    uint8_t use_gain;
    uint8_t gain_mode;
    uint8_t direct_gain;
    uint8_t reserved5;
    uint16_t direct_level;  // value * 16
    uint16_t env_level;     // 0-2047
    uint8_t keyon_pending;  // the voice's bit of the KON latch
    uint8_t keyoff;         // the voice's bit of KOFF as the key poll reads it
    int16_t last_out;       // sample * envelope of the last frame
    int8_t voll, volr;
    uint8_t echo_on;
    uint8_t soft_reset;     // FLG bit 7 as the voice reads it, with its envelope registers
};
static_assert(sizeof(DspVoice) == 86);
static_assert(offsetof(DspVoice, kon_delay) == 5);
static_assert(offsetof(DspVoice, buf) == 6);
static_assert(offsetof(DspVoice, buf_pos) == 45);
static_assert(offsetof(DspVoice, brr_offset) == 49);
static_assert(offsetof(DspVoice, srcn) == 44);
static_assert(offsetof(DspVoice, brr_addr) == 46);
static_assert(offsetof(DspVoice, p1) == 50);
static_assert(offsetof(DspVoice, noise_on) == 54);
static_assert(offsetof(DspVoice, adsr1) == 48);
static_assert(offsetof(DspVoice, adsr2) == 55);
static_assert(offsetof(DspVoice, pending) == 56);
static_assert(offsetof(DspVoice, env_candidate) == 64);
static_assert(offsetof(DspVoice, gain) == 67);
static_assert(offsetof(DspVoice, env_phase) == 66);
static_assert(offsetof(DspVoice, sustain_boundary) == 68);
static_assert(offsetof(DspVoice, use_gain) == 70);
static_assert(offsetof(DspVoice, direct_level) == 74);
static_assert(offsetof(DspVoice, env_level) == 76);
static_assert(offsetof(DspVoice, keyon_pending) == 78);
static_assert(offsetof(DspVoice, last_out) == 80);
static_assert(offsetof(DspVoice, voll) == 82);
static_assert(offsetof(DspVoice, echo_on) == 84);
static_assert(offsetof(DspVoice, soft_reset) == 85);

// The `layout` byte of a saved state: 0 before the voices had their sample
// ring, start delay and the shared rate counter; 1 before every register
// had its own read clock (the voices read the register file at once, KON
// and KOFF written late for a poll waited in `pending_count` and the two
// bytes after the ring indices). Both are converted on load.
constexpr uint8_t DSP_LAYOUT = 2;
constexpr uint16_t DSP_RATE_COUNTER_STATES = 30720;

// A sample's period is the 32 clocks before its output clock's successor:
// the voices read their registers from clock -15 (in the period before) up
// to clock 29, and the frame is output on clock 28, where `dsp_sample`
// runs. A write on clock w reaches the voices in the first sample whose
// read clock for that register comes after w (a read on the write's own
// clock still sees the old value); the SPC700 reads back its write at once.
constexpr int DSP_OUTPUT_CLOCK = 28;
// Writes waiting for a later sample: at most one per SPC700 write in the
// last period and a half, an instruction taking at least four clocks.
constexpr uint8_t DSP_PENDING_SLOTS = 32;
// A pending write: its register, with the top bit set while it lands two
// samples on rather than one, then the value. FLG's parts wait under spare
// register numbers: mute and echo write enable under $7E and $6E, and its
// soft reset bit, which each voice reads on the clock of its ADSR2 and
// GAIN, under $xA for voices 0 to x.
struct DspPending {
    uint8_t reg;
    uint8_t value;
};
constexpr uint8_t DSP_PENDING_TWO = 0x80;
constexpr uint8_t DSP_PENDING_FLG_MUTE = 0x7E;
constexpr uint8_t DSP_PENDING_FLG_ECHO = 0x6E;
constexpr uint8_t DSP_PENDING_FLG_SOFT_RESET = 0x0A;  // | (last voice << 4)

enum : uint8_t { DSP_ENV_ATTACK = 0, DSP_ENV_DECAY = 1, DSP_ENV_SUSTAIN = 2, DSP_ENV_RELEASE = 4 };

struct DspFrame {
    int16_t left, right;
};

// Saved and loaded whole; little-endian.
struct DspState {
    uint8_t regs[128];  // as written, plus ENVX, OUTX, ENDX kept by the DSP
    DspVoice voice[8];
    uint16_t dir;       // DIR * 256
    uint8_t key_toggle; // 1 while the next sample polls KON and KOFF (even samples)
    uint8_t mute;
    uint8_t soft_reset;  // FLG bit 7 as voice 0 reads it (each voice keeps its own view)
    int8_t mvoll, mvolr;
    uint8_t layout;     // DSP_LAYOUT once the voices hold the fields above
    int16_t noise;      // 15-bit generator, bit 14 repeated into bit 15
    uint16_t noise_period;  // of the noise rate below
    uint16_t rate_counter;  // the next sample's state, 30,719 down to 0: the envelope and noise rates
    uint8_t echo_write;
    int8_t evoll, evolr, efb;
    uint16_t esa;         // ESA * 256
    uint16_t echo_len;    // 4-byte frames
    uint16_t echo_countdown;
    uint16_t echo_pos;
    uint8_t fir_index;
    int8_t fir[8];
    uint8_t pending_count;  // writes waiting in the voices' `pending` slots
    int16_t hist_l[8], hist_r[8];
    DspFrame ring[DSP_RING_FRAMES];
    uint32_t ring_write;  // frames ever written
    uint32_t ring_read;   // frames ever consumed
    uint8_t kon_latched;  // the voices the last poll started: the next poll's latch loses them
    uint8_t noise_rate;   // FLG bits 0-4 as the noise generator reads them
    uint8_t kon_latch;    // the KON latch, bit v = voice v's `keyon_pending`
    uint8_t reserved2;
};
static_assert(offsetof(DspState, voice) == 128);
static_assert(offsetof(DspState, dir) == 816);
static_assert(offsetof(DspState, key_toggle) == 818);
static_assert(offsetof(DspState, mute) == 819);
static_assert(offsetof(DspState, soft_reset) == 820);
static_assert(offsetof(DspState, mvoll) == 821);
static_assert(offsetof(DspState, layout) == 823);
static_assert(offsetof(DspState, noise) == 824);
static_assert(offsetof(DspState, noise_period) == 826);
static_assert(offsetof(DspState, rate_counter) == 828);
static_assert(offsetof(DspState, echo_write) == 830);
static_assert(offsetof(DspState, evoll) == 831);
static_assert(offsetof(DspState, efb) == 833);
static_assert(offsetof(DspState, esa) == 834);
static_assert(offsetof(DspState, echo_len) == 836);
static_assert(offsetof(DspState, echo_countdown) == 838);
static_assert(offsetof(DspState, echo_pos) == 840);
static_assert(offsetof(DspState, fir_index) == 842);
static_assert(offsetof(DspState, fir) == 843);
static_assert(offsetof(DspState, pending_count) == 851);
static_assert(offsetof(DspState, hist_l) == 852);
static_assert(offsetof(DspState, hist_r) == 868);
static_assert(offsetof(DspState, ring) == 884);
static_assert(offsetof(DspState, ring_write) == 33652);
static_assert(offsetof(DspState, ring_read) == 33656);
static_assert(offsetof(DspState, kon_latched) == 33660);
static_assert(offsetof(DspState, noise_rate) == 33661);
static_assert(offsetof(DspState, kon_latch) == 33662);
static_assert(sizeof(DspState) == DSP_STATE_SIZE);

struct DspShadow;

// The S-DSP record is the audio unit's own (apu_internal.h); other folders
// hold the pointer and read through these.
struct Dsp;
const uint8_t* dsp_regs(const Dsp* dsp);                 // the 128 registers
uint32_t dsp_ring_written(const Dsp* dsp);               // output frames ever written
DspFrame dsp_ring_frame(const Dsp* dsp, uint32_t index); // by free-running index
// The live saved image, for the state block and tests.
DspState* dsp_live_state(Dsp* dsp);

struct DspRingSnapshot {
    DspFrame frames[DSP_RING_FRAMES];
    uint32_t write_index;
    uint32_t read_index;
};
static_assert(sizeof(DspRingSnapshot) == 32776);

Dsp* dsp_create(uint8_t* aram);
void dsp_free(Dsp* dsp);
void dsp_reset(Dsp* dsp);
void dsp_write(Dsp* dsp, uint8_t address, uint8_t value);  // address 0-127
uint8_t dsp_read(Dsp* dsp, uint8_t address);
void dsp_sample(Dsp* dsp);
int dsp_state(Dsp* dsp, StateStream* s);

// The console's output ring (the current APU's DSP); the caller holds the
// audio lock. Indices are free-running; pending = write - read mod 2^32.
uint32_t dsp_ring_pending();
void dsp_ring_peek(uint32_t offset, int16_t* left, int16_t* right);
void dsp_ring_consume(uint32_t n);
int dsp_ring_read(DspFrame* frames, int n);  // returns frames taken
uint32_t dsp_ring_trim(uint32_t keep);       // returns frames dropped
void dsp_ring_save(Dsp* dsp, DspRingSnapshot* out);
void dsp_ring_load(Dsp* dsp, const DspRingSnapshot* in);
uint32_t dsp_ring_write_index(Dsp* dsp);  // 0 for null
void dsp_ring_set_write_index(Dsp* dsp, uint32_t index);  // never below read

// Published tables: envelope/noise periods in samples, Gaussian taps.
extern const uint16_t DSP_RATE_TABLE[32];
extern const uint16_t DSP_GAUSS_TABLE[512];
// One interpolated sample from four consecutive 15-bit samples, phase f 0-255.
int32_t dsp_gauss_interpolate(const int16_t* b, uint32_t f);
