// The coprocessors' hot paths: the DSP-1 interpreter on a polling firmware
// (one emulated second per iteration, 7.6 M instructions), the
// firmware-free model's Parameter, 64 Projects and a 224-line Raster, a CX4
// busy for a whole frame, and a halted CX4 synced 262 times a frame.
// Counters: realtime_x (emulated time per wall time), instr_per_s.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "coproc/cx4.h"
#include "coproc/dsp1.h"

namespace {

constexpr uint64_t MASTER_HZ = 21477272;
// 262 lines of 1,364 master cycles.
constexpr uint64_t FRAME = 357368;

// Loops forever on "RQM clear" while counting in A: the firmware's idle
// poll between commands.
Dsp1* polling_dsp1() {
    std::vector<uint8_t> img(DSP1_FIRMWARE_SIZE, 0);
    const uint32_t words[] = {0x090000, 0x978000};  // OP INC A; JRQM-clear 0
    for (int i = 0; i < 2; ++i) {
        // Each 24-bit instruction is stored low byte first: 0x978000 becomes 00 80 97.
        img[3 * i] = uint8_t(words[i]);
        img[3 * i + 1] = uint8_t(words[i] >> 8);
        img[3 * i + 2] = uint8_t(words[i] >> 16);
    }
    // The loader takes a path, so the image goes through a temp file, which is removed once it is
    // loaded.
    char path[] = "/tmp/zep_bench_dsp1_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0 || write(fd, img.data(), img.size()) != ssize_t(img.size())) std::abort();
    close(fd);
    Dsp1* d = dsp1_create();
    std::FILE* quiet = std::freopen("/dev/null", "w", stderr);
    (void)quiet;
    if (!dsp1_load_firmware_file(d, path)) std::abort();
    unlink(path);
    dsp1_reset(d, 0);
    return d;
}

void BM_Dsp1Interpreter(benchmark::State& state) {
    Dsp1* d = polling_dsp1();
    uint64_t t = 0;
    for (auto _ : state) {
        // The chip is given an absolute master time to run up to, not a length, so the target
        // grows by one emulated second per iteration. That is why the iteration count below serves
        // as the emulated seconds.
        t += MASTER_HZ;
        dsp1_run(d, t);
    }
    const double secs = double(state.iterations());
    state.counters["realtime_x"] = benchmark::Counter(secs, benchmark::Counter::kIsRate);
    state.counters["instr_per_s"] =
        benchmark::Counter(double(dsp1_cycle_count(d)), benchmark::Counter::kIsRate);
    dsp1_free(d);
}
BENCHMARK(BM_Dsp1Interpreter)->Unit(benchmark::kMillisecond);

const int16_t k_param[7] = {0x0EE0, 0x0100, 0x0200, 0x0300, 0x0400, 0x00C0, 0x1000};

void BM_Dsp1Parameter(benchmark::State& state) {
    Dsp1Projection p{};
    int16_t out[4];
    uint8_t n;
    for (auto _ : state) {
        benchmark::DoNotOptimize(dsp1_hle_command(&p, 0x02, k_param, 7, out, 4, &n));
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_Dsp1Parameter)->Unit(benchmark::kMicrosecond);

void BM_Dsp1Project64(benchmark::State& state) {
    Dsp1Projection p{};
    int16_t out[4];
    uint8_t n;
    // Project works from the projection that Parameter leaves in p, so Parameter must run first
    // with the same p. It stays outside the timed loop, which then measures projections alone.
    dsp1_hle_command(&p, 0x02, k_param, 7, out, 4, &n);
    for (auto _ : state) {
        for (int i = 0; i < 64; ++i) {
            // The points differ so that the work is not one repeated input: i = 63 gives (3355,
            // 2123, 315). The reported time covers all 64, not a single point.
            const int16_t xyz[3] = {int16_t(0x0400 + i * 37), int16_t(0x0B00 - i * 11), int16_t(i * 5)};
            benchmark::DoNotOptimize(dsp1_hle_command(&p, 0x06, xyz, 3, out, 4, &n));
        }
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_Dsp1Project64)->Unit(benchmark::kMicrosecond);

void BM_Dsp1Raster224(benchmark::State& state) {
    Dsp1Projection p{};
    int16_t out[4];
    uint8_t n;
    dsp1_hle_command(&p, 0x02, k_param, 7, out, 4, &n);
    for (auto _ : state) {
        for (int16_t line = 0; line < 224; ++line) {
            // Lines are counted from the middle of the picture, from -112 to 111.
            const int16_t vs[1] = {int16_t(line - 112)};
            benchmark::DoNotOptimize(dsp1_hle_command(&p, 0x0A, vs, 1, out, 4, &n));
        }
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_Dsp1Raster224)->Unit(benchmark::kMicrosecond);

// Owns the ROM image and the chip made over it. The ROM is a member initializer, so it exists
// before the constructor body hands its address to the chip, and the destructor body frees the
// chip before the vector goes. The vector must keep its size, since the chip was given its data
// pointer.
struct Cx4Board {
    std::vector<uint8_t> rom = std::vector<uint8_t>(0x20000, 0);
    Cx4* c = nullptr;
    uint64_t t = 0;
    Cx4Board() {
        c = cx4_create(rom.data(), uint32_t(rom.size()), nullptr, 0);
        cx4_synthesize_data_rom(c);
    }
    ~Cx4Board() { cx4_free(c); }
};

void BM_Cx4BusyFrame(benchmark::State& state) {
    Cx4Board b;
    // $01:8000: LD A, #0; ADD A, #1; JMP 1.
    const uint16_t prog[] = {0x6400, 0x8401, 0x0801};
    // $01:8000 is offset 0x8000 of the image under LoROM mapping. Words go in low byte first, so
    // 0x8401 is stored as 01 84.
    for (int i = 0; i < 3; ++i) b.rom[0x8000 + 2 * i] = uint8_t(prog[i]), b.rom[0x8001 + 2 * i] = uint8_t(prog[i] >> 8);
    // $7F49 to $7F4B take the program base low byte first, here 00 80 01 for $01:8000. The write
    // to $7F4F must come last because it starts the chip. The program jumps back to its ADD and
    // never stops, which keeps the chip busy for the whole run.
    cx4_snes_write(b.c, 0x7F49, 0x00);
    cx4_snes_write(b.c, 0x7F4A, 0x80);
    cx4_snes_write(b.c, 0x7F4B, 0x01);
    cx4_snes_write(b.c, 0x7F4F, 0);
    for (auto _ : state) {
        for (int line = 0; line < 262; ++line) {
            // The division is exact, 357368 / 262 = 1364, so 262 steps add up to one full frame.
            b.t += FRAME / 262;
            cx4_run(b.c, b.t);
        }
    }
    // Iterations are frames here, so they are turned into emulated seconds: 60 frames are 60 *
    // 357368 / 21477272, about 0.998 s.
    state.counters["realtime_x"] =
        benchmark::Counter(double(state.iterations()) * double(FRAME) / double(MASTER_HZ), benchmark::Counter::kIsRate);
    state.counters["instr_per_s"] = benchmark::Counter(double(cx4_instruction_count(b.c)), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Cx4BusyFrame)->Unit(benchmark::kMillisecond);

// No program is started, so this times the sync call on an idle chip. One iteration is one line's
// sync, and a frame costs 262 of them.
void BM_Cx4HaltedSync(benchmark::State& state) {
    Cx4Board b;
    for (auto _ : state) {
        b.t += FRAME / 262;
        cx4_run(b.c, b.t);
    }
}
BENCHMARK(BM_Cx4HaltedSync);

}  // namespace
