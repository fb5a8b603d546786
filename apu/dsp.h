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
    uint16_t pitch;       // 14 bits
    uint16_t pos;         // 0-$7FFF: ring sample index past buf_pos in bits 12-14, 12-bit fraction
    uint8_t pmon;         // pitch modulation enable
    uint8_t kon_delay;    // samples of the key-on start still to run (5 after the poll)
    // Decoded samples (15-bit): a ring of 12, oldest at buf_pos, entries
    // 12-18 repeating 0-6 so that four taps from any index read in a row.
    int16_t buf[19];
    uint8_t srcn;
    uint8_t buf_pos;      // 0, 4 or 8: where the next 4 decoded samples go
    uint16_t brr_addr;    // header of the block being decoded
    uint8_t block_flags;  // unused (0); the header is read from audio RAM each sample
    uint8_t brr_offset;   // 1, 3, 5 or 7: the block's next data byte pair
    int16_t p1, p2;       // BRR filter history
    uint8_t noise_on;
    uint8_t reserved3;
    uint16_t attack_period, decay_period, sustain_period, gain_period;  // samples per step
    uint16_t env_counter;  // unused (0): the rates run on the DSP's one counter
    uint8_t env_phase;    // DSP_ENV_*
    uint8_t reserved4;
    uint16_t sustain_boundary;  // (SL + 1) * 256
    uint8_t use_gain;
    uint8_t gain_mode;
    uint8_t direct_gain;
    uint8_t reserved5;
    uint16_t direct_level;  // value * 16
    uint16_t env_level;     // 0-2047
    uint8_t keyon_pending;
    uint8_t keyoff;
    int16_t last_out;       // sample * envelope of the last frame
    int8_t voll, volr;
    uint8_t echo_on;
    uint8_t reserved6;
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
static_assert(offsetof(DspVoice, attack_period) == 56);
static_assert(offsetof(DspVoice, env_counter) == 64);
static_assert(offsetof(DspVoice, env_phase) == 66);
static_assert(offsetof(DspVoice, sustain_boundary) == 68);
static_assert(offsetof(DspVoice, use_gain) == 70);
static_assert(offsetof(DspVoice, direct_level) == 74);
static_assert(offsetof(DspVoice, env_level) == 76);
static_assert(offsetof(DspVoice, keyon_pending) == 78);
static_assert(offsetof(DspVoice, last_out) == 80);
static_assert(offsetof(DspVoice, voll) == 82);
static_assert(offsetof(DspVoice, echo_on) == 84);

// A state whose `layout` byte is 0 was saved before the voices had their
// sample ring, start delay and the shared rate counter; its voices are
// converted on load.
constexpr uint8_t DSP_LAYOUT = 1;
constexpr uint16_t DSP_RATE_COUNTER_STATES = 30720;
// KON and KOFF are read once per key poll (every other sample), at clock 27
// of the period before the poll's sample: a write from that clock on waits
// for the next poll, two samples later.
constexpr uint8_t DSP_KEY_READ_CLOCK = 27;

enum : uint8_t { DSP_ENV_ATTACK = 0, DSP_ENV_DECAY = 1, DSP_ENV_SUSTAIN = 2, DSP_ENV_RELEASE = 4 };

struct DspFrame {
    int16_t left, right;
};

// Saved and loaded whole; little-endian.
struct DspState {
    uint8_t regs[128];  // as written, plus ENVX, OUTX, ENDX kept by the DSP
    DspVoice voice[8];
    uint16_t dir;       // DIR * 256
    uint8_t key_toggle; // keys are looked at only while 1
    uint8_t mute;
    uint8_t soft_reset;
    int8_t mvoll, mvolr;
    uint8_t layout;     // DSP_LAYOUT once the voices hold the fields above
    int16_t noise;      // 15-bit generator, bit 14 repeated into bit 15
    uint16_t noise_period;
    uint16_t rate_counter;  // 30,719 down to 0, one step per sample: the envelope and noise rates
    uint8_t echo_write;
    int8_t evoll, evolr, efb;
    uint16_t esa;         // ESA * 256
    uint16_t echo_len;    // 4-byte frames
    uint16_t echo_countdown;
    uint16_t echo_pos;
    uint8_t fir_index;
    int8_t fir[8];
    uint8_t key_late;   // bit 0: a KON, bit 1: a KOFF written too late for the coming poll
    int16_t hist_l[8], hist_r[8];
    DspFrame ring[DSP_RING_FRAMES];
    uint32_t ring_write;  // frames ever written
    uint32_t ring_read;   // frames ever consumed
    uint8_t kon_late;     // the late writes' values, taken up after that poll
    uint8_t koff_late;
    uint8_t reserved2[2];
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
static_assert(offsetof(DspState, key_late) == 851);
static_assert(offsetof(DspState, hist_l) == 852);
static_assert(offsetof(DspState, hist_r) == 868);
static_assert(offsetof(DspState, ring) == 884);
static_assert(offsetof(DspState, ring_write) == 33652);
static_assert(offsetof(DspState, ring_read) == 33656);
static_assert(offsetof(DspState, kon_late) == 33660);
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
