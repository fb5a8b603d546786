// A reset S-DSP over its own audio RAM, for the S-DSP tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "apu/apu_internal.h"  // the audio unit's own tests see its records
#include "apu/dsp.h"

struct DspRig {
    std::vector<uint8_t> aram = std::vector<uint8_t>(65536, 0);
    Dsp* d;
    DspRig() {
        d = dsp_create(aram.data());
        dsp_reset(d);
        w(0x6C, 0x20);  // out of soft reset, unmuted, echo writes off
        w(0x5D, 0x01);  // directory at $0100
    }
    ~DspRig() { dsp_free(d); }
    DspRig(const DspRig&) = delete;
    DspRig& operator=(const DspRig&) = delete;
    void w(uint8_t reg, uint8_t v) { dsp_write(d, reg, v); }
    void samples(int n) {
        for (int i = 0; i < n; i++) dsp_sample(d);
    }
    DspVoice& v0() { return d->st.voice[0]; }
    DspVoice& v1() { return d->st.voice[1]; }
    // Sample 0 at `addr` (start and loop), block bytes there.
    void sample_at(uint16_t addr, std::initializer_list<uint8_t> block, uint16_t loop = 0) {
        aram[0x100] = static_cast<uint8_t>(addr);
        aram[0x101] = static_cast<uint8_t>(addr >> 8);
        const uint16_t l = loop ? loop : addr;
        aram[0x102] = static_cast<uint8_t>(l);
        aram[0x103] = static_cast<uint8_t>(l >> 8);
        for (uint8_t b : block) aram[addr++] = b;
    }
    // Keys voice 0 on, whatever the key phase: after the sample that sees
    // the key-on (it plays on as before).
    void key_on(uint8_t voices = 0x01) {
        w(0x4C, voices);
        while (!d->st.voice[__builtin_ctz(voices)].kon_delay) samples(1);
        w(0x4C, 0x00);
    }
    uint8_t envx(int v) { return dsp_read(d, static_cast<uint8_t>(v * 16 + 8)); }
    uint8_t outx(int v) { return dsp_read(d, static_cast<uint8_t>(v * 16 + 9)); }
};
