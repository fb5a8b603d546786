// The SA-1 and S-DD1 hot paths: an SA-1 busy for whole frames on a loop of
// I-RAM, BW-RAM and ROM accesses, a held SA-1 synced 262 times a frame, and
// the S-DD1 decompressor on a 64 KiB stream. Counters: frames_per_s (SA-1
// frames of emulated time per wall second), mb_per_s (decompressed bytes).
#include <benchmark/benchmark.h>

#include <vector>

#include "coproc/sa1.h"
#include "coproc/sdd1.h"

namespace {

constexpr uint64_t FRAME = 357368;

void BM_Sa1BusyFrame(benchmark::State& state) {
    std::vector<uint8_t> rom(0x100000, 0), bw(0x40000, 0);
    // LDA #$80; STA $2227 (BW-RAM writable); loop: LDA $0010; STA $6000;
    // LDA $8000; STA $400000; INC $12; BRA loop.
    const uint8_t prog[] = {0xA9, 0x80, 0x8D, 0x27, 0x22, 0xAD, 0x10, 0x00, 0x8D, 0x00, 0x60, 0xAD,
                            0x00, 0x80, 0x8F, 0x00, 0x00, 0x40, 0xE6, 0x12, 0x80, 0xEF};
    for (size_t i = 0; i < sizeof prog; ++i) rom[i] = prog[i];
    Sa1* c = sa1_create(rom.data(), uint32_t(rom.size()), bw.data(), uint32_t(bw.size()));
    sa1_snes_write(c, 0, 0x2203, 0x00);
    sa1_snes_write(c, 0, 0x2204, 0x80);
    sa1_snes_write(c, 0, 0x2200, 0x00);
    uint64_t t = 0;
    for (auto _ : state) {
        // The cartridge syncs the chip at every S-CPU access; 1,000 a frame.
        for (int i = 0; i < 1000; ++i) {
            t += FRAME / 1000;
            sa1_set_snes_address(c, 0x7E0000);
            sa1_run(c, t);
        }
    }
    state.counters["frames_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["instr_per_frame"] = double(sa1_instruction_count(c)) / double(state.iterations());
    sa1_free(c);
}
BENCHMARK(BM_Sa1BusyFrame)->Unit(benchmark::kMillisecond);

void BM_Sa1HeldSync(benchmark::State& state) {
    std::vector<uint8_t> rom(0x8000, 0);
    Sa1* c = sa1_create(rom.data(), uint32_t(rom.size()), nullptr, 0);
    sa1_snes_write(c, 0, 0x2200, 0x20);
    uint64_t t = 0;
    for (auto _ : state) {
        for (int line = 0; line < 262; ++line) {
            t += 1364;
            sa1_run(c, t);
        }
    }
    state.counters["frames_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    sa1_free(c);
}
BENCHMARK(BM_Sa1HeldSync);

void BM_Sdd1Decompress(benchmark::State& state) {
    // A stream of mixed codewords: escapes and plain runs in every order.
    std::vector<uint8_t> in(65536 * 2);
    uint32_t x = 1;
    for (auto& b : in) {
        x = x * 1103515245u + 12345u;
        b = uint8_t(x >> 24);
    }
    in[0] = 0x10;
    std::vector<uint8_t> out(65536);
    for (auto _ : state) {
        sdd1_decompress_buffer(out.data(), in.data(), uint32_t(in.size()), 0);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["mb_per_s"] =
        benchmark::Counter(double(state.iterations()) * 65536 / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Sdd1Decompress)->Unit(benchmark::kMillisecond);

}  // namespace
