// APU + S-DSP speed: 60 emulated seconds of an SPC700 program keeping eight
// voices playing with echo on, run in per-frame batches as the console does.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

#include "apu/apu.h"
#include "apu/apu_internal.h"  // the audio unit's own benchmark sees its record
#include "apu/spc700.h"

namespace {

// Writes DSP register `reg` = `val` from the SPC700 program (MOV $F2,#r; MOV $F3,#v).
size_t put_reg(uint8_t* p, uint8_t reg, uint8_t val) {
    const uint8_t code[6] = {0x8F, reg, 0xF2, 0x8F, val, 0xF3};
    memcpy(p, code, 6);
    return 6;
}

Apu* eight_voice_apu() {
    Apu* a = apu_create();
    apu_reset(a);
    a->ipl_mapped = 0;
    uint8_t* m = a->aram;
    // Directory at $0300: source 0 at $0400, looping on itself.
    m[0x300] = 0x00; m[0x301] = 0x04; m[0x302] = 0x00; m[0x303] = 0x04;
    // A filtered, looping BRR block (filter 1, shift 10) so decoding does work.
    const uint8_t brr[9] = {0xA7, 0x17, 0x7F, 0x31, 0xC4, 0x9A, 0xE2, 0x05, 0x6B};
    memcpy(m + 0x400, brr, 9);
    size_t pc = 0x200;
    pc += put_reg(m + pc, 0x6C, 0x00);  // echo writes on
    pc += put_reg(m + pc, 0x5D, 0x03);
    pc += put_reg(m + pc, 0x6D, 0x80);  // echo buffer at $8000
    pc += put_reg(m + pc, 0x7D, 0x04);  // 2048 frames
    pc += put_reg(m + pc, 0x0D, 0x40);
    pc += put_reg(m + pc, 0x0C, 0x50);
    pc += put_reg(m + pc, 0x1C, 0x50);
    pc += put_reg(m + pc, 0x2C, 0x30);
    pc += put_reg(m + pc, 0x3C, 0x30);
    for (uint8_t j = 0; j < 8; j++) pc += put_reg(m + pc, uint8_t(j << 4 | 0x0F), uint8_t(j == 0 ? 0x7F : 0x08));
    for (uint8_t v = 0; v < 8; v++) {
        const uint8_t b = uint8_t(v << 4);
        pc += put_reg(m + pc, b | 0, 0x20);
        pc += put_reg(m + pc, b | 1, 0x20);
        pc += put_reg(m + pc, b | 2, uint8_t(0x40 + v * 0x11));
        pc += put_reg(m + pc, b | 3, uint8_t(0x04 + v));
        pc += put_reg(m + pc, b | 4, 0x00);
        pc += put_reg(m + pc, b | 5, 0x8F);
        pc += put_reg(m + pc, b | 6, 0xF0);
    }
    pc += put_reg(m + pc, 0x4D, 0xFF);  // echo on every voice
    pc += put_reg(m + pc, 0x2D, 0x02);  // voice 1 modulated by voice 0
    pc += put_reg(m + pc, 0x4C, 0xFF);
    // Main loop: poll a timer and count, as a sound driver's tick does.
    const uint8_t loop[] = {0x8F, 0x10, 0xFA,  // MOV $FA,#16
                            0x8F, 0x01, 0xF1,  // MOV $F1,#1
                            0xE4, 0xFD,        // MOV A,$FD
                            0xF0, 0xFC,        // BEQ back to the read
                            0xAB, 0x00,        // INC $00
                            0x2F, 0xF8};       // BRA to the read
    memcpy(m + pc, loop, sizeof loop);
    a->spc->PC = 0x200;
    return a;
}

}  // namespace

// Each frame's clocks in one batched run, as the console's catch-up runs them
// (by_step = 0), or one apu_step call per clock (by_step = 1) for comparison.
static void run_sixty_seconds(benchmark::State& state, bool by_step) {
    Apu* a = eight_voice_apu();
    const uint64_t frame_clocks = APU_DEFAULT_SPC_HZ / 60;
    for (auto _ : state) {
        for (int frame = 0; frame < 3600; frame++) {
            if (by_step) {
                for (uint64_t i = 0; i < frame_clocks; i++) apu_step(a);
            } else {
                apu_run_clocks(a, frame_clocks);
            }
            a->dsp->st.ring_read = a->dsp->st.ring_write;  // the host takes each frame's share
        }
        benchmark::DoNotOptimize(a->dsp->st.ring_write);
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["x_realtime"] = benchmark::Counter(60.0 * runs, benchmark::Counter::kIsRate);
    state.counters["frames_per_s"] = benchmark::Counter(3600.0 * runs, benchmark::Counter::kIsRate);
    apu_free(a);
}

static void BM_ApuSixtySeconds(benchmark::State& state) { run_sixty_seconds(state, false); }
static void BM_ApuSixtySecondsByStep(benchmark::State& state) { run_sixty_seconds(state, true); }
BENCHMARK(BM_ApuSixtySeconds)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ApuSixtySecondsByStep)->Unit(benchmark::kMillisecond)->Iterations(3);
